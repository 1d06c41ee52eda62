// backupcheck FILE TABLE=column,column,... ?TABLE=column,... ...
//
// Decides whether FILE may be attached to the catalogue as a restore source: a sound
// plain SQLite database, not in WAL mode, that holds every required TABLE (and any
// optional ?TABLE present) with exactly the named columns in that order, and nothing but
// those tables, the engine's sequence table and plain indexes over them (see decision.h).
// Prints "ok" and exits 0, or prints the reason (UTF-8) and exits 1; a wrong command line
// exits 2.
//
// It is linked against the system's current SQLite on purpose and runs as its own
// process: a hostile file meets a well-kept parser, read-only, far from the catalogue.
// The program hands it a private copy that nothing else writes, so the file is opened as
// immutable: no locks, no journal looked for, nothing created beside it.

#include "tools/backupcheck/decision.h"

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Memory the engine may take for a hostile file: enough for any real backup's check.
constexpr sqlite3_int64 kHeapLimitBytes = sqlite3_int64(512) << 20;

int refuse(const std::string& reason) {
    std::fputs(reason.c_str(), stdout);
    std::fputc('\n', stdout);
    return 1;
}

std::string uriFor(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + "?immutable=1";
}

// The header read from an opened descriptor of a regular file, nothing else.
std::string refuseFileHeader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "无法读取文件";
    struct stat st {};
    unsigned char header[100] = {};
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (got < 0)
        return "文件不是普通文件";
    return backupcheck::refuseHeader(header, size_t(got));
}

class Database {
public:
    ~Database() {
        if (db_)
            sqlite3_close_v2(db_);
    }
    bool open(const std::string& path, std::string& error) {
        const int rc = sqlite3_open_v2(uriFor(path).c_str(), &db_,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            return false;
        }
        backupcheck::harden(db_);
        // The check reads every page once: mapped (read-only) it needs no read call per
        // page.
        sqlite3_exec(db_, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
        return true;
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

int check(const std::string& path, const std::vector<backupcheck::Table>& tables) {
    if (std::string reason = refuseFileHeader(path); !reason.empty())
        return refuse(reason);
    sqlite3_hard_heap_limit64(kHeapLimitBytes);
    Database db;
    std::string error;
    if (!db.open(path, error))
        return refuse("无法打开数据库（" + error + "）");
    if (std::string reason = backupcheck::decide(db.handle(), tables); !reason.empty())
        return refuse(reason);
    std::puts("ok");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: backupcheck FILE TABLE=column,column,... ?TABLE=column,... ...\n",
                   stderr);
        return 2;
    }
    std::vector<backupcheck::Table> tables;
    for (int i = 2; i < argc; ++i) {
        backupcheck::Table t;
        if (!backupcheck::parseTable(argv[i], t)) {
            std::fprintf(stderr, "backupcheck: bad table argument: %s\n", argv[i]);
            return 2;
        }
        tables.push_back(std::move(t));
    }
    return check(argv[1], tables);
}
