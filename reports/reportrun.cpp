/*
 * Runs one report from start to end. It opens its own catalogue connection and record set on the
 * selection; with no records it only announces kNoRecords. Otherwise it opens the template
 * workbook and selects the report's worksheet. Next it writes one numbered row per record, stamps
 * the date and time, and frames the table. Finally it either saves the workbook under a free name
 * built from the first record, or saves a temporary file, prints it and removes it. Failures reach
 * the caller as exceptions.
 */
#include "reports/reportrun.h"

#include "app/app.h"
#include "reports/spreadsheet.h"
#include "store/connection.h"
#include "store/recordset.h"

#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <cmath>
#include <memory>

namespace reports {
namespace {

// Record k lands on row k+3, with its number k in column 1 and the named columns from column 2
// onwards.
constexpr int kFirstDataRow = 4;
constexpr int kStampRow = 2;

// The stored value as a cell takes it: whole numbers stay numbers, dates stay dates (the
// workbook shows them in the register windows' form, yyyy-m-d, and sorts them as dates),
// and an empty value leaves the cell empty.
QVariant cellValue(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (stored.typeId()) {
    case QMetaType::QDate:
        return stored.toDate();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    // A Bool becomes 0 or 1.
    case QMetaType::Bool:
        return stored.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = stored.toDouble();
        // A whole double below 1e15 becomes an integer, so 3.0 gives 3. Any other double becomes
        // text with up to 15 significant digits, so 2.5 gives "2.5".
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15)
            return static_cast<qlonglong>(d);
        return QString::number(d, 'g', 15);
    }
    default: {
        const QString text = stored.toString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    }
}

QList<int> columnIndexes(const store::Recordset& rs, const QStringList& names) {
    QList<int> indexes;
    for (const QString& name : names) {
        const int i = rs.fieldIndex(name);
        // A missing column fails the whole report before the template is opened, and the message
        // names the field.
        if (i < 0)
            throw ReportError(QStringLiteral("选择的记录中没有字段“%1”").arg(name));
        indexes.append(i);
    }
    return indexes;
}

void writeRecords(Spreadsheet& sheet, store::Recordset& rs, const QList<int>& columns, int n) {
    // Exactly n records are read from the first one. With n = 2, rows 4 and 5 are written.
    rs.moveFirst();
    for (int k = 1; k <= n; ++k) {
        const int row = k + kFirstDataRow - 1;
        sheet.setCell(row, 1, k);
        for (int c = 0; c < columns.size(); ++c)
            sheet.setCell(row, c + 2, cellValue(rs.value(columns[c])));
        rs.moveNext();
    }
}

QString exportPathOfFirstRecord(store::Recordset& rs, const ReportParams& params) {
    // The cursor returns to the first record, whose named fields are joined into the file name.
    rs.moveFirst();
    QStringList parts;
    for (const QString& name : params.fileNameParts)
        parts.append(rs.text(name));
    return freeExportPath(exportFileName(parts, params.suffix));
}

void removePrintFile(const QString& path) {
    // A file that is already absent is fine. One that exists but cannot be removed raises a
    // ReportError.
    if (QFile::exists(path) && !QFile::remove(path))
        throw ReportError(QStringLiteral("无法删除临时文件 %1").arg(path));
}

} // namespace

QString reportStamp() {
    return app::shortDate(app::today()) + QLatin1Char('-') + app::longTime(app::now().time());
}

QString exportFileName(const QStringList& leadingParts, const QString& suffix) {
    // The parts are joined with no separator and followed by the short date and the suffix. For
    // example, ["A","B"] with ".xls" gives "AB" + date + ".xls", passed through app::safeFileName.
    return app::safeFileName(leadingParts.join(QString()) + app::shortDate(app::today()) + suffix);
}

QString freeExportPath(const QString& fileName) {
    const QString first = app::appPath(fileName);
    if (!QFileInfo::exists(first))
        return first;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    // If "r.xls" is taken, the candidates are "r(2).xls", "r(3).xls" and so on, until one is free.
    // A name with no dot, or with a dot only at the start, keeps the whole name as its stem and
    // has no extension.
    for (int n = 2;; ++n) {
        const QString candidate =
            app::appPath(QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(ext));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

ReportOutcome runReport(const ReportParams& params, const QString& selection, ReportPath path,
                        const Announce& announce) {
    std::unique_ptr<store::Connection> connection = store::openCatalogue();
    auto rs = std::make_unique<store::Recordset>();
    rs->open(selection, *connection);

    ReportOutcome outcome;
    const int n = rs->recordCount();
    // With no records, outcome.hadRecords stays false, and nothing is written or saved.
    if (n == 0) {
        rs->close();
        connection->close();
        outcome.message = kNoRecords;
        announce(outcome.message);
        return outcome;
    }
    outcome.hadRecords = true;
    outcome.rows = n;

    // Column names are resolved before the spreadsheet instance is started.
    const QList<int> columns = columnIndexes(*rs, params.recordColumns);
    const QString printPath = app::appPath(kPrintFile);
    try {
        Spreadsheet sheet;
        sheet.open(app::appPath(kTemplateFile));
        sheet.activateWorksheet(params.worksheet);
        writeRecords(sheet, *rs, columns, n);
        sheet.setCell(kStampRow, params.stampColumn, reportStamp());
        // One row below the last record is framed too: the table ends on an empty line.
        sheet.setBorders(kFirstDataRow, 1, n + kFirstDataRow, params.lastFramedColumn);
        if (path == ReportPath::Export) {
            outcome.filePath = exportPathOfFirstRecord(*rs, params);
            try {
                sheet.saveAs(outcome.filePath);
            } catch (...) {
                // The name was free before: a half-written workbook is ours to remove.
                QFile::remove(outcome.filePath);
                throw;
            }
        } else {
            sheet.saveAs(printPath);
            sheet.printOut();
        }
        sheet.close();
        sheet.quit();
    } catch (...) {
        // The instance has quit in its destructor; what it may have saved for printing
        // must not stay behind.
        if (path == ReportPath::Print)
            QFile::remove(printPath);
        throw;
    }
    rs->close();
    connection->close();

    outcome.message = path == ReportPath::Export ? params.exportMessage : params.printMessage;
    // The message is announced before the print file is removed. A failed removal therefore throws
    // after the user has already seen success.
    announce(outcome.message);
    if (path == ReportPath::Print)
        removePrintFile(printPath);
    return outcome;
}

} // namespace reports
