/*
 * Opens and runs a connection either to a local database file through the SQLCipher build of
 * SQLite, or to a shared location through a server provider when the connection string is a server
 * URI. For a file, open parses the "key=value;" connection string and reads the first 16 bytes to
 * tell a plain file from an encrypted one. It derives the raw key once per password and salt,
 * picks a VFS by access mode and probes sqlite_master before keeping the handle. execute turns a
 * copy between files into an attach, an insert and a detach, and passes other SQL through
 * translateDialect. open raises a per-canonical-path count of open connections and close lowers
 * it; the engine's page slots and page cipher are set up once, before the first file opens.
 */
#include "store/connection.h"

#include "app/app.h"

#include "store/catalogue.h"
#include "store/engine_p.h"
#include "store/error.h"
#include "store/fileprovider_p.h"
#include "store/serverprovider_p.h"
#include "store/sqltext.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <sys/mman.h>

namespace store {

namespace {

// The only provider value accepted; parseConnectionString compares it case-insensitively.
const QString kProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
// SQLCipher 3's key derivation: PBKDF2-HMAC-SHA1, 64000 rounds, a 256-bit key salted
// with the file's first 16 bytes.
constexpr int kKdfIterations = 64000;
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;
// A lock held by another connection is waited on for up to 2 s; after that the engine returns
// SQLITE_BUSY, which engineError reports as permission denied.
constexpr int kBusyTimeoutMs = 2000;
// Page cache of each connection, in KiB: a register query sorts a whole table in memory.
constexpr int kCacheKiB = 32768;
// The 16-byte header of an unencrypted SQLite file, trailing NUL included, because the length is
// given explicitly; open compares it whole with the file's first 16 bytes.
const QByteArray kPlainHeader("SQLite format 3\0", 16);

// Only these three keys are kept; any other key in the string is ignored.
struct ConnectionString {
    QString provider;
    QString dataSource;
    QString password;
};

// "key=value;" pairs. A value may stand in double or single quotes, inside which ";" is
// part of it and the quote is written twice: a folder whose path holds ";" is named so.
QList<QPair<QString, QString>> connectionPairs(const QString& text) {
    QList<QPair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Each pass consumes one "key=value" piece up to the next ";" outside quotes. For example,
    // `Data Source="a;b"; Provider=x` yields ("data source", "a;b") and then ("provider", "x").
    // Keys are trimmed and lower-cased; unquoted values are trimmed, quoted ones keep their
    // spaces.
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // If there is no "=" before the next ";", that piece is skipped; if no ";" is left either,
        // the rest of the text is dropped.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            if (semi < 0)
                break;
            i = semi + 1; // a piece without "=" says nothing
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar quote = text[i++];
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote inside the quotes stands for one quote: `'it''s'` gives
                    // it's.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            // Text after the closing quote up to the next ";" is dropped, so `"a" b;` gives a.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end + 1;
        }
        // Duplicate keys are all kept, in order.
        pairs.append({key, value});
    }
    return pairs;
}

ConnectionString parseConnectionString(const QString& text) {
    ConnectionString parsed;
    // A key given twice takes its last value, since later pairs overwrite earlier ones.
    for (const auto& [key, value] : connectionPairs(text)) {
        if (key == QLatin1String("provider"))
            parsed.provider = value;
        else if (key == QLatin1String("data source"))
            parsed.dataSource = value;
        else if (key == QLatin1String("jet oledb:database password"))
            parsed.password = value;
    }
    // A missing provider is an empty string, which also fails this comparison.
    if (parsed.provider.compare(kProvider, Qt::CaseInsensitive) != 0)
        throw DbError(kBadConnectionString,
                      QStringLiteral("找不到提供程序“%1”：连接字符串须指定 %2。")
                          .arg(parsed.provider, kProvider));
    if (parsed.dataSource.isEmpty())
        throw DbError(kBadConnectionString, QStringLiteral("连接字符串没有指定数据源。"));
    return parsed;
}

