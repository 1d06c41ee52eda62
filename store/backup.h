#pragma once
// Copies of catalogue data between the catalogue and backup files (plain SQLite files
// made from the template sy.mdb). Every failure throws store::DbError.
//
// The backup and restore files are named only inside the SQL statements; no dialog or
// message lives here: the main window's commands ask the questions.
//
// A restore never lets the catalogue's engine read a file the checker has not approved:
//   PrivateCopy::of(chosen file)          a private, owner-only copy, made once
//   -> checkBackupFile(copy, scope)       the separate checker program decides on the copy
//   -> the new catalogue built from the copy beside the old one, synced, renamed over it
//   -> the copy removed.
// restoreFrom() runs all of it for a file the user chose; restoreFromCopy() starts at the
// check, for a file that is already a private copy (a file converted from another format
// into PrivateCopy::reserve()).

#include "store/privatecopy.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace store {

enum class BackupScope {
    Full,      // all eight tables, in fullTableOrder()
    Documents, // 文件发文库, 文件收文库
};

// The tables an operation of this scope copies, in the order it copies them.
QStringList backupTables(BackupScope scope);

// A file that may not be a backup target or a restore source (the catalogue itself, the
// backup template).
inline constexpr qint64 kProtectedFile = 75;
// A chosen restore source that is no usable backup of the catalogue.
inline constexpr qint64 kNotABackup = 3343;
// A folder or file the operation may not read, create or write.
inline constexpr qint64 kPathAccessError = 75;

// Every failed or refused restore's description ends with this: the catalogue is as it
// was.
inline const QString kCatalogueUnchanged = QStringLiteral("系统数据未作改动");

// Refuses the catalogue and the backup template as a backup target or restore source.
void refuseProtectedFile(const QString& path);

// Writes the template sy.mdb and then the scope's tables of the catalogue (one statement
// per table) into a new file beside target, under a name that begins with
// kUnfinishedBackupPrefix; syncs it and renames it over target. Until then a file already
// at target stays as it was, and a backup that fails or is killed leaves nothing under
// target's name. The new file has the permissions the umask allows. Each backup first
// removes the unfinished files that earlier ones left in the folder.
void backupTo(const QString& target, BackupScope scope);
inline const QString kUnfinishedBackupPrefix = QStringLiteral("marrowin-未完成的备份-");
inline const QString kUnfinishedBackupSuffix = QStringLiteral(".tmp");

struct RestoreResult {
    // A full restore whose source has no account that can log in keeps the catalogue's
    // own accounts in 用户管理 instead of emptying it.
    bool accountsKept = false;
};

// Replaces the scope's tables of the catalogue with those of source, through a private
// copy of it (see above). Refused (70) while any connection of this program is open on
// the catalogue. Any failure leaves the catalogue as it was, and its description ends
// with kCatalogueUnchanged. The catalogue file keeps its owner, group and mode.
RestoreResult restoreFrom(const QString& source, BackupScope scope);
// The same from a private copy that the caller made (seal() is applied to it first).
RestoreResult restoreFromCopy(const PrivateCopy& copy, BackupScope scope);

// Checks an untrusted file in a separate process (the backupcheck program beside the
// main program, on the system's current SQLite): a sound plain SQLite file that holds
// every table of the scope with the catalogue's columns, and nothing but the catalogue's
// tables, the engine's sequence table and plain indexes over them. Throws kNotABackup
// with the reason, naming origin in it. Bounded in time (checkTimeoutMs()).
// Give it a private copy: a file others can write may change after it was checked.
void checkBackupFile(const QString& path, BackupScope scope, const QString& origin = {});
void checkBackupFile(const PrivateCopy& copy, BackupScope scope);

// Where the checker program is: by default the helper program "backupcheck" (beside the
// running program in the build tree, in the package's private folder when installed).
// Tests point it at the build's copy.
QString backupCheckerPath();
void setBackupCheckerPath(const QString& path);
// How long the checker may take before the file is refused (20 s; tests shorten it).
int checkTimeoutMs();
void setCheckTimeoutMs(int ms);

} // namespace store
