#include "store/backup.h"

#include "app/app.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/serverbackup_p.h"
#include "store/sqltext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace store {
namespace {

// The engine's own number for a failed file copy.
constexpr qint64 kCopyFileNotFound = 53;
constexpr int kDefaultCheckTimeoutMs = 20 * 1000;
const QString kSourceAlias = QStringLiteral("restoresource");
const QString kTargetAlias = QStringLiteral("backuptarget");
const QString kCatalogueAlias = QStringLiteral("restorecatalogue");
const QString kUsersTable = QStringLiteral("用户管理");
// The new catalogue a restore builds beside the old one before it takes its place.
const QString kBuildingSuffix = QStringLiteral(".restoring");
// Page caches of a copy between files, in KiB. A copy reads and writes every page once,
// and a file written without a journal may write its pages as soon as they are full, so
// small caches serve: their pages are used again and again instead of new memory being
// taken (and first touched) for each of tens of thousands of pages.
constexpr int kReadCacheKiB = 2 * 1024;
constexpr int kWrittenCacheKiB = 8 * 1024;

QString& checkerOverride() {
    static QString path;
    return path;
}

int& checkTimeout() {
    static int ms = kDefaultCheckTimeoutMs;
    return ms;
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Both names lead to the same file (links and differently spelt paths included); a file
// that does not exist yet is compared by its absolute, canonical-folder path.
bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    const std::filesystem::path pa(a.toStdU16String()), pb(b.toStdU16String());
    if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
        return std::filesystem::equivalent(pa, pb, ec);
    auto normal = [](const QString& p) {
        const QFileInfo fi(p);
        const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
        return QDir::cleanPath((dir.isEmpty() ? fi.absolutePath() : dir) + QLatin1Char('/') +
                               fi.fileName());
    };
    return normal(a) == normal(b);
}

// The folder's entry of a rename reaches the disk.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const int rc = fd >= 0 ? ::fsync(fd) : -1;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (rc != 0)
        throw DbError(
            kPathAccessError,
            QStringLiteral("路径/文件访问错误: %1 (%2)").arg(native(path), systemText(error)));
}

// Starts the disk writes of what a file has been given so far, without waiting for them:
// the copy goes on while the disk works, and the closing sync has less left to wait for.
class Writeback {
public:
    explicit Writeback(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Writeback() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;
    void start() const {
        if (fd_ >= 0)
            ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }

private:
    int fd_;
};

// The catalogue's connection for a backup or restore. A catalogue that does not open
// with the program's own password is damaged (or no catalogue of this program): the
// password is never the user's to get wrong.
std::unique_ptr<Connection> openTheCatalogue(Connection::FileAccess access) {
    try {
        return std::make_unique<Connection>(catalogueConnectionString(), access);
    } catch (const DbError& e) {
        if (e.number() != kWrongPassword && e.number() != kNotADatabase)
            throw;
        throw DbError(kNotADatabase,
                      QStringLiteral("系统数据库 %1 已损坏，或不是本系统的数据库，不能读取（%2）。")
                          .arg(native(cataloguePath()), e.description()));
    }
}

// ---- backups ----------------------------------------------------------------------

void prepareWrittenFile(Connection& c, const QString& database) {
    c.execute(QStringLiteral("pragma %1.journal_mode = off").arg(database));
    c.execute(QStringLiteral("pragma %1.synchronous = off").arg(database));
    c.execute(QStringLiteral("pragma %1.cache_size = -%2").arg(database).arg(kWrittenCacheKiB));
}

QString unfinishedName() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tail;
    for (int i = 0; i < 6; ++i)
        tail += QLatin1Char(letters[QRandomGenerator::system()->bounded(62)]);
    return kUnfinishedBackupPrefix + tail + kUnfinishedBackupSuffix;
}

