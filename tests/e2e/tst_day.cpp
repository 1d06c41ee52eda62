// A day at the records desk, as a clerk works through it: every window opened from the
// main window's commands, on fresh copies of the shipped files, checking what the clerk
// sees and what the catalogue holds after each step. The day is worked on the catalogue
// file and on a shared catalogue alike.

#include "../common/sharedcatalogue.h"
#include "app/chinese.h"
#include "app/testing.h"
#include "shell/frmmain.h"
#include "shell/startup.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/legacy.h"
#include "store/lists.h"
#include "store/recordset.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

using app::testing::TestEnv;
using shell::Command;

namespace {

// Runs body on the modal window that open() shows; a body that fails or forgets to close
// it has the window hidden, so that the test can never hang on it.
void onModal(const std::function<void()>& open, const std::function<void(QWidget*)>& body) {
    // The flag records whether body ran at all. The timer is queued before open() so that it fires
    // from inside the nested event loop open() starts for the modal window, when that window is
    // the active modal widget. If none is active then, body is skipped and the check after open()
    // fails, rather than the test waiting on a window nobody closes.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QPointer<QWidget> w = QApplication::activeModalWidget();
        if (!w)
            return;
        ran = true;
        body(w);
        // The QPointer turns null if body deleted the window, so hide() is only reached on a live
        // one; hiding a QDialog ends its exec loop, which lets open() return.
        if (w && w->isVisible())
            w->hide();
    });
    open();
    // QVERIFY2 only returns from onModal; the caller learns of the failure through
    // QTest::currentTestFailed().
    QVERIFY2(ran, "no modal window was shown");
}

template <class T> T* child(QWidget* w, const QString& name) {
    // A missing control comes back as null, with a warning naming the control and the window's
    // object name, so that a renamed control shows in the log.
    T* c = w->findChild<T*>(name);
    if (!c)
        qWarning("no control %s in %s", qPrintable(name), qPrintable(w->objectName()));
    return c;
}
QPushButton* button(QWidget* w, const QString& name) {
    return child<QPushButton>(w, name);
}
QLineEdit* edit(QWidget* w, const QString& name) {
    return child<QLineEdit>(w, name);
}
QComboBox* combo(QWidget* w, const QString& name) {
    return child<QComboBox>(w, name);
}
QTableView* grid(QWidget* w, const QString& name) {
    return child<QTableView>(w, name);
}

// Typing as a clerk does; Chinese characters arrive as committed text, as from an input
// method.
void type(QLineEdit* box, const QString& text) {
    // Clearing first makes the box hold exactly text, not text appended to a value the window
    // proposed. Each character below 0x80 goes as a key click, each other as a key event carrying
    // only its text: for 档发[2004]3号, 档 and 发 arrive as text, [2004]3 as key clicks, 号 as text
    // again.
    box->clear();
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(box, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A choice in a list as the user makes it.
void choose(QComboBox* box, const QString& text) {
    // findText matches the whole item text; an item that is not offered fails the test and returns
    // before the box changes.
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(QStringLiteral("%1 is not offered").arg(text)));
    box->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, which Qt keeps for choices the user makes, so
    // it is emitted here for whatever the window connects to it.
    Q_EMIT box->activated(i);
}

QStringList gridColumn(QTableView* view, int column) {
    // Reads the model behind the view, every row in model order, as display text; rows scrolled
    // out of sight are read as well.
    QStringList out;
    const QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

// Every row of every table as text, in a stable order: what a backup must bring back.
QStringList snapshot() {
    // Each table's rows are sorted, so a table whose rows come back in another order after a
    // restore still compares equal; a table with no rows gives just its name and a colon.
    QStringList out;
    auto connection = store::openCatalogue();
    for (const QString& table : store::fullTableOrder()) {
        store::Recordset rs;
        rs.open(QStringLiteral("select * from ") + table, *connection);
        QStringList rows;
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i)
                cells << rs.text(i);
            // Cells are joined with '|' and rows with ';', giving one entry per table of the form
            // table:a|b;c|d.
            rows << cells.join(QLatin1Char('|'));
        }
        rows.sort();
        out << table + QLatin1Char(':') + rows.join(QLatin1Char(';'));
        // Each recordset is closed before the next table is opened on the same connection.
        rs.close();
    }
    return out;
}

