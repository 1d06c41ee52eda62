/*
 * Keeps the rows of one query in memory, lets callers move a cursor over them, read cells as typed
 * values or display text, and write changes back through the connection's provider. Impl holds a
 * RowTable loaded whole by Provider::load, a list of visible row indexes built from the optional
 * filter, and a map of pending edits keyed by row index; the cursor pos indexes visible, not rows.
 * The move methods call leaveRow first, which flushes registered edit sources and writes the
 * current row's pending edit, so changes reach the database one row at a time unless updateBatch
 * writes them together. A write replaces the row's cells with what the database returned. Deleted
 * and cancelled rows stay in rows marked deleted, so the row indexes held by pending and visible
 * never shift within one load.
 */
#include "store/recordset.h"

#include "app/app.h"

#include "store/connection.h"
#include "store/engine_p.h"
#include "store/error.h"
#include "store/filter_p.h"
#include "store/provider_p.h"

#include <QBitArray>
#include <QDate>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

using detail::Field;
using detail::Row;

namespace {

// Edits to one row not yet written: values and set are sized to the field count, and only a column
// whose bit in set is on counts; an unset column reads from the stored row. isNew marks a row
// added by addNew, which has no stored data and is inserted rather than updated.
struct Pending {
    bool isNew = false;
    QList<QVariant> values;
    QBitArray set;
    // cancelUpdate looks this index up in visible to go back; it is -1 when addNew ran from BOF or
    // EOF, and then the cursor goes to the last visible row.
    int returnRow = -1; // the row index current before addNew
};

// The five number types; dates and every other type take the text paths in the readers and in
// storedValue.
bool isNumeric(int type) {
    return type == kSmallInt || type == kInteger || type == kSingle || type == kDouble ||
           type == kCurrency;
}

// Shows a date without leading zeros in month and day: an iso form 2026-03-05 becomes 2026-3-5. A
// text isoDate cannot read (it returns empty) is shown as stored.
QString displayDate(const QString& stored) {
    const QString iso = detail::isoDate(stored);
    if (iso.isEmpty())
        return stored;
    return QStringLiteral("%1-%2-%3")
        .arg(iso.left(4))
        .arg(iso.mid(5, 2).toInt())
        .arg(iso.mid(8, 2).toInt());
}

// Whole-number types show their stored text unchanged; other numbers are reparsed and printed with
// at most 15 significant digits, so a stored 0.10000000000000001 shows as 0.1. A text that is no
// number is shown as stored.
QString displayNumber(const QString& stored, int type) {
    if (type == kSmallInt || type == kInteger)
        return stored;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok ? QString::number(value, 'g', 15) : stored;
}

} // namespace

struct Recordset::Impl {
    // Points back to the owner so writes can emit its signals.
    Recordset* q = nullptr;
    Connection* connection = nullptr;
    QString sql;
    bool open = false;

    detail::RowTable table;
    // Aliases of table's members, so assigning into table.fields and table.rows, as load does, is
    // seen through these names.
    QList<Field>& fields = table.fields;
    std::vector<Row>& rows = table.rows;
    // Field names in field order, used by fieldIndex and handed to parseFilter; load refills it
    // and close clears it.
    QStringList names;
    std::vector<int> visible; // indexes into rows
    // Keyed by index into rows, not into visible, so an entry survives a filter change or the
    // removal of other rows from visible.
    std::unordered_map<int, Pending> pending;
    int pos = -1;           // index into visible; -1 BOF, visible.size() EOF
    // While set, atBof, atEof and onRow are all false, and pos already names the row that followed
    // the deleted one, or equals the count when that was the last.
    bool onDeleted = false; // positioned on a row just deleted

    QString filter;
    std::optional<detail::FilterExpr> filterExpr;

    // An object holding edits not yet passed to setValue; flush hands them in. QPointer lets a
    // destroyed owner be recognized and dropped.
    struct EditSource {
        QPointer<QObject> owner;
        std::function<void()> flush;
    };
    std::vector<EditSource> editSources;
    // Stops flushEdits from running again when a flush calls back into a method that flushes.
    bool flushing = false;