// Unfinished backups an earlier backup left in folder (it was killed, or the machine
// stopped): this user's, and not being written (a backup in progress holds its lock).
void removeUnfinishedBackups(const QString& folder) {
    static const QRegularExpression pattern(
        QLatin1Char('^') + QRegularExpression::escape(kUnfinishedBackupPrefix) +
        QStringLiteral("[A-Za-z0-9]{6}") + QRegularExpression::escape(kUnfinishedBackupSuffix) +
        QLatin1Char('$'));
    const QDir dir(folder);
    const QStringList names = dir.entryList({kUnfinishedBackupPrefix + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// The new backup while it is written: beside the target, under a recognisable name,
// locked against removal by another backup, and removed unless it was put in place.
class UnfinishedBackup {
public:
    explicit UnfinishedBackup(const QString& target) : folder_(QFileInfo(target).absolutePath()) {
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            path_ = QDir(folder_).filePath(unfinishedName());
            // 0666: the umask decides, as for any file the user makes.
            fd_ = ::open(QFile::encodeName(path_).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            const int error = errno;
            if (error == EACCES || error == EPERM || error == EROFS)
                throw DbError(kPathAccessError,
                              QStringLiteral("没有权限在文件夹 %1 中建立文件，备份没有写成（%2）。")
                                  .arg(native(folder_), systemText(error)));
            if (error == ENOENT || error == ENOTDIR)
                throw DbError(
                    kPathAccessError,
                    QStringLiteral("文件夹 %1 不存在，备份没有写成。").arg(native(folder_)));
            throw DbError(kPathAccessError,
                          QStringLiteral("不能建立备份文件 %1，备份没有写成（%2）。")
                              .arg(native(target), systemText(error)));
        }
        ::flock(fd_, LOCK_EX);
    }
    ~UnfinishedBackup() {
        if (!placed_)
            ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
    }
    UnfinishedBackup(const UnfinishedBackup&) = delete;
    UnfinishedBackup& operator=(const UnfinishedBackup&) = delete;

    const QString& path() const { return path_; }

    void writeTemplate(const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw writeFailure(errno);
            done += n;
        }
    }

    void putInPlace(const QString& target) {
        if (::fsync(fd_) != 0)
            throw writeFailure(errno);
        if (std::rename(QFile::encodeName(path_).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            const int error = errno;
            throw DbError(kPathAccessError,
                          QStringLiteral("新的备份不能放到 %1（%2），备份没有写成。")
                              .arg(native(target), systemText(error)));
        }
        placed_ = true;
        syncFolder(folder_);
    }

private:
    DbError writeFailure(int error) const {
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            return DbError(kEngineFailure,
                           QStringLiteral("磁盘已满，备份没有写成（%1）。").arg(systemText(error)));
        return DbError(kPathAccessError, QStringLiteral("写入文件 %1 出错，备份没有写成（%2）。")
                                             .arg(native(path_), systemText(error)));
    }

    QString folder_;
    QString path_;
    int fd_ = -1;
    bool placed_ = false;
};

QByteArray templateBytes() {
    const QString from = backupTemplatePath();
    QFile file(from);
    if (!QFileInfo(from).isFile() || !file.open(QIODevice::ReadOnly))
        throw DbError(kCopyFileNotFound, QStringLiteral("文件未找到: %1").arg(from));
    return file.readAll();
}

void copyTablesInto(const QString& file, BackupScope scope) {
    auto c = openTheCatalogue(Connection::FileAccess::Reading);
    // The copy statements find the file attached and reuse the attachment.
    c->attach(file, kTargetAlias);
    prepareWrittenFile(*c, kTargetAlias);
    c->execute(QStringLiteral("pragma main.cache_size = -") + QString::number(kReadCacheKiB));
    const QString quoted = sqlEscape(file);
    const Writeback writeback(file);
    for (const QString& t : backupTables(scope)) {
        writeback.start();
        c->execute(QStringLiteral("insert into ") + t + QStringLiteral(" in '") + quoted +
                   QStringLiteral("' select * from ") + t);
    }
    c->flushWrites(kTargetAlias);
    c->detach(kTargetAlias);
}

// ---- restores ---------------------------------------------------------------------

// A restore while a window of this program has the catalogue open would leave that
// window's rows, which are written back by their row numbers, over rows they no longer
// are: the windows are closed first.
void refuseWhileCatalogueOpen() {
    if (Connection::openCount(cataloguePath()) > 0)
        throw DbError(kPermissionDenied,
                      QStringLiteral("数据库正在被数据窗口使用，请关闭所有数据窗口。"));
}

struct CatalogueFile {
    QString path;
    struct stat st {};
};

bool inGroup(gid_t gid) {
    if (gid == ::getegid())
        return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == gid)
            return true;
    return false;
}

// The catalogue a restore replaces, refused before anything is copied when the new one
// could not be built beside it or could not keep its owner, group and mode.
CatalogueFile catalogueToReplace() {
    CatalogueFile f;
    f.path = QFileInfo(cataloguePath()).canonicalFilePath();
    if (f.path.isEmpty() || ::stat(QFile::encodeName(f.path).constData(), &f.st) != 0)
        throw DbError(kFileNotFound,
                      QStringLiteral("找不到数据库文件“%1”。").arg(native(cataloguePath())));
    const QString folder = QFileInfo(f.path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        throw DbError(kPathAccessError,
                      QStringLiteral("没有权限在系统数据库所在的文件夹 %1 中建立文件，不能恢复。")
                          .arg(native(folder)));
    if (::access(QFile::encodeName(f.path).constData(), R_OK | W_OK) != 0)
        throw DbError(kPathAccessError,
                      QStringLiteral("系统数据库文件 %1 不能写入（只读或没有权限），不能恢复。")
                          .arg(native(f.path)));
    if (::geteuid() != 0 && (f.st.st_uid != ::geteuid() || !inGroup(f.st.st_gid)))
        throw DbError(kPathAccessError,
                      QStringLiteral("系统数据库文件 %1 属于别的用户或用户组，恢复后的文件不能"
                                     "保持它的所有者，不能恢复。")
                          .arg(native(f.path)));
    return f;
}

// A restore statement's failure, said as what it means for the restore; the engine's
// own text follows in brackets.
DbError restoreFailure(Connection& c, const QString& table, const DbError& e) {
    const int code = sqlite3_extended_errcode(c.handle());
    const QString engine = QString::fromUtf8(sqlite3_errmsg(c.handle()));
    QString what;
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        what = code == SQLITE_CONSTRAINT_NOTNULL
                   ? QStringLiteral("备份文件的数据表“%1”中有必填的字段没有值")
                   : QStringLiteral("备份文件的数据表“%1”中有重复的编号或不符合约束的值");
        break;
    case SQLITE_MISMATCH:
        what = QStringLiteral("备份文件的数据表“%1”中有数据类型与本系统不符的值");
        break;
    case SQLITE_FULL:
        what = QStringLiteral("磁盘已满，恢复数据表“%1”时新的系统数据库没有建成");
        break;
    case SQLITE_IOERR:
        what = QStringLiteral("恢复数据表“%1”时读写文件出错");
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        what = QStringLiteral("恢复数据表“%1”时发现文件已损坏");
        break;
    default:
        what = QStringLiteral("恢复数据表“%1”时出错");
    }
    const qint64 number = e.number() == kPermissionDenied ? kEngineFailure : e.number();
    return DbError(
        number,
        what.arg(table) +
            QStringLiteral("，不能恢复（%1）。").arg(engine.isEmpty() ? e.description() : engine));
}

void restoreTables(Connection& c, const QString& source, const QStringList& tables) {
    const QString quoted = sqlEscape(source);
    for (const QString& t : tables) {
        try {
            c.execute(QStringLiteral("delete * from ") + t);
            // The loan table's statement begins with a blank, as it always has.
            const QString lead =
                t == QStringLiteral("借阅记录库") ? QStringLiteral(" ") : QString();
            c.execute(lead + QStringLiteral("insert into ") + t +
                      QStringLiteral(" select * from ") + t + QStringLiteral(" in  '") + quoted +
                      QStringLiteral("'"));
        } catch (const DbError& e) {
            throw restoreFailure(c, t, e);
        }
    }
}

// An account the login dialog accepts: a name, and a password that is not empty.
bool hasLoginAccount(Connection& c) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql =
        QStringLiteral("select count(*) from \"%1\".%2 where 用户名 is not null and "
                       "trim(用户名) <> '' and 密码 is not null and 密码 <> ''")
            .arg(kSourceAlias, kUsersTable)
            .toUtf8();
    if (sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    const bool any = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) > 0;
    sqlite3_finalize(st);
    return any;
}

// Fills the new catalogue file: the restored tables from the source, by the restore's
// own statements, and every other table from the catalogue as it is. The new file needs
// no journal: a restore that fails removes it, and the catalogue was never touched.
RestoreResult fillReplacement(const QString& building, const QString& catalogue,
                              const QString& source, BackupScope scope) {
    RestoreResult result;
    QStringList restored = backupTables(scope);
    Connection c(connectionStringFor(building), Connection::FileAccess::Filling);
    prepareWrittenFile(c, QStringLiteral("main"));
    try {
        c.attach(source, kSourceAlias);
    } catch (const DbError& e) {
        throw DbError(kNotABackup,
                      QStringLiteral("本系统的数据库引擎不能打开备份文件，不能恢复（%1）。")
                          .arg(e.description()));
    }
    // Nobody could log in afterwards: the accounts stay as they are.
    if (scope == BackupScope::Full && !hasLoginAccount(c)) {
        restored.removeAll(kUsersTable);
        result.accountsKept = true;
    }
    QStringList carried = fullTableOrder();
    carried.removeIf([&](const QString& t) { return restored.contains(t); });
    if (!carried.isEmpty())
        c.attachEncrypted(catalogue, kCatalogueAlias);
    c.beginTransaction();
    restoreTables(c, source, restored);
    for (const QString& t : carried) {
        c.execute(
            QStringLiteral("insert into main.%1 select * from \"%2\".%1").arg(t, kCatalogueAlias));
    }
    c.commit();
    c.flushWrites(QStringLiteral("main"));
    return result;
}

// The new file takes the old one's owner, group and mode before it takes its place.
void keepOwnership(const QString& building, const struct stat& old) {
    const QByteArray path = QFile::encodeName(building);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 ||
        ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
         ::chown(path.constData(), old.st_uid, old.st_gid) != 0) ||
        ::chmod(path.constData(), old.st_mode & 07777) != 0) {
        const int error = errno;
        throw DbError(kPathAccessError,
                      QStringLiteral("新的系统数据库不能保持原来的所有者和权限（%1）。")
                          .arg(systemText(error)));
    }
}

