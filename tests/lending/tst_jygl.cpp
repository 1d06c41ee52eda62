// The loan management window jygl driven offscreen: loans, returns and losses, the four
// registers, the searches through the query builder and lending through jydd.

#include "app/testing.h"
#include "lending/jygl.h"
#include "lending/lending.h"
#include "lendingfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using app::testing::TestEnv;
using namespace lendingtest;

namespace {

// Stops the whole run with the control's name when a widget is null or lacks the child. A test
// then fails loudly instead of crashing on a null pointer.
template <class T> T* childOf(QWidget* w, const QString& name) {
    T* c = w ? w->findChild<T*>(name) : nullptr;
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// Acts on the modal window that the next click opens.
void onNextModal(std::function<void(QWidget*)> act) {
    // The zero-delay timer must be queued before the click that opens the modal. It then runs
    // inside that modal's event loop. A failing QVERIFY only leaves this lambda, not the test
    // slot.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        QVERIFY(w);
        act(w);
    });
}

// Answers the query builder: a column, an operator and a value, or a cancel.
void answerQuery(int column, const QString& op, const QString& value) {
    // Sets the field by index, finds the operator by its exact text (a trailing blank included, as
    // in "= "), types the value and presses OK.
    onNextModal([=](QWidget* w) {
        childOf<QComboBox>(w, QStringLiteral("CboField"))->setCurrentIndex(column);
        auto* ops = childOf<QComboBox>(w, QStringLiteral("Combo1"));
        ops->setCurrentIndex(ops->findText(op));
        childOf<QLineEdit>(w, QStringLiteral("TxtSQL"))->setText(value);
        childOf<QPushButton>(w, QStringLiteral("CmdSql(0)"))->click();
    });
}
// The query builder's second button cancels.
void cancelQuery() {
    onNextModal([](QWidget* w) { childOf<QPushButton>(w, QStringLiteral("CmdSql(1)"))->click(); });
}

// Reaches the loan window's controls by name. From the button captions, dep(0) to dep(4) are
// return, loss, search, refresh and exit, and ok(0) to ok(2) are lend, loan history and item
// search. DataGrid1 holds the loans and DataGrid2 the register items.
struct Window {
    Window() : w(lending::createJygl(nullptr)) {}
    QPushButton* dep(int i) {
        return childOf<QPushButton>(w.get(), QStringLiteral("cmddep(%1)").arg(i));
    }
    QPushButton* ok(int i) {
        return childOf<QPushButton>(w.get(), QStringLiteral("cmdOK(%1)").arg(i));
    }
    QTableView* loans() { return childOf<QTableView>(w.get(), QStringLiteral("DataGrid1")); }
    QTableView* items() { return childOf<QTableView>(w.get(), QStringLiteral("DataGrid2")); }
    QTabBar* tabs() { return childOf<QTabBar>(w.get(), QStringLiteral("TabStrip1")); }
    int loanRows() { return loans()->model()->rowCount(); }
    int itemRows() { return items()->model()->rowCount(); }
    QString loanCell(int row, int column) {
        return loans()->model()->index(row, column).data().toString();
    }
    // Column 1 holds the loan number. Returns -1 when no row has it.
    int loanRowOf(const QString& number) {
        for (int r = 0; r < loanRows(); ++r)
            if (loanCell(r, 1) == number)
                return r;
        return -1;
    }
    bool returnEnabled() { return dep(0)->isEnabled(); }
    bool lossEnabled() { return dep(1)->isEnabled(); }
    std::unique_ptr<QDialog> w;
};

