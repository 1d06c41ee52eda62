/*
 * Presents a Recordset's visible rows as a Qt table model. Row and column counts are cached in
 * rows_ and columns_ and change only in followRows, which runs on rowsReset. Cell text is read
 * from the record set when asked for. The per-column caption, alignment and written-date lists
 * grow as columns are set, and unset columns use defaults. followingRows() reports true only while
 * followRows runs.
 */
#include "store/gridmodel.h"

#include "store/recordset.h"

#include "app/app.h"

#include <QScopeGuard>

namespace store {

GridModel::GridModel(Recordset* recordset, QObject* parent)
    : QAbstractTableModel(parent), rs_(recordset) {
    connect(rs_, &Recordset::rowsReset, this, &GridModel::followRows);
    connect(rs_, &Recordset::valueChanged, this, [this](int row, int column) {
        // Changes beyond the cached row count are ignored until the next rowsReset brings rows_ up
        // to date.
        if (row >= 0 && row < rows_)
            emit dataChanged(index(row, column), index(row, column));
    });
    rows_ = rs_->recordCount();
    columns_ = rs_->fieldCount();
}

// The visible rows were rebuilt. Rows are inserted or removed at the end and the rest is
// repainted, so that the view keeps its column widths, captions and hidden columns; only a
// change of the columns themselves resets the model.
void GridModel::followRows() {
    following_ = true;
    // The guard clears the flag on both returns, including the early return after a reset.
    const auto done = qScopeGuard([this] { following_ = false; });
    // A closed record set counts as having no rows.
    const int rows = rs_->isOpen() ? rs_->recordCount() : 0;
    const int columns = rs_->fieldCount();
    // A reset is needed only when the column count differs. The caption, alignment and date lists
    // are kept by index across the reset.
    if (columns != columns_) {
        beginResetModel();
        rows_ = rows;
        columns_ = columns;
        endResetModel();
        return;
    }
    // For example, 5 rows growing to 8 inserts rows 5–7, and 8 shrinking to 5 removes rows 5–7.
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    // Rows that stay may hold different records after the rebuild, so every cell is repainted.
    if (rows_ > 0 && columns_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_)
        return QVariant();
    if (role == Qt::DisplayRole) {
        // Only a value of type QDate is written out; any other value falls back to the stored
        // text.
        if (index.column() < writtenDates_.size() && writtenDates_[index.column()]) {
            const QVariant v = rs_->valueAt(index.row(), index.column());
            if (v.typeId() == QMetaType::QDate)
                return app::dateText(v.toDate());
        }
        return rs_->textAt(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() < alignments_.size())
        return QVariant::fromValue(alignments_[index.column()]);
    return QVariant();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // Unset entries are null strings and fall back to the field name, while a caption set to
        // "" shows an empty header.
        if (section < captions_.size() && !captions_[section].isNull())
            return captions_[section];
        return rs_->fieldName(section);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

void GridModel::setCaption(int column, const QString& caption) {
    if (column < 0)
        return;
    if (captions_.size() <= column)
        captions_.resize(column + 1);
    captions_[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::setAlignment(int column, Qt::Alignment alignment) {
    if (column < 0)
        return;
    // Columns padded in here default to left and vertically centred.
    if (alignments_.size() <= column)
        alignments_.resize(column + 1, Qt::AlignLeft | Qt::AlignVCenter);
    alignments_[column] = alignment;
    if (rows_ > 0 && column < columns_)
        emit dataChanged(index(0, column), index(rows_ - 1, column), {Qt::TextAlignmentRole});
}

void GridModel::setWrittenDate(int column, bool written) {
    if (column < 0)
        return;
    if (writtenDates_.size() <= column)
        writtenDates_.resize(column + 1, false);
    // Skips the repaint when the flag is already set.
    if (writtenDates_[column] == written)
        return;
    writtenDates_[column] = written;
    if (rows_ > 0 && column < columns_)
        emit dataChanged(index(0, column), index(rows_ - 1, column), {Qt::DisplayRole});
}

QString GridModel::columnName(int column) const {
    // Checked against the record set's current field count, not the cached columns_.
    return column >= 0 && column < rs_->fieldCount() ? rs_->fieldName(column) : QString();
}

Recordset* GridModel::recordset() const {
    return rs_;
}

} // namespace store
