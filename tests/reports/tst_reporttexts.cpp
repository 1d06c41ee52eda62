// The selection texts and export names of the report windows, without a database.

#include "reports/reportrun.h"
#include "reports/reportsettings.h"
#include "app/testing.h"

#include <QFile>
#include <QLocale>
#include <QTest>

using namespace reports;

class ReportTexts : public QObject {
    Q_OBJECT
private slots:
    // The Chinese locale is the default for the whole case, so the dates in export names and the
    // stamp use its short form. exportNames switches the locale per row and puts this one back.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

    void selections_data();
    void selections();
    void exportNames_data();
    void exportNames();
    void secondExportKeepsTheFirst();
    void stampIsShortDateAndLongTime();
};

// Each row pairs a built selection with the exact SQL expected, blanks included. swbb has two
// spaces before "Order by" on both paths. fwbb has only one on export and two on print.
void ReportTexts::selections_data() {
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    const auto ex = ReportPath::Export;
    const auto pr = ReportPath::Print;
    const QString year = QStringLiteral("2004");
    const QString unit = QStringLiteral("办公室");
    QTest::newRow("swbb export, two blanks")
        << documentSelection(swbbSettings(), year, unit, ex)
        << QStringLiteral("select * from 文件收文库 where 年度 ='2004' and 责任者='办公室'  "
                          "Order by 发文时间");
    QTest::newRow("swbb print, two blanks")
        << documentSelection(swbbSettings(), year, unit, pr)
        << QStringLiteral("select * from 文件收文库 where 年度 ='2004' and 责任者='办公室'  "
                          "Order by 发文时间");
    QTest::newRow("fwbb export, one blank")
        << documentSelection(fwbbSettings(), year, unit, ex)
        << QStringLiteral("select * from 文件发文库 where 年度 ='2004' and 责任者='办公室' "
                          "Order by 发文时间");
    QTest::newRow("fwbb print, two blanks")
        << documentSelection(fwbbSettings(), year, unit, pr)
        << QStringLiteral("select * from 文件发文库 where 年度 ='2004' and 责任者='办公室'  "
                          "Order by 发文时间");
    // A single quote in the year or unit is doubled so it stays inside the literal: 20'4 becomes
    // '20''4'.
    QTest::newRow("quotes cannot end the literal")
        << documentSelection(swbbSettings(), QStringLiteral("20'4"), QStringLiteral("O'Neil"), ex)
        << QStringLiteral("select * from 文件收文库 where 年度 ='20''4' and 责任者='O''Neil'  "
                          "Order by 发文时间");
    // Four underscores, LIKE's single-character wildcard, follow the year. So '2004____' matches
    // only values of exactly eight characters that begin with 2004.
    QTest::newRow("htbb, four wildcards")
        << contractSelection(year)
        << QStringLiteral(
               "select * from 合同协议库 where 签订日期 like '2004____' Order by 签订日期");
    QTest::newRow("htbb quote")
        << contractSelection(QStringLiteral("2'04"))
        << QStringLiteral(
               "select * from 合同协议库 where 签订日期 like '2''04____' Order by 签订日期");
    // The three volume keys bind to 全宗号, 案卷目录号 and 案卷号 in that order; the quoted second key "2'"
    // becomes '2'''.
    QTest::newRow("gdbb by volume")
        << archiveVolumeSelection(QStringLiteral("1"), QStringLiteral("2'"), QStringLiteral("3"))
        << QStringLiteral("select * from 归档库 where 全宗号 ='1' and 案卷目录号 ='2''' and "
                          "案卷号 ='3' Order by 发文时间");
    // Selection by item filters on year, unit and 保管期限, each quoted the same way.
    QTest::newRow("gdbb by item")
        << archiveItemSelection(year, unit, QStringLiteral("永'久"))
        << QStringLiteral("select * from 归档库 where 年度 ='2004' and 责任者='办公室' and "
                          "保管期限='永''久' Order by 发文时间");
}

