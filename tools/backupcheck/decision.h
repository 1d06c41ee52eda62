#pragma once
// What the checker decides about an untrusted database, apart from how the file reaches
// it: the checker program reads a file, the fuzz target feeds bytes from memory.

#include <cstddef>
#include <string>
#include <vector>

struct sqlite3;

namespace backupcheck {

struct Table {
    std::string name;
    std::vector<std::string> columns; // in the table's own order
    bool required = true;             // false: may be absent, but if present must match
};

// Reads "TABLE=column,column,..." (required) or "?TABLE=column,..." (optional).
bool parseTable(const std::string& arg, Table& table);

// The first bytes of the file (at least 100 where there are so many): an empty text when
// they begin a plain database file in rollback-journal mode, else why not.
std::string refuseHeader(const unsigned char* bytes, size_t size);

// Settings that keep whatever the file holds from running while it is read.
void harden(sqlite3* db);

// An empty text when db (opened read-only and hardened) is sound and holds every
// required table, and every object in it is a plain table of the expected ones with
// exactly their columns, the engine's own sequence table, or a plain index over such a
// table's columns; else the reason, in Chinese (engine texts in brackets).
std::string decide(sqlite3* db, const std::vector<Table>& tables);

} // namespace backupcheck