    // --- reading -----------------------------------------------------------------------

    std::optional<std::string_view> storedCell(const Row& row, int column) const {
        return table.cell(row, column);
    }

    // The current text of a cell, pending changes included; nullopt for null.
    std::optional<QString> rawText(int rowIndex, int column) const {
        // A pending value wins only when its column's bit is set; a QDate prints as yyyy-MM-dd so
        // it compares and filters like a stored date.
        if (auto it = pending.find(rowIndex); it != pending.end() && it->second.set[column]) {
            const QVariant& v = it->second.values[column];
            if (!v.isValid() || v.isNull())
                return std::nullopt;
            if (v.typeId() == QMetaType::QDate)
                return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            return v.toString();
        }
        // A row with null data, one just appended, reads as null in every column.
        const auto cell = storedCell(rows[size_t(rowIndex)], column);
        if (!cell)
            return std::nullopt;
        return QString::fromUtf8(cell->data(), qsizetype(cell->size()));
    }

    // A date isoDate can read becomes a QDate; a whole-number type tries qlonglong and then
    // double; other number types try double. Text that fails to parse comes back as the text
    // itself, and null as an invalid QVariant: "12.5" in a kInteger column gives the double 12.5,
    // "abc" gives "abc".
    QVariant typedValue(int rowIndex, int column) const {
        const auto text = rawText(rowIndex, column);
        if (!text)
            return QVariant();
        const int type = fields[column].type;
        if (type == kDate) {
            const QString iso = detail::isoDate(*text);
            if (!iso.isEmpty())
                return QDate::fromString(iso, Qt::ISODate);
            return *text;
        }
        if (type == kSmallInt || type == kInteger) {
            bool ok = false;
            const qlonglong whole = text->toLongLong(&ok);
            if (ok)
                return whole;
            const double real = text->toDouble(&ok);
            return ok ? QVariant(real) : QVariant(*text);
        }
        if (isNumeric(type)) {
            bool ok = false;
            const double real = text->toDouble(&ok);
            return ok ? QVariant(real) : QVariant(*text);
        }
        return *text;
    }

    // Null becomes an empty string; dates and numbers go through displayDate and displayNumber,
    // anything else is returned as read.
    QString displayText(int rowIndex, int column) const {
        const auto text = rawText(rowIndex, column);
        if (!text)
            return QString();
        const int type = fields[column].type;
        if (type == kDate)
            return displayDate(*text);
        if (isNumeric(type))
            return displayNumber(*text, type);
        return *text;
    }

    // --- positions ---------------------------------------------------------------------

    int size() const { return int(visible.size()); }
    // With no visible rows the set is at BOF and EOF together; while onDeleted holds it is at
    // neither.
    bool atBof() const { return !onDeleted && (visible.empty() || pos < 0); }
    bool atEof() const { return !onDeleted && (visible.empty() || pos >= size()); }
    bool onRow() const { return !onDeleted && pos >= 0 && pos < size(); }
    // Index into rows of the current row, or -1 off a row or on a deleted one; leaveRow and update
    // find the pending entry by it.
    int currentIndex() const { return onRow() ? visible[size_t(pos)] : -1; }

