#include "app/chinese.h"
#include "app/datafolder.h"
#include "app/desk.h"
#include "shell/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(MARROWIN_VERSION));
    // The installed icon and desktop entry, so that the desktop shows our windows as ours.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("marrowin")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.marrowin.Marrowin"));
    app::useChineseTexts(application);
    app::useDeskRules(application);
    if (!app::useDataFolder(app::namedDataFolder(QApplication::arguments())))
        return 1;
    if (!shell::startUp())
        return 0;
    return application.exec();
}