// Four loans: 0001 returned, 0002 on loan, 0003 lost, 0004 on loan. S2004-1 appears twice, which
// the history test counts on.
void seedLoans() {
    addLoan(QStringLiteral("2004-0001"), QStringLiteral("S2004-1"), QStringLiteral("已还"));
    addLoan(QStringLiteral("2004-0002"), QStringLiteral("S2004-2"), QStringLiteral("借阅"));
    addLoan(QStringLiteral("2004-0003"), QStringLiteral("S2004-1"), QStringLiteral("遗失"));
    addLoan(QStringLiteral("2004-0004"), QStringLiteral("S2004-3"), QStringLiteral("借阅"));
}

} // namespace

class TestJygl : public QObject {
    Q_OBJECT
private slots:
    void init() {
        env = std::make_unique<TestEnv>(QStringLiteral(MARROWIN_SHIPPED_DIR));
        app::setCurrentUser(QStringLiteral("管理员"));
        clearTables();
    }
    void cleanup() { env.reset(); }

    void loadShowsLoansNewestFirst() {
        seedLoans();
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("文一"), 1);
        Window j;
        QVERIFY(env->messages.isEmpty());
        QCOMPARE(j.w->windowTitle(), QStringLiteral("借阅管理窗口"));
        QStringList labels;
        for (auto* l : j.w->findChildren<QLabel*>())
            labels << l->text();
        QVERIFY(labels.contains(QStringLiteral("借阅管理")));
        QVERIFY(labels.contains(QStringLiteral("借阅记录")));
        const QStringList dep = {"归  还", "遗  失", "查  询", "刷  新", "退  出"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(j.dep(i)->text(), dep[i]);
        const QStringList ok = {"借    阅", "借阅记录", "查    找"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(j.ok(i)->text(), ok[i]);
        QCOMPARE(j.tabs()->count(), 4);
        const QStringList tabs = {"文件收文", "文件发文", "合同协议", "归档数据"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(j.tabs()->tabText(i), tabs[i]);
        QCOMPARE(j.tabs()->currentIndex(), 0);

        // Newest first: row 0 holds 2004-0004 and row 3 holds 2004-0001.
        QCOMPARE(j.loanRows(), 4);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(j.loanCell(r, 1), QStringLiteral("2004-000%1").arg(4 - r));

        QAbstractItemModel* m = j.loans()->model();
        QCOMPARE(m->columnCount(), 11);
        const QStringList captions = {"流水号",    "借阅编号", "资料编号", "    文件资料名",
                                      "数量",      "借阅人",   "经办人",   " 借阅时间",
                                      " 归还时间", "状态",     "备注"};
        // Widths are in twips and a pixel is 15 of them, so 2480 gives a title column of 165
        // pixels. Zero-width columns must be hidden or zero wide. Short columns may be wider than
        // the figure.
        const int widths[] = {0, 1000, 0, 2480, 480, 750, 750, 1050, 1050, 600, 1000};
        for (int c = 0; c < 11; ++c) {
            QCOMPARE(m->headerData(c, Qt::Horizontal).toString(), captions[c]);
            if (widths[c] == 0)
                QVERIFY(j.loans()->isColumnHidden(c) || j.loans()->columnWidth(c) == 0);
            else if (widths[c] >= 2000)
                QCOMPARE(j.loans()->columnWidth(c), widths[c] / 15);
            else // a short column grows to show its dates and loan numbers whole
                QVERIFY(j.loans()->columnWidth(c) >= widths[c] / 15);
            const int a = m->index(0, c).data(Qt::TextAlignmentRole).toInt();
            // Only the loan number is left-aligned; every other column is centred.
            QVERIFY(c == 1 ? (a & Qt::AlignLeft) : (a & Qt::AlignHCenter));
        }
        QVERIFY(j.loans()->wordWrap());
        QCOMPARE(j.loans()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(j.itemRows(), 1);
    }

    // The contract register has its own layout: 9 columns whose first is 1500 twips (100 pixels),
    // against 17 columns starting at 1000 twips (66 pixels) in the other three.
    void itemLayouts_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("firstWidth");
        QTest::newRow("文件收文") << 0 << " 流水号" << 17 << 1000;
        QTest::newRow("文件发文") << 1 << "流水号" << 17 << 1000;
        QTest::newRow("合同协议") << 2 << "合同流水号" << 9 << 1500;
        QTest::newRow("归档数据") << 3 << " 流水号" << 17 << 1000;
    }
    void itemLayouts() {
        QFETCH(int, tab);
        QFETCH(QString, first);
        QFETCH(int, columns);
        QFETCH(int, firstWidth);
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("文一"), 1);
        // The incoming row is copied into the outgoing and archive registers, so every tab has
        // exactly one row.
        exec(QStringLiteral("insert into 文件发文库 select * from 文件收文库"));
        exec(QStringLiteral("insert into 归档库 select * from 文件收文库"));
        exec(QStringLiteral("insert into 合同协议库 values ('H2004-1','2004','1','合同','甲','乙',"
                            "'20040101','2004-01-02','')"));
        Window j;
        j.tabs()->setCurrentIndex(tab);
        QVERIFY(env->messages.isEmpty());
        QAbstractItemModel* m = j.items()->model();
        QCOMPARE(m->columnCount(), columns);
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), first);
        QCOMPARE(j.items()->columnWidth(0), firstWidth / 15);
        for (int c = 0; c < columns; ++c) {
            const int a = m->index(0, c).data(Qt::TextAlignmentRole).toInt();
            // In the registers, columns 1 and 6 are left-aligned and the rest are centred.
            QVERIFY2((c == 1 || c == 6) ? (a & Qt::AlignLeft) : (a & Qt::AlignHCenter),
                     qPrintable(QString::number(c)));
        }
        QCOMPARE(j.items()->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void loanButtonsFollowTheCurrentLoan_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("已还") << "2004-0001" << false;
        QTest::newRow("借阅") << "2004-0002" << true;
        QTest::newRow("遗失") << "2004-0003" << false;
    }
    // The first selection picks a loan in the opposite kind of state. That way the check below
    // sees the buttons change, not just keep their starting value.
    void loanButtonsFollowTheCurrentLoan() {
        QFETCH(QString, number);
        QFETCH(bool, enabled);
        seedLoans();
        Window j;
        // Each state is reached from a loan in the other kind of state.
        j.loans()->selectRow(
            j.loanRowOf(enabled ? QStringLiteral("2004-0003") : QStringLiteral("2004-0004")));
        QCOMPARE(j.returnEnabled(), !enabled);
        j.loans()->selectRow(j.loanRowOf(number));
        QCOMPARE(j.returnEnabled(), enabled);
        QCOMPARE(j.lossEnabled(), enabled);
        // Search, refresh and exit stay enabled whatever loan is current.
        QVERIFY(j.dep(2)->isEnabled() && j.dep(3)->isEnabled() && j.dep(4)->isEnabled());
    }

