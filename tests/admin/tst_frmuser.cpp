// frmuser driven offscreen over a catalogue whose user table the test fills.

#include "admin/admin.h"
#include "app/testing.h"
#include "store/connection.h"
#include "store/recordset.h"
#include "store/sqltext.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using app::Answer;
using app::testing::TestEnv;

namespace {

// Builds the status line the window is expected to show, with six spaces between the parts;
// status(2, 5) gives "用户: 2      共5个用户".
QString status(int position, int count) {
    return QStringLiteral("用户: %1      共%2个用户").arg(position).arg(count);
}

// Empties the user table and inserts each name in list order, with the name plus "-pw" as its
// password, so "甲" is stored as 甲/甲-pw; an empty list leaves the table with no rows. Values go
// through sqlQuote before they are put into the SQL text.
void setUsers(const QStringList& names) {
    auto c = store::openCatalogue();
    c->execute(QStringLiteral("delete from 用户管理"));
    for (const auto& n : names)
        c->execute(QStringLiteral("insert into 用户管理 (用户名,密码) values (%1,%2)")
                       .arg(store::sqlQuote(n), store::sqlQuote(n + QStringLiteral("-pw"))));
}

// The table's rows as name/password pairs, in the database's order.
QStringList storedUsers() {
    auto c = store::openCatalogue();
    store::Recordset rs;
    rs.open(QStringLiteral("select 用户名,密码 from 用户管理"), *c);
    QStringList out;
    // Joins each row's two cells with a slash, so the tests compare whole rows in one string such
    // as "丙/new".
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.textAt(r, 0) + QLatin1Char('/') + rs.textAt(r, 1);
    rs.close();
    return out;
}

// Typing as the keyboard does; the text may hold characters no key code stands for.
void type(QWidget* box, const QString& text) {
    for (const QChar ch : text) {
        // Each character becomes a press and release carrying it as text with no key code, so the
        // line edit inserts it from the event's text. sendEvent delivers it at once, so the box
        // holds the text as soon as the loop ends.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &release);
    }
}

// Five users in table order: in the tests, positions 1 to 5 of the status line stand for 甲 to 戊.
const QStringList kFive{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                        QStringLiteral("丁"), QStringLiteral("戊")};

// Owns one frmuser dialog, created over no parent and shown at once; it is destroyed when the
// Window goes out of scope at the end of each test.
struct Window {
    std::unique_ptr<QDialog> dialog;
    explicit Window() : dialog(admin::createFrmuser(nullptr)) { dialog->show(); }
    // Finds a control by its object name and stops the whole run with qFatal if it is missing, so
    // a renamed control shows up as a clear failure instead of a null dereference.
    template <class T> T* get(const char* name) const {
        auto* w = dialog->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    void click(const char* name) const { get<QPushButton>(name)->click(); }
    QString statusLine() const { return get<QLabel>("lblStatus")->text(); }
    QLineEdit* name() const { return get<QLineEdit>("txtFields(0)"); }
    QLineEdit* password() const { return get<QLineEdit>("txtFields(1)"); }
    // Edit mode is judged by whether the update button is visible; the tests only see it shown
    // after 编辑 or 新建.
    bool editMode() const { return get<QPushButton>("cmdUpdate")->isVisible(); }
    // Goes to the first row and presses next once less than the position: moveTo(3) clicks
    // cmdFirst and then cmdNext twice. A position past the last row would only add the beeps of
    // moving past the end.
    void moveTo(int position) const {
        click("cmdFirst");
        for (int i = 1; i < position; ++i)
            click("cmdNext");
    }
    // Selecting all and pressing Delete empties the box before typing, so the result is exactly
    // the given text; an empty text leaves the box empty.
    void retype(QLineEdit* box, const QString& text) const {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        type(box, text);
    }
};

} // namespace

class TestFrmuser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Five users, browse mode: the first user is shown, the name is read-only, and the password
    // "甲-pw" (four characters) shows as four asterisks.
    void layoutAndBrowseMode() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        QCOMPARE(w.dialog->windowTitle(), QStringLiteral("用户管理窗口"));
        QCOMPARE(w.get<QPushButton>("cmdAdd")->text(), QStringLiteral("新建(&N)"));
        QCOMPARE(w.get<QPushButton>("cmdClose")->text(), QStringLiteral("关闭(&C)"));
        QCOMPARE(w.get<QPushButton>("cmdCancel")->text(), QStringLiteral("取消(&C)"));
        QCOMPARE(w.statusLine(), status(1, 5));
        QCOMPARE(w.name()->text(), QStringLiteral("甲"));
        QVERIFY(w.name()->isReadOnly());
        QCOMPARE(w.password()->text(), QStringLiteral("甲-pw"));
        QCOMPARE(w.password()->displayText(), QString(4, QLatin1Char('*')));
        QVERIFY(!w.editMode());
        QVERIFY(w.get<QPushButton>("cmdClose")->isVisible());
        w.click("cmdNext");
        QCOMPARE(w.statusLine(), status(2, 5));
        QCOMPARE(w.name()->text(), QStringLiteral("乙"));
    }

    // With two users the confirmed delete removes 甲 and leaves 乙 as 1 of 1. The next delete,
    // though answered Yes, only shows the exclamation that the last user cannot go, and the table
    // stays the same.
    void deletingTheLastUserIsRefused() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers({QStringLiteral("甲"), QStringLiteral("乙")});
        Window w;
        env.answer(Answer::Yes);
        w.click("cmdDelete");
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("你确认要删除吗")});
        QCOMPARE(storedUsers(), QStringList{QStringLiteral("乙/乙-pw")});
        QCOMPARE(w.statusLine(), status(1, 1));
        env.clearMessages();
        env.answer(Answer::Yes);
        w.click("cmdDelete");
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("最后一个用户不能删除！")});
        QCOMPARE(env.messages.first().icon, app::Icon::Exclamation);
        QCOMPARE(storedUsers(), QStringList{QStringLiteral("乙/乙-pw")});
    }

    // Deleting 戊 at 5 of 5 leaves the window on the new last row, 丁 at 4 of 4.
    void deletingTheLastRowMovesToTheNewLast() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.click("cmdLast");
        env.answer(Answer::Yes);
        w.click("cmdDelete");
        QCOMPARE(w.statusLine(), status(4, 4));
        QCOMPARE(w.name()->text(), QStringLiteral("丁"));
    }

    // Every row starts from 丙 at position 3 of 5: Up and PgUp give 2, Down and PgDn give 4, Home
    // and Ctrl+Up give 1, End and Ctrl+PgDn give 5, and adding Shift to Ctrl+Down makes it a plain
    // Down. No move passes an end, so none beeps.
    void browseKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("beeps");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("Home") << int(Qt::Key_Home) << none << 1 << 0;
        QTest::newRow("End") << int(Qt::Key_End) << none << 5 << 0;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << 2 << 0;
        QTest::newRow("PgUp") << int(Qt::Key_PageUp) << none << 2 << 0;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << 4 << 0;
        QTest::newRow("PgDn") << int(Qt::Key_PageDown) << none << 4 << 0;
        QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << ctrl << 1 << 0;
        QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << ctrl << 5 << 0;
        QTest::newRow("Shift+Ctrl+Down is Down")
            << int(Qt::Key_Down) << int(Qt::ControlModifier | Qt::ShiftModifier) << 4 << 0;
    }
    // After each key the window must still be open, so none of these keys may close it.
    void browseKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, position);
        QFETCH(int, beeps);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.moveTo(3);
        // Sent to the focused box: the window sees the key first.
        QTest::keyClick(w.name(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.statusLine(), status(position, 5));
        QCOMPARE(env.beeps, beeps);
        QVERIFY(w.dialog->isVisible());
    }

    // The beep count adds up over the test: Down at the last row makes 1, cmdNext there 2,
    // cmdPrevious at the first row 3, and the row never changes.
    void movingPastEitherEndBeepsAndStays() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.click("cmdLast");
        QTest::keyClick(w.name(), Qt::Key_Down);
        QCOMPARE(env.beeps, 1);
        QCOMPARE(w.statusLine(), status(5, 5));
        w.click("cmdNext");
        QCOMPARE(env.beeps, 2);
        QCOMPARE(w.name()->text(), QStringLiteral("戊"));
        w.click("cmdFirst");
        w.click("cmdPrevious");
        QCOMPARE(env.beeps, 3);
        QCOMPARE(w.statusLine(), status(1, 5));
    }

    // In edit mode Escape, on the name box or on the dialog, and Down do nothing: no close, no
    // question, no beep. Navigation is disabled and the close button hidden. Once cancel is
    // answered Yes, Escape closes the window.
    void escapeClosesOnlyInBrowseMode() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.click("cmdEdit");
        QVERIFY(w.editMode());
        QVERIFY(!w.name()->isReadOnly());
        QVERIFY(!w.get<QPushButton>("cmdClose")->isVisible());
        for (const char* nav : {"cmdFirst", "cmdPrevious", "cmdNext", "cmdLast"})
            QVERIFY2(!w.get<QPushButton>(nav)->isEnabled(), nav);
        QTest::keyClick(w.name(), Qt::Key_Escape);
        QTest::keyClick(w.dialog.get(), Qt::Key_Escape);
        QTest::keyClick(w.name(), Qt::Key_Down);
        QVERIFY(w.dialog->isVisible());
        QVERIFY(w.editMode());
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(env.beeps, 0);

        env.answer(Answer::Yes);
        w.click("cmdCancel");
        QTest::keyClick(w.name(), Qt::Key_Escape);
        QVERIFY(!w.dialog->isVisible());
    }

    // 新建 from position 2: the status line reads 添加记录, and after saving, the new row is shown as
    // the last, 6 of 6, and is stored last.
    void savingANewUserShowsTheLastRow() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.moveTo(2);
        w.click("cmdAdd");
        QCOMPARE(w.statusLine(), QStringLiteral("添加记录"));
        QVERIFY(w.name()->text().isEmpty());
        type(w.name(), QStringLiteral("甲")); // a repeated name is allowed
        type(w.password(), QStringLiteral("secret"));
        w.click("cmdUpdate");
        QVERIFY(env.messages.isEmpty());
        QVERIFY(!w.editMode());
        QCOMPARE(w.statusLine(), status(6, 6));
        QCOMPARE(w.name()->text(), QStringLiteral("甲"));
        QCOMPARE(storedUsers().last(), QStringLiteral("甲/secret"));
    }

    // Editing the third user shows 编辑记录; saving returns to 3 of 5, and the third stored row (index
    // 2) holds the new password.
    void savingAnEditReturnsToItsPosition() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.moveTo(3);
        w.click("cmdEdit");
        QCOMPARE(w.statusLine(), QStringLiteral("编辑记录"));
        w.retype(w.password(), QStringLiteral("new"));
        w.click("cmdUpdate");
        QCOMPARE(w.statusLine(), status(3, 5));
        QCOMPARE(w.name()->text(), QStringLiteral("丙"));
        QCOMPARE(storedUsers().at(2), QStringLiteral("丙/new"));
    }

    // Three refused entries: an empty name, a name of spaces only, and an empty password; each
    // must give exactly one exclamation.
    void emptyNameOrPasswordIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("no name") << ""
                                 << "pw";
        QTest::newRow("blank name") << "   "
                                    << "pw";
        QTest::newRow("no password") << "新人"
                                     << "";
    }
    // After the refused add, the yes-answered cancel returns to the first row, so the following 编辑
    // edits 甲, whose stored row must stay unchanged when its password is emptied.
    void emptyNameOrPasswordIsRefused() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.click("cmdAdd");
        type(w.name(), name);
        type(w.password(), password);
        w.click("cmdUpdate");
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(env.messages.first().icon, app::Icon::Exclamation);
        QVERIFY(w.editMode());
        QCOMPARE(w.statusLine(), QStringLiteral("添加记录"));
        QCOMPARE(storedUsers().size(), 5);

        // Editing an existing user into an empty password is refused the same way.
        env.answer(Answer::Yes);
        w.click("cmdCancel");
        env.clearMessages();
        w.click("cmdEdit");
        w.retype(w.password(), QString());
        w.click("cmdUpdate");
        QCOMPARE(env.messages.size(), 1);
        QVERIFY(w.editMode());
        QCOMPARE(storedUsers().first(), QStringLiteral("甲/甲-pw"));
    }

    // Cancel goes back to the row where the last 新建 began, or to the first row if there was none.
    // A No answer keeps edit mode, so the same question is asked twice before the window goes back
    // to browsing.
    void cancelReturnsToTheRowOfTheLastAdd() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        // No 新建 yet: a cancelled edit goes to the first user.
        w.moveTo(3);
        w.click("cmdEdit");
        w.retype(w.name(), QStringLiteral("改过"));
        env.answer(Answer::No);
        w.click("cmdCancel");
        QVERIFY(w.editMode());
        env.answer(Answer::Yes);
        w.click("cmdCancel");
        QCOMPARE(env.messageTexts(), (QStringList(2, QStringLiteral("你要放弃修改吗?"))));
        QVERIFY(!w.editMode());
        QCOMPARE(w.statusLine(), status(1, 5));
        QCOMPARE(storedUsers(),
                 QStringList({"甲/甲-pw", "乙/乙-pw", "丙/丙-pw", "丁/丁-pw", "戊/戊-pw"}));

        // 新建 on the fourth user, cancelled: back on the fourth, the new row gone.
        w.moveTo(4);
        w.click("cmdAdd");
        type(w.name(), QStringLiteral("x"));
        env.answer(Answer::Yes);
        w.click("cmdCancel");
        QCOMPARE(w.statusLine(), status(4, 5));
        QCOMPARE(w.name()->text(), QStringLiteral("丁"));

        // A later edit elsewhere, cancelled, also returns to that remembered row.
        w.moveTo(2);
        w.click("cmdEdit");
        env.answer(Answer::Yes);
        w.click("cmdCancel");
        QCOMPARE(w.statusLine(), status(4, 5));
        QCOMPARE(storedUsers().size(), 5);
    }

    // Closing the window itself in edit mode asks the same question: No keeps the window open with
    // the half-typed name, Yes closes it without saving, leaving five rows.
    void closingFromTheTitleBarInEditModeAsks() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        w.click("cmdAdd");
        type(w.name(), QStringLiteral("半途"));
        env.answer(Answer::No);
        w.dialog->close();
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("你要放弃修改吗?")});
        QVERIFY(w.dialog->isVisible());
        QVERIFY(w.editMode());
        QCOMPARE(w.name()->text(), QStringLiteral("半途"));

        env.answer(Answer::Yes);
        w.dialog->close();
        QVERIFY(!w.dialog->isVisible());
        QCOMPARE(storedUsers().size(), 5);
    }

    void editWithNoCurrentUserDoesNothing_data() {
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("empty table") << false;
        QTest::newRow("load failed") << true;
    }

    // 编辑 with no user to edit stays in browse mode: nothing typed can look saved.
    void editWithNoCurrentUserDoesNothing() {
        // Renaming sys_kw.kwd away makes the window's load fail with one message; the file is put
        // back at once so that storedUsers can read the table afterwards. The failed-load case
        // ends before 新建, since only the empty-table case goes on to add a user.
        QFETCH(bool, loadFails);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers({});
        const QString catalogue = env.path(QStringLiteral("sys_kw.kwd"));
        if (loadFails)
            QVERIFY(QFile::rename(catalogue, catalogue + QStringLiteral(".away")));
        Window w;
        QCOMPARE(env.messages.size(), loadFails ? 1 : 0);
        if (loadFails)
            QVERIFY(QFile::rename(catalogue + QStringLiteral(".away"), catalogue));
        w.click("cmdEdit");
        QVERIFY(!w.editMode());
        QVERIFY(w.name()->isReadOnly());
        type(w.name(), QStringLiteral("新用户"));
        QVERIFY(w.name()->text().isEmpty());
        QCOMPARE(env.messages.size(), loadFails ? 1 : 0);
        QCOMPARE(storedUsers(), QStringList());
        if (loadFails)
            return;
        // 新建 still adds the first user.
        w.click("cmdAdd");
        QVERIFY(w.editMode());
        type(w.name(), QStringLiteral("新用户"));
        type(w.password(), QStringLiteral("pw"));
        w.click("cmdUpdate");
        QVERIFY(!w.editMode());
        QCOMPARE(storedUsers(), QStringList{QStringLiteral("新用户/pw")});
    }

    // The table is replaced after the window has opened, so only a fresh read can show the single
    // new user as 1 of 1.
    void refreshReadsTheTableAfresh() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        setUsers(kFive);
        Window w;
        setUsers({QStringLiteral("新")});
        w.click("cmdRefresh");
        QCOMPARE(w.statusLine(), status(1, 1));
        QCOMPARE(w.name()->text(), QStringLiteral("新"));
    }
};

// QTEST_MAIN makes the application object and runs every private slot as a test; the moc include
// is needed because TestFrmuser, with Q_OBJECT, is declared in this file.
QTEST_MAIN(TestFrmuser)
#include "tst_frmuser.moc"
