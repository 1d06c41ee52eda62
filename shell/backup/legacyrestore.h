#pragma once
// A restore or transfer-in from an old Jet 4.0 file: the conversion runs in its own
// process under a progress dialog the user may cancel, then the converted file is
// restored as any backup is.
#include "store/legacy.h"

#include <QString>
#include <optional>

class QWidget;

namespace backup {
// What the restore did, or nothing when the user cancelled (the catalogue is then
// unchanged). Failures throw store::DbError.
std::optional<store::LegacyRestoreResult>
restoreFromLegacy(QWidget* mainWindow, const QString& source, store::BackupScope scope);
} // namespace backup