// The cells of one worksheet, read back by an independent reader.
QStringList xlrdRows(const QString& file, int sheet) {
    // xlrd reports numbers as floats; they are printed through int, so a page count 12.0 becomes
    // 12 and any fraction is cut off. Cells of a row are joined with '|', one printed line per
    // row, and index 0 of the result is the sheet's first row.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,xlrd\n"
                            "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(int(sys.argv[2]))\n"
                            "for r in range(s.nrows):\n"
                            "  print('|'.join(str(int(v)) if isinstance(v,float) else str(v)"
                            " for v in s.row_values(r)))\n"),
             file, QString::number(sheet)});
    // Neither the exit code nor the timeout is checked: a reader that fails or runs past 60
    // seconds leaves little or no output, and the row checks that follow fail on it.
    p.waitForFinished(60000);
    // SkipEmptyParts drops the empty piece after the last line break and any blank printed line.
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool logIn(const QString& user, const QString& password) {
    // Queued before runLogin so that it fills the login dialog from inside that dialog's loop.
    // findText gives -1 for an unknown user, which leaves no name chosen. If the dialog still
    // shows after OK, the login was refused and Cancel is clicked so that runLogin returns instead
    // of waiting; user and password are captured by value.
    QTimer::singleShot(0, [=] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        QComboBox* names = combo(d, QStringLiteral("Combo1"));
        names->setCurrentIndex(names->findText(user));
        type(edit(d, QStringLiteral("txtPassword")), password);
        button(d, QStringLiteral("cmdOK"))->click();
        if (d->isVisible())
            button(d, QStringLiteral("cmdCancel"))->click();
    });
    // The result is whatever runLogin reports; callers check it and then the current user.
    return shell::runLogin();
}

} // namespace

class DayAtTheDesk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The providers become global data rows, so each test function below runs once for each of
    // them.
    void initTestCase_data() { testdb::addProviders(); }
    void init() { skipWithoutServer(); }
    void initTestCase() {
        // Set before any window is built; the message texts compared in the tests are these
        // Chinese texts.
        app::useChineseTexts(*QCoreApplication::instance());
        // The restore's file checker ships beside the program, not beside this test.
        store::setBackupCheckerPath(QStringLiteral(MARROWIN_SHIPPED_DIR "/backupcheck"));
        // Set once here so that the restore of the old .kwd file in the morning test can reach the
        // importer.
        store::setLegacyImporterPath(QStringLiteral(MARROWIN_SHIPPED_DIR "/legacyimport"));
    }
    void aMorningWithTheOldCatalogue();
    void aDayAtTheDesk();

private:
    void addUnit(shell::FrmMain& main);
    void registerDocuments(shell::FrmMain& main);
    void registerContract(shell::FrmMain& main);
    void exportIncomingReport(shell::FrmMain& main);
    void archive(shell::FrmMain& main);
    void lend(shell::FrmMain& main);
    void archiveAndContractReports(shell::FrmMain& main);
    void backupAndRestore(shell::FrmMain& main);
    void addUserAndLogInAgain(shell::FrmMain& main);

    // Points at the TestEnv local to the running test function; the step methods read it, so they
    // may only run while that function is still on the stack.
    TestEnv* env = nullptr;
};

void DayAtTheDesk::aDayAtTheDesk() {
    // The SharedCatalogue is built on the TestEnv and, declared after it, is destroyed before it.
    TestEnv testEnv(QStringLiteral(MARROWIN_SHIPPED_DIR));
    testdb::SharedCatalogue shared(testEnv);
    env = &testEnv;

    // Logged in as admin before the main window exists; admin is the name later stored as the
    // loans' clerk.
    QVERIFY(logIn(QStringLiteral("admin"), QStringLiteral("admin")));
    QCOMPARE(app::currentUser(), QStringLiteral("admin"));
    shell::FrmMain main;
    main.show();

    addUnit(main);
    // A failed check inside a step only returns from that step, so the day stops here when later
    // steps rest on rows this one should have left; the steps without such a check are followed by
    // the next one either way.
    if (QTest::currentTestFailed())
        return;
    registerDocuments(main);
    if (QTest::currentTestFailed())
        return;
    registerContract(main);
    exportIncomingReport(main);
    if (QTest::currentTestFailed())
        return;
    archive(main);
    if (QTest::currentTestFailed())
        return;
    lend(main);
    archiveAndContractReports(main);
    backupAndRestore(main);
    addUserAndLogInAgain(main);
    // Only messages since the last clearMessages() are searched: backupAndRestore clears the list
    // before its restore, so these are the restore's and the new user's.
    QVERIFY2(env->messageTexts().filter(QStringLiteral("错误")).isEmpty(),
             qPrintable(env->messageTexts().join(QLatin1Char('\n'))));
}