// Puts the new file in the catalogue's place in one step; until the rename the old
// catalogue is whole, and after it the new one is.
void replaceFile(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        throw DbError(
            kPathAccessError,
            QStringLiteral("新的系统数据库不能放到 %1（%2）。").arg(native(to), systemText(error)));
    }
    syncFolder(QFileInfo(to).absolutePath());
}

RestoreResult rebuildCatalogue(const CatalogueFile& catalogue, const QString& source,
                               BackupScope scope) {
    const QString building = catalogue.path + kBuildingSuffix;
    QFile::remove(building); // left by a restore that was cut off

    // Other programs may go on reading the catalogue, but may not write to it while its
    // replacement is built: what they wrote would be lost with the old file.
    auto guard = openTheCatalogue(Connection::FileAccess::PageByPage);
    guard->execute(QStringLiteral("begin immediate"));
    RestoreResult result;
    try {
        try {
            guard->writeEmptyCopy(building);
        } catch (const DbError& e) {
            throw DbError(kPathAccessError, QStringLiteral("不能建立新的系统数据库 %1（%2）。")
                                                .arg(native(building), e.description()));
        }
        result = fillReplacement(building, catalogue.path, source, scope);
        keepOwnership(building, catalogue.st);
        syncToDisk(building);
        replaceFile(building, catalogue.path);
    } catch (...) {
        QFile::remove(building);
        try {
            guard->rollback();
        } catch (const DbError&) {
        }
        throw;
    }
    guard->rollback();
    return result;
}

