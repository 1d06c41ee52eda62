/*
 * Applies keyboard, text-entry and window-placement rules to every widget through one event filter
 * on the QApplication. When a line edit is polished, it gets a rewriting validator unless it
 * already has one, sits inside a spin box, or it or an ancestor below its window carries the
 * exact-text property. Tab and Backtab move focus along the focus chain to the next control that
 * accepts typing. Enter clicks a focused push button. Plain top-level windows are refitted into
 * their screen's available area when shown. The public helpers mark boxes, chain tab order and
 * compute the geometry that the Show handler applies.
 */
#include "app/desk.h"
#include "app/app.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QValidator>
#include <QWindow>

namespace app {
namespace {

// Dynamic property set to true by keepExactText; isExact looks for it on a widget and its
// ancestors, stopping below the window.
const char* const kExactText = "app_exactText";

// Rewrites what comes into a box as it comes in (typed, pasted, dropped or set by the
// program), keeping the cursor after the same text.
class TypedText : public QValidator {
public:
    // numbers_ decides whether the half-width rewrite follows the single-line rewrite.
    TypedText(bool numbers, QObject* parent) : QValidator(parent), numbers_(numbers) {
        setObjectName(numbers ? QStringLiteral("app_numbertext")
                              : QStringLiteral("app_singleline"));
    }
    // Never rejects or holds back input: it always answers Acceptable and edits the text in place
    // instead.
    State validate(QString& input, int& pos) const override {
        const QString fixed = rewrite(input);
        if (fixed != input) {
            // The text before the cursor is rewritten on its own, so the cursor still follows the
            // same characters when the rewrite changes their count. For example, if two characters
            // before the cursor become one, the cursor moves back by one.
            pos = int(rewrite(input.left(pos)).size());
            input = fixed;
        }
        return Acceptable;
    }

private:
    // The single-line rewrite runs first, so a numeric box also loses its line breaks.
    QString rewrite(const QString& text) const {
        const QString one = singleLine(text);
        return numbers_ ? halfWidthNumber(one) : one;
    }
    bool numbers_;
};

// Starts at the widget itself, but stops before the window, so a property set on the window is
// never consulted. A combo box marked exact also covers its own line edit through this walk.
bool isExact(const QWidget* w) {
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (w->property(kExactText).toBool())
            return true;
    return false;
}

// Starts at the parent, so the spin box's own editor is left without a rewriting validator.
bool insideSpinBox(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p))
            return true;
    return false;
}

void guardSingleLine(QLineEdit* box) {
    // A validator that is already set wins, so acceptNumbers keeps its numeric rewrite.
    // keepExactText only has an effect if it is called before this Polish event, normally before
    // the box is first shown.
    if (box->validator() || isExact(box) || insideSpinBox(box))
        return;
    box->setValidator(new TypedText(false, box));
}

// A non-editable combo box (no line edit) counts as writable, so it stays a Tab stop.
bool readOnly(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return line->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return spin->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->lineEdit() && combo->lineEdit()->isReadOnly();
    return false;
}

// All TabFocus bits must be set, so StrongFocus qualifies and ClickFocus alone does not. A widget
// with a focus proxy is skipped, because its proxy is the stop instead.
bool takesTab(const QWidget* w, const QWidget* window) {
    return w->window() == window && w->isVisibleTo(window) && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && !readOnly(w);
}

// The next (or previous) control of the window in its focus chain that takes typing.
// Children of the control itself (a date picker's sections, a grid's cells) are no stops.
QWidget* neighbour(QWidget* from, bool next) {
    // Returns null after a full lap without a stop, and the caller then leaves Tab to Qt's default
    // handling.
    QWidget* window = from->window();
    QWidget* w = from;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // Without the check against from, a chain with no eligible control would loop forever.
        if (!w || w == from)
            return nullptr;
        if (!from->isAncestorOf(w) && takesTab(w, window))
            return w;
    }
}

// Shift is allowed because Shift+Tab is the backward move. Ctrl, Alt and Meta combinations pass
// through untouched.
bool isTab(const QKeyEvent* k) {
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
}

bool isEnter(const QKeyEvent* k) {
    // The keypad flag is masked out so the keypad's Enter counts. Any other modifier, such as
    // Shift+Enter, does not.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter);
}

