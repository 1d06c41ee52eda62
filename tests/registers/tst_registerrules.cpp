// The rules in which the five register windows differ: captions and grid layouts, the
// choice lists of the document windows, the date boxes, the unit window's checks.

#include "fixture.h"
#include "store/gridmodel.h"
#include "store/recordset.h"

#include <QApplication>
#include <QHeaderView>

using namespace fixture;
using app::testing::TestEnv;

namespace {

// Replaces the choice table with three rows, each filling both columns. The tests rely on the
// insertion order: the lists are expected as 长期, 永久, 短期 and 秘密, 机密, 绝密, and the first row gives
// the defaults after an addition.
void setChoiceRows() {
    exec("delete * from 选择项");
    exec("insert into 选择项 (保管期限, 密级) values ('长期', '秘密')");
    exec("insert into 选择项 (保管期限, 密级) values ('永久', '机密')");
    exec("insert into 选择项 (保管期限, 密级) values ('短期', '绝密')");
}

// Empties the unit table and inserts the given names in list order, setting only the name column;
// an empty list leaves the table empty.
void setUnits(const QStringList& units) {
    exec("delete * from 发文单位管理");
    for (const QString& u : units)
        exec(QStringLiteral("insert into 发文单位管理 (发文单位) values ('%1')").arg(u));
}

// Reads the entries in index order, so comparing the result with a QStringList checks order as
// well as content.
QStringList items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A user's choice of the next entry, which the window sees as a click on the list.
void chooseNext(QComboBox* box) {
    // Unlike setCurrentIndex, a Down key on a closed QComboBox also emits activated, so handlers
    // tied to a pick run. From the last entry it does not move.
    QTest::keyClick(box, Qt::Key_Down);
}

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data fills a table of rows, and QTest
// runs the slot of the same name once per row, reading that row's values with QFETCH.
class TestRegisterRules : public QObject {
    Q_OBJECT
private slots:
    void captions_data();
    void captions();
    void gridLayout_data();
    void gridLayout();
    void choiceListsOnAdd();
    void choosingAUnitResetsTheRetentionPeriod();
    void editingBeforeAnyAdditionShowsStoredValues();
    void emptyListRefusesTheAddition_data();
    void emptyListRefusesTheAddition();
    void retentionListFailureIsReported();
    void issueDateIsShownAndAcceptedAsYmd();
    void pickedDateIsTheArchivingDate_data();
    void pickedDateIsTheArchivingDate();
    void findOnTheFilingDateTakesThePickersDate_data();
    void findOnTheFilingDateTakesThePickersDate();
    void focusAfterAddAndEdit_data();
    void focusAfterAddAndEdit();
    void unitWindowRefusesAnEmptyName();
    void unitWindowLandsOnTheLastRowAfterAnAddition();
    void newUnitIsOfferedByTheDocumentWindows();
};

// One row per window key, paired with the exact title that window must show.
void TestRegisterRules::captions_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("swsj") << "swsj"
                          << "文件收文数据处理";
    QTest::newRow("fwsj") << "fwsj"
                          << "文件发文数据处理";
    QTest::newRow("gdsj") << "gdsj"
                          << "归档数据管理窗口";
    QTest::newRow("htsj") << "htsj"
                          << "合同协议数据处理";
    QTest::newRow("dwbm") << "dwbm"
                          << "收发文单位编码管理窗口";
}

// Each row gets a fresh environment from the shipped directory. The window's object name must
// equal the key used to look up its kind.
void TestRegisterRules::captions() {
    QFETCH(QString, window);
    QFETCH(QString, caption);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    Window w(kind(window));
    QCOMPARE(w.w()->windowTitle(), caption);
    QCOMPARE(w.w()->objectName(), window);
}

