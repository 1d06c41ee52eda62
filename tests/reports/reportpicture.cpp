// Exports a sample incoming report for people to look at, converted by reportpicture.sh to
// a picture as a spreadsheet program shows it; with a folder given, pictures of the four
// report windows are saved there too. With --contracts PDF it instead exports a contract
// report of 75 contracts and writes the pages the program prints into PDF. Not a test.

#include "app/chinese.h"
#include "app/testing.h"
#include "reportfixture.h"
#include "reports/reportwindows.h"
#include "reports/sheetprinter.h"
#include "reports/xls/workbook.h"
#include "tests/common/pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <memory>

namespace {

// 75 contracts of 2004 through htbb's export, the workbook's contract sheet printed to PDF.
int printContracts(app::testing::TestEnv& env, const QString& pdf) {
    // The five names repeat by i % 5, so each one is used fifteen times across the 75 contracts.
    const QStringList names{"办公楼维修工程施工合同", "档案密集架采购合同", "物业服务委托协议",
                            "计算机设备维护保养合同", "档案数字化加工服务协议"};
    // The signing date is 2004 followed by a two-digit month 1 + i / 7 and a two-digit day 1 + i %
    // 28. For example, i = 30 gives month 05 and day 03, so "20040503". The last contract, i = 74,
    // falls in month 11. The remark is set only where i % 3 is zero; the other contracts get an
    // empty one.
    for (int i = 0; i < 75; ++i)
        reporttest::addContract({QStringLiteral("H2004-%1").arg(i + 1),
                                 QStringLiteral("县政合〔2004〕%1号").arg(i + 1),
                                 names[i % names.size()], QStringLiteral("县人民政府办公室"),
                                 QStringLiteral("某某建筑工程有限公司"),
                                 QStringLiteral("2004%1%2")
                                     .arg(1 + i / 7, 2, 10, QLatin1Char('0'))
                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                                 i % 3 ? QString() : QStringLiteral("正本存档，副本两份")});
    // The window has no parent, so the unique_ptr deletes it when the function returns.
    std::unique_ptr<QDialog> window(reports::createHtbb(nullptr));
    // Typing the year into Text1 and clicking Command2 exports the report into env.dir(). The
    // check below then expects exactly one .xls file there.
    window->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("2004"));
    window->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    const QStringList made = QDir(env.dir()).entryList({QStringLiteral("*.xls")}, QDir::Files);
    // No workbook, or more than one, means the export did not yield a single report. The messages
    // the environment collected are printed to show why.
    if (made.size() != 1) {
        std::fprintf(stderr, "no report: %s\n", qPrintable(env.messageTexts().join("; ")));
        return 1;
    }
    auto book = xls::Workbook::open(QDir(env.dir()).filePath(made[0]));
    // Sheet 2 is made current before its layout is taken, so the PDF pages come from that sheet.
    // The layout gets the bare file name, not the full path.
    book->activate(2);
    xls::SheetLayout layout = book->layout();
    layout.fileName = made[0];
    // printSheetToPdf returns the number of pages it wrote, and that count is echoed to stdout.
    const int pages = reports::printSheetToPdf(layout, pdf);
    std::printf("%s: %d pages\n", qPrintable(pdf), pages);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    app::useChineseTexts(application);
    // With no target argument the tool prints its usage and exits with 2. Export and copy failures
    // return 1 instead.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORKBOOK [FOLDER]\n", argv[0]);
        return 2;
    }
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    // --contracts is recognised only with exactly one further argument, the PDF path. Given alone,
    // argc is 2, so the check fails and "--contracts" is treated as the workbook target.
    if (argc == 3 && QByteArray(argv[1]) == "--contracts")
        return printContracts(env, QString::fromLocal8Bit(argv[2]));
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString unit = QStringLiteral("办公室");
    const QStringList titles{"关于做好档案整理工作的通知", "关于年度考核的安排", "会议纪要",
                             "关于调整办公用房的请示", "工作简报第三期"};
    // Five incoming documents dated QDate(2004, 1 + 2i, 3 + i), running from 2004-01-03 at i = 0
    // to 2004-09-07 at i = 4. Pages are 2 + i, and the remark "存档" goes only on even i.
    for (int i = 0; i < titles.size(); ++i)
        reporttest::addDocument(QStringLiteral("文件收文库"),
                                {QStringLiteral("S2004-%1").arg(i + 1), "2004", unit,
                                 QStringLiteral("办[2004]%1号").arg(i + 1), titles[i],
                                 QDate(2004, 1 + 2 * i, 3 + i).toString(Qt::ISODate),
                                 QString::number(2 + i), i % 2 ? "" : "存档"});
    // Same flow as for contracts: the year goes in Text2, the unit is typed into Combo1's edit
    // text, and Command4 exports.
    std::unique_ptr<QDialog> window(reports::createSwbb(nullptr));
    window->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("2004"));
    window->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(unit);
    window->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
    const QStringList made = QDir(env.dir()).entryList({QStringLiteral("*.xls")}, QDir::Files);
    if (made.size() != 1) {
        std::fprintf(stderr, "no report: %s\n", qPrintable(env.messageTexts().join("; ")));
        return 1;
    }
    // The old target is removed first because QFile::copy refuses to overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(QDir(env.dir()).filePath(made[0]), target)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(target));
        return 1;
    }
    std::printf("%s\n", qPrintable(target));
    if (argc > 2) {
        // Pictures are written only when a folder is given. Each window is shown and events are
        // processed before grab(), so the picture has the laid-out, painted window.
        pictures::folder() = QString::fromLocal8Bit(argv[2]);
        const struct {
            const char* name;
            QDialog* (*create)(QWidget*);
        } windows[] = {{"swbb", reports::createSwbb},
                       {"fwbb", reports::createFwbb},
                       {"htbb", reports::createHtbb},
                       {"gdbb", reports::createGdbb}};
        for (const auto& w : windows) {
            std::unique_ptr<QDialog> d(w.create(nullptr));
            d->show();
            QApplication::processEvents();
            pictures::save(d->grab(), QString::fromLatin1(w.name));
        }
    }
    return pictures::exitCode();
}