    // Throws kNoCurrentRecord with one message for a just-deleted row and another for BOF or EOF;
    // returns the index into rows, not the visible position.
    int requireCurrent() const {
        if (onDeleted)
            throw DbError(kNoCurrentRecord, QStringLiteral("当前记录已被删除。"));
        if (!onRow())
            throw DbError(kNoCurrentRecord,
                          QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
        return visible[size_t(pos)];
    }

    int requireField(int index) const {
        if (index < 0 || index >= fields.size())
            throw DbError(kSqlError, QStringLiteral("没有第 %1 个字段。").arg(index));
        return index;
    }
    int requireField(const QString& name) const {
        const int index = fieldIndex(name);
        if (index < 0)
            throw DbError(kSqlError, QStringLiteral("记录集中没有字段“%1”。").arg(name));
        return index;
    }
    // Case-insensitive linear search: of two names differing only in case the first wins, and -1
    // means none matched.
    int fieldIndex(const QString& name) const {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // Sources whose owner is gone are dropped first; the loop runs over a copy, so a flush that
    // adds sources does not disturb it. The flag is reset on both paths, so an exception from one
    // source stops the rest but leaves later calls working.
    void flushEdits() {
        if (flushing)
            return;
        flushing = true;
        std::erase_if(editSources, [](const EditSource& s) { return s.owner.isNull(); });
        const auto sources = editSources;
        try {
            for (const auto& source : sources)
                if (source.owner)
                    source.flush();
        } catch (...) {
            flushing = false;
            throw;
        }
        flushing = false;
    }

    // Before the current row changes: edits are handed in and a changed row is written,
    // as a client record set does when it leaves a row being edited.
    void leaveRow() {
        // Edits are flushed before the current index is taken, so a flush that calls setValue
        // lands in pending in time to be written. If the write throws, onDeleted and pos stay as
        // they were and the caller's move does not happen.
        flushEdits();
        const int current = currentIndex();
        if (current >= 0 && pending.count(current))
            writeAndApply(current);
        // moveNext reads onDeleted before calling this, since it is cleared here.
        onDeleted = false;
    }

    // Without a filter every row not marked deleted is visible, in load order. With one, an edited
    // row is judged by its pending value, so it is kept or dropped by what it will hold; a row
    // being appended is always kept.
    void rebuildVisible() {
        visible.clear();
        visible.reserve(rows.size());
        if (!filterExpr) {
            for (int i = 0; i < int(rows.size()); ++i)
                if (!rows[size_t(i)].deleted)
                    visible.push_back(i);
            return;
        }
        const int column = filterExpr->column;
        const detail::FilterMatcher matcher(*filterExpr, fields[column].type);
        const int count = int(rows.size());
        for (int i = 0; i < count; ++i) {
            const Row& row = rows[size_t(i)];
            if (row.deleted)
                continue;
            bool pass;
            if (auto it = pending.find(i); it != pending.end()) {
                if (it->second.isNew) {
                    visible.push_back(i); // a row being appended stays in sight
                    continue;
                }
                const auto text = rawText(i, column);
                // The pending text goes back to UTF-8 so the matcher sees the same form as a
                // stored cell; utf8 outlives the string_view made from it.
                const std::string utf8 = text ? text->toStdString() : std::string();
                pass = matcher.matches(text ? std::optional<std::string_view>(utf8) : std::nullopt);
            } else {
                pass = matcher.matches(storedCell(row, column));
            }
            if (pass)
                visible.push_back(i);
        }
    }

    // --- loading -----------------------------------------------------------------------

    detail::Provider& provider() const {
        // Every database call goes through here, so a closed or missing connection throws
        // kSqlError before the provider is reached.
        if (!connection || !connection->isOpen())
            throw DbError(kSqlError, QStringLiteral("记录集的连接没有打开。"));
        return connection->provider();
    }

    // The rows are taken only when the whole query was read.
    void load() {
        // A query that throws leaves the current rows, pending edits and position untouched, since
        // nothing is replaced until load returns.
        detail::RowTable loaded;
        provider().load(sql, loaded);
        // Only now are the old rows dropped, and with them every pending edit and the position.
        clearData();
        table.fields = std::move(loaded.fields);
        table.baseTable = std::move(loaded.baseTable);
        table.updatable = loaded.updatable;
        // The arena moves with the rows because each Row's data points into its chunks.
        table.arena = std::move(loaded.arena);
        table.rows = std::move(loaded.rows);
        names.clear();
        for (const Field& f : fields)
            names << f.name;
    }

    // Leaves fields and names in place; close and open's failure path clear those themselves. pos
    // -1 is BOF.
    void clearData() {
        table.arena.clear();
        rows.clear();
        visible.clear();
        pending.clear();
        pos = -1;
        onDeleted = false;
    }

    // --- writing -----------------------------------------------------------------------

    // A pending value as the column stores it; throws for a value its type refuses.
    QVariant storedValue(int column, const QVariant& value) const {
        // Null stays null. For a date, a QDate or QDateTime with a valid date is written
        // yyyy-MM-dd and a text goes through isoDate, a blank text meaning null; anything else
        // throws kBadValue. For a number the text goes through app::halfWidthNumber and is
        // trimmed; a whole-number column tries qlonglong then double, so "3.5" in a kInteger
        // column is written as 3.5, and a text that parses as neither throws. Other types are
        // written as text.
        if (!value.isValid() || value.isNull())
            return QVariant();
        const Field& f = fields[column];
        if (f.type == kDate) {
            if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
                const QDate d = value.toDate();
                if (d.isValid())
                    return d.toString(QStringLiteral("yyyy-MM-dd"));
            } else {
                const QString text = value.toString().trimmed();
                if (text.isEmpty())
                    return QVariant();
                const QString iso = detail::isoDate(text);
                if (!iso.isEmpty())
                    return iso;
            }
            throw DbError(
                kBadValue,
                QStringLiteral("字段“%1”的值“%2”不是有效的日期。请按 2026-3-5、2026/3/5 或 "
                               "2026年3月5日 的形式输入。")
                    .arg(f.name, value.toString()));
        }
        if (isNumeric(f.type)) {
            const QString text = app::halfWidthNumber(value.toString()).trimmed();
            if (text.isEmpty())
                return QVariant();
            bool ok = false;
            if (f.type == kSmallInt || f.type == kInteger) {
                const qlonglong whole = text.toLongLong(&ok);
                if (ok)
                    return whole;
            }
            const double real = text.toDouble(&ok);
            if (ok)
                return real;
            throw DbError(
                kBadValue,
                QStringLiteral("字段“%1”的值“%2”不是有效的数字。请只输入数字。").arg(f.name, text));
        }
        return value.toString();
    }

    // What writeRow hands to apply: the identity the database gave or kept, and a full row of
    // cells in field order.
    struct WriteResult {
        detail::RowIdentity rowid = 0;
        detail::Cells cells;
    };

    // The base table's columns the record set shows, and what the row held of them when
    // read: an update or a delete goes ahead only while the row still holds that.
    QStringList readColumns() const {
        // Only writable fields count, in field order; storedCells walks the same fields in the
        // same order, so expected lines up with these columns cell by cell.
        QStringList columns;
        for (const Field& f : fields)
            if (f.writable)
                columns << f.origin;
        return columns;
    }
    // Reads the stored row and ignores pending values, since expected must hold what was read from
    // the database.
    detail::Cells storedCells(int rowIndex) const {
        detail::Cells cells;
        const Row& row = rows[size_t(rowIndex)];
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].writable) {
                const auto cell = storedCell(row, i);
                cells.push_back(cell ? std::optional<QByteArray>(
                                           QByteArray(cell->data(), qsizetype(cell->size())))
                                     : std::nullopt);
            }
        return cells;
    }

    // Writes one pending row to the database (nothing in memory changes).
    WriteResult writeRow(int rowIndex) {
        // Only columns both set in pending and writable are sent. A new row goes to insertRow; an
        // existing one goes to updateRow with its identity and the cells read earlier, and a
        // refused write throws with the edit still pending.
        const Pending& p = pending.at(rowIndex);
        QStringList columns;
        QList<QVariant> values;
        for (int i = 0; i < fields.size(); ++i) {
            if (!p.set[i] || !fields[i].writable)
                continue;
            columns << fields[i].origin;
            values << storedValue(i, p.values[i]);
        }
        detail::Provider& db = provider();
        const detail::Written written =
            p.isNew ? db.insertRow(table.baseTable, columns, values, readColumns())
                    : db.updateRow(table.baseTable, rows[size_t(rowIndex)].rowid, columns, values,
                                   readColumns(), storedCells(rowIndex));
        return {written.identity, mergeFresh(rowIndex, written.cells)};
    }

    // The row as the database now holds it (defaults and assigned numbers included);
    // fields that are no columns of the base table keep what they showed.
    detail::Cells mergeFresh(int rowIndex, const detail::Cells& fresh) const {
        // fresh holds one cell per writable field, in field order, as readColumns asked; next
        // walks it alongside fields, and a shorter fresh leaves the remaining writable cells null.
        // Other fields take rawText, pending value included.
        detail::Cells cells(static_cast<size_t>(fields.size()));
        size_t next = 0;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].writable) {
                if (next < fresh.size())
                    cells[size_t(i)] = fresh[next];
                ++next;
            } else if (const auto text = rawText(rowIndex, i)) {
                cells[size_t(i)] = text->toUtf8();
            }
        }
        return cells;
    }

    // The new cells go into the arena as a new block; erasing the pending entry makes rawText read
    // that stored block from then on.
    void apply(int rowIndex, const WriteResult& result) {
        Row& row = rows[size_t(rowIndex)];
        row.data = table.storeRow(result.cells);
        row.rowid = result.rowid;
        pending.erase(rowIndex);
    }

    // Every cell of the row is signalled at its visible position, if it is in sight, since the
    // database may have changed more columns than were edited.
    void writeAndApply(int rowIndex) {
        WriteResult result = writeRow(rowIndex);
        apply(rowIndex, result);
        const auto it = std::find(visible.begin(), visible.end(), rowIndex);
        if (it != visible.end()) {
            const int visibleRow = int(it - visible.begin());
            for (int c = 0; c < fields.size(); ++c)
                emit q->valueChanged(visibleRow, c);
        }
    }

    void requireUpdatable() const {
        if (!table.updatable)
            throw DbError(kNotUpdatable, QStringLiteral("记录集不能更新：它不是一个表的行。"));
    }

    // With no rows the position is BOF and EOF at once.
    void positionFirst() {
        pos = 0;
        onDeleted = false;
    }
};

