/*
 * Builds the archive report dialog, which offers two ways to choose records: by volume, through
 * three text boxes, or by item, through a year box and two choice boxes for unit and retention
 * period. Each frame has a print button and an export button. These call reportByVolume or
 * reportByItem with a ReportPath. Those methods check the frame's inputs and then pass the shared
 * archive parameters and a selection built from the inputs to performReport. The two choice lists
 * are filled once, when the window opens.
 */
#include "reports/archivereportwindow.h"

#include "app/desk.h"
#include "reports/reportui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {
namespace {

// The caller picks the index: 0 to 2 in the volume frame and 3 to 5 in the item frame, so all six
// label names in the window differ.
QLabel* makeLabel(const QString& text, int index, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("Label1(%1)").arg(index));
    return label;
}

} // namespace

ArchiveReportWindow::ArchiveReportWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("gdbb"));
    setWindowTitle(kGdbbCaption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildVolumeFrame());
    layout->addWidget(buildItemFrame());
    // The lists are filled after the boxes exist. A failed read is shown as a message and leaves
    // that box empty.
    loadLists();
    volume_[0]->setFocus();
}

QGroupBox* ArchiveReportWindow::buildVolumeFrame() {
    auto* frame = new QGroupBox(kGdbbVolumeFrameCaption, this);
    frame->setObjectName(QStringLiteral("Frame1(0)"));
    auto* grid = new QGridLayout(frame);
    const QString labels[3] = {QStringLiteral("全宗号:"), QStringLiteral("案卷目录号:"),
                               QStringLiteral("案卷号:")};
    // Box i is named Text1(i) and sits on grid row i. archiveVolumeSelection receives the three
    // texts in this order.
    for (int i = 0; i < 3; ++i) {
        volume_[i] = new QLineEdit(frame);
        volume_[i]->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        grid->addWidget(makeLabel(labels[i], i, frame), i, 0);
        grid->addWidget(volume_[i], i, 1);
    }
    auto* print = makeReportButton(QStringLiteral("打印报表"), QStringLiteral("Command1"), frame);
    auto* save =
        makeReportButton(QStringLiteral("导出Excel报表"), QStringLiteral("Command3"), frame);
    grid->addWidget(print, 0, 2);
    grid->addWidget(save, 1, 2);
    connect(print, &QPushButton::clicked, this, [this] { reportByVolume(ReportPath::Print); });
    connect(save, &QPushButton::clicked, this, [this] { reportByVolume(ReportPath::Export); });
    return frame;
}

QGroupBox* ArchiveReportWindow::buildItemFrame() {
    auto* frame = new QGroupBox(kGdbbItemFrameCaption, this);
    frame->setObjectName(QStringLiteral("Frame1(1)"));
    auto* grid = new QGridLayout(frame);
    year_ = new QLineEdit(frame);
    year_->setObjectName(QStringLiteral("Text2"));
    app::acceptNumbers(year_);
    // The choice boxes are editable, so currentText may be typed text rather than a list entry.
    unit_ = makeChoiceBox(QStringLiteral("Combo1"), frame);
    unit_->setMinimumWidth(200);
    period_ = makeChoiceBox(QStringLiteral("Combo2"), frame);
    grid->addWidget(makeLabel(QStringLiteral("文件年度:"), 3, frame), 0, 0);
    grid->addWidget(year_, 0, 1);
    grid->addWidget(makeLabel(QStringLiteral("责任者:"), 4, frame), 1, 0);
    grid->addWidget(unit_, 1, 1);
    grid->addWidget(makeLabel(QStringLiteral("保管期限:"), 5, frame), 2, 0);
    grid->addWidget(period_, 2, 1);
    auto* print = makeReportButton(QStringLiteral("打印报表"), QStringLiteral("Command2"), frame);
    auto* save =
        makeReportButton(QStringLiteral("导出Excel报表"), QStringLiteral("Command4"), frame);
    grid->addWidget(print, 0, 2);
    grid->addWidget(save, 1, 2);
    connect(print, &QPushButton::clicked, this, [this] { reportByItem(ReportPath::Print); });
    connect(save, &QPushButton::clicked, this, [this] { reportByItem(ReportPath::Export); });
    return frame;
}

void ArchiveReportWindow::loadLists() {
    fillList(this, unit_, kUnitListSql);
    fillList(this, period_, kPeriodListSql);
}

// The check stops at the first empty box, so only one warning appears. No box is cleared.
bool ArchiveReportWindow::volumeInputsComplete() {
    for (QLineEdit* box : volume_) {
        if (box->text().isEmpty()) {
            warn(this, kFillInAll);
            return false;
        }
    }
    return true;
}

bool ArchiveReportWindow::itemInputsComplete() {
    // All three inputs are required. On failure only the year box is cleared, and the two choices
    // keep their text.
    if (!year_->text().isEmpty() && !unit_->currentText().isEmpty() &&
        !period_->currentText().isEmpty())
        return true;
    warn(this, kFillInAll);
    year_->clear();
    return false;
}

void ArchiveReportWindow::reportByVolume(ReportPath path) {
    if (!volumeInputsComplete())
        return;
    // Both paths use the same parameters; only the selection and the ReportPath differ between the
    // two frames.
    performReport(
        this, archiveReportParams(),
        archiveVolumeSelection(volume_[0]->text(), volume_[1]->text(), volume_[2]->text()), path);
}

void ArchiveReportWindow::reportByItem(ReportPath path) {
    if (!itemInputsComplete())
        return;
    performReport(this, archiveReportParams(),
                  archiveItemSelection(year_->text(), unit_->currentText(), period_->currentText()),
                  path);
}

} // namespace reports
