// Filling report templates and saving them, checked by independent readers: xlrd reads
// back every value and line, ssconvert converts without a warning, our structural check
// finds the stream positions right, and the sheets not written stay as they were.

#include "reports/spreadsheet.h"
#include "reports/xls/ole.h"
#include "reports/xls/shippedtemplate.h"
#include "reports/xls/workbook.h"
#include "xlstestutil.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using reports::ReportError;
using reports::Spreadsheet;

namespace {

// The longest text a cell may take; textsAcrossRecords writes one text of exactly this length, so
// the limit itself must survive a round trip.
constexpr int maxCellText() {
    return 32767;
} // what a cell holds

// Hashes the whole file so a test can show that a file was left byte for byte unchanged; a file
// that cannot be opened gives an empty hash.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The value written into row k (from 1) of a data column; invalid means an empty cell.
QVariant dataValue(int k, int column) {
    // Worked values: k = 3 gives 3 in column 1, "办公室3" in column 2 and "No.3/2004" in column 3.
    switch (column) {
    case 1:
        return k;
    case 2:
        return QStringLiteral("办公室%1").arg(k);
    case 3:
        return QStringLiteral("No.%1/2004").arg(k);
    case 4:
        // Rows 7, 57, 107 and so on carry 3000 CJK characters plus 1500 copies of a pair of
        // characters outside the BMP, each a surrogate pair, so the text is 9000 UTF-16 units plus
        // the row number.
        if (k % 50 == 7) // longer than one SST record, with characters outside the BMP
            return QString(3000, QChar(0x6587)) + QString::fromUtf8("𠀀𠀁").repeated(1500) +
                   QString::number(k);
        return QStringLiteral("关于第%1号文件的通知").arg(k);
    case 5:
        // For k = 3, 10, 17 and so on the value is 3000000000 + k, which exceeds int range and is
        // later compared as a double.
        if (k % 7 == 3)
            return qlonglong(3000000000LL + k); // beyond what an RK holds
        // Otherwise k = 5, 16, 27 and so on give -k (k = 5 gives -5), and the rest give 3k (k = 4
        // gives 12), so small negative and positive integers both occur.
        return k % 11 == 5 ? -k : 3 * k;
    case 6:
        // A text that only looks like a date, with a two-digit day from 01 to 28: k = 1 gives
        // "2004-03-02", k = 27 gives "2004-03-28" and k = 28 wraps to "2004-03-01". It must read
        // back as text.
        return QStringLiteral("2004-03-%1").arg(k % 28 + 1, 2, 10, QLatin1Char('0'));
    case 7:
        // Every third row leaves the remark empty, so the check for that row expects an empty
        // cell.
        return k % 3 == 0 ? QVariant() : QVariant(QStringLiteral("备注 %1").arg(k));
    default:
        // Only the third sheet's rows reach column 8, since only its lastColumn is 8.
        return QStringLiteral("永久");
    }
}

QString describe(const QJsonValue& v) {
    // QJsonDocument serialises only an array or an object, so the value is wrapped in a
    // one-element array; the merged range [0,1,0,7] prints as "[[0,1,0,7]]".
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

} // namespace

// The row's template as a path, or the test skipped when it or the independent readers
// are not at hand.
#define TEMPLATE_OR_SKIP(path)                                                                     \
    if (!xlstest::haveReaders())                                                                   \
        QSKIP("python3-xlrd or ssconvert is not installed");                                       \
    const QString path = templatePath(templateName);                                               \
    if (path.isEmpty())                                                                            \
        QSKIP("the fixture templates (../shared/fixtures/templates) are not at hand");             \
    static_assert(true)

// QtTest runs the private slots in order, initTestCase first, which builds the template most slots
// open; each *_data slot supplies the rows its namesake runs once per row.
class TestXlsWorkbook : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run and holds the generated template and every saved report; it is
    // removed with its contents when the object is destroyed.
    QTemporaryDir dir_;
    // Path of the template written in initTestCase, empty until then.
    QString shipped_;

    // The row name "shipped" stands for the template generated in the temporary folder; any other
    // name is looked up in the fixture folder, and an empty result makes TEMPLATE_OR_SKIP skip the
    // row.
    QString templatePath(const QString& name) {
        if (name == QLatin1String("shipped"))
            return shipped_;
        const QString fixtures = xlstest::fixtureDir();
        return fixtures.isEmpty() ? QString() : fixtures + QLatin1Char('/') + name;
    }