void DayAtTheDesk::addUnit(shell::FrmMain& main) {
    // The unit is entered in the window, then read back from the store with its code D09;
    // registerDocuments chooses it from its list afterwards.
    onModal([&] { main.run(Command::Units); },
            [&](QWidget* w) {
                button(w, QStringLiteral("cmddep(0)"))->click();
                type(edit(w, QStringLiteral("txt1")), QStringLiteral("市档案局"));
                QComboBox* code = combo(w, QStringLiteral("txt2"));
                // The code box is an editable combo, so its text is set rather than typed.
                code->setEditText(QStringLiteral("D09"));
                button(w, QStringLiteral("cmdact(0)"))->click();
                QVERIFY(gridColumn(grid(w, QStringLiteral("DataGrid1")), 0)
                            .contains(QStringLiteral("市档案局")));
                button(w, QStringLiteral("cmddep(5)"))->click();
            });
    // Read from the store directly, so the check does not rest on what the window shows.
    QCOMPARE(store::readList(
                 QStringLiteral("select 单位编码 from 发文单位管理 where 发文单位='市档案局'")),
             QStringList{QStringLiteral("D09")});
}

// One row's values in the order they are typed into txt1(2) to txt1(8); unit is chosen in
// Combo1(0) instead.
struct Document {
    QString unit, number, title, issued, pages, fonds, catalogue, file;
};

void addDocument(QWidget* w, const Document& d, const QString& expectedSerial) {
    button(w, QStringLiteral("cmddep(0)"))->click();
    // The window proposes the serial, the year 2004 and the date 2004年3月5日 as the row is opened;
    // they are checked before any typing. The same day shows in the report file names and archive
    // times below.
    QCOMPARE(edit(w, QStringLiteral("txt1(0)"))->text(), expectedSerial);
    QCOMPARE(edit(w, QStringLiteral("txt1(1)"))->text(), QStringLiteral("2004"));
    QCOMPARE(edit(w, QStringLiteral("txt1(12)"))->text(), QStringLiteral("2004年3月5日"));
    choose(combo(w, QStringLiteral("Combo1(0)")), d.unit);
    type(edit(w, QStringLiteral("txt1(2)")), d.number);
    type(edit(w, QStringLiteral("txt1(3)")), d.title);
    type(edit(w, QStringLiteral("txt1(4)")), d.issued);
    type(edit(w, QStringLiteral("txt1(5)")), d.pages);
    type(edit(w, QStringLiteral("txt1(6)")), d.fonds);
    type(edit(w, QStringLiteral("txt1(7)")), d.catalogue);
    type(edit(w, QStringLiteral("txt1(8)")), d.file);
    button(w, QStringLiteral("cmdact(0)"))->click();
    QVERIFY(button(w, QStringLiteral("cmddep(5)"))->isEnabled()); // back in browse
}

void DayAtTheDesk::registerDocuments(shell::FrmMain& main) {
    // Serials follow the order of entry, not of issue: the March notice is entered first and gets
    // S2004-1, the January work plan S2004-2. The unit added by addUnit must already be offered.
    const QString unit = QStringLiteral("市档案局");
    onModal([&] { main.run(Command::Incoming); },
            [&](QWidget* w) {
                QVERIFY(combo(w, QStringLiteral("Combo1(0)"))->findText(unit) >= 0);
                addDocument(w,
                            {unit, QStringLiteral("档发[2004]3号"),
                             QStringLiteral("关于档案检查的通知"), QStringLiteral("2004-3-2"),
                             QStringLiteral("4"), QStringLiteral("Z01"), QStringLiteral("M1"),
                             QStringLiteral("J1")},
                            QStringLiteral("S2004-1"));
                addDocument(w,
                            {unit, QStringLiteral("档发[2004]1号"), QStringLiteral("年度工作要点"),
                             QStringLiteral("2004-1-8"), QStringLiteral("12"),
                             QStringLiteral("Z01"), QStringLiteral("M1"), QStringLiteral("J1")},
                            QStringLiteral("S2004-2"));
                QTableView* g = grid(w, QStringLiteral("DataGrid1"));
                // The fresh copies hold no incoming rows before these two, so exactly two are
                // listed.
                QCOMPARE(g->model()->rowCount(), 2);

                // Find the notice by a part of its title, then show every row again.
                onModal([&] { button(w, QStringLiteral("cmddep(2)"))->click(); },
                        [&](QWidget* sql) {
                            // Only the search field and the text are set; the comparison is
                            // checked to be 包含 as the dialog opens it.
                            choose(combo(sql, QStringLiteral("CboField")),
                                   QStringLiteral("文件标题名"));
                            QCOMPARE(combo(sql, QStringLiteral("Combo1"))->currentText(),
                                     QStringLiteral("包含"));
                            type(edit(sql, QStringLiteral("TxtSQL")), QStringLiteral("通知"));
                            button(sql, QStringLiteral("CmdSql(0)"))->click();
                        });
                // Of the two titles only 关于档案检查的通知 contains 通知, so the filter leaves S2004-1 alone
                // in the grid.
                QCOMPARE(gridColumn(g, 0), QStringList{QStringLiteral("S2004-1")});
                // While the filter is in force cmddep(0) is disabled.
                QVERIFY(!button(w, QStringLiteral("cmddep(0)"))->isEnabled());
                onModal([&] { button(w, QStringLiteral("cmddep(2)"))->click(); },
                        [&](QWidget* sql) { button(sql, QStringLiteral("CmdSql(1)"))->click(); });
                // CmdSql(1) lifts the filter and both rows are back.
                QCOMPARE(g->model()->rowCount(), 2);
                button(w, QStringLiteral("cmddep(5)"))->click();
            });
    // Ordered by serial, that is in order of entry: the March date comes first.
    QCOMPARE(store::readList(QStringLiteral("select 发文时间 from 文件收文库 order by 收文流水号")),
             (QStringList{QStringLiteral("2004-3-2"), QStringLiteral("2004-1-8")}));

    onModal([&] { main.run(Command::Outgoing); },
            [&](QWidget* w) {
                // 办公室 is not added by this test, so it comes from the shipped files. Outgoing
                // serials count on their own and start at F2004-1.
                addDocument(w,
                            {QStringLiteral("办公室"), QStringLiteral("办发[2004]2号"),
                             QStringLiteral("关于调整作息时间的通知"), QStringLiteral("2004-2-20"),
                             QStringLiteral("2"), QStringLiteral("Z01"), QStringLiteral("M2"),
                             QStringLiteral("J4")},
                            QStringLiteral("F2004-1"));
                button(w, QStringLiteral("cmddep(5)"))->click();
            });
    QCOMPARE(store::readList(QStringLiteral("select 发文流水号 from 文件发文库")),
             QStringList{QStringLiteral("F2004-1")});
}

