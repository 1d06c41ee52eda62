#pragma once
// What a record set asks of the database behind its connection. The encrypted file and
// the shared server each answer it; the record set holds the rows, the positions, the
// filter and the pending values alike for both.

#include "store/recordset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace store::detail {

struct Field {
    QString name;
    QString origin; // the base table's column, empty for an expression
    int type = kText;
    bool writable = false;
};

// A row's identity in its table: the file's rowid, or the server's row version. A row
// changed by another connection since it was read no longer answers to its identity.
using RowIdentity = qint64;

// Each row is one block in an arena: one 32-bit end offset per field (the top bit marks a
// null) followed by the fields' UTF-8 texts, so a row costs its text and four bytes a field.
inline constexpr quint32 kNullBit = 0x80000000u;
inline constexpr quint32 kOffsetMask = 0x7fffffffu;

struct FreeChunk {
    void operator()(char* p) const { std::free(p); }
};
using Chunk = std::unique_ptr<char[], FreeChunk>;

class Arena {
public:
    char* allocate(size_t bytes);
    void clear();

private:
    std::vector<Chunk> chunks_;
    size_t used_ = 0;
    size_t size_ = 0;
};

struct Row {
    const char* data = nullptr; // nullptr: every field null (a row being appended)
    RowIdentity rowid = 0;
    bool deleted = false;
};

// One cell per field as text (UTF-8), nullopt for null.
using Cells = std::vector<std::optional<QByteArray>>;

// The rows of one query as a record set holds them.
struct RowTable {
    QList<Field> fields;
    QString baseTable; // the table rows are written back to; empty when not updatable
    bool updatable = false;
    Arena arena;
    std::vector<Row> rows;

    const char* storeRow(const Cells& cells);
    std::optional<std::string_view> cell(const Row& row, int column) const;
};

// A row as the database holds it after a write: its identity and the cells of the columns
// asked for.
struct Written {
    RowIdentity identity = 0;
    Cells cells;
};

class Provider {
public:
    virtual ~Provider() = default;

    // Runs a query in the design's dialect and fills table: fields typed by their declared
    // column types, the base table when every result column reads one table, the rows.
    virtual void load(const QString& sql, RowTable& table) = 0;
    // The result columns of a query, without reading a row.
    virtual QList<FieldInfo> queryFields(const QString& sql) = 0;

    // Values are in their stored forms: null, qlonglong, double or text. readColumns are
    // read back from the row as written; expected holds what this connection read of them,
    // which the row must still hold for an update or a delete to go ahead.
    virtual Written insertRow(const QString& table, const QStringList& columns,
                              const QList<QVariant>& values, const QStringList& readColumns) = 0;
    virtual Written updateRow(const QString& table, RowIdentity identity,
                              const QStringList& columns, const QList<QVariant>& values,
                              const QStringList& readColumns, const Cells& expected) = 0;
    virtual void deleteRow(const QString& table, RowIdentity identity,
                           const QStringList& readColumns, const Cells& expected) = 0;

    // Several writes wholly or not at all, inside or outside a transaction.
    virtual void beginBatch() = 0;
    virtual void commitBatch() = 0;
    virtual void rollbackBatch() = 0;
};

// Declared column types ("TEXT", "DATE", "SMALLINT", …) as type codes; -1 for none.
int typeFromDeclared(const char* declared);
QString quoteIdentifier(const QString& name);

} // namespace store::detail