    // Rows for a case that must hold on our own template and on those other spreadsheet
    // programs made.
    static void addEveryTemplate() {
        QTest::addColumn<QString>("templateName");
        QTest::newRow("shipped") << "shipped";
        QTest::newRow("LibreOffice") << "libreoffice.xlt";
        QTest::newRow("Gnumeric") << "gnumeric.xls";
    }

private Q_SLOTS:
    // Fails the run at once if the folder or the template cannot be made, since later slots open
    // shipped_ without checking that it exists.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        shipped_ = dir_.filePath(QStringLiteral("dotoexcle.xlt"));
        QString error;
        QVERIFY2(xls::writeShippedTemplate(shipped_, &error), qPrintable(error));
    }

    // Checks the generated template through xlrd: three sheets, each with exactly three rows
    // (title, stamp label, bold framed headings) and one merged title range, then a clean
    // ssconvert run and the template marker.
    void shippedTemplateReads() {
        if (!xlstest::haveReaders())
            QSKIP("python3-xlrd or ssconvert is not installed");
        const QJsonObject book = xlstest::readBack(shipped_);
        QVERIFY2(!book.contains("error"), qPrintable(book["error"].toString()));
        const QJsonArray sheets = book["sheets"].toArray();
        QCOMPARE(sheets.size(), 3);
        const QStringList headings[3] = {
            {"序号", "责任者", "文号", "文件标题名", "页数", "发文时间", "备注"},
            {"序号", "合同编号", "名称", "甲方", "乙方", "签订日期", "备注"},
            {"序号", "责任者", "文号", "文件标题名", "页数", "发文时间", "保管期限", "备注"}};
        // One-based column where each sheet's stamp goes; the "制表时间:" label sits one column to its
        // left, at zero-based index stamp - 2, so index 3 for a stamp in column 5.
        const int stamp[3] = {5, 5, 6};
        for (int s = 0; s < 3; ++s) {
            // xlrd gives each cell as [type, value, format object]; index 1 is the value, and
            // index 2 holds the font and line styles.
            const QJsonArray rows = sheets[s].toObject()["cells"].toArray();
            QCOMPARE(rows.size(), 3);
            QVERIFY(!rows[0].toArray()[0].toArray()[1].toString().isEmpty());
            QCOMPARE(rows[1].toArray()[stamp[s] - 2].toArray()[1].toString(),
                     QStringLiteral("制表时间:"));
            const QJsonArray head = rows[2].toArray();
            QCOMPARE(head.size(), headings[s].size());
            for (int c = 0; c < head.size(); ++c) {
                const QJsonArray cell = head[c].toArray();
                QCOMPARE(cell[1].toString(), headings[s][c]);
                const QJsonObject f = cell[2].toObject();
                // Index 2 of the font array is the bold flag.
                QVERIFY(f["font"].toArray()[2].toBool()); // bold
                // Each border line present on a heading cell must have style 1.
                for (const auto& line : f["lines"].toArray())
                    QCOMPARE(line.toInt(), 1);
            }
            const QJsonArray merged = sheets[s].toObject()["merged"].toArray();
            QCOMPARE(merged.size(), 1);
            // xlrd gives merged ranges as half-open [first row, past last row, first column, past
            // last column], so the title spans row 0 across all heading columns, e.g. [[0,1,0,7]]
            // on the first sheet.
            QCOMPARE(describe(merged[0]), QStringLiteral("[[0,1,0,%1]]").arg(headings[s].size()));
        }
        QCOMPARE(xlstest::convertWarnings(shipped_), QString());
        QCOMPARE(xlstest::structureFaults(shipped_), QStringLiteral("ok"));
        // The shipped file carries the template marker; fill checks that a saved report does not.
        QVERIFY(xlstest::hasTemplateRecord(shipped_));
    }

    // Each row picks a template, a one-based sheet, how many data rows to write, the one-based
    // stamp column and the last data column.
    void fill_data() {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("stampColumn");
        QTest::addColumn<int>("lastColumn");
        QTest::newRow("shipped, 1 row") << "shipped" << 1 << 1 << 5 << 7;
        QTest::newRow("shipped, 100 rows") << "shipped" << 1 << 100 << 5 << 7;
        QTest::newRow("shipped, 10000 rows") << "shipped" << 1 << 10000 << 5 << 7;
        QTest::newRow("shipped contracts, 100 rows") << "shipped" << 2 << 100 << 5 << 7;
        // The archive sheet has eight columns, and its stamp sits one column further right than on
        // the other two sheets.
        QTest::newRow("shipped archive, 100 rows") << "shipped" << 3 << 100 << 6 << 8;
        QTest::newRow("LibreOffice, 1 row") << "libreoffice.xlt" << 1 << 1 << 5 << 7;
        QTest::newRow("LibreOffice contracts, 100 rows") << "libreoffice.xlt" << 2 << 100 << 5 << 7;
        QTest::newRow("LibreOffice, 10000 rows") << "libreoffice.xlt" << 1 << 10000 << 5 << 7;
        QTest::newRow("Gnumeric archive, 100 rows") << "gnumeric.xls" << 3 << 100 << 6 << 8;
        QTest::newRow("Gnumeric, 10000 rows") << "gnumeric.xls" << 1 << 10000 << 5 << 7;
    }

    // Fills a sheet through the facade, then compares how xlrd reads the template and the report:
    // sheets not written stay identical, the filled one keeps its layout, template rows and stamp
    // format, and every data cell has its value and a frame.
    void fill() {
        QFETCH(QString, templateName);
        QFETCH(int, sheet);
        QFETCH(int, rows);
        QFETCH(int, stampColumn);
        QFETCH(int, lastColumn);
        TEMPLATE_OR_SKIP(source);
        // Taken before opening, so the later comparison shows that neither open nor saveAs wrote
        // the template.
        const QByteArray before = fileHash(source);
        // Dots are removed from the template name, so "libreoffice.xlt" with sheet 2 and 100 rows
        // saves as report-libreofficexlt-2-100.xls.
        const QString target = dir_.filePath(QStringLiteral("report-%1-%2-%3.xls")
                                                 .arg(QString(templateName).remove('.'))
                                                 .arg(sheet)
                                                 .arg(rows));
        const QString stamp = QStringLiteral("2004-3-5-14:23:05");
        {
            // The scope ends the Spreadsheet before the readers open the saved file.
            Spreadsheet app;
            app.open(source);
            app.activateWorksheet(sheet);
            // Data starts at sheet row 4, under the three template rows; value k of dataValue goes
            // to row k + 3.
            for (int k = 1; k <= rows; ++k)
                for (int c = 1; c <= lastColumn; ++c)
                    app.setCell(k + 3, c, dataValue(k, c));
            app.setCell(2, stampColumn, stamp);
            // Frames one row more than was written: with rows = 100 the frame covers rows 4 to
            // 104, leaving row 104 empty but framed, which is why the readback has rows + 4 rows.
            app.setBorders(4, 1, rows + 4, lastColumn);
            app.saveAs(target);
            app.close();
            app.quit();
        }
        QCOMPARE(fileHash(source), before); // the template is never written

        const QJsonObject original = xlstest::readBack(source);
        const QJsonObject saved = xlstest::readBack(target);
        QVERIFY2(!saved.contains("error"), qPrintable(saved["error"].toString()));
        const QJsonArray sheetsBefore = original["sheets"].toArray();
        const QJsonArray sheetsAfter = saved["sheets"].toArray();
        QCOMPARE(sheetsAfter.size(), sheetsBefore.size());
        for (int s = 0; s < sheetsBefore.size(); ++s) {
            const QJsonObject a = sheetsBefore[s].toObject(), b = sheetsAfter[s].toObject();
            QCOMPARE(b["name"], a["name"]);
            // s is zero-based and sheet is one-based; any sheet not written must read back exactly
            // as it does in the template.
            if (s + 1 != sheet) {
                QVERIFY2(a == b, qPrintable(QStringLiteral("sheet %1 changed").arg(s + 1)));
                continue;
            }
            // On the filled sheet only the merged ranges, widths, heights and orientation are
            // compared, since its cells changed.
            for (const char* key : {"merged", "widths", "heights", "landscape"})
                QVERIFY2(a[key] == b[key], key);
        }
        const QJsonObject filled = sheetsAfter[sheet - 1].toObject();
        const QJsonArray cells = filled["cells"].toArray();
        // Three template rows, the data rows and the extra framed row: rows = 1 gives 5.
        QCOMPARE(cells.size(), rows + 4);
        // Title, stamp row and headings as in the template, the stamp written.
        const QJsonArray templateRows = sheetsBefore[sheet - 1].toObject()["cells"].toArray();
        // Only the three template rows are checked cell by cell, over as many columns as the
        // template's row had.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < templateRows[r].toArray().size(); ++c) {
                const QJsonArray was = templateRows[r].toArray()[c].toArray();
                const QJsonArray now = cells[r].toArray()[c].toArray();
                // Row index 1 is the stamp row; its value changes, but its format object must
                // equal the template's.
                if (r == 1 && c == stampColumn - 1) {
                    QCOMPARE(now[1].toString(), stamp);
                    QCOMPARE(now[2], was[2]);
                } else {
                    QVERIFY2(now == was,
                             qPrintable(QStringLiteral("template cell (%1, %2) changed: %3 -> %4")
                                            .arg(r + 1)
                                            .arg(c + 1)
                                            .arg(describe(was), describe(now))));
                }
            }
        // k runs one past the data, so k = rows + 1 checks the framed empty row, where want is
        // invalid.
        for (int k = 1; k <= rows + 1; ++k) {
            // cells is zero-based, so sheet row k + 3 is index k + 2.
            const QJsonArray row = cells[k + 2].toArray();
            for (int c = 1; c <= lastColumn; ++c) {
                const QJsonArray cell = row[c - 1].toArray();
                const QVariant want = k <= rows ? dataValue(k, c) : QVariant();
                const QString where = QStringLiteral("row %1, column %2").arg(k + 3).arg(c);
                if (!want.isValid()) {
                    QVERIFY2(cell[1].toString().isEmpty(), qPrintable(where));
                } else if (want.typeId() == QMetaType::QString) {
                    QVERIFY2(cell[0].toInt() == 1 && cell[1].toString() == want.toString(),
                             qPrintable(where + QStringLiteral(": ") + describe(cell[1])));
                } else {
                    QVERIFY2(cell[0].toInt() == 2 && cell[1].toDouble() == want.toDouble(),
                             qPrintable(where + QStringLiteral(": ") + describe(cell[1])));
                }
                // Every line of every cell in the range, the extra empty row included, must be at
                // least style 1.
                const QJsonArray lines = cell[2].toObject()["lines"].toArray();
                for (const auto& line : lines)
                    QVERIFY2(line.toInt() >= 1,
                             qPrintable(where + QStringLiteral(" is not framed")));
            }
        }
        // ssconvert may print messages; only those tagged WARNING or CRITICAL fail the row.
        const QString warnings = xlstest::convertWarnings(target);
        QVERIFY2(!warnings.contains("WARNING") && !warnings.contains("CRITICAL"),
                 qPrintable(warnings));
        QCOMPARE(xlstest::structureFaults(target), QStringLiteral("ok"));
        QCOMPARE(xlstest::changedRecords(source, target, sheet), QStringLiteral("ok"));
        // The saved report must not carry the template marker that the shipped file has.
        QVERIFY(!xlstest::hasTemplateRecord(target));
    }

    // Writing over a template's own cells keeps their formatting; an empty value empties.
    void overwriteTemplateCells() {
        // Row 3 of the first sheet holds the bold framed headings; writing an invalid value, a
        // text, a number and an empty string over four of them may change only the values.
        if (!xlstest::haveReaders())
            QSKIP("python3-xlrd or ssconvert is not installed");
        const QString target = dir_.filePath(QStringLiteral("overwrite.xls"));
        {
            Spreadsheet app;
            app.open(shipped_);
            app.activateWorksheet(1);
            // An invalid QVariant empties the cell; the empty QString in column 4 below must do
            // the same.
            app.setCell(3, 1, QVariant());
            app.setCell(3, 2, QStringLiteral("经办单位"));
            app.setCell(3, 3, 42);
            app.setCell(3, 4, QString());
            app.saveAs(target);
        }
        // Index 2 of the cells is sheet row 3, the heading row, read from the template and from
        // the report.
        const QJsonArray was = xlstest::readBack(shipped_)["sheets"][0]["cells"][2].toArray();
        const QJsonArray now = xlstest::readBack(target)["sheets"][0]["cells"][2].toArray();
        QCOMPARE(now[0].toArray()[1].toString(), QString());
        QCOMPARE(now[1].toArray()[1].toString(), QStringLiteral("经办单位"));
        QCOMPARE(now[2].toArray()[1].toDouble(), 42.0);
        QCOMPARE(now[3].toArray()[1].toString(), QString());
        // Only the format objects, at index 2, are compared with the template's; the values were
        // checked above.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(now[c].toArray()[2], was[c].toArray()[2]);
        QCOMPARE(xlstest::structureFaults(target), QStringLiteral("ok"));
    }

    // Texts that cross SST record boundaries at every kind of place: one-byte and two-byte
    // characters, surrogate pairs, a boundary right after a string's fixed fields.
    void textsAcrossRecords() {
        if (!xlstest::haveReaders())
            QSKIP("python3-xlrd or ssconvert is not installed");
        // Twelve texts start with 0 to 11 one-byte characters, followed by 1000 + 37 i characters
        // outside the BMP, so an SST record boundary lands at different places relative to the
        // surrogate pairs.
        QStringList texts;
        for (int i = 0; i < 12; ++i)
            texts << QString(i, QLatin1Char('a')) +
                         QString::fromUtf8("𠀀").repeated(1000 + 37 * i) +
                         QStringLiteral("尾%1").arg(i);
        // Then come 9000 one-byte characters, 20000 copies of é (code below 256), a text of the
        // largest cell length and a one-character text after them.
        texts << QString(9000, QLatin1Char('x')) << QString(20000, QChar(0x00E9))
              << QString(maxCellText(), QChar(0x4E2D)) << QStringLiteral("短");
        const QString target = dir_.filePath(QStringLiteral("texts.xls"));
        {
            Spreadsheet app;
            app.open(shipped_);
            // Sheet 2, column 3; text i goes to row i + 4, so the 16 texts fill rows 4 to 19.
            app.activateWorksheet(2);
            for (int i = 0; i < texts.size(); ++i)
                app.setCell(i + 4, 3, texts[i]);
            app.saveAs(target);
        }
        const QJsonArray rows = xlstest::readBack(target)["sheets"][1]["cells"].toArray();
        // Three template rows plus one row per text.
        QCOMPARE(rows.size(), texts.size() + 3);
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(rows[i + 3].toArray()[2].toArray()[1].toString() == texts[i],
                     qPrintable(QStringLiteral("text %1").arg(i)));
        // Our own reader agrees.
        auto book = xls::Workbook::open(target);
        book->activate(2);
        const xls::SheetLayout layout = book->layout();
        int found = 0;
        for (const auto& cell : layout.cells)
            if (cell.row >= 3 && cell.column == 2) {
                QCOMPARE(cell.text, texts[cell.row - 3]);
                ++found;
            }
        // The count makes sure each text was found exactly once.
        QCOMPARE(found, texts.size());
        QCOMPARE(xlstest::structureFaults(target), QStringLiteral("ok"));
        const QString warnings = xlstest::convertWarnings(target);
        QVERIFY2(!warnings.contains("WARNING") && !warnings.contains("CRITICAL"),
                 qPrintable(warnings));
    }

    // Each row names how to damage the file and a part the error description must contain; the
    // empty part for a truncated file accepts any description.
    void badFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << "missing"
                                      << "找不到";
        QTest::newRow("empty file") << "empty"
                                    << "不是Excel 97-2003工作簿";
        QTest::newRow("text file") << "text"
                                   << "不是Excel 97-2003工作簿";
        QTest::newRow("truncated file") << "truncated"
                                        << "";
        QTest::newRow("no workbook stream") << "nostream"
                                            << "没有Excel工作簿数据";
        QTest::newRow("stream cut in a record") << "cutstream"
                                                << "损坏或被截断";
        QTest::newRow("sheet position wrong") << "position"
                                              << "位置错误";
        QTest::newRow("older Excel format") << "biff5"
                                            << "BIFF8";
        QTest::newRow("string table cut") << "sst"
                                          << "共享字符串表";
    }

    void badFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const QString path = dir_.filePath(QStringLiteral("bad-%1.xls").arg(kind));
        // Removed first, so a file from an earlier run cannot affect the case; the "missing" case
        // writes nothing after this.
        QFile::remove(path);
        // The workbook stream of the generated template, taken out of its OLE container; each
        // damaging case alters a copy and wraps it in a new container.
        const QByteArray good = xls::ole::read(shipped_).workbook;
        auto writeFile = [&](const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        auto writeStream = [&](const QByteArray& stream) {
            xls::ole::write(path, stream, nullptr);
        };
        if (kind == "empty") {
            writeFile({});
        } else if (kind == "text") {
            writeFile("序号,责任者\n1,办公室\n");
        } else if (kind == "truncated") {
            QFile f(shipped_);
            QVERIFY(f.open(QIODevice::ReadOnly));
            writeFile(f.readAll().left(3000));
        } else if (kind == "nostream") {
            // An OLE2 file holding something else.
            QByteArray other = good;
            // The stream is stored intact; only its directory name is changed afterwards.
            writeStream(other);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // The stream's name as the OLE directory stores it, in UTF-16LE with a zero byte after
            // each letter; the explicit length of 16 keeps the embedded zeros.
            const QByteArray name = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
            const qsizetype at = bytes.indexOf(name);
            QVERIFY(at > 0);
            // Replacing the first letter renames the entry "Xorkbook" without changing the file's
            // size, so the container has no stream of the expected name.
            bytes.replace(at, 2, QByteArray("X\0", 2));
            f.seek(0);
            f.write(bytes);
        } else if (kind == "cutstream") {
            // Keeps the first three fifths of the stream, so it ends partway through the records.
            writeStream(good.left(good.size() * 3 / 5));
        } else if (kind == "position") {
            QByteArray bad = good;
            // First occurrence of the record type bytes 0x85 0x00; at + 4 is the first byte after
            // the four-byte record header, the low byte of a sheet's stream position, so adding
            // one moves that position one byte on.
            const qsizetype at = bad.indexOf(QByteArray("\x85\x00", 2));
            QVERIFY(at > 0);
            bad[at + 4] = char(bad[at + 4] + 1);
            writeStream(bad);
        } else if (kind == "biff5") {
            QByteArray bad = good;
            // Byte 5 is the high byte of the version field in the first record, so the version no
            // longer reads as BIFF8.
            bad[5] = 0x05;
            writeStream(bad);
        } else if (kind == "sst") {
            QByteArray bad = good;
            // First occurrence of the record type bytes 0xFC 0x00; after the four-byte header and
            // two four-byte counts, at + 12 starts the first string's 16-bit character count.
            const qsizetype at = bad.indexOf(QByteArray("\xFC\x00", 2));
            QVERIFY(at > 0);
            // A string longer than the table holds.
            bad[at + 12] = char(0xFF);
            // The two bytes together give 0x7FFF, a count of 32767 characters, the same as
            // maxCellText.
            bad[at + 13] = char(0x7F);
            writeStream(bad);
        }
        // The failure must come from xls::Workbook::open itself; reaching the next line fails the
        // row.
        try {
            auto book = xls::Workbook::open(path);
            QFAIL("a bad file was opened");
        } catch (const xls::Error& e) {
            QVERIFY2(e.description().contains(expected), qPrintable(e.description()));
            // Besides the expected part, the description must contain a CJK ideograph, so each
            // message is in Chinese.
            QVERIFY2(e.description().contains(
                         QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
                     qPrintable(e.description()));
        }
        // Through the facade, the same failure is a report error.
        Spreadsheet app;
        QVERIFY_THROWS_EXCEPTION(ReportError, app.open(path));
        // A failed open leaves the Spreadsheet running, so it can still open another file.
        QVERIFY(app.running());
    }

    // Sheets are numbered from 1 and the shipped template has three, so 4 and 0 both fail; since
    // no sheet was activated, setCell throws as well.
    void missingWorksheet() {
        Spreadsheet app;
        app.open(shipped_);
        try {
            app.activateWorksheet(4);
            QFAIL("worksheet 4 was taken");
        } catch (const ReportError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("没有第4个工作表")),
                     qPrintable(e.description()));
        }
        QVERIFY_THROWS_EXCEPTION(ReportError, app.activateWorksheet(0));
        QVERIFY_THROWS_EXCEPTION(ReportError, app.setCell(4, 1, 1));
    }

    // Walks the facade through its states in order: a failed open leaves nothing open, saving over
    // the open template is refused, bad coordinates are refused, close ends cell writing, and quit
    // ends the Spreadsheet.
    void facadeSteps() {
        Spreadsheet app;
        QVERIFY(app.running());
        try {
            app.open(dir_.filePath(QStringLiteral("nowhere.xlt")));
            QFAIL("a missing template was opened");
        } catch (const ReportError& e) {
            QVERIFY(e.description().contains(QStringLiteral("找不到报表模板")));
        }
        // The open above failed, so there is no workbook to pick a sheet from.
        QVERIFY_THROWS_EXCEPTION(ReportError, app.activateWorksheet(1));
        app.open(shipped_);
        app.activateWorksheet(2);
        app.setCell(4, 1, 1);
        // The template itself is never written.
        const QByteArray before = fileHash(shipped_);
        // Saving onto the file that was opened must throw and leave it byte for byte as it was.
        QVERIFY_THROWS_EXCEPTION(ReportError, app.saveAs(shipped_));
        QCOMPARE(fileHash(shipped_), before);
        try {
            app.saveAs(dir_.filePath(QStringLiteral("no/such/folder/report.xls")));
            QFAIL("saved into a missing folder");
        } catch (const ReportError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("无法写入")),
                     qPrintable(e.description()));
        }
        // Rows count from 1 and columns stop at 256, so row 0 and column 257 both throw.
        QVERIFY_THROWS_EXCEPTION(ReportError, app.setCell(0, 1, 1));
        QVERIFY_THROWS_EXCEPTION(ReportError, app.setCell(1, 257, 1));
        app.close();
        // After close, cells can no longer be written, although the Spreadsheet still runs until
        // quit.
        QVERIFY_THROWS_EXCEPTION(ReportError, app.setCell(4, 1, 1));
        app.quit();
        QVERIFY(!app.running());
        // After quit, even opening the template is refused.
        QVERIFY_THROWS_EXCEPTION(ReportError, app.open(shipped_));
    }

    // Dates go in as date cells: a serial number under a date format, which xlrd takes for a
    // date and ssconvert shows as 2004-3-5; a text that looks like a date stays a text, and
    // framing the cells afterwards keeps their date format.
    void datesAreDateCells_data() { addEveryTemplate(); }

    void datesAreDateCells() {
        QFETCH(QString, templateName);
        TEMPLATE_OR_SKIP(source);
        const QList<QDate> dates{QDate(2004, 3, 5), QDate(2004, 12, 31), QDate(1999, 1, 9)};
        const QStringList shown{"2004-3-5", "2004-12-31", "1999-1-9"};
        const QString target =
            dir_.filePath(QStringLiteral("dates-%1.xls").arg(QString(templateName).remove('.')));
        {
            Spreadsheet app;
            app.open(source);
            app.activateWorksheet(1);
            for (int k = 0; k < dates.size(); ++k) {
                app.setCell(k + 4, 1, k + 1);
                app.setCell(k + 4, 3, shown[k]);
                // Column 6 gets a QDate, while column 3 of the same row gets the same date as
                // plain text.
                app.setCell(k + 4, 6, dates[k]);
            }
            // Frames rows 4 to 7 over columns 1 to 7, one row past the three dates.
            app.setBorders(4, 1, int(dates.size()) + 4, 7);
            app.saveAs(target);
        }
        const QJsonArray rows = xlstest::readBack(target)["sheets"][0]["cells"].toArray();
        for (int k = 0; k < dates.size(); ++k) {
            // Index 5 is sheet column 6, which holds the dates; index 2 is column 3, which holds
            // the texts.
            const QJsonArray date = rows[k + 3].toArray()[5].toArray();
            const QJsonArray text = rows[k + 3].toArray()[2].toArray();
            QCOMPARE(date[0].toInt(), 3); // xlrd's XL_CELL_DATE
            // The serial counts days from 1899-12-30, so 2004-3-5 must read as 38051.
            QCOMPARE(date[1].toDouble(), double(QDate(1899, 12, 30).daysTo(dates[k])));
            // The number format must contain a year code, which is what makes xlrd report the cell
            // as a date.
            QVERIFY2(date[2].toObject()["format"].toString().contains(QLatin1Char('y')),
                     qPrintable(date[2].toObject()["format"].toString()));
            // Framing after the write must keep the date format and add a style 1 line.
            QCOMPARE(date[2].toObject()["lines"].toArray()[0].toInt(), 1);
            QCOMPARE(text[0].toInt(), 1); // XL_CELL_TEXT
            QCOMPARE(text[1].toString(), shown[k]);
        }
        const QString warnings = xlstest::convertWarnings(target);
        QVERIFY2(!warnings.contains("WARNING") && !warnings.contains("CRITICAL"),
                 qPrintable(warnings));
        // Gnumeric's text export, values as their cells show them.
        QTemporaryDir tmp;
        const QString shownText = tmp.filePath(QStringLiteral("shown.txt"));
        // With format=preserve, ssconvert's text exporter writes each field as its cell displays
        // it, separated by commas.
        const auto r = xlstest::run(
            QStringLiteral("ssconvert"),
            {QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"), QStringLiteral("-O"),
             QStringLiteral("format=preserve separator=,"), target, shownText});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QFile f(shownText);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Line k + 3 is the k-th data row, and its sixth field must show the date as in shown,
        // without leading zeros, e.g. "2004-3-5".
        for (int k = 0; k < dates.size(); ++k)
            QVERIFY2(lines.value(k + 3).split(QLatin1Char(',')).value(5) == shown[k],
                     qPrintable(lines.value(k + 3)));
        QCOMPARE(xlstest::structureFaults(target), QStringLiteral("ok"));
        // The print shows the date as the workbook does.
        auto saved = xls::Workbook::open(target);
        saved->activate(1);
        const xls::SheetLayout layout = saved->layout();
        for (int k = 0; k < dates.size(); ++k) {
            bool found = false;
            for (const auto& c : layout.cells)
                if (c.row == k + 3 && c.column == 5) {
                    QCOMPARE(c.text, shown[k]);
                    found = true;
                }
            QVERIFY(found);
        }
    }

    // Formulas of a template made by Gnumeric show what they give over the rows written:
    // in the saved workbook's cached results (xlrd, ssconvert), as Gnumeric itself works
    // them out (ssconvert --recalc), and in the print. A function we do not evaluate keeps
    // its cached result in the print.
    void formulasShowFreshValues_data() {
        QTest::addColumn<QString>("templateName");
        QTest::newRow("from LibreOffice's") << "libreoffice.xlt";
        QTest::newRow("from Gnumeric's") << "gnumeric.xls";
    }

    void formulasShowFreshValues() {
        QFETCH(QString, templateName);
        TEMPLATE_OR_SKIP(fixture);
        // value is the expected result as text once the three rows below are written; evaluated
        // false marks a function whose cached result the print keeps.
        struct Case {
            const char* formula;
            const char* value; // after three rows were written
            bool evaluated = true;
        };
        // Worked values from the rows below: column E holds pages 5, 1 and 3, giving SUM 9,
        // AVERAGE 3, MIN 1, MAX 5, ROUND(9/7,2) 1.29 and 5*2+1-3/3 = 10; column F holds 2004-3-5
        // to 2004-3-7, two days apart.
        const std::vector<Case> cases = {
            {"=SUM(E4:E300)", "9"},
            {"=COUNT(A4:A300)", "3"},
            {"=COUNTA(G4:G300)", "2"},
            {"=\"共\"&COUNTA(B4:B300)&\"件\"", "共3件"},
            {"=AVERAGE(E4:E300)", "3"},
            {"=MIN(E4:E300)", "1"},
            {"=MAX(E4:E300)", "5"},
            {"=ROUND(SUM(E4:E6)/7,2)", "1.29"},
            {"=IF(COUNT(A4:A300)>2,\"多\",\"少\")", "多"},
            {"=LEN(B4)", "4"},
            {"=TEXT(F4,\"yyyy年m月d日\")", "2004年3月5日"},
            {"=E4*2+E5-E6/3", "10"},
            {"=A4&\"-\"&B4", "1-办公室1"},
            {"=TEXT(SUM(E4:E300),\"0.00\")", "9.00"},
            {"=IF(G5=\"\",\"空\",G5)", "空"},
            {"=MAX(F4:F300)-MIN(F4:F300)", "2"},
            {"=SUMPRODUCT(E4:E300)", "9", false},
        };
        const QString source =
            dir_.filePath(QStringLiteral("formulas-%1.xls").arg(QString(templateName).remove('.')));
        // Each extra argument is "row,10,formula" with row i + 1, and the checks below read column
        // 10 of that row back.
        QStringList args{QStringLiteral(MARROWIN_SOURCE_DIR "/tests/xls/withformulas.py"), fixture,
                         source, QStringLiteral("1")};
        for (size_t i = 0; i < cases.size(); ++i)
            args << QStringLiteral("%1,10,%2").arg(i + 1).arg(QString::fromUtf8(cases[i].formula));
        const auto made = xlstest::run(QStringLiteral("/usr/bin/python3"), args);
        QVERIFY2(made.exitCode == 0, made.err.constData());

        const QString target = source + QStringLiteral(".filled.xls");
        const int pages[3] = {5, 1, 3};
        // The empty remark in row 5 is why COUNTA(G4:G300) gives 2 and IF(G5="",...) gives 空.
        const char* remarks[3] = {"甲", "", "乙"};
        // Filled through xls::Workbook directly rather than the facade, so its layout() can be
        // read after saving.
        auto book = xls::Workbook::open(source);
        book->activate(1);
        for (int k = 1; k <= 3; ++k) {
            book->setNumber(k + 3, 1, k);
            book->setText(k + 3, 2, QStringLiteral("办公室%1").arg(k));
            book->setNumber(k + 3, 5, pages[k - 1]);
            // Dates 2004-3-5, 3-6 and 3-7 for k = 1 to 3, so TEXT(F4,...) gives 2004年3月5日.
            book->setDate(k + 3, 6, QDate(2004, 3, 4 + k));
            book->setText(k + 3, 7, QString::fromUtf8(remarks[k - 1]));
        }
        book->setBorders(4, 1, 7, 7);
        book->save(target);
        const xls::SheetLayout layout = book->layout();

        QString cached, recalculated;
        // cached receives ssconvert's CSV made from the stored results without recalculating, and
        // the conversion must produce no warning text.
        QCOMPARE(xlstest::convertWarnings(target, &cached), QString());
        {
            QTemporaryDir tmp;
            const QString csv = tmp.filePath(QStringLiteral("r.csv"));
            // With --recalc Gnumeric computes every formula itself, which gives an independent
            // result for each case.
            const auto r = xlstest::run(QStringLiteral("ssconvert"),
                                        {QStringLiteral("--recalc"), target, csv});
            QVERIFY2(r.exitCode == 0, r.err.constData());
            QFile f(csv);
            QVERIFY(f.open(QIODevice::ReadOnly));
            recalculated = QString::fromUtf8(f.readAll());
        }
        // Takes field 10 (section index 9) of the given one-based line and strips quotes around
        // it.
        auto column10 = [](const QString& csv, int row) {
            QString field =
                csv.split(QLatin1Char('\n')).value(row - 1).section(QLatin1Char(','), 9, 9);
            if (field.startsWith(QLatin1Char('"')))
                field = field.mid(1, field.size() - 2);
            return field;
        };
        const QJsonArray rows = xlstest::readBack(target)["sheets"][0]["cells"].toArray();
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // Formula i sits on sheet row i + 1; layout rows and columns are zero-based, hence row
            // - 1 and column 9.
            const int row = int(i) + 1;
            const QString want = QString::fromUtf8(c.value);
            const QString what = QString::fromUtf8(c.formula);
            QString printed;
            for (const auto& cell : layout.cells)
                if (cell.row == row - 1 && cell.column == 9)
                    printed = cell.text;
            QVERIFY2(column10(recalculated, row) == want,
                     qPrintable(what + QStringLiteral(": Gnumeric gives ") +
                                column10(recalculated, row)));
            // Gnumeric's recalculation must still give 9 for SUMPRODUCT, but the print keeps the
            // template's cached 0, and the cached-result checks are skipped.
            if (!c.evaluated) {
                // The print and the cached result stay as the template had them.
                QCOMPARE(printed, QStringLiteral("0"));
                continue;
            }
            QVERIFY2(printed == want, qPrintable(what + QStringLiteral(" prints ") + printed));
            QVERIFY2(
                column10(cached, row) == want,
                qPrintable(what + QStringLiteral(": ssconvert shows ") + column10(cached, row)));
            const QJsonValue xl = rows[row - 1].toArray()[9].toArray()[1];
            // xlrd returns numbers as doubles; 15 significant digits turn 9.0 into "9" and 1.29
            // into "1.29" for the text comparison.
            const QString fromXlrd =
                xl.isDouble() ? QString::number(xl.toDouble(), 'g', 15) : xl.toString();
            QVERIFY2(fromXlrd == want,
                     qPrintable(what + QStringLiteral(": xlrd reads ") + fromXlrd));
        }
        QCOMPARE(xlstest::structureFaults(target), QStringLiteral("ok"));
        // Every formula is marked for spreadsheet programs to calculate it on opening.
        const auto marks =
            xlstest::run(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(MARROWIN_SOURCE_DIR "/tests/xls/checkbiff.py"),
                          QStringLiteral("--recalc"), target});
        // Both the count of formulas and the count marked for calculation must equal the number of
        // cases, 17.
        QCOMPARE(QString::fromUtf8(marks.out).trimmed(),
                 QStringLiteral("formulas %1 marked %1").arg(cases.size()));
    }

    // Rows the report adds are tall enough for the Chinese text of their font, whatever
    // the template's default row height (Gnumeric's and LibreOffice's are 12.8 points).
    void addedRowsFitTheirFont_data() { addEveryTemplate(); }

    void addedRowsFitTheirFont() {
        QFETCH(QString, templateName);
        TEMPLATE_OR_SKIP(source);
        const QString target =
            dir_.filePath(QStringLiteral("rows-%1.xls").arg(QString(templateName).remove('.')));
        auto book = xls::Workbook::open(source);
        book->activate(1);
        for (int k = 1; k <= 3; ++k) {
            book->setNumber(k + 3, 1, k);
            // A long Chinese title in column 4 of rows 4 to 6, in the sheet's own fonts.
            book->setText(k + 3, 4, QStringLiteral("关于报送档案工作情况的通知"));
        }
        book->setBorders(4, 1, 7, 7);
        book->save(target);
        const xls::SheetLayout layout = book->layout();
        const QJsonObject sheet = xlstest::readBack(target)["sheets"][0].toObject();
        const QJsonArray rows = sheet["cells"].toArray();
        // Zero-based rows 3 to 6 are sheet rows 4 to 7: the three written rows and the framed row
        // after them.
        for (int r = 3; r <= 6; ++r) {
            int font = 0; // the largest font of the row, twips
            for (const auto& cell : rows[r].toArray())
                font = std::max(font, cell.toArray()[2].toObject()["font"].toArray()[1].toInt());
            const int height = sheet["rowHeights"].toObject()[QString::number(r)].toInt();
            // A row must be at least 1.4 times its largest font: a 240-twip (12 point) font needs
            // at least 336 twips.
            QVERIFY2(height * 100 >= font * 140,
                     qPrintable(QStringLiteral("row %1: %2 twips for a %3-twip font")
                                    .arg(r + 1)
                                    .arg(height)
                                    .arg(font)));
            QCOMPARE(layout.rowHeights[size_t(r)], height); // the print takes the same height
        }
        QString csv;
        QCOMPARE(xlstest::convertWarnings(target, &csv), QString());
    }
};

// Runs the tests without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestXlsWorkbook)
#include "tst_xlsworkbook.moc"