void ReportTexts::selections() {
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

// Each expected name is the parts joined, then the environment's date in short form with its
// separators made file-safe, then the suffix from the settings. In the Chinese locale that is
// 2004-3-5. A "/" in a part becomes "-", and so does the ":" in "a:b" in the last row.
void ReportTexts::exportNames_data() {
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    const QLocale zh(QLocale::Chinese, QLocale::China);
    QTest::newRow("outgoing") << QStringList{"2004", "办公室"} << fwbbSettings().params.suffix << zh
                              << QStringLiteral("2004办公室2004-3-5发文报表.xls");
    QTest::newRow("incoming") << QStringList{"2004", "办公室"} << swbbSettings().params.suffix << zh
                              << QStringLiteral("2004办公室2004-3-5收文报表.xls");
    QTest::newRow("unit holding a slash")
        << QStringList{"2004", "办公室/一科"} << fwbbSettings().params.suffix << zh
        << QStringLiteral("2004办公室-一科2004-3-5发文报表.xls");
    // Contract reports have one leading part, a signing date such as "20040301", straight before
    // the date.
    QTest::newRow("contract date first")
        << QStringList{"20040301"} << contractReportParams().suffix << zh
        << QStringLiteral("200403012004-3-5合同协议报表.xls");
    QTest::newRow("archive") << QStringList{"2003", "一科"} << archiveReportParams().suffix << zh
                             << QStringLiteral("2003一科2004-3-5文件归档报表.xls");
    QTest::newRow("a date form with slashes and a colon")
        << QStringList{"2004", "a:b"} << fwbbSettings().params.suffix << QLocale(QLocale::C)
        << QStringLiteral("2004a-b") +
               app::safeFileName(QLocale::c().toString(QDate(2004, 3, 5), QLocale::ShortFormat)) +
               QStringLiteral("发文报表.xls");
}

// The row's locale is the default only around exportFileName. It is restored before any QCOMPARE,
// because a failing compare returns at once and would otherwise leave the locale set for later
// rows and tests.
void ReportTexts::exportNames() {
    QFETCH(QStringList, parts);
    QFETCH(QString, suffix);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    app::testing::TestEnv env;
    QLocale::setDefault(locale);
    const QString name = exportFileName(parts, suffix);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QCOMPARE(name, expected);
    // The name must be a bare file name, since freeExportPath joins it to the export folder.
    QVERIFY(!name.contains(QLatin1Char('/')));
    // With no file of that name yet, freeExportPath returns the name unchanged, placed in the
    // environment's folder.
    QCOMPARE(freeExportPath(name), env.path(name));
}

// When the name is taken, freeExportPath inserts "(n)" before ".xls". It starts at 2 and moves to
// the next number while that file exists too.
void ReportTexts::secondExportKeepsTheFirst() {
    app::testing::TestEnv env;
    const QString name = QStringLiteral("2004办公室2004-3-5发文报表.xls");
    // touch leaves an empty file at the path, which is enough to make the name count as taken.
    auto touch = [](const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    touch(env.path(name));
    QCOMPARE(freeExportPath(name), env.path(QStringLiteral("2004办公室2004-3-5发文报表(2).xls")));
    touch(env.path(QStringLiteral("2004办公室2004-3-5发文报表(2).xls")));
    QCOMPARE(freeExportPath(name), env.path(QStringLiteral("2004办公室2004-3-5发文报表(3).xls")));
}

void ReportTexts::stampIsShortDateAndLongTime() {
    app::testing::TestEnv env;
    // The stamp joins the environment's date, written with slashes, and its time to the second
    // with a dash: 2004/3/5-14:23:05.
    QCOMPARE(reportStamp(), QStringLiteral("2004/3/5-14:23:05"));
}

QTEST_GUILESS_MAIN(ReportTexts)
#include "tst_reporttexts.moc"
