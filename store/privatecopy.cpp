/*
 * Makes private temporary copies of backup files. reserve() creates a fresh folder with mkdtemp
 * and holds an exclusive flock on it while the object lives. of() checks a source file, copies it
 * into that folder and leaves it read-only. seal() checks folder and file again before they are
 * used. Objects are move-only; the destructor deletes the folder and then releases the lock.
 * removeLeftovers() deletes earlier folders whose lock nobody holds.
 */
#include "store/privatecopy.h"

#include "store/backup.h"
#include "store/error.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// Shared by reserve() and the pattern in removeLeftovers(), so only folders made here are ever
// swept.
const QString kFolderPrefix = QStringLiteral("marrowin-copy-");
const QString kCopyName = QStringLiteral("backup.db");
// 8 MiB (8 << 20 = 8388608 bytes) per piece. A 20 MiB file goes as 8, 8 and 4 MiB.
constexpr size_t kCopyPieceBytes = size_t(8) << 20;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

DbError notABackup(const QString& path, const QString& reason) {
    return DbError(kNotABackup, QStringLiteral("文件 %1 不是本系统的备份文件，不能从它恢复：%2。")
                                    .arg(native(path), reason));
}

// Gives the refusal reason for a file that is not regular; types not listed fall to the last,
// general text.
QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("它是命名管道（FIFO），不是文件");
    if (S_ISDIR(mode))
        return QStringLiteral("它是文件夹");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("它是设备，不是文件");
    if (S_ISSOCK(mode))
        return QStringLiteral("它是套接字，不是文件");
    return QStringLiteral("它不是普通文件");
}

// A journal or write-ahead log beside the file holds writes the file itself lacks (or is
// being written by another program right now): a copy of the file alone is no backup.
void refuseUnfinishedWrites(const QString& source) {
    // Only a non-empty journal or log refuses the source; a missing or empty one, or a failed
    // stat, does not.
    for (const QString& tail : {QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        struct stat st {};
        if (::stat(QFile::encodeName(source + tail).constData(), &st) == 0 && st.st_size > 0)
            throw notABackup(source,
                             QStringLiteral("它旁边有未写完的日志文件 %1，文件正被别的程序写入，"
                                            "或上次写入没有完成")
                                 .arg(native(source + tail)));
    }
}

// Closes its descriptor on destruction; it cannot be copied, and release() hands the descriptor
// out without closing it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Copies size bytes from the start of in to out; false with errno set, or with errno 0
// when in ended early.
bool copyBytes(int in, int out, off_t size) {
    // The kernel copy is tried first. The errors listed mean it cannot serve these descriptors, so
    // the same piece is retried with pread and write from then on. EINTR retries the piece; a
    // zero-byte result means the source ended before size.
    off_t done = 0;
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    while (done < size) {
        const size_t want = size_t(std::min<off_t>(size - done, off_t(kCopyPieceBytes)));
        ssize_t n;
        if (kernelCopy) {
            off_t from = done;
            // The input offset is the local "from", so the source's file position is never used.
            // The output uses its own position, so pieces append in order even after a switch to
            // the fallback.
            n = ::copy_file_range(in, &from, out, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (!buffer)
                buffer.reset(new char[kCopyPieceBytes]);
            // Reading at offset done resumes exactly where the kernel copy stopped.
            n = ::pread(in, buffer.get(), want, done);
            if (n > 0) {
                for (ssize_t written = 0; written < n;) {
                    const ssize_t w = ::write(out, buffer.get() + written, size_t(n - written));
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        return false;
                    }
                    written += w;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        done += n;
    }
    return true;
}

// Owner must be the effective user, and no mode bit (setuid, setgid and sticky included) may lie
// outside allowed. With allowed 0700, mode 0755 leaves 0055 and fails.
bool ownedPrivately(const struct stat& st, mode_t allowed) {
    return st.st_uid == ::geteuid() && (st.st_mode & 07777 & ~allowed) == 0;
}

} // namespace

// mkdtemp replaces the six X characters and creates the folder with mode 0700.
PrivateCopy PrivateCopy::reserve(const QString& origin) {
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(kFolderPrefix)) +
                         QByteArrayLiteral("XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        throw DbError(kPathAccessError,
                      QStringLiteral("不能在临时文件夹 %1 中建立文件夹，不能复制备份文件（%2）。")
                          .arg(native(QDir::tempPath()), systemText(error)));
    }
    PrivateCopy copy;
    copy.folder_ = QFile::decodeName(pattern);
    copy.path_ = QDir(copy.folder_).filePath(kCopyName);
    copy.origin_ = origin;
    // If the folder cannot be opened, the copy carries no lock.
    copy.folderLock_ = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy.folderLock_ >= 0)
        ::flock(copy.folderLock_, LOCK_EX);
    return copy;
}

