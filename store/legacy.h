#pragma once
// Old catalogues and backups kept as Jet 4.0 databases. They are never read here: the
// legacyimport program (a process of its own, beside the main program) turns one into a
// private backup file of ours, which then takes the path of any backup (check, then
// restore). Every failure becomes a store::DbError whose description names the file and
// says that the catalogue was not changed.

#include "store/backup.h"
#include "store/error.h"
#include "store/privatecopy.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace store {

// The file begins as a Jet or ACE database does (any version: the converter names the
// ones it cannot take). Told by content, never by the file's name.
bool isJetFile(const QString& path);

// One run of the converter on source, for the tables of scope. start() returns at once;
// tableStarted() follows the converter's progress, done() ends every run (success,
// failure or cancel). The converted file is a private copy (PrivateCopy::reserve) that
// goes with this object; restoreFromCopy() takes it from there.
class LegacyConversion : public QObject {
    Q_OBJECT
public:
    LegacyConversion(const QString& source, BackupScope scope, QObject* parent = nullptr);
    ~LegacyConversion() override;

    void start();
    // Stops the converter; nothing it wrote is kept.
    void cancel();
    // Waits for the end without an event loop (callers without a window).
    void waitForDone();

    bool isDone() const { return done_; }
    bool wasCancelled() const { return cancelled_; }
    // The reason the conversion failed (nothing when it succeeded or was cancelled).
    const std::optional<DbError>& failure() const { return failure_; }
    // The converted backup file; valid after a successful run.
    const PrivateCopy& converted() const { return *copy_; }
    // The columns of the old file that have no place in the catalogue, as "表.字段".
    const QStringList& ignoredColumns() const { return ignored_; }

Q_SIGNALS:
    void tableStarted(const QString& table);
    void done();

private:
    void readProgress();
    void finish(int exitCode, QProcess::ExitStatus status);
    void fail(const QString& reason);
    void timedOut();

    QString source_;
    BackupScope scope_;
    std::optional<PrivateCopy> copy_;
    QProcess process_;
    QTimer deadline_;
    QByteArray pending_;
    QStringList ignored_;
    std::optional<DbError> failure_;
    bool done_ = false;
    bool cancelled_ = false;
};

struct LegacyRestoreResult {
    RestoreResult restore;
    QStringList ignoredColumns;
};
// Restores the scope's tables from a finished conversion: the same check and restore as
// for a backup of ours.
LegacyRestoreResult restoreFromConversion(const LegacyConversion& conversion, BackupScope scope);
// Converts source and restores from the result, waiting for both (callers without a
// window).
LegacyRestoreResult restoreFromLegacy(const QString& source, BackupScope scope);

// The line added to a restore's success message that names the ignored columns (empty
// when there are none).
QString ignoredColumnsNote(const QStringList& ignored);

// Where the converter is: the helper program "legacyimport" (beside the running program,
// or in the package's private folder). Tests point it elsewhere, and may shorten the
// longest a run may take.
QString legacyImporterPath();
void setLegacyImporterPath(const QString& path);
void setLegacyImportTimeout(int milliseconds);

} // namespace store
