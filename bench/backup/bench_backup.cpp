// A full backup and a full restore of a catalogue with 100,000 rows in each document
// table and 100,000 loans, beside the sqlite3 program's ".backup" of the same data into a
// plain file (the cost of merely copying it), and the restore's check beside the sqlite3
// program's own "pragma integrity_check" of the same file. The restore's figure is also
// given without its check, and the private copy it works on by itself.

#include "app/testing.h"
#include "bench/common/catalogue_fill.h"
#include "bench/common/processor_time.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Fills the catalogue, then runs five rounds. Each round times a full backup, the sqlite3 program
// copying that backup file, sqlite3's integrity check of it, a private copy alone, the check on a
// separate private copy, and a full restore. Wall time is returned for every piece of work, and
// processor time is kept under its label. Medians of the rounds are then printed against fixed
// goals and against multiples of the peer figures. Any store or program failure ends the run with
// exit code 1.
constexpr int kRows = 100000;
constexpr int kRuns = 5;
// Goals are in wall-clock seconds; the two factors are limits as multiples of a peer figure, the
// sqlite3 copy for kPeerFactor and the integrity check for kCheckFactor.
constexpr double kBackupGoal = 1.0;
constexpr double kRestoreGoal = 2.0;
constexpr double kPeerFactor = 3.0;
constexpr double kCheckFactor = 1.5;

void fill() {
    // The connection lives only for the fill and is closed when the function returns, before any
    // backup is taken.
    store::Connection db(store::catalogueConnectionString());
    for (const char* table : {"文件收文库", "文件发文库", "归档库"})
        bench::fillDocuments(db, QString::fromUtf8(table), kRows);
    bench::fillLoans(db, kRows);
    bench::fillContracts(db, 2000);
}

// The processor time of every timed piece of work, by its label.
std::map<std::string, std::vector<double>>& processorTimes() {
    // A function-local static, built on first use; std::map keeps the labels sorted, so they print
    // in alphabetical order.
    static std::map<std::string, std::vector<double>> times;
    return times;
}

double seconds(const std::function<void()>& work, const char* label = nullptr) {
    // Processor time is read before the wall timer starts. If work throws, nothing is recorded and
    // the exception reaches main.
    const double cpu = bench::processorSeconds();
    QElapsedTimer t;
    t.start();
    work();
    const double wall = t.nsecsElapsed() / 1e9;
    // Only labelled calls record processor time; the wall time is returned either way.
    if (label)
        processorTimes()[label].push_back(bench::processorSeconds() - cpu);
    return wall;
}

// Takes the vector by value so sorting leaves the caller's figures in run order. The vector must
// not be empty. For an even count it takes the upper middle; with 5 runs it takes index 2, the
// third smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One figure beside its goal and its peer's multiple.
void report(const char* what, double s, double goal, double peer, double factor,
            const char* peerName) {
    std::printf("%-40s %7.3f s", what, s);
    // A goal of 0 means no goal. The blank padding then keeps the peer column aligned with the
    // lines that have one.
    if (goal > 0)
        std::printf("  goal < %.1f s %-6s", goal, s < goal ? "met" : "MISSED");
    else
        std::printf("  %-19s", "");
    // The peer limit is inclusive: s = 2.4, peer = 1.0 and factor 3 print "2.40x ... met". A
    // factor of 0 prints only the ratio.
    if (factor > 0)
        std::printf("  %.2fx %s (limit %.1fx) %s\n", s / peer, peerName, factor,
                    s <= factor * peer ? "met" : "MISSED");
    else
        std::printf("  %.2fx %s\n", s / peer, peerName);
}

double runProgram(const QString& program, const QStringList& args, const char* label) {
    return seconds(
        [&] {
            QProcess p;
            p.start(program, args);
            // Waits with no timeout. A non-zero exit code becomes a runtime_error, which main
            // reports; the figure includes process start-up.
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                throw std::runtime_error(program.toStdString() + " failed");
        },
        label);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    // The checker path is set before the first check or restore needs it.
    store::setBackupCheckerPath(QStringLiteral(MARROWIN_BACKUPCHECK));
    try {
        fill();
        const QString backup = env.path(QStringLiteral("bench.mdb"));
        const QString peerCopy = env.path(QStringLiteral("peer.db"));
        std::vector<double> backups, restores, peers, checks, integrity, copies;
        for (int run = 0; run < kRuns; ++run) {
            backups.push_back(
                seconds([&] { store::backupTo(backup, store::BackupScope::Full); }, "backup"));
            // Removed so that each round's copy is written from no file.
            QFile::remove(peerCopy);
            // sqlite3 opens the backup file itself as its database.
            peers.push_back(runProgram(QStringLiteral("sqlite3"),
                                       {backup, QStringLiteral(".backup '%1'").arg(peerCopy)},
                                       "peer"));
            integrity.push_back(runProgram(QStringLiteral("sqlite3"),
                                           {backup, QStringLiteral("pragma integrity_check")},
                                           "integrity"));
            // The copy is made inside the timing and dropped at once, so this figure is the
            // copying alone.
            copies.push_back(seconds([&] { store::PrivateCopy::of(backup); }, "copy"));
            {
                // A second copy made outside the timing, so the check figure excludes copying. The
                // block destroys it before the restore.
                const store::PrivateCopy copy = store::PrivateCopy::of(backup);
                checks.push_back(seconds(
                    [&] { store::checkBackupFile(copy, store::BackupScope::Full); }, "check"));
            }
            restores.push_back(
                seconds([&] { store::restoreFrom(backup, store::BackupScope::Full); }, "restore"));
        }
        const double peer = median(peers);
        const double check = median(checks);
        const double restore = median(restores);
        std::printf("catalogue: %d rows in each of 文件收文库, 文件发文库, 归档库 and 借阅记录库, "
                    "2000 contracts; "
                    "backup file %.1f MB; median of %d runs\n",
                    kRows, QFileInfo(backup).size() / 1e6, kRuns);
        std::printf("%-40s %7.3f s\n", "peer: sqlite3 .backup (the copy)", peer);
        std::printf("%-40s %7.3f s\n", "peer: sqlite3 pragma integrity_check", median(integrity));
        report("full backup (sync and rename included)", median(backups), kBackupGoal, peer,
               kPeerFactor, "the copy");
        // Factor 0: the restore's ratio to the copy is shown with no limit.
        report("full restore (check included)", restore, kRestoreGoal, peer, 0, "the copy");
        // A difference of medians, not the median of differences: a restore of 1.8 s and a check
        // of 0.6 s give 1.2 s.
        report("  restore less its check", restore - check, 0, peer, kPeerFactor, "the copy");
        report("  the check (checker process)", check, 0, median(integrity), kCheckFactor,
               "integrity_check");
        report("  of which the private copy", median(copies), 0, peer, kPeerFactor, "the copy");
        std::printf("processor time (median), the rest of each figure is waiting (disk, a busy "
                    "machine):\n");
        // Labels print in order: backup, check, copy, integrity, peer, restore.
        for (const auto& [label, times] : processorTimes())
            std::printf("  %-12s %7.3f s\n", label.c_str(), median(times));
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.description()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