// q is set once Impl exists so Impl can emit the Recordset's signals.
Recordset::Recordset(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
}

Recordset::~Recordset() = default;

// close runs first, so reopening drops the previous rows and filter; if loading throws, the set is
// left closed with no fields or connection. Signals go out only after a successful load:
// rowsReset, then moveComplete for the first position.
void Recordset::open(const QString& sql, Connection& connection) {
    close();
    d->connection = &connection;
    d->sql = sql;
    try {
        d->load();
    } catch (...) {
        d->clearData();
        d->fields.clear();
        d->names.clear();
        d->connection = nullptr;
        throw;
    }
    d->open = true;
    d->rebuildVisible();
    d->positionFirst();
    emit rowsReset();
    emit moveComplete();
}

// A set that is not open is left alone; otherwise pending edits are discarded, not written.
void Recordset::close() {
    if (!d->open)
        return;
    d->clearData();
    d->fields.clear();
    d->names.clear();
    d->filter.clear();
    d->filterExpr.reset();
    d->open = false;
    d->connection = nullptr;
    emit rowsReset();
}

bool Recordset::isOpen() const {
    return d->open;
}
QString Recordset::sql() const {
    return d->sql;
}

int Recordset::fieldCount() const {
    return int(d->fields.size());
}
QString Recordset::fieldName(int index) const {
    return d->fields[d->requireField(index)].name;
}
int Recordset::fieldType(int index) const {
    return d->fields[d->requireField(index)].type;
}
int Recordset::fieldIndex(const QString& name) const {
    return d->fieldIndex(name);
}

