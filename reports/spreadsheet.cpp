/*
 * Drives the workbook layer through a fixed lifecycle kept in Impl: running until quit, a workbook
 * once opened, and a worksheet once activated. Each public call first checks the state it needs
 * through requireRunning, requireBook or requireSheet, and throws ReportError when that state is
 * missing. Calls into the workbook go through step(), which turns xls::Error into ReportError.
 * setCell maps a QVariant onto the workbook's number, real, date, text or clear calls, and saveAs
 * refuses to write over the template. printOut takes the active sheet's layout and passes it to
 * printSheet, along with the file name that &F in headers shows.
 */
#include "reports/spreadsheet.h"
#include "reports/sheetprinter.h"
#include "reports/xls/workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace reports {

ReportError::ReportError(const QString& description)
    : std::runtime_error(description.toStdString()), description_(description) {}

struct Spreadsheet::Impl {
    bool running = true;
    std::unique_ptr<xls::Workbook> book;
    QString templatePath;
    QString savedPath; // the workbook's file once saved: &F in its headers names it
    // Set only after activate succeeds, and cleared by close, so cell calls need a worksheet
    // chosen in the current workbook.
    bool sheetActive = false;

    void requireRunning() const {
        if (!running)
            throw ReportError(QStringLiteral("电子表格已经退出，不能再操作报表。"));
    }
    void requireBook() const {
        requireRunning();
        if (!book)
            throw ReportError(QStringLiteral("还没有打开报表模板。"));
    }
    void requireSheet() const {
        requireBook();
        if (!sheetActive)
            throw ReportError(QStringLiteral("还没有选定报表模板中的工作表。"));
    }
};

namespace {

// Runs one step of the workbook layer, its failure turned into a ReportError.
template <class F> void step(F&& f) {
    try {
        f();
    } catch (const xls::Error& e) {
        throw ReportError(e.description());
    }
}

} // namespace

Spreadsheet::Spreadsheet() : d(std::make_unique<Impl>()) {}

Spreadsheet::~Spreadsheet() {
    // quit closes the workbook and marks the instance stopped.
    quit();
}

void Spreadsheet::open(const QString& templatePath) {
    d->requireRunning();
    // Any open workbook is dropped first, so a failed open leaves no workbook and no active
    // worksheet.
    close();
    if (!QFileInfo(templatePath).isFile())
        throw ReportError(QStringLiteral("找不到报表模板文件“%1”。").arg(templatePath));
    step([&] { d->book = xls::Workbook::open(templatePath); });
    // Stored as an absolute path so saveAs can compare it against its target.
    d->templatePath = QFileInfo(templatePath).absoluteFilePath();
}

void Spreadsheet::activateWorksheet(int position) {
    d->requireBook();
    step([&] { d->book->activate(position); });
    d->sheetActive = true;
}

void Spreadsheet::setCell(int row, int column, const QVariant& value) {
    d->requireSheet();
    step([&] {
        xls::Workbook& b = *d->book;
        // An invalid or null QVariant clears the cell.
        if (!value.isValid() || value.isNull()) {
            b.clear(row, column);
            return;
        }
        // Integer kinds, bool included, are stored as 64-bit whole numbers, so true becomes 1.
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::Long:
            b.setNumber(row, column, value.toLongLong());
            return;
        case QMetaType::ULongLong:
        case QMetaType::ULong: {
            const qulonglong v = value.toULongLong();
            // Values above qint64's maximum become reals, so 2^64 - 1 is stored as about 1.8e19.
            if (v <= qulonglong(std::numeric_limits<qint64>::max()))
                b.setNumber(row, column, qint64(v));
            else
                b.setReal(row, column, double(v));
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double v = value.toDouble();
            // Whole values below 9e15 in magnitude are stored as integers: 3.0 becomes 3, 2.5
            // stays a real, and NaN or infinity is written as its text.
            if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
                b.setNumber(row, column, qint64(v));
            else if (std::isfinite(v))
                b.setReal(row, column, v);
            else
                b.setText(row, column, value.toString());
            return;
        }
        case QMetaType::QDate:
            b.setDate(row, column, value.toDate());
            return;
        case QMetaType::QDateTime:
            // Date-times are written as text, not as date cells.
            b.setText(row, column,
                      value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            return;
        default:
            b.setText(row, column, value.toString());
            return;
        }
    });
}

void Spreadsheet::setBorders(int row1, int column1, int row2, int column2) {
    d->requireSheet();
    step([&] { d->book->setBorders(row1, column1, row2, column2); });
}

void Spreadsheet::saveAs(const QString& path) {
    d->requireBook();
    // The target is made absolute before comparing it with the stored template path.
    if (QFileInfo(path).absoluteFilePath() == d->templatePath)
        throw ReportError(
            QStringLiteral("不能把报表保存到报表模板“%1”上，模板必须保持不变。").arg(path));
    step([&] { d->book->save(path); });
    // Only reached when save succeeds, since step throws otherwise; &F then names this file.
    d->savedPath = path;
}

void Spreadsheet::printOut() {
    d->requireSheet();
    xls::SheetLayout layout;
    step([&] { layout = d->book->layout(); });
    // Only the bare file name is used, taken from the saved path if there is one, else from the
    // template.
    layout.fileName = QFileInfo(d->savedPath.isEmpty() ? d->templatePath : d->savedPath).fileName();
    printSheet(layout, layout.name);
}

// Works with nothing open, and leaves running unchanged, so open may be called again afterwards.
void Spreadsheet::close() {
    if (d) {
        d->book.reset();
        d->sheetActive = false;
        d->templatePath.clear();
        d->savedPath.clear();
    }
}

// After quit, every call that needs a running instance throws.
void Spreadsheet::quit() {
    close();
    if (d)
        d->running = false;
}

bool Spreadsheet::running() const {
    return d && d->running;
}

} // namespace reports
