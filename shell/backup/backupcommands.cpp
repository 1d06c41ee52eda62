/*
 * Runs the four backup and restore commands. Each public entry hands one constant settings record
 * to runBackup or runRestore, and those drive a file dialog, a yes/no question and then a store
 * call. A backup proposes a name made from the compact date and the record's tail, and it goes
 * back to the dialog when the user declines to replace an existing file. A restore sends Jet files
 * through restoreFromLegacy and any other file to store::restoreFrom. Every path writes sdest
 * before it returns, and a store::DbError ends as a message box rather than leaving the command.
 */
#include "shell/backup/backupcommands.h"

#include "app/app.h"
#include "app/ui.h"
#include "shell/backup/legacyrestore.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/error.h"
#include "store/legacy.h"

#include <QFileInfo>

namespace backup {
namespace {

// A Qt name filter: the text before the parentheses is the label, and the pattern inside selects
// the files.
const QString kFilter = QStringLiteral("(数据库)*.mdb (*.mdb)");
// A restore also takes an old catalogue itself.
const QString kRestoreFilter = kFilter + QStringLiteral(";;(数据库)*.kwd (*.kwd)");
// Used twice: as the dialog's default suffix and by withSuffix for names that still lack an
// extension.
const QString kSuffix = QStringLiteral("mdb");
const QString kReplaceQuestion = QStringLiteral("文件已存在,确认替换它！");
const QString kBackupInUse = QStringLiteral("数据库正在使用，请关闭所有数据窗口，从新开始备份");
const QString kRestoreInUse = QStringLiteral("数据库正在使用，请关闭所有数据窗口，从新开始恢复");
const QString kAccountsKept =
    QStringLiteral("备份文件中没有能登录的用户，用户管理中原有的用户已保留。");

// What tells one backup operation from the other.
struct BackupSettings {
    QString title;
    QString nameTail; // after the compact date in the proposed name
    QString success;
    store::BackupScope scope;
};
// The proposed name is the compact date followed by nameTail, so the same date always proposes the
// same file.
const BackupSettings kFullBackup{QStringLiteral("数据备份"), QStringLiteral("数据备份.mdb"),
                                 QStringLiteral("数据备份成功！"), store::BackupScope::Full};
const BackupSettings kDocumentBackup{QStringLiteral("文件数据备份"), QStringLiteral("文件备份.mdb"),
                                     QStringLiteral("文件数据备份成功！"),
                                     store::BackupScope::Documents};

struct RestoreSettings {
    QString title;
    QString questionHead; // the question is head + source + tail
    QString questionTail;
    QString success;
    store::BackupScope scope;
};
const RestoreSettings kFullRestore{QStringLiteral("数据恢复"),
                                   QStringLiteral("系统数据将全部丢失，确认要从数据文件"),
                                   QStringLiteral("中恢复系统数据吗？"),
                                   QStringLiteral("数据恢复成功！"), store::BackupScope::Full};
const RestoreSettings kDocumentTransferIn{
    QStringLiteral("文件数据恢复"), QStringLiteral("文件数据将更新，确认要从数据文件"),
    QStringLiteral("中恢复系统数据吗？"), QStringLiteral("文件数据更新成功！"),
    store::BackupScope::Documents};

// A name typed without an extension gets ".mdb" (the dialog does this too; a name that
// reaches us without one is mended the same way).
QString withSuffix(const QString& path) {
    // QFileInfo::suffix is the text after the last dot, so "backup" becomes "backup.mdb" while
    // "data.bak" already has a suffix and is left as it is.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + kSuffix : path;
}

// 70 is a catalogue or file really in use; every other failure says what happened.
void showFailure(QWidget* w, const store::DbError& e, const QString& inUseText) {
    // Only kPermissionDenied is replaced by the caller's in-use text; any other error number shows
    // the error's own description.
    app::inform(w, e.number() == store::kPermissionDenied ? inUseText : e.description(),
                app::Icon::Exclamation);
}

// A restore that failed changed nothing, and says so.
void showRestoreFailure(QWidget* w, const store::DbError& e) {
    // An in-use restore gets a second line with store::kCatalogueUnchanged; any other failure
    // shows only the error's description.
    const QString text = e.number() == store::kPermissionDenied
                             ? kRestoreInUse + QLatin1Char('\n') + store::kCatalogueUnchanged
                             : e.description();
    app::inform(w, text, app::Icon::Exclamation);
}

// The loop repeats only when the user refuses to replace an existing file; every other outcome,
// including a failure, ends after one pass.
void runBackup(QWidget* w, QString& sdest, const BackupSettings& s) {
    for (;;) {
        app::FileDialogRequest request;
        request.title = s.title;
        request.directory = app::appDir();
        // Rebuilt on each pass, so reopening the dialog after a refused replace proposes today's
        // name again.
        request.proposedName = app::compactDate(app::today()) + s.nameTail;
        request.filter = kFilter;
        request.save = true;
        request.defaultSuffix = kSuffix;
        const auto chosen = app::chooseFile(w, request);
        // A cancelled dialog still holds the proposed name.
        sdest = chosen ? withSuffix(*chosen) : request.proposedName;
        // A cancel returns before any store call, leaving sdest holding the proposed name.
        if (!chosen)
            return;
        try {
            // Checked before the replace question, so a refused path throws DbError and is
            // reported through showFailure without the user ever being asked.
            store::refuseProtectedFile(sdest);
            if (QFileInfo::exists(sdest) && app::message(w, kReplaceQuestion, app::Buttons::YesNo,
                                                         app::Icon::Question) != app::Answer::Yes)
                continue;
            store::backupTo(sdest, s.scope);
            app::inform(w, s.success, app::Icon::Information);
        } catch (const store::DbError& e) {
            showFailure(w, e, kBackupInUse);
        }
        // Reached after success and after a reported failure, so a failed backup never reopens the
        // dialog.
        return;
    }
}

// When the restore kept the existing accounts, kAccountsKept goes on a second line under the
// success text.
QString successText(const RestoreSettings& s, const store::RestoreResult& result) {
    return result.accountsKept ? s.success + QLatin1Char('\n') + kAccountsKept : s.success;
}

// Unlike a backup, nothing here loops: one dialog, one question, then one restore.
void runRestore(QWidget* w, QString& sdest, const RestoreSettings& s) {
    app::FileDialogRequest request;
    request.title = s.title;
    request.directory = app::appDir();
    request.filter = kRestoreFilter;
    request.mustExist = true;
    request.defaultSuffix = kSuffix;
    const auto chosen = app::chooseFile(w, request);
    // Set to the catalogue's path whether or not the dialog was cancelled, so callers see the
    // restore target, not the chosen source.
    sdest = store::cataloguePath();
    if (!chosen)
        return;
    const QString source = *chosen;
    try {
        // Any answer other than Yes returns without a message and without touching the catalogue.
        if (app::message(w, s.questionHead + source + s.questionTail, app::Buttons::YesNo,
                         app::Icon::Question) != app::Answer::Yes)
            return;
        // The kind of file is told by its first bytes, whatever its name.
        if (store::isJetFile(source)) {
            const auto result = restoreFromLegacy(w, source, s.scope);
            // An empty result means the user cancelled the conversion; nothing is shown.
            if (!result)
                return;
            // The note on ignored columns is appended straight after the success text.
            app::inform(w,
                        successText(s, result->restore) +
                            store::ignoredColumnsNote(result->ignoredColumns),
                        app::Icon::Information);
            return;
        }
        // A file that is not a Jet file is restored directly; its result only decides whether the
        // kept-accounts line is added.
        app::inform(w, successText(s, store::restoreFrom(source, s.scope)), app::Icon::Information);
    } catch (const store::DbError& e) {
        showRestoreFailure(w, e);
    }
}

} // namespace

void fullBackup(QWidget* mainWindow, QString& sdest) {
    runBackup(mainWindow, sdest, kFullBackup);
}
void documentBackup(QWidget* mainWindow, QString& sdest) {
    runBackup(mainWindow, sdest, kDocumentBackup);
}
void fullRestore(QWidget* mainWindow, QString& sdest) {
    runRestore(mainWindow, sdest, kFullRestore);
}
void documentTransferIn(QWidget* mainWindow, QString& sdest) {
    runRestore(mainWindow, sdest, kDocumentTransferIn);
}

} // namespace backup
