/*
 * Holds process-wide values in a single lazily created State, each getter falling back to the real
 * source unless a setter stored an override. The application folder falls back to the program's
 * folder, the clock to the system time, settings and registry to QSettings files, and program
 * starts to QProcess. Several pure helpers format dates and clean texts for display, file names
 * and number parsing.
 */
#include "app/app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

namespace app {
namespace {

// An empty string, an invalid QDateTime or an empty function each mean that no override was set.
struct State {
    QString currentUser;
    QString appDir;
    QString helperDir;
    QDateTime fixedNow;
    QString settingsFile;
    bool registryOverridden = false;
    QString registryFile;
    std::function<bool(const StartedProgram&)> starter;
};

// A function-local static is created on first use and shared by every function in this file.
State& state() {
    static State s;
    return s;
}

// The registry stand-in: a system-scope settings file. An override names a file of
// its own; an empty override is a registry that cannot be read at all.
std::unique_ptr<QSettings> openRegistry() {
    const State& s = state();
    // With an override, an empty or unreadable path yields no registry, and a readable path is
    // opened as an INI file.
    if (s.registryOverridden) {
        if (s.registryFile.isEmpty() || !QFileInfo(s.registryFile).isReadable())
            return nullptr;
        return std::make_unique<QSettings>(s.registryFile, QSettings::IniFormat);
    }
    auto reg = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                           QStringLiteral("Marrowin"), QStringLiteral("registry"));
    // A system-scope settings file whose status is not NoError is treated as unreadable.
    if (reg->status() != QSettings::NoError)
        return nullptr;
    return reg;
}

} // namespace

QString title() {
    return QStringLiteral("Marrowin");
}

QString currentUser() {
    return state().currentUser;
}
void setCurrentUser(const QString& user) {
    state().currentUser = user;
}

QString appDir() {
    if (state().appDir.isEmpty())
        return QCoreApplication::applicationDirPath();
    return state().appDir;
}
void setAppDir(const QString& dir) {
    state().appDir = dir;
}

// Adds a slash only when one is missing: "/data" and "/data/" both give "/data/sy.mdb".
QString appPath(const QString& fileName) {
    QString dir = appDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + fileName;
}

bool isInstalled() {
    // Evaluated once per process. Canonical paths resolve links, and an empty result from a
    // missing folder counts as not installed.
    static const bool installed = [] {
        const QString running =
            QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
        const QString programs =
            QFileInfo(QStringLiteral(MARROWIN_INSTALL_BINDIR)).canonicalFilePath();
        return !running.isEmpty() && running == programs;
    }();
    return installed;
}

QString helperProgram(const QString& name) {
    QString dir = state().helperDir;
    if (dir.isEmpty())
        dir = isInstalled() ? QStringLiteral(MARROWIN_HELPER_DIR)
                            : QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(name);
}
void setHelperDir(const QString& dir) {
    state().helperDir = dir;
}

QString packageDataDir() {
    return QStringLiteral(MARROWIN_SHARE_DIR);
}

QDateTime now() {
    if (state().fixedNow.isValid())
        return state().fixedNow;
    return QDateTime::currentDateTime();
}
QDate today() {
    return now().date();
}
void setNow(const QDateTime& fixed) {
    state().fixedNow = fixed;
}

QString dateText(const QDate& d) {
    // No zero padding: 5 March 2004 gives 2004, 3 and 5 between the suffixes.
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}
QString ymdText(const QDate& d) {
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}
QString shortDate(const QDate& d) {
    return QLocale().toString(d, QLocale::ShortFormat);
}
QString longTime(const QTime& t) {
    return t.toString(QStringLiteral("H:mm:ss"));
}
QString shortTime(const QTime& t) {
    return QLocale().toString(t, QLocale::ShortFormat);
}
QString compactDate(const QDate& d) {
    // Fields are joined without padding or separators: 2004-3-5 gives "200435".
    return QString::number(d.year()) + QString::number(d.month()) + QString::number(d.day());
}

QString safeFileName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Control characters below 0x20, DEL and the nine characters listed here are each replaced
        // by "-".
        if (u < 0x20 || u == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('-');
    }
    return out;
}

QString halfWidthNumber(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // The full-width digits are one contiguous run, so the offset maps each one directly:
        // U+FF13 becomes '3'.
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(char16_t(u'0' + (u - 0xFF10)));
        else if (u == 0xFF0D)
            c = QLatin1Char('-');
        else if (u == 0xFF0F)
            c = QLatin1Char('/');
        else if (u == 0xFF0E)
            c = QLatin1Char('.');
    }
    return out;
}

QString singleLine(const QString& text) {
    // Text without CR or LF is returned unchanged.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // CR LF is replaced first so that it becomes one blank rather than two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

double leadingNumber(const QString& text) {
    // Examples: " -12.5kg" gives -12.5, ".5" gives 0.5, "5." gives 5 and "abc" gives 0.
    static const QRegularExpression number(
        QStringLiteral("^[ \\t]*([+-]?(?:\\d+\\.?\\d*|\\.\\d+))"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return 0.0;
    return m.captured(1).toDouble();
}

QString setting(const QString& application, const QString& section, const QString& key,
                const QString& defaultValue) {
    std::unique_ptr<QSettings> s;
    if (!state().settingsFile.isEmpty())
        s = std::make_unique<QSettings>(state().settingsFile, QSettings::IniFormat);
    else
        s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, application,
                                        application);
    // Keys are addressed as "section/key" within the chosen INI store.
    return s->value(section + QLatin1Char('/') + key, defaultValue).toString();
}
void setSettingsFile(const QString& iniPath) {
    state().settingsFile = iniPath;
}

bool getKeyValue(const QString& keyName, const QString& subKeyRef, QString& keyVal) {
    // keyVal is cleared first, so it is empty on every false return.
    keyVal.clear();
    auto reg = openRegistry();
    if (!reg)
        return false;
    QString group = keyName;
    // Backslash key paths become slash-separated QSettings groups.
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    reg->beginGroup(group);
    if (!reg->contains(subKeyRef))
        return false;
    QString value = reg->value(subKeyRef).toString();
    // The value is cut at the first NUL character.
    const qsizetype nul = value.indexOf(QChar(0));
    if (nul >= 0)
        value.truncate(nul);
    keyVal = value;
    return true;
}
void setRegistryFile(const QString& iniPath) {
    state().registryOverridden = true;
    state().registryFile = iniPath;
}

bool startProgram(const QString& program, const QStringList& args, WindowStyle style) {
    // The hook wins when one is set; the window style reaches only the hook, since startDetached
    // is given just the program and its arguments.
    if (state().starter)
        return state().starter({program, args, style});
    return QProcess::startDetached(program, args);
}
void setProgramStarter(std::function<bool(const StartedProgram&)> starter) {
    state().starter = std::move(starter);
}

} // namespace app
