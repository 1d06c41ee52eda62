/*
 * A dialog that asks for one signing year and produces the contract report for it, printed or
 * exported as a workbook. Both buttons go through report, which accepts the year only at
 * kContractYearLength characters before calling performReport.
 */
#include "reports/contractreportwindow.h"

#include "app/desk.h"
#include "reports/reportui.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace reports {

ContractReportWindow::ContractReportWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("htbb"));
    setWindowTitle(kHtbbCaption);
    buildControls();
    year_->setFocus();
}

void ContractReportWindow::buildControls() {
    auto* frame = new QGroupBox(kHtbbFrameCaption, this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* label = new QLabel(QStringLiteral("合同协议签订年度:"), frame);
    label->setObjectName(QStringLiteral("Label1"));
    year_ = new QLineEdit(frame);
    year_->setObjectName(QStringLiteral("Text1"));
    app::acceptNumbers(year_);
    auto* row = new QHBoxLayout(frame);
    row->addWidget(label);
    row->addWidget(year_);

    // The buttons belong to the window rather than the frame; layOutFrameAndButtons puts them in a
    // row beneath it.
    auto* print =
        makeReportButton(QStringLiteral("打印年度报表"), QStringLiteral("Command1"), this);
    auto* save =
        makeReportButton(QStringLiteral("导出年度Excel报表"), QStringLiteral("Command2"), this);
    connect(print, &QPushButton::clicked, this, [this] { report(ReportPath::Print); });
    connect(save, &QPushButton::clicked, this, [this] { report(ReportPath::Export); });
    layOutFrameAndButtons(this, frame, print, save);
}

bool ContractReportWindow::yearAccepted() {
    // Only the length is checked: any four characters stand for a year.
    if (year_->text().size() == kContractYearLength)
        return true;
    warn(this, kYearForm);
    // A rejected year is cleared, so the next attempt starts from an empty box.
    year_->clear();
    return false;
}

void ContractReportWindow::report(ReportPath path) {
    if (!yearAccepted())
        return;
    performReport(this, contractReportParams(), contractSelection(year_->text()), path);
}

} // namespace reports