// The raw key ("x'<key><salt>'") for a password and a file's salt. Deriving it costs
// tens of milliseconds, so each password and salt is derived once per process and every
// later connection opens with the raw key.
QByteArray rawKey(const QByteArray& password, const QByteArray& salt) {
    // The mutex is held through the derivation too, so two threads asking for the same password
    // and salt derive it only once. Entries are never removed during the process.
    static std::mutex mutex;
    static QHash<QByteArray, QByteArray> cache;
    const QByteArray cacheKey = password + '\0' + salt;
    std::lock_guard lock(mutex);
    auto found = cache.constFind(cacheKey);
    if (found != cache.constEnd())
        return *found;
    unsigned char key[kKeyBytes];
    // 64000 rounds of PBKDF2-HMAC-SHA1 produce 32 key bytes.
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()),
                               int(salt.size()), kKdfIterations, kKeyBytes, key) != 1)
        throw DbError(kWrongPassword, QStringLiteral("无法由数据库密码生成密钥。"));
    // The result is 99 bytes: "x'", 64 hex digits of key, 32 hex digits of salt and "'".
    const QByteArray raw = "x'" +
                           QByteArray(reinterpret_cast<const char*>(key), kKeyBytes).toHex() +
                           salt.toHex() + "'";
    cache.insert(cacheKey, raw);
    return raw;
}

// An encrypted file is whole pages of bytes that look random; a text or a truncated file
// is not, and is reported as no database rather than as a wrong password.
bool looksEncrypted(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // Files under 1024 bytes, or with a size that is not a multiple of 512, are not taken as
    // encrypted.
    if (size < 1024 || size % 512 != 0)
        return false;
    const QByteArray page = file.read(1024);
    bool seen[256] = {};
    int distinct = 0;
    // Counts the distinct byte values in the first 1024 bytes. Random bytes are expected to show
    // about 251 of the 256 values (256 × (1 − (255/256)^1024)). Text drawn from ASCII alone can
    // show at most 128, which is under the threshold of 160.
    for (char c : page) {
        auto& s = seen[static_cast<unsigned char>(c)];
        if (!s) {
            s = true;
            ++distinct;
        }
    }
    return distinct > 160;
}

// Undoes SQL literal quoting on a file path captured by parseCopy: `'d:\o''b.db'` gives d:\o'b.db.
QString unescapeLiteral(const QString& text) {
    QString plain = text;
    plain.replace(QLatin1String("''"), QLatin1String("'"));
    return plain;
}

// canonicalFilePath is empty for a path that does not exist; the absolute path is used then, so
// the open counts and the attachment map still have a key.
QString canonicalPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Prepares one statement at a time from the UTF-8 text and steps each to completion, discarding
// rows, before moving on. An error stops at that statement, and any error message carries the
// whole text.
void runStatements(sqlite3* db, const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = utf8.constData();
    const char* end = tail + utf8.size();
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &stmt, &next);
        if (rc != SQLITE_OK)
            throw detail::engineError(db, rc, sql);
        if (!stmt) // only blanks or a comment were left
            break;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const DbError error = detail::engineError(db, rc, sql);
            sqlite3_finalize(stmt);
            throw error;
        }
        sqlite3_finalize(stmt);
        // next points into utf8, which stays alive for the whole loop.
        tail = next;
    }
}

// The two copy forms between database files.
struct CopyStatement {
    bool out = false;   // into the other file
    QString table;      // the target table
    QString selectHead; // "select … from " (copy in) or the whole select (copy out)
    QString source;     // the source table of a copy in
    // The other database's path, with SQL quote doubling undone.
    QString file;
};