void DayAtTheDesk::registerContract(shell::FrmMain& main) {
    onModal([&] { main.run(Command::Contracts); },
            [&](QWidget* w) {
                button(w, QStringLiteral("cmddep(0)"))->click();
                // The window proposes H2004-1 and puts 2004 in txt1(1); typing replaces it with
                // 2004-017, which the contract report later shows in the contract's row.
                QCOMPARE(edit(w, QStringLiteral("txt1(0)"))->text(), QStringLiteral("H2004-1"));
                QCOMPARE(edit(w, QStringLiteral("txt1(1)"))->text(), QStringLiteral("2004"));
                type(edit(w, QStringLiteral("txt1(1)")), QStringLiteral("2004-017"));
                type(edit(w, QStringLiteral("txt1(3)")), QStringLiteral("档案库房租赁合同"));
                type(edit(w, QStringLiteral("txt1(4)")), QStringLiteral("市档案局"));
                type(edit(w, QStringLiteral("txt1(5)")), QStringLiteral("华新物业公司"));
                type(edit(w, QStringLiteral("txt1(6)")), QStringLiteral("20040301"));
                button(w, QStringLiteral("cmdact(0)"))->click();
                QCOMPARE(gridColumn(grid(w, QStringLiteral("DataGrid1")), 0),
                         QStringList{QStringLiteral("H2004-1")});
                button(w, QStringLiteral("cmddep(5)"))->click();
            });
}

void DayAtTheDesk::exportIncomingReport(shell::FrmMain& main) {
    // Cleared so that the compare below sees only the export's own message.
    env->clearMessages();
    onModal([&] { main.run(Command::IncomingReport); },
            [&](QWidget* w) {
                type(edit(w, QStringLiteral("Text2")), QStringLiteral("2004"));
                // The unit box is an editable combo; its text is set, not chosen from the list.
                combo(w, QStringLiteral("Combo1"))->setEditText(QStringLiteral("市档案局"));
                button(w, QStringLiteral("Command4"))->click();
                w->close();
            });
    QCOMPARE(env->messageTexts(), QStringList{QStringLiteral("报表已新生成在本系统安装目录下!")});
    // The file is named by year, unit and the day, and is written in the environment's directory.
    const QString file = env->path(QStringLiteral("2004市档案局2004-3-5收文报表.xls"));
    QVERIFY2(QFile::exists(file), qPrintable(file));
    const QStringList rows = xlrdRows(file, 0);
    // The first data row is at index 3, numbered 1, followed by unit, document number, title and
    // page count; rows 3 and 4 are in order of issue, so the January plan entered second comes
    // first.
    QVERIFY(rows.size() >= 5);
    // In order of issue: the January work plan first.
    QVERIFY2(rows[3].startsWith(QStringLiteral("1|市档案局|档发[2004]1号|年度工作要点|12|")),
             qPrintable(rows[3]));
    QVERIFY2(rows[4].startsWith(QStringLiteral("2|市档案局|档发[2004]3号|关于档案检查的通知|4|")),
             qPrintable(rows[4]));
}

