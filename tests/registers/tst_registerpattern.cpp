// The behaviour every register window shares, checked over the five configurations.

#include "fixture.h"
#include "registers/texts.h"
#include "store/gridmodel.h"
#include "store/recordset.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>

using namespace fixture;
using app::testing::TestEnv;

namespace {

// Declares one "window" column and adds a row per name from kindNames(), tagged with that name, so
// each test that uses this as its data function runs once per configuration.
void addWindows() {
    QTest::addColumn<QString>("window");
    for (const QString& name : kindNames())
        QTest::newRow(qPrintable(name)) << name;
}

// The key a test types where the window proposes none, or where it proposes one that
// is taken.
QString freshKey(const Kind& k) {
    // Neither value is among the keys the tests pass to fillTable, so a save with this key cannot
    // collide; dwbm gets a name because its key is the unit name itself.
    return k.name == "dwbm" ? "新单位" : "NEW-1";
}

} // namespace

// Each test slot is paired with a _data slot, and Qt runs the test once per data row. Every test
// builds its own TestEnv and Window, so no table or window state carries from one row to the next.
class TestRegisterPattern : public QObject {
    Q_OBJECT
private slots:
    void opensInBrowseWithItsButtons_data() { addWindows(); }
    void opensInBrowseWithItsButtons();
    void emptyTableDisablesAllButAddAndClose_data() { addWindows(); }
    void emptyTableDisablesAllButAddAndClose();
    void addProposesAndEnters_data();
    void addProposesAndEnters();
    void duplicateKeyKeepsTheEditUntilChanged_data() { addWindows(); }
    void duplicateKeyKeepsTheEditUntilChanged();
    void cancellingAnAdditionRemovesTheRow_data();
    void cancellingAnAdditionRemovesTheRow();
    void cancellingAChangeRestoresAndKeepsTheRow_data() { addWindows(); }
    void cancellingAChangeRestoresAndKeepsTheRow();
    void savingAChangeKeepsTheRow_data() { addWindows(); }
    void savingAChangeKeepsTheRow();
    void findFiltersAndAnEmptyOrCancelledFindClears_data();
    void findFiltersAndAnEmptyOrCancelledFindClears();
    void filterKeepsAddAndDeleteDisabledAfterAnEdit_data();
    void filterKeepsAddAndDeleteDisabledAfterAnEdit();
    void deleteAsksAndLands_data();
    void deleteAsksAndLands();
    void refreshKeepsTheRowAndShowsNewRows_data() { addWindows(); }
    void refreshKeepsTheRowAndShowsNewRows();
    void closingWhileEditingIsRefused_data() { addWindows(); }
    void closingWhileEditingIsRefused();
    void loadFailureIsShownAsAnError_data() { addWindows(); }
    void loadFailureIsShownAsAnError();
    void gridShowsTheFilingDateAsThePanelDoes_data();
    void gridShowsTheFilingDateAsThePanelDoes();
    void lastVisibleRowGoneLeavesAWorkingBrowse_data();
    void lastVisibleRowGoneLeavesAWorkingBrowse();
};

void TestRegisterPattern::opensInBrowseWithItsButtons() {
    QFETCH(QString, window);
    // The TestEnv collects every message the window raises in env.messages and supplies the answer
    // set by env.answer; the tests read both through it.
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2"});
    Window w(k);
    // Opening must raise nothing; each kDepCaptions entry is the expected caption of the dep
    // button at the same index.
    QVERIFY(env.messages.isEmpty());
    for (int i = 0; i < 6; ++i)
        QCOMPARE(w.dep(i)->text(), registers::texts::kDepCaptions[i]);
    QCOMPARE(w.act(0)->text(), QStringLiteral("保  存"));
    QCOMPARE(w.act(1)->text(), QStringLiteral("恢  复"));
    // Browse state: all six dep buttons enabled, save and restore disabled, key box locked, grid
    // read-only through NoEditTriggers, and the first row, K1, shown in the panel.
    QCOMPARE(w.depStates(), QStringLiteral("111111"));
    QVERIFY(!w.act(0)->isEnabled() && !w.act(1)->isEnabled());
    QVERIFY(w.grid()->isEnabled());
    QVERIFY(!w.text(k.keyBox)->isEnabled());
    QCOMPARE(w.grid()->model()->rowCount(), 2);
    QCOMPARE(w.grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.text(k.keyBox)->text(), QStringLiteral("K1"));
}

