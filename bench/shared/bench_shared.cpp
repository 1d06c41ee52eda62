// The incoming register over 100,000 documents on a shared catalogue: opening swsj from
// the PostgreSQL server beside opening it from the encrypted file, saving an edited row,
// and as the peer, psql copying the same query's rows out. Needs the server the test
// command starts (scripts/with-postgresql sets MARROWIN_TEST_PG).

#include "app/testing.h"
#include "bench/common/catalogue_fill.h"
#include "registers/registers.h"
#include "registers/registerwindow.h"
#include "registers/settings.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/recordset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// openSeconds expects the register to hold exactly this many rows.
constexpr int kDocuments = 100000;
constexpr int kRuns = 3;

// Runs the action kRuns times and returns the fastest. Pending events are processed inside each
// timing, so work the action queues is counted too.
double best(const std::function<void()>& action) {
    double fastest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        action();
        QApplication::processEvents();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e9);
    }
    return fastest;
}

// The register window is shown, so it is timed as it opens on the screen.
std::unique_ptr<registers::RegisterWindow> openSwsj() {
    std::unique_ptr<registers::RegisterWindow> w(
        static_cast<registers::RegisterWindow*>(registers::createSwsj(nullptr)));
    w->show();
    return w;
}

// An empty uri removes the shared-catalogue key from the directory settings, which selects the
// encrypted file; any other value selects that server database.
void useShared(const QString& uri) {
    QSettings settings(store::directorySettingsPath(), QSettings::IniFormat);
    if (uri.isEmpty())
        settings.remove(QLatin1String(store::kSharedCatalogueKey));
    else
        settings.setValue(QLatin1String(store::kSharedCatalogueKey), uri);
}

double openSeconds() {
    // The window is destroyed at the end of each run, so each of the three runs opens the register
    // from scratch; a wrong row count is only printed.
    return best([] {
        auto w = openSwsj();
        if (w->recordset()->recordCount() != kDocuments)
            std::printf("  wrong row count %d\n", w->recordset()->recordCount());
    });
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the benchmark run without a display, and a platform that is
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QString server = qEnvironmentVariable("MARROWIN_TEST_PG");
    // Without a server the benchmark prints why and exits with 0, so it is not counted as a
    // failure.
    if (server.isEmpty()) {
        std::printf("bench_shared: no PostgreSQL server (run under scripts/with-postgresql)\n");
        return 0;
    }
    app::testing::TestEnv env(MARROWIN_SHIPPED_DIR);
    store::setBackupCheckerPath(QStringLiteral(MARROWIN_SHIPPED_DIR "/backupcheck"));
    {
        // Fills the local catalogue inside its own scope, so this connection is closed before the
        // backup reads the data.
        auto c = store::openCatalogue();
        c->execute(QStringLiteral("delete * from 文件收文库"));
        bench::fillDocuments(*c, QStringLiteral("文件收文库"), kDocuments);
    }
    // The same rows on the server, carried there by a backup and a restore.
    const QString database = QStringLiteral("marrowin_bench");
    {
        store::Connection admin(server);
        // The forced drop ends other sessions on the database, so every run starts from an empty
        // database with UTF-8 encoding and C collation.
        admin.execute(QStringLiteral("drop database if exists %1 with (force)").arg(database));
        admin.execute(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                     "lc_collate 'C' lc_ctype 'C'")
                          .arg(database));
    }
    // Only the path is replaced by the database name; the server's host and credentials stay as
    // they were.
    QUrl url(server);
    url.setPath(QLatin1Char('/') + database);
    const QString uri = url.toString();
    store::createSharedCatalogue(uri);
    const QString backup = env.path(QStringLiteral("bench.mdb"));
    // The order matters: the backup is taken while the local file is still in use, then the
    // settings switch to the server and the restore writes the same rows there.
    store::backupTo(backup, store::BackupScope::Documents);
    useShared(uri);
    store::restoreFrom(backup, store::BackupScope::Documents);
    {
        store::Connection c(uri);
        // Analyze gives the server's planner statistics for the 100,000 freshly restored rows
        // before anything is timed.
        c.execute(QStringLiteral("analyze"));
    }
    std::printf("swsj over %d incoming documents, encrypted file and PostgreSQL %s\n", kDocuments,
                qPrintable(store::Connection::displayName(uri)));

    useShared(QString());
    const double file = openSeconds();
    useShared(uri);
    const double shared = openSeconds();
    // The goal is the smaller of 0.5 s and twice the file's time: 0.2 s on the file gives 0.4 s,
    // and 0.3 s gives 0.5 s.
    const double goal = std::min(0.5, 2 * file);
    std::printf("%-52s %.3f s\n", "open swsj from the encrypted file", file);
    std::printf("%-52s %.3f s (goal < %.3f s: 2x the file and 0.5 s) %s\n",
                "open swsj from PostgreSQL", shared, goal, shared < goal ? "met" : "MISSED");

    // A single window serves all the save runs, so only the save is timed, not the opening.
    double save = 1e9;
    {
        auto w = openSwsj();
        for (int run = 0; run < kRuns; ++run) {
            // Each run edits a different row near the middle: 50,000, then 50,001, then 50,002.
            w->recordset()->setAbsolutePosition(kDocuments / 2 + run);
            w->findChild<QPushButton*>(QStringLiteral("cmddep(1)"))->click();
            w->findChild<QLineEdit*>(QStringLiteral("txt1(3)"))
                ->setText(QStringLiteral("改过的标题%1").arg(run));
            QElapsedTimer timer;
            timer.start();
            // Only this click and the events it queues are timed.
            w->findChild<QPushButton*>(QStringLiteral("cmdact(0)"))->click();
            QApplication::processEvents();
            save = std::min(save, timer.nsecsElapsed() / 1e9);
            // A save counts as failed when the window is still editing or any message appeared;
            // the failure is only printed.
            if (w->isEditing() || !env.messages.isEmpty())
                std::printf("  save failed: %s\n", qPrintable(env.messageTexts().join('|')));
        }
    }
    std::printf("%-52s %.3f s (goal < 0.500 s) %s\n",
                "save an edited row on PostgreSQL (re-queries)", save,
                save < 0.5 ? "met" : "MISSED");

    // The peer: the server's own client copying the same query's rows out, its start
    // included.
    const QString query = registers::swsjSettings().query;
    const double peer = best([&] {
        QProcess psql;
        // \copy runs on the client side, so every row crosses to psql and is then thrown away;
        // starting the process is part of each timing.
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-q"), uri, QStringLiteral("-c"),
                    QStringLiteral("\\copy (%1) to '/dev/null'").arg(query)});
        // Waits at most 60 s; a non-zero exit prints psql's error output but the run still counts.
        psql.waitForFinished(60000);
        if (psql.exitCode() != 0)
            std::printf("  psql failed: %s\n", psql.readAllStandardError().constData());
    });
    std::printf("%-52s %.3f s (peer)\n", "psql \\copy (the same query) to /dev/null", peer);
    {
        store::Connection admin(server);
        // The database is dropped again so nothing is left on the server; the exit is 0 whatever
        // the goals showed.
        admin.execute(QStringLiteral("drop database if exists %1 with (force)").arg(database));
    }
    return 0;
}
