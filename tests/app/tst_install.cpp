#include "app/app.h"

#include <QCoreApplication>
#include <QTest>

// Where a program run from the build tree finds its helpers and its data.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void init() { app::setHelperDir(QString()); }

    void helpersOfABuildTreeAreBesideTheProgram() {
        QVERIFY(!app::isInstalled());
        QCOMPARE(app::helperProgram(QStringLiteral("backupcheck")),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/backupcheck"));
    }

    void testsPointTheHelpersElsewhere() {
        app::setHelperDir(QStringLiteral("/opt/helpers/"));
        QCOMPARE(app::helperProgram(QStringLiteral("legacyimport")),
                 QStringLiteral("/opt/helpers/legacyimport"));
        app::setHelperDir(QString());
        QVERIFY(app::helperProgram(QStringLiteral("x"))
                    .startsWith(QCoreApplication::applicationDirPath()));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