// Widths are given in twips and converted at 15 twips to a pixel. Captions are compared exactly,
// so their leading spaces count. In the "htsj 7 filed" row the header reads 归档时间 while the bound
// field is 入档时间, so header and field may differ.
void TestRegisterRules::gridLayout_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("twips");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<bool>("centred");
    QTest::newRow("swsj 0") << "swsj" << 0 << " 流水号" << 1000 << "收文流水号" << false;
    QTest::newRow("swsj 1") << "swsj" << 1 << "年度" << 600 << "年度" << true;
    QTest::newRow("swsj 3") << "swsj" << 3 << "       文号" << 2000 << "文号" << true;
    QTest::newRow("swsj 4") << "swsj" << 4 << "              文件标题名" << 3600 << "文件标题名"
                            << true;
    QTest::newRow("swsj 16") << "swsj" << 16 << "备注" << 1000 << "备注" << true;
    QTest::newRow("fwsj 0") << "fwsj" << 0 << "流水号" << 1000 << "发文流水号" << false;
    QTest::newRow("fwsj 2") << "fwsj" << 2 << " 责任者" << 1500 << "责任者" << true;
    QTest::newRow("gdsj 0") << "gdsj" << 0 << "流水号" << 1000 << "流水号" << false;
    QTest::newRow("gdsj 15") << "gdsj" << 15 << "归档时间" << 1000 << "归档时间" << true;
    QTest::newRow("htsj 0") << "htsj" << 0 << "合同流水号" << 1500 << "合同流水号" << false;
    QTest::newRow("htsj 3") << "htsj" << 3 << "      名称" << 3000 << "名称" << true;
    QTest::newRow("htsj 7 filed") << "htsj" << 7 << "归档时间" << 1000 << "入档时间" << true;
    QTest::newRow("dwbm 0") << "dwbm" << 0 << "收发文单位" << 3000 << "发文单位" << false;
    QTest::newRow("dwbm 1") << "dwbm" << 1 << "单位编码" << 1500 << "单位编码" << false;
}

void TestRegisterRules::gridLayout() {
    QFETCH(QString, window);
    QFETCH(int, column);
    QFETCH(QString, caption);
    QFETCH(int, twips);
    QFETCH(QString, bound);
    QFETCH(bool, centred);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    // One row is needed so that index(0, column) exists when the alignment is read.
    fillTable(k, {"K1"});
    Window w(k);
    // Before and after a re-query, which rebuilds the columns.
    for (int pass = 0; pass < 2; ++pass) {
        // The model is fetched again on each pass because the re-query rebuilds the columns.
        auto* model = static_cast<store::GridModel*>(w.grid()->model());
        QCOMPARE(model->columnCount(), w.w()->settings().grid.size());
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), caption);
        QCOMPARE(model->columnName(column), bound);
        // The design's width; a short column may grow to show its dates whole.
        const int width = w.grid()->columnWidth(column);
        // Wide columns must match the design within a pixel: 3600 twips gives 240 px, so 239 to
        // 241 passes. Narrower ones may only grow: 1000 twips gives 66 by integer division, so any
        // width of 65 or more passes.
        QVERIFY(twips >= 2000 ? qAbs(width - twips / 15) <= 1 : width >= twips / 15 - 1);
        const auto align =
            Qt::Alignment(model->data(model->index(0, column), Qt::TextAlignmentRole).toInt());
        QCOMPARE(bool(align & Qt::AlignHCenter), centred);
        // Both passes also check that the grid cannot be edited in place and that its rows cannot
        // be resized.
        QCOMPARE(w.grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(w.grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        w.dep(4)->click();
    }
}

