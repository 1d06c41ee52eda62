/*
 * Copies a shared catalogue on a PostgreSQL server to and from a plain SQLite backup file, one
 * table at a time, with every value carried in its text form. A backup reads all tables under one
 * repeatable-read, read-only server transaction and writes them inside one file transaction. A
 * restore deletes each chosen table on the server and streams the file's rows back through the
 * provider's COPY, all in one server transaction that is rolled back on any error. PlainFile and
 * Finalize release the file handle and its statements on every exit, including thrown errors.
 */
#include "store/serverbackup_p.h"

#include "store/catalogue.h"
#include "store/connection.h"
#include "store/engine_p.h"
#include "store/error.h"
#include "store/serverprovider_p.h"

#include <QFile>

#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

namespace store::detail {

namespace {

// A plain SQLite file opened for the copy, closed however the copy ends.
class PlainFile {
public:
    // The handle is opened with NOMUTEX, so it must not be shared between threads. When the open
    // fails, SQLite can still return a handle that carries the message, so the message is read
    // before the handle is closed. Every failure is reported as permission denied, with the path.
    PlainFile(const QString& path, bool write) {
        const int flags = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw DbError(
                kPermissionDenied,
                QStringLiteral("拒绝的权限：不能打开文件“%1”（%2）。").arg(path, message));
        }
    }
    ~PlainFile() { sqlite3_close_v2(db_); }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    // Any result other than SQLITE_OK becomes the engine's DbError, which carries the statement.
    void run(const QString& sql) {
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw engineError(db_, rc, sql);
    }
    // The caller owns the returned statement and must finalize it, here by wrapping it in
    // Finalize.
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            throw engineError(db_, rc, sql);
        return stmt;
    }
    sqlite3* db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Finalizes the statement when the scope ends, so a step error thrown mid-copy does not leak it.
struct Finalize {
    sqlite3_stmt* stmt;
    ~Finalize() { sqlite3_finalize(stmt); }
};

// static_cast does no check, so the connection must have been opened on a server URI.
ServerProvider& serverOf(Connection& connection) {
    return static_cast<ServerProvider&>(connection.provider());
}

// Fetches the whole table in one result, then inserts it row by row through a single prepared
// statement with one ? per result column; three columns give "insert into T values (?,?,?)".
// Columns are matched by position, so the file's table must list its columns in the server's
// order. Values are bound in the server's text form. SQLITE_STATIC is enough because Clear keeps
// the result alive until the function returns, and Finalize, declared later, is destroyed first.
void copyTableOut(ServerProvider& server, PlainFile& file, const QString& table) {
    PGresult* res = server.run(QStringLiteral("select * from %1").arg(quoteIdentifier(table)));
    struct Clear {
        PGresult* r;
        ~Clear() { PQclear(r); }
    } clear{res};
    const int columns = PQnfields(res);
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("insert into %1 values (%2)")
                               .arg(quoteIdentifier(table), marks.join(QLatin1Char(',')));
    Finalize st{file.prepare(insert)};
    for (int r = 0, rows = PQntuples(res); r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(res, r, c))
                sqlite3_bind_null(st.stmt, c + 1);
            else
                sqlite3_bind_text(st.stmt, c + 1, PQgetvalue(res, r, c), PQgetlength(res, r, c),
                                  SQLITE_STATIC);
        }
        // Each insert must finish with SQLITE_DONE; anything else ends the copy with the file's
        // error. The reset then lets the same statement take the next row.
        const int rc = sqlite3_step(st.stmt);
        if (rc != SQLITE_DONE)
            throw engineError(file.db(), rc, insert);
        sqlite3_reset(st.stmt);
    }
}

// The provider pulls rows through the callback. Each call steps the file's select once and fills
// cells, or returns false to end the COPY. rc outlives the callback, so a step that ended with an
// error rather than SQLITE_DONE is still thrown after the COPY, instead of passing as a short
// table.
void copyTableIn(ServerProvider& server, PlainFile& file, const QString& table) {
    const QString select = QStringLiteral("select * from %1").arg(quoteIdentifier(table));
    Finalize st{file.prepare(select)};
    const int columns = sqlite3_column_count(st.stmt);
    int rc = SQLITE_OK;
    server.copyRows(table, [&](Cells& cells) {
        rc = sqlite3_step(st.stmt);
        if (rc != SQLITE_ROW)
            return false;
        // Each cell starts as null and only non-null columns get text, so every row has exactly
        // the file's column count.
        cells.assign(size_t(columns), std::nullopt);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(st.stmt, c) == SQLITE_NULL)
                continue;
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, c));
            cells[size_t(c)] = QByteArray(text, sqlite3_column_bytes(st.stmt, c));
        }
        return true;
    });
    if (rc != SQLITE_DONE)
        throw engineError(file.db(), rc, select);
}

// An account the login dialog accepts: a name, and a password that is not empty.
bool hasLoginAccount(PlainFile& file) {
    // Only the name is trimmed: a name of spaces does not count, but a password of spaces does.
    const QString sql = QStringLiteral("select count(*) from 用户管理 where 用户名 is not null and "
                                       "trim(用户名) <> '' and 密码 is not null and 密码 <> ''");
    Finalize st{file.prepare(sql)};
    return sqlite3_step(st.stmt) == SQLITE_ROW && sqlite3_column_int64(st.stmt, 0) > 0;
}

