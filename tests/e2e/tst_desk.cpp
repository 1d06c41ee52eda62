// A clerk at the keyboard, on a small screen: Tab, Enter and the focus in every window, the
// windows' sizes, full-width digits and pasted line breaks, driven on the real windows.
#include "../common/catalogue.h"
#include "app/desk.h"
#include "app/testing.h"
#include "lending/jydd.h"
#include "lending/loanregisters.h"
#include "shell/maincommands.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/recordset.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using app::testing::TestEnv;
using shell::Command;

// Lets the Command enum travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Command)

namespace {

// Three rows in every register and three loans, so that every grid has rows to move in.
void seedRows() {
    // Each arg() fills the lowest %n left: for n = 2 the register rows get serials S2004-2,
    // F2004-2 and A2004-2, title 标题2 and both dates '2004-02-05'; the contract gets H2004-2, name
    // 合同2, signed '2004-1-2'.
    for (int n = 1; n <= 3; ++n) {
        // The quotes belong to the value, as the date is spliced into the SQL as a literal.
        const QString date = QStringLiteral("'2004-0%1-05'").arg(n);
        for (const auto& [table, serial, prefix] :
             {std::tuple{"文件收文库", "收文流水号", "S"},
              std::tuple{"文件发文库", "发文流水号", "F"}, std::tuple{"归档库", "流水号", "A"}})
            testdb::exec(
                QStringLiteral("insert into %1(%2,年度,责任者,文件标题名,发文时间,归档时间)"
                               " values('%3%4-%5','2004','办公室','标题%5',%6,%6)")
                    .arg(QString::fromUtf8(table), QString::fromUtf8(serial),
                         QString::fromUtf8(prefix), QStringLiteral("2004"))
                    .arg(n)
                    .arg(date));
        testdb::exec(
            QStringLiteral("insert into 合同协议库(合同流水号,合同编号,名称,签订日期,入档时间)"
                           " values('H2004-%1','2004','合同%1','2004-1-%1',%2)")
                .arg(n)
                .arg(date));
        // A single arg(n + 6) fills every %1: for n = 1 the loan is 2026-0007 for S2004-7, named
        // 标题7, lent on 2026-12-27.
        testdb::exec(QStringLiteral("insert into 借阅记录库(借阅编号,文件资料编号,文件资料名,数量,"
                                    "借阅人,经办人,借阅时间,状态) values('2026-000%1','S2004-%1',"
                                    "'标题%1',1,'张三','admin','2026-12-2%1','借阅')")
                         .arg(n + 6));
    }
}

// A window as the main window makes it, shown and active.
struct Shown {
    // The window is owned here with no parent and deleted with the Shown. The constructor waits
    // until the window is active, because the focus checks need a window that holds keyboard
    // focus; a failed wait only returns from the constructor.
    explicit Shown(Command command) : w(shell::createWindow(command, nullptr)) {
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    template <class T = QWidget> T* child(const QString& name) const {
        // A missing control comes back as null, with a warning naming it.
        T* c = w->findChild<T*>(name);
        if (!c)
            qWarning("no control %s", qPrintable(name));
        return c;
    }
    std::unique_ptr<QDialog> w;
};

QString focusName() {
    // Gives (none) when no widget has focus, so a compare failure names that case.
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("(none)");
}

void pressTab(bool forward = true) {
    // The key goes to whatever holds focus, as a real Tab does, with Shift when forward is false;
    // with no focus the check fails and no key is sent.
    QWidget* f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
}

// Text as an input method commits it (full-width digits, Chinese).
void commit(QWidget* box, const QString& text) {
    // One committed input-method event, not key events: the box receives the whole text at once,
    // as from a Chinese input method.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(box, &e);
}

// Thirteen windows with a short name each, used as the row names of windowsFitTheScreen.
const QList<std::pair<const char*, Command>> kAllWindows = {
    {"swsj", Command::Incoming},
    {"fwsj", Command::Outgoing},
    {"gdsj", Command::ArchiveData},
    {"htsj", Command::Contracts},
    {"dwbm", Command::Units},
    {"jygl", Command::Loans},
    {"swgd", Command::IncomingArchiving},
    {"fwgd", Command::OutgoingArchiving},
    {"swbb", Command::IncomingReport},
    {"fwbb", Command::OutgoingReport},
    {"htbb", Command::ContractReport},
    {"gdbb", Command::ArchiveReport},
    {"frmuser", Command::Users},
};

} // namespace

class DeskKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // Each test function, and each data row, gets a fresh environment with admin as user and
        // the seeded rows on top; cleanup() drops it.
        env = std::make_unique<TestEnv>(QStringLiteral(MARROWIN_SHIPPED_DIR));
        app::setCurrentUser(QStringLiteral("admin"));
        seedRows();
    }
    void cleanup() { env.reset(); }

    // Tab and Shift+Tab leave a grid for the controls beside it; only the row keys move
    // the current row. Fourteen Tabs round the window leave the row where it was.
    void tabLeavesTheGrid_data() {
        // next is the control Tab reaches from the grid, previous the one Shift+Tab reaches from
        // it.
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("previous");
        for (auto [name, command] : {std::pair{"swsj", Command::Incoming},
                                     {"fwsj", Command::Outgoing},
                                     {"gdsj", Command::ArchiveData},
                                     {"htsj", Command::Contracts},
                                     {"dwbm", Command::Units}})
            QTest::newRow(name) << command << "DataGrid1"
                                << "cmddep(0)"
                                << "cmddep(5)";
        // The loan window has two grids, each with its own neighbours.
        QTest::newRow("jygl loans") << Command::Loans << "DataGrid1"
                                    << "cmddep(0)"
                                    << "cmdOK(2)";
        QTest::newRow("jygl items") << Command::Loans << "DataGrid2"
                                    << "cmdOK(0)"
                                    << "TabStrip1";
        QTest::newRow("swgd source") << Command::IncomingArchiving << "DataGrid1"
                                     << "Command2"
                                     << "DataGrid2";
        QTest::newRow("fwgd archive") << Command::OutgoingArchiving << "DataGrid2"
                                      << "DataGrid1"
                                      << "Command3";
    }
    void tabLeavesTheGrid() {
        QFETCH(Command, command);
        QFETCH(QString, grid);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        Shown s(command);
        auto* g = s.child<QTableView>(grid);
        // The three seeded rows give row 1 a row 2 below it for the Down key.
        QVERIFY(g->model()->rowCount() >= 3);
        g->setFocus();
        g->selectRow(1);
        QCOMPARE(g->currentIndex().row(), 1);

        pressTab();
        QCOMPARE(focusName(), next);
        QCOMPARE(g->currentIndex().row(), 1);
        pressTab(false);
        QCOMPARE(focusName(), grid);
        // A second Shift+Tab, from the grid, goes on to previous.
        pressTab(false);
        QCOMPARE(focusName(), previous);
        pressTab();
        QCOMPARE(focusName(), grid);
        for (int i = 0; i < 14; ++i)
            pressTab();
        QCOMPARE(g->currentIndex().row(), 1);

        // The row keys still move the row.
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(g->currentIndex().row(), 2);
        QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(g->currentIndex().row(), 0);
    }

    // Enter and the keypad's Enter press a focused button, as Space does.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("button");
        QTest::newRow("swsj 刷新") << Command::Incoming << "cmddep(4)";
        QTest::newRow("htsj 刷新") << Command::Contracts << "cmddep(4)";
        QTest::newRow("dwbm 刷新") << Command::Units << "cmddep(4)";
        QTest::newRow("jygl 刷新") << Command::Loans << "cmddep(3)";
        QTest::newRow("jygl 借阅记录") << Command::Loans << "cmdOK(1)";
        QTest::newRow("swgd 批量归档") << Command::IncomingArchiving << "Command1";
        QTest::newRow("swbb 导出") << Command::IncomingReport << "Command4";
        QTest::newRow("htbb 导出") << Command::ContractReport << "Command2";
        QTest::newRow("gdbb 导出") << Command::ArchiveReport << "Command3";
        QTest::newRow("frmuser 刷新") << Command::Users << "cmdRefresh";
    }
    void enterPressesTheFocusedButton() {
        QFETCH(Command, command);
        QFETCH(QString, button);
        Shown s(command);
        auto* b = s.child<QPushButton>(button);
        QVERIFY(b && b->isEnabled());
        int pressed = 0;
        // Counts clicks however they come, so a key that presses twice or not at all shows in the
        // count.
        connect(b, &QPushButton::clicked, this, [&] { ++pressed; });
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
        QCOMPARE(pressed, 1);
        // The keypad Enter is only tried if the first press left focus on the button; either way
        // the focus must still be in this window.
        if (b->hasFocus()) {
            QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
            QCOMPARE(pressed, 2);
        }
        QCOMPARE(QApplication::focusWidget()->window(), s.w.get());
    }

    // Each window opens with the focus where the clerk starts.
    void focusAtOpen_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("focus");
        QTest::newRow("swsj") << Command::Incoming << "DataGrid1";
        QTest::newRow("htsj") << Command::Contracts << "DataGrid1";
        QTest::newRow("dwbm") << Command::Units << "DataGrid1";
        QTest::newRow("jygl") << Command::Loans << "DataGrid1";
        QTest::newRow("swgd") << Command::IncomingArchiving << "Text1";
        QTest::newRow("swbb") << Command::IncomingReport << "Text2";
        QTest::newRow("htbb") << Command::ContractReport << "Text1";
        QTest::newRow("gdbb") << Command::ArchiveReport << "Text1(0)";
    }
    void focusAtOpen() {
        QFETCH(Command, command);
        QFETCH(QString, focus);
        Shown s(command);
        QCOMPARE(focusName(), focus);
    }

    // The edit panel: the date picker is one Tab stop, the picker's read-only box none;
    // after a refused save, a save and a cancel the focus stays in the window.
    void panelTabAndFocusAfterActions() {
        Shown s(Command::Contracts);
        // After cmddep(0) the focus must be on an enabled control of this window, not lost
        // elsewhere.
        s.child<QPushButton>(QStringLiteral("cmddep(0)"))->click();
        QCOMPARE(QApplication::focusWidget()->window(), s.w.get());
        QVERIFY(QApplication::focusWidget()->isEnabled());
        s.child<QLineEdit>(QStringLiteral("txt1(4)"))->setFocus();
        pressTab();
        QCOMPARE(focusName(), QStringLiteral("DTPicker1"));
        pressTab();
        QCOMPARE(focusName(), QStringLiteral("txt1(5)"));
        pressTab(false);
        QCOMPARE(focusName(), QStringLiteral("DTPicker1"));

        // A refused save (the serial exists): the focus is on a control of the window.
        s.child<QLineEdit>(QStringLiteral("txt1(0)"))->setText(QStringLiteral("H2004-1"));
        auto* save = s.child<QPushButton>(QStringLiteral("cmdact(0)"));
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Return);
        QCOMPARE(env->messageTexts(), QStringList{QStringLiteral("编号不能重复")});
        QCOMPARE(QApplication::focusWidget()->window(), s.w.get());
        QVERIFY(QApplication::focusWidget()->isEnabled());

        // A save from the keyboard.
        s.child<QLineEdit>(QStringLiteral("txt1(0)"))->setText(QStringLiteral("H2004-9"));
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Return);
        QCOMPARE(testdb::count(QStringLiteral("合同协议库")), 4);
        QVERIFY(!save->isEnabled());
        QCOMPARE(QApplication::focusWidget()->window(), s.w.get());
        QVERIFY(QApplication::focusWidget()->isEnabled());

        // A confirmed cancel.
        s.child<QPushButton>(QStringLiteral("cmddep(1)"))->click();
        // Yes is set before the key, for the confirmation the cancel asks.
        env->answer(app::Answer::Yes);
        auto* cancel = s.child<QPushButton>(QStringLiteral("cmdact(1)"));
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        QVERIFY(!cancel->isEnabled());
        QCOMPARE(QApplication::focusWidget()->window(), s.w.get());
        QVERIFY(QApplication::focusWidget()->isEnabled());
    }

    // 借阅确认: the borrower first; Enter in the boxes the clerk types into confirms, Esc
    // cancels; the date picker is one stop.
    void loanDialogKeys_data() {
        QTest::addColumn<QString>("box");
        QTest::newRow("借阅人") << "Text1(9)";
        QTest::newRow("数量") << "Text1(8)";
        QTest::newRow("备注") << "Text1(10)";
    }
    void loanDialogKeys() {
        QFETCH(QString, box);
        // The dialog is built directly on a recordset of the loan query over its own connection,
        // not opened from the main window.
        store::Connection connection(store::catalogueConnectionString());
        store::Recordset loans;
        loans.open(QString::fromUtf8(lending::kLoanQuery), connection);
        lending::Jydd d(loans);
        d.load();
        d.show();
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The borrower box has focus at open; Tab then runs count, date picker, remark, confirm.
        QCOMPARE(focusName(), QStringLiteral("Text1(9)"));
        pressTab();
        QCOMPARE(focusName(), QStringLiteral("Text1(8)"));
        pressTab();
        QCOMPARE(focusName(), QStringLiteral("DTPicker1"));
        pressTab();
        QCOMPARE(focusName(), QStringLiteral("Text1(10)"));
        pressTab();
        QCOMPARE(focusName(), QStringLiteral("Command1"));

        auto* ok = d.findChild<QPushButton*>(QStringLiteral("Command1"));
        int pressed = 0;
        connect(ok, &QPushButton::clicked, this, [&] { ++pressed; });
        auto* target = d.findChild<QLineEdit*>(box);
        target->setFocus();
        // Enter from the box presses Command1 once; the count is left as load() filled it, so the
        // loan is refused with the zero-count message and the dialog stays open.
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(pressed, 1);
        QCOMPARE(env->messageTexts(), QStringList{QStringLiteral("借阅数不能为零！重新输入")});
        QVERIFY(d.isVisible());
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(pressed, 2);

        // Escape rejects the dialog, and the loan table still holds only the three seeded loans.
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(testdb::count(QStringLiteral("借阅记录库")), 3);
    }

    // Every window opens within a small screen with every button on it.
    void windowsFitTheScreen_data() {
        QTest::addColumn<Command>("command");
        for (const auto& [name, command] : kAllWindows)
            QTest::newRow(name) << command;
    }
    void windowsFitTheScreen() {
        QFETCH(Command, command);
        Shown s(command);
        const QRect available = s.w->screen()->availableGeometry();
        // The frame, title bar included, must lie inside the available area; the failure message
        // gives position, size and the area's size.
        QVERIFY2(available.contains(s.w->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(s.w->frameGeometry().x())
                                .arg(s.w->frameGeometry().y())
                                .arg(s.w->frameGeometry().width())
                                .arg(s.w->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        for (QPushButton* b : s.w->findChildren<QPushButton*>()) {
            // Buttons hidden within the window are not checked.
            if (!b->isVisibleTo(s.w.get()))
                continue;
            // Each visible button's rectangle in screen coordinates must also lie inside the area.
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            QVERIFY2(available.contains(r), qPrintable(b->objectName()));
        }
    }

    void fittedGeometry_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        // Available: 910 x 480 at (0, 32), as 1366 x 768 at 1.5 with a top panel.
        QTest::newRow("fits: unchanged")
            << QRect(100, 100, 600, 300) << QSize(200, 100) << QRect(100, 100, 600, 300);
        // Too wide: 1440 exceeds 910, so the width becomes 910 and x 0; y 100 and height 300 fit
        // and stay.
        QTest::newRow("too wide: available width, centred height kept")
            << QRect(-265, 100, 1440, 300) << QSize(200, 100) << QRect(0, 100, 910, 300);
        // Too tall and too wide: the frame takes the whole area, 910 x 480 at (0, 32).
        QTest::newRow("too tall and wide: the whole area")
            << QRect(-50, -20, 1500, 1050) << QSize(200, 100) << QRect(0, 32, 910, 480);
        // Off the right: 700 + 400 passes 910, so x = 910 - 400 = 510; 300 + 300 passes the bottom
        // at 32 + 480 = 512, so y = 512 - 300 = 212.
        QTest::newRow("off the right edge: moved in")
            << QRect(700, 300, 400, 300) << QSize(200, 100) << QRect(510, 212, 400, 300);
        // Minimum wins: width 1000 is kept though it exceeds 910, x goes to 0, and y 0, above the
        // area's top, moves down to 32.
        QTest::newRow("minimum wins, top left stays on screen")
            << QRect(0, 0, 1200, 400) << QSize(1000, 100) << QRect(0, 32, 1000, 400);
    }
    void fittedGeometry() {
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        // The area is passed in, so the result does not depend on the screen the test runs on.
        QCOMPARE(app::fittedGeometry(frame, minimum, QRect(0, 32, 910, 480)), expected);
    }

    // A message box is never narrower than its title: the title bar shows it whole.
    void messageBoxShowsItsTitle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("没有记录!") << "没有记录!" << QString();
        QTest::newRow("success") << "报表已新生成在本系统安装目录下!" << QString();
        QTest::newRow("long title") << "!"
                                    << "文件收文生成报表窗口：备份文件检查结果";
    }
    void messageBoxShowsItsTitle() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        // With the message handler cleared, inform() shows a real QMessageBox for the timer to
        // measure.
        app::setMessageHandler({});
        int width = 0;
        int titleWidth = 0;
        QString shownTitle;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            width = box->frameGeometry().width();
            shownTitle = box->windowTitle();
            titleWidth = box->fontMetrics().horizontalAdvance(shownTitle);
            // Accepting the box lets inform() return. If no box was found, width and titleWidth
            // stay 0 and the width check fails.
            box->accept();
        });
        app::inform(nullptr, text, app::Icon::None, title);
        // An empty title falls back to app::title().
        QCOMPARE(shownTitle, title.isEmpty() ? app::title() : title);
        // The title bar's own buttons take about 100 pixels.
        QVERIFY2(width >= titleWidth + 100,
                 qPrintable(QStringLiteral("%1 < %2 + 100").arg(width).arg(titleWidth)));
    }

    // Full-width digits and －／． typed by an input method, in number, year and date boxes;
    // other boxes keep what is typed.
    void fullWidthInput_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("年度") << Command::Incoming << "txt1(1)" << true << "２０２６"
                              << "2026";
        QTest::newRow("发文时间 －") << Command::Incoming << "txt1(4)" << true << "２０２６－３－５"
                                     << "2026-3-5";
        QTest::newRow("发文时间 ／") << Command::Outgoing << "txt1(4)" << true << "２０２６／３／５"
                                     << "2026/3/5";
        QTest::newRow("发文时间 年月日")
            << Command::ArchiveData << "txt1(4)" << true << "２０２６年３月５日"
            << "2026年3月5日";
        QTest::newRow("文件页数") << Command::Incoming << "txt1(5)" << true << "１２"
                                  << "12";
        QTest::newRow("文号 stays") << Command::Incoming << "txt1(2)" << true << "２０２６"
                                    << "２０２６";
        QTest::newRow("归档年度") << Command::IncomingArchiving << "Text1" << false << "２００４"
                                  << "2004";
        QTest::newRow("swbb 年度") << Command::IncomingReport << "Text2" << false << "２００４"
                                   << "2004";
        QTest::newRow("htbb 年度") << Command::ContractReport << "Text1" << false << "２００４"
                                   << "2004";
        QTest::newRow("gdbb 年度") << Command::ArchiveReport << "Text2" << false << "２００４"
                                   << "2004";
    }
    void fullWidthInput() {
        QFETCH(Command, command);
        QFETCH(QString, box);
        QFETCH(bool, adding);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Shown s(command);
        // Rows with adding open a new row first so that the edit boxes take input; the others are
        // boxes of archiving and report windows.
        if (adding)
            s.child<QPushButton>(QStringLiteral("cmddep(0)"))->click();
        auto* b = s.child<QLineEdit>(box);
        b->setFocus();
        // Cleared so the box holds only the committed text; the 文号 row shows that box keeps
        // full-width digits as typed.
        b->clear();
        commit(b, typed);
        QCOMPARE(b->text(), shown);
    }

    // What the full-width boxes let through is read by the store and the search alike:
    // a full-width date is stored, "２００４" finds the 2004 rows, and a refused date names
    // the forms that are accepted.
    void fullWidthReachesTheStore() {
        {
            // In its own block, so the incoming window is destroyed before the archiving window
            // opens.
            Shown s(Command::Incoming);
            s.child<QPushButton>(QStringLiteral("cmddep(0)"))->click();
            commit(s.child<QLineEdit>(QStringLiteral("txt1(4)")),
                   QStringLiteral("２０２６－３－５"));
            s.child<QPushButton>(QStringLiteral("cmdact(0)"))->click();
            // The full-width date is stored zero-padded as 2026-03-05 with no message, so the
            // single message counted below is the refusal.
            QCOMPARE(testdb::count(QStringLiteral("文件收文库"),
                                   QStringLiteral("发文时间='2026-03-05'")),
                     1);

            s.child<QPushButton>(QStringLiteral("cmddep(0)"))->click();
            auto* date = s.child<QLineEdit>(QStringLiteral("txt1(4)"));
            // ３月５日 has no year and is refused; the refusal must name all three accepted forms.
            commit(date, QStringLiteral("３月５日"));
            s.child<QPushButton>(QStringLiteral("cmdact(0)"))->click();
            QCOMPARE(env->messages.size(), 1);
            const QString refusal = env->messages[0].text;
            for (const char* form : {"2026-3-5", "2026/3/5", "2026年3月5日"})
                QVERIFY2(refusal.contains(QString::fromUtf8(form)), qPrintable(refusal));
        }
        // The batch archiving finds the documents of a year typed full-width.
        env->clearMessages();
        Shown a(Command::IncomingArchiving);
        commit(a.child<QLineEdit>(QStringLiteral("Text1")), QStringLiteral("２００４"));
        a.child<QComboBox>(QStringLiteral("Combo1"))->setEditText(QStringLiteral("办公室"));
        a.child<QPushButton>(QStringLiteral("Command1"))->click();
        // Counted after the click; the seeded incoming rows are all 2004 and 办公室, so at least
        // three match, and the message must name that count.
        const int n = testdb::count(QStringLiteral("文件收文库"),
                                    QStringLiteral("年度='2004' and 责任者='办公室'"));
        QVERIFY(n >= 3);
        QCOMPARE(env->messageTexts(),
                 QStringList{QStringLiteral("确认加%1条记录入归档库!").arg(n)});
    }

    // A line break pasted into a single-line box becomes one blank as it is pasted, and
    // the row stores what the box shows.
    void pastedLineBreaks_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("stored");
        QTest::newRow("LF") << "业务\n科"
                            << "业务 科";
        QTest::newRow("CR LF") << "业务\r\n科"
                               << "业务 科";
        QTest::newRow("CR") << "业务\r科"
                            << "业务 科";
        QTest::newRow("trailing break") << "业务科\n"
                                        << "业务科 ";
        QTest::newRow("two lines") << "一\n二\n三"
                                   << "一 二 三";
    }
    void pastedLineBreaks() {
        QFETCH(QString, pasted);
        QFETCH(QString, stored);
        Shown s(Command::Units);
        s.child<QPushButton>(QStringLiteral("cmddep(0)"))->click();
        auto* name = s.child<QLineEdit>(QStringLiteral("txt1"));
        // The text goes through the clipboard and Ctrl+V, the path a pasted line break takes.
        QApplication::clipboard()->setText(pasted);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        // Each break, CR LF as one, becomes one blank: 业务\r\n科 gives 业务 科, and a trailing break
        // gives a trailing blank.
        QCOMPARE(name->text(), stored);
        // The save must give no message, store the text exactly as shown, trailing blank included,
        // and leave no unit name with a CR or LF in it.
        s.child<QPushButton>(QStringLiteral("cmdact(0)"))->click();
        QVERIFY2(env->messages.isEmpty(), qPrintable(env->messageTexts().join('|')));
        QCOMPARE(testdb::count(QStringLiteral("发文单位管理"),
                               QStringLiteral("发文单位='") + stored + QLatin1Char('\'')),
                 1);
        QCOMPARE(testdb::count(QStringLiteral("发文单位管理"),
                               QStringLiteral("instr(发文单位, char(10)) > 0 or "
                                              "instr(发文单位, char(13)) > 0")),
                 0);
    }

private:
    // Made in init() and dropped in cleanup(), so it lives for one test function or data row.
    std::unique_ptr<TestEnv> env;
};

// QTEST_MAIN makes the QApplication the windows need; the moc include is needed for the Q_OBJECT
// class defined here.
QTEST_MAIN(DeskKeys)
#include "tst_desk.moc"
