/*
 * Sets up a test environment and tears it down again. The constructor copies the seed files into a
 * temporary directory, points the application's directory, clock, registry and settings at it, and
 * installs the desk rules. It also swaps the message, file-dialog, program-start, beep and URL
 * hooks for lambdas that record into TestEnv's public lists and answer from its scripts. The
 * lambdas capture this, so the TestEnv must outlive any code that can raise a box. The hooks are
 * process-wide, so two overlapping TestEnvs would overwrite and then clear the same ones.
 */
#include "app/testing.h"
#include "app/desk.h"

#include <QApplication>

#include "app/datafolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace app::testing {

TestEnv::TestEnv(const QString& shippedDir, const QDateTime& now) {
    const QString d = tmp_.path();
    if (!shippedDir.isEmpty()) {
        for (const QString& name : app::seedFiles()) {
            const QString from = QDir(shippedDir).filePath(name);
            if (QFile::exists(from))
                QFile::copy(from, QDir(d).filePath(name));
            // Makes each copy owner-readable and writable, so tests can change copies of shipped
            // files that may be read-only.
            QFile::setPermissions(QDir(d).filePath(name), QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    // Windows under test meet the keyboard and screen rules the program runs with.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app::useDeskRules(*application);
    app::setAppDir(d);
    app::setNow(now);
    registryFile_ = QDir(d).filePath(QStringLiteral(".registry.ini"));
    settingsFile_ = QDir(d).filePath(QStringLiteral(".settings.ini"));
    app::setRegistryFile(registryFile_);
    app::setSettingsFile(settingsFile_);
    app::setMessageHandler([this](const MessageRequest& r) {
        messages.append(r);
        // A scripted answer is used up whatever the box's buttons are, so a Yes queued for an OK
        // box is consumed by it.
        if (!answers.empty()) {
            const Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return r.buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    });
    app::setFileDialogHandler([this](const FileDialogRequest& r) -> std::optional<QString> {
        fileDialogs.append(r);
        if (filePaths.empty())
            return std::nullopt;
        // An empty script and a scripted std::nullopt both cancel, but only the scripted one is
        // popped.
        const bool chosen = filePaths.front().has_value();
        const QString path = chosen ? *filePaths.front() : QString();
        filePaths.pop_front();
        if (!chosen)
            return std::nullopt;
        return path;
    });
    app::setProgramStarter([this](const StartedProgram& p) {
        started.append(p);
        return startSucceeds;
    });
    app::setBeepHandler([this] { ++beeps; });
    app::setUrlOpener([this](const QUrl& url) {
        opened.append(url);
        return openSucceeds;
    });
}

// The destructor body runs before tmp_ is destroyed, so the application stops pointing at the
// directory before the directory is removed.
TestEnv::~TestEnv() {
    app::setMessageHandler({});
    app::setFileDialogHandler({});
    app::setProgramStarter({});
    app::setBeepHandler({});
    app::setUrlOpener({});
    app::setNow(QDateTime());
    app::setAppDir(QString());
    app::setSettingsFile(QString());
    app::setCurrentUser(QString());
}

QString TestEnv::dir() const {
    return tmp_.path();
}
QString TestEnv::path(const QString& fileName) const {
    return QDir(tmp_.path()).filePath(fileName);
}

QStringList TestEnv::messageTexts() const {
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

void TestEnv::setNow(const QDateTime& now) {
    app::setNow(now);
}

void TestEnv::setRegistryValue(const QString& keyPath, const QString& name, const QString& value) {
    app::setRegistryFile(registryFile_);
    QSettings reg(registryFile_, QSettings::IniFormat);
    QString group = keyPath;
    // A Windows-style path becomes INI groups: "SOFTWARE\\A" with the name "PATH" is stored under
    // "SOFTWARE/A/PATH".
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The setRegistryFile call above re-attaches the file after a clearRegistry. Values written
    // earlier are kept alongside the new one.
    reg.setValue(group + QLatin1Char('/') + name, value);
    reg.sync();
}

void TestEnv::clearRegistry() {
    // Only detaches the file; it stays on disk with its values.
    app::setRegistryFile(QString());
}

void TestEnv::setSetting(const QString& section, const QString& key, const QString& value) {
    QSettings s(settingsFile_, QSettings::IniFormat);
    s.setValue(section + QLatin1Char('/') + key, value);
    // sync writes the value out before the code under test reads it through its own QSettings.
    s.sync();
}

} // namespace app::testing
