// Start-up timings: from the program's start to the login dialog on the screen, and
// from pressing OK to the splash window on the screen. The parent starts itself as a
// child program (so loading the libraries counts) and reads the child's reports.
#include "app/app.h"
#include "app/chinese.h"
#include "app/testing.h"
#include "shell/frmsplash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace {

// With 7 runs the median is the fourth-smallest value.
constexpr int kRuns = 7;
// Both the login median and the splash median must stay under this goal for the program to exit
// with 0.
constexpr double kGoalMs = 300.0;

// Processes events in 1 ms slices until the native window exists and is exposed. After 5 s it
// gives up without a sign, so a window that is never shown adds up to 5 s to the timing.
void waitExposed(QWidget* w) {
    QElapsedTimer t;
    t.start();
    while ((!w->windowHandle() || !w->windowHandle()->isExposed()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The child: the program's own start-up with the first account typed in.
int child(int argc, char** argv, const QString& appDir) {
    // The timer starts before the QApplication is built, so building it is part of the first
    // phase.
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication application(argc, argv);
    const qint64 appMade = sinceMain.nsecsElapsed();
    app::useChineseTexts(application);
    const qint64 textsLoaded = sinceMain.nsecsElapsed();
    app::setAppDir(appDir);
    QElapsedTimer okPressed;
    // A zero timer fires only once an event loop runs, so it runs while start-up shows the login
    // dialog and finds it as the active modal widget; with no modal dialog it does nothing.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        waitExposed(d);
        // Both values are nanoseconds since main began; the parent subtracts them to get the time
        // spent loading the texts.
        std::printf("phases %lld %lld\n", static_cast<long long>(appMade),
                    static_cast<long long>(textsLoaded));
        std::printf("login %lld\n", static_cast<long long>(sinceMain.nsecsElapsed()));
        std::fflush(stdout);
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
        d->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(combo->currentText());
        // The clock is started just before OK is clicked, so the splash line measures from the
        // press to the splash window on the screen.
        okPressed.start();
        d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    // A null splash means start-up did not reach it, and the child exits with 1.
    QPointer<shell::FrmSplash> splash = shell::startUp();
    if (!splash)
        return 1;
    waitExposed(splash);
    std::printf("splash %lld\n", static_cast<long long>(okPressed.nsecsElapsed()));
    std::fflush(stdout);
    return 0;
}

// Sorts a copy and returns the element at index size/2: the middle of 7 values is index 3, and
// with an even count this is the upper of the two middle values.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // The child mode is chosen only with exactly "--child" and a folder argument; the folder
    // becomes the application directory.
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication application(argc, argv);
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    QList<double> toLogin, inProgram, toSplash, appObject, texts;
    for (int run = 0; run < kRuns; ++run) {
        QProcess p;
        // The child's errors go straight to this program's stderr, while its stdout carries the
        // report lines read below.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer started;
        started.start();
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), env.dir()});
        double login = -1, own = -1, splash = -1;
        // The loop keeps reading while the child runs or lines remain, and stops when 10 s pass
        // with no new output.
        while (p.state() != QProcess::NotRunning || p.canReadLine()) {
            if (!p.canReadLine() && !p.waitForReadyRead(10000))
                break;
            while (p.canReadLine()) {
                const QByteArray line = p.readLine().trimmed();
                if (line.startsWith("phases ")) {
                    const QList<QByteArray> f = line.split(' ');
                    // For "phases 40000000 52000000" this adds 40 ms for the application object
                    // and 12 ms for the texts.
                    appObject << f[1].toLongLong() / 1e6;
                    texts << (f[2].toLongLong() - f[1].toLongLong()) / 1e6;
                } else if (line.startsWith("login ")) {
                    // The time to the login dialog is taken in the parent as the line arrives, so
                    // it includes starting the process and loading the libraries; the child's own
                    // count covers only the time from main on.
                    login = started.nsecsElapsed() / 1e6;
                    own = line.mid(6).toLongLong() / 1e6;
                } else if (line.startsWith("splash "))
                    splash = line.mid(7).toLongLong() / 1e6;
            }
        }
        p.waitForFinished(10000);
        // A run that is missing either the login line or the splash line ends the whole benchmark
        // with 1.
        if (login < 0 || splash < 0) {
            std::fprintf(stderr, "run %d failed (exit %d)\n", run, p.exitCode());
            return 1;
        }
        toLogin << login;
        inProgram << own;
        toSplash << splash;
    }
    const double a = median(toLogin), b = median(toSplash);
    std::printf("start to login dialog shown: median %.1f ms, best %.1f ms (goal < %.0f ms)\n", a,
                *std::min_element(toLogin.begin(), toLogin.end()), kGoalMs);
    std::printf("  of which from main() on:   median %.1f ms (the rest is starting the process "
                "and loading the libraries)\n",
                median(inProgram));
    std::printf("    application object %.1f ms, Chinese texts %.1f ms, the rest builds the "
                "dialog, reads the users and shows it\n",
                median(appObject), median(texts));
    std::printf("OK to splash shown:          median %.1f ms, best %.1f ms (goal < %.0f ms)\n", b,
                *std::min_element(toSplash.begin(), toSplash.end()), kGoalMs);
    std::printf("platform: %s, %d runs\n",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default"
                                                     : qgetenv("QT_QPA_PLATFORM").constData(),
                kRuns);
    return (a < kGoalMs && b < kGoalMs) ? 0 : 1;
}
