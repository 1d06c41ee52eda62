#pragma once
// Backups and restores of a shared catalogue: the same plain SQLite backup files as the
// catalogue file's, so that a backup moves between the two.

#include <QString>
#include <QStringList>

namespace store::detail {

// Fills the backup file at target (a copy of the template, already in place) with the
// tables of the shared catalogue at uri, in one transaction of the file.
void backupSharedCatalogue(const QString& uri, const QString& target, const QStringList& tables);

// Replaces the tables of the shared catalogue at uri with those of the backup file at
// approved (a private copy the checker approved), in one transaction of the server.
// A full restore whose file has no account that can log in keeps the server's accounts;
// answers whether it did. Refused (70) while another connection of this program, here or
// at another desk, has the catalogue open.
bool restoreSharedCatalogue(const QString& uri, const QString& approved, const QStringList& tables,
                            bool full);

} // namespace store::detail
