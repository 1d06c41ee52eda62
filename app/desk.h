#pragma once
// A clerk works from the keyboard all day, on whatever screen the office has. These rules
// hold in every window alike, so that no window needs its own copy of them:
// - Tab and Shift+Tab go to the next and previous control that takes typing: a grid gives
//   the key back (only arrows, Page Up/Down, Home/End and the mouse move its row), a date
//   picker is one stop, read-only boxes are passed over;
// - Enter (and the keypad's Enter) presses a focused push button, as Space does;
// - a single-line box holds one line: a pasted line break becomes one blank as it comes in;
// - no window opens larger than the available area of its screen.
// useDeskRules() installs them once for the process; tests install them too.

#include <QRect>
#include <QSize>

#include <initializer_list>

class QApplication;
class QLineEdit;
class QWidget;

namespace app {

void useDeskRules(QApplication& application);

// Number, year and date boxes: full-width digits and "－", "／", "．" turn half-width
// as they are typed or pasted (line breaks become blanks as in every box).
void acceptNumbers(QLineEdit* box);
// A box whose text must stay exactly as typed (a login name, a password): nothing in it
// is rewritten. For a combo box, its line edit.
void keepExactText(QWidget* box);

// Tab goes through these controls in this order (left to right, top to bottom of the form).
void tabOrder(std::initializer_list<QWidget*> controls);

// Where a window of frame geometry `frame` goes on a screen with the `available` area:
// its own size where that fits, otherwise the available size (never below `minimum`),
// moved so that it lies within the area, its top left first.
QRect fittedGeometry(const QRect& frame, const QSize& minimum, const QRect& available);
// Applies fittedGeometry() to a top-level window on the screen it opens on. Done for every
// window when it is shown; callable before.
void fitToScreen(QWidget* window);

} // namespace app
