#include "shell/startup.h"

#include "app/app.h"
#include "app/ui.h"
#include "shell/frmlogin.h"
#include "shell/frmsplash.h"
#include "store/catalogue.h"
#include "store/privatecopy.h"
#include "store/connection.h"
#include "store/error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

const QString kSharedCatalogueUnusable = QStringLiteral(
    "无法使用共享目录 %1：\n%2\n\n请检查本机设置（%3）中的共享目录地址、数据库服务器和登录角色。"
    "程序将退出。");

const QString kAlreadyRunning =
    QStringLiteral("本系统已经在运行，不能同时运行两个。请使用已经打开的窗口。");

// One copy of the program at a time works on the catalogue of a folder: a second copy's
// connections would go on reading a catalogue that a restore has replaced, and what that
// copy wrote afterwards would be lost. The lock is the system's own lock on an open file,
// so it ends with the process however the process ends.
struct HeldLock {
    QString path;
    int fd = -1;
};

HeldLock& heldLock() {
    static HeldLock lock;
    return lock;
}

void releaseTheCatalogueFolder() {
    HeldLock& held = heldLock();
    if (held.fd < 0)
        return;
    ::close(held.fd);
    held = HeldLock{};
}

const QString kLockPrefix = QStringLiteral("marrowin-");
const QString kLockSuffix = QStringLiteral(".lock");

// A folder only this user may change: another user could plant files or links in it.
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// The folder of the lock files: the user's runtime folder (the system checks that it is
// the user's own), else a folder of the user's own in the temporary folder; nothing when
// neither is private.
QString lockFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString own =
        QDir(QDir::tempPath()).filePath(QStringLiteral("marrowin-%1").arg(::geteuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return isPrivateFolder(own) ? own : QString();
}

// The lock file at path, opened without following a link and only when it is a regular
// file of this user's; -1 otherwise.
int openLockFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The descriptor still names the file at path: a lock file removed (as stale) between
// its opening and its locking was not the lock.
bool stillAt(int fd, const QString& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The lock files of folders that no longer exist (each names its folder), when no
// program holds them.
void removeStaleLocks(const QString& folder, const QString& own) {
    const QDir dir(folder);
    const QStringList names = dir.entryList({kLockPrefix + QLatin1Char('*') + kLockSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (path == own)
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        char text[4096];
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillAt(fd, path)) {
            const ssize_t n = ::pread(fd, text, sizeof text, 0);
            const QString named = n > 0 ? QString::fromUtf8(text, int(n)) : QString();
            if (named.isEmpty() || !QFileInfo(named).isDir())
                ::unlink(QFile::encodeName(path).constData());
        }
        ::close(fd);
    }
}

// False when another running copy holds the folder. Where no lock file can be made the
// program runs on: nothing else would stop it, and its catalogue says what is wrong.
bool holdTheCatalogueFolder() {
    const QString path = instanceLockPath();
    if (heldLock().fd >= 0 && heldLock().path == path)
        return true;
    releaseTheCatalogueFolder();
    if (path.isEmpty())
        return true;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = openLockFile(path);
        if (fd < 0)
            return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return !held;
        }
        if (!stillAt(fd, path)) {
            ::close(fd);
            continue;
        }
        // The lock file names its folder, so that it can be removed once that is gone.
        const QByteArray folder = QFileInfo(app::appPath(QString())).absoluteFilePath().toUtf8();
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written =
                ::pwrite(fd, folder.constData(), size_t(folder.size()), 0);
        }
        heldLock() = HeldLock{path, fd};
        removeStaleLocks(QFileInfo(path).absolutePath(), path);
        return true;
    }
    return true;
}

// What a restore that was cut off left, while no other copy can be restoring: the new
// catalogue it was building and its private copy of the source.
void removeLeftoversOfRestores() {
    const QString catalogue = store::cataloguePath();
    const QString canonical = QFileInfo(catalogue).canonicalFilePath();
    for (const QString& path : {catalogue, canonical})
        if (!path.isEmpty())
            QFile::remove(path + QStringLiteral(".restoring"));
    store::PrivateCopy::removeLeftovers();
}

// A shared catalogue that cannot be reached, refuses the role or lacks the catalogue's
// tables is told at once, before the login, as a missing file would be.
bool sharedCatalogueUsable() {
    const QString uri = store::sharedCatalogueUri();
    if (uri.isEmpty())
        return true;
    try {
        store::Connection connection(uri);
        store::requireCatalogueTables(connection);
    } catch (const store::DbError& e) {
        app::inform(nullptr,
                    kSharedCatalogueUnusable.arg(store::Connection::displayName(uri),
                                                 e.description(), store::directorySettingsPath()),
                    app::Icon::Critical);
        return false;
    }
    return true;
}

} // namespace

QString instanceLockPath() {
    const QString dir = lockFolder();
    if (dir.isEmpty())
        return QString();
    const QByteArray folder = QFileInfo(app::appPath(QString())).absoluteFilePath().toUtf8();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16));
    return QDir(dir).filePath(kLockPrefix + hash + kLockSuffix);
}

bool runLogin() {
    FrmLogin login;
    if (!login.loaded())
        return false;
    login.exec();
    return login.OK;
}

FrmSplash* startUp() {
    if (!holdTheCatalogueFolder()) {
        app::inform(nullptr, kAlreadyRunning, app::Icon::Exclamation);
        return nullptr;
    }
    if (heldLock().fd >= 0)
        removeLeftoversOfRestores();
    if (!sharedCatalogueUsable() || !runLogin()) {
        releaseTheCatalogueFolder();
        return nullptr;
    }
    auto* splash = new FrmSplash;
    splash->show();
    return splash;
}

} // namespace shell