// On an empty table only dep(0) and dep(5) stay enabled, so depStates reads "100001".
void TestRegisterPattern::emptyTableDisablesAllButAddAndClose() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {});
    Window w(k);
    QCOMPARE(w.depStates(), QStringLiteral("100001"));
}

// Columns: window, rows already in the table, the key add should propose, the box that shows the
// year, and its expected text. The serial counts rows plus one, e.g. swsj with 36 rows proposes
// S2004-37 and fwsj with 14 proposes F2004-15; gdsj proposes F2000-0000 whatever the count and
// shows no year; dwbm proposes an empty key.
void TestRegisterPattern::addProposesAndEnters_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("yearBox");
    QTest::addColumn<QString>("year");
    QTest::newRow("swsj empty") << "swsj" << 0 << "S2004-1"
                                << "txt1(1)"
                                << "2004";
    QTest::newRow("swsj 36 rows") << "swsj" << 36 << "S2004-37"
                                  << "txt1(1)"
                                  << "2004";
    QTest::newRow("fwsj 14 rows") << "fwsj" << 14 << "F2004-15"
                                  << "txt1(1)"
                                  << "2004";
    QTest::newRow("gdsj fixed, no year") << "gdsj" << 3 << "F2000-0000"
                                         << "txt1(1)"
                                         << "";
    QTest::newRow("htsj empty") << "htsj" << 0 << "H2004-1"
                                << "txt1(1)"
                                << "2004";
    QTest::newRow("htsj 2 rows") << "htsj" << 2 << "H2004-3"
                                 << "txt1(1)"
                                 << "2004";
    QTest::newRow("dwbm nothing") << "dwbm" << 2 << ""
                                  << "txt2"
                                  << "";
}

// Clicking dep(0) must enter adding rather than modifying, disable all six dep buttons and the
// grid, enable save and restore, and append one record to the record set before anything is
// stored.
void TestRegisterPattern::addProposesAndEnters() {
    QFETCH(QString, window);
    QFETCH(int, rows);
    QFETCH(QString, serial);
    QFETCH(QString, yearBox);
    QFETCH(QString, year);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    QStringList keys;
    // Keys run K1..Kn, so rows = 2 gives {"K1", "K2"} and rows = 0 leaves the table empty.
    for (int i = 1; i <= rows; ++i)
        keys << QStringLiteral("K%1").arg(i);
    fillTable(k, keys);
    Window w(k);
    w.dep(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    QVERIFY(w.w()->isEditing());
    QVERIFY(!w.w()->isModifying());
    QCOMPARE(w.depStates(), QStringLiteral("000000"));
    QVERIFY(w.act(0)->isEnabled() && w.act(1)->isEnabled());
    QVERIFY(!w.grid()->isEnabled());
    QCOMPARE(w.rs()->recordCount(), rows + 1);
    QCOMPARE(w.text(k.keyBox)->text(), serial);
    // text() gives a null pointer when the year box is not a line edit, and the year is then read
    // from the combo box of that name.
    const QString yearShown =
        w.text(yearBox) ? w.text(yearBox)->text() : w.combo(yearBox)->currentText();
    QCOMPARE(yearShown, year);
    // Windows with an archiving date box fill it with the date text below; the box is read-only,
    // so the date can only be changed through the picker, which must be enabled.
    if (!k.dateBox.isEmpty()) {
        QCOMPARE(w.text(k.dateBox)->text(), QStringLiteral("2004年3月5日"));
        QVERIFY(w.text(k.dateBox)->isReadOnly());
        QVERIFY(w.picker()->isEnabled());
    }
}

// A save with a key already in the table must fail with one critical message and keep the edit,
// including any typed text; once the key is changed the same edit saves, adding a third row with
// its text and date columns.
void TestRegisterPattern::duplicateKeyKeepsTheEditUntilChanged() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    // Two rows, one of them the serial that counting proposes next.
    const QHash<QString, QString> taken = {{"swsj", "S2004-3"},
                                           {"fwsj", "F2004-3"},
                                           {"gdsj", "F2000-0000"},
                                           {"htsj", "H2004-3"},
                                           {"dwbm", "单位甲"}};
    // With two rows the counting proposes rows plus one, e.g. S2004-3 for swsj, which equals the
    // second key, so the proposal itself collides; gdsj collides on its fixed F2000-0000.
    fillTable(k, {"A", taken[window]});
    Window w(k);
    w.dep(0)->click();
    QVERIFY(w.w()->isEditing());
    if (window == "dwbm")
        w.type(k.keyBox, taken[window]);
    QCOMPARE(w.text(k.keyBox)->text(), taken[window]);
    // Skipped where the text box is the key box, as typing a title there would replace the
    // duplicate key.
    if (k.textBox != k.keyBox)
        w.type(k.textBox, "新的标题");

    w.act(0)->click();
    QCOMPARE(env.messages.size(), 1);
    QCOMPARE(env.messages[0].text, window == "dwbm" ? QStringLiteral("收发文单位不能重复！")
                                                    : QStringLiteral("编号不能重复"));
    QCOMPARE(env.messages[0].title, QStringLiteral("错误"));
    QCOMPARE(env.messages[0].icon, app::Icon::Critical);
    QVERIFY(w.w()->isEditing());
    QCOMPARE(w.text(k.keyBox)->text(), taken[window]);
    if (k.textBox != k.keyBox)
        QCOMPARE(w.text(k.textBox)->text(), QStringLiteral("新的标题"));
    // The refused save writes nothing: the table still has its two rows.
    QCOMPARE(count(k.table), 2);

    w.type(k.keyBox, freshKey(k));
    w.act(0)->click();
    // Still one message: the successful save adds none.
    QCOMPARE(env.messages.size(), 1);
    QVERIFY(!w.w()->isEditing());
    QCOMPARE(w.depStates(), QStringLiteral("111111"));
    QCOMPARE(count(k.table), 3);
    if (k.textBox != k.keyBox)
        QCOMPARE(value(QStringLiteral("select %1 from %2 where %3 = '%4'")
                           .arg(k.textColumn, k.table, k.key, freshKey(k))),
                 QStringLiteral("新的标题"));
    // The date is stored as "2004-3-5" (yyyy-M-d), not as the 2004年3月5日 text the box showed.
    if (!k.dateBox.isEmpty())
        QCOMPARE(value(QStringLiteral("select %1 from %2 where %3 = '%4'")
                           .arg(k.dateColumn, k.table, k.key, freshKey(k))),
                 QStringLiteral("2004-3-5"));
}

