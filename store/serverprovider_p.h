#pragma once
// A shared catalogue in a PostgreSQL database, behind the same record sets as the file.
// Rows are written back by their row version (the server's ctid), and an update or a
// delete goes ahead only while the row still holds what this desk read: a row another
// desk changed or deleted in between is refused, never overwritten.

#include "store/provider_p.h"

#include <QHash>

#include <functional>

#include <memory>

struct pg_conn;
struct pg_result;

namespace store::detail {

// "postgresql://…" or "postgres://…": a libpq URI names a shared catalogue.
bool isServerUri(const QString& connectionString);
// The URI with any password taken out, for messages.
QString displayUri(const QString& uri);

// The application name every connection of the program gives the server, so that the
// server can tell which sessions are the program's.
inline constexpr char kApplicationName[] = "marrowin";

class ServerProvider final : public Provider {
public:
    // Connects at once; every failure throws DbError with a Chinese description.
    explicit ServerProvider(const QString& uri);
    ~ServerProvider() override;

    QString uri() const { return uri_; }

    void execute(const QString& sql);
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;
    // Other sessions of the program on the same database.
    int otherSessions();

    void load(const QString& sql, RowTable& table) override;
    QList<FieldInfo> queryFields(const QString& sql) override;
    Written insertRow(const QString& table, const QStringList& columns,
                      const QList<QVariant>& values, const QStringList& readColumns) override;
    Written updateRow(const QString& table, RowIdentity identity, const QStringList& columns,
                      const QList<QVariant>& values, const QStringList& readColumns,
                      const Cells& expected) override;
    void deleteRow(const QString& table, RowIdentity identity, const QStringList& readColumns,
                   const Cells& expected) override;
    void beginBatch() override;
    void commitBatch() override;
    void rollbackBatch() override;

    // Sends rows into table by the server's COPY, in the table's column order; next fills
    // the cells of one row (nullopt is null) and answers false after the last.
    void copyRows(const QString& table, const std::function<bool(Cells&)>& next);

    // Runs one statement with text parameters (nullopt is null); the result is the
    // caller's to free with PQclear. Throws the statement's DbError.
    pg_result* run(const QString& sql, const std::vector<std::optional<QByteArray>>& params = {});

private:
    struct TableColumns {
        QString table;
        QHash<int, QPair<QString, int>> columns; // attnum -> name, type code
    };
    const TableColumns& tableColumns(unsigned int oid);
    Written rowWritten(pg_result* result, const QString& table, int columns);

    QString uri_;
    pg_conn* conn_ = nullptr;
    QHash<unsigned int, TableColumns> tables_;
    bool batchOwnsTransaction_ = false;
};

// The SQL of the design's dialect as the server reads it: "delete * from", "select top N",
// and like as the file's engine compares it (letters of either case alike).
QString translateForServer(const QString& sql);

} // namespace store::detail