void DayAtTheDesk::archive(shell::FrmMain& main) {
    // Archiving S2004-2 on its own first, then the rest of 2004 for 市档案局 in one batch, leaves
    // exactly one row for the batch: hence 加1条 below.
    onModal([&] { main.run(Command::IncomingArchiving); },
            [&](QWidget* w) {
                QTableView* source = grid(w, QStringLiteral("DataGrid1"));
                const int row = gridColumn(source, 0).indexOf(QStringLiteral("S2004-2"));
                QVERIFY(row >= 0);
                source->selectRow(row);
                // Set before the click, since the click asks for a confirmation that the test
                // environment answers with this.
                env->answer(app::Answer::Yes);
                button(w, QStringLiteral("Command2"))->click();
                // The archived row leaves the source grid; only S2004-1 is left.
                QCOMPARE(gridColumn(source, 0), QStringList{QStringLiteral("S2004-1")});

                type(edit(w, QStringLiteral("Text1")), QStringLiteral("2004"));
                combo(w, QStringLiteral("Combo1"))->setEditText(QStringLiteral("市档案局"));
                env->answer(app::Answer::Yes);
                button(w, QStringLiteral("Command1"))->click();
                QVERIFY(env->messageTexts().contains(QStringLiteral("确认加1条记录入归档库!")));
                // After the batch Command1 is disabled and DataGrid2 lists both archived
                // documents.
                QVERIFY(!button(w, QStringLiteral("Command1"))->isEnabled());
                QCOMPARE(grid(w, QStringLiteral("DataGrid2"))->model()->rowCount(), 2);
                button(w, QStringLiteral("Command3"))->click();
            });
    onModal([&] { main.run(Command::OutgoingArchiving); },
            [&](QWidget* w) {
                type(edit(w, QStringLiteral("Text1")), QStringLiteral("2004"));
                combo(w, QStringLiteral("Combo1"))->setEditText(QStringLiteral("办公室"));
                // The outgoing batch takes F2004-1, the one 办公室 document of 2004.
                env->answer(app::Answer::Yes);
                button(w, QStringLiteral("Command1"))->click();
                button(w, QStringLiteral("Command3"))->click();
            });
    // Archiving moves rows: both registers are empty and the archive holds all three, ordered by
    // serial so that F sorts before S, each stamped 2004-03-05.
    QVERIFY(store::readList(QStringLiteral("select 收文流水号 from 文件收文库")).isEmpty());
    QVERIFY(store::readList(QStringLiteral("select 发文流水号 from 文件发文库")).isEmpty());
    QCOMPARE(
        store::readList(
            QStringLiteral("select 流水号 || ' ' || 归档时间 from 归档库 order by 流水号")),
        (QStringList{QStringLiteral("F2004-1 2004-03-05"), QStringLiteral("S2004-1 2004-03-05"),
                     QStringLiteral("S2004-2 2004-03-05")}));

    onModal([&] { main.run(Command::ArchiveData); },
            [&](QWidget* w) {
                // Sorted first, as the grid's order is not what is being checked.
                QStringList serials = gridColumn(grid(w, QStringLiteral("DataGrid1")), 0);
                serials.sort();
                QCOMPARE(serials, (QStringList{QStringLiteral("F2004-1"), QStringLiteral("S2004-1"),
                                               QStringLiteral("S2004-2")}));
                button(w, QStringLiteral("cmddep(5)"))->click();
            });
}