// Only ordinary windows, dialogs and sheets are refitted; popups, tool windows and tooltips are
// left where Qt puts them.
bool isPlainWindow(const QWidget* w) {
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

class DeskRules : public QObject {
public:
    using QObject::QObject;

    // Installed on the application, so it sees events for every object before they are delivered.
    // It returns true only for a handled key, which swallows that key. Polish and Show are
    // observed, never consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Polish:
            if (auto* line = qobject_cast<QLineEdit*>(w))
                guardSingleLine(line);
            break;
        case QEvent::Show:
            if (isPlainWindow(w))
                fitToScreen(w);
            break;
        case QEvent::KeyPress:
            return keyPressed(w, static_cast<QKeyEvent*>(event));
        default:
            break;
        }
        return false;
    }

private:
    static bool keyPressed(QWidget* w, QKeyEvent* k) {
        // Only the widget that has the focus acts, not each parent the key passes on to.
        if (w != QApplication::focusWidget() || w->window()->windowType() == Qt::Popup)
            return false;
        if (isTab(k)) {
            // Tab with Shift, or Backtab, moves backwards.
            const bool next = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
            QWidget* to = neighbour(w, next);
            // With no stop found, the key goes on to the widget's normal handling.
            if (!to)
                return false;
            to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        if (isEnter(k)) {
            auto* button = qobject_cast<QPushButton*>(w);
            // Enter on anything else, or on a disabled button, passes through unchanged.
            if (!button || !button->isEnabled())
                return false;
            button->click();
            return true;
        }
        return false;
    }
};

// Frameless windows get zero margins. Otherwise the native window's real margins are used once it
// reports any; before mapping it reports none, so an estimate follows. For example, a title bar
// metric of 20 gives margins of 4, 24, 4 and 4.
QMargins estimatedFrame(QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (QWindow* handle = window->windowHandle()) {
        const QMargins m = handle->frameMargins();
        if (!m.isNull())
            return m;
    }
    // Before the window manager has framed it: a title bar and thin borders.
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {4, title + 4, 4, 4};
}

} // namespace

void useDeskRules(QApplication& application) {
    // The static QPointer makes repeat calls no-ops while the filter lives. Because the filter is
    // parented to the application, it dies with it, and a later application gets a fresh one.
    static QPointer<DeskRules> rules;
    if (rules)
        return;
    rules = new DeskRules(&application);
    application.installEventFilter(rules);
}

void acceptNumbers(QLineEdit* box) {
    // Replaces any validator already set, including one added at polish.
    box->setValidator(new TypedText(true, box));
}

void keepExactText(QWidget* box) {
    box->setProperty(kExactText, true);
    // isExact would already find the combo's property from its line edit; marking the line edit
    // too keeps the rule even without the ancestor walk.
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
        combo->lineEdit()->setProperty(kExactText, true);
}

// Chains consecutive pairs: {a, b, c} gives setTabOrder(a, b), then setTabOrder(b, c). An empty
// list or a single control changes nothing.
void tabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* w : controls) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QRect fittedGeometry(const QRect& frame, const QSize& minimum, const QRect& available) {
    // Example: available (0,0) 1024×768, frame at (100,100) 1200×500, minimum 300×200. The size
    // becomes 1024×500, centred on x 699, which puts the right edge at 1211. The clamp moves it
    // right to 1023, so left becomes 0. The result is (0,100) 1024×500.
    QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(frame.center());
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    // The title bar and the left edge win when the window cannot fit at all.
    if (r.left() < available.left())
        r.moveLeft(available.left());
    // When the minimum exceeds the area, these clamps run last, so the top left stays visible and
    // the overflow goes off the right and bottom.
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

void fitToScreen(QWidget* window) {
    if (!window || !window->isWindow())
        return;
    // A window with a parent is fitted on the screen of the parent's window rather than its own.
    QScreen* screen = window->screen();
    if (QWidget* parent = window->parentWidget())
        screen = parent->window()->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins m = estimatedFrame(window);
    const QRect inner = window->geometry();
    const QRect frame = inner.marginsAdded(m);
    // The layout's minimumSizeHint counts too, so fitting never squeezes the contents. It is grown
    // by the margins to compare in frame terms.
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint()).grownBy(m);
    const QRect fitted = fittedGeometry(frame, minimum, available);
    // Nothing is touched when the frame already fits, which avoids needless resize and move
    // events.
    if (fitted == frame)
        return;
    const QRect wanted = fitted.marginsRemoved(m);
    // resize takes the client size, so the margins are removed first.
    if (wanted.size() != inner.size())
        window->resize(wanted.size());
    // A window's position is that of its frame.
    if (wanted.topLeft() != inner.topLeft())
        window->move(fitted.topLeft());
}

} // namespace app