// Both checks throw before any read: no current row, or no such field.
QVariant Recordset::value(int index) const {
    return d->typedValue(d->requireCurrent(), d->requireField(index));
}
QVariant Recordset::value(const QString& name) const {
    return d->typedValue(d->requireCurrent(), d->requireField(name));
}
QString Recordset::text(int index) const {
    return d->displayText(d->requireCurrent(), d->requireField(index));
}
QString Recordset::text(const QString& name) const {
    return d->displayText(d->requireCurrent(), d->requireField(name));
}

// Only a writable field of an updatable set, on a current row, takes a value.
void Recordset::setValue(int index, const QVariant& value) {
    const int row = d->requireCurrent();
    const int column = d->requireField(index);
    d->requireUpdatable();
    const Field& f = d->fields[column];
    if (!f.writable)
        throw DbError(kNotUpdatable, QStringLiteral("字段“%1”不能更新。").arg(f.name));
    // A date is kept in its stored form; a text that is no date waits for update().
    QVariant normal = value;
    // A QDate prints as yyyy-MM-dd and a text goes through isoDate; a blank text means null, and
    // an unreadable one is kept as text so storedValue can refuse it on write.
    if (f.type == kDate && value.isValid() && !value.isNull()) {
        const QString iso = value.typeId() == QMetaType::QDate
                                ? value.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                : detail::isoDate(value.toString());
        if (!iso.isEmpty())
            normal = iso;
        else if (value.toString().trimmed().isEmpty())
            normal = QVariant();
        else
            normal = value.toString();
    }
    // A value equal to what the cell holds now adds no pending entry. Null and empty text both
    // give an empty wanted, so they are told apart: setting "" on a null cell, or null on an
    // empty-text cell, counts as no change.
    const auto current = d->rawText(row, column);
    const QString wanted = normal.isValid() && !normal.isNull() ? normal.toString() : QString();
    const bool same = current ? (*current == wanted && (normal.isValid() || current->isEmpty()))
                              : wanted.isEmpty();
    if (same)
        return;
    // The first edit of a loaded row sizes values and set to the field count; a row from addNew
    // already has them.
    Pending& p = d->pending[row];
    if (p.values.isEmpty()) {
        p.values.resize(d->fields.size());
        p.set.resize(int(d->fields.size()));
    }
    p.values[column] = normal;
    p.set.setBit(column);
    emit valueChanged(d->pos, column);
}

