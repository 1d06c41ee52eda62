// Lending and archiving over a large catalogue: 100,000 loans and 100,000 incoming
// documents. Opening jygl, choosing a tab, and a confirmed batch of 1,000 documents in swgd.

#include "archiving/archiving.h"
#include "bench/common/catalogue_fill.h"
#include "lending/lending.h"
#include "lending/loanregisters.h"
#include "app/testing.h"
#include "store/connection.h"
#include "store/recordset.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Refills three catalogue tables and times four things: the two record-set queries of jygl's load
// run alone, opening jygl, switching it back to its first tab, and a batch click in swgd answered
// Yes. Each action runs kRuns times, and a Figure keeps the best and worst wall time and the best
// processor time. After every run the grids' row counts and the messages shown are checked; a
// mismatch prints them and exits with 1.
constexpr int kLoans = 100000;
constexpr int kDocuments = 100000;
constexpr int kBatch = 1000;
constexpr int kRuns = 3;
// Run n uses kBatchUnits[n], so kRuns must not exceed the number of units (here 3 and 3).
const QStringList kBatchUnits = {QStringLiteral("基建处"), QStringLiteral("保卫处"),
                                 QStringLiteral("后勤处")};

// The bulk comes from the shared generator; the batch units (names it does not use) hold
// kBatch documents of 2004 each, so each batch selects from the whole table.
void fillCatalogue() {
    auto c = store::openCatalogue();
    // The tables are emptied first so the row counts checked later are exact.
    for (const char* t : {"文件收文库", "归档库", "借阅记录库"})
        c->execute(QStringLiteral("delete * from ") + QString::fromUtf8(t));
    // 1,000 × 3 = 3,000 batch rows, so the generator adds 97,000 and the table holds exactly
    // kDocuments, as the check on jygl's item grid expects.
    const int batchRows = kBatch * int(kBatchUnits.size());
    bench::fillDocuments(*c, QStringLiteral("文件收文库"), kDocuments - batchRows);
    bench::fillLoans(*c, kLoans);
    // One transaction around all 3,000 inserts, committed after the loop.
    c->beginTransaction();
    for (int i = 1; i <= batchRows; ++i) {
        // i % 300 days past 1 January keeps every issue date inside 2004, the year typed into
        // Text1 later.
        const QDate issued = QDate(2004, 1, 1).addDays(i % 300);
        // %1 is i, used twice. Then %2 is the unit, with i = 1..1000 giving 基建处, 1001..2000 保卫处
        // and 2001..3000 后勤处. %3 is the issue date, %4 is i % 40 + 1 (twice), %5 is i % 300
        // (twice) and %6 is three days after issue.
        c->execute(QStringLiteral("insert into 文件收文库 values ('S2004-B%1','2004','%2',"
                                  "'文[2004]%1号','关于第%1项工作的通知','%3','%4','永久','秘密',"
                                  "'1','2','%5','1','%4','%5','%6','备注')")
                       .arg(i)
                       .arg(kBatchUnits[(i - 1) / kBatch], issued.toString(Qt::ISODate))
                       .arg(i % 40 + 1)
                       .arg(i % 300)
                       .arg(issued.addDays(3).toString(Qt::ISODate)));
    }
    c->commit();
}

// Wall-clock figures, and the process's processor time beside them: on a shared machine
// the latter tells what the action itself costs.
struct Figure {
    // Start values make the first add replace them. cpuBest is a separate minimum and may come
    // from a different run than best.
    double best = 1e9;
    double worst = 0;
    double cpuBest = 1e9;
    void add(double s, double cpu) {
        best = std::min(best, s);
        worst = std::max(worst, s);
        cpuBest = std::min(cpuBest, cpu);
    }
};

double cpuSeconds() {
    timespec t;
    // Counts this process only, not child processes.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void measure(Figure& f, const std::function<void()>& action) {
    QElapsedTimer timer;
    const double cpu = cpuSeconds();
    timer.start();
    action();
    // Inside the timing, so work the action posts to the event loop is counted as well.
    QApplication::processEvents();
    f.add(timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu);
}

void print(const char* what, const Figure& f, double goal) {
    // The goal is met only when the best run is strictly below it.
    std::printf("%-44s best %.3f s, worst %.3f s of %d (goal < %.1f s) %s; processor %.3f s\n",
                what, f.best, f.worst, kRuns, goal, f.best < goal ? "met" : "MISSED", f.cpuBest);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    app::setCurrentUser(QStringLiteral("管理员"));
    fillCatalogue();

    // The record-set layer's share: the two queries of the window's load, run alone.
    Figure queries;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh connection each run, opened outside the timing; both record sets are destroyed
        // inside it, at the end of the lambda.
        auto c = store::openCatalogue();
        measure(queries, [&] {
            store::Recordset loans, items;
            loans.open(QString::fromUtf8(lending::kLoanQuery), *c);
            items.open(lending::loanRegisters().constFirst().itemQuery, *c);
        });
    }

    Figure open, tab;
    for (int run = 0; run < kRuns; ++run) {
        // The previous run's dialog is destroyed at the end of its loop iteration, outside the
        // timing.
        std::unique_ptr<QDialog> jygl;
        measure(open, [&] {
            jygl.reset(lending::createJygl(nullptr));
            jygl->show();
        });
        auto* tabs = jygl->findChild<QTabBar*>(QStringLiteral("TabStrip1"));
        // Moving to tab 1 untimed makes the timed switch to 0 a real change; QTabBar signals
        // nothing when the index is already current.
        tabs->setCurrentIndex(1);
        // Back to the incoming register: 100,000 items.
        measure(tab, [&] { tabs->setCurrentIndex(0); });
        const int loans =
            jygl->findChild<QTableView*>(QStringLiteral("DataGrid1"))->model()->rowCount();
        const int items =
            jygl->findChild<QTableView*>(QStringLiteral("DataGrid2"))->model()->rowCount();
        if (loans != kLoans || items != kDocuments || !env.messages.isEmpty()) {
            std::fprintf(stderr, "jygl shows %d loans and %d items: %s\n", loans, items,
                         qPrintable(env.messageTexts().join(QLatin1Char('|'))));
            return 1;
        }
    }

    Figure batch;
    for (int run = 0; run < kRuns; ++run) {
        // Each run opens a new swgd, but archived rows stay in the table, so DataGrid2 should hold
        // 1,000, then 2,000, then 3,000 rows.
        std::unique_ptr<QDialog> swgd(archiving::createSwgd(nullptr));
        swgd->show();
        swgd->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("2004"));
        swgd->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(kBatchUnits[run]);
        // Cleared messages and a prepared Yes: after the click, exactly one message is expected.
        env.clearMessages();
        env.answer(app::Answer::Yes);
        auto* command1 = swgd->findChild<QPushButton*>(QStringLiteral("Command1"));
        measure(batch, [&] { command1->click(); });
        const int archived =
            swgd->findChild<QTableView*>(QStringLiteral("DataGrid2"))->model()->rowCount();
        if (env.messages.size() != 1 || archived != kBatch * (run + 1)) {
            std::fprintf(stderr, "the batch moved %d rows: %s\n", archived,
                         qPrintable(env.messageTexts().join(QLatin1Char('|'))));
            return 1;
        }
    }

    print("jygl opened (100,000 loans, 100,000 items)", open, 0.5);
    std::printf(
        "  of which its two queries in the record-set layer: best %.3f s; processor %.3f s\n",
        queries.best, queries.cpuBest);
    print("tab 文件收文 chosen (100,000 items)", tab, 0.3);
    print("swgd batch of 1,000 confirmed", batch, 1.0);
    return 0;
}