// Each window runs once with two rows and once on an empty table, where the cancelled addition is
// the only record.
void TestRegisterPattern::cancellingAnAdditionRemovesTheRow_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("rows");
    for (const QString& name : kindNames()) {
        QTest::newRow(qPrintable(name + " with rows")) << name << 2;
        QTest::newRow(qPrintable(name + " empty")) << name << 0;
    }
}

// Restore asks for confirmation; a No keeps the addition open, a Yes drops the added record, so
// record set, grid and table all hold the original row count again and, with rows, the window
// returns to K1.
void TestRegisterPattern::cancellingAnAdditionRemovesTheRow() {
    QFETCH(QString, window);
    QFETCH(int, rows);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, rows ? QStringList{"K1", "K2"} : QStringList{});
    Window w(k);
    w.dep(0)->click();
    QVERIFY(w.w()->isEditing());

    // The answer must be set before the click, because the question is asked and answered inside
    // the click.
    env.answer(app::Answer::No);
    w.act(1)->click();
    QCOMPARE(env.messages.size(), 1);
    QCOMPARE(env.messages[0].text, QStringLiteral("确认不作修改?"));
    QCOMPARE(env.messages[0].title, QStringLiteral("修改确认"));
    QCOMPARE(env.messages[0].icon, app::Icon::Question);
    QCOMPARE(env.messages[0].buttons, app::Buttons::YesNo);
    QVERIFY(w.w()->isEditing());

    env.answer(app::Answer::Yes);
    w.act(1)->click();
    // The second confirmation is recorded too, so two messages in all.
    QCOMPARE(env.messages.size(), 2);
    QVERIFY(!w.w()->isEditing());
    QCOMPARE(w.depStates(), QStringLiteral("111111"));
    QCOMPARE(w.rs()->recordCount(), rows);
    QCOMPARE(w.grid()->model()->rowCount(), rows);
    QCOMPARE(count(k.table), rows);
    if (rows)
        QCOMPARE(w.currentKey(), QStringLiteral("K1"));
}