// Every failure of a restore leaves the catalogue as it was, and says so.
RestoreResult leavingTheCatalogueOnFailure(const std::function<RestoreResult()>& restore) {
    try {
        return restore();
    } catch (const DbError& e) {
        if (e.description().endsWith(kCatalogueUnchanged))
            throw;
        throw DbError(e.number(), e.description() + QLatin1Char('\n') + kCatalogueUnchanged);
    }
}

QStringList checkerArguments(const QString& path, BackupScope scope) {
    QStringList args{path};
    const QStringList required = backupTables(scope);
    for (const TableDef& t : catalogueTables()) {
        QStringList names;
        for (const ColumnDef& c : t.columns)
            names << c.name;
        const QString mark = required.contains(t.name) ? QString() : QStringLiteral("?");
        args << mark + t.name + QLatin1Char('=') + names.join(QLatin1Char(','));
    }
    return args;
}

DbError notABackup(const QString& path, const QString& reason) {
    return DbError(kNotABackup, QStringLiteral("文件 %1 不是本系统的备份文件，不能从它恢复：%2。")
                                    .arg(native(path), reason));
}

} // namespace

QStringList backupTables(BackupScope scope) {
    return scope == BackupScope::Full ? fullTableOrder() : documentTableOrder();
}

void refuseProtectedFile(const QString& path) {
    if (sameFile(path, cataloguePath()))
        throw DbError(
            kProtectedFile,
            QStringLiteral("不能选择系统数据库 %1 本身，请选择另外的备份文件。").arg(native(path)));
    if (sameFile(path, backupTemplatePath()))
        throw DbError(
            kProtectedFile,
            QStringLiteral("不能选择备份模板 %1，请选择另外的备份文件。").arg(native(path)));
}