// The name is checked with stat first, for precise messages and so only a regular file is ever
// opened.
PrivateCopy PrivateCopy::of(const QString& source) {
    const QByteArray name = QFile::encodeName(source);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0) {
        const int error = errno;
        if (error == ENOENT)
            throw DbError(kFileNotFound,
                          QStringLiteral("找不到文件 %1，不能从它恢复。").arg(native(source)));
        throw DbError(kPathAccessError, QStringLiteral("不能读取文件 %1，不能从它恢复（%2）。")
                                            .arg(native(source), systemText(error)));
    }
    // Nothing but a regular file is opened: a FIFO would wait for a writer, a device may
    // act on being opened.
    if (!S_ISREG(before.st_mode))
        throw notABackup(source, kindOf(before.st_mode));
    refuseUnfinishedWrites(source);

    const Descriptor in(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) {
        const int error = errno;
        throw DbError(kPathAccessError, QStringLiteral("没有权限读取文件 %1，不能从它恢复（%2）。")
                                            .arg(native(source), systemText(error)));
    }
    // What is read is decided by the descriptor, not by the name looked at before.
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw notABackup(source, kindOf(st.st_mode));
    // Matching device and inode with the earlier stat shows that the file opened is the one
    // checked.
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino)
        throw notABackup(source, QStringLiteral("文件在打开时被换掉了"));

    // Reserved only after every check, so a refused source leaves no folder; a throw below
    // destroys copy and removes its folder.
    PrivateCopy copy = reserve(source);
    // O_EXCL and O_NOFOLLOW make the open fail if anything already has that name; the file starts
    // at 0600.
    const Descriptor out(::open(QFile::encodeName(copy.path_).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Only st_size bytes, as read from the descriptor, are copied, so later growth of the source
    // is not included.
    if (out.get() < 0 || !copyBytes(in.get(), out.get(), st.st_size)) {
        const int error = errno;
        // errno is saved at once. Zero with the output open means copyBytes found the source
        // shorter than its size.
        if (out.get() >= 0 && error == 0)
            throw notABackup(source, QStringLiteral("文件在复制时变短了，它正被别的程序改动"));
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            throw DbError(kPathAccessError,
                          QStringLiteral("临时文件夹 %1 空间不足，不能复制备份文件（%2）。")
                              .arg(native(QDir::tempPath()), systemText(error)));
        throw DbError(kPathAccessError,
                      QStringLiteral("不能把文件 %1 复制到临时文件夹 %2（%3）。")
                          .arg(native(source), native(QDir::tempPath()), systemText(error)));
    }
    ::fchmod(out.get(), 0400);
    return copy;
}

// The source loses its folder and lock, so its destructor removes nothing.
PrivateCopy::PrivateCopy(PrivateCopy&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)),
      origin_(std::move(other.origin_)), folderLock_(other.folderLock_) {
    other.folder_.clear();
    other.folderLock_ = -1;
}

// The folder this object held is deleted before it takes the other's.
PrivateCopy& PrivateCopy::operator=(PrivateCopy&& other) noexcept {
    if (this != &other) {
        remove();
        folder_ = std::move(other.folder_);
        path_ = std::move(other.path_);
        origin_ = std::move(other.origin_);
        folderLock_ = other.folderLock_;
        other.folder_.clear();
        other.folderLock_ = -1;
    }
    return *this;
}

PrivateCopy::~PrivateCopy() {
    remove();
}

// The lock is closed only after the folder is gone, so removeLeftovers() cannot claim a folder
// that is still being removed.
void PrivateCopy::remove() {
    if (!folder_.isEmpty())
        QDir(folder_).removeRecursively();
    folder_.clear();
    if (folderLock_ >= 0)
        ::close(folderLock_);
    folderLock_ = -1;
}

// lstat does not follow a link in place of the folder; O_NOFOLLOW does the same for the file. A
// link count of 1 means no other name reaches the file. It is then made read-only (0400).
void PrivateCopy::seal() const {
    const auto refuse = [this](const QString& why) {
        return DbError(kPathAccessError,
                       QStringLiteral("临时文件 %1 %2，不能从它恢复。").arg(native(path_), why));
    };
    struct stat folder {};
    if (::lstat(QFile::encodeName(folder_).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        !ownedPrivately(folder, 0700))
        throw refuse(QStringLiteral("所在的文件夹不是本程序私有的"));
    const Descriptor fd(::open(QFile::encodeName(path_).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        throw refuse(QStringLiteral("不存在或不能读取"));
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !ownedPrivately(st, 0600))
        throw refuse(QStringLiteral("不是只有本用户能读写的普通文件"));
    ::fchmod(fd.get(), 0400);
}

// Folders are opened with O_NOFOLLOW and O_DIRECTORY, and any owned by another user is skipped. A
// non-blocking lock attempt that fails means a live copy still uses the folder; a lock taken here
// is released when the descriptor closes at the end of the iteration.
void PrivateCopy::removeLeftovers() {
    const QDir temp(QDir::tempPath());
    const QStringList names =
        temp.entryList({kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = temp.filePath(name);
        const Descriptor fd(::open(QFile::encodeName(folder).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        // A copy still in use holds its folder's lock.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        QDir(folder).removeRecursively();
    }
}

} // namespace store