void DayAtTheDesk::lend(shell::FrmMain& main) {
    onModal([&] { main.run(Command::Loans); },
            [&](QWidget* w) {
                auto* tabs = child<QTabBar>(w, QStringLiteral("TabStrip1"));
                // The tab lists the archived items in DataGrid2: the three archived by archive().
                tabs->setCurrentIndex(3); // 归档数据
                QTableView* items = grid(w, QStringLiteral("DataGrid2"));
                QTableView* loans = grid(w, QStringLiteral("DataGrid1"));
                QCOMPARE(items->model()->rowCount(), 3);

                // Opens the loan dialog for the item selected in DataGrid2 and lends one copy to
                // borrower.
                auto lendCurrent = [&](const QString& borrower) {
                    onModal([&] { button(w, QStringLiteral("cmdOK(0)"))->click(); },
                            [&](QWidget* d) {
                                type(edit(d, QStringLiteral("Text1(9)")), borrower);
                                type(edit(d, QStringLiteral("Text1(8)")), QStringLiteral("1"));
                                button(d, QStringLiteral("Command1"))->click();
                            });
                };
                items->selectRow(0);
                lendCurrent(QStringLiteral("张三"));
                QCOMPARE(loans->model()->rowCount(), 1);
                env->answer(app::Answer::Yes);
                button(w, QStringLiteral("cmddep(0)"))->click(); // return
                QVERIFY(!button(w, QStringLiteral("cmddep(0)"))->isEnabled());

                items->selectRow(1);
                lendCurrent(QStringLiteral("李梅"));
                QCOMPARE(loans->model()->rowCount(), 2);
                // Column 5 holds the borrower; 李梅's loan is selected so that cmddep(1) acts on it
                // and not on 张三's returned one.
                loans->selectRow(gridColumn(loans, 5).indexOf(QStringLiteral("李梅")));
                QVERIFY(button(w, QStringLiteral("cmddep(1)"))->isEnabled());
                env->answer(app::Answer::Yes);
                button(w, QStringLiteral("cmddep(1)"))->click(); // lost
                button(w, QStringLiteral("cmddep(4)"))->click();
            });
    // Loan numbers are the year and a four-digit count, 2004-0001 and 2004-0002; both show the day
    // as 归还时间, and admin, the logged-in user, as 经办人.
    QCOMPARE(store::readList(
                 QStringLiteral("select 借阅编号 || ' ' || 借阅人 || ' ' || 状态 || ' ' || "
                                "归还时间 || ' ' || 经办人 from 借阅记录库 order by 流水号")),
             (QStringList{QStringLiteral("2004-0001 张三 已还 2004-03-05 admin"),
                          QStringLiteral("2004-0002 李梅 遗失 2004-03-05 admin")}));
}

void DayAtTheDesk::archiveAndContractReports(shell::FrmMain& main) {
    // The first message is the export's; the second, only when there is a default printer, is the
    // print's.
    env->clearMessages();
    onModal([&] { main.run(Command::ContractReport); },
            [&](QWidget* w) {
                type(edit(w, QStringLiteral("Text1")), QStringLiteral("2004"));
                button(w, QStringLiteral("Command2"))->click();
                if (QPrinterInfo::defaultPrinterName().isEmpty()) {
                    qWarning("no default printer: the print step of the day is left out");
                } else {
                    type(edit(w, QStringLiteral("Text1")), QStringLiteral("2004"));
                    button(w, QStringLiteral("Command1"))->click();
                    // Printing must leave no Temp.xls behind in the environment's directory.
                    QVERIFY(!QFile::exists(env->path(QStringLiteral("Temp.xls"))));
                }
                w->close();
            });
    QCOMPARE(env->messageTexts().value(0), QStringLiteral("合同报表已新生成在本系统安装目录下!"));
    if (!QPrinterInfo::defaultPrinterName().isEmpty())
        QCOMPARE(env->messageTexts().value(1), QStringLiteral("合同报表已成功打印!"));
    const QString contracts = env->path(QStringLiteral("200403012004-3-5合同协议报表.xls"));
    QVERIFY2(QFile::exists(contracts), qPrintable(contracts));
    // Sheet 1, first data row at index 3: the values typed in registerContract, numbered 1.
    QVERIFY(xlrdRows(contracts, 1)
                .value(3)
                .startsWith(
                    QStringLiteral("1|2004-017|档案库房租赁合同|市档案局|华新物业公司|20040301|")));

    env->clearMessages();
    // Command3 and Command4 each write a report and each gives the same message, hence the two
    // equal texts expected below.
    onModal([&] { main.run(Command::ArchiveReport); },
            [&](QWidget* w) {
                // Z01, M1 and J1 are the values both 市档案局 documents were given; the Command3
                // report lists those documents on sheet 2 in order of issue.
                type(edit(w, QStringLiteral("Text1(0)")), QStringLiteral("Z01"));
                type(edit(w, QStringLiteral("Text1(1)")), QStringLiteral("M1"));
                type(edit(w, QStringLiteral("Text1(2)")), QStringLiteral("J1"));
                button(w, QStringLiteral("Command3"))->click();
                type(edit(w, QStringLiteral("Text2")), QStringLiteral("2004"));
                combo(w, QStringLiteral("Combo1"))->setEditText(QStringLiteral("办公室"));
                // Combo2 must already hold an entry when the window opens; its first entry is
                // used.
                QVERIFY(!combo(w, QStringLiteral("Combo2"))->currentText().isEmpty());
                combo(w, QStringLiteral("Combo2"))->setCurrentIndex(0);
                button(w, QStringLiteral("Command4"))->click();
                w->close();
            });
    const QStringList expected(2, QStringLiteral("归档报表已新生成在本系统安装目录下!"));
    QCOMPARE(env->messageTexts(), expected);
    const QString byFile = env->path(QStringLiteral("2004市档案局2004-3-5文件归档报表.xls"));
    QVERIFY2(QFile::exists(byFile), qPrintable(byFile));
    const QStringList rows = xlrdRows(byFile, 2);
    QVERIFY(rows.value(3).startsWith(QStringLiteral("1|市档案局|档发[2004]1号|")));
    QVERIFY(rows.value(4).startsWith(QStringLiteral("2|市档案局|档发[2004]3号|")));
    // The Command4 report for 办公室 and 2004 is only checked to exist.
    QVERIFY(QFile::exists(env->path(QStringLiteral("2004办公室2004-3-5文件归档报表.xls"))));
}