    // With an empty loan list there is no current loan, so return and loss are off.
    void noLoansDisablesReturnAndLoss() {
        Window j;
        QCOMPARE(j.loanRows(), 0);
        QVERIFY(!j.returnEnabled());
        QVERIFY(!j.lossEnabled());
    }

    void returnAndLoss_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("state");
        QTest::newRow("归还") << 0 << "确认归还!"
                              << "已还";
        QTest::newRow("遗失") << 1 << "确认遗失!"
                              << "遗失";
    }
    void returnAndLoss() {
        QFETCH(int, button);
        QFETCH(QString, question);
        QFETCH(QString, state);
        seedLoans();
        Window j;
        const QString number = QStringLiteral("2004-0002");
        j.loans()->selectRow(j.loanRowOf(number));

        // Answering No shows one Yes/No question and leaves the loan as it was, with no return
        // date.
        env->answer(app::Answer::No);
        j.dep(button)->click();
        QCOMPARE(env->messageTexts(), QStringList{question});
        QCOMPARE(env->messages[0].icon, app::Icon::Question);
        QCOMPARE(env->messages[0].buttons, app::Buttons::YesNo);
        QCOMPARE(env->messages[0].title, app::title());
        QCOMPARE(loanValue(number, QStringLiteral("状态")).toString(), QStringLiteral("借阅"));
        QVERIFY(!loanValue(number, QStringLiteral("归还时间")).isValid() ||
                loanValue(number, QStringLiteral("归还时间")).toString().isEmpty());
        QVERIFY(j.returnEnabled());

        // Answering Yes sets the state and the return date from the environment's date, turns off
        // both buttons and updates the grid cell in place.
        env->answer(app::Answer::Yes);
        j.dep(button)->click();
        QCOMPARE(loanValue(number, QStringLiteral("状态")).toString(), state);
        QCOMPARE(loanValue(number, QStringLiteral("归还时间")).toDate(), QDate(2004, 3, 5));
        QVERIFY(!j.returnEnabled());
        QVERIFY(!j.lossEnabled());
        QCOMPARE(j.loanCell(j.loanRowOf(number), 9), state);
        // The other loans are untouched.
        QCOMPARE(count(QStringLiteral("借阅记录库"), QStringLiteral("状态='借阅'")), 1);
    }

    // Only the contract register has a row. Lend and history follow whether the current register
    // has rows, while item search stays enabled.
    void emptyRegisterDisablesLending() {
        exec(QStringLiteral("insert into 合同协议库 values ('H2004-1','2004','1','合同','甲','乙',"
                            "'20040101','2004-01-02','')"));
        Window j;
        QCOMPARE(j.itemRows(), 0);
        QVERIFY(!j.ok(0)->isEnabled());
        QVERIFY(!j.ok(1)->isEnabled());
        QVERIFY(j.ok(2)->isEnabled());
        j.tabs()->setCurrentIndex(2);
        QCOMPARE(j.itemRows(), 1);
        QVERIFY(j.ok(0)->isEnabled());
        QVERIFY(j.ok(1)->isEnabled());
        j.tabs()->setCurrentIndex(3);
        QVERIFY(!j.ok(0)->isEnabled());
        QVERIFY(j.ok(2)->isEnabled());
    }

    void itemSearchAndTabSwitch() {
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("会议纪要"), 1);
        addIncoming(QStringLiteral("S2004-2"), QStringLiteral("通知"), 2);
        addIncoming(QStringLiteral("S2004-3"), QStringLiteral("O'Neil来函"), 3);
        Window j;
        QCOMPARE(j.itemRows(), 3);
        // Column 4 is the title (名称).
        answerQuery(4, QStringLiteral("包含"), QStringLiteral("纪要"));
        j.ok(2)->click();
        QVERIFY2(env->messages.isEmpty(), qPrintable(env->messageTexts().join('|')));
        QCOMPARE(j.itemRows(), 1);
        QCOMPARE(j.items()->model()->index(0, 0).data().toString(), QStringLiteral("S2004-1"));

        answerQuery(4, QStringLiteral("= "), QStringLiteral("O'Neil来函"));
        j.ok(2)->click();
        QVERIFY2(env->messages.isEmpty(), qPrintable(env->messageTexts().join('|')));
        QCOMPARE(j.itemRows(), 1);
        QCOMPARE(j.items()->model()->index(0, 0).data().toString(), QStringLiteral("S2004-3"));

        // Another register and back: the filter is gone.
        j.tabs()->setCurrentIndex(1);
        j.tabs()->setCurrentIndex(0);
        QCOMPARE(j.itemRows(), 3);

        // A cancelled search shows every item again, staying on the current one.
        answerQuery(4, QStringLiteral("包含"), QStringLiteral("通知"));
        // A cancelled search clears the filter rather than keeping the last one.
        j.ok(2)->click();
        QCOMPARE(j.itemRows(), 1);
        cancelQuery();
        j.ok(2)->click();
        QCOMPARE(j.itemRows(), 3);
        QVERIFY(env->messages.isEmpty());
    }

    void clickingTheChosenTabReloadsIt_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("insert");
        QTest::newRow("文件收文") << 0 << "insert into 文件收文库 (收文流水号, 文件标题名) values ";
        QTest::newRow("文件发文") << 1 << "insert into 文件发文库 (发文流水号, 文件标题名) values ";
        QTest::newRow("合同协议") << 2 << "insert into 合同协议库 (合同流水号, 名称) values ";
        QTest::newRow("归档数据") << 3 << "insert into 归档库 (流水号, 文件标题名) values ";
    }

    // A click on the tab already chosen reads its register again: the item filter goes and
    // rows written since appear.
    void clickingTheChosenTabReloadsIt() {
        QFETCH(int, tab);
        QFETCH(QString, insert);
        exec(insert + QStringLiteral("('X-1', '会议纪要'), ('X-2', '通知')"));
        Window j;
        j.tabs()->setCurrentIndex(tab);
        QCOMPARE(j.itemRows(), 2);
        answerQuery(0, QStringLiteral("包含"), QStringLiteral("X-1"));
        j.ok(2)->click();
        QCOMPARE(j.itemRows(), 1);
        exec(insert + QStringLiteral("('X-3', '报告')"));
        QTest::mouseClick(j.tabs(), Qt::LeftButton, {}, j.tabs()->tabRect(tab).center());
        QVERIFY2(env->messages.isEmpty(), qPrintable(env->messageTexts().join('|')));
        QCOMPARE(j.tabs()->currentIndex(), tab);
        QCOMPARE(j.itemRows(), 3);
        // Another tab is read once per click.
        const int other = (tab + 1) % 4;
        QTest::mouseClick(j.tabs(), Qt::LeftButton, {}, j.tabs()->tabRect(other).center());
        QCOMPARE(j.tabs()->currentIndex(), other);
        QVERIFY(env->messages.isEmpty());
    }

    // A loan the database refuses, then 取消: the loan grid stays on the loan it was on.
    void refusedLendKeepsTheCurrentLoan() {
        seedLoans();
        addIncoming(QStringLiteral("S2004-15"), QStringLiteral("年度总结"), 1);
        Window j;
        j.loans()->selectRow(2);
        QCOMPARE(j.loanCell(2, 1), QStringLiteral("2004-0002"));
        exec(QStringLiteral("create trigger refuse before insert on 借阅记录库 "
                            "begin select raise(abort, 'refused'); end"));
        bool stayedOpen = false;
        // Saves once, notes that the dialog is still open after the refusal, then cancels.
        onNextModal([&](QWidget* d) {
            childOf<QLineEdit>(d, QStringLiteral("Text1(8)"))->setText(QStringLiteral("1"));
            childOf<QLineEdit>(d, QStringLiteral("Text1(9)"))->setText(QStringLiteral("王五"));
            childOf<QPushButton>(d, QStringLiteral("Command1"))->click();
            stayedOpen = d->isVisible();
            childOf<QPushButton>(d, QStringLiteral("Command2"))->click();
        });
        j.ok(0)->click();
        QVERIFY(stayedOpen);
        // The one message is the refused save. No row was added to the table or the grid.
        QCOMPARE(env->messages.size(), 1);
        QCOMPARE(count(QStringLiteral("借阅记录库")), 4);
        QCOMPARE(j.loanRows(), 4);
        QCOMPARE(j.loans()->currentIndex().row(), 2);
        // The loan date reads as the dialog wrote it.
        QCOMPARE(j.loanCell(2, 7), QStringLiteral("2004年3月1日"));
        QCOMPARE(j.loanCell(2, 8), QString());
        // The window's recordset must still point at the loan that was current, not at a row the
        // failed save left behind.
        auto* loans = static_cast<lending::Jygl*>(j.w.get())->RS();
        QCOMPARE(loans->text(QStringLiteral("借阅编号")), QStringLiteral("2004-0002"));
        QVERIFY(j.returnEnabled());
    }

    void cancelledItemSearchOnEmptyRegister() {
        Window j;
        cancelQuery();
        j.ok(2)->click();
        QVERIFY(env->messages.isEmpty());
        QCOMPARE(j.itemRows(), 0);
    }

    // Item 0 is S2004-1, whose history is the two seeded loans 0001 and 0003. Item 1 has never
    // been lent. Item 2 has a quote in its number that must not break the history query.
    void loanHistoryAndLoanSearch() {
        seedLoans();
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("文一"), 1);
        addIncoming(QStringLiteral("S2004-9"), QStringLiteral("从未借出"), 2);
        addIncoming(QStringLiteral("S'2004"), QStringLiteral("引号"), 3);
        Window j;
        j.items()->selectRow(0);
        j.ok(1)->click();
        QCOMPARE(j.loanRows(), 2);
        for (int r = 0; r < 2; ++r)
            QCOMPARE(j.loanCell(r, 2), QStringLiteral("S2004-1"));

        j.items()->selectRow(1);
        j.ok(1)->click();
        QVERIFY(env->messages.isEmpty());
        QCOMPARE(j.loanRows(), 0);
        QVERIFY(!j.returnEnabled());

        j.items()->selectRow(2);
        j.ok(1)->click();
        QVERIFY2(env->messages.isEmpty(), qPrintable(env->messageTexts().join('|')));
        QCOMPARE(j.loanRows(), 0);

        // A cancelled loan search shows all four loans again after the history filter.
        cancelQuery();
        j.dep(2)->click();
        QCOMPARE(j.loanRows(), 4);

        // 状态 is column 9 of the loan table.
        answerQuery(9, QStringLiteral("= "), QStringLiteral("借阅"));
        j.dep(2)->click();
        QVERIFY2(env->messages.isEmpty(), qPrintable(env->messageTexts().join('|')));
        QCOMPARE(j.loanRows(), 2);
        QVERIFY(j.returnEnabled());

        // OK with an empty value counts as a cancel: every loan again.
        answerQuery(9, QStringLiteral("= "), QString());
        j.dep(2)->click();
        QCOMPARE(j.loanRows(), 4);
    }

    // After refresh the new loan 2004-0005 is first. The current row follows the loan number that
    // was selected, which moves from row 2 to row 3.
    void refreshKeepsTheCurrentLoan() {
        seedLoans();
        Window j;
        j.loans()->selectRow(2);
        const QString current = j.loanCell(2, 1);
        addLoan(QStringLiteral("2004-0005"), QStringLiteral("S2004-5"), QStringLiteral("借阅"));
        j.dep(3)->click();
        QCOMPARE(j.loanRows(), 5);
        QCOMPARE(j.loanCell(0, 1), QStringLiteral("2004-0005"));
        const QModelIndex cur = j.loans()->currentIndex();
        QCOMPARE(j.loanCell(cur.row(), 1), current);
    }

    // The dialog opens with the chosen item's title and number, and serial 0005 after the four
    // seeded loans. The quantity -2 is stored, since only zero is refused.
    void lendShowsTheNewLoanAtOnce() {
        seedLoans();
        addIncoming(QStringLiteral("S2004-15"), QStringLiteral("年度总结"), 1);
        Window j;
        QCOMPARE(j.loanRows(), 4);
        QStringList shown;
        onNextModal([&shown](QWidget* d) {
            shown << d->windowTitle();
            for (int i : {2, 3, 1})
                shown << childOf<QLineEdit>(d, QStringLiteral("Text1(%1)").arg(i))->text();
            childOf<QLineEdit>(d, QStringLiteral("Text1(8)"))->setText(QStringLiteral("-2"));
            childOf<QLineEdit>(d, QStringLiteral("Text1(9)"))->setText(QStringLiteral("王五"));
            childOf<QPushButton>(d, QStringLiteral("Command1"))->click();
        });
        j.ok(0)->click();
        QVERIFY2(env->messages.isEmpty(), qPrintable(env->messageTexts().join('|')));
        QCOMPARE(shown, (QStringList{QStringLiteral("借阅确认"), QStringLiteral("年度总结"),
                                     QStringLiteral("S2004-15"), QStringLiteral("0005")}));
        // The new loan appears in the grid without a refresh and becomes current. A refresh then
        // puts it first.
        QCOMPARE(j.loanRows(), 5);
        const int row = j.loanRowOf(QStringLiteral("2004-0005"));
        QVERIFY(row >= 0);
        QCOMPARE(j.loanCell(row, 2), QStringLiteral("S2004-15"));
        QCOMPARE(j.loanCell(row, 9), QStringLiteral("借阅"));
        QCOMPARE(loanValue(QStringLiteral("2004-0005"), QStringLiteral("数量")).toDouble(), -2.0);
        QCOMPARE(loanValue(QStringLiteral("2004-0005"), QStringLiteral("借阅人")).toString(),
                 QStringLiteral("王五"));
        QVERIFY(j.ok(0)->isEnabled());
        QCOMPARE(j.loans()->currentIndex().row(), row);
        QVERIFY(j.returnEnabled());
        j.dep(3)->click();
        QCOMPARE(j.loanCell(0, 1), QStringLiteral("2004-0005"));
    }

    // Two cancelled dialogs both propose 2004-0005, because a cancel neither writes a row nor uses
    // up the number.
    void cancelledLendWritesNothing() {
        seedLoans();
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("文一"), 1);
        Window j;
        QStringList proposed;
        for (int attempt = 0; attempt < 2; ++attempt) {
            onNextModal([&proposed](QWidget* d) {
                proposed << childOf<QLineEdit>(d, QStringLiteral("Text1(0)"))->text() + "-" +
                                childOf<QLineEdit>(d, QStringLiteral("Text1(1)"))->text();
                childOf<QLineEdit>(d, QStringLiteral("Text1(8)"))->setText(QStringLiteral("1"));
                childOf<QLineEdit>(d, QStringLiteral("Text1(9)"))->setText(QStringLiteral("王五"));
                childOf<QPushButton>(d, QStringLiteral("Command2"))->click();
            });
            j.ok(0)->click();
        }
        QCOMPARE(proposed, (QStringList{QStringLiteral("2004-0005"), QStringLiteral("2004-0005")}));
        QCOMPARE(count(QStringLiteral("借阅记录库")), 4);
        QCOMPARE(j.loanRows(), 4);
    }

    // The file is removed after the window has opened, so only the lend fails. The load failure
    // ends as one critical message, and no dialog is left open.
    void lendReportsALoadFailure() {
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("文一"), 1);
        Window j;
        QVERIFY(QFile::remove(env->path(QStringLiteral("sys_kw.kwd"))));
        j.ok(0)->click();
        QCOMPARE(env->messages.size(), 1);
        QCOMPARE(env->messages[0].icon, app::Icon::Critical);
        QVERIFY(!env->messages[0].text.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Dropping the contract table makes switching to its tab fail. The failure is shown as one
    // critical message under the application's title.
    void tabChoiceFailureIsReported() {
        Window j;
        exec(QStringLiteral("drop table 合同协议库"));
        j.tabs()->setCurrentIndex(2);
        QCOMPARE(env->messages.size(), 1);
        QCOMPARE(env->messages[0].icon, app::Icon::Critical);
        QCOMPARE(env->messages[0].title, app::title());
        QVERIFY(!env->messages[0].text.isEmpty());
    }

private:
    std::unique_ptr<TestEnv> env;
};

QTEST_MAIN(TestJygl)
#include "tst_jygl.moc"