void TestRegisterRules::choiceListsOnAdd() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    setChoiceRows();
    setUnits({"甲单位", "乙单位"});
    const Kind& k = kind("swsj");
    fillTable(k, {"K1"});
    Window w(k);
    // The units come in the order they were entered, not in their index's order.
    const QStringList units = items(w.combo("Combo1(0)"));
    QCOMPARE(units, QStringList({"甲单位", "乙单位"}));
    // Before any addition, the retention and secrecy lists are empty; they are filled only when a
    // record is added.
    QCOMPARE(w.combo("Combo1(1)")->count(), 0);
    QCOMPARE(w.combo("Combo1(2)")->count(), 0);
    w.dep(0)->click();
    // After the addition, each box starts on its first entry, in the order setChoiceRows and
    // setUnits inserted them.
    QCOMPARE(w.combo("Combo1(0)")->currentText(), units[0]);
    QCOMPARE(items(w.combo("Combo1(1)")), QStringList({"长期", "永久", "短期"}));
    QCOMPARE(w.combo("Combo1(1)")->currentText(), QStringLiteral("长期"));
    QCOMPARE(items(w.combo("Combo1(2)")), QStringList({"秘密", "机密", "绝密"}));
    QCOMPARE(w.combo("Combo1(2)")->currentText(), QStringLiteral("秘密"));
    w.act(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    // The new row is found by the serial the addition is expected to give it, after the one row
    // that fillTable wrote.
    QCOMPARE(value("select 责任者 from 文件收文库 where 收文流水号 = 'S2004-2'"), units[0]);
    QCOMPARE(value("select 保管期限 from 文件收文库 where 收文流水号 = 'S2004-2'"),
             QStringLiteral("长期"));
    QCOMPARE(value("select 密级 from 文件收文库 where 收文流水号 = 'S2004-2'"),
             QStringLiteral("秘密"));
    QCOMPARE(value("select 年度 from 文件收文库 where 收文流水号 = 'S2004-2'"),
             QStringLiteral("2004"));
    // A second addition does not repeat the lists.
    w.dep(0)->click();
    // Two units and three secrecy levels, the same as before, so the second addition did not
    // append the lists again.
    QCOMPARE(w.combo("Combo1(0)")->count(), 2);
    QCOMPARE(w.combo("Combo1(2)")->count(), 3);
}

void TestRegisterRules::choosingAUnitResetsTheRetentionPeriod() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    setChoiceRows();
    setUnits({"甲单位", "乙单位"});
    const Kind& k = kind("fwsj");
    fillTable(k, {});
    Window w(k);
    w.dep(0)->click();
    // A plain index change that emits no activated signal; it only sets the starting value that
    // the unit choice must override.
    w.combo("Combo1(1)")->setCurrentIndex(2);
    QCOMPARE(w.combo("Combo1(1)")->currentText(), QStringLiteral("短期"));
    // Choosing the second unit reloads the retention list. It returns to its first entry, and its
    // count stays 3, so the list is replaced, not extended.
    chooseNext(w.combo("Combo1(0)"));
    const QString second = w.combo("Combo1(0)")->itemText(1);
    QCOMPARE(w.combo("Combo1(0)")->currentText(), second);
    QCOMPARE(w.combo("Combo1(1)")->currentText(), QStringLiteral("长期"));
    QCOMPARE(w.combo("Combo1(1)")->count(), 3);
    w.act(0)->click();
    QVERIFY(env.messages.isEmpty());
    // The table was filled with no rows, so the queries need no filter: the saved record is the
    // only row.
    QCOMPARE(value("select 责任者 from 文件发文库"), second);
    QCOMPARE(value("select 保管期限 from 文件发文库"), QStringLiteral("长期"));
}

