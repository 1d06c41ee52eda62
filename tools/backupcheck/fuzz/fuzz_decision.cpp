// The checker's decision under libFuzzer: a mutated small backup file in (from memory,
// read-only, hardened as the checker opens files), a decision out. Nothing may crash,
// hang or read out of bounds, whatever the bytes.

#include "tools/backupcheck/decision.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace {

const std::vector<backupcheck::Table>& expected() {
    static const std::vector<backupcheck::Table> tables = [] {
        std::vector<backupcheck::Table> t;
        for (const char* arg : {"t1=a,b,c", "t2=x,y", "?t3=p"}) {
            backupcheck::Table table;
            backupcheck::parseTable(arg, table);
            t.push_back(table);
        }
        return t;
    }();
    return tables;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sqlite3_hard_heap_limit64(sqlite3_int64(256) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!backupcheck::refuseHeader(data, size).empty())
        return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    backupcheck::harden(db);
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(size));
    if (!bytes) {
        sqlite3_close(db);
        return 0;
    }
    std::memcpy(bytes, data, size);
    if (sqlite3_deserialize(db, "main", bytes, sqlite3_int64(size), sqlite3_int64(size),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) ==
        SQLITE_OK)
        (void)backupcheck::decide(db, expected());
    sqlite3_close(db);
    return 0;
}
