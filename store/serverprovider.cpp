/*
 * Implements the catalogue's storage on a PostgreSQL server through libpq. Statements in the
 * program's dialect are translated, with like made case-insensitive, and run; every failed result
 * becomes a DbError chosen by its SQLSTATE. load copies a result into a RowTable arena and, for a
 * plain single-table select, adds ctid so that each row can be written back by its row version.
 * insertRow, updateRow and deleteRow address rows by that version, and refuse when the columns
 * read no longer hold the values read. copyRows streams rows with COPY, and the batch calls nest
 * inside a caller's transaction through a savepoint.
 */
#include "store/serverprovider_p.h"

#include "store/engine_p.h"
#include "store/error.h"

#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>

#include <cstring>

namespace store::detail {

namespace {

// Type OIDs of the server's built-in types.
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kDateOid = 1082;

// The catalogue's DATE columns are texts of their own domain, so that they keep the
// file's ISO texts and compare as the windows' SQL compares them.
const QByteArray kDateDomain("marrowin_date");
// Whole-number columns: numbers as the file's INTEGER columns keep them.
const QByteArray kIntegerDomain("marrowin_integer");

// Maps a built-in type to a FieldType code; any type not listed, text and varchar among them,
// reads as text. numeric reads as double here.
int typeFromOid(Oid oid) {
    switch (oid) {
    case kInt2:
        return kSmallInt;
    case kInt4:
    case kInt8:
        return kInteger;
    case kFloat4:
        return kSingle;
    case kFloat8:
    case kNumeric:
        return kDouble;
    case kDateOid:
        return kDate;
    default:
        return kText;
    }
}

// The type's own name is checked first: the two domains read as date and integer whatever their
// base type, and a column declared numeric reads as currency, where typeFromOid would give double.
// Otherwise the OID decides; tableColumns passes a domain's base type here.
int typeFromName(const QByteArray& name, Oid oid) {
    if (name == kDateDomain)
        return kDate;
    if (name == kIntegerDomain)
        return kInteger;
    if (name == "numeric")
        return kCurrency;
    return typeFromOid(oid);
}

// Owns one PGresult and clears it when the scope ends; PQclear accepts null.
struct Result {
    PGresult* res = nullptr;
    explicit Result(PGresult* r) : res(r) {}
    ~Result() { PQclear(res); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

// The error number is chosen by SQLSTATE, in order. 23502 (not null) comes before the other class
// 23 integrity codes. Serialization, deadlock, lock-not-available and object-in-use codes mean the
// catalogue is in use. Privilege and read-only transaction codes mean it cannot be written. Class
// 08, or a connection no longer OK, means it was disconnected. Class 22 means a bad value. When
// the result is null or has no message, the connection's message is used instead.
DbError serverError(const PGresult* res, PGconn* conn, const QString& sql) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code(state ? state : "");
    QString message =
        QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (code == "23502")
        return DbError(kEngineFailure,
                       QStringLiteral("操作未完成：必填的字段没有值（%1）。").arg(message));
    if (code.startsWith("23"))
        return DbError(kEngineFailure,
                       QStringLiteral("操作未完成：值重复或不符合表的约束（%1）。").arg(message));
    if (code == "40001" || code == "40P01" || code == "55P03" || code == "55006")
        return DbError(kPermissionDenied,
                       QStringLiteral("拒绝的权限：共享目录正被其他操作使用（%1）。").arg(message));
    if (code == "42501" || code == "25006")
        return DbError(kPermissionDenied,
                       QStringLiteral("拒绝的权限：共享目录不能写入（%1）。").arg(message));
    if (code.startsWith("08") || PQstatus(conn) != CONNECTION_OK)
        return DbError(kPermissionDenied,
                       QStringLiteral("与共享目录的数据库服务器的连接已断开（%1）。").arg(message));
    if (code.startsWith("22"))
        return DbError(kBadValue,
                       QStringLiteral("值不符合字段的类型（%1）。语句：%2").arg(message, sql));
    return DbError(kSqlError, QStringLiteral("SQL 语句执行失败：%1。语句：%2").arg(message, sql));
}

// Only command-ok and tuples-ok count; COPY states and errors do not.
bool succeeded(const PGresult* res) {
    const ExecStatusType status = PQresultStatus(res);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// A row version "(block,offset)" as one number, and back.
RowIdentity identityFromText(const char* text) {
    unsigned long long block = 0, offset = 0;
    if (std::sscanf(text, "(%llu,%llu)", &block, &offset) != 2)
        return 0;
    return RowIdentity((block << 16) | (offset & 0xffff));
}

// The inverse of identityFromText: 196615 gives "(3,7)".
QByteArray identityText(RowIdentity identity) {
    return "(" + QByteArray::number(qulonglong(identity) >> 16) + "," +
           QByteArray::number(qulonglong(identity) & 0xffff) + ")";
}

// An invalid or null variant becomes an SQL NULL parameter. Doubles are written with 17
// significant digits so the stored value round-trips exactly; every other type uses QVariant's
// text.
std::optional<QByteArray> paramText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', 17);
    return v.toString().toUtf8();
}

QString changedByAnotherDesk() {
    return QStringLiteral("保存未完成：这条记录在读出之后已被其他用户修改或删除，"
                          "没有覆盖对方的内容。请刷新后查看最新的记录，再重新编辑。");
}

} // namespace

// Compared after trimming and without regard to case.
bool isServerUri(const QString& connectionString) {
    const QString s = connectionString.trimmed();
    return s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString displayUri(const QString& uri) {
    QUrl url(uri.trimmed());
    if (!url.isValid())
        return uri;
    url.setPassword(QString());
    QString shown = url.toString();
    static const QRegularExpression password(QStringLiteral(R"(([?&])password=[^&]*&?)"));
    shown.replace(password, QStringLiteral("\\1"));
    if (shown.endsWith(QLatin1Char('&')) || shown.endsWith(QLatin1Char('?')))
        shown.chop(1);
    return shown;
}

// Copies quoted literals and quoted identifiers unchanged, with a doubled quote read as part of
// the text; an unterminated quote is copied to the end. Outside quotes, like as a whole word
// becomes ilike: "a like 'like%'" becomes "a ilike 'like%'", while "unlike" and "like_x" stay as
// they are.
QString translateForServer(const QString& sql) {
    const QString translated = translateDialect(sql);
    // The file's engine compares like patterns without regard to the case of letters.
    QString out;
    out.reserve(translated.size() + 8);
    const qsizetype n = translated.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = translated[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (translated[j] == c) {
                    if (j + 1 < n && translated[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += translated.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // A word starts at the beginning of the text or after a character that is not a letter, a
        // digit or an underscore; the same test is applied after the four letters.
        const bool wordStart = i == 0 || !(translated[i - 1].isLetterOrNumber() ||
                                           translated[i - 1] == QLatin1Char('_'));
        if (wordStart && i + 4 <= n &&
            translated.mid(i, 4).compare(QLatin1String("like"), Qt::CaseInsensitive) == 0 &&
            (i + 4 == n ||
             !(translated[i + 4].isLetterOrNumber() || translated[i + 4] == QLatin1Char('_')))) {
            out += QLatin1String("ilike");
            i += 4;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The whole URI goes in as dbname, with expand_dbname set to 1, so that libpq parses it as a
// connection string. The application name lets otherSessions count this program's sessions, and
// UTF8 matches the toUtf8 and fromUtf8 calls used throughout. When the connection fails, the error
// is sorted by the message text, and the URI is shown without its password. The session is then
// set to render dates as ISO year-month-day and to treat backslashes in literals as plain
// characters.
ServerProvider::ServerProvider(const QString& uri) : uri_(uri.trimmed()) {
    const QByteArray dbname = uri_.toUtf8();
    const char* keys[] = {"dbname", "application_name", "client_encoding", nullptr};
    const char* values[] = {dbname.constData(), kApplicationName, "UTF8", nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_)
        throw DbError(kPermissionDenied, QStringLiteral("内存不足，不能连接共享目录。"));
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        const bool needsPassword = PQconnectionNeedsPassword(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        const QString shown = displayUri(uri_);
        if (needsPassword || message.contains(QLatin1String("authentication failed")) ||
            message.contains(QLatin1String("role \"")) ||
            message.contains(QLatin1String("pg_hba.conf")))
            throw DbError(kWrongPassword,
                          QStringLiteral("共享目录的数据库服务器拒绝了登录（%1）：%2\n"
                                         "角色的密码由 ~/.pgpass、服务文件或 PGPASSWORD 提供，"
                                         "程序不保存密码。")
                              .arg(shown, message));
        if (message.contains(QLatin1String("database \"")) &&
            message.contains(QLatin1String("does not exist")))
            throw DbError(kFileNotFound,
                          QStringLiteral("共享目录的数据库不存在（%1）：%2").arg(shown, message));
        throw DbError(
            kFileNotFound,
            QStringLiteral("无法连接共享目录的数据库服务器（%1）：%2").arg(shown, message));
    }
    // The server's notices ("…does not exist, skipping") are for people at a terminal.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // A register's query sorts a whole table: in memory, not in files on the server's disk.
    PQclear(
        run(QStringLiteral("set datestyle to 'ISO, YMD'; set standard_conforming_strings to on; "
                           "set extra_float_digits to 1; set work_mem to '64MB'")));
}

// The constructor either leaves conn_ connected or throws, so this always finishes a live
// connection.
ServerProvider::~ServerProvider() {
    PQfinish(conn_);
}

// Without parameters, PQexec is used; it accepts several ;-separated statements and returns the
// last result. With parameters, PQexecParams sends each one as text, with an empty optional sent
// as NULL. The caller owns the result. A null result or a failed status is cleared and thrown.
PGresult* ServerProvider::run(const QString& sql,
                              const std::vector<std::optional<QByteArray>>& params) {
    const QByteArray text = sql.toUtf8();
    PGresult* res;
    if (params.empty()) {
        res = PQexec(conn_, text.constData());
    } else {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const auto& p : params)
            values.push_back(p ? p->constData() : nullptr);
        res = PQexecParams(conn_, text.constData(), int(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0);
    }
    if (!res || !succeeded(res)) {
        const DbError error = serverError(res, conn_, sql);
        PQclear(res);
        throw error;
    }
    return res;
}

// Runs a dialect statement that returns no rows the caller needs.
void ServerProvider::execute(const QString& sql) {
    PQclear(run(translateForServer(sql)));
}

void ServerProvider::beginTransaction() {
    PQclear(run(QStringLiteral("begin")));
}

void ServerProvider::commit() {
    PQclear(run(QStringLiteral("commit")));
}

// Does nothing when no transaction is open, so it can follow a commit or a failed begin.
void ServerProvider::rollback() {
    if (inTransaction())
        PQclear(run(QStringLiteral("rollback")));
}

// A failed transaction (INERROR) still counts, because it must be rolled back before anything else
// can run.
bool ServerProvider::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

// Counts the sessions on the same database that carry this program's application name, this
// backend excluded.
int ServerProvider::otherSessions() {
    Result r(run(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                "current_database() and application_name = $1 and pid <> "
                                "pg_backend_pid()"),
                 {QByteArray(kApplicationName)}));
    return QByteArray(PQgetvalue(r.res, 0, 0)).toInt();
}

// Cached per table OID for the connection's lifetime. Each entry maps an attribute number to its
// column name and FieldType; system and dropped columns are excluded. typbasetype is 0 for a type
// that is not a domain, so the column's own type OID is used then.
const ServerProvider::TableColumns& ServerProvider::tableColumns(unsigned int oid) {
    auto found = tables_.constFind(oid);
    if (found != tables_.constEnd())
        return *found;
    Result r(run(QStringLiteral("select c.relname, a.attnum, a.attname, t.typname, t.typbasetype, "
                                "a.atttypid from pg_class c join pg_attribute a on a.attrelid = "
                                "c.oid join pg_type t on t.oid = a.atttypid where c.oid = $1 and "
                                "a.attnum > 0 and not a.attisdropped"),
                 {QByteArray::number(oid)}));
    TableColumns columns;
    for (int i = 0, n = PQntuples(r.res); i < n; ++i) {
        columns.table = QString::fromUtf8(PQgetvalue(r.res, i, 0));
        const Oid base = Oid(QByteArray(PQgetvalue(r.res, i, 4)).toUInt());
        const Oid own = Oid(QByteArray(PQgetvalue(r.res, i, 5)).toUInt());
        columns.columns.insert(QByteArray(PQgetvalue(r.res, i, 1)).toInt(),
                               {QString::fromUtf8(PQgetvalue(r.res, i, 2)),
                                typeFromName(PQgetvalue(r.res, i, 3), base ? base : own)});
    }
    return *tables_.insert(oid, columns);
}

// A plain select gets "ctid, " inserted after its head: "select a, b from t" becomes "select ctid,
// a, b from t". The attempt counts only if the first column is a tid (OID 27) and at least one
// column follows. Inside a transaction it runs under a savepoint, because a failed statement would
// otherwise abort the caller's transaction. When the attempt fails, the query runs again as
// written.
void ServerProvider::load(const QString& sql, RowTable& table) {
    const QString translated = translateForServer(sql);
    static const QRegularExpression notPlain(
        QStringLiteral(R"(^\s*select\s+distinct\s|\sgroup\s+by\s|\sunion\s|\sjoin\s)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression selectHead(QStringLiteral(R"(^\s*select\s+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    PGresult* res = nullptr;
    bool withIdentity = false;
    // The row version, added to the select list, is how rows are written back. A query
    // that cannot carry it (a join, an aggregate) runs as written and is read-only.
    if (const auto m = selectHead.match(translated);
        m.hasMatch() && !notPlain.match(translated).hasMatch()) {
        const QString text =
            m.captured(0) + QStringLiteral("ctid, ") + translated.mid(m.capturedEnd(0));
        const bool inside = inTransaction();
        if (inside)
            PQclear(run(QStringLiteral("savepoint recordset_identity")));
        res = PQexec(conn_, text.toUtf8().constData());
        if (res && PQresultStatus(res) == PGRES_TUPLES_OK && PQnfields(res) > 1 &&
            PQftype(res, 0) == 27) {
            withIdentity = true;
        } else {
            PQclear(res);
            res = nullptr;
            if (inside)
                PQclear(run(QStringLiteral("rollback to recordset_identity")));
        }
        if (inside)
            PQclear(run(QStringLiteral("release recordset_identity")));
    }
    if (!res)
        res = run(translated);
    Result result(res);
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        throw DbError(kSqlError, QStringLiteral("语句没有返回记录：%1").arg(sql));

    // Each result column's source table and attribute give its origin name and stored type. The
    // result is single-table only when the ctid was carried and every column with a source comes
    // from one table. A column needs a known origin to be writable, so computed columns stay
    // read-only.
    const int first = withIdentity ? 1 : 0;
    const int n = PQnfields(res) - first;
    QList<Field> fields;
    Oid base = 0;
    bool singleTable = withIdentity;
    for (int i = 0; i < n; ++i) {
        Field f;
        f.name = QString::fromUtf8(PQfname(res, first + i));
        const Oid owner = PQftable(res, first + i);
        const int column = PQftablecol(res, first + i);
        f.type = typeFromOid(PQftype(res, first + i));
        if (owner != InvalidOid && column > 0) {
            const TableColumns& columns = tableColumns(owner);
            if (const auto it = columns.columns.constFind(column);
                it != columns.columns.constEnd()) {
                f.origin = it->first;
                f.type = it->second;
            }
            if (base == 0)
                base = owner;
            else if (base != owner)
                singleTable = false;
        }
        fields << f;
    }
    if (base == 0)
        singleTable = false;
    for (Field& f : fields)
        f.writable = singleTable && !f.origin.isEmpty();

    table.arena.clear();
    table.rows.clear();
    table.fields = fields;
    table.baseTable = singleTable ? tableColumns(base).table : QString();
    table.updatable = singleTable;

    // Each row is one arena block: n 4-byte end offsets, then the texts packed together. A null
    // keeps the previous end, with kNullBit set. "ab", null and "c" give the marks 2, 2|kNullBit
    // and 3, followed by "abc", in a 15-byte block.
    const int count = PQntuples(res);
    table.rows.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
        size_t bytes = 4 * size_t(n);
        for (int i = 0; i < n; ++i)
            if (!PQgetisnull(res, r, first + i))
                bytes += size_t(PQgetlength(res, r, first + i));
        char* block = table.arena.allocate(bytes);
        char* text = block + 4 * size_t(n);
        quint32 end = 0;
        for (int i = 0; i < n; ++i) {
            quint32 mark;
            if (PQgetisnull(res, r, first + i)) {
                mark = end | kNullBit;
            } else {
                const int len = PQgetlength(res, r, first + i);
                std::memcpy(text + end, PQgetvalue(res, r, first + i), size_t(len));
                end += quint32(len);
                mark = end;
            }
            std::memcpy(block + 4 * size_t(i), &mark, 4);
        }
        Row row;
        row.data = block;
        row.rowid = withIdentity ? identityFromText(PQgetvalue(res, r, 0)) : 0;
        table.rows.push_back(row);
    }
}

// The statement is prepared under a fixed name and described, and the names and types of its
// columns are read off. "deallocate all" runs before, so the name is free, and after, so nothing
// is left prepared on the connection; it also drops any other prepared statement the connection
// holds.
QList<FieldInfo> ServerProvider::queryFields(const QString& sql) {
    // The statement is described by the server without running it.
    const QByteArray text = translateForServer(sql).toUtf8();
    PQclear(run(QStringLiteral("deallocate all")));
    Result prepared(PQprepare(conn_, "marrowin_fields", text.constData(), 0, nullptr));
    if (!succeeded(prepared.res))
        throw serverError(prepared.res, conn_, sql);
    Result described(PQdescribePrepared(conn_, "marrowin_fields"));
    if (!succeeded(described.res))
        throw serverError(described.res, conn_, sql);
    QList<FieldInfo> out;
    for (int i = 0, n = PQnfields(described.res); i < n; ++i) {
        int type = typeFromOid(PQftype(described.res, i));
        const Oid owner = PQftable(described.res, i);
        if (owner != InvalidOid) {
            const TableColumns& columns = tableColumns(owner);
            if (const auto it = columns.columns.constFind(PQftablecol(described.res, i));
                it != columns.columns.constEnd())
                type = it->second;
        }
        out.append({QString::fromUtf8(PQfname(described.res, i)), type});
    }
    PQclear(run(QStringLiteral("deallocate all")));
    return out;
}

namespace {

// ctid comes first and the read columns follow, the layout rowWritten expects.
QString returning(const QStringList& readColumns) {
    QString text = QStringLiteral(" returning ctid");
    for (const QString& c : readColumns)
        text += QLatin1Char(',') + quoteIdentifier(c);
    return text;
}

// "and c is not distinct from $k" for each column read, numbering from next.
QString stillHolds(const QStringList& readColumns, int next) {
    QString text;
    for (const QString& c : readColumns)
        text +=
            QStringLiteral(" and %1 is not distinct from $%2").arg(quoteIdentifier(c)).arg(next++);
    return text;
}

} // namespace

// Column 0 holds the row's new ctid, and columns 1 onward hold the read columns' values as text,
// null kept as an empty optional.
Written ServerProvider::rowWritten(PGresult* res, const QString&, int columns) {
    Written written;
    written.identity = identityFromText(PQgetvalue(res, 0, 0));
    for (int i = 0; i < columns; ++i)
        written.cells.push_back(PQgetisnull(res, 0, i + 1)
                                    ? std::nullopt
                                    : std::optional<QByteArray>(QByteArray(
                                          PQgetvalue(res, 0, i + 1), PQgetlength(res, 0, i + 1))));
    return written;
}

// values must hold at least one entry per column; the parameters follow the column order as $1, $2
// and so on. With no columns, the row is inserted with default values only.
Written ServerProvider::insertRow(const QString& table, const QStringList& columns,
                                  const QList<QVariant>& values, const QStringList& readColumns) {
    QString text;
    std::vector<std::optional<QByteArray>> params;
    if (columns.isEmpty()) {
        text = QStringLiteral("insert into %1 default values").arg(quoteIdentifier(table));
    } else {
        QStringList quoted, marks;
        for (int i = 0; i < columns.size(); ++i) {
            quoted << quoteIdentifier(columns[i]);
            marks << QStringLiteral("$%1").arg(i + 1);
            params.push_back(paramText(values[i]));
        }
        text = QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(quoteIdentifier(table), quoted.join(QLatin1Char(',')),
                        marks.join(QLatin1Char(',')));
    }
    Result r(run(text + returning(readColumns), params));
    return rowWritten(r.res, table, int(readColumns.size()));
}

// Parameters run in order: the new values as $1..$k, the ctid as $k+1, then the expected cells.
// Two columns and read columns x and y give "update t set a=$1,b=$2 where ctid=$3::tid and x is
// not distinct from $4 and y is not distinct from $5 returning ctid,x,y". With no columns, a
// select under the same conditions rereads the row. expected must follow readColumns in the same
// order.
Written ServerProvider::updateRow(const QString& table, RowIdentity identity,
                                  const QStringList& columns, const QList<QVariant>& values,
                                  const QStringList& readColumns, const Cells& expected) {
    std::vector<std::optional<QByteArray>> params;
    QString text;
    if (columns.isEmpty()) {
        text = QStringLiteral("select ctid");
        for (const QString& c : readColumns)
            text += QLatin1Char(',') + quoteIdentifier(c);
        text += QStringLiteral(" from %1 where ctid = $1::tid").arg(quoteIdentifier(table));
        params.push_back(identityText(identity));
    } else {
        QStringList assignments;
        for (int i = 0; i < columns.size(); ++i) {
            assignments << QStringLiteral("%1=$%2").arg(quoteIdentifier(columns[i])).arg(i + 1);
            params.push_back(paramText(values[i]));
        }
        params.push_back(identityText(identity));
        text = QStringLiteral("update %1 set %2 where ctid = $%3::tid")
                   .arg(quoteIdentifier(table), assignments.join(QLatin1Char(',')))
                   .arg(params.size());
    }
    text += stillHolds(readColumns, int(params.size()) + 1);
    for (const auto& cell : expected)
        params.push_back(cell);
    if (!columns.isEmpty())
        text += returning(readColumns);
    Result r(run(text, params));
    // No row matched: the row is gone, has a new ctid from another update, or a read column now
    // holds a different value.
    if (PQntuples(r.res) == 0)
        throw DbError(kRowChanged, changedByAnotherDesk());
    return rowWritten(r.res, table, int(readColumns.size()));
}

// The ctid is $1 and the expected cells start at $2. The affected count from PQcmdTuples decides
// the outcome: 0 means the row changed or vanished since it was read.
void ServerProvider::deleteRow(const QString& table, RowIdentity identity,
                               const QStringList& readColumns, const Cells& expected) {
    std::vector<std::optional<QByteArray>> params{identityText(identity)};
    const QString text =
        QStringLiteral("delete from %1 where ctid = $1::tid").arg(quoteIdentifier(table)) +
        stillHolds(readColumns, 2);
    for (const auto& cell : expected)
        params.push_back(cell);
    Result r(run(text, params));
    if (QByteArray(PQcmdTuples(r.res)).toInt() == 0)
        throw DbError(kRowChanged,
                      QStringLiteral("删除未完成：这条记录在读出之后已被其他用户修改或删除。"
                                     "请刷新后查看最新的记录。"));
}

namespace {

// A cell in COPY's text format: backslash, tab, newline and carriage return escaped.
void appendCopyCell(QByteArray& line, const std::optional<QByteArray>& cell) {
    if (!cell) {
        line += "\\N";
        return;
    }
    for (char c : *cell) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

} // namespace

// Starts the COPY, then calls next once per row until it returns false; lines collect in a buffer
// that is sent once it passes 1 MiB. If next throws, the COPY is ended with an error and the
// pending results are drained, so the connection is usable again before the exception is rethrown.
// A failed send ends the COPY as failed. The first result that is not command-ok is thrown after
// all results have been drained.
void ServerProvider::copyRows(const QString& table, const std::function<bool(Cells&)>& next) {
    const QString text = QStringLiteral("copy %1 from stdin").arg(quoteIdentifier(table));
    Result start(PQexec(conn_, text.toUtf8().constData()));
    if (PQresultStatus(start.res) != PGRES_COPY_IN)
        throw serverError(start.res, conn_, text);
    Cells cells;
    QByteArray buffer;
    bool failed = false;
    auto send = [&] {
        if (!buffer.isEmpty() && PQputCopyData(conn_, buffer.constData(), int(buffer.size())) != 1)
            failed = true;
        buffer.clear();
    };
    try {
        while (!failed && next(cells)) {
            for (size_t i = 0; i < cells.size(); ++i) {
                if (i)
                    buffer += '\t';
                appendCopyCell(buffer, cells[i]);
            }
            buffer += '\n';
            if (buffer.size() > (1 << 20))
                send();
        }
        send();
    } catch (...) {
        PQputCopyEnd(conn_, "cancelled");
        while (PGresult* r = PQgetResult(conn_))
            PQclear(r);
        throw;
    }
    PQputCopyEnd(conn_, failed ? "failed" : nullptr);
    std::optional<DbError> error;
    while (PGresult* r = PQgetResult(conn_)) {
        if (!error && PQresultStatus(r) != PGRES_COMMAND_OK)
            error = serverError(r, conn_, text);
        PQclear(r);
    }
    if (error)
        throw *error;
}

// With no transaction open, the batch begins and owns one. Inside a caller's transaction it uses a
// savepoint, so rolling back undoes only the batch.
void ServerProvider::beginBatch() {
    batchOwnsTransaction_ = !inTransaction();
    PQclear(run(batchOwnsTransaction_ ? QStringLiteral("begin")
                                      : QStringLiteral("savepoint recordset_batch")));
}

// Commits an owned transaction or releases the savepoint, then clears ownership for the next
// batch.
void ServerProvider::commitBatch() {
    PQclear(run(batchOwnsTransaction_ ? QStringLiteral("commit")
                                      : QStringLiteral("release recordset_batch")));
    batchOwnsTransaction_ = false;
}

// The savepoint is rolled back to and then released, so the caller's transaction goes on without
// it.
void ServerProvider::rollbackBatch() {
    if (batchOwnsTransaction_) {
        PQclear(run(QStringLiteral("rollback")));
    } else {
        PQclear(run(QStringLiteral("rollback to recordset_batch")));
        PQclear(run(QStringLiteral("release recordset_batch")));
    }
    batchOwnsTransaction_ = false;
}

} // namespace store::detail
