/*
 * Reads query results from a SQLite file into a RowTable and writes single rows back by rowid.
 * load prepares each statement once to learn its columns and whether it reads plainly from one
 * table of main. If it does, the rows are read in rowid order with the rowid added as a first
 * hidden column, and a closing single-column ORDER BY may instead be done by sorting the held rows
 * with KeyOrder and placeInOrder. Each row is one arena block: a 32-bit word per field giving that
 * cell's cumulative end offset, then the cells' text. The row writers address rows by that rowid,
 * and the batch calls bracket writes with one savepoint.
 */
#include "store/fileprovider_p.h"

#include "store/engine_p.h"
#include "store/error.h"
#include "store/order_p.h"

#include <QRegularExpression>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace store::detail {

namespace {

// Chunks grow from small (the many short lists) to 2 MiB (the registers). The large
// chunks are asked for as huge pages where the system offers them: a register's rows
// are tens of megabytes, and touching them a 4 KiB page at a time costs more than
// reading them.
constexpr size_t kFirstChunkBytes = 4096;
constexpr size_t kLargestChunkBytes = kHugePageBytes;

// Only sizes that are exact multiples of 2 MiB go to allocateHugePages, which requires that; every
// other size comes from malloc. A null result from either throws std::bad_alloc, so a returned
// Chunk never holds a null pointer.
Chunk allocateChunk(size_t bytes) {
    void* p = bytes % kLargestChunkBytes == 0 ? allocateHugePages(bytes) : std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return Chunk(static_cast<char*>(p));
}

// Statement handle that finalizes itself.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    // sqlite3_finalize accepts a null handle, so a Statement whose prepare failed can still be
    // destroyed.
    ~Statement() { sqlite3_finalize(stmt); }
};

// The length is passed, so the text needs no terminating NUL. Only the first statement in text is
// compiled, and any tail after it is ignored.
void prepare(sqlite3* db, const QString& text, Statement& st) {
    const QByteArray utf8 = text.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK)
        throw engineError(db, rc, text);
}