// Position 2 holds K2, as the check after cancelling shows, so positions count from 1. A cancelled
// modification must bring back the stored text, leave the same row current and write nothing.
void TestRegisterPattern::cancellingAChangeRestoresAndKeepsTheRow() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2", "K3"});
    Window w(k);
    w.rs()->setAbsolutePosition(2);
    const QString stored = w.text(k.textBox)->text();
    w.dep(1)->click();
    QVERIFY(w.w()->isModifying());
    QCOMPARE(w.depStates(), QStringLiteral("000000"));
    w.type(k.textBox, "改过的");
    env.answer(app::Answer::Yes);
    w.act(1)->click();
    QVERIFY(!w.w()->isEditing());
    QCOMPARE(w.depStates(), QStringLiteral("111111"));
    QCOMPARE(w.currentKey(), window == "dwbm" ? QStringLiteral("K2") : QStringLiteral("K2"));
    QCOMPARE(w.text(k.textBox)->text(), stored);
    QCOMPARE(value(QStringLiteral("select count(*) from %1 where %2 = '改过的'")
                       .arg(k.table, k.textColumn)),
             QStringLiteral("0"));
    QCOMPARE(count(k.table), 3);
}

// A saved modification raises no message, stays on position 2, shows the new text and leaves
// exactly one table row holding it.
void TestRegisterPattern::savingAChangeKeepsTheRow() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2", "K3"});
    Window w(k);
    w.rs()->setAbsolutePosition(2);
    w.dep(1)->click();
    w.type(k.textBox, "改过的");
    w.act(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    QVERIFY(!w.w()->isEditing());
    QCOMPARE(w.rs()->absolutePosition(), 2);
    QCOMPARE(w.text(k.textBox)->text(), QStringLiteral("改过的"));
    QCOMPARE(value(QStringLiteral("select count(*) from %1 where %2 = '改过的'")
                       .arg(k.table, k.textColumn)),
             QStringLiteral("1"));
}

// Each window runs twice: clearing the filter by a find with an empty value, and by cancelling the
// query builder.
void TestRegisterPattern::findFiltersAndAnEmptyOrCancelledFindClears_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("cancelled");
    for (const QString& name : kindNames()) {
        QTest::newRow(qPrintable(name + " empty value")) << name << false;
        QTest::newRow(qPrintable(name + " cancelled")) << name << true;
    }
}

// Of A-1, B-2, A-3 and C-4 the condition 包含 "A" keeps A-1 and A-3, written as the filter "<key>
// like '*A*'". While filtered, add is disabled. Clearing must bring all four records back, keep
// A-3 current and enable every dep button.
void TestRegisterPattern::findFiltersAndAnEmptyOrCancelledFindClears() {
    QFETCH(QString, window);
    QFETCH(bool, cancelled);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"A-1", "B-2", "A-3", "C-4"});
    Window w(k);
    // Column 0 is the first in the builder's list; the filter check shows it is the key column.
    find(w, 0, "包含", "A");
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    QVERIFY(w.w()->isFiltered());
    QCOMPARE(w.rs()->filter(), k.key + QStringLiteral(" like '*A*'"));
    QCOMPARE(w.rs()->recordCount(), 2);
    QCOMPARE(w.grid()->model()->rowCount(), 2);
    QVERIFY(!w.dep(0)->isEnabled());
    w.rs()->moveLast();
    QCOMPARE(w.currentKey(), QStringLiteral("A-3"));

    if (cancelled)
        cancelFind(w);
    else
        find(w, 0, "= ", "");
    QVERIFY(!w.w()->isFiltered());
    QVERIFY(w.rs()->filter().isEmpty());
    QCOMPARE(w.rs()->recordCount(), 4);
    QCOMPARE(w.currentKey(), QStringLiteral("A-3"));
    QCOMPARE(w.depStates(), QStringLiteral("111111"));
}

// Expected dep states after a saved edit under a filter: add and delete off for swsj, gdsj and
// htsj, while dwbm keeps delete enabled.
void TestRegisterPattern::filterKeepsAddAndDeleteDisabledAfterAnEdit_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("afterEdit");
    QTest::newRow("swsj") << "swsj"
                          << "011011";
    QTest::newRow("gdsj") << "gdsj"
                          << "011011";
    QTest::newRow("htsj") << "htsj"
                          << "011011";
    QTest::newRow("dwbm keeps delete") << "dwbm"
                                       << "011111";
}