void TestRegisterRules::editingBeforeAnyAdditionShowsStoredValues() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    setChoiceRows();
    setUnits({"甲单位", "乙单位"});
    exec("delete * from 归档库");
    // Its stored period and level, 三十年 and 内部, appear in no row of the choice table.
    exec("insert into 归档库 (流水号, 责任者, 保管期限, 密级) values ('S2003-4', '旧单位', "
         "'三十年', "
         "'内部')");
    Window w(kind("gdsj"));
    // Editing shows the stored values as box text while both lists stay empty, so the lists are
    // filled by an addition or a unit choice, not by editing.
    w.dep(1)->click();
    QCOMPARE(w.combo("Combo1(0)")->currentText(), QStringLiteral("旧单位"));
    QCOMPARE(w.combo("Combo1(1)")->count(), 0);
    QCOMPARE(w.combo("Combo1(1)")->currentText(), QStringLiteral("三十年"));
    QCOMPARE(w.combo("Combo1(2)")->count(), 0);
    QCOMPARE(w.combo("Combo1(2)")->currentText(), QStringLiteral("内部"));
    // The unit choice loads and resets only the retention box; the secrecy box keeps the stored
    // 内部.
    chooseNext(w.combo("Combo1(0)"));
    QCOMPARE(items(w.combo("Combo1(1)")), QStringList({"长期", "永久", "短期"}));
    QCOMPARE(w.combo("Combo1(1)")->currentText(), QStringLiteral("长期"));
    QCOMPARE(w.combo("Combo1(2)")->currentText(), QStringLiteral("内部"));
}

// Each row names the table to be emptied before the window opens. The other source table keeps its
// rows.
void TestRegisterRules::emptyListRefusesTheAddition_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("emptied");
    QTest::newRow("swsj units") << "swsj"
                                << "发文单位管理";
    QTest::newRow("swsj choices") << "swsj"
                                  << "选择项";
    QTest::newRow("gdsj units") << "gdsj"
                                << "发文单位管理";
    QTest::newRow("fwsj choices") << "fwsj"
                                  << "选择项";
}

void TestRegisterRules::emptyListRefusesTheAddition() {
    QFETCH(QString, window);
    QFETCH(QString, emptied);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    setChoiceRows();
    setUnits({"甲单位"});
    exec(QStringLiteral("delete * from ") + emptied);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2"});
    Window w(k);
    // The cursor is put on the last row, K2, so the checks below can show that the refused
    // addition left it there.
    w.rs()->moveLast();
    w.dep(0)->click();
    // Exactly one message, with an exclamation icon, and it names the emptied table.
    QCOMPARE(env.messages.size(), 1);
    QVERIFY2(env.messages[0].text.contains(emptied), qPrintable(env.messages[0].text));
    QCOMPARE(env.messages[0].icon, app::Icon::Exclamation);
    QVERIFY(!w.w()->isEditing());
    QCOMPARE(w.depStates(), QStringLiteral("111111"));
    // Row count, grid rows, current key and the key box are all unchanged, and the window is not
    // editing.
    QCOMPARE(w.rs()->recordCount(), 2);
    QCOMPARE(w.grid()->model()->rowCount(), 2);
    QCOMPARE(w.currentKey(), QStringLiteral("K2"));
    QCOMPARE(w.text("txt1(0)")->text(), QStringLiteral("K2"));
    // Nothing is left behind for a later write.
    w.dep(1)->click();
    w.act(0)->click();
    // Editing and saving afterwards still leaves two rows, so the refused addition left no pending
    // record to be written.
    QCOMPARE(count(k.table), 2);
}

void TestRegisterRules::retentionListFailureIsReported() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    setChoiceRows();
    setUnits({"甲单位", "乙单位"});
    fillTable(kind("swsj"), {});
    Window w(kind("swsj"));
    w.dep(0)->click();
    // The choice table is dropped after the addition has already filled the lists, so only the
    // reload set off by the next unit choice can fail.
    exec("drop table 选择项");
    chooseNext(w.combo("Combo1(0)"));
    // The failure gives one Critical message titled 错误, and the window stays in editing.
    QCOMPARE(env.messages.size(), 1);
    QCOMPARE(env.messages[0].title, QStringLiteral("错误"));
    QCOMPARE(env.messages[0].icon, app::Icon::Critical);
    QVERIFY(w.w()->isEditing());
}

