#pragma once
// The application directory of this start. Run from a build tree it is the program's own
// folder; the installed program keeps its data in a folder of the user's own, seeded from
// the package's read-only copies of the shipped files. A command-line option or the
// environment names another folder, a department's for example.

#include <QString>
#include <QStringList>

namespace app {

// The files every application directory starts with.
QStringList seedFiles();

// Where the shipped files are: the package's read-only data folder when installed, else
// the program's own folder. Tests name a folder of their own; an empty one ends that.
QString shippedDir();
void setShippedDir(const QString& dir);

// The user manual's first page, among the shipped files.
QString manualPath();

// The folder named by "--dir FOLDER" (or "--dir=FOLDER"), empty when none. --help,
// --version and an unknown option answer on the standard streams and end the process.
QString namedDataFolder(const QStringList& arguments);

// The folder to use, as an absolute path: the named one, else $MARROWIN_DIR, else the
// user's data folder (XDG data home + "/marrowin") for an installed program, else the
// program's own folder.
QString chooseDataFolder(const QString& named, bool installed);

// Makes the folder ready: created when absent, proved writable, then every seed file it
// lacks is copied in from `from` (a file it has is never replaced). Empty on success,
// else the Chinese reason; a folder that cannot be created or written is left untouched.
QString prepareDataFolder(const QString& folder, const QString& from);

// The start's choice put to use: the folder chosen, prepared and made the application
// directory. False after a message box naming the folder and the reason when it cannot
// be used; the program then ends before its login.
bool useDataFolder(const QString& named);

} // namespace app