void backupTo(const QString& target, BackupScope scope) {
    refuseProtectedFile(target);
    const QByteArray bytes = templateBytes();
    removeUnfinishedBackups(QFileInfo(target).absolutePath());
    UnfinishedBackup file(target);
    file.writeTemplate(bytes);
    if (const QString shared = sharedCatalogueUri(); !shared.isEmpty())
        detail::backupSharedCatalogue(shared, file.path(), backupTables(scope));
    else
        copyTablesInto(file.path(), scope);
    file.putInPlace(target);
}

void checkBackupFile(const QString& path, BackupScope scope, const QString& origin) {
    const QString named = origin.isEmpty() ? path : origin;
    QProcess checker;
    checker.setProcessChannelMode(QProcess::SeparateChannels);
    checker.start(backupCheckerPath(), checkerArguments(path, scope));
    if (!checker.waitForStarted())
        throw DbError(kNotABackup, QStringLiteral("无法启动备份文件检查程序 %1，未恢复任何数据。")
                                       .arg(native(backupCheckerPath())));
    if (!checker.waitForFinished(checkTimeout())) {
        checker.kill();
        checker.waitForFinished();
        throw notABackup(named,
                         QStringLiteral("检查超过了 %1 秒还没有结束").arg(checkTimeout() / 1000.0));
    }
    const QString out = QString::fromUtf8(checker.readAllStandardOutput()).trimmed();
    if (checker.exitStatus() != QProcess::NormalExit)
        throw notABackup(named, QStringLiteral("检查程序异常结束"));
    if (checker.exitCode() == 0 && out == QStringLiteral("ok"))
        return;
    if (checker.exitCode() == 1 && !out.isEmpty())
        throw notABackup(named, out);
    throw notABackup(named, QStringLiteral("检查程序出错（%1）")
                                .arg(QString::fromUtf8(checker.readAllStandardError()).trimmed()));
}

void checkBackupFile(const PrivateCopy& copy, BackupScope scope) {
    checkBackupFile(copy.path(), scope, copy.origin());
}

RestoreResult restoreFromCopy(const PrivateCopy& copy, BackupScope scope) {
    return leavingTheCatalogueOnFailure([&] {
        if (const QString shared = sharedCatalogueUri(); !shared.isEmpty()) {
            copy.seal();
            checkBackupFile(copy, scope);
            RestoreResult result;
            result.accountsKept = detail::restoreSharedCatalogue(
                shared, copy.path(), backupTables(scope), scope == BackupScope::Full);
            return result;
        }
        refuseWhileCatalogueOpen();
        const CatalogueFile catalogue = catalogueToReplace();
        copy.seal();
        checkBackupFile(copy, scope);
        return rebuildCatalogue(catalogue, copy.path(), scope);
    });
}

RestoreResult restoreFrom(const QString& source, BackupScope scope) {
    return leavingTheCatalogueOnFailure([&] {
        refuseProtectedFile(source);
        // A shared catalogue has no file to replace; its restore refuses open desks itself.
        if (sharedCatalogueUri().isEmpty()) {
            refuseWhileCatalogueOpen();
            catalogueToReplace();
        }
        const PrivateCopy copy = PrivateCopy::of(source);
        return restoreFromCopy(copy, scope);
    });
}

QString backupCheckerPath() {
    if (!checkerOverride().isEmpty())
        return checkerOverride();
    return app::helperProgram(QStringLiteral("backupcheck"));
}

void setBackupCheckerPath(const QString& path) {
    checkerOverride() = path;
}

int checkTimeoutMs() {
    return checkTimeout();
}

void setCheckTimeoutMs(int ms) {
    checkTimeout() = ms;
}

} // namespace store