void TestRegisterRules::issueDateIsShownAndAcceptedAsYmd() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    exec("delete * from 文件收文库");
    exec("insert into 文件收文库 (收文流水号, 发文时间, 归档时间) values ('S1', '2004-05-03', "
         "'2004-01-01')");
    Window w(kind("swsj"));
    // The stored 2004-05-03 is shown without zero padding as 2004-5-3.
    QCOMPARE(w.text("txt1(4)")->text(), QStringLiteral("2004-5-3"));
    w.dep(1)->click();
    w.type("txt1(4)", "2004-6-7");
    w.act(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    // The typed 2004-6-7 is stored padded as 2004-06-07 and shown unpadded again after the save.
    QCOMPARE(value("select count(*) from 文件收文库 where 发文时间 = '2004-06-07'"),
             QStringLiteral("1"));
    QCOMPARE(w.text("txt1(4)")->text(), QStringLiteral("2004-6-7"));
}

void TestRegisterRules::pickedDateIsTheArchivingDate_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("swsj") << "swsj";
    QTest::newRow("gdsj") << "gdsj";
    QTest::newRow("htsj") << "htsj";
}

void TestRegisterRules::pickedDateIsTheArchivingDate() {
    QFETCH(QString, window);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1"});
    Window w(k);
    // The date picker is disabled while browsing and is used only after the addition below.
    QVERIFY(!w.picker()->isEnabled());
    w.dep(0)->click();
    w.picker()->setDate(QDate(2004, 5, 3));
    // Setting the picker writes the date into the window's date box in year-month-day characters.
    QCOMPARE(w.text(k.dateBox)->text(), QStringLiteral("2004年5月3日"));
    w.type(k.keyBox, "NEW-1");
    w.act(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    QCOMPARE(value(QStringLiteral("select count(*) from %1 where %2 = '2004-05-03'")
                       .arg(k.table, k.dateColumn)),
             QStringLiteral("1"));
    // The picker keeps its date: it does not follow the current row.
    w.rs()->moveFirst();
    QCOMPARE(w.picker()->date(), QDate(2004, 5, 3));
    // K1's stored date, 2004-1-2, is shown in the date box while the picker still holds 2004-5-3.
    QCOMPARE(w.text(k.dateBox)->text(), QStringLiteral("2004年1月2日"));
}

void TestRegisterRules::findOnTheFilingDateTakesThePickersDate_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("column");
    // The column index is the one chosen in the dialog's field list for each window's filing date.
    QTest::newRow("swsj 归档时间") << "swsj" << 15;
    QTest::newRow("htsj 入档时间") << "htsj" << 7;
}

void TestRegisterRules::findOnTheFilingDateTakesThePickersDate() {
    QFETCH(QString, window);
    QFETCH(int, column);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1", "K2", "K3", "K4"}); // filed 2004-1-2 … 2004-1-5
    Window w(k);
    // The callback runs when the find dialog appears, which the dep(2) click below causes.
    whenFrmSqlShows([column](FrmSql* d) {
        d->findChild<QComboBox*>("CboField")->setCurrentIndex(column);
        auto* txt = d->findChild<QLineEdit*>("TxtSQL");
        // The text box is read-only, so the typed "2004" must not reach the condition; the date
        // comes from DTPicker1.
        QVERIFY(txt->isReadOnly());
        QTest::keyClicks(txt, "2004");
        d->findChild<QDateEdit*>("DTPicker1")->setDate(QDate(2004, 1, 4));
        auto* ops = d->findChild<QComboBox*>("Combo1");
        ops->setCurrentIndex(ops->findText(">= "));
        d->findChild<QPushButton*>("CmdSql(0)")->click();
    });
    w.dep(2)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    // The condition is built from the picker's date as an unpadded, #-delimited literal. Of the
    // rows filed 2004-1-2 to 2004-1-5, only K3 (1-4) and K4 (1-5) match, so the count is 2 and K3
    // is current.
    QCOMPARE(w.rs()->filter(), k.dateColumn + QStringLiteral(" >= #2004-1-4#"));
    QCOMPARE(w.rs()->recordCount(), 2);
    QCOMPARE(w.currentKey(), QStringLiteral("K3"));
}