void DayAtTheDesk::backupAndRestore(shell::FrmMain& main) {
    env->clearMessages();
    const QString file = env->path(QStringLiteral("2004年3月全部数据.mdb"));
    // choose() sets the file the next file dialog returns. The dialog must propose year, month and
    // day without padding: 2004, 3 and 5 give 200435数据备份.mdb.
    env->choose(file);
    main.run(Command::FullBackup);
    QCOMPARE(env->fileDialogs.last().proposedName, QStringLiteral("200435数据备份.mdb"));
    QCOMPARE(env->messageTexts(), QStringList{QStringLiteral("数据备份成功！")});
    // Taken after the backup, so it records what the backup file should bring back.
    const QStringList before = snapshot();

    {
        // Changed through a connection of its own, in a block so that it is closed before the
        // restore runs; the snapshot must differ, or the restore below would prove nothing.
        auto connection = store::openCatalogue();
        connection->execute(QStringLiteral("delete * from 借阅记录库"));
        connection->execute(QStringLiteral("delete * from 发文单位管理"));
        connection->execute(QStringLiteral("update 归档库 set 备注='改过'"));
    }
    QVERIFY(snapshot() != before);

    env->clearMessages();
    env->choose(file);
    env->answer(app::Answer::Yes);
    main.run(Command::FullRestore);
    // Only the second message is checked; it must be the success text.
    QCOMPARE(env->messageTexts().value(1), QStringLiteral("数据恢复成功！"));
    // Every row of every table, the deleted loans and units and the changed 备注 included, must be
    // as it was at the backup.
    QCOMPARE(snapshot(), before);
}

void DayAtTheDesk::addUserAndLogInAgain(shell::FrmMain& main) {
    onModal([&] { main.run(Command::Users); },
            [&](QWidget* w) {
                button(w, QStringLiteral("cmdAdd"))->click();
                type(edit(w, QStringLiteral("txtFields(0)")), QStringLiteral("李梅"));
                type(edit(w, QStringLiteral("txtFields(1)")), QStringLiteral("lm2004"));
                button(w, QStringLiteral("cmdUpdate"))->click();
                // cmdClose must be visible once the update is done.
                QVERIFY(button(w, QStringLiteral("cmdClose"))->isVisible());
                button(w, QStringLiteral("cmdClose"))->click();
            });
    // The password is read back from the store as it was typed.
    QVERIFY(store::readList(QStringLiteral("select 密码 from 用户管理 where 用户名='李梅'"))
                .contains(QStringLiteral("lm2004")));

    // The program starts again: the new clerk logs in.
    main.hide();
    QVERIFY(logIn(QStringLiteral("李梅"), QStringLiteral("lm2004")));
    QCOMPARE(app::currentUser(), QStringLiteral("李梅"));
}

