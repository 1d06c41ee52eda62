#pragma once
// Shared inside the store: turning engine failures into DbError, the Jet dialect.

#include "store/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>

struct sqlite3;
struct sqlite3_file;
struct sqlite3_vfs;

namespace store::detail {

// The failure of the last call on db, as the callers see it (constraint failures as the
// engine's general failure code, a busy or read-only file as 70).
DbError engineError(sqlite3* db, int rc, const QString& sql);

// "delete * from T" and "select top N …" in SQLite's words; other statements unchanged.
QString translateDialect(const QString& sql);

// A text as stored in a DATE column (ISO yyyy-MM-dd), or an empty string when it is no
// date: ISO, yyyy-M-d, yyyy/M/d and 2004年3月5日 are read.
QString isoDate(const QString& text);

// Memory the system may back with huge pages (2 MiB each), for blocks that are touched
// page after page; bytes is a multiple of kHugePageBytes. Free it with std::free;
// nullptr when there is none.
inline constexpr size_t kHugePageBytes = size_t(2) << 20;
void* allocateHugePages(size_t bytes);

// A new database file at path (which must not exist) made by statements in one
// transaction, keyed with key (a password or a raw key; empty: a plain file). A failure
// removes the file.
void writeNewDatabase(const QString& path, const QByteArray& key, const QStringList& statements);

// The name of a VFS whose database files read ahead a window at a time and gather
// consecutive writes, for copies between files; registered on the first call.
const char* batchedVfsName();
// Registers a VFS named name whose files take fileBytes each and are opened by open; its
// other calls are the default VFS's.
void registerWrappingVfs(const char* name, int fileBytes,
                         int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*));
// The file control that sends what a batched file has gathered, answering the first write
// that failed (SQLITE_NOTFOUND from files of other VFSs).
inline constexpr int kFlushBatchedWrites = 0x4d524201;

// The name of a VFS that encrypts or decrypts the pages of a catalogue file itself, on a
// second thread, while the engine sees the file plain: a new file being filled, or a file
// a copy reads whole (which is then never written). Only a file whose key is on offer
// opens so (a connection's other files are batched); registered on the first call.
const char* cipherVfsName();
enum class CipherDirection { Filling, Reading };
// The raw key ("x'<key><salt>'") a file at path opens with through that VFS, on offer
// while this lives. The file must exist and hold the key's salt.
class CipherKeyOffer {
public:
    CipherKeyOffer(const QString& path, const QByteArray& rawKey, CipherDirection direction);
    ~CipherKeyOffer();
    CipherKeyOffer(const CipherKeyOffer&) = delete;
    CipherKeyOffer& operator=(const CipherKeyOffer&) = delete;

private:
    QByteArray name_;
};

// The engine is the release whose page format and provider table this store knows
// (SQLCipher 3.4): its own page functions and its own VFS cipher are used only then.
bool engineCipherSeriesKnown();

// Has the engine encrypt and check pages with contexts kept keyed per thread, when its
// provider table is the one this build knows; otherwise leaves the engine's own. Called
// once, after the engine is configured and before any keyed connection opens.
void installPageCipher();

} // namespace store::detail
