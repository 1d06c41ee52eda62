// The incoming register over 100,000 documents: opening swsj until its grid is shown,
// saving an edited row (which re-queries), and a find with "包含".

#include "bench/common/catalogue_fill.h"
#include "registers/registers.h"
#include "registers/registerwindow.h"
#include "search/frmsql.h"
#include "app/testing.h"
#include "store/connection.h"
#include "store/recordset.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Fills 文件收文库 with 100,000 documents and times several actions on swsj: opening it, its query
// alone, saving an edited row, a find answered through FrmSql, the record-set filter alone, and
// FrmSql alone. A Figure runs each action through seconds() and keeps the best and worst wall time
// and the best processor time. A failed check is only printed, and the program returns 0 in every
// case.
constexpr int kDocuments = 100000;
constexpr int kRuns = 3;

// Processor time of this process alone.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Wall time of an action; cpu receives the processor time it took, which a busy shared
// machine does not inflate.
double seconds(const std::function<void()>& action, double* cpu = nullptr) {
    // The processor time is read before the timer starts, and the pending events are handled
    // inside the timing.
    const double cpuStart = cpuNow();
    QElapsedTimer timer;
    timer.start();
    action();
    QApplication::processEvents();
    if (cpu)
        *cpu = cpuNow() - cpuStart;
    return timer.nsecsElapsed() / 1e9;
}

struct Figure {
    double best = 1e9;
    double worst = 0;
    double cpuBest = 1e9;
    void add(const std::function<void()>& action) {
        double cpu = 0;
        const double s = seconds(action, &cpu);
        best = std::min(best, s);
        worst = std::max(worst, s);
        cpuBest = std::min(cpuBest, cpu);
    }
};

void print(const char* what, const Figure& f, double goal) {
    // A goal is met only when the best run is strictly below it.
    std::printf("%-46s best %.3f s, worst %.3f s of %d, processor %.3f s (goal < %.3f s) %s\n",
                what, f.best, f.worst, kRuns, f.cpuBest, goal, f.best < goal ? "met" : "MISSED");
}

std::unique_ptr<registers::RegisterWindow> openSwsj() {
    // static_cast does no check; it relies on createSwsj returning a RegisterWindow. The
    // unique_ptr takes ownership.
    std::unique_ptr<registers::RegisterWindow> w(
        static_cast<registers::RegisterWindow*>(registers::createSwsj(nullptr)));
    w->show();
    return w;
}

template <typename T> T* child(QWidget* w, const QString& name) {
    return w->findChild<T*>(name);
}

// Answers the query builder: 文件标题名 包含 the value.
void answerContains(const QString& value) {
    // A zero-delay timer fires once the event loop runs, here inside the modal FrmSql opened by
    // the timed click. Anything other than a FrmSql is left untouched.
    QTimer::singleShot(0, [value] {
        auto* d = qobject_cast<FrmSql*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Field and operator are chosen by position, so they follow the order in which FrmSql
        // fills these boxes.
        child<QComboBox>(d, "CboField")->setCurrentIndex(4);
        child<QComboBox>(d, "Combo1")->setCurrentIndex(0);
        child<QLineEdit>(d, "TxtSQL")->setText(value);
        child<QPushButton>(d, "CmdSql(0)")->click();
    });
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, which is when the platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    app::testing::TestEnv env(MARROWIN_SHIPPED_DIR);
    {
        // The block closes this connection before any window opens.
        auto c = store::openCatalogue();
        c->execute(QStringLiteral("delete * from 文件收文库"));
        bench::fillDocuments(*c, QStringLiteral("文件收文库"), kDocuments);
    }
    std::printf("swsj over %d incoming documents\n", kDocuments);

    Figure open;
    for (int run = 0; run < kRuns; ++run) {
        std::unique_ptr<registers::RegisterWindow> w;
        // The window is destroyed at the end of each iteration, outside the timing.
        open.add([&] { w = openSwsj(); });
        if (w->recordset()->recordCount() != kDocuments)
            std::printf("  wrong row count %d\n", w->recordset()->recordCount());
    }
    print("open swsj until the grid is shown", open, 0.5);
    Figure query;
    for (int run = 0; run < kRuns; ++run) {
        auto c = store::openCatalogue();
        store::Recordset rs;
        // Runs the window's own query on a fresh connection; the record set is closed outside the
        // timing.
        query.add([&] { rs.open(registers::swsjSettings().query, *c); });
    }
    print("  of which the record set's query", query, 0.5);

    Figure save;
    Figure find;
    Figure filter;
    {
        auto w = openSwsj();
        for (int run = 0; run < kRuns; ++run) {
            // A different row each run: 50,000, 50,001 and 50,002.
            w->recordset()->setAbsolutePosition(kDocuments / 2 + run);
            child<QPushButton>(w.get(), "cmddep(1)")->click();
            child<QLineEdit>(w.get(), "txt1(3)")->setText(QStringLiteral("改过的标题%1").arg(run));
            // Only the save click is timed; the edit mode and the typed title are set up
            // beforehand.
            save.add([&] { child<QPushButton>(w.get(), "cmdact(0)")->click(); });
            // A successful save leaves edit mode and shows no message.
            if (w->isEditing() || !env.messages.isEmpty())
                std::printf("  save failed: %s\n", qPrintable(env.messageTexts().join('|')));
        }
        for (int run = 0; run < kRuns; ++run) {
            answerContains(QStringLiteral("通知"));
            find.add([&] { child<QPushButton>(w.get(), "cmddep(2)")->click(); });
            if (!w->isFiltered())
                std::printf("  find did not filter\n");
            // Clearing again is an empty find.
            QTimer::singleShot(0, [] {
                if (auto* d = QApplication::activeModalWidget())
                    child<QPushButton>(d, "CmdSql(0)")->click();
            });
            child<QPushButton>(w.get(), "cmddep(2)")->click();
        }
        store::Recordset* rs = w->recordset();
        for (int run = 0; run < kRuns; ++run) {
            // Only setting the filter is timed; clearing it again is not.
            filter.add([&] { rs->setFilter(QStringLiteral("文件标题名 like '*通知*'")); });
            rs->setFilter(QString());
        }
    }
    print("save an edited row (re-queries)", save, 0.5);
    print("find 包含, from the click to the filtered grid", find, 0.05);
    print("  of which the filter on the record set", filter, 0.05);
    Figure dialog;
    for (int run = 0; run < kRuns; ++run) {
        answerContains(QStringLiteral("通知"));
        // Answered by the same zero-delay timer as the find.
        dialog.add([&] { search::askCondition(nullptr, QStringLiteral("文件收文库"), 17); });
    }
    print("  of which FrmSql over the table", dialog, 0.05);
    return 0;
}
