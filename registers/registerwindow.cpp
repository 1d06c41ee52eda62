/*
 * Builds and runs one register dialog. The constructor lays out a grid with six browse buttons
 * above an edit panel with two edit buttons, wires each click to depClicked or actClicked by
 * index, starts in the browse state and then loads the data inside trapped. load opens a catalogue
 * connection, opens the record set on the settings' query, binds the grid and then the panel boxes
 * to it. setEditState switches between browsing (grid and browse buttons on) and editing (panel
 * boxes and edit buttons on). isEditing reads that state back from cmddep(5) alone.
 */
#include "registers/registerwindow.h"

#include "app/app.h"
#include "app/ui.h"
#include "registers/texts.h"
#include "store/binder.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/gridmodel.h"
#include "store/lists.h"
#include "store/recordset.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace registers {

namespace {

// Auto-default is off, so Enter in a panel box does not press whichever button last had focus.
QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumSize(88, 30);
    return b;
}

} // namespace

// A DbError shows its description and any other std::exception its what() text, both in one
// critical message. An exception of any other type passes through.
void RegisterWindow::trapped(const std::function<void()>& action) {
    try {
        action();
    } catch (const store::DbError& e) {
        showError(e.description());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

// Like trapped, but a DbError numbered store::kEngineFailure shows the settings'
// duplicateKeyMessage instead. When that message is empty, the error's own description is shown.
void RegisterWindow::trappedWrite(const std::function<void()>& action) {
    try {
        action();
    } catch (const store::DbError& e) {
        showError(e.number() == store::kEngineFailure && !settings_.duplicateKeyMessage.isEmpty()
                      ? settings_.duplicateKeyMessage
                      : e.description());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

RegisterWindow::RegisterWindow(RegisterSettings settings, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), rs_(new store::Recordset) {
    setObjectName(settings_.objectName);
    setWindowTitle(settings_.caption);
    buildControls();
    connectControls();
    // The window starts in the browse state before loading. A successful load may then disable
    // four of the browse buttons.
    setEditState(false);
    // loaded_ becomes true only if load returned without throwing. After a failure, whatever load
    // had opened or bound stays as it was.
    trapped([this] {
        load();
        loaded_ = true;
    });
    if (loaded_)
        grid_->setFocus();
    else
        keepOnlyClose();
}

RegisterWindow::~RegisterWindow() {
    // The grid and the boxes read the record set: let them go before it does.
    delete grid_;
    delete binder_;
    // The record set goes before the connection it was opened on.
    rs_.reset();
    connection_.reset();
}

bool RegisterWindow::isEditing() const {
    // Editing is read from cmddep(5): setEditState disables all six browse buttons while editing.
    // keepOnlyClose leaves this one enabled, so after a failed load the window counts as browsing
    // and reject lets it close.
    return !cmddep_[5]->isEnabled();
}

void RegisterWindow::buildControls() {
    auto* column = new QVBoxLayout(this);

    auto* upper = new QHBoxLayout;
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DataGrid1"));
    upper->addWidget(grid_, 1);
    auto* depButtons = new QVBoxLayout;
    // Buttons are named cmddep(0) to cmddep(5), with captions taken from texts::kDepCaptions by
    // the same index that depClicked later receives.
    for (int i = 0; i < 6; ++i) {
        cmddep_[i] = makeButton(QStringLiteral("cmddep(%1)").arg(i), texts::kDepCaptions[i], this);
        depButtons->addWidget(cmddep_[i]);
    }
    depButtons->addStretch(1);
    upper->addLayout(depButtons);
    // The stretch of 3 against 0 gives all extra height to the grid row.
    column->addLayout(upper, 3);

    auto* lower = new QHBoxLayout;
    panel_ = buildEditPanel(settings_.panel, this);
    lower->addWidget(panel_.widget, 1);
    auto* actButtons = new QVBoxLayout;
    for (int i = 0; i < 2; ++i) {
        cmdact_[i] = makeButton(QStringLiteral("cmdact(%1)").arg(i), texts::kActCaptions[i], this);
        actButtons->addWidget(cmdact_[i]);
    }
    actButtons->addStretch(1);
    lower->addLayout(actButtons);
    column->addLayout(lower, 0);

    // A default, invalid QSize leaves the size to the layout.
    if (settings_.size.isValid())
        resize(settings_.size);
}

void RegisterWindow::connectControls() {
    for (int i = 0; i < 6; ++i)
        connect(cmddep_[i], &QPushButton::clicked, this, [this, i] { depClicked(i); });
    for (int i = 0; i < 2; ++i)
        connect(cmdact_[i], &QPushButton::clicked, this, [this, i] { actClicked(i); });
    // Only a window with choice lists whose panel has the unit box reacts to it. activated fires
    // on the user's choice, not on the setCurrentIndex call in fillUnitList.
    if (QComboBox* units = panel_.combo(texts::kUnitBox); units && settings_.choiceLists)
        connect(units, &QComboBox::activated, this, [this] { unitChosen(); });
    if (panel_.picker)
        connect(panel_.picker, &QDateEdit::dateChanged, this, [this] { archiveDateChanged(); });
}

void RegisterWindow::load() {
    // The order matters: the connection exists before the record set opens on it, and the record
    // set is open before the grid model and the binder read it.
    connection_ = store::openCatalogue();
    rs_->open(settings_.query, *connection_);
    model_ = store::bindGrid(grid_, rs_.get());
    applyGridLayout();
    // The unit list is filled before the boxes are bound, so that filling it cannot
    // write into the current row.
    if (settings_.choiceLists)
        fillUnitList();
    binder_ = new store::ControlBinder(rs_.get(), this);
    bindEditPanel(panel_, settings_.panel, *binder_);
    // With no rows, only cmddep(0) and cmddep(5) stay enabled.
    if (rs_->recordCount() == 0)
        for (int i = 1; i <= 4; ++i)
            cmddep_[i]->setEnabled(false);
}

// After a failed load the window stays open, showing what it got, with nothing to press
// but 退  出: its record set, grid and boxes are not all there, and a file that became
// readable since would not make them so.
void RegisterWindow::keepOnlyClose() {
    grid_->setEnabled(false);
    for (QWidget* box : panel_.editable)
        box->setEnabled(false);
    for (QPushButton* b : cmdact_)
        b->setEnabled(false);
    // The loop stops before cmddep(5), so that button stays pressable and isEditing reads false.
    for (int i = 0; i < 5; ++i)
        cmddep_[i]->setEnabled(false);
}

void RegisterWindow::setEditState(bool editing) {
    grid_->setEnabled(!editing);
    for (QWidget* box : panel_.editable)
        box->setEnabled(editing);
    for (QPushButton* b : cmdact_)
        b->setEnabled(editing);
    for (QPushButton* b : cmddep_)
        b->setEnabled(!editing);
    // A filter overrides the browse state: cmddep(0) stays off, and so does cmddep(3) when
    // filterDisablesDelete is set. Both stay off even while browsing.
    if (blnFilter) {
        cmddep_[0]->setEnabled(false);
        if (settings_.filterDisablesDelete)
            cmddep_[3]->setEnabled(false);
    }
    keepFocus(editing);
}

// The button just pressed may have been disabled by the change of state: the focus stays
// in the window, on the first box of the panel while editing and on the grid otherwise.
void RegisterWindow::keepFocus(bool editing) {
    const QWidget* focused = focusWidget();
    // Focus on a widget that is still enabled is left where it is.
    if (focused && focused->isEnabled())
        return;
    if (editing) {
        for (QWidget* box : panel_.editable) {
            // A box that takes no Tab focus is passed over.
            if (box->isEnabled() && (box->focusPolicy() & Qt::TabFocus)) {
                box->setFocus();
                return;
            }
        }
    }
    // Otherwise the focus goes to the grid, or to cmddep(5) when the grid is disabled, as after a
    // failed load.
    QWidget* to = grid_->isEnabled() ? static_cast<QWidget*>(grid_) : cmddep_[5];
    to->setFocus();
}

void RegisterWindow::applyGridLayout() {
    store::applyGridLayout(grid_, settings_.grid);
    // Rows keep one height: the user cannot resize them.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void RegisterWindow::fillUnitList() {
    QComboBox* units = panel_.combo(texts::kUnitBox);
    units->addItems(store::readList(texts::kUnitListSql));
    // Index -1 leaves the box showing no choice after the fill.
    units->setCurrentIndex(-1);
}

void RegisterWindow::fillRetentionList() {
    QComboBox* box = panel_.combo(texts::kRetentionBox);
    const QStringList entries = store::readList(texts::kRetentionListSql);
    box->clear();
    box->addItems(entries);
    selectFirstEntry(box);
}

void RegisterWindow::fillSecrecyList() {
    QComboBox* box = panel_.combo(texts::kSecrecyBox);
    const QStringList entries = store::readList(texts::kSecrecyListSql);
    box->clear();
    // Unlike the retention list, this list is filled without a preselected entry.
    box->addItems(entries);
}

void RegisterWindow::archiveDateChanged() {
    // This does nothing unless the settings name a text box that exists in the panel.
    if (QLineEdit* box = panel_.text(settings_.archiveDateControl))
        box->setText(app::dateText(panel_.picker->date()));
}

void RegisterWindow::showError(const QString& text) {
    app::message(this, text, app::Buttons::Ok, app::Icon::Critical, texts::kErrorTitle);
}

void RegisterWindow::reject() {
    // While editing, the window refuses to close and shows a hint instead.
    if (isEditing()) {
        app::message(this, texts::kStillEditing, app::Buttons::Ok, app::Icon::Exclamation,
                     texts::kHintTitle);
        return;
    }
    QDialog::reject();
}

void RegisterWindow::keyPressEvent(QKeyEvent* event) {
    // Esc does not close a register window: only "退  出" and the close box do.
    if (event->key() == Qt::Key_Escape) {
        // The key is consumed here, because QDialog's handler would turn Esc into reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace registers