// The office's registers were kept in the old Jet 4.0 catalogue: the clerk takes it in
// first thing, logs in with an account it brought and goes on with its rows.
void DayAtTheDesk::aMorningWithTheOldCatalogue() {
    TestEnv testEnv(QStringLiteral(MARROWIN_SHIPPED_DIR));
    env = &testEnv;
    // The old catalogue goes into a 旧系统 folder of the environment; mkpath is needed because
    // QFile::copy neither makes folders nor overwrites an existing file.
    const QString old = testEnv.path(QStringLiteral("旧系统/sys_kw.kwd"));
    QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
    QVERIFY(QFile::copy(
        QStringLiteral(MARROWIN_SOURCE_DIR "/../shared/fixtures/legacy/catalogue.kwd"), old));

    // The shipped catalogue's admin logs in before the restore takes its accounts away.
    QVERIFY(logIn(QStringLiteral("admin"), QStringLiteral("admin")));
    shell::FrmMain main;
    main.show();
    env->choose(old);
    env->answer(app::Answer::Yes);
    // The Yes answers the restore's confirmation; as in the day test, the second message must be
    // the success text.
    main.run(Command::FullRestore);
    QCOMPARE(env->messageTexts().value(1), QStringLiteral("数据恢复成功！"));

    // The program starts again: the accounts are the old catalogue's now.
    main.hide();
    // After the restore the accounts are exactly the two old ones; admin is not among them, so the
    // next login uses an old account and its password.
    QCOMPARE(store::readList(QStringLiteral("select 用户名 from 用户管理")),
             (QStringList{QStringLiteral("管理员"), QStringLiteral("张伟")}));
    QVERIFY(logIn(QStringLiteral("管理员"), QStringLiteral("gly2004")));
    QCOMPARE(app::currentUser(), QStringLiteral("管理员"));
    main.show();

    onModal([&] { main.run(Command::Incoming); },
            [&](QWidget* w) {
                QTableView* g = grid(w, QStringLiteral("DataGrid1"));
                // The old catalogue brings 300 incoming rows.
                QCOMPARE(g->model()->rowCount(), 300);
                // An old title with a quote in it is found by a part of it.
                onModal([&] { button(w, QStringLiteral("cmddep(2)"))->click(); },
                        [&](QWidget* sql) {
                            choose(combo(sql, QStringLiteral("CboField")),
                                   QStringLiteral("文件标题名"));
                            // The search text is plain; the title it matches holds a quote, and
                            // S2005-2 must be among the rows found.
                            type(edit(sql, QStringLiteral("TxtSQL")), QStringLiteral("quoted"));
                            button(sql, QStringLiteral("CmdSql(0)"))->click();
                        });
                QVERIFY(gridColumn(g, 0).contains(QStringLiteral("S2005-2")));
                onModal([&] { button(w, QStringLiteral("cmddep(2)"))->click(); },
                        [&](QWidget* sql) { button(sql, QStringLiteral("CmdSql(1)"))->click(); });
                // The next serial number counts the rows that came across.
                addDocument(w,
                            {QStringLiteral("市档案局"), QStringLiteral("档发[2004]9号"),
                             QStringLiteral("关于旧档案转入的通知"), QStringLiteral("2004-3-4"),
                             QStringLiteral("3"), QStringLiteral("Z1"), QStringLiteral("M1"),
                             QStringLiteral("J1")},
                            QStringLiteral("S2004-301"));
                // 300 old rows and the new one; the new row was given S2004-301.
                QCOMPARE(g->model()->rowCount(), 301);
                button(w, QStringLiteral("cmddep(5)"))->click();
            });
    // Read back from the store by its serial, with the title as typed.
    QCOMPARE(store::readList(
                 QStringLiteral("select 文件标题名 from 文件收文库 where 收文流水号='S2004-301'")),
             QStringList{QStringLiteral("关于旧档案转入的通知")});

    // A loan of an old archived item follows the greatest old running number.
    const QStringList greatest =
        store::readList(QStringLiteral("select max(流水号) from 借阅记录库"));
    // greatest is read before the loan. With an empty loan table max gives no value, toInt() makes
    // it 0, and the new loan would be expected as 1.
    onModal([&] { main.run(Command::Loans); },
            [&](QWidget* w) {
                child<QTabBar>(w, QStringLiteral("TabStrip1"))->setCurrentIndex(3); // 归档数据
                QTableView* items = grid(w, QStringLiteral("DataGrid2"));
                // 150 archived items come across from the old catalogue.
                QCOMPARE(items->model()->rowCount(), 150);
                items->selectRow(0);
                onModal([&] { button(w, QStringLiteral("cmdOK(0)"))->click(); },
                        [&](QWidget* d) {
                            type(edit(d, QStringLiteral("Text1(9)")), QStringLiteral("王芳"));
                            type(edit(d, QStringLiteral("Text1(8)")), QStringLiteral("1"));
                            button(d, QStringLiteral("Command1"))->click();
                        });
                button(w, QStringLiteral("cmddep(4)"))->click();
            });
    // The newest loan by 流水号 must be the greatest old number plus one, lent to 王芳 by 管理员, the user
    // now logged in.
    QCOMPARE(store::readList(QStringLiteral("select 流水号 || ' ' || 借阅人 || ' ' || 经办人 "
                                            "from 借阅记录库 order by 流水号 desc limit 1")),
             QStringList{QString::number(greatest.value(0).toInt() + 1) +
                         QStringLiteral(" 王芳 管理员")});
    // This test never clears messages, so every message since its environment was made is
    // searched.
    QVERIFY2(env->messageTexts().filter(QStringLiteral("错误")).isEmpty(),
             qPrintable(env->messageTexts().join(QLatin1Char('\n'))));
    // Cleared so that env never points at the local TestEnv once it is destroyed.
    env = nullptr;
}

// QTEST_MAIN makes the QApplication and runs the test slots in the order declared; the moc include
// is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(DayAtTheDesk)
#include "tst_day.moc"