std::optional<CopyStatement> parseCopy(const QString& sql) {
    // Copy out, e.g. `insert into Goods in 'bak.db' select * from Goods`, gives table Goods, file
    // bak.db, and selectHead holding the whole select with any final ";" left off.
    static const QRegularExpression copyOut(
        QStringLiteral(R"(^insert\s+into\s+(\S+)\s+in\s+'((?:[^']|'')*)'\s+(select\s.*?);?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Copy in, e.g. `insert into Goods select a, b from Goods in 'bak.db'`, gives selectHead
    // "select a, b from " and source Goods. The lazy match stops at the first " from ", and table
    // names cannot hold whitespace.
    static const QRegularExpression copyIn(
        QStringLiteral(
            R"(^insert\s+into\s+(\S+)\s+(select\s.*?\sfrom\s+)(\S+)\s+in\s+'((?:[^']|'')*)'\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Copy out is tried first; a statement matching neither form gets nullopt and runs as ordinary
    // SQL.
    if (const auto m = copyOut.match(sql); m.hasMatch()) {
        CopyStatement copy;
        copy.out = true;
        copy.table = m.captured(1);
        copy.file = unescapeLiteral(m.captured(2));
        copy.selectHead = m.captured(3);
        return copy;
    }
    if (const auto m = copyIn.match(sql); m.hasMatch()) {
        CopyStatement copy;
        copy.table = m.captured(1);
        copy.selectHead = m.captured(2);
        copy.source = m.captured(3);
        copy.file = unescapeLiteral(m.captured(4));
        return copy;
    }
    return std::nullopt;
}

} // namespace

namespace detail {

// Maps a result code to a DbError with a message for the user. rc & 0xff takes the primary code
// out of an extended one, and the extended code picks the constraint wording. Only the default
// case quotes the statement text.
DbError engineError(sqlite3* db, int rc, const QString& sql) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    // Without a handle there is neither a message nor an extended code, so rc itself is used.
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (extended == SQLITE_CONSTRAINT_NOTNULL)
            return DbError(
                kEngineFailure,
                QStringLiteral("操作未完成：必须填写的内容是空的。请填写后再保存（%1）。")
                    .arg(message),
                message);
        if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
            return DbError(kEngineFailure,
                           QStringLiteral("操作未完成：输入的编号或名称与已有的记录重复。请改正后"
                                          "再保存（%1）。")
                               .arg(message),
                           message);
        return DbError(
            kEngineFailure,
            QStringLiteral("操作未完成：输入的内容不符合表的规则。请改正后再保存（%1）。")
                .arg(message),
            message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(
            kPermissionDenied,
            QStringLiteral("拒绝的权限：数据库文件正被其他操作使用（%1）。").arg(message));
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return DbError(kPermissionDenied,
                       QStringLiteral("拒绝的权限：数据库文件不能写入（%1）。").arg(message));
    case SQLITE_FULL:
        return DbError(kEngineFailure, QStringLiteral("磁盘已满，操作未完成（%1）。").arg(message));
    case SQLITE_IOERR:
        return DbError(kEngineFailure,
                       QStringLiteral("读写数据库文件出错，操作未完成（%1）。").arg(message));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DbError(kNotADatabase,
                       QStringLiteral("文件不是有效的数据库，或已经损坏（%1）。").arg(message));
    default:
        return DbError(kSqlError,
                       QStringLiteral("数据库不能执行这项操作，没有做任何修改。请检查输入的条件或"
                                      "内容（%1；语句：%2）。")
                           .arg(message, sql));
    }
}

// Rewrites two forms at the start of a statement. "delete * from T" becomes "delete from T".
// "select distinct top 3 x from y order by x;" becomes "select distinct x from y order by x limit
// 3", with the limit placed after any order by and the final ";" dropped. Any other text is
// returned unchanged.
QString translateDialect(const QString& sql) {
    static const QRegularExpression deleteAll(QStringLiteral(R"(^(\s*delete)\s+\*\s+(from\s))"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression selectTop(
        QStringLiteral(R"(^(\s*select\s+(?:distinct\s+)?)top\s+(\d+)\s+(.*?);?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = deleteAll.match(sql); m.hasMatch())
        return m.captured(1) + QLatin1Char(' ') + m.captured(2) + sql.mid(m.capturedEnd(0));
    if (const auto m = selectTop.match(sql); m.hasMatch())
        return m.captured(1) + m.captured(3) + QStringLiteral(" limit ") + m.captured(2);
    return sql;
}

// Accepts a four-digit year and a one- or two-digit month and day, separated by "-", "/" or "." or
// written with 年, 月 and 日, and returns it padded as yyyy-MM-dd. Text that is not a real day, such
// as a 30th of February, returns an empty string, as does text matching neither form.
QString isoDate(const QString& text) {
    // Digits typed full-width by an input method count as the digits they are.
    static const QRegularExpression numeric(
        QStringLiteral(R"(^([0-9]{4})\s*[-/.]\s*([0-9]{1,2})\s*[-/.]\s*([0-9]{1,2})$)"));
    static const QRegularExpression chinese(
        QStringLiteral(R"(^([0-9]{4})\s*年\s*([0-9]{1,2})\s*月\s*([0-9]{1,2})\s*日$)"));
    const QString trimmed = app::halfWidthNumber(text).trimmed();
    auto m = numeric.match(trimmed);
    if (!m.hasMatch())
        m = chinese.match(trimmed);
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// aligned_alloc needs a size that is a multiple of kHugePageBytes. madvise is only a hint; its
// result is ignored and the block is used either way. A null result is passed on to the caller.
void* allocateHugePages(size_t bytes) {
    void* p = std::aligned_alloc(kHugePageBytes, bytes);
#ifdef MADV_HUGEPAGE
    if (p)
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

// Creates a new file and never overwrites one. It keys the file when a key is given, then runs
// every statement in one transaction. On any failure it closes the file and deletes it, so no
// half-written database is left behind.
void writeNewDatabase(const QString& path, const QByteArray& key, const QStringList& statements) {
    if (QFileInfo::exists(path))
        throw DbError(kPermissionDenied, QStringLiteral("文件“%1”已经存在。").arg(path));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here too.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        throw DbError(kPermissionDenied,
                      QStringLiteral("拒绝的权限：不能建立文件“%1”（%2）。").arg(path, message));
    }
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), int(key.size()));
    try {
        runStatements(db, QStringLiteral("begin"));
        for (const QString& statement : statements)
            runStatements(db, statement);
        runStatements(db, QStringLiteral("commit"));
    } catch (...) {
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close_v2(db);
}

} // namespace detail

namespace {

// Page slots for every connection's cache, from one block that the system may back with
// huge pages: a register's query reads tens of thousands of pages, and taking (and first
// touching) fresh memory for each costs more than decrypting it. Pages of other sizes, and
// pages beyond the block, come from the heap as usual. The engine takes this only before
// its first use in the process.
constexpr size_t kPageSlotsBytes = size_t(64) << 20;
constexpr int kCataloguePageBytes = 1024;

// Each slot holds a 1024-byte page plus the engine's per-page header, rounded up to a multiple of
// 8. With a 200-byte header, a slot is 1224 bytes and the 64 MiB block gives 54827 slots. If any
// step fails, the engine falls back to its default page allocation.
void configurePageSlots() {
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK)
        return;
    const size_t slot = (size_t(kCataloguePageBytes + header) + 7) / 8 * 8;
    void* block = detail::allocateHugePages(kPageSlotsBytes);
    if (!block)
        return;
    // The block is freed if the engine refuses it; once accepted, it stays in use for the rest of
    // the process.
    if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, block, int(slot), int(kPageSlotsBytes / slot)) !=
        SQLITE_OK)
        std::free(block);
}

// Runs once per process. The page-slot configuration has to come before sqlite3_initialize to have
// any effect, and the page cipher is installed only when initialization succeeds.
void prepareEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        configurePageSlots();
        if (sqlite3_initialize() == SQLITE_OK)
            detail::installPageCipher();
    });
}

// How many connections of this process are open on each file (by canonical path).
QHash<QString, int>& openFiles() {
    // One table shared by every Connection of the process, changed only by open and close.
    static QHash<QString, int> files;
    return files;
}

} // namespace

