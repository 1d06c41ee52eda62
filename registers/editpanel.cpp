/*
 * Builds the edit area of a register window from a list of PanelControl entries and binds its
 * boxes to record set columns. buildEditPanel makes one box per entry, its kind choosing a line
 * edit, an editable combo or a date picker, with a right-aligned label when one is named; it
 * groups the boxes into lines by row number and records each one by name, in the editable list
 * and, for the picker, in picker. bindEditPanel is called afterwards to bind every entry that has
 * a column, the date kinds through converters that format date values for display. text and combo
 * return null for a name with no box or a box of another type.
 */
#include "registers/editpanel.h"

#include "app/app.h"
#include "app/desk.h"
#include "store/binder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QVariant>
#include <map>

namespace registers {
namespace {

QWidget* makeBox(const PanelControl& c, QWidget* parent) {
    QWidget* box = nullptr;
    switch (c.kind) {
    case PanelControl::Text:
        box = new QLineEdit(parent);
        break;
    case PanelControl::Number:
    case PanelControl::DateText: {
        auto* line = new QLineEdit(parent);
        // Number and DateText boxes accept digits only.
        app::acceptNumbers(line);
        box = line;
        break;
    }
    case PanelControl::ArchiveDate: {
        auto* line = new QLineEdit(parent);
        line->setReadOnly(true); // filled only from the picker
        box = line;
        break;
    }
    case PanelControl::Choice:
    case PanelControl::FreeText: {
        // Editable, so that a stored value outside the list still shows.
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(16);
        // A long unit name shows cut in the box (whole in its list) rather than pushing
        // the rest of its row aside.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(6);
        box = combo;
        break;
    }
    case PanelControl::Picker: {
        auto* picker = new QDateEdit(parent);
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-M-d"));
        picker->setDate(app::today());
        box = picker;
        break;
    }
    }
    box->setObjectName(c.name);
    return box;
}

QString dateShown(const QVariant& v) {
    // A date or date-time value shows through ymdText; any other valid value as its string; an
    // invalid value (an empty column) as nothing.
    if (v.typeId() == QMetaType::QDate)
        return app::ymdText(v.toDate());
    if (v.typeId() == QMetaType::QDateTime)
        return app::ymdText(v.toDateTime().date());
    return v.isValid() ? v.toString() : QString();
}

// The filing date as the picker writes it: 2004年3月5日.
QString archiveDateShown(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate)
        return app::dateText(v.toDate());
    if (v.typeId() == QMetaType::QDateTime)
        return app::dateText(v.toDateTime().date());
    return v.isValid() ? v.toString() : QString();
}

} // namespace

QLineEdit* EditPanel::text(const QString& name) const {
    return qobject_cast<QLineEdit*>(boxes.value(name));
}

QComboBox* EditPanel::combo(const QString& name) const {
    return qobject_cast<QComboBox*>(boxes.value(name));
}

bool selectFirstEntry(QComboBox* box) {
    // Returns false for a missing or empty list, so callers can refuse to go on.
    if (!box || box->count() == 0)
        return false;
    box->setCurrentIndex(0);
    // If index 0 was already current, setCurrentIndex changes nothing and typed text would stay in
    // the editable box, so the text is set explicitly.
    if (box->currentText() != box->itemText(0))
        box->setEditText(box->itemText(0));
    return true;
}

EditPanel buildEditPanel(const QList<PanelControl>& controls, QWidget* parent) {
    EditPanel panel;
    panel.widget = new QWidget(parent);
    panel.widget->setObjectName(QStringLiteral("EditPanel"));
    auto* rows = new QVBoxLayout(panel.widget);
    rows->setContentsMargins(0, 0, 0, 0);
    // A map keeps the lines in ascending row number, whatever order the entries come in;
    // operator[] creates the slot for a new row, which is then filled.
    std::map<int, QHBoxLayout*> rowLayouts;
    for (const PanelControl& c : controls) {
        QHBoxLayout*& row = rowLayouts[c.row];
        if (!row) {
            row = new QHBoxLayout;
            row->setSpacing(6);
        }
        if (!c.label.isEmpty()) {
            auto* label = new QLabel(c.labelCaption, panel.widget);
            label->setObjectName(c.label);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(label);
        }
        QWidget* box = makeBox(c, panel.widget);
        // The entry's stretch factor decides how much of the line's spare width the box takes.
        row->addWidget(box, c.stretch);
        panel.boxes.insert(c.name, box);
        // Every box goes into editable, including the picker and the read-only filing-date box.
        panel.editable << box;
        if (c.kind == PanelControl::Picker)
            panel.picker = qobject_cast<QDateEdit*>(box);
    }
    for (auto& [index, row] : rowLayouts)
        rows->addLayout(row);
    rows->addStretch(1);
    return panel;
}

void bindEditPanel(const EditPanel& panel, const QList<PanelControl>& controls,
                   store::ControlBinder& binder) {
    for (const PanelControl& c : controls) {
        // Entries with no column, such as the picker, are skipped.
        if (c.column.isEmpty())
            continue;
        if (auto* line = panel.text(c.name)) {
            if (c.kind == PanelControl::DateText)
                binder.bind(line, c.column, dateShown);
            else if (c.kind == PanelControl::ArchiveDate)
                binder.bind(line, c.column, archiveDateShown);
            else
                binder.bind(line, c.column);
        } else if (auto* combo = panel.combo(c.name)) {
            // A box that is neither a line edit nor a combo is left unbound.
            binder.bind(combo, c.column);
        }
    }
}

} // namespace registers