void Recordset::setValue(const QString& name, const QVariant& value) {
    setValue(d->requireField(name), value);
}

void Recordset::moveFirst() {
    d->leaveRow();
    d->positionFirst();
    emit moveComplete();
}

void Recordset::moveLast() {
    d->leaveRow();
    // With no visible rows pos 0 leaves BOF and EOF both true.
    d->pos = d->visible.empty() ? 0 : d->size() - 1;
    emit moveComplete();
}

void Recordset::moveNext() {
    // At EOF this throws before anything is flushed or written.
    if (d->atEof())
        throw DbError(kNoCurrentRecord,
                      QStringLiteral("已在最后一条记录之后（EOF），不能再向后移动。"));
    const bool fromDeleted = d->onDeleted;
    d->leaveRow();
    // From a deleted row the next row has already moved into its place.
    if (!fromDeleted)
        ++d->pos;
    // Never past the count, which is the EOF position.
    d->pos = std::min(d->pos, d->size());
    emit moveComplete();
}

// From a deleted row pos names the row after it, so one step back lands on the row before the
// deleted one: deleting b of a, b, c leaves pos 1 on c, and this moves to a.
void Recordset::movePrevious() {
    if (d->atBof())
        throw DbError(kNoCurrentRecord,
                      QStringLiteral("已在第一条记录之前（BOF），不能再向前移动。"));
    d->leaveRow();
    d->pos = std::max(d->pos - 1, -1);
    emit moveComplete();
}

bool Recordset::eof() const {
    return d->atEof();
}
bool Recordset::bof() const {
    return d->atBof();
}
int Recordset::recordCount() const {
    return d->size();
}
int Recordset::absolutePosition() const {
    // 1-based, and -1 at BOF, EOF or on a deleted row.
    return d->onRow() ? d->pos + 1 : -1;
}

void Recordset::setAbsolutePosition(int position) {
    // The range is checked before leaving the row, so an out-of-range position changes nothing.
    if (position < 1 || position > d->size())
        throw DbError(
            kNoCurrentRecord,
            QStringLiteral("记录位置 %1 超出范围（共 %2 条记录）。").arg(position).arg(d->size()));
    d->leaveRow();
    d->pos = position - 1;
    emit moveComplete();
}

