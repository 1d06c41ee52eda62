/*
 * Runs a store::LegacyConversion under a window-modal progress dialog and waits for it in a local
 * event loop. tableStarted moves the label and the bar, and the dialog's cancel button forwards to
 * the conversion. After the wait, a cancel returns nothing, a recorded failure is rethrown, and
 * otherwise the converted data is restored by store::restoreFromConversion.
 */
#include "shell/backup/legacyrestore.h"

#include "app/app.h"

#include <QEventLoop>
#include <QProgressDialog>

namespace backup {
namespace {

const QString kReading = QStringLiteral("正在读取旧数据库……");
const QString kReadingTable = QStringLiteral("正在读取数据表 %1……");
const QString kCancel = QStringLiteral("取消");

} // namespace

std::optional<store::LegacyRestoreResult>
restoreFromLegacy(QWidget* mainWindow, const QString& source, store::BackupScope scope) {
    const QStringList tables = store::backupTables(scope);
    store::LegacyConversion conversion(source, scope);
    // The bar runs from 0 to the table count, and each started table's position in that list
    // becomes the value, so the third of five tables shows 2 of 5.
    QProgressDialog progress(kReading, kCancel, 0, int(tables.size()), mainWindow);
    progress.setObjectName(QStringLiteral("dlgLegacyImport"));
    progress.setWindowTitle(app::title());
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    // With auto-close and auto-reset off, reaching the maximum does not hide or reset the dialog
    // while the loop is still running.
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    QObject::connect(&conversion, &store::LegacyConversion::tableStarted, &progress,
                     [&progress, &tables](const QString& table) {
                         progress.setLabelText(kReadingTable.arg(table));
                         progress.setValue(int(tables.indexOf(table)));
                     });
    QObject::connect(&progress, &QProgressDialog::canceled, &conversion,
                     &store::LegacyConversion::cancel);
    // The window goes on painting while the converter works in its own process.
    QEventLoop loop;
    QObject::connect(&conversion, &store::LegacyConversion::done, &loop, &QEventLoop::quit);
    conversion.start();
    // If done was already emitted during start, quit fired before the loop existed; entering exec
    // then would wait for ever.
    if (!conversion.isDone()) {
        progress.setValue(0);
        progress.show();
        loop.exec();
    }
    progress.hide();
    if (conversion.wasCancelled())
        return std::nullopt;
    if (conversion.failure())
        throw *conversion.failure();
    return store::restoreFromConversion(conversion, scope);
}

} // namespace backup
