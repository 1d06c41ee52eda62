// The start-up: login rules, what ends the program, and the splash window.
#include "../common/sharedcatalogue.h"
#include "app/testing.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmsplash.h"
#include "shell/startup.h"
#include "store/catalogue.h"
#include "usertable.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using app::testing::TestEnv;
using shelltest::User;

namespace {

// Every wrong-login warning has exactly this text; check compares each recorded message to it.
const QString kWarning = QStringLiteral("输入登录信息不正确，请从新输入!");

// One press of OK: the list entry chosen (-1 leaves the selection), a name typed over
// the box's text (null: none), and the password typed.
struct Attempt {
    // -1 keeps whatever the box already shows, which is the first user when the dialog opens.
    int entry = -1;
    // A null string leaves the name box alone while an empty one clears it; press tells them apart
    // with isNull.
    QString typedName;
    QString password;
};
using Attempts = QList<Attempt>;

// Null when no modal widget is up or the modal widget is not a dialog.
QDialog* loginDialog() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// Runs the login with the script acting on the shown dialog; a script that leaves it
// open has it cancelled so that the test cannot hang.
bool login(const std::function<void(QDialog*)>& script, bool* leftOpen = nullptr) {
    // Queued before runLogin, so it fires inside the login dialog's modal loop; if nothing modal
    // is up then, the script never runs, and the guarded pointer covers a script that destroyed
    // the dialog.
    QTimer::singleShot(0, [=] {
        QDialog* d = loginDialog();
        if (!d)
            return;
        script(d);
        if (QPointer<QDialog> still = loginDialog(); still && still->isVisible()) {
            if (leftOpen)
                *leftOpen = true;
            still->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        }
    });
    // True only when the login was accepted.
    return shell::runLogin();
}

// For a start-up run through to the splash: the shipped admin account, its password typed
// and Enter pressed, as soon as the login dialog shows.
void logInAsAdminWhenAsked() {
    // Must be called just before startUp, so the zero timer fires once the login dialog is modal;
    // the name box keeps its first user, and Return reaches the default OK button.
    QTimer::singleShot(0, [] {
        auto* pw = loginDialog()->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        QTest::keyClicks(pw, QStringLiteral("admin"));
        QTest::keyClick(pw, Qt::Key_Return);
    });
}

// Typed key by key where the test keyboard can (ASCII), otherwise as if pasted.
void type(QLineEdit* edit, const QString& text) {
    // For example admin is clicked key by key, while 张三 goes in through insert as a single edit.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

// The steps run in this order: choose the entry, overwrite the name, clear and type the password,
// press OK; the password is cleared first because a warning keeps the typed text in its box.
void press(QDialog* d, const Attempt& a) {
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
    auto* password = d->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    if (a.entry >= 0)
        combo->setCurrentIndex(a.entry);
    if (!a.typedName.isNull()) {
        combo->lineEdit()->clear();
        type(combo->lineEdit(), a.typedName);
    }
    password->clear();
    type(password, a.password);
    d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
}

// Stops pressing once the dialog is hidden, which happens on acceptance and after the third
// failure, so later attempts in the list are never pressed and cannot change the counts.
bool attempt(const Attempts& attempts) {
    bool leftOpen = false;
    const bool ok = login(
        [&](QDialog* d) {
            for (const Attempt& a : attempts) {
                if (!d->isVisible())
                    return;
                press(d, a);
            }
        },
        &leftOpen);
    return ok;
}

// True when any top-level widget is a visible splash window.
bool splashShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<shell::FrmSplash*>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

// Lets Attempts and user tables travel as QTest data columns.
Q_DECLARE_METATYPE(Attempts)
Q_DECLARE_METATYPE(QList<User>)

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Keeps the test application running when the login dialog or another last window closes.
    void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }

    void dialogShowsTheUsers() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        shelltest::setUsers({{QStringLiteral("admin"), QStringLiteral("admin")},
                             {QStringLiteral("张三"), QStringLiteral("1")}});
        // Users appear in table order with the first one shown, the password is masked with the
        // style's asterisk, OK is the default button, and d.OK stays false until a login is
        // accepted.
        shell::FrmLogin d;
        QVERIFY(d.loaded());
        QCOMPARE(d.windowTitle(), QStringLiteral("程序登录"));
        auto* combo = d.findChild<QComboBox*>(QStringLiteral("Combo1"));
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentText(), QStringLiteral("admin"));
        QCOMPARE(combo->itemText(1), QStringLiteral("张三"));
        auto* password = d.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(
            password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
            int('*'));
        QVERIFY(password->text().isEmpty());
        QVERIFY(d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->isDefault());
        QCOMPARE(d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(),
                 QStringLiteral("确定"));
        QCOMPARE(d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->text(),
                 QStringLiteral("取消"));
        QStringList labels;
        for (auto* l : d.findChildren<QLabel*>())
            labels << l->text();
        QVERIFY(labels.contains(QStringLiteral("用户名(&U):")));
        QVERIFY(labels.contains(QStringLiteral("密  码(&P):")));
        QVERIFY(!d.OK);
    }

    // Columns: the user table, the attempts pressed in order, whether the login ends accepted, how
    // many warnings appeared, and who the current user is afterwards.
    void check_data() {
        QTest::addColumn<QList<User>>("users");
        QTest::addColumn<Attempts>("attempts");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("user");
        const QString admin = QStringLiteral("admin");
        const QList<User> shipped{{admin, admin}};
        const QList<User> twins{{QStringLiteral("李"), QStringLiteral("one")},
                                {QStringLiteral("李"), QStringLiteral("two")}};
        const QList<User> two{{admin, admin}, {QStringLiteral("guest"), QStringLiteral("g")}};
        QTest::newRow("right first time")
            << shipped << Attempts{{-1, {}, admin}} << true << 0 << admin;
        QTest::newRow("right after two wrong")
            << shipped << Attempts{{-1, {}, "x"}, {-1, {}, "y"}, {-1, {}, admin}} << true << 2
            << admin;
        // The third wrong attempt ends the login without a warning of its own, so three failures
        // leave two warnings.
        QTest::newRow("three wrong end it silently")
            << shipped << Attempts{{-1, {}, "x"}, {-1, {}, "y"}, {-1, {}, "z"}} << false << 2
            << QString();
        // Passwords are compared exactly: letter case, blanks on either side and full-width
        // letters all fail.
        QTest::newRow("letter case differs")
            << shipped << Attempts{{-1, {}, "Admin"}, {-1, {}, "ADMIN"}, {-1, {}, "admiN"}} << false
            << 2 << QString();
        QTest::newRow("trailing blank")
            << shipped << Attempts{{-1, {}, "admin "}} << false << 1 << QString();
        QTest::newRow("leading blank")
            << shipped << Attempts{{-1, {}, " admin"}} << false << 1 << QString();
        QTest::newRow("full-width letters")
            << shipped << Attempts{{-1, {}, QStringLiteral("ａｄｍｉｎ")}} << false << 1
            << QString();
        // A row whose password is absent matches nothing, neither an empty entry nor the text
        // null, and a row with an empty password does not accept an empty entry either.
        QTest::newRow("row without password, nothing typed")
            << QList<User>{{admin, std::nullopt}} << Attempts{{-1, {}, ""}} << false << 1
            << QString();
        QTest::newRow("row without password, something typed")
            << QList<User>{{admin, std::nullopt}} << Attempts{{-1, {}, "null"}} << false << 1
            << QString();
        QTest::newRow("row with an empty password")
            << QList<User>{{admin, QString("")}} << Attempts{{-1, {}, ""}} << false << 1
            << QString();
        // With two rows of the same name, the password is checked against the row at the chosen
        // list index: "two" passes at entry 1 and fails at entry 0, and "one" fails at entry 1.
        QTest::newRow("same name, second row's password at second entry")
            << twins << Attempts{{1, {}, "two"}} << true << 0 << QStringLiteral("李");
        QTest::newRow("same name, second row's password at first entry")
            << twins << Attempts{{0, {}, "two"}} << false << 1 << QString();
        QTest::newRow("same name, first row's password at second entry")
            << twins << Attempts{{1, {}, "one"}} << false << 1 << QString();
        QTest::newRow("second entry")
            << two << Attempts{{1, {}, "g"}} << true << 0 << QStringLiteral("guest");
        QTest::newRow("other user's password")
            << two << Attempts{{1, {}, admin}} << false << 1 << QString();
        // A typed name must equal an entry exactly: editing the chosen entry down to admi fails
        // even with the right password, while retyping it unchanged passes.
        QTest::newRow("typed name not in the list")
            << two << Attempts{{-1, QStringLiteral("nobody"), admin}} << false << 1 << QString();
        QTest::newRow("typed name edited from the chosen entry")
            << two << Attempts{{0, QStringLiteral("admi"), admin}} << false << 1 << QString();
        QTest::newRow("typed name equal to the chosen entry")
            << two << Attempts{{0, admin, admin}} << true << 0 << admin;
        // Failures with typed names count towards the three like any other, so the third one ends
        // the login.
        QTest::newRow("typed names count towards the three")
            << two
            << Attempts{{-1, QStringLiteral("x"), "x"},
                        {-1, QStringLiteral("y"), "y"},
                        {0, admin, "z"}}
            << false << 2 << QString();
    }
    void check() {
        QFETCH(QList<User>, users);
        QFETCH(Attempts, attempts);
        QFETCH(bool, accepted);
        QFETCH(int, warnings);
        QFETCH(QString, user);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // Replaces the user table before the login reads it.
        shelltest::setUsers(users);
        QCOMPARE(attempt(attempts), accepted);
        QCOMPARE(env.messages.size(), warnings);
        // Every warning carries the exclamation icon, a single OK button and the program's title.
        for (const auto& m : env.messages) {
            QCOMPARE(m.text, kWarning);
            QCOMPARE(m.icon, app::Icon::Exclamation);
            QCOMPARE(m.buttons, app::Buttons::Ok);
            QCOMPARE(m.title, QStringLiteral("Marrowin"));
        }
        QCOMPARE(app::currentUser(), user);
    }

    void warningKeepsTheTextsAndFocusesThePassword() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        QString name, password;
        QWidget* focus = nullptr;
        login([&](QDialog* d) {
            // Focus starts on the name box so that its move to the password field after the
            // warning can be seen.
            d->findChild<QComboBox*>(QStringLiteral("Combo1"))->setFocus();
            press(d, {-1, {}, QStringLiteral("wrong")});
            name = d->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText();
            password = d->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->text();
            focus = d->focusWidget();
        });
        // One warning, the name and the wrong password still in place, and focus in the password
        // field ready for retyping.
        QCOMPARE(env.messageTexts(), QStringList{kWarning});
        QCOMPARE(name, QStringLiteral("admin"));
        QCOMPARE(password, QStringLiteral("wrong"));
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), QStringLiteral("txtPassword"));
    }

    void keys() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // Return in the password field presses the default OK button and logs in.
        QVERIFY(login([](QDialog* d) {
            auto* pw = d->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
            QTest::keyClicks(pw, QStringLiteral("admin"));
            QTest::keyClick(pw, Qt::Key_Return);
        }));
        // The user is reset so the Escape case can show that cancelling sets no one.
        app::setCurrentUser(QString());
        bool leftOpen = false;
        QVERIFY(!login(
            [](QDialog* d) {
                auto* pw = d->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
                QTest::keyClicks(pw, QStringLiteral("admin"));
                QTest::keyClick(pw, Qt::Key_Escape);
            },
            &leftOpen));
        // Escape closed the dialog by itself; login's fallback Cancel was never needed.
        QVERIFY(!leftOpen);
        QVERIFY(app::currentUser().isEmpty());
    }

    // Login names are compared exactly: the name box changes nothing of what is typed,
    // also when the clerk leaves it (Tab to the password), as a user types.
    void typedNameStaysExactThroughFocusOut_data() {
        // Both users share the password pw, so only the typed name decides acceptance.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper case") << "ADMIN" << false;
        QTest::newRow("one capital") << "Admin" << false;
        QTest::newRow("prefix of the name") << "adm" << false;
        QTest::newRow("trailing blank") << "admin " << false;
        QTest::newRow("full-width") << "ａｄｍｉｎ" << false;
        QTest::newRow("the name") << "admin" << true;
        QTest::newRow("the other name") << "guest" << true;
    }
    void typedNameStaysExactThroughFocusOut() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        shelltest::setUsers({{QStringLiteral("admin"), QStringLiteral("pw")},
                             {QStringLiteral("guest"), QStringLiteral("pw")}});
        QString afterFocusOut;
        QString focusAfterTab;
        const bool ok = login([&](QDialog* d) {
            // Key clicks need an active window for focus to move, so the dialog is activated and
            // waited for; a failing QVERIFY here leaves only the lambda, and login then cancels
            // the dialog.
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto* names = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
            names->setFocus();
            // Select all then Backspace empties the box's edit; characters outside ASCII are sent
            // as key events carrying the text, so the edit receives them as typing.
            names->lineEdit()->selectAll();
            QTest::keyClick(names, Qt::Key_Backspace);
            for (QChar c : typed) {
                if (c.unicode() < 0x80)
                    QTest::keyClick(names, c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, names, Qt::Key_unknown, QString(c),
                                        Qt::NoModifier);
            }
            // Tab must move focus to the password field, and the text read afterwards must still
            // equal what was typed, so for example adm must not turn into admin.
            QTest::keyClick(names, Qt::Key_Tab);
            focusAfterTab = QApplication::focusWidget()->objectName();
            afterFocusOut = names->currentText();
            // The password goes into whichever widget has focus, so a wrong Tab target would also
            // show in the login result.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(focusAfterTab, QStringLiteral("txtPassword"));
        QCOMPARE(afterFocusOut, typed);
        QCOMPARE(ok, accepted);
        QCOMPARE(app::currentUser(), accepted ? typed : QString());
        // A rejected name gives exactly one warning; the dialog then stays open and login cancels
        // it.
        QCOMPARE(env.messages.size(), accepted ? 0 : 1);
    }

    // The first Enter in the name box logs in, with the shown or a typed name.
    void enterInTheNameBoxLogsIn_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("user");
        QTest::newRow("name as shown") << QString() << "admin";
        QTest::newRow("other name typed") << "guest"
                                          << "guest";
    }
    void enterInTheNameBoxLogsIn() {
        QFETCH(QString, typed);
        QFETCH(QString, user);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        shelltest::setUsers({{QStringLiteral("admin"), QStringLiteral("pw")},
                             {QStringLiteral("guest"), QStringLiteral("pw")}});
        const bool ok = login([&](QDialog* d) {
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The password is typed first; then Return in the name box, with the shown name or one
            // typed over the selected text, must accept on its first press.
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtPassword")),
                             QStringLiteral("pw"));
            auto* names = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
            names->setFocus();
            if (!typed.isNull()) {
                names->lineEdit()->selectAll();
                QTest::keyClicks(names, typed);
            }
            QTest::keyClick(names, Qt::Key_Return);
        });
        QVERIFY(ok);
        QCOMPARE(app::currentUser(), user);
        QVERIFY(env.messages.isEmpty());
    }

    // A clerk at the keyboard leaves the splash with Enter, Space or Esc; other keys
    // leave it up.
    void splashKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    }
    void splashKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        logInAsAdminWhenAsked();
        // startUp runs the login and returns the splash on success; the timer queued just before
        // logs in as admin.
        QPointer<shell::FrmSplash> splash = shell::startUp();
        QVERIFY(splash);
        QWidget* shown = nullptr;
        // mainWindowShown hands over the new main window, which the test then owns and deletes.
        connect(splash, &shell::FrmSplash::mainWindowShown, this, [&](QWidget* w) { shown = w; });
        QVERIFY(QTest::qWaitForWindowActive(splash));
        QCOMPARE(QApplication::focusWidget(), splash.data());
        // A letter and Tab must leave the splash up with no main window.
        QTest::keyClick(splash, Qt::Key_A);
        QTest::keyClick(splash, Qt::Key_Tab);
        QVERIFY(splash->isVisible());
        QVERIFY(!shown);
        // Keypad Enter arrives with the keypad modifier, as a real keypad sends it.
        QTest::keyClick(splash, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(qobject_cast<shell::FrmMain*>(shown));
        // The splash may be deleted only later from the event loop, so the guarded pointer is
        // polled.
        QTRY_VERIFY(!splash);
        delete shown;
    }

    void endings_data() {
        QTest::addColumn<int>("how");
        // The int picks how the queued timer ends the login: 0 Cancel, 1 closing the dialog as its
        // close box would, 2 three wrong passwords.
        QTest::newRow("cancel") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("three failures") << 2;
    }
    void endings() {
        QFETCH(int, how);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        QTimer::singleShot(0, [how] {
            QDialog* d = loginDialog();
            QVERIFY(d);
            if (how == 0)
                d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            else if (how == 1)
                d->close();
            else
                for (int i = 0; i < 3; ++i)
                    press(d, {-1, {}, QStringLiteral("no")});
        });
        // Each ending makes startUp return null, with no splash and no current user.
        QCOMPARE(shell::startUp(), nullptr);
        QVERIFY(!splashShown());
        QVERIFY(app::currentUser().isEmpty());
    }

    void splashStaysUntilAButtonIsReleased_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers();
        QTest::newRow("right with shift")
            << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("middle with ctrl")
            << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void splashStaysUntilAButtonIsReleased() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        logInAsAdminWhenAsked();
        QPointer<shell::FrmSplash> splash = shell::startUp();
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        // The splash is 400 by 274, so the press lands at its centre; moving with the button held
        // keeps it up, and only the release, with any button and modifiers, brings the main
        // window.
        QCOMPARE(splash->size(), QSize(400, 274));
        QCOMPARE(app::currentUser(), QStringLiteral("admin"));
        QWidget* shown = nullptr;
        connect(splash, &shell::FrmSplash::mainWindowShown, this, [&](QWidget* w) { shown = w; });

        QTest::qWait(50);
        QTest::mousePress(splash, button, modifiers, QPoint(200, 137));
        QTest::mouseMove(splash, QPoint(100, 100));
        QVERIFY(splash->isVisible());
        QVERIFY(!shown);
        QTest::mouseRelease(splash, button, modifiers, QPoint(100, 100));
        QVERIFY(shown);
        QVERIFY(qobject_cast<shell::FrmMain*>(shown));
        QVERIFY(shown->isVisible());
        QTRY_VERIFY(!splash);
        // The main window's first status panel shows the user the login set.
        auto* panel = shown->findChild<QLabel*>(QStringLiteral("Panels(1)"));
        QCOMPARE(panel->text(), QStringLiteral("当前用户是:admin"));
        delete shown;
    }

    // The real program quits when its last window closes: the login dialog going away
    // must not end it before the splash has been clicked, and the splash going must not
    // either, since the main window takes over.
    void programRunsOnAfterTheLogin() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // Turned on only for this case and off again right after exec, before any check can end
        // the case early.
        qApp->setQuitOnLastWindowClosed(true);
        logInAsAdminWhenAsked();
        QPointer<shell::FrmSplash> splash = shell::startUp();
        QVERIFY(splash);
        QWidget* main = nullptr;
        connect(splash, &shell::FrmSplash::mainWindowShown, this, [&](QWidget* w) { main = w; });
        // At 200 ms the splash is clicked; at 500 ms the state is judged and the loop ended with 7
        // when the main window is up and the splash gone, 8 otherwise, while a quit through the
        // last window closing would end exec with 0.
        QTimer::singleShot(200, splash, [&] { QTest::mouseClick(splash, Qt::LeftButton); });
        QTimer::singleShot(500, qApp, [&] {
            const bool ok = main && main->isVisible() && !splash;
            env.answer(app::Answer::Yes);
            QCoreApplication::exit(ok ? 7 : 8);
        });
        const int rc = QApplication::exec();
        qApp->setQuitOnLastWindowClosed(false);
        QCOMPARE(rc, 7);
        delete main;
    }

    // A second copy of the program on the same catalogue ends before its login; once the
    // first has gone, the next one starts. (A login dialog shown by mistake is cancelled
    // so that the test cannot hang.)
    void secondCopyEndsBeforeTheLogin() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // Opens the lock file and takes a non-blocking exclusive flock, returning the descriptor
        // on success and -1 otherwise; flock locks belong to an open file description, so this
        // conflicts even with a lock held elsewhere in the same process.
        const auto lockedByAnother = [] {
            const int fd = ::open(QFile::encodeName(shell::instanceLockPath()).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return fd;
            if (fd >= 0)
                ::close(fd);
            return -1;
        };
        // This first lock is held as another running copy would hold it.
        const int first = lockedByAnother();
        QVERIFY(first >= 0);
        // Any login dialog shown despite the lock is recorded and cancelled, so asked must stay
        // false.
        QTimer cancelLogin;
        cancelLogin.setSingleShot(true);
        bool asked = false;
        connect(&cancelLogin, &QTimer::timeout, this, [&] {
            if (QDialog* d = loginDialog()) {
                asked = true;
                d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            }
        });
        cancelLogin.start(0);
        QCOMPARE(shell::startUp(), nullptr);
        cancelLogin.stop();
        QVERIFY(!asked);
        QCOMPARE(env.messageTexts(),
                 QStringList{
                     QStringLiteral("本系统已经在运行，不能同时运行两个。请使用已经打开的窗口。")});
        QCOMPARE(env.messages[0].icon, app::Icon::Exclamation);

        ::close(first);
        // Closing the descriptor released the lock, so this start goes through the login to the
        // splash.
        logInAsAdminWhenAsked();
        QPointer<shell::FrmSplash> splash = shell::startUp();
        QVERIFY(splash);
        // This copy now holds the folder against the next.
        QCOMPARE(lockedByAnother(), -1);
        delete splash;
    }

    // A restore that was cut off left the catalogue it was building and its private copy
    // of the source: the next start removes them before the login, but not while another
    // copy holds the folder, and not a private copy a running restore holds.
    void leftoverOfARestoreGoesAtTheNextStart() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const QString building = env.path(QStringLiteral("sys_kw.kwd.restoring"));
        QFile f(building);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half a catalogue");
        f.close();
        const int other = ::open(QFile::encodeName(shell::instanceLockPath()).constData(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        // While another descriptor holds the lock, startUp gives up and the half-written catalogue
        // stays.
        QCOMPARE(shell::startUp(), nullptr);
        QVERIFY(QFile::exists(building));
        ::close(other);

        // Private copies of restore sources: one a killed restore left, one a running
        // restore (of another folder) holds.
        const QString temp = env.path(QStringLiteral("tmp"));
        // Two private-copy folders in the temporary folder: left holds a file, held is locked
        // through a directory descriptor as a running restore would lock it.
        const QString left = QDir(temp).filePath(QStringLiteral("marrowin-copy-left01"));
        const QString held = QDir(temp).filePath(QStringLiteral("marrowin-copy-held01"));
        QVERIFY(QDir().mkpath(left) && QDir().mkpath(held));
        QFile(QDir(left).filePath(QStringLiteral("backup.db"))).open(QIODevice::WriteOnly);
        const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        const QByteArray savedTmp = qgetenv("TMPDIR");
        // TMPDIR points start-up at the test's temporary folder and is put back as soon as startUp
        // returns, before any check that could end the case.
        qputenv("TMPDIR", QFile::encodeName(temp));

        bool leftWhenAsked = true;
        // Queued before logInAsAdminWhenAsked's timer, this fires first inside the login's modal
        // loop, so it sees whether the leftovers were already gone when the login was shown.
        QTimer::singleShot(
            0, [&] { leftWhenAsked = QFile::exists(building) || QFileInfo(left).exists(); });
        logInAsAdminWhenAsked();
        QPointer<shell::FrmSplash> splash = shell::startUp();
        qputenv("TMPDIR", savedTmp);
        QVERIFY(splash);
        // Removed before the login, while the locked private copy survives.
        QVERIFY(!leftWhenAsked);
        QVERIFY(QFileInfo(held).isDir());
        ::close(holder);
        delete splash;
    }

    // Without a runtime folder of the user's own, the lock goes to a folder of the
    // user's own in the temporary folder, never through a link planted there; lock files
    // of folders that are gone are removed.
    void lockFileStaysTheUsers() {
        // Handing a folder to user 4321 needs root, so the case runs only with effective user 0.
        if (::geteuid() != 0)
            QSKIP("needs to make a folder that belongs to another user");
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const QString shared = env.path(QStringLiteral("shared-tmp"));
        const QString elsewhere = env.path(QStringLiteral("elsewhere"));
        // The shared folder gets mode 01777, world-writable with the sticky bit.
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(elsewhere));
        ::chmod(QFile::encodeName(shared).constData(), 01777);
        // The runtime folder the system would use belongs to someone else: it is refused.
        const QString runtime = QDir(shared).filePath(QStringLiteral("runtime-root"));
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 4321, 4321), 0);
        const QByteArray savedTmp = qgetenv("TMPDIR"), savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(shared));
        qunsetenv("XDG_RUNTIME_DIR");
        // marrowin-0 is made a link to another folder; the lock path must come back empty instead
        // of following it, start-up still succeeds, and nothing appears in the link's target.
        const QString own = QDir(shared).filePath(QStringLiteral("marrowin-0"));
        QVERIFY(QFile::link(elsewhere, own));

        QCOMPARE(shell::instanceLockPath(), QString());
        logInAsAdminWhenAsked();
        QPointer<shell::FrmSplash> splash = shell::startUp();
        QVERIFY(splash);
        delete splash;
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        QVERIFY(QFile::remove(own));
        // Lock files hold the folder they guard: the stale one names a path that no longer exists
        // and is removed at start, the live one names the test folder and stays.
        const QString stale = QDir(own).filePath(QStringLiteral("marrowin-0123456789abcdef.lock"));
        const QString live = QDir(own).filePath(QStringLiteral("marrowin-fedcba9876543210.lock"));
        const auto write = [](const QString& path, const QByteArray& text) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        QVERIFY(QDir().mkpath(own));
        QVERIFY(write(stale, "/no/such/folder/any/more"));
        QVERIFY(write(live, QFile::encodeName(env.dir())));
        // With a real folder of the user's own in place, the lock path lies directly inside it.
        QVERIFY(shell::instanceLockPath().startsWith(own + QLatin1Char('/')));
        logInAsAdminWhenAsked();
        splash = shell::startUp();
        QVERIFY(splash);
        delete splash;
        QVERIFY(QFile::exists(shell::instanceLockPath()));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(live));
        qputenv("TMPDIR", savedTmp);
        if (!savedRuntime.isEmpty())
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    void catalogueCannotBeOpened_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << QByteArray() << false;
        // 31 bytes repeated 200 times make 6200 bytes that are not a database.
        QTest::newRow("not a database")
            << QByteArray("this is no database file at all", 31).repeated(200) << true;
    }
    void catalogueCannotBeOpened() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, present);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const QString path = env.path(QStringLiteral("sys_kw.kwd"));
        QFile::remove(path);
        if (present) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        // Hidden files are listed too, so any extra file a failed open leaves, hidden or not,
        // would differ from the list taken before.
        const auto files = [&] {
            return QDir(env.dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = files();
        QCOMPARE(shell::startUp(), nullptr);
        QCOMPARE(env.messages.size(), 1);
        // One critical message naming the catalogue path, and no splash.
        QVERIFY2(env.messages[0].text.contains(path), qPrintable(env.messages[0].text));
        QCOMPARE(env.messages[0].icon, app::Icon::Critical);
        QVERIFY(!splashShown());
        // Nothing was written: no file appeared, the bad one is untouched.
        QCOMPARE(QFile::exists(path), present);
        if (present) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), contents);
        }
        QCOMPARE(files(), before);
    }

    // A shared catalogue named in the folder's settings that cannot be used ends the
    // program before the login, with the server's reason in Chinese words.
    void sharedCatalogueCannotBeUsed_data() {
        QTest::addColumn<QString>("database"); // on the test server; empty: no server there
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unreachable") << QString() << QString() << QStringLiteral("无法连接");
        QTest::newRow("refused role")
            << QStringLiteral("postgres") << QStringLiteral("nosuchrole") << QStringLiteral("拒绝");
        QTest::newRow("no such database")
            << QStringLiteral("nosuchdatabase") << QString() << QStringLiteral("不存在");
        QTest::newRow("no catalogue tables")
            << QStringLiteral("postgres") << QString() << QStringLiteral("缺少表");
    }
    void sharedCatalogueCannotBeUsed() {
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, reason);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // In a PostgreSQL URI a host starting with a slash names a socket folder; nothing listens
        // in the test folder, so the connection fails.
        QString uri =
            QStringLiteral("postgresql:///marrowin?host=%1/no-server-here").arg(env.dir());
        if (!database.isEmpty()) {
            // Rows needing a real server are skipped when none is configured.
            if (testdb::serverUri().isEmpty())
                QSKIP("no PostgreSQL server: MARROWIN_TEST_PG is not set");
            QUrl url(testdb::databaseUri(database));
            // The user query item is replaced so the server sees the row's role.
            if (!user.isEmpty()) {
                QUrlQuery query(url);
                query.removeQueryItem(QStringLiteral("user"));
                query.addQueryItem(QStringLiteral("user"), user);
                url.setQuery(query);
            }
            uri = url.toString();
        }
        {
            // Scoped so the QSettings object writes and is destroyed before startUp reads the
            // folder's settings.
            QSettings settings(store::directorySettingsPath(), QSettings::IniFormat);
            settings.setValue(QLatin1String(store::kSharedCatalogueKey), uri);
        }
        QCOMPARE(shell::startUp(), nullptr);
        QCOMPARE(env.messages.size(), 1);
        // The message must name the shared catalogue and carry the row's reason word.
        QVERIFY2(env.messages[0].text.contains(QStringLiteral("共享目录")) &&
                     env.messages[0].text.contains(reason),
                 qPrintable(env.messages[0].text));
        QCOMPARE(env.messages[0].icon, app::Icon::Critical);
        QVERIFY(!splashShown());
    }

    void noUsersEndsTheProgram() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // An empty user table ends the start with one message mentioning users, and no splash.
        shelltest::setUsers({});
        QCOMPARE(shell::startUp(), nullptr);
        QCOMPARE(env.messages.size(), 1);
        QVERIFY(env.messages[0].text.contains(QStringLiteral("用户")));
        QVERIFY(!splashShown());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