// Pairs the row's identity with its 1-based position. The identity is null when the set is not
// updatable or the row has no stored data yet, and such a bookmark finds its row by position only.
Recordset::Bookmark Recordset::bookmark() const {
    const int row = d->requireCurrent();
    const Row& r = d->rows[size_t(row)];
    const bool byRowid = d->table.updatable && r.data;
    return QVariantList{byRowid ? QVariant(r.rowid) : QVariant(), d->pos + 1};
}

// The identity is searched among visible rows first; failing that, the position is clamped into
// the visible range, so position 9 with 5 visible rows lands on the fifth. With nothing visible
// pos becomes 0, BOF and EOF.
void Recordset::setBookmark(const Bookmark& bookmark) {
    const QVariantList parts = bookmark.toList();
    if (parts.size() != 2)
        throw DbError(kNoCurrentRecord, QStringLiteral("书签无效。"));
    d->leaveRow();
    int target = -1;
    if (parts[0].isValid()) {
        const qint64 rowid = parts[0].toLongLong();
        for (int i = 0; i < d->size(); ++i)
            if (d->rows[size_t(d->visible[size_t(i)])].rowid == rowid) {
                target = i;
                break;
            }
    }
    if (target < 0 && !d->visible.empty())
        target = std::clamp(parts[1].toInt() - 1, 0, d->size() - 1);
    d->pos = target < 0 ? 0 : target;
    emit moveComplete();
}

// The current row's pending edit is written before the new row exists. The new row has no data,
// goes at the end of rows and visible regardless of the filter, and becomes current.
void Recordset::addNew() {
    if (!d->open)
        throw DbError(kSqlError, QStringLiteral("记录集没有打开。"));
    d->requireUpdatable();
    d->leaveRow();
    const int before = d->onRow() ? d->visible[size_t(d->pos)] : -1;
    d->rows.push_back(Row());
    const int index = int(d->rows.size()) - 1;
    Pending& p = d->pending[index];
    p.isNew = true;
    p.values.resize(d->fields.size());
    p.set.resize(int(d->fields.size()));
    p.returnRow = before;
    d->visible.push_back(index);
    d->pos = d->size() - 1;
    emit rowsReset();
    emit moveComplete();
}

// Writes only the current row; with no current row or nothing pending it does nothing and raises
// no error.
void Recordset::update() {
    d->flushEdits();
    const int current = d->currentIndex();
    if (current < 0 || !d->pending.count(current))
        return;
    d->writeAndApply(current);
}

// Rows are written in index order, so appended rows follow loaded ones. Memory changes only after
// commitBatch returns, so a write that throws rolls back and leaves pending and rows as they were.
void Recordset::updateBatch() {
    d->flushEdits();
    if (d->pending.empty())
        return;
    std::vector<int> order;
    for (const auto& entry : d->pending)
        order.push_back(entry.first);
    std::sort(order.begin(), order.end());
    // All the pending rows or none: a refused row leaves every row pending.
    detail::Provider& db = d->provider();
    db.beginBatch();
    std::vector<Impl::WriteResult> results;
    try {
        for (int row : order)
            results.push_back(d->writeRow(row));
    } catch (...) {
        db.rollbackBatch();
        throw;
    }
    db.commitBatch();
    for (size_t i = 0; i < order.size(); ++i)
        d->apply(order[i], results[i]);
    emit rowsReset();
}

// A row from addNew is removed: marked deleted, taken out of visible, and the cursor returns to
// the row current before addNew, or to the last row if that one is out of sight. An edited loaded
// row simply reads its stored cells again, so each of its cells is signalled.
void Recordset::cancelUpdate() {
    const int current = d->currentIndex();
    if (current < 0)
        return;
    auto it = d->pending.find(current);
    if (it == d->pending.end())
        return;
    if (it->second.isNew) {
        const int back = it->second.returnRow;
        d->pending.erase(it);
        d->rows[size_t(current)].deleted = true;
        d->visible.erase(d->visible.begin() + d->pos);
        const auto found = std::find(d->visible.begin(), d->visible.end(), back);
        d->pos = found != d->visible.end() ? int(found - d->visible.begin())
                                           : (d->visible.empty() ? 0 : d->size() - 1);
        emit rowsReset();
        emit moveComplete();
        return;
    }
    d->pending.erase(it);
    for (int c = 0; c < d->fields.size(); ++c)
        emit valueChanged(d->pos, c);
}

