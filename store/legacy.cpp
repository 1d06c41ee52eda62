/*
 * Runs the separate converter program on an old database file and writes its result into a private
 * copy reserved before the process starts. Progress arrives on standard output as tab-separated
 * lines; a refusal arrives on standard error and is matched with the exit code. A single-shot
 * timer bounds the wall clock. Every ending, whether success, failure, cancel or timeout, passes
 * through finish() or fail(), which set done_ and emit done() once. restoreFromLegacy() drives the
 * same object without an event loop.
 */
#include "store/legacy.h"

#include "app/app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace {

// The converter limits its own memory and processor time; this bounds the wall clock,
// so a reader stuck on a hostile file cannot hold the restore for ever.
constexpr int kDefaultTimeoutMs = 10 * 60 * 1000;

// A function-local static, so tests can set it before any conversion runs; empty means the helper
// program is used.
QString& importerOverride() {
    static QString path;
    return path;
}
// Starts at 600000 ms (10 × 60 × 1000); setLegacyImportTimeout() replaces it.
int& timeoutMs() {
    static int ms = kDefaultTimeoutMs;
    return ms;
}

// The converter's exit codes (see tools/legacyimport).
enum Exit {
    kUnreadable = 3,
    kEmpty = 4,
    kNotJet = 5,
    kJet3 = 6,
    kAce = 7,
    kDamaged = 8,
    kMissingTable = 9,
    kMissingColumn = 10,
    kBadValue = 11,
    kTargetFailed = 12,
};

// The message names the source with native separators and adds the reason, under the kNotABackup
// code.
DbError refusal(const QString& source, const QString& reason) {
    return DbError(kNotABackup, QStringLiteral("旧数据库文件 %1 不能转入：%2。系统数据未作改动。")
                                    .arg(QDir::toNativeSeparators(source), reason));
}

// The converter's refusal line, "refused KIND [TABLE [COLUMN [ROW [DETAIL]]]]", in words.
QString reasonFor(int exitCode, const QString& stderrText) {
    // Only the last line starting with "refused" and a tab is kept. parts[0] is "refused", so
    // part(1) is the kind, then table, column, row and detail. For example,
    // "refused\ttoo-long\tT\tC\t7" gives a too-long message for table T, row 7, column C.
    QStringList parts;
    for (const QString& line : stderrText.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("refused\t")))
            parts = line.split(QLatin1Char('\t'));
    // An index past the end yields an empty string, so a short or missing refusal line leaves
    // blanks in the message instead of failing.
    const auto part = [&parts](int i) { return i < parts.size() ? parts[i] : QString(); };
    const QString kind = part(1);
    switch (exitCode) {
    case kUnreadable:
        return QStringLiteral("文件无法读取");
    case kEmpty:
        return QStringLiteral("文件是空的");
    case kNotJet:
        return QStringLiteral("文件不是数据库文件");
    case kJet3:
        return QStringLiteral("文件是 Access 97 (Jet 3) 格式的数据库，只能转入 Jet 4.0 "
                              "(Access 2000) 格式的文件");
    case kAce:
        return QStringLiteral("文件是 Access 2007 或更新 (.accdb) 格式的数据库，只能转入 "
                              "Jet 4.0 (Access 2000) 格式的文件");
    case kDamaged:
        return part(2).isEmpty() ? QStringLiteral("文件已损坏，无法读取")
                                 : QStringLiteral("文件已损坏，数据表 %1 无法读取").arg(part(2));
    case kMissingTable:
        return QStringLiteral("缺少数据表 %1").arg(part(2));
    case kMissingColumn:
        return QStringLiteral("数据表 %1 缺少字段 %2").arg(part(2), part(3));
    case kBadValue:
        if (kind == QStringLiteral("too-long"))
            return QStringLiteral("数据表 %1 第 %2 行的字段 %3 过长，不能完整转入")
                .arg(part(2), part(4), part(3));
        if (kind == QStringLiteral("rejected-row"))
            return QStringLiteral("数据表 %1 第 %2 行不能写入（%3），编号可能重复或为空")
                .arg(part(2), part(4), part(5));
        return QStringLiteral("数据表 %1 第 %2 行的字段 %3 的值无法转换")
            .arg(part(2), part(4), part(3));
    case kTargetFailed:
        return QStringLiteral("无法写入转换后的文件（%1）").arg(part(2));
    // Any other code, including a non-zero code with no refusal line, shows the number and the
    // trimmed standard error.
    default:
        return QStringLiteral("转换程序出错 %1 %2").arg(exitCode).arg(stderrText.trimmed());
    }
}

} // namespace

bool isJetFile(const QString& path) {
    // Only a regular file is read: a FIFO would wait for a writer, a device may act on
    // being opened. The restore refuses the others with their reason.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // 19 bytes: the 4 lead bytes, then the 15-character signature compared below.
    QByteArray head(19, '\0');
    // A file shorter than 19 bytes gives a short read and is treated as not a database.
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::pread(fd, head.data(), size_t(head.size()), 0) == head.size();
    ::close(fd);
    if (!read)
        return false;
    static const char lead[4] = {0x00, 0x01, 0x00, 0x00};
    return head.size() == 19 && std::memcmp(head.constData(), lead, 4) == 0 &&
           (head.mid(4) == "Standard Jet DB" || head.mid(4) == "Standard ACE DB");
}