// Slots count from 1. Only qlonglong and double keep their numeric kind; any other variant, an int
// or a bool included, is bound as its toString() text, which SQLITE_TRANSIENT makes the engine
// copy before utf8 goes out of scope.
void bind(sqlite3_stmt* stmt, int slot, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, slot);
    } else if (v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(stmt, slot, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(stmt, slot, v.toDouble());
    } else {
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_bind_text(stmt, slot, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

// Runs the statement once. SQLITE_ROW counts as success too, so a statement that returns rows is
// not read any further here.
void step(sqlite3* db, Statement& st, const QString& text) {
    const int rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw engineError(db, rc, text);
}

// A single-table select without ORDER BY, made to read the table in its own order: the
// order the rows were entered. Left to itself the engine reads a narrow select through a
// covering index (the unit names through their unique index) and hands the rows back in
// that index's order, which is nobody's order. Reading by rowid costs nothing more.
QString inEntryOrder(const QString& select) {
    // The pattern wants whitespace on both sides, so any order by already in the text, even one
    // inside a subquery, leaves the statement as it is.
    static const QRegularExpression ordered(QStringLiteral(R"(\sorder\s+by\s)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Matches the end of the text: an optional limit clause, kept in capture 1, then an optional
    // semicolon and spaces, which are dropped. Example: "select a from T limit 5;" becomes "select
    // a from T order by rowid limit 5".
    static const QRegularExpression tail(QStringLiteral(R"((\s+limit\s+\d+)?\s*;?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (ordered.match(select).hasMatch())
        return select;
    const auto m = tail.match(select);
    return select.left(m.capturedStart(0)) + QStringLiteral(" order by rowid") + m.captured(1);
}

// Moves the rows into the given order, their texts too: a new arena holds them one
// after another, so that every later pass over the rows (filters, finds, reports)
// reads memory in order.
void placeInOrder(RowTable& table, const std::vector<int>& permutation) {
    // Rows eight places ahead in the new order are prefetched, because the permutation visits the
    // old arena out of order.
    constexpr size_t kAhead = 8;
    const size_t header = 4 * size_t(table.fields.size());
    Arena ordered;
    std::vector<Row> orderedRows;
    orderedRows.reserve(table.rows.size());
    for (size_t i = 0; i < permutation.size(); ++i) {
        if (i + kAhead < permutation.size())
            __builtin_prefetch(table.rows[size_t(permutation[i + kAhead])].data);
        Row row = table.rows[size_t(permutation[i])];
        // A row's size is its header plus the offset in its last word, which is the end of all its
        // text. A table with no fields copies nothing.
        quint32 end = 0;
        if (header)
            std::memcpy(&end, row.data + header - 4, 4);
        const size_t bytes = header + (end & kOffsetMask);
        char* block = ordered.allocate(bytes);
        std::memcpy(block, row.data, bytes);
        row.data = block;
        orderedRows.push_back(row);
    }
    // The old arena is replaced only after the loop, because until then every row.data read above
    // points into it.
    table.rows.swap(orderedRows);
    table.arena = std::move(ordered);
}

// The result column a closing "order by <name>" sorts, when the held rows can be
// ordered here with the engine's result: the name is one result column's, read from
// the base table with the BINARY collation, and not the rowid (which the engine reads
// in order for nothing).
std::optional<int> clientOrderColumn(sqlite3* db, const TrailingOrder& order,
                                     const QList<Field>& fields, const QString& table) {
    std::optional<int> column;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(order.term, Qt::CaseInsensitive) != 0)
            continue;
        if (column)
            return std::nullopt; // ambiguous: the engine decides
        column = i;
    }
    // A computed column has no origin and no declared collation to check, so it is left to the
    // engine.
    if (!column || fields[*column].origin.isEmpty())
        return std::nullopt;
    const char* declared = nullptr;
    const char* collation = nullptr;
    int notNull = 0, primaryKey = 0, autoIncrement = 0;
    // Metadata is looked up for the base table in main; load offers only tables whose columns all
    // come from main.
    if (sqlite3_table_column_metadata(
            db, "main", table.toUtf8().constData(), fields[*column].origin.toUtf8().constData(),
            &declared, &collation, &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
        return std::nullopt;
    // Any other collation, NOCASE for one, is left to the engine, whose result the sort here has
    // to match.
    if (!collation || sqlite3_stricmp(collation, "BINARY") != 0)
        return std::nullopt;
    if (primaryKey && declared && sqlite3_stricmp(declared, "INTEGER") == 0)
        return std::nullopt;
    return column;
}

// Reads every row of stmt into the table; first is the column after the rowid.
void readRows(sqlite3* db, sqlite3_stmt* stmt, const QString& sql, RowTable& table, int first,
              int orderColumn, KeyOrder* keys) {
    QList<Field>& fields = table.fields;
    const int n = int(fields.size());
    // A field whose declared type was unknown (type below 0) takes the kind of its first non-null
    // value.
    std::vector<bool> typeKnown(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        typeKnown[size_t(i)] = fields[i].type >= 0;
    // Each cell's kind, text and length, asked of the engine once per row.
    std::vector<int> kinds(static_cast<size_t>(n));
    std::vector<const unsigned char*> texts(static_cast<size_t>(n));
    std::vector<int> lengths(static_cast<size_t>(n));
    int rc;
    // Each row is packed in two passes. The first pass asks each cell's kind, text and length and
    // sums the block size; the second pass copies. Numbers are stored as the engine's text for
    // them, asked for with sqlite3_column_text before sqlite3_column_bytes so that the length is
    // the text's.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        size_t bytes = 4 * size_t(n);
        for (int i = 0; i < n; ++i) {
            const int kind = sqlite3_column_type(stmt, first + i);
            kinds[size_t(i)] = kind;
            if (kind == SQLITE_NULL)
                continue;
            texts[size_t(i)] = sqlite3_column_text(stmt, first + i);
            lengths[size_t(i)] = sqlite3_column_bytes(stmt, first + i);
            bytes += size_t(lengths[size_t(i)]);
        }
        // Block layout: n words of cumulative end offsets, then the cells' bytes back to back.
        // Example: the cells "ab", null and "xyz" give the words 2, 2|kNullBit and 5, and the text
        // "abxyz".
        char* block = table.arena.allocate(bytes);
        char* text = block + 4 * size_t(n);
        quint32 end = 0;
        for (int i = 0; i < n; ++i) {
            const int kind = kinds[size_t(i)];
            quint32 mark;
            const quint32 start = end;
            if (kind == SQLITE_NULL) {
                // A null cell keeps the running offset, so the next cell's start can still be read
                // from this word.
                mark = end | kNullBit;
            } else {
                if (!typeKnown[size_t(i)]) {
                    // The first non-null value decides: an integer gives kInteger, a real gives
                    // kDouble, and text or a blob gives kText. Values of other kinds in later rows
                    // do not change it.
                    fields[i].type = kind == SQLITE_INTEGER ? kInteger
                                     : kind == SQLITE_FLOAT ? kDouble
                                                            : kText;
                    typeKnown[size_t(i)] = true;
                }
                const int len = lengths[size_t(i)];
                if (len > 0)
                    std::memcpy(text + end, texts[size_t(i)], size_t(len));
                end += quint32(len);
                mark = end;
            }
            std::memcpy(block + 4 * size_t(i), &mark, 4);
            // The key's view points into the arena block, which stays where it is while more rows
            // are added, because the arena only ever adds chunks.
            if (i == orderColumn)
                keys->add(kind, std::string_view(text + start, end - start));
        }
        Row row;
        row.data = block;
        // Without the added rowid column (first is 0), every row gets rowid 0.
        row.rowid = first ? sqlite3_column_int64(stmt, 0) : 0;
        table.rows.push_back(row);
    }
    // The message names the caller's sql, not the translated statement that was actually run.
    if (rc != SQLITE_DONE)
        throw engineError(db, rc, sql);
    // A column that is null in every row gets kText.
    for (Field& f : fields)
        if (f.type < 0)
            f.type = kText;
    // Gives back the spare capacity the row vector grew while reading.
    table.rows.shrink_to_fit();
}

} // namespace

// Bytes come from the newest chunk. When they do not fit, a new chunk is opened at twice the last
// chunk's size, growing from 4 KiB up to 2 MiB, or at exactly bytes when a single request is
// larger; whatever was left in the old chunk goes unused. Earlier chunks never move, so every
// returned pointer stays valid until clear().
char* Arena::allocate(size_t bytes) {
    if (chunks_.empty() || used_ + bytes > size_) {
        const size_t next =
            chunks_.empty() ? kFirstChunkBytes : std::min(size_ * 2, kLargestChunkBytes);
        size_ = std::max(next, bytes);
        chunks_.push_back(allocateChunk(size_));
        used_ = 0;
    }
    char* p = chunks_.back().get() + used_;
    used_ += bytes;
    return p;
}

// Drops every chunk, and the next allocation starts again at 4 KiB. Rows that point into the arena
// have to be dropped with it, as load does.
void Arena::clear() {
    chunks_.clear();
    used_ = size_ = 0;
}

// Packs cells in the same layout readRows writes, so cell() reads both. An empty optional is a
// null cell, and an empty QByteArray is a zero-length text.
const char* RowTable::storeRow(const Cells& cells) {
    const size_t n = cells.size();
    size_t bytes = 4 * n;
    for (const auto& c : cells)
        if (c)
            bytes += size_t(c->size());
    char* block = arena.allocate(bytes);
    quint32 end = 0;
    char* text = block + 4 * n;
    for (size_t i = 0; i < n; ++i) {
        quint32 mark = end;
        if (cells[i]) {
            std::memcpy(text + end, cells[i]->constData(), size_t(cells[i]->size()));
            end += quint32(cells[i]->size());
            mark = end;
        } else {
            mark |= kNullBit;
        }
        std::memcpy(block + 4 * i, &mark, 4);
    }
    return block;
}

// A row with no data reads as null in every column. A cell runs from the previous word's offset,
// with its null bit masked off (0 for column 0), up to its own offset. column must be below
// fields.size(); nothing checks it.
std::optional<std::string_view> RowTable::cell(const Row& row, int column) const {
    if (!row.data)
        return std::nullopt;
    const size_t n = size_t(fields.size());
    quint32 end = 0, start = 0;
    std::memcpy(&end, row.data + 4 * size_t(column), 4);
    if (end & kNullBit)
        return std::nullopt;
    if (column > 0) {
        std::memcpy(&start, row.data + 4 * size_t(column - 1), 4);
        start &= kOffsetMask;
    }
    return std::string_view(row.data + 4 * n + start, (end & kOffsetMask) - start);
}

// Maps a declared column type by its prefix, ignoring case and surrounding spaces. "integer" and
// "long" give kInteger, "real" gives kSingle but "float" and "numeric" give kDouble, and anything
// unmatched, such as varchar, gives kText. A null declaration (an expression column) gives -1,
// leaving readRows to decide from the values.
int typeFromDeclared(const char* declared) {
    if (!declared)
        return -1;
    const QByteArray t = QByteArray(declared).trimmed().toUpper();
    if (t.startsWith("SMALLINT"))
        return kSmallInt;
    if (t.startsWith("INT") || t.startsWith("LONG") || t.startsWith("BIGINT"))
        return kInteger;
    if (t.startsWith("SINGLE") || t.startsWith("REAL"))
        return kSingle;
    if (t.startsWith("DOUBLE") || t.startsWith("FLOAT") || t.startsWith("NUMERIC"))
        return kDouble;
    if (t.startsWith("CURRENCY") || t.startsWith("MONEY"))
        return kCurrency;
    if (t.startsWith("DATE"))
        return kDate;
    return kText;
}

// Example: a"b becomes "a""b", so any table or column name can be put into a statement's text.
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Loads with a closing ORDER BY allowed to be done on the held rows.
void FileProvider::load(const QString& sql, RowTable& table) {
    load(sql, table, true);
}

// clientOrder: a closing single-column ORDER BY may be done on the held rows.
void FileProvider::load(const QString& sql, RowTable& table, bool clientOrder) {
    const QString translated = translateDialect(sql);

    // The probe is prepared but not stepped yet; it tells the columns, their declared types and
    // their origins. A statement that fails to prepare throws here, before the table is touched.
    Statement probe;
    prepare(db_, translated, probe);
    const int n = sqlite3_column_count(probe.stmt);
    QList<Field> newFields;
    QString base;
    // singleTable means that every column taken from a table comes from the same table in main and
    // that at least one column does; computed columns are allowed.
    bool singleTable = n > 0;
    for (int i = 0; i < n; ++i) {
        Field f;
        f.name = QString::fromUtf8(sqlite3_column_name(probe.stmt, i));
        f.type = typeFromDeclared(sqlite3_column_decltype(probe.stmt, i));
        const char* t = sqlite3_column_table_name(probe.stmt, i);
        const char* o = sqlite3_column_origin_name(probe.stmt, i);
        const char* dbName = sqlite3_column_database_name(probe.stmt, i);
        if (t && o) {
            f.origin = QString::fromUtf8(o);
            const QString tt = QString::fromUtf8(t);
            if (base.isEmpty())
                base = tt;
            else if (base != tt)
                singleTable = false;
            if (!dbName || std::strcmp(dbName, "main") != 0)
                singleTable = false;
        }
        newFields << f;
    }
    if (base.isEmpty())
        singleTable = false;
    // A distinct, grouped, unioned or joined select stays as written and read-only, whatever its
    // columns' origins.
    static const QRegularExpression notPlain(
        QStringLiteral(R"(^\s*select\s+distinct\s|\sgroup\s+by\s|\sunion\s|\sjoin\s)"),
        QRegularExpression::CaseInsensitiveOption);
    if (notPlain.match(translated).hasMatch())
        singleTable = false;

    std::optional<TrailingOrder> order;
    std::optional<int> orderColumn;
    if (clientOrder && singleTable) {
        order = trailingOrder(translated);
        if (order)
            orderColumn = clientOrderColumn(db_, *order, newFields, base);
    }
    // A single-table read gets order by rowid. With a client-side order it is built on order->head
    // instead, so the engine reads in entry order and the rows are sorted after reading.
    const QString source =
        singleTable ? inEntryOrder(orderColumn ? order->head : translated) : translated;
    // The base table's rowid, added to the select list, is how rows are written back.
    Statement withRowid;
    bool rowidAdded = false;
    if (singleTable) {
        static const QRegularExpression selectHead(QStringLiteral(R"(^\s*select\s+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        // Example: "select a, b from T" becomes "select rowid, a, b from T". The rewrite is kept
        // only when it prepares and yields exactly one more column; otherwise the probe, the
        // translated statement without the entry order, is read.
        const auto m = selectHead.match(source);
        if (m.hasMatch()) {
            const QString text =
                m.captured(0) + QStringLiteral("rowid, ") + source.mid(m.capturedEnd(0));
            const QByteArray utf8 = text.toUtf8();
            if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &withRowid.stmt,
                                   nullptr) == SQLITE_OK &&
                sqlite3_column_count(withRowid.stmt) == n + 1)
                rowidAdded = true;
        }
    }
    // Without the rowid the probe, which still holds the full order by, would be read, so the load
    // starts again with the engine doing the ordering.
    if (orderColumn && !rowidAdded) {
        load(sql, table, false);
        return;
    }
    // Only a column with an origin, in a table read together with its rowid, can be written back;
    // a computed column never can.
    for (Field& f : newFields)
        f.writable = rowidAdded && !f.origin.isEmpty();

    sqlite3_stmt* stmt = rowidAdded ? withRowid.stmt : probe.stmt;
    // The old rows are gone from here on, and rows read before a stepping failure stay in the
    // table.
    table.arena.clear();
    table.rows.clear();
    table.fields = newFields;
    table.baseTable = rowidAdded ? base : QString();
    table.updatable = rowidAdded;

    std::optional<KeyOrder> keys;
    if (orderColumn)
        keys.emplace(order->descending);
    // When the rowid was added it is column 0, so the cells start at column 1.
    readRows(db_, stmt, sql, table, rowidAdded ? 1 : 0, orderColumn.value_or(-1),
             keys ? &*keys : nullptr);
    if (keys) {
        const auto permutation = keys->order();
        if (!permutation) {
            // A column of mixed kinds: the engine's own comparison decides.
            load(sql, table, false);
            return;
        }
        placeInOrder(table, *permutation);
    }
}

// Gives the names and types of the result columns without reading any row. A column whose type
// cannot be told from its declaration is reported as kText.
QList<FieldInfo> FileProvider::queryFields(const QString& sql) {
    const QString translated = translateDialect(sql);
    Statement st;
    prepare(db_, translated, st);
    QList<FieldInfo> out;
    for (int i = 0, n = sqlite3_column_count(st.stmt); i < n; ++i) {
        const int type = typeFromDeclared(sqlite3_column_decltype(st.stmt, i));
        out.append({QString::fromUtf8(sqlite3_column_name(st.stmt, i)), type < 0 ? kText : type});
    }
    return out;
}

// values pair with columns in order; with no columns, the row takes every default. The new row's
// identity is the engine's last inserted rowid, and readColumns are read back so that stored
// defaults and assigned numbers reach the caller.
Written FileProvider::insertRow(const QString& table, const QStringList& columns,
                                const QList<QVariant>& values, const QStringList& readColumns) {
    const QString name = quoteIdentifier(table);
    QString text;
    if (columns.isEmpty()) {
        text = QStringLiteral("insert into %1 default values").arg(name);
    } else {
        QStringList quoted, marks;
        for (const QString& c : columns) {
            quoted << quoteIdentifier(c);
            marks << QStringLiteral("?");
        }
        text = QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(name, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    Statement st;
    prepare(db_, text, st);
    for (int i = 0; i < values.size(); ++i)
        bind(st.stmt, i + 1, values[i]);
    step(db_, st, text);
    Written written;
    written.identity = sqlite3_last_insert_rowid(db_);
    written.cells = readBack(table, written.identity, readColumns);
    return written;
}

// With no columns nothing is written and the row is only read back. The rowid is bound in the slot
// after the last value. A rowid that is no longer present updates nothing and reads back no cells.
Written FileProvider::updateRow(const QString& table, RowIdentity identity,
                                const QStringList& columns, const QList<QVariant>& values,
                                const QStringList& readColumns, const Cells&) {
    if (!columns.isEmpty()) {
        QStringList assignments;
        for (const QString& c : columns)
            assignments << quoteIdentifier(c) + QStringLiteral("=?");
        const QString text = QStringLiteral("update %1 set %2 where rowid=?")
                                 .arg(quoteIdentifier(table), assignments.join(QLatin1Char(',')));
        Statement st;
        prepare(db_, text, st);
        for (int i = 0; i < values.size(); ++i)
            bind(st.stmt, i + 1, values[i]);
        sqlite3_bind_int64(st.stmt, int(values.size()) + 1, identity);
        step(db_, st, text);
    }
    return {identity, readBack(table, identity, readColumns)};
}

// A rowid that is no longer present deletes nothing and raises no error.
void FileProvider::deleteRow(const QString& table, RowIdentity identity, const QStringList&,
                             const Cells&) {
    const QString text = QStringLiteral("delete from %1 where rowid=?").arg(quoteIdentifier(table));
    Statement st;
    prepare(db_, text, st);
    sqlite3_bind_int64(st.stmt, 1, identity);
    step(db_, st, text);
}

// The row as the database now holds it (defaults and assigned numbers included).
Cells FileProvider::readBack(const QString& table, RowIdentity identity,
                             const QStringList& columns) {
    // No columns means no query and an empty result. A row that is not found also gives an empty
    // Cells; otherwise there is one cell per column, in order, each holding the engine's text
    // bytes or nullopt for null.
    Cells fresh;
    if (columns.isEmpty())
        return fresh;
    QStringList quoted;
    for (const QString& c : columns)
        quoted << quoteIdentifier(c);
    const QString text = QStringLiteral("select %1 from %2 where rowid=?")
                             .arg(quoted.join(QLatin1Char(',')), quoteIdentifier(table));
    Statement st;
    prepare(db_, text, st);
    sqlite3_bind_int64(st.stmt, 1, identity);
    if (sqlite3_step(st.stmt) == SQLITE_ROW) {
        for (int i = 0; i < int(columns.size()); ++i) {
            if (sqlite3_column_type(st.stmt, i) == SQLITE_NULL) {
                fresh.emplace_back(std::nullopt);
            } else {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, i));
                fresh.emplace_back(QByteArray(t, sqlite3_column_bytes(st.stmt, i)));
            }
        }
    }
    return fresh;
}

// Runs text that may hold several statements, reading no results; a failure's error carries the
// text.
void FileProvider::run(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw engineError(db_, rc, QString::fromUtf8(sql));
}

// The savepoint nests inside a transaction that is already open. Outside one, it begins a
// transaction that commitBatch's release commits.
void FileProvider::beginBatch() {
    run("savepoint recordset_batch");
}

void FileProvider::commitBatch() {
    run("release recordset_batch");
}

// Rolling back to a savepoint leaves it open, so it is released afterwards to end the batch.
void FileProvider::rollbackBatch() {
    run("rollback to recordset_batch");
    run("release recordset_batch");
}

} // namespace store::detail