DbError catalogueInUse() {
    return DbError(kPermissionDenied,
                   QStringLiteral("拒绝的权限：共享目录正被本机或其他电脑上的数据窗口使用。"));
}

} // namespace

// The connection and the file both stay open for the whole copy. The file is written only after
// the server snapshot has begun.
void backupSharedCatalogue(const QString& uri, const QString& target, const QStringList& tables) {
    Connection connection(uri);
    ServerProvider& server = serverOf(connection);
    // One snapshot of every table: the backup shows the catalogue at one moment although
    // other desks go on writing.
    server.beginTransaction();
    // The isolation level only takes effect as the first statement of the transaction, before any
    // select runs.
    PQclear(
        server.run(QStringLiteral("set transaction isolation level repeatable read, read only")));
    PlainFile file(target, true);
    // Journaling and syncing are switched off for speed. The target is a fresh copy of the
    // template, so an interrupted backup only has to be made again.
    file.run(QStringLiteral("pragma journal_mode = off"));
    file.run(QStringLiteral("pragma synchronous = off"));
    file.run(QStringLiteral("begin"));
    for (const QString& table : tables)
        copyTableOut(server, file, table);
    file.run(QStringLiteral("commit"));
    // The server transaction only read, so it is rolled back rather than committed.
    server.rollback();
}

// openCount is checked before this function opens its own connection, so that connection is not
// counted. Sessions at other desks are checked later, under the lock.
bool restoreSharedCatalogue(const QString& uri, const QString& approved, const QStringList& tables,
                            bool full) {
    if (Connection::openCount(uri) > 0)
        throw catalogueInUse();
    PlainFile file(approved, false);
    QStringList restored = tables;
    // Nobody could log in afterwards: the accounts stay as they are.
    bool accountsKept = false;
    // Only a full restore checks the accounts; a partial restore copies exactly the tables given.
    if (full && !hasLoginAccount(file)) {
        restored.removeAll(QStringLiteral("用户管理"));
        accountsKept = true;
    }
    Connection connection(uri);
    ServerProvider& server = serverOf(connection);
    server.beginTransaction();
    try {
        QStringList quoted;
        for (const QString& table : restored)
            quoted << quoteIdentifier(table);
        // Other desks may go on reading while the tables are replaced, but wait to write;
        // a desk that has the catalogue open at all refuses the restore.
        PQclear(server.run(QStringLiteral("lock table %1 in exclusive mode")
                               .arg(quoted.join(QStringLiteral(", ")))));
        // Counted after the lock is taken, from sessions of this program on the same database
        // other than this one.
        if (server.otherSessions() > 0)
            throw catalogueInUse();
        // A backup may hold serials that differ only in case (made before the rule): it
        // restores whole, and the rule comes back wherever the rows allow it.
        QList<UniqueColumn> caseRules;
        // Each case-insensitive unique index on a restored table is dropped before the rows are
        // loaded, so that serials differing only in case can load.
        for (const UniqueColumn& u : uniqueIgnoringCase())
            if (restored.contains(u.table)) {
                caseRules << u;
                PQclear(server.run(
                    QStringLiteral("drop index if exists %1").arg(quoteIdentifier(u.index))));
            }
        for (const QString& table : restored) {
            // The rows are deleted inside the transaction, so a failed copy leaves the old rows in
            // place after the rollback.
            PQclear(server.run(QStringLiteral("delete from %1").arg(quoteIdentifier(table))));
            try {
                copyTableIn(server, file, table);
            } catch (const DbError& e) {
                // The error number is kept and the table's name is added to the message.
                throw DbError(e.number(),
                              QStringLiteral("表“%1”不能恢复：%2").arg(table, e.description()));
            }
        }
        // Each index is rebuilt under its own savepoint. If duplicates by case prevent one, only
        // that index is undone, its table stays without the rule, and the transaction stays usable
        // for the next index and the commit.
        for (const UniqueColumn& u : caseRules) {
            PQclear(server.run(QStringLiteral("savepoint case_rule")));
            try {
                PQclear(server.run(QStringLiteral("create unique index %1 on %2 (lower(%3))")
                                       .arg(quoteIdentifier(u.index), quoteIdentifier(u.table),
                                            quoteIdentifier(u.column))));
                PQclear(server.run(QStringLiteral("release case_rule")));
            } catch (const DbError&) {
                PQclear(server.run(QStringLiteral("rollback to case_rule")));
            }
        }
        // The loan serials go on after the greatest restored one.
        if (restored.contains(QStringLiteral("借阅记录库")))
            PQclear(server.run(
                QStringLiteral("select setval(pg_get_serial_sequence('借阅记录库', '流水号'), "
                               "coalesce((select max(流水号) from 借阅记录库), 0) + 1, false)")));
        server.commit();
    } catch (...) {
        server.rollback();
        throw;
    }
    return accountsKept;
}

} // namespace store::detail
