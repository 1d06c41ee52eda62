// A 10,000-row incoming report, from the click on "导出Excel报表" to its message.

#include "bench/common/catalogue_fill.h"
#include "reports/reportwindows.h"
#include "app/testing.h"
#include "store/connection.h"
#include "store/recordset.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <memory>

namespace {

// The report's year and responsible-office filter must pick exactly this many rows, and main
// checks that before any timing; fillIncoming writes twice as many rows so that the selection has
// other rows to skip.
constexpr int kRows = 10000;
// The goal is compared with the best of the runs and printed as met or MISSED only; the program
// still exits with 0 when it is missed.
constexpr double kGoalSeconds = 0.5;

// The report's rows and as many of other years, realistic text from the shared generator.
void fillIncoming(int rows) {
    auto connection = store::openCatalogue();
    // The table is emptied first so that the row counts below are exact and do not depend on an
    // earlier run.
    connection->execute(QStringLiteral("delete * from 文件收文库"));
    bench::fillDocuments(*connection, QStringLiteral("文件收文库"), 2 * rows);
    // The first kRows rowids get the year and responsible office the report selects, for example
    // 10,000 of the 20,000 generated rows.
    connection->execute(QStringLiteral("update 文件收文库 set 年度='2004', 责任者='办公室' "
                                       "where rowid in (select rowid from 文件收文库 limit %1)")
                            .arg(rows));
    // All other rows get another year, so the report's year filter excludes them whatever
    // responsible office the generator gave them.
    connection->execute(QStringLiteral("update 文件收文库 set 年度='2003' where rowid not in "
                                       "(select rowid from 文件收文库 limit %1)")
                            .arg(rows));
}

// The database's share: the selection opened and every reported field read.
double selectionSeconds() {
    // The timer is started before the connection is opened, so opening it counts toward the
    // database's share.
    QElapsedTimer timer;
    timer.start();
    auto connection = store::openCatalogue();
    store::Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 where 年度 ='2004' and 责任者='办公室'  "
                           "Order by 发文时间"),
            *connection);
    const QStringList columns{"责任者", "文号", "文件标题名", "文件页数", "发文时间", "备注"};
    // Summing the text lengths makes every read matter; a total of zero means nothing was
    // selected.
    qsizetype chars = 0;
    for (int i = 0, n = rs.recordCount(); i < n; ++i) {
        for (const QString& c : columns)
            chars += rs.value(c).toString().size();
        rs.moveNext();
    }
    rs.close();
    // A value of -1 stands for an empty selection, and it is printed as it is.
    return chars > 0 ? timer.nsecsElapsed() / 1e9 : -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    fillIncoming(kRows);

    // The dialog has no parent, so the unique_ptr alone owns it and deletes it at the end of main.
    std::unique_ptr<QDialog> window(reports::createSwbb(nullptr));
    window->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("2004"));
    window->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(QStringLiteral("办公室"));
    auto* exportButton = window->findChild<QPushButton*>(QStringLiteral("Command4"));

    // The report's own filter without the ordering, counted once before timing, so that a wrong
    // fill stops the run instead of timing the wrong amount of work.
    const int selected = [] {
        auto connection = store::openCatalogue();
        store::Recordset rs;
        rs.open(QStringLiteral("select * from 文件收文库 where 年度 ='2004' and 责任者='办公室'"),
                *connection);
        return rs.recordCount();
    }();
    if (selected != kRows) {
        std::fprintf(stderr, "the report would hold %d rows, not %d\n", selected, kRows);
        return 1;
    }

    // Starting at 1e9 means the first run always replaces it.
    double best = 1e9;
    double worst = 0;
    constexpr int kRuns = 3;
    for (int run = 0; run < kRuns; ++run) {
        // The messages are cleared on every run, so the check for exactly one message applies to
        // this run alone.
        env.clearMessages();
        QElapsedTimer timer;
        double atMessage = -1;
        // Each message overwrites the time, and answering Ok lets the export go on without waiting
        // for a person; the time kept is that of the last message.
        app::setMessageHandler([&](const app::MessageRequest& r) {
            atMessage = timer.nsecsElapsed() / 1e9;
            env.messages.append(r);
            return app::Answer::Ok;
        });
        timer.start();
        // The export runs inside click(), so the handler has already been called by the time it
        // returns.
        exportButton->click();
        if (env.messages.size() != 1 || atMessage < 0) {
            std::fprintf(stderr, "the report did not end in one message\n");
            return 1;
        }
        // Only this exact success text counts; any other message is printed as the failure.
        if (env.messages[0].text != QStringLiteral("报表已新生成在本系统安装目录下!")) {
            std::fprintf(stderr, "the report failed: %s\n", qPrintable(env.messages[0].text));
            return 1;
        }
        best = std::min(best, atMessage);
        worst = std::max(worst, atMessage);
    }
    // Keeps the largest .xls file in the test folder, or 0 if there is none.
    qint64 size = 0;
    for (const QFileInfo& f : QDir(env.dir()).entryInfoList({QStringLiteral("*.xls")}))
        size = std::max(size, f.size());
    // This runs after the report runs, so the selection may find warm caches.
    const double selection = selectionSeconds();
    std::printf("incoming report, %d rows, click to message: best %.3f s, worst %.3f s of %d "
                "(goal < %.1f s) %s; workbook %lld bytes; "
                "the selection alone %.3f s\n",
                kRows, best, worst, kRuns, kGoalSeconds, best < kGoalSeconds ? "met" : "MISSED",
                static_cast<long long>(size), selection);
    return 0;
}