// Under the filter only add is off ("011111") before the edit; the saved edit must give the row's
// expected states and keep both filtered records.
void TestRegisterPattern::filterKeepsAddAndDeleteDisabledAfterAnEdit() {
    QFETCH(QString, window);
    QFETCH(QString, afterEdit);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"A-1", "B-2", "A-3"});
    Window w(k);
    find(w, 0, "包含", "A");
    QCOMPARE(w.depStates(), QStringLiteral("011111"));
    w.dep(1)->click();
    // Where the text box is the key box the key is edited, and A-9 still contains "A", so the row
    // stays inside the filter.
    w.type(k.textBox, k.textBox == k.keyBox ? "A-9" : "改");
    w.act(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    QCOMPARE(w.depStates(), afterEdit);
    QCOMPARE(w.rs()->recordCount(), 2);
}

// After deleting K2 at position 2, the current row lands on K1 for four windows and on K4 for
// dwbm.
void TestRegisterPattern::deleteAsksAndLands_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("landing");
    QTest::newRow("swsj first") << "swsj"
                                << "K1";
    QTest::newRow("fwsj first") << "fwsj"
                                << "K1";
    QTest::newRow("gdsj first") << "gdsj"
                                << "K1";
    QTest::newRow("htsj first") << "htsj"
                                << "K1";
    QTest::newRow("dwbm last") << "dwbm"
                               << "K4";
}

// The first delete is refused and must leave four rows; the second removes K2 only and moves to
// the expected landing row, with the grid showing three rows.
void TestRegisterPattern::deleteAsksAndLands() {
    QFETCH(QString, window);
    QFETCH(QString, landing);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2", "K3", "K4"});
    Window w(k);
    w.rs()->setAbsolutePosition(2);

    env.answer(app::Answer::No);
    w.dep(3)->click();
    QCOMPARE(env.messages.size(), 1);
    QCOMPARE(env.messages[0].text, QStringLiteral("确认删除当前记录吗?"));
    QCOMPARE(env.messages[0].title, QStringLiteral("删除确认"));
    QCOMPARE(env.messages[0].icon, app::Icon::Question);
    QCOMPARE(count(k.table), 4);

    env.answer(app::Answer::Yes);
    w.dep(3)->click();
    QCOMPARE(count(k.table), 3);
    QCOMPARE(value(QStringLiteral("select count(*) from %1 where %2 = 'K2'").arg(k.table, k.key)),
             QStringLiteral("0"));
    QCOMPARE(w.currentKey(), landing);
    QCOMPARE(w.grid()->model()->rowCount(), 3);

    // Deleting the last row leaves only add, find and close.
    for (int i = 0; i < 3; ++i) {
        env.answer(app::Answer::Yes);
        w.dep(3)->click();
    }
    QCOMPARE(count(k.table), 0);
    QCOMPARE(w.depStates(), QStringLiteral("101001"));
    // One question per click of dep(3): the refused one, the accepted one and the three that empty
    // the table.
    QCOMPARE(env.messages.size(), 5);
}

// A row inserted behind the window's back must appear after dep(4), while the current row, K3 at
// position 3, stays current.
void TestRegisterPattern::refreshKeepsTheRowAndShowsNewRows() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2", "K3"});
    Window w(k);
    w.rs()->setAbsolutePosition(3);
    // The dwbm row names its table and column directly and gets no date; the others get key K0
    // with a date in their date column.
    if (window == "dwbm")
        exec("insert into 发文单位管理 (发文单位) values ('K9')");
    else
        exec(QStringLiteral("insert into %1 (%2, %3) values ('K0', '2003-01-01')")
                 .arg(k.table, k.key, k.dateColumn));
    w.dep(4)->click();
    QVERIFY(env.messages.isEmpty());
    QCOMPARE(w.rs()->recordCount(), 4);
    QCOMPARE(w.currentKey(), QStringLiteral("K3"));
    QCOMPARE(w.grid()->model()->rowCount(), 4);
    // Re-querying rebuilds the grid's columns: the layout is applied again.
    auto* model = static_cast<store::GridModel*>(w.grid()->model());
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), w.w()->settings().grid[0].caption);
}

