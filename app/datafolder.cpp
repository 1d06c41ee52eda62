/*
 * Picks, creates and seeds the data folder for this start. namedDataFolder reads --dir;
 * chooseDataFolder falls back to the environment, the user's data location or the program folder;
 * prepareDataFolder creates or write-tests the folder and copies in any missing seed files;
 * useDataFolder ties these together and makes the result the application directory. The
 * shipped-files folder can be overridden through one static string.
 */
#include "app/datafolder.h"

#include "app/app.h"
#include "app/ui.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace app {
namespace {

QString& shippedOverride() {
    static QString dir;
    return dir;
}

QString cannotCreate(const QString& folder) {
    return QStringLiteral("无法创建数据文件夹“%1”。").arg(QDir::toNativeSeparators(folder));
}

QString cannotWrite(const QString& folder) {
    return QStringLiteral("数据文件夹“%1”不能写入。").arg(QDir::toNativeSeparators(folder));
}

QString cannotCopy(const QString& file, const QString& folder) {
    return QStringLiteral("无法把“%1”复制到数据文件夹“%2”。")
        .arg(file, QDir::toNativeSeparators(folder));
}

// Appended by useDataFolder to every failure reason before the message box.
const QString kWhatToDo =
    QStringLiteral("\n\n程序将退出。请检查这个文件夹的权限，或者用命令行参数 --dir 或环境变量 "
                   "MARROWIN_DIR 指定另一个文件夹。");

// The permission bits say nothing about a read-only mount, and root passes them all: the
// only sure test is to make a file there and remove it again.
bool canWriteInto(const QString& folder) {
    // The process id in the name keeps two starts from probing with the same file; O_EXCL fails
    // rather than reusing an existing file.
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(
        QStringLiteral(".marrowin-probe-%1").arg(QCoreApplication::applicationPid())));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

// The nearest folder on the way up that exists: where a missing folder would be made.
QString nearestExisting(QString path) {
    // For example, with only /home/u present, "/home/u/a/b" climbs to "/home/u"; at the root
    // absolutePath returns the same path and the loop stops.
    while (!QFileInfo::exists(path)) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            break;
        path = up;
    }
    return path;
}

// Copied under a temporary name and renamed into place, so that an interrupted copy never
// leaves a partial file that later starts would take for the user's own. The package's
// copies are read-only; the user's must be writable.
bool seed(const QString& source, const QString& target) {
    const QString part = target + QStringLiteral(".part");
    // A .part left by an interrupted earlier copy is removed first, because QFile::copy does not
    // overwrite an existing file.
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return false;
    QFile copy(part);
    // Owner read and write are added so the user's copy can be changed even if the shipped copy is
    // read-only.
    copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    if (!copy.rename(target)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

QStringList seedFiles() {
    return {QStringLiteral("sys_kw.kwd"), QStringLiteral("sy.mdb"),
            QStringLiteral("dotoexcle.xlt")};
}

QString shippedDir() {
    if (!shippedOverride().isEmpty())
        return shippedOverride();
    return isInstalled() ? packageDataDir() : QCoreApplication::applicationDirPath();
}
void setShippedDir(const QString& dir) {
    shippedOverride() = dir;
}

QString manualPath() {
    return QDir(shippedDir()).filePath(QStringLiteral("manual/index.html"));
}

QString namedDataFolder(const QStringList& arguments) {
    const QCommandLineOption dir(
        QStringLiteral("dir"),
        QStringLiteral("使用另一个数据文件夹（存放目录数据库、模板和报表的文件夹）。"),
        QStringLiteral("文件夹"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Marrowin 档案目录管理"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(dir);
    parser.process(arguments);
    return parser.value(dir);
}

QString chooseDataFolder(const QString& named, bool installed) {
    QString folder = named;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("MARROWIN_DIR");
    if (folder.isEmpty() && installed)
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/marrowin");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // A relative name is resolved against the current directory and cleaned: "../data" run from
    // /home/u/w becomes /home/u/data.
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

QString prepareDataFolder(const QString& folder, const QString& from) {
    const QFileInfo info(folder);
    // A path that exists but is not a folder cannot be used.
    if (info.exists() && !info.isDir())
        return cannotCreate(folder);
    if (!info.exists()) {
        // The nearest existing ancestor is write-tested before mkpath, so an unwritable location
        // fails without creating part of the path.
        if (!canWriteInto(nearestExisting(folder)) || !QDir().mkpath(folder))
            return cannotCreate(folder);
    } else if (!canWriteInto(folder)) {
        return cannotWrite(folder);
    }
    const QDir target(folder);
    const QDir source(from);
    // When the data folder is the shipped folder itself, there is nothing to copy.
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(folder).canonicalFilePath())
        return QString();
    for (const QString& name : seedFiles()) {
        // Files the folder already has are never replaced, and seed files missing from the source
        // are skipped without error.
        if (QFileInfo::exists(target.filePath(name)) || !source.exists(name))
            continue;
        if (!seed(source.filePath(name), target.filePath(name)))
            return cannotCopy(name, folder);
    }
    return QString();
}

bool useDataFolder(const QString& named) {
    const QString folder = chooseDataFolder(named, isInstalled());
    const QString fault = prepareDataFolder(folder, shippedDir());
    if (!fault.isEmpty()) {
        inform(nullptr, fault + kWhatToDo, Icon::Critical);
        return false;
    }
    // The application directory is changed only after preparation succeeds.
    setAppDir(folder);
    return true;
}

} // namespace app