// Separate channels keep progress lines (stdout) apart from the refusal line (stderr).
LegacyConversion::LegacyConversion(const QString& source, BackupScope scope, QObject* parent)
    : QObject(parent), source_(source), scope_(scope) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &LegacyConversion::readProgress);
    connect(&process_, &QProcess::finished, this, &LegacyConversion::finish);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &LegacyConversion::timedOut);
}

// Disconnecting first keeps the kill's finished signal from reaching finish() during destruction.
// The wait ensures the process has ended before copy_ and its folder are removed after this body.
LegacyConversion::~LegacyConversion() {
    if (process_.state() != QProcess::NotRunning) {
        process_.disconnect(this);
        process_.kill();
        process_.waitForFinished();
    }
}

// A failure to reserve the folder calls fail(), so done() can be emitted before start() returns.
void LegacyConversion::start() {
    try {
        copy_.emplace(PrivateCopy::reserve(source_));
    } catch (const DbError& e) {
        fail(e.description());
        return;
    }
    QStringList args;
    if (scope_ == BackupScope::Documents)
        args << QStringLiteral("--documents");
    args << source_ << copy_->path();
    process_.start(legacyImporterPath(), args);
    if (!process_.waitForStarted()) {
        fail(QStringLiteral("无法启动转换程序 %1")
                 .arg(QDir::toNativeSeparators(legacyImporterPath())));
        return;
    }
    // The deadline runs only once the process has started.
    deadline_.start(timeoutMs());
}

// The process's finished signal later reaches finish(), which drops the copy and leaves failure()
// empty.
void LegacyConversion::cancel() {
    if (done_)
        return;
    cancelled_ = true;
    process_.kill();
}

// waitForFinished delivers the finished signal, so finish() runs inside it. If time runs out,
// timedOut() kills the process and records the failure. The final unbounded wait covers a run that
// is still not done.
void LegacyConversion::waitForDone() {
    if (done_)
        return;
    if (!process_.waitForFinished(timeoutMs()) && !done_)
        timedOut();
    if (!done_)
        process_.waitForFinished(-1);
}

// Only complete lines are handled; a partial tail stays in pending_ for the next read. "table
// NAME" emits tableStarted(); "ignored T C" records "T.C".
void LegacyConversion::readProgress() {
    pending_ += process_.readAllStandardOutput();
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        const QStringList words = QString::fromUtf8(pending_.left(end)).split(QLatin1Char('\t'));
        pending_.remove(0, end + 1);
        if (words.size() == 2 && words[0] == QStringLiteral("table"))
            Q_EMIT tableStarted(words[1]);
        else if (words.size() == 3 && words[0] == QStringLiteral("ignored"))
            ignored_ << words[1] + QLatin1Char('.') + words[2];
    }
}

// The guard drops a late finished signal after fail() or a timeout. Remaining stdout is drained
// first. A zero exit with no file at the copy path is still a failure, reported through the
// default branch as code 0.
void LegacyConversion::finish(int exitCode, QProcess::ExitStatus status) {
    if (done_)
        return;
    deadline_.stop();
    readProgress();
    if (cancelled_) {
        copy_.reset();
    } else if (status != QProcess::NormalExit) {
        fail(QStringLiteral("读取旧数据库的程序异常结束，文件可能已损坏"));
        return;
    } else if (exitCode != 0 || !QFileInfo(copy_->path()).isFile()) {
        fail(reasonFor(exitCode, QString::fromUtf8(process_.readAllStandardError())));
        return;
    }
    done_ = true;
    Q_EMIT done();
}

// Dropping the copy removes anything the converter wrote.
void LegacyConversion::fail(const QString& reason) {
    failure_ = refusal(source_, reason);
    copy_.reset();
    done_ = true;
    Q_EMIT done();
}

// Disconnecting before the kill makes the timeout, not an abnormal exit, the reported reason.
void LegacyConversion::timedOut() {
    if (done_ || process_.state() == QProcess::NotRunning)
        return;
    process_.disconnect(this);
    process_.kill();
    process_.waitForFinished();
    fail(QStringLiteral("读取旧数据库超时"));
}

// converted() dereferences the copy, so this needs a run that ended without failure or cancel.
LegacyRestoreResult restoreFromConversion(const LegacyConversion& conversion, BackupScope scope) {
    return {restoreFromCopy(conversion.converted(), scope), conversion.ignoredColumns()};
}

LegacyRestoreResult restoreFromLegacy(const QString& source, BackupScope scope) {
    LegacyConversion conversion(source, scope);
    conversion.start();
    conversion.waitForDone();
    if (conversion.failure())
        throw *conversion.failure();
    return restoreFromConversion(conversion, scope);
}

// The note starts with a newline so it can be appended to a success message; names are joined with
// the Chinese enumeration comma.
QString ignoredColumnsNote(const QStringList& ignored) {
    if (ignored.isEmpty())
        return QString();
    return QStringLiteral("\n旧数据库中以下字段本系统没有，未转入：%1")
        .arg(ignored.join(QStringLiteral("、")));
}

QString legacyImporterPath() {
    if (!importerOverride().isEmpty())
        return importerOverride();
    return app::helperProgram(QStringLiteral("legacyimport"));
}

void setLegacyImporterPath(const QString& path) {
    importerOverride() = path;
}

void setLegacyImportTimeout(int milliseconds) {
    timeoutMs() = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

} // namespace store