// A row from addNew that was never written is dropped without calling the provider or requiring an
// updatable set. Any other row is deleted in the database first, against the cells read earlier,
// and a refused delete throws before memory changes.
void Recordset::deleteCurrent() {
    const int current = d->requireCurrent();
    auto it = d->pending.find(current);
    const bool unsaved = it != d->pending.end() && it->second.isNew;
    if (!unsaved) {
        d->requireUpdatable();
        d->provider().deleteRow(d->table.baseTable, d->rows[size_t(current)].rowid,
                                d->readColumns(), d->storedCells(current));
    }
    d->pending.erase(current);
    d->rows[size_t(current)].deleted = true;
    d->visible.erase(d->visible.begin() + d->pos);
    // The deleted row stays current until the next move while other rows are in sight;
    // once the last visible row is gone there is no row at all, BOF and EOF, so that what
    // asks for a current row finds none instead of a deleted one.
    d->onDeleted = !d->visible.empty();
    if (!d->onDeleted)
        d->pos = 0;
    emit rowsReset();
}

// Edit sources are flushed but pending rows are not written; load then replaces them, so unsaved
// edits are lost. The filter stays and is applied to the new rows.
void Recordset::requery() {
    if (!d->open)
        throw DbError(kSqlError, QStringLiteral("记录集没有打开。"));
    d->flushEdits();
    d->load();
    d->rebuildVisible();
    d->positionFirst();
    emit rowsReset();
    emit moveComplete();
}

bool Recordset::hasPendingChanges() const {
    return !d->pending.empty();
}

// The filter is parsed before leaving the row, so if parseFilter throws nothing has changed yet. A
// blank filter clears it, and filter() reports the text only when it produced an expression.
void Recordset::setFilter(const QString& filter) {
    std::optional<detail::FilterExpr> expr;
    if (!filter.trimmed().isEmpty())
        expr = detail::parseFilter(filter, d->names);
    d->leaveRow();
    d->filter = expr ? filter : QString();
    d->filterExpr = expr;
    d->rebuildVisible();
    d->positionFirst();
    emit rowsReset();
    emit moveComplete();
}

QString Recordset::filter() const {
    return d->filter;
}

// Indexes by visible position; an out-of-range row or column gives an invalid QVariant instead of
// throwing as value() does.
QVariant Recordset::valueAt(int row, int column) const {
    if (row < 0 || row >= d->size() || column < 0 || column >= d->fields.size())
        return QVariant();
    return d->typedValue(d->visible[size_t(row)], column);
}

QString Recordset::textAt(int row, int column) const {
    if (row < 0 || row >= d->size() || column < 0 || column >= d->fields.size())
        return QString();
    return d->displayText(d->visible[size_t(row)], column);
}

int Recordset::currentRow() const {
    // 0-based visible position, unlike absolutePosition; -1 when off a row.
    return d->onRow() ? d->pos : -1;
}

// Choosing the row already current returns early, so its pending edit is not written.
void Recordset::setCurrentRow(int row) {
    if (row < 0 || row >= d->size())
        throw DbError(kNoCurrentRecord, QStringLiteral("行 %1 超出范围。").arg(row));
    if (d->onRow() && d->pos == row)
        return;
    d->leaveRow();
    d->pos = row;
    emit moveComplete();
}

void Recordset::addEditSource(QObject* owner, std::function<void()> flush) {
    // Kept until the owner is destroyed; flushEdits prunes entries whose owner is gone.
    d->editSources.push_back({owner, std::move(flush)});
}

// Reads a query's columns without a Recordset; a closed connection throws kSqlError as
// Impl::provider does.
QList<FieldInfo> queryFields(const QString& sql, Connection& connection) {
    if (!connection.isOpen())
        throw DbError(kSqlError, QStringLiteral("记录集的连接没有打开。"));
    return connection.provider().queryFields(sql);
}

} // namespace store
