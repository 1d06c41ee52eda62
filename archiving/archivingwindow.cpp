/*
 * A dialog that moves documents from a source register into 归档库, either the current row or a whole
 * year-and-unit batch. Each grid is backed by a List that owns its recordset and a shared
 * connection. replaceList swaps a list's contents once the new recordset is bound. Each move
 * copies a row into the archive and deletes it from the source in one transaction on the source's
 * connection. On failure the move is rolled back, both lists are requeried and the refusal is
 * reported. The archiving controls are disabled once the source holds no rows.
 */
#include "archiving/archivingwindow.h"

#include "app/app.h"
#include "app/desk.h"
#include "app/ui.h"
#include "store/binder.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/layouts.h"
#include "store/lists.h"
#include "store/recordset.h"
#include "store/sqltext.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace archiving {
namespace {

const QString kArchiveSerial = QStringLiteral("流水号");
const QString kArchiveDate = QStringLiteral("归档时间");
const QString kRemark = QStringLiteral("备注");
const QString kIncomplete = QStringLiteral("请把关键数据填写完整!");
const QString kHint = QStringLiteral("提示");
const QString kNoRecords = QStringLiteral("没有记录!");
const QString kConfirmPick = QStringLiteral("确认加此记录入归档库!");
const QString kNoCurrentRow = QStringLiteral("没有选中要归档的记录!");
const QString kErrorTitle = QStringLiteral("错误");
const QString kNotMoved = QStringLiteral("编号为 %1 的记录不能归档，本次没有移动任何记录。\n%2");
const QString kAlreadyArchived =
    QStringLiteral("归档库中已经有流水号为 %1 的文件，本次没有移动任何记录。\n"
                   "请在“归档数据管理窗口”中查看已归档的那份文件；如果这是另一份文件，请先在“%2”"
                   "窗口中改正它的流水号，再归档。\n（%3）");

// Example: n = 3 puts "3" between the two fixed parts.
QString confirmBatchText(int n) {
    return QStringLiteral("确认加") + QString::number(n) + QStringLiteral("条记录入归档库!");
}

// Rolls back only when a transaction is open. Its own errors are swallowed so that the original
// failure is the one reported.
void rollbackQuietly(store::Connection& connection) {
    try {
        if (connection.inTransaction())
            connection.rollback();
    } catch (const store::DbError&) {
        // The reload that follows shows whatever the database holds.
    }
}

QTableView* makeGrid(const QString& name) {
    auto* grid = new QTableView;
    grid->setObjectName(name);
    return grid;
}

QPushButton* makeButton(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    // In a QDialog, push buttons are auto-default by default; turning that off stops Enter in a
    // text box from pressing a button. Enter presses only a focused button, through the desk
    // rules.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// load runs before focus is chosen, because it decides whether the batch controls stay enabled.
ArchivingWindow::ArchivingWindow(const ArchivingSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(settings_.caption);
    buildControls();
    load();
    // The clerk starts with the year of a batch, or with the grid once archiving is over.
    if (text1_->isEnabled())
        text1_->setFocus();
    else
        dataGrid1_->setFocus();
}

ArchivingWindow::~ArchivingWindow() = default;

void ArchivingWindow::buildControls() {
    dataGrid1_ = makeGrid(QStringLiteral("DataGrid1"));
    dataGrid2_ = makeGrid(QStringLiteral("DataGrid2"));
    command1_ = makeButton(QStringLiteral("Command1"), QStringLiteral("归  档"));
    command2_ = makeButton(QStringLiteral("Command2"), QStringLiteral("归  档"));
    command3_ = makeButton(QStringLiteral("Command3"), QStringLiteral("退  出"));
    text1_ = new QLineEdit;
    text1_->setObjectName(QStringLiteral("Text1"));
    combo1_ = new QComboBox;
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setEditable(true);
    // A typed unit is used for the search but not added to the list.
    combo1_->setInsertPolicy(QComboBox::NoInsert);
    combo1_->setMinimumContentsLength(12);

    auto* sourceFrame = new QGroupBox(settings_.sourceFrame);
    sourceFrame->setObjectName(QStringLiteral("fraSource"));
    (new QVBoxLayout(sourceFrame))->addWidget(dataGrid1_);

    auto* pickFrame = new QGroupBox(QStringLiteral("点选归档"));
    pickFrame->setObjectName(QStringLiteral("fraPick"));
    (new QHBoxLayout(pickFrame))->addWidget(command2_);

    auto* batchFrame = new QGroupBox(QStringLiteral("批量归档"));
    batchFrame->setObjectName(QStringLiteral("fraBatch"));
    auto* batchRow = new QHBoxLayout(batchFrame);
    batchRow->addWidget(new QLabel(QStringLiteral("归档年度")));
    batchRow->addWidget(text1_);
    batchRow->addWidget(new QLabel(QStringLiteral("归档单位")));
    batchRow->addWidget(combo1_, 1);
    batchRow->addWidget(command1_);

    auto* band = new QHBoxLayout;
    band->addWidget(pickFrame);
    band->addWidget(batchFrame, 1);
    band->addStretch();
    band->addWidget(command3_);

    auto* archiveFrame = new QGroupBox(QStringLiteral("文件归档库"));
    archiveFrame->setObjectName(QStringLiteral("fraArchive"));
    (new QVBoxLayout(archiveFrame))->addWidget(dataGrid2_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceFrame, 1);
    layout->addLayout(band);
    layout->addWidget(archiveFrame, 1);
    resize(960, 640);

    app::acceptNumbers(text1_);
    // A long unit name is cut in the box rather than pushing the band aside.
    combo1_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Tab follows the form: left to right, top to bottom.
    app::tabOrder({dataGrid1_, command2_, text1_, combo1_, command1_, command3_, dataGrid2_});

    connect(command1_, &QPushButton::clicked, this, &ArchivingWindow::onBatchClicked);
    connect(command2_, &QPushButton::clicked, this, &ArchivingWindow::onPickClicked);
    connect(command3_, &QPushButton::clicked, this, &QDialog::close);
}

void ArchivingWindow::load() {
    try {
        // Both lists are opened on one connection, so they share it from the start.
        std::shared_ptr<store::Connection> connection = store::openCatalogue();
        replaceList(source_, dataGrid1_, connection, settings_.sourceQuery);
        replaceList(archive_, dataGrid2_, connection, archiveQuery());
        FillUnitList();
        if (source_.rs->recordCount() == 0)
            DisableArchiving();
    } catch (const store::DbError& e) {
        app::inform(this, e.description(), app::Icon::Critical, kErrorTitle);
    }
}

void ArchivingWindow::ApplyArchivingGridLayout(QTableView* grid) {
    store::applyGridLayout(grid, store::documentGridColumns(QStringLiteral("流水号")));
}

void ArchivingWindow::FillUnitList() {
    combo1_->addItems(store::readList(QString::fromUtf8(kUnitListQuery)));
    // Filling the list proposes no unit; the user picks or types one.
    combo1_->setCurrentIndex(-1);
    combo1_->clearEditText();
}

void ArchivingWindow::DisableArchiving() {
    command1_->setEnabled(false);
    command2_->setEnabled(false);
    combo1_->setEnabled(false);
    text1_->setEnabled(false);
}

void ArchivingWindow::replaceList(List& list, QTableView* grid,
                                  std::shared_ptr<store::Connection> connection,
                                  const QString& sql) {
    // The new recordset is opened and bound before the old one is released, so the grid never
    // shows a destroyed recordset. If open throws, the list and the grid stay as they were.
    auto rs = std::make_unique<store::Recordset>();
    rs->open(sql, *connection);
    store::bindGrid(grid, rs.get());
    ApplyArchivingGridLayout(grid);
    // The grid no longer shows the old record set, which goes (and its connection with
    // it, when no list uses that any more).
    List old = std::move(list);
    // old is destroyed when the function returns, after the new recordset and connection are in
    // place.
    list.connection = std::move(connection);
    list.rs = std::move(rs);
}

// Binds the grids again after a batch move, which ran with the recordsets' signals blocked.
void ArchivingWindow::rebindLists() {
    if (source_.rs) {
        store::bindGrid(dataGrid1_, source_.rs.get());
        ApplyArchivingGridLayout(dataGrid1_);
    }
    if (archive_.rs) {
        store::bindGrid(dataGrid2_, archive_.rs.get());
        ApplyArchivingGridLayout(dataGrid2_);
    }
}

void ArchivingWindow::archiveCurrentRow() {
    store::Recordset& source = *source_.rs;
    store::Recordset& archive = *archive_.rs;
    // The archive row is written before the source row is deleted, so a refused insert leaves the
    // source row in place. Both steps belong to the caller's transaction.
    archive.addNew();
    archive.setValue(kArchiveSerial, source.value(settings_.sourceSerial));
    for (const QString& column : store::columnsCarriedIntoArchive())
        archive.setValue(column, source.value(column));
    archive.setValue(kArchiveDate, app::today());
    archive.setValue(kRemark, source.value(kRemark));
    archive.update();
    source.deleteCurrent();
}

void ArchivingWindow::reloadLists() {
    for (List* list : {&source_, &archive_}) {
        if (!list->rs)
            continue;
        try {
            // A half-done addNew left by a failed update is dropped first, so the requery starts
            // from the database's rows.
            if (list->rs->hasPendingChanges())
                list->rs->cancelUpdate();
            list->rs->requery();
        } catch (const store::DbError& e) {
            app::inform(this, e.description(), app::Icon::Critical, kErrorTitle);
        }
    }
    ApplyArchivingGridLayout(dataGrid1_);
    ApplyArchivingGridLayout(dataGrid2_);
}

bool ArchivingWindow::sameConnection() const {
    return source_.connection && source_.connection == archive_.connection;
}

bool ArchivingWindow::archiveHolds(const QString& serial) const {
    try {
        // Any database error counts as "not held", so the report falls back to the general
        // message.
        return !store::readList(QStringLiteral("select 流水号 from 归档库 where 流水号=") +
                                store::sqlQuote(serial))
                    .isEmpty();
    } catch (const store::DbError&) {
        return false;
    }
}

// A serial the archive already holds is the refusal a clerk meets: it is said in the
// clerk's terms, with where to look and what to correct; the engine's words follow.
void ArchivingWindow::reportMoveFailure(const QString& serial, const store::DbError& e) {
    QString text;
    // The specific message is used only when the engine refused the row and the archive really
    // holds the serial.
    if (e.number() == store::kEngineFailure && archiveHolds(serial))
        text = kAlreadyArchived.arg(serial, settings_.registerWindow, e.engineText());
    else
        text = kNotMoved.arg(serial, e.description());
    app::inform(this, text, app::Icon::Critical, kErrorTitle);
}

void ArchivingWindow::clearBatchBoxes() {
    text1_->clear();
    combo1_->setCurrentIndex(-1);
    combo1_->clearEditText();
}

void ArchivingWindow::onBatchClicked() {
    const QString year = text1_->text();
    const QString unit = combo1_->currentText();
    if (unit.isEmpty() || year.isEmpty()) {
        app::inform(this, kIncomplete, app::Icon::Exclamation, kHint);
        // Only the year box is cleared; a typed or picked unit stays.
        text1_->clear();
        return;
    }
    try {
        std::shared_ptr<store::Connection> connection = store::openCatalogue();
        // The source grid now shows only the batch. On an empty batch it stays that way and the
        // boxes keep their text.
        replaceList(source_, dataGrid1_, connection, batchQuery(settings_, year, unit));
        if (source_.rs->recordCount() == 0) {
            app::inform(this, kNoRecords);
            return;
        }
        // The archive is reopened on the same connection, so moveBatch's transaction covers both
        // lists.
        replaceList(archive_, dataGrid2_, connection, archiveQuery());
        const int n = source_.rs->recordCount();
        if (app::confirm(this, confirmBatchText(n)))
            moveBatch(n);
        // The boxes are cleared whether the clerk confirmed or declined. The source still holds
        // only the batch, so once every row is moved its count is 0 and archiving is disabled.
        clearBatchBoxes();
        rebindLists();
        if (source_.rs->recordCount() == 0)
            DisableArchiving();
    } catch (const store::DbError& e) {
        app::inform(this, e.description(), app::Icon::Critical, kErrorTitle);
    }
}

void ArchivingWindow::moveBatch(int n) {
    // n was counted before the move. Each pass deletes the row it copied and returns to the first
    // row, so the loop always takes the row that is then first.
    store::Connection& connection = *source_.connection;
    QString serial;
    connection.beginTransaction();
    try {
        // The grids are bound afresh once the move is over; they need not follow each row.
        const QSignalBlocker quietSource(source_.rs.get());
        const QSignalBlocker quietArchive(archive_.rs.get());
        source_.rs->moveFirst();
        for (int i = 0; i < n; ++i) {
            // serial keeps the last row attempted, so a failure names that row. The rollback
            // undoes every row moved before it.
            serial = source_.rs->text(settings_.sourceSerial);
            archiveCurrentRow();
            source_.rs->moveFirst();
        }
        connection.commit();
    } catch (const store::DbError& e) {
        rollbackQuietly(connection);
        reloadLists();
        reportMoveFailure(serial, e);
    }
}

void ArchivingWindow::onPickClicked() {
    store::Recordset* source = source_.rs.get();
    // bof or eof means the cursor is on no row, so there is nothing to pick.
    if (!source || !archive_.rs || source->bof() || source->eof()) {
        app::inform(this, kNoCurrentRow, app::Icon::Exclamation, kHint);
        return;
    }
    if (app::confirm(this, kConfirmPick)) {
        try {
            // Both lists must be on one connection for the move to be one transaction.
            if (!sameConnection())
                replaceList(archive_, dataGrid2_, source_.connection, archiveQuery());
            movePick();
        } catch (const store::DbError& e) {
            app::inform(this, e.description(), app::Icon::Critical, kErrorTitle);
        }
    }
    // Checked after a declined or failed pick too; source_.rs is non-null here because of the
    // check above.
    if (source_.rs->recordCount() == 0)
        DisableArchiving();
}

void ArchivingWindow::movePick() {
    store::Recordset& source = *source_.rs;
    store::Connection& connection = *source_.connection;
    const QString serial = source.text(settings_.sourceSerial);
    // The bookmark is taken before the move, so after a failure and requery the cursor returns to
    // the same row.
    const store::Recordset::Bookmark mark = source.bookmark();
    connection.beginTransaction();
    try {
        archiveCurrentRow();
        connection.commit();
    } catch (const store::DbError& e) {
        rollbackQuietly(connection);
        reloadLists();
        try {
            source.setBookmark(mark);
        } catch (const store::DbError&) {
            // The row is shown from the top again.
        }
        reportMoveFailure(serial, e);
        return;
    }
    // Leave the deleted row for its neighbour, so that the next pick has a row to take.
    if (source.recordCount() > 0) {
        // Deleting the last row leaves the cursor past the end. For example, with rows A, B and C,
        // taking C lands on B.
        source.moveNext();
        if (source.eof())
            source.moveLast();
    }
}

} // namespace archiving