// Only one of db and server is set while the connection is open. file wraps db and is reset before
// db is closed. attached maps each attached file's canonical path to its alias and is emptied by
// close.
struct Connection::Impl {
    sqlite3* db = nullptr;
    std::unique_ptr<detail::FileProvider> file;
    std::unique_ptr<detail::ServerProvider> server;
    QString path;
    QString canonical;
    QByteArray key;                   // the raw key the file opened with; empty for a plain file
    bool cipherByVfs = false;         // the key is the VFS's, not the engine's
    QHash<QString, QString> attached; // canonical path -> alias

    void requireOpen() const {
        if (!db && !server)
            throw DbError(kSqlError, QStringLiteral("连接没有打开。"));
    }
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::Connection(const QString& connectionString, FileAccess access) : Connection() {
    open(connectionString, access);
}

Connection::~Connection() {
    close();
}

void Connection::open(const QString& connectionString, FileAccess access) {
    // Closing first releases the earlier file or server, and its open count, before a new one is
    // opened.
    close();
    // A server connection skips every file check below and is counted under the provider's URI.
    if (detail::isServerUri(connectionString)) {
        d->server = std::make_unique<detail::ServerProvider>(connectionString);
        d->path = detail::displayUri(connectionString);
        d->canonical = d->server->uri();
        ++openFiles()[d->canonical];
        return;
    }
    // The engine has to be configured before the first sqlite3 call below.
    prepareEngine();
    const ConnectionString parsed = parseConnectionString(connectionString);
    const QString& path = parsed.dataSource;
    const QFileInfo info(path);
    if (!info.exists())
        throw DbError(kFileNotFound, QStringLiteral("找不到数据库文件“%1”。").arg(path));
    // An empty file is rejected, because the engine would otherwise treat it as a new, empty
    // database.
    if (!info.isFile() || info.size() == 0)
        throw DbError(kNotADatabase, QStringLiteral("“%1”不是数据库文件。").arg(path));
    // Write access is required here even for FileAccess::Reading.
    if (!info.isWritable())
        throw DbError(kPermissionDenied,
                      QStringLiteral("拒绝的权限：数据库文件“%1”正在使用或不能写入。").arg(path));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(kPermissionDenied,
                      QStringLiteral("拒绝的权限：不能读取数据库文件“%1”。").arg(path));
    // These 16 bytes are either the plain header or, for an encrypted file, the salt.
    const QByteArray head = file.read(kSaltBytes);
    file.close();
    // A plain file (a backup or the template) opens without a key whatever the password.
    const bool plain = head == kPlainHeader;
    if (!plain && head.size() < kSaltBytes)
        throw DbError(kNotADatabase, QStringLiteral("“%1”不是数据库文件。").arg(path));

    // An encrypted file opened without a password gets an empty key. The probe below then fails,
    // and the file is reported as a wrong password or as no database.
    const QByteArray key = !plain && !parsed.password.isEmpty()
                               ? rawKey(parsed.password.toUtf8(), head)
                               : QByteArray();
    // A file a copy fills or reads whole has its pages done by the VFS, not the engine.
    const bool cipherByVfs = (access == FileAccess::Filling || access == FileAccess::Reading) &&
                             !key.isEmpty() && detail::engineCipherSeriesKnown();
    // The offer is kept alive through sqlite3_open_v2 and the probe below, and is destroyed when
    // open returns.
    std::optional<detail::CipherKeyOffer> offer;
    if (cipherByVfs)
        offer.emplace(path, key,
                      access == FileAccess::Filling ? detail::CipherDirection::Filling
                                                    : detail::CipherDirection::Reading);
    // The cipher VFS is used when it handles the key, the default VFS for PageByPage, and the
    // batched VFS otherwise.
    const char* vfs = cipherByVfs                        ? detail::cipherVfsName()
                      : access == FileAccess::PageByPage ? nullptr
                                                         : detail::batchedVfsName();
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE: opening never makes a new file. Each connection lives on
    // the one thread that made it, so the engine's own locking is only overhead.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs);
    // Closes whatever handle the open produced before throwing.
    auto fail = [&](const DbError& error) {
        sqlite3_close_v2(db);
        throw error;
    };
    // A file whose pages the VFS decrypts shows a damaged first page already here.
    const bool unreadable = rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
    if (rc != SQLITE_OK && !unreadable)
        fail(DbError(kPermissionDenied, QStringLiteral("拒绝的权限：不能打开数据库文件“%1”（%2）。")
                                            .arg(path, QString::fromUtf8(sqlite3_errmsg(db)))));
    if (!unreadable) {
        if (!key.isEmpty() && !cipherByVfs)
            sqlite3_key(db, key.constData(), int(key.size()));
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // The probe reads the first page. With a wrong key, or a file that is not a database, it
        // fails with SQLITE_NOTADB or SQLITE_CORRUPT.
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
        // An encrypted-looking file with a password that does not fit is reported as a wrong
        // password; anything else is reported as not a database.
        if (!plain && looksEncrypted(path))
            fail(DbError(kWrongPassword,
                         QStringLiteral("数据库密码不正确，不能打开数据库“%1”。").arg(path)));
        fail(DbError(kNotADatabase,
                     QStringLiteral("“%1”不是有效的数据库文件，或已经损坏。").arg(path)));
    }
    if (rc != SQLITE_OK)
        fail(detail::engineError(db, rc, QStringLiteral("open")));
    // A negative cache_size counts KiB, so -32768 gives each connection a 32 MiB page cache.
    sqlite3_exec(db,
                 QByteArray("pragma cache_size = -" + QByteArray::number(kCacheKiB)).constData(),
                 nullptr, nullptr, nullptr);
    // Only a Reading connection may stay open on a file the engine opened read-only.
    if (access != FileAccess::Reading && sqlite3_db_readonly(db, "main") == 1)
        fail(DbError(kPermissionDenied,
                     QStringLiteral("拒绝的权限：数据库文件“%1”不能写入。").arg(path)));
    // State is assigned only after every check has passed, so an open that throws leaves the
    // connection closed.
    d->db = db;
    d->file = std::make_unique<detail::FileProvider>(db);
    d->path = path;
    d->key = key;
    d->cipherByVfs = cipherByVfs;
    d->canonical = canonicalPath(path);
    ++openFiles()[d->canonical];
}

void Connection::close() {
    if (d->server) {
        d->server.reset();
        d->path.clear();
        // The count drops by one, and the entry is removed when it reaches zero, so openCount
        // gives 0 for files no longer open.
        if (--openFiles()[d->canonical] <= 0)
            openFiles().remove(d->canonical);
        d->canonical.clear();
        return;
    }
    if (!d->db)
        return;
    // The file provider is built on db, so it is reset before the handle is closed.
    d->file.reset();
    sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->path.clear();
    d->key.clear();
    d->cipherByVfs = false;
    d->attached.clear();
    if (--openFiles()[d->canonical] <= 0)
        openFiles().remove(d->canonical);
    d->canonical.clear();
}

// Never throws: for a connection string that does not parse, the text itself is returned.
QString Connection::displayName(const QString& connectionString) {
    if (detail::isServerUri(connectionString))
        return detail::displayUri(connectionString);
    try {
        return parseConnectionString(connectionString).dataSource;
    } catch (const DbError&) {
        return connectionString;
    }
}

int Connection::openCount(const QString& path) {
    if (detail::isServerUri(path))
        return openFiles().value(path.trimmed());
    // Paths are canonicalized, so different spellings of the same file share one count.
    return openFiles().value(canonicalPath(path));
}

bool Connection::isOpen() const {
    return d->db != nullptr || d->server != nullptr;
}

bool Connection::isShared() const {
    return d->server != nullptr;
}

int Connection::otherSessions() const {
    return d->server ? d->server->otherSessions() : 0;
}

QString Connection::path() const {
    return d->path;
}

sqlite3* Connection::handle() const {
    return d->db;
}

// The reference stays valid only until the next close or open.
detail::Provider& Connection::provider() const {
    d->requireOpen();
    if (d->server)
        return *d->server;
    return *d->file;
}

// The file's own operations: attaching other files, batched writes, copies of the file.
void Connection::requireFile(const char* operation) const {
    d->requireOpen();
    if (d->server)
        throw DbError(kSqlError,
                      QStringLiteral("共享目录不支持此操作（%1）。").arg(QLatin1String(operation)));
}

// database is a schema name such as "main" or an alias. The VFS is asked to write out batched
// pages; SQLITE_NOTFOUND means the file's VFS does not batch, and there is nothing to flush.
void Connection::flushWrites(const QString& database) {
    d->requireOpen();
    if (d->server)
        return;
    const QByteArray name = database.toUtf8();
    const int rc =
        sqlite3_file_control(d->db, name.constData(), detail::kFlushBatchedWrites, nullptr);
    if (rc == SQLITE_OK || rc == SQLITE_NOTFOUND)
        return;
    const QString file = QString::fromUtf8(sqlite3_db_filename(d->db, name.constData()));
    // The low byte gives the primary code, so an extended disk-full code is caught as well.
    if ((rc & 0xff) == SQLITE_FULL)
        throw DbError(kEngineFailure, QStringLiteral("磁盘已满，文件“%1”没有写完。").arg(file));
    throw DbError(kEngineFailure,
                  QStringLiteral("写入文件“%1”失败（错误 %2），文件没有写完。").arg(file).arg(rc));
}

void Connection::execute(const QString& sql) {
    d->requireOpen();
    // A server gets the SQL unchanged: neither copy parsing nor dialect translation applies.
    if (d->server) {
        d->server->execute(sql);
        return;
    }
    const auto copy = parseCopy(sql.trimmed());
    if (!copy) {
        runStatements(d->db, detail::translateDialect(sql));
        return;
    }
    // An attachment that already exists for the same file is reused. Otherwise the file is
    // attached unencrypted as jet_copy for this one statement and detached afterwards, even if the
    // insert fails. Because attaching is refused inside a transaction, a copy inside a transaction
    // needs the file attached beforehand.
    QString alias = attachedAlias(copy->file);
    const bool ownAttachment = alias.isEmpty();
    if (ownAttachment) {
        alias = QStringLiteral("jet_copy");
        attach(copy->file, alias);
    }
    const QString quotedAlias = QLatin1Char('"') + alias + QLatin1Char('"');
    // Copy out with the alias bak gives `insert into "bak".Goods select * from Goods`. Copy in
    // gives `insert into main.Goods select a, b from "jet_copy".Goods`.
    const QString statement =
        copy->out
            ? QStringLiteral("insert into %1.%2 %3").arg(quotedAlias, copy->table, copy->selectHead)
            : QStringLiteral("insert into main.%1 %2%3.%4")
                  .arg(copy->table, copy->selectHead, quotedAlias, copy->source);
    try {
        runStatements(d->db, statement);
    } catch (...) {
        if (ownAttachment)
            detach(alias);
        throw;
    }
    if (ownAttachment)
        detach(alias);
}

void Connection::attach(const QString& path, const QString& alias) {
    // Backup files are plain SQLite files: the empty key attaches them unencrypted.
    attachFile(path, alias, QStringLiteral(" key ''"));
}

// In the VFS case, the raw key is passed as an SQL literal so that the attached file is read with
// the same key.
void Connection::attachEncrypted(const QString& path, const QString& alias) {
    // Without a key clause the engine attaches with this connection's own key; the engine
    // has none for a file the VFS encrypts.
    attachFile(path, alias,
               d->cipherByVfs ? QStringLiteral(" key ") + sqlQuote(QString::fromLatin1(d->key))
                              : QString());
}

// Must run outside a transaction. The file has to exist already, because attaching a missing path
// would create a new database.
void Connection::attachFile(const QString& path, const QString& alias, const QString& keyClause) {
    requireFile("attach");
    if (inTransaction())
        throw DbError(
            kSqlError,
            QStringLiteral("事务进行中不能附加数据库文件“%1”：请在开始事务前附加。").arg(path));
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbError(kFileNotFound, QStringLiteral("找不到数据库文件“%1”。").arg(path));
    const QString quotedAlias = QLatin1Char('"') + alias + QLatin1Char('"');
    runStatements(
        d->db,
        QStringLiteral("attach database %1 as %2%3").arg(sqlQuote(path), quotedAlias, keyClause));
    // Attaching does not read the file, so this probe reads its first page; on failure the alias
    // is detached again so that it is not left behind.
    const int rc = sqlite3_exec(
        d->db, QStringLiteral("select count(*) from %1.sqlite_master").arg(quotedAlias).toUtf8(),
        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const DbError error =
            rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT
                ? DbError(kNotADatabase, QStringLiteral("“%1”不是有效的数据库文件。").arg(path))
                : detail::engineError(d->db, rc, path);
        sqlite3_exec(d->db, QStringLiteral("detach database %1").arg(quotedAlias).toUtf8(), nullptr,
                     nullptr, nullptr);
        throw error;
    }
    // Attaching the same file again under another alias replaces its entry in the map.
    d->attached.insert(canonicalPath(path), alias);
}

void Connection::detach(const QString& alias) {
    requireFile("detach");
    runStatements(d->db, QStringLiteral("detach database \"%1\"").arg(alias));
    // Every entry with this alias is removed.
    for (auto it = d->attached.begin(); it != d->attached.end();) {
        if (it.value() == alias)
            it = d->attached.erase(it);
        else
            ++it;
    }
}

// Returns an empty string when the file is not attached.
QString Connection::attachedAlias(const QString& path) const {
    return d->attached.value(canonicalPath(path));
}

void Connection::beginTransaction() {
    d->requireOpen();
    if (d->server)
        return d->server->beginTransaction();
    runStatements(d->db, QStringLiteral("begin"));
}

void Connection::commit() {
    d->requireOpen();
    if (d->server)
        return d->server->commit();
    runStatements(d->db, QStringLiteral("commit"));
}

void Connection::rollback() {
    d->requireOpen();
    if (d->server)
        return d->server->rollback();
    // Rolling back with no transaction open does nothing, instead of raising an engine error.
    if (inTransaction())
        runStatements(d->db, QStringLiteral("rollback"));
}

bool Connection::inTransaction() const {
    if (d->server)
        return d->server->inTransaction();
    // Autocommit off means a transaction is open.
    return d->db && sqlite3_get_autocommit(d->db) == 0;
}

void Connection::writeEmptyCopy(const QString& path) const {
    requireFile("writeEmptyCopy");
    QStringList schema;
    {
        sqlite3_stmt* stmt = nullptr;
        // The indexes of the case rule stay behind: the rows a restore brings may break
        // it, and the catalogue takes them again at its next opening where they fit.
        const char* sql = "select sql from sqlite_master where sql is not null and "
                          "name <> 'sqlite_sequence' and name not like '%\\_nocase' escape '\\' "
                          "order by rowid";
        // The order by rowid returns tables before the indexes and triggers built on them. "sql is
        // not null" leaves out automatic indexes. The escape makes "_" literal, so only names
        // ending in "_nocase" are skipped. sqlite_sequence is left out because the engine creates
        // it itself with the first AUTOINCREMENT table.
        if (sqlite3_prepare_v2(d->db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw detail::engineError(d->db, sqlite3_errcode(d->db), QString::fromUtf8(sql));
        while (sqlite3_step(stmt) == SQLITE_ROW)
            schema << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    // The counters of AUTOINCREMENT tables go along, so that no number handed out before
    // is handed out again.
    QStringList counters;
    {
        sqlite3_stmt* stmt = nullptr;
        // Prepare fails when the file has no AUTOINCREMENT table, and so no sqlite_sequence; no
        // counters are written then.
        if (sqlite3_prepare_v2(d->db, "select name, seq from sqlite_sequence", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                counters << QStringLiteral(
                                "insert into sqlite_sequence (name, seq) values (%1, %2)")
                                .arg(sqlQuote(QString::fromUtf8(
                                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))))
                                .arg(sqlite3_column_int64(stmt, 1));
        }
        sqlite3_finalize(stmt);
    }

    // The raw key holds the salt too: the copy opens with the same password and key.
    detail::writeNewDatabase(path, d->key, schema + counters);
}

std::unique_ptr<Connection> openCatalogue() {
    // Opens with the catalogue's connection string and default access; a failing open throws
    // before applyUniqueIgnoringCase runs.
    auto connection = std::make_unique<Connection>(catalogueConnectionString());
    applyUniqueIgnoringCase(*connection);
    return connection;
}

} // namespace store
