// Where a program finds its helpers and keeps its data: the build tree's own folder, the
// user's data folder of an installed program, a folder named at the start.
#include "app/datafolder.h"
#include "app/testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using app::testing::TestEnv;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every path below a folder, to show that a refused start wrote nothing.
QStringList everythingIn(const QString& dir) {
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    all.sort();
    return all;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString package_; // read-only copies of the shipped files, as the package installs them

    QString tmp(const QString& name) const { return tmp_.filePath(name); }

private slots:
    void initTestCase() {
        package_ = tmp(QStringLiteral("usr-share-marrowin"));
        QVERIFY(QDir().mkpath(package_));
        for (const QString& name : app::seedFiles()) {
            const QString copy = QDir(package_).filePath(name);
            QVERIFY(QFile::copy(QStringLiteral(MARROWIN_SHIPPED_DIR "/") + name, copy));
            QVERIFY(QFile::setPermissions(copy,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        app::setShippedDir(package_);
    }

    void init() {
        app::setHelperDir(QString());
        qunsetenv("MARROWIN_DIR");
    }

    void helpersOfABuildTreeAreBesideTheProgram() {
        QVERIFY(!app::isInstalled());
        QCOMPARE(app::helperProgram(QStringLiteral("backupcheck")),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/backupcheck"));
        app::setHelperDir(QStringLiteral("/opt/helpers/"));
        QCOMPARE(app::helperProgram(QStringLiteral("legacyimport")),
                 QStringLiteral("/opt/helpers/legacyimport"));
    }

    void theCommandLineNamesAFolder_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("none") << QStringList{"marrowin"} << QString();
        QTest::newRow("--dir FOLDER")
            << QStringList{"marrowin", "--dir", "/srv/档案室"} << QStringLiteral("/srv/档案室");
        QTest::newRow("--dir=FOLDER")
            << QStringList{"marrowin", "--dir=rel/x"} << QStringLiteral("rel/x");
    }
    void theCommandLineNamesAFolder() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QCOMPARE(app::namedDataFolder(arguments), named);
    }

    // Which folder a start uses: --dir over MARROWIN_DIR over the desktop's data home for
    // an installed program; a build tree's program keeps its own folder.
    void theFolderIsChosen_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        const QString home = QStringLiteral("/home/clerk/.local/share");
        const QString own = QCoreApplication::applicationDirPath();
        QTest::newRow("installed") << QString() << QString() << true << home + "/marrowin";
        QTest::newRow("build tree") << QString() << QString() << false << own;
        QTest::newRow("--dir") << "/srv/dept/" << QString() << true << "/srv/dept";
        QTest::newRow("--dir relative")
            << "dept" << QString() << false << QDir::current().absoluteFilePath("dept");
        QTest::newRow("environment") << QString() << "/srv/env" << true << "/srv/env";
        QTest::newRow("environment, build tree") << QString() << "/srv/env" << false << "/srv/env";
        QTest::newRow("--dir over environment") << "/srv/dept"
                                                << "/srv/env" << true << "/srv/dept";
    }
    void theFolderIsChosen() {
        QFETCH(QString, named);
        QFETCH(QString, environment);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        qputenv("XDG_DATA_HOME", "/home/clerk/.local/share");
        if (!environment.isEmpty())
            qputenv("MARROWIN_DIR", environment.toUtf8());
        QCOMPARE(app::chooseDataFolder(named, installed), expected);
    }

    // The first start makes the folder, parents and all, and seeds it with writable copies
    // of the package's read-only files; the program then works in it.
    void theFirstStartSeedsTheFolder() {
        TestEnv env;
        const QString folder = tmp(QStringLiteral("first/home/.local/share/marrowin"));
        QVERIFY(app::useDataFolder(folder));
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(app::appDir(), folder);
        QCOMPARE(app::appPath(QStringLiteral("sys_kw.kwd")), folder + "/sys_kw.kwd");
        QStringList expected;
        for (const QString& name : app::seedFiles()) {
            const QString copy = QDir(folder).filePath(name);
            expected << copy;
            QCOMPARE(contents(copy), contents(QDir(package_).filePath(name)));
            QVERIFY2(QFileInfo(copy).permissions() & QFile::WriteOwner, qPrintable(name));
        }
        expected.sort();
        QCOMPARE(everythingIn(folder), expected);
    }

    // The environment's folder is used when no --dir is given.
    void theEnvironmentNamesTheFolder() {
        TestEnv env;
        const QString folder = tmp(QStringLiteral("from-environment"));
        qputenv("MARROWIN_DIR", folder.toUtf8());
        QVERIFY(app::useDataFolder(QString()));
        QCOMPARE(app::appDir(), folder);
        QVERIFY(QFile::exists(folder + "/sys_kw.kwd"));
    }

    // A start never replaces a file the user has: only what is missing is copied.
    void presentFilesAreKept() {
        TestEnv env;
        const QString folder = tmp(QStringLiteral("used"));
        QVERIFY(QDir().mkpath(folder));
        write(folder + "/sys_kw.kwd", "the office's own catalogue");
        write(folder + "/dotoexcle.xlt", "the office's own template");
        QVERIFY(app::useDataFolder(folder));
        QCOMPARE(contents(folder + "/sys_kw.kwd"), QByteArray("the office's own catalogue"));
        QCOMPARE(contents(folder + "/dotoexcle.xlt"), QByteArray("the office's own template"));
        QCOMPARE(contents(folder + "/sy.mdb"), contents(package_ + "/sy.mdb"));
        QVERIFY(env.messages.isEmpty());
    }

    // A folder that cannot be made or written: a message naming it and the way out, the
    // start refused, nothing written, the application directory left as it was.
    void anUnusableFolderEndsTheStart_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("below a file") << tmp("plain-file/marrowin") << "无法创建数据文件夹";
        QTest::newRow("a file") << tmp("plain-file") << "无法创建数据文件夹";
        QTest::newRow("read-only folder") << tmp("read-only") << "不能写入";
        QTest::newRow("below a read-only folder") << tmp("read-only/a/b") << "无法创建数据文件夹";
        QTest::newRow("a system folder") << "/proc/self"
                                         << "不能写入";
    }
    void anUnusableFolderEndsTheStart() {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        write(tmp("plain-file"), "x");
        QVERIFY(QDir().mkpath(tmp("read-only")));
        QVERIFY(QFile::setPermissions(tmp("read-only"), QFile::ReadOwner | QFile::ExeOwner));
        if (folder.contains(QStringLiteral("read-only")) && ::geteuid() == 0)
            QSKIP("root writes into a folder whatever its permissions");
        const QStringList before = everythingIn(tmp_.path());

        TestEnv env;
        const QString appDirBefore = app::appDir();
        QVERIFY(!app::useDataFolder(folder));
        QCOMPARE(env.messages.size(), 1);
        const app::MessageRequest& box = env.messages.first();
        QVERIFY2(box.text.contains(reason), qPrintable(box.text));
        QVERIFY(box.text.contains(folder));
        QVERIFY(box.text.contains(QStringLiteral("--dir")));
        QCOMPARE(box.icon, app::Icon::Critical);
        QCOMPARE(app::appDir(), appDirBefore);
        QCOMPARE(everythingIn(tmp_.path()), before);
    }

    void cleanupTestCase() {
        QFile::setPermissions(tmp("read-only"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
