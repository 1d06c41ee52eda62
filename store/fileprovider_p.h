/*
 * A Provider that works through one sqlite3 connection given at construction. The public load
 * override and a private load overload that takes a clientOrder flag share a name, and the batch
 * calls begin, commit or roll back around the row writes. The class declares no destructor, so
 * destroying it leaves the connection as it was.
 */
#pragma once
// The encrypted catalogue file (and any plain SQLite file) behind a record set: rows are
// written back by rowid.

#include "store/provider_p.h"

struct sqlite3;

namespace store::detail {

class FileProvider final : public Provider {
public:
    explicit FileProvider(sqlite3* db) : db_(db) {}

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

private:
    // Private overload; a two-argument call from outside always reaches the public override above.
    void load(const QString& sql, RowTable& table, bool clientOrder);
    Cells readBack(const QString& table, RowIdentity identity, const QStringList& columns);
    // Takes a plain C string and no bound values, for fixed statements.
    void run(const char* sql);

    sqlite3* db_;
};

} // namespace store::detail