// While modifying, close(), reject() and Escape must all leave the window open, with exactly two
// messages recorded, each an exclamation prompt. After restore is confirmed, dep(5) closes the
// dialog with result Rejected.
void TestRegisterPattern::closingWhileEditingIsRefused() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1"});
    Window w(k);
    w.dep(1)->click();
    w.w()->close();
    QVERIFY(w.w()->isVisible());
    w.w()->reject();
    QVERIFY(w.w()->isVisible());
    QTest::keyClick(w.w(), Qt::Key_Escape);
    QVERIFY(w.w()->isVisible());
    QCOMPARE(env.messages.size(), 2);
    for (const auto& m : env.messages) {
        QCOMPARE(m.text, QStringLiteral("请先退出编辑状态后再退出该程序!"));
        QCOMPARE(m.title, QStringLiteral("提示"));
        QCOMPARE(m.icon, app::Icon::Exclamation);
    }
    env.answer(app::Answer::Yes);
    w.act(1)->click();
    w.dep(5)->click();
    QVERIFY(!w.w()->isVisible());
    QCOMPARE(w.w()->result(), int(QDialog::Rejected));
}

// A table missing when the window opens gives one critical message and leaves only dep(5) enabled;
// recreating the table afterwards must not bring any other button back to work.
void TestRegisterPattern::loadFailureIsShownAsAnError() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    exec(QStringLiteral("drop table ") + k.table);
    Window w(k);
    QCOMPARE(env.messages.size(), 1);
    QCOMPARE(env.messages[0].title, QStringLiteral("错误"));
    QCOMPARE(env.messages[0].icon, app::Icon::Critical);
    QVERIFY(!env.messages[0].text.isEmpty());
    // The window stays open with only 退  出 to press, also once the file can be read
    // again: it holds no record set to act on.
    QCOMPARE(w.depStates(), QStringLiteral("000001"));
    exec(QStringLiteral("create table %1 (%2 TEXT)").arg(k.table, k.key));
    // Were the query builder shown, it would be answered with a condition, as the user
    // whose program ended on its OK did.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<FrmSql*>(QApplication::activeModalWidget())) {
            d->findChild<QLineEdit*>("TxtSQL")->insert("A");
            d->findChild<QPushButton*>("CmdSql(0)")->click();
        }
    });
    // clicked() is emitted because QAbstractButton::click() does nothing on a disabled button, so
    // emitting reaches the connected slots despite the disabled state.
    for (int i = 0; i < 5; ++i)
        emit w.dep(i)->clicked();
    for (int i = 0; i < 2; ++i)
        emit w.act(i)->clicked();
    // Processes pending events so the single-shot timer has run before the checks; the message
    // count must still be one and no edit may have begun.
    QTest::qWait(0);
    QCOMPARE(env.messages.size(), 1);
    QVERIFY(w.w()->isVisible());
    QVERIFY(!w.w()->isEditing());
    w.dep(5)->click();
    QVERIFY(!w.w()->isVisible());
}

// filingColumn is the grid column of the filing date: 15 for three windows, 7 for htsj.
void TestRegisterPattern::gridShowsTheFilingDateAsThePanelDoes_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("filingColumn");
    QTest::newRow("swsj") << "swsj" << 15;
    QTest::newRow("fwsj") << "fwsj" << 15;
    QTest::newRow("gdsj") << "gdsj" << 15;
    QTest::newRow("htsj") << "htsj" << 7;
}

// 归档时间 and 入档时间 read 2004年1月2日 in the grid, as in the edit panel; 发文时间 keeps
// yyyy-M-d.
void TestRegisterPattern::gridShowsTheFilingDateAsThePanelDoes() {
    // fillTable's two rows are expected to show 2004年1月2日 and 2004年1月3日 in the filing column and
    // in the date box.
    QFETCH(QString, window);
    QFETCH(int, filingColumn);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2"});
    // htsj is skipped: its grid has no 发文时间 column at index 5 checked below.
    if (window != "htsj")
        exec(QStringLiteral("update %1 set 发文时间 = '2003-06-07'").arg(k.table));
    Window w(k);
    const QAbstractItemModel* model = w.grid()->model();
    QCOMPARE(model->index(0, filingColumn).data().toString(), QStringLiteral("2004年1月2日"));
    QCOMPARE(model->index(1, filingColumn).data().toString(), QStringLiteral("2004年1月3日"));
    QCOMPARE(w.text(k.dateBox)->text(), QStringLiteral("2004年1月2日"));
    if (window != "htsj")
        QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("2003-6-7"));
}

