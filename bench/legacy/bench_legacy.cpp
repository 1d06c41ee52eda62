// Bringing in an old Jet 4.0 catalogue of 250,000 documents and 20,000 loans: the
// conversion by legacyimport and the full restore of its result, beside mdb-export
// writing the same four largest tables to CSV files (what merely reading them costs).
// The catalogue is unpacked into a temporary folder for the run and removed with it.

#include "app/testing.h"
#include "bench/common/processor_time.h"
#include "store/backup.h"
#include "store/error.h"
#include "store/legacy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr double kPeerFactor = 2.0;
const QStringList kLargestTables{QStringLiteral("文件收文库"), QStringLiteral("文件发文库"),
                                 QStringLiteral("归档库"), QStringLiteral("借阅记录库")};

struct Figure {
    double clock = 0; // wall-clock seconds
    double cpu = 0;   // processor seconds of this process and the programs it ran
};

// The machine is shared: the processor time shows the work apart from the waiting.
Figure measure(const std::function<void()>& work) {
    const double cpuBefore = bench::processorSeconds();
    QElapsedTimer t;
    t.start();
    work();
    return {t.nsecsElapsed() / 1e9, bench::processorSeconds() - cpuBefore};
}

Figure median(std::vector<Figure> v) {
    std::sort(v.begin(), v.end(),
              [](const Figure& a, const Figure& b) { return a.clock < b.clock; });
    return v[v.size() / 2];
}

void runToFile(const QString& program, const QStringList& args, const QString& output) {
    QProcess p;
    p.setStandardOutputFile(output);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(qPrintable(program + QStringLiteral(" failed")));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    store::setBackupCheckerPath(QStringLiteral(MARROWIN_BACKUPCHECK));
    store::setLegacyImporterPath(QStringLiteral(MARROWIN_LEGACYIMPORT));
    try {
        const QString old = env.path(QStringLiteral("catalogue-100k.mdb"));
        runToFile(QStringLiteral("xz"),
                  {QStringLiteral("-dc"),
                   QStringLiteral(MARROWIN_SOURCE_DIR
                                  "/../shared/fixtures/legacy/catalogue-100k.mdb.xz")},
                  old);
        std::vector<Figure> peers, conversions, restores;
        for (int run = 0; run < kRuns; ++run) {
            peers.push_back(measure([&] {
                for (const QString& table : kLargestTables)
                    runToFile(QStringLiteral("mdb-export"), {old, table},
                              env.path(table + QStringLiteral(".csv")));
            }));
            conversions.push_back(measure([&] {
                store::LegacyConversion conversion(old, store::BackupScope::Full);
                conversion.start();
                conversion.waitForDone();
                if (conversion.failure())
                    throw *conversion.failure();
            }));
            restores.push_back(
                measure([&] { store::restoreFromLegacy(old, store::BackupScope::Full); }));
        }
        const Figure peer = median(peers);
        const Figure conversion = median(conversions);
        const Figure restore = median(restores);
        std::printf("%-40s %7.3f s (processor %.3f s)\n", "mdb-export, four largest tables to CSV",
                    peer.clock, peer.cpu);
        std::printf("%-40s %7.3f s (processor %.3f s)  %.2fx mdb-export\n",
                    "conversion alone (legacyimport)", conversion.clock, conversion.cpu,
                    conversion.clock / peer.clock);
        std::printf("%-40s %7.3f s (processor %.3f s)  %.2fx mdb-export (goal at most %.1fx) %s\n",
                    "conversion and full restore", restore.clock, restore.cpu,
                    restore.clock / peer.clock, kPeerFactor,
                    restore.clock <= kPeerFactor * peer.clock ? "met" : "MISSED");
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "bench_legacy: %s\n", qPrintable(e.description()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_legacy: %s\n", e.what());
        return 1;
    }
    return 0;
}