void TestRegisterRules::focusAfterAddAndEdit_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::newRow("swsj") << "swsj"
                          << "Combo1(0)";
    QTest::newRow("gdsj") << "gdsj"
                          << "Combo1(0)";
    QTest::newRow("dwbm") << "dwbm"
                          << "txt1";
}

void TestRegisterRules::focusAfterAddAndEdit() {
    QFETCH(QString, window);
    QFETCH(QString, box);
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind(window);
    fillTable(k, {"K1"});
    Window w(k);
    w.w()->activateWindow();
    // Focus checks mean something only once the window is active, so the test waits for that
    // first.
    QVERIFY(QTest::qWaitForWindowActive(w.w()));
    QWidget* target = w.w()->findChild<QWidget*>(box);
    w.dep(0)->click();
    // isAncestorOf covers a box whose inner editor, not the box itself, holds the focus.
    QVERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
    // The Yes answer is set in advance so that any question the act(1) click asks is answered
    // without blocking.
    env.answer(app::Answer::Yes);
    w.act(1)->click();
    // The focus is moved to the grid first, so the next check proves the edit puts it back on the
    // box.
    w.grid()->setFocus();
    w.dep(1)->click();
    QVERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
}

void TestRegisterRules::unitWindowRefusesAnEmptyName() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind("dwbm");
    fillTable(k, {"K1", "K2"});
    Window w(k);
    QVERIFY(w.combo("txt2"));
    QCOMPARE(w.combo("txt2")->count(), 0);
    // txt2 is found through combo(), has no entries, and starts with the text "1".
    QCOMPARE(w.combo("txt2")->currentText(), QStringLiteral("1"));
    w.dep(0)->click();
    // The addition clears both the name and the code.
    QCOMPARE(w.text("txt1")->text(), QString());
    QCOMPARE(w.combo("txt2")->currentText(), QString());
    w.type("txt2", "77");
    w.act(0)->click();
    // A code with no name gives one Critical message with this exact text. The window stays in
    // editing, and the table keeps its two rows.
    QCOMPARE(env.messages.size(), 1);
    QCOMPARE(env.messages[0].text, QStringLiteral("单位不能为空"));
    QCOMPARE(env.messages[0].title, QStringLiteral("错误"));
    QCOMPARE(env.messages[0].icon, app::Icon::Critical);
    QVERIFY(w.w()->isEditing());
    QCOMPARE(count("发文单位管理"), 2);
}

void TestRegisterRules::unitWindowLandsOnTheLastRowAfterAnAddition() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    const Kind& k = kind("dwbm");
    fillTable(k, {"K1", "K2"});
    Window w(k);
    w.dep(0)->click();
    w.type("txt1", "新单位");
    w.type("txt2", "77");
    w.act(0)->click();
    QVERIFY2(env.messages.isEmpty(), qPrintable(env.messageTexts().join('|')));
    // The new row's position, 3, equals the new row count after the two filled rows, so the cursor
    // is on the last row.
    QCOMPARE(w.rs()->absolutePosition(), 3);
    QCOMPARE(w.currentKey(), QStringLiteral("新单位"));
    QCOMPARE(value("select 单位编码 from 发文单位管理 where 发文单位 = '新单位'"),
             QStringLiteral("77"));
}

void TestRegisterRules::newUnitIsOfferedByTheDocumentWindows() {
    TestEnv env(MARROWIN_SHIPPED_DIR);
    setUnits({"甲单位"});
    {
        Window unitWindow(kind("dwbm"));
        unitWindow.dep(0)->click();
        unitWindow.type("txt1", "新单位");
        unitWindow.act(0)->click();
        unitWindow.dep(5)->click();
    }
    Window w(kind("swsj"));
    const QStringList units = items(w.combo("Combo1(0)"));
    // Two units: the one set up by setUnits plus the one just added.
    QCOMPARE(units.size(), 2);
    QVERIFY(units.contains("新单位"));
}

// QTEST_MAIN supplies a main that creates the application and runs every slot. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestRegisterRules)
#include "tst_registerrules.moc"