// Five windows times four ways give twenty rows tagged "<name> <how>"; a serial with %1 is filled
// later with the remaining row count plus one.
void TestRegisterPattern::lastVisibleRowGoneLeavesAWorkingBrowse_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("serial"); // proposed by 新  增 afterwards, %1 the row count
    const QList<QPair<QString, QString>> serials = {{"swsj", "S2004-%1"},
                                                    {"fwsj", "F2004-%1"},
                                                    {"gdsj", "F2000-0000"},
                                                    {"htsj", "H2004-%1"},
                                                    {"dwbm", ""}};
    for (const auto& [name, serial] : serials)
        for (const char* how : {"only row deleted", "last filtered row deleted",
                                "addition into empty table cancelled", "filter shows nothing"})
            QTest::newRow(qPrintable(name + QLatin1Char(' ') + QLatin1String(how)))
                << name << QString::fromLatin1(how) << serial;
}

// When the last row in sight goes, the window is in an ordinary browse state: nothing
// reports a deleted row, 编  辑 finds nothing to edit, 新  增 counts the table anew.
void TestRegisterPattern::lastVisibleRowGoneLeavesAWorkingBrowse() {
    QFETCH(QString, window);
    QFETCH(QString, how);
    QFETCH(QString, serial);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    // The four ways: one row deleted (none remain), A-1 and B-2 filtered on "A" with A-1 deleted
    // (B-2 remains), an addition cancelled on an empty table (none remain), and a filter on "Z"
    // matching nothing (both remain). Each leaves an empty record set.
    const bool filtered = how == "last filtered row deleted";
    const bool nothingFound = how == "filter shows nothing";
    const QStringList keys = how == "only row deleted"  ? QStringList{"A-1"}
                             : filtered || nothingFound ? QStringList{"A-1", "B-2"}
                                                        : QStringList{};
    fillTable(k, keys);
    Window w(k);
    if (nothingFound) {
        find(w, 0, "包含", "Z");
    } else if (how.contains("deleted")) {
        if (filtered)
            find(w, 0, "包含", "A");
        env.answer(app::Answer::Yes);
        w.dep(3)->click();
    } else {
        w.dep(0)->click();
        env.answer(app::Answer::Yes);
        w.act(1)->click();
    }
    // Rows left in the table after each way: 2, 1 or 0.
    const int remaining = nothingFound ? 2 : filtered ? 1 : 0;
    QCOMPARE(count(k.table), remaining);
    QCOMPARE(w.rs()->recordCount(), 0);
    // Clears the messages of the set-up so the checks below see only those the following clicks
    // raise.
    env.clearMessages();

    // With no visible row, edit must not enter editing and delete must ask nothing; refresh keeps
    // the table as it is.
    w.dep(1)->click();
    QVERIFY(!w.w()->isEditing());
    w.dep(3)->click(); // nothing to delete: nothing is asked
    w.dep(4)->click();
    QCOMPARE(count(k.table), remaining);
    // Cancelling the builder drops any filter, so every remaining row comes back and all six
    // buttons are enabled.
    cancelFind(w);
    QVERIFY(!w.w()->isFiltered());
    QCOMPARE(w.rs()->recordCount(), remaining);
    QCOMPARE(w.grid()->model()->rowCount(), remaining);
    QCOMPARE(w.depStates(), QStringLiteral("111111"));
    w.dep(4)->click();
    QCOMPARE(w.rs()->recordCount(), remaining);
    // Edit is tried again only on an empty table, as with rows present it would begin an edit.
    if (!remaining) {
        w.dep(1)->click();
        QVERIFY(!w.w()->isEditing());
    }
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));

    // Add works from this state and counts the table anew: swsj with one row left proposes
    // S2004-2, gdsj F2000-0000, dwbm an empty key.
    w.dep(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    QVERIFY(w.w()->isEditing());
    QCOMPARE(w.text(k.keyBox)->text(), serial.contains("%1") ? serial.arg(remaining + 1) : serial);
    env.answer(app::Answer::Yes);
    w.act(1)->click();
    // The only message is the restore confirmation, and the cancelled addition leaves record set
    // and table at the remaining count.
    QCOMPARE(env.messageTexts(), QStringList{"确认不作修改?"});
    QVERIFY(!w.w()->isEditing());
    QCOMPARE(w.rs()->recordCount(), remaining);
    QCOMPARE(count(k.table), remaining);
}

// QTEST_MAIN supplies main and the QApplication; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestRegisterPattern)
#include "tst_registerpattern.moc"
