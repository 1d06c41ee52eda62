#pragma once
#include <QString>
// The program's start: the login dialog, then the splash window.

namespace shell {

class FrmSplash;

// Shows the login dialog modally with no owner; true when a user was accepted (the
// current user is then set). Cancel, the close box, a third failure and a catalogue that
// cannot be read all answer false.
bool runLogin();

// The login, then the splash window shown without an owner; nullptr when the program
// is to end at once (another running copy holds the application folder: it is told so).
// Holding the folder, it first removes what a restore that was cut off left behind.
FrmSplash* startUp();

// The file whose lock a running copy of the program holds for its application folder: in
// the user's runtime folder, else in a folder of the user's own in the temporary folder;
// empty when neither is private to the user (the program then runs without the lock).
QString instanceLockPath();

} // namespace shell
