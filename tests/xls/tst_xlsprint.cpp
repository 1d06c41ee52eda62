// Printing a worksheet on the default printer: a CUPS queue with the cups-pdf backend
// (scripts/start-printer adds it) turns the job into a PDF, which pdftotext reads back.

#include "app/app.h"
#include "reports/sheetprinter.h"
#include "reports/spreadsheet.h"
#include "reports/xls/shippedtemplate.h"
#include "reports/xls/workbook.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using reports::ReportError;
using reports::Spreadsheet;

namespace {

// Candidate output folders in order of preference. The MARROWIN_PDF_DIR environment variable, when
// set, goes first, followed by the usual cups-pdf spool folders and ~/PDF.
QStringList pdfFolders() {
    QStringList dirs;
    const QString configured = qEnvironmentVariable("MARROWIN_PDF_DIR");
    if (!configured.isEmpty())
        dirs << configured;
    dirs << QStringLiteral("/var/spool/cups-pdf/marrowin")
         << QDir::homePath() + QStringLiteral("/PDF")
         << QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
    return dirs;
}

// The first PDF written after `since` that pdftotext can read, waiting at most `seconds`.
QString waitForPdf(const QDateTime& since, int seconds, QString* text) {
    const QDateTime deadline = QDateTime::currentDateTime().addSecs(seconds);
    while (QDateTime::currentDateTime() < deadline) {
        for (const QString& dir : pdfFolders()) {
            const auto files =
                QDir(dir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
            for (const QFileInfo& f : files) {
                if (f.lastModified() < since)
                    break;
                // Wait until the backend has finished writing it.
                const qint64 size = f.size();
                // If the size changed during the pause, or is still zero, the file is skipped on
                // this pass and checked again on the next one.
                QThread::msleep(700);
                if (QFileInfo(f.filePath()).size() != size || size == 0)
                    continue;
                QProcess p;
                // -layout keeps the printed columns in place, and "-" sends the text to standard
                // output.
                p.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-layout"), f.filePath(), QStringLiteral("-")});
                if (p.waitForFinished(60000) && p.exitCode() == 0) {
                    // Fonts may map ideographs to their compatibility forms (Kangxi radicals).
                    *text = QString::fromUtf8(p.readAllStandardOutput())
                                .normalized(QString::NormalizationForm_KC);
                    return f.filePath();
                }
            }
        }
        // Short pause before the folders are scanned again.
        QThread::msleep(300);
    }
    // On timeout, returns an empty path and leaves *text untouched.
    return {};
}

// The text of each page of a PDF, as pdftotext lays it out, without trailing empty pages.
QStringList pdfPageTexts(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A pdftotext run over 60 s yields no pages, which then fails the caller's page-count
    // comparison.
    if (!p.waitForFinished(60000))
        return {};
    QStringList texts = QString::fromUtf8(p.readAllStandardOutput())
                            .normalized(QString::NormalizationForm_KC)
                            .split(QLatin1Char('\f'));
    while (!texts.isEmpty() && texts.last().trimmed().isEmpty())
        texts.removeLast();
    return texts;
}

} // namespace

// Tests for printing and painting worksheets. Most cases read the template written once in
// initTestCase, and all output goes under dir_, which is removed with the test object.
class TestXlsPrint : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString shipped_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Every test that opens shipped_ depends on this file having been written first.
        shipped_ = dir_.filePath(QStringLiteral("dotoexcle.xlt"));
        QString error;
        QVERIFY2(xls::writeShippedTemplate(shipped_, &error), qPrintable(error));
    }

    // 200 rows over several pages: every page starts with the title rows, and the rows
    // come out complete and in order.
    void printsEveryRowUnderTitles() {
        // Without a default CUPS queue and pdftotext, the round trip through the printer cannot be
        // checked, so the case is skipped instead of failed.
        if (QPrinterInfo::defaultPrinter().isNull())
            QSKIP("no CUPS default printer is configured (scripts/start-printer adds a PDF queue)");
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const int rows = 200;
        // One second back, so that a PDF stamped within the same second as the start still passes
        // the `< since` test in waitForPdf.
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        {
            // The Spreadsheet lives in its own block, so it is closed and destroyed before the
            // long wait for the PDF.
            Spreadsheet app;
            app.open(shipped_);
            app.activateWorksheet(1);
            for (int k = 1; k <= rows; ++k) {
                // Data starts at sheet row 4, under the three title rows: k = 1..200 fills rows
                // 4..203.
                app.setCell(k + 3, 1, k);
                app.setCell(k + 3, 2, QStringLiteral("Office%1").arg(k));
                // Zero-padded to four digits, e.g. k = 7 gives R0007, the form the marker pattern
                // below reads back.
                app.setCell(k + 3, 3, QStringLiteral("R%1").arg(k, 4, 10, QLatin1Char('0')));
                app.setCell(k + 3, 4, QStringLiteral("Notice number %1 of the year").arg(k));
                app.setCell(k + 3, 5, k % 9 + 1);
                app.setCell(k + 3, 6, QStringLiteral("2004-03-05"));
            }
            // A timestamp in the header area; the final check shows it was printed.
            app.setCell(2, 5, QStringLiteral("2004-3-5-14:23:05"));
            // The border box runs from row 4 to row 204 across columns 1–7.
            app.setBorders(4, 1, rows + 4, 7);
            app.saveAs(dir_.filePath(QStringLiteral("Temp.xls")));
            app.printOut();
            app.close();
            app.quit();
        }
        QString text;
        // Up to 120 seconds for the queue and backend to produce the file.
        const QString pdf = waitForPdf(started, 120, &text);
        QVERIFY2(!pdf.isEmpty(),
                 "no PDF appeared in the cups-pdf output folder within two minutes");
        QStringList pages = text.split(QLatin1Char('\f'));
        while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        QVERIFY2(pages.size() >= 2, qPrintable(QStringLiteral("%1 page(s)").arg(pages.size())));
        // `next` is the marker expected next across all pages. Any skipped, repeated or reordered
        // row fails at the first mismatch.
        int next = 1;
        static const QRegularExpression marker(QStringLiteral("R(\\d{4})"));
        for (int p = 0; p < pages.size(); ++p) {
            const QString& page = pages[p];
            // The title, headings and 制表时间 are on every page, which shows the title rows repeat
            // after each page break.
            QVERIFY2(page.contains(QStringLiteral("文件目录")),
                     qPrintable(QStringLiteral("page %1 has no title").arg(p + 1)));
            QVERIFY2(page.contains(QStringLiteral("文件标题名")) &&
                         page.contains(QStringLiteral("序号")),
                     qPrintable(QStringLiteral("page %1 has no headings").arg(p + 1)));
            QVERIFY2(page.contains(QStringLiteral("制表时间")),
                     qPrintable(QStringLiteral("page %1").arg(p + 1)));
            auto it = marker.globalMatch(page);
            while (it.hasNext()) {
                const int k = it.next().captured(1).toInt();
                QVERIFY2(k == next,
                         qPrintable(QStringLiteral("row %1 printed where row %2 belongs (page %3)")
                                        .arg(k)
                                        .arg(next)
                                        .arg(p + 1)));
                ++next;
            }
        }
        // Every one of the 200 rows appeared exactly once.
        QCOMPARE(next - 1, rows);
        QVERIFY(text.contains(QStringLiteral("2004-3-5-14:23:05")));
    }

    // The same pagination drawn straight into a PDF, printer or not: rows split over pages
    // of the template's paper, each page under the repeated title rows.
    void drawsPagesUnderTitles_data() {
        QTest::addColumn<QString>("templateName");
        // "shipped" uses the template written in initTestCase; the other rows name files in the
        // shared fixture folder.
        QTest::newRow("shipped") << "shipped";
        QTest::newRow("LibreOffice") << "libreoffice.xlt";
        QTest::newRow("Gnumeric") << "gnumeric.xls";
    }

    void drawsPagesUnderTitles() {
        QFETCH(QString, templateName);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QString source = shipped_;
        if (templateName != QLatin1String("shipped")) {
            // Fixture templates are found relative to the source tree, and the case is skipped
            // when they are absent.
            source = QDir::cleanPath(
                QStringLiteral(MARROWIN_SOURCE_DIR "/../shared/fixtures/templates/") +
                templateName);
            if (!QFileInfo::exists(source))
                QSKIP("the fixture templates (../shared/fixtures/templates) are not at hand");
        }
        auto book = xls::Workbook::open(source);
        // Sheet 3 is the one with eight columns.
        book->activate(3);
        const int rows = 120;
        for (int k = 1; k <= rows; ++k) {
            book->setNumber(k + 3, 1, k);
            // The marker sits in column 3 of each data row.
            book->setText(k + 3, 3, QStringLiteral("R%1").arg(k, 4, 10, QLatin1Char('0')));
        }
        book->setBorders(4, 1, rows + 4, 8);
        const xls::SheetLayout layout = book->layout();
        // Title rows are 0-based here: 0 to 2 are sheet rows 1 to 3.
        QCOMPARE(layout.page.titleFirstRow, 0);
        QCOMPARE(layout.page.titleLastRow, 2);
        QVERIFY(layout.page.landscape);
        QCOMPARE(layout.page.paperSize, 9);
        const QString path = dir_.filePath(QStringLiteral("drawn.pdf"));
        int pages = 0;
        {
            QPdfWriter pdf(path);
            pdf.setResolution(600);
            // A4 landscape with 36 pt left/right and 54 pt top/bottom margins, the same setup as
            // the other drawn cases.
            pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                          QMarginsF(36, 54, 36, 54), QPageLayout::Point));
            QPainter painter(&pdf);
            // paintSheet returns the number of pages it drew.
            pages = reports::paintSheet(layout, pdf, painter);
        }
        // 120 rows cannot fit on fewer than three pages of this sheet.
        QVERIFY(pages >= 3);
        const QStringList texts = pdfPageTexts(path);
        // The PDF must hold exactly the pages paintSheet reported, with no blank pages.
        QCOMPARE(texts.size(), pages);
        int next = 1;
        static const QRegularExpression marker(QStringLiteral("R(\\d{4})"));
        for (const QString& page : texts) {
            QVERIFY(page.contains(QStringLiteral("保管期限")));
            QVERIFY(page.contains(QStringLiteral("制表时间")));
            auto it = marker.globalMatch(page);
            while (it.hasNext())
                QCOMPARE(it.next().captured(1).toInt(), next++);
        }
        QCOMPARE(next - 1, rows);
    }

    // Without any printer the report fails clearly instead of passing for printed.
    void noPrinterIsAnError() {
        // Runs only when no printer at all is visible, for example with CUPS_SERVER pointing
        // nowhere.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("printers are configured (this case runs with CUPS_SERVER pointing nowhere)");
        Spreadsheet app;
        app.open(shipped_);
        app.activateWorksheet(1);
        app.setCell(4, 1, 1);
        try {
            // printOut must throw ReportError; returning normally fails the case.
            app.printOut();
            QFAIL("printing without a printer succeeded");
        } catch (const ReportError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("没有可用的打印机")),
                     qPrintable(e.description()));
        }
    }

    // A sheet with no rows or columns has nothing to lay out: no page is drawn, and the
    // print path refuses it instead of sending a blank sheet of paper.
    void emptySheetHasNoPages() {
        // A default-constructed layout has no cells, rows or columns.
        const xls::SheetLayout empty;
        QTemporaryDir tmp;
        {
            QPdfWriter pdf(tmp.filePath(QStringLiteral("empty.pdf")));
            QPainter painter(&pdf);
            // Nothing to lay out means no page is painted at all.
            QCOMPARE(reports::paintSheet(empty, pdf, painter), 0);
        }
        try {
            // Printing the empty layout must throw instead of sending a blank page.
            reports::printSheet(empty, QStringLiteral("empty"));
            QFAIL("an empty sheet was printed");
        } catch (const ReportError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("没有可打印的内容")),
                     qPrintable(e.description()));
        }
    }

    // Every sheet of the shipped template prints one page wide on A4 landscape: 75 rows of
    // long texts come out on pages that each hold the first and the last column.
    void shippedSheetsPrintOnePageWide_data() {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("lastColumn");
        QTest::addColumn<QString>("lastHeading");
        QTest::newRow("documents") << 1 << 7 << "备注";
        QTest::newRow("contracts") << 2 << 7 << "备注";
        QTest::newRow("archive") << 3 << 8 << "备注";
    }

    void shippedSheetsPrintOnePageWide() {
        QFETCH(int, sheet);
        QFETCH(int, lastColumn);
        QFETCH(QString, lastHeading);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        auto book = xls::Workbook::open(shipped_);
        book->activate(sheet);
        const int rows = 75;
        // The middle columns get a long document-number text, and the last column gets the marker.
        // Finding a marker on a page therefore proves the last column is on that page.
        for (int k = 1; k <= rows; ++k) {
            book->setNumber(k + 3, 1, k);
            for (int c = 2; c < lastColumn; ++c)
                book->setText(k + 3, c, QStringLiteral("县政发〔2000〕123号关于档案工作的通知"));
            book->setText(k + 3, lastColumn, QStringLiteral("R%1").arg(k, 4, 10, QLatin1Char('0')));
        }
        book->setBorders(4, 1, rows + 4, lastColumn);
        const xls::SheetLayout layout = book->layout();
        // Fit to one page wide with fitHeight 0, which leaves the page count free to follow the
        // rows.
        QVERIFY(layout.page.fitToPage);
        QCOMPARE(layout.page.fitWidth, 1);
        QCOMPARE(layout.page.fitHeight, 0);
        QVERIFY(layout.page.landscape);
        QCOMPARE(layout.page.paperSize, 9);
        const QString path = dir_.filePath(QStringLiteral("wide-%1.pdf").arg(sheet));
        int pages = 0;
        {
            QPdfWriter pdf(path);
            pdf.setResolution(300);
            pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                          QMarginsF(36, 54, 36, 54), QPageLayout::Point));
            QPainter painter(&pdf);
            pages = reports::paintSheet(layout, pdf, painter);
        }
        // 75 rows at one page wide must take no more than four pages.
        QVERIFY2(pages <= 4, qPrintable(QStringLiteral("%1 pages").arg(pages)));
        const QStringList texts = pdfPageTexts(path);
        QCOMPARE(texts.size(), pages);
        int next = 1;
        static const QRegularExpression marker(QStringLiteral("R(\\d{4})"));
        for (const QString& page : texts) {
            // 序号 is the first heading and lastHeading the last, so every page carries both edge
            // columns.
            QVERIFY(page.contains(QStringLiteral("序号")));
            QVERIFY(page.contains(lastHeading));
            auto it = marker.globalMatch(page);
            while (it.hasNext())
                QCOMPARE(it.next().captured(1).toInt(), next++);
        }
        QCOMPARE(next - 1, rows);
    }

    // The shipped template's columns show typical document numbers and five-digit counts
    // whole in the data font (no ### and nothing cut off).
    void shippedColumnsFitTheirTexts_data() {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("documents, 序号") << 1 << 1 << "99999";
        QTest::newRow("documents, 文号") << 1 << 3 << "县政发〔2000〕123号";
        QTest::newRow("documents, 文号 2") << 1 << 3 << "档发〔2004〕12号";
        QTest::newRow("contracts, 序号") << 2 << 1 << "99999";
        QTest::newRow("archive, 序号") << 3 << 1 << "99999";
        QTest::newRow("archive, 文号") << 3 << 3 << "县政发〔2000〕123号";
    }

    void shippedColumnsFitTheirTexts() {
        QFETCH(int, sheet);
        QFETCH(int, column);
        QFETCH(QString, text);
        auto book = xls::Workbook::open(shipped_);
        book->activate(sheet);
        // Row 4 is the first data row. The layout is 0-based, so its cell is at row 3, column - 1.
        book->setText(4, column, text);
        book->setBorders(4, 1, 5, column);
        const xls::SheetLayout layout = book->layout();
        const xls::LayoutCell* cell = nullptr;
        for (const auto& c : layout.cells)
            if (c.row == 3 && c.column == column - 1)
                cell = &c;
        QVERIFY(cell);
        QTemporaryDir tmp;
        QPdfWriter pdf(tmp.filePath(QStringLiteral("m.pdf")));
        // As the printer measures: widths count digits of the workbook's default font.
        auto fontOf = [](const xls::FontSpec& f) {
            QFont font(f.name);
            font.setPointSizeF(f.points);
            font.setBold(f.bold);
            return font;
        };
        // The reference width is a '0' in fonts[0], measured on the PDF device as the printer
        // would measure it.
        const double digit =
            QFontMetricsF(fontOf(layout.fonts[0]), &pdf).horizontalAdvance(QLatin1Char('0'));
        const QFont dataFont =
            fontOf(layout.fonts[size_t(layout.styles[size_t(cell->style)].font)]);
        // The text in the cell's own font, plus 4 units of padding.
        const double need = QFontMetricsF(dataFont, &pdf).horizontalAdvance(text) + 4;
        // Column widths are in 1/256 of that digit width: 2560, for example, gives room for 10
        // digits.
        const double room = layout.columnWidths[size_t(column - 1)] / 256.0 * digit;
        QVERIFY2(
            need <= room,
            qPrintable(
                QStringLiteral("%1 needs %2, the column has %3").arg(text).arg(need).arg(room)));
    }

    // The print shows what the sheet shows: a cell's fill and its font colour, and the
    // header and footer codes for the sheet name, the file name, the date and the time.
    void printsColoursAndHeaderCodes() {
        for (const char* tool : {"pdftotext", "pdftoppm"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP("poppler-utils is not installed");
        auto book = xls::Workbook::open(shipped_);
        // Sheet 2 is the contracts sheet, titled 合同目录.
        book->activate(2);
        book->setNumber(4, 1, 1);
        book->setText(4, 3, QStringLiteral("红字黄底"));
        book->setBorders(4, 1, 5, 7);
        xls::SheetLayout layout = book->layout();
        // The file name that &F prints.
        layout.fileName = QStringLiteral("Temp.xls");
        // &L, &C and &R place the following text left, centre and right. &A, &F, &D and &T stand
        // for sheet, file, date and time, &P and &N for page number and page count, and && for a
        // literal ampersand.
        layout.page.header = QStringLiteral("&L&A&C&F&R&D &T");
        layout.page.footer = QStringLiteral("&CPage &P of &N && more");
        // Row 4, column 3 of the sheet, the cell set to 红字黄底 above.
        xls::LayoutCell* cell = nullptr;
        for (auto& c : layout.cells)
            if (c.row == 3 && c.column == 2)
                cell = &c;
        QVERIFY(cell);
        // Copies the style and font, then appends the changed versions. Other cells that share the
        // original style keep it.
        xls::CellStyle style = layout.styles[size_t(cell->style)];
        xls::FontSpec font = layout.fonts[size_t(style.font)];
        font.colour = 0xFF0000;
        font.points = 24;
        layout.fonts.push_back(font);
        style.font = int(layout.fonts.size()) - 1;
        style.filled = true;
        style.fill = 0xFFFF00;
        layout.styles.push_back(style);
        // Only this cell switches to the new red-on-yellow style.
        cell->style = int(layout.styles.size()) - 1;

        const QDateTime stamp(QDate(2004, 3, 5), QTime(14, 23, 5));
        // A fixed clock makes &D and &T predictable. It is reset after painting so later code sees
        // the real time again.
        app::setNow(stamp);
        const QString path = dir_.filePath(QStringLiteral("colours.pdf"));
        {
            QPdfWriter pdf(path);
            pdf.setResolution(300);
            pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                          QMarginsF(36, 54, 36, 54), QPageLayout::Point));
            QPainter painter(&pdf);
            QCOMPARE(reports::paintSheet(layout, pdf, painter), 1);
        }
        app::setNow(QDateTime());
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput())
                                    .normalized(QString::NormalizationForm_KC);
        // 合同目录 appears once as the sheet's title and once more from &A in the header.
        QCOMPARE(printed.count(QStringLiteral("合同目录")), 2); // the title and &A
        for (const QString& want :
             {QStringLiteral("Temp.xls"), app::shortDate(stamp.date()),
              app::shortTime(stamp.time()), QStringLiteral("Page 1 of 1 & more")})
            QVERIFY2(printed.contains(want),
                     qPrintable(want + QStringLiteral(" not in:\n") + printed));

        QProcess picture;
        const QString stem = dir_.filePath(QStringLiteral("colours"));
        // Renders the page at 40 dpi into a single PNG named after the stem, which is enough to
        // count coloured pixels.
        picture.start(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), path, stem});
        QVERIFY(picture.waitForFinished(60000));
        const QImage image(stem + QStringLiteral(".png"));
        QVERIFY(!image.isNull());
        int yellow = 0, red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Loose thresholds, so the counts still hold once anti-aliasing softens the edges.
                if (c.red() > 220 && c.green() > 220 && c.blue() < 60)
                    ++yellow;
                else if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    ++red;
            }
        // Dozens of yellow pixels show the fill was drawn; a few red ones show the 24 pt red text.
        QVERIFY2(yellow > 50, qPrintable(QStringLiteral("%1 yellow pixels").arg(yellow)));
        QVERIFY2(red > 5, qPrintable(QStringLiteral("%1 red pixels").arg(red)));
    }

    // A template's fills and font colours (Gnumeric's, through the palette it writes)
    // reach what the print draws; cells without them stay black on white.
    void readsFillsAndFontColours() {
        const QString fixture = QDir::cleanPath(
            QStringLiteral(MARROWIN_SOURCE_DIR "/../shared/fixtures/templates/gnumeric.xls"));
        if (!QFileInfo::exists(fixture))
            QSKIP("the fixture templates (../shared/fixtures/templates) are not at hand");
        if (QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty())
            QSKIP("ssconvert is not installed");
        const QString source = dir_.filePath(QStringLiteral("coloured.xls"));
        QProcess make;
        // An external script writes a copy of the fixture with a red-on-yellow title. The last
        // argument, "1", is passed to the script as given.
        make.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(MARROWIN_SOURCE_DIR "/tests/xls/withformulas.py"),
                    QStringLiteral("--red-on-yellow-title"), fixture, source, QStringLiteral("1")});
        QVERIFY(make.waitForFinished(120000));
        // On failure, the script's error output becomes the failure message.
        QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
        auto book = xls::Workbook::open(source);
        book->activate(1);
        const xls::SheetLayout layout = book->layout();
        // The style of the cell at a 0-based position, or null when the layout has no cell there.
        auto styleAt = [&](int row, int column) -> const xls::CellStyle* {
            for (const auto& c : layout.cells)
                if (c.row == row && c.column == column)
                    return &layout.styles[size_t(c.style)];
            return nullptr;
        };
        const xls::CellStyle* title = styleAt(0, 0);
        const xls::CellStyle* heading = styleAt(2, 0); // light grey in the fixture itself
        const xls::CellStyle* label = styleAt(1, 3);   // 制表时间:
        QVERIFY(title && heading && label);
        QVERIFY(title->filled);
        // Colours are 0xRRGGBB values, compared as unsigned.
        QCOMPARE(title->fill, 0xFFFF00u);
        QCOMPARE(layout.fonts[size_t(title->font)].colour, 0xFF0000u);
        QVERIFY(heading->filled);
        QCOMPARE(heading->fill, 0xDDDDDDu);
        // The label cell has no fill, and its font stays black.
        QVERIFY(!label->filled);
        QCOMPARE(layout.fonts[size_t(label->font)].colour, 0x000000u);
    }
};

QTEST_MAIN(TestXlsPrint)
#include "tst_xlsprint.moc"
