// The archiving windows swgd and fwgd driven offscreen: the batch, the pick, the moves
// into 归档库 and their failures.

#include "app/testing.h"
#include "archiving/archiving.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/recordset.h"
#include "tests/common/catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

using app::testing::TestEnv;

namespace {

// One of the two windows under test: the name used for its data rows, the function that builds it,
// its expected title, the source table it archives from, that table's serial column, and the
// letter addDocument puts before each serial.
struct Config {
    const char* window;
    QDialog* (*create)(QWidget*);
    QString caption;
    QString table;
    QString serialColumn;
    QChar letter;
};

// swgd archives from 文件收文库 and fwgd from 文件发文库. configColumn turns indexes 0 and 1 into data rows,
// so each test runs once against each window.
const Config kConfigs[] = {
    {"swgd", archiving::createSwgd, QStringLiteral("文件收文归档窗口"),
     QStringLiteral("文件收文库"), QStringLiteral("收文流水号"), QLatin1Char('S')},
    {"fwgd", archiving::createFwgd, QStringLiteral("文件发文归档窗口"),
     QStringLiteral("文件发文库"), QStringLiteral("发文流水号"), QLatin1Char('F')},
};

// The sixteen columns that follow the serial, in the same order in both source tables and in 归档库.
// Index 14 is 归档时间, the one column a move rewrites.
const QStringList kDocumentColumns = {
    QStringLiteral("年度"),       QStringLiteral("责任者"),   QStringLiteral("文号"),
    QStringLiteral("文件标题名"), QStringLiteral("发文时间"), QStringLiteral("文件页数"),
    QStringLiteral("保管期限"),   QStringLiteral("密级"),     QStringLiteral("全宗号"),
    QStringLiteral("案卷目录号"), QStringLiteral("案卷号"),   QStringLiteral("分卷号"),
    QStringLiteral("装订页号"),   QStringLiteral("卷内件号"), QStringLiteral("归档时间"),
    QStringLiteral("备注"),
};

using testdb::count;
using testdb::exec;

// Every row of a query as texts, keyed by the first column.
QMap<QString, QStringList> rows(const QString& sql) {
    // Opens its own connection on every call, apart from the window's.
    store::Connection c(store::catalogueConnectionString());
    store::Recordset rs;
    rs.open(sql, c);
    QMap<QString, QStringList> out;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList values;
        // Column 0 becomes the key, so each value list starts at column 1. With select() below,
        // index i of the list is then kDocumentColumns[i]. A repeated first column keeps only its
        // last row.
        for (int i = 1; i < rs.fieldCount(); ++i)
            values << rs.text(i);
        out.insert(rs.text(0), values);
    }
    return out;
}

// Builds "select <serial>,年度,…,备注 from <table>". The serial goes first so that rows() keys by it.
QString select(const QString& serialColumn, const QString& table) {
    return QStringLiteral("select ") + serialColumn + QLatin1Char(',') +
           kDocumentColumns.join(QLatin1Char(',')) + QStringLiteral(" from ") + table;
}

// A document of a year and a unit; n tells the rows apart.
void addDocument(const Config& c, int n, const QString& year, const QString& unit,
                 const QString& issued = QStringLiteral("2004-01-05")) {
    // For example, letter S, year 2004 and n 15 give S2004-15.
    const QString serial = QStringLiteral("%1%2-%3").arg(c.letter).arg(year).arg(n);
    // The insert names no columns, so it relies on the table's column order: seventeen values, the
    // serial and then the sixteen of kDocumentColumns. The four strings fill %1 to %4, and each
    // later single arg takes the lowest number left. So %4 is the unit with each quote doubled, %5
    // is n in several texts and as the page count, %6 is the issue date, and %7 is n padded to two
    // digits as the day of 归档时间. For example, n 7 gives day 07.
    exec(QStringLiteral("insert into %1 values ('%2','%3','%4','文%5号','标题%5','%6','%5','永久',"
                        "'秘密','Q%5','M%5','J%5','V%5','P%5','N%5','2003-12-%7','注%5')")
             .arg(c.table, serial, year,
                  QString(unit).replace(QLatin1Char('\''), QStringLiteral("''")))
             .arg(n)
             .arg(issued)
             .arg(n, 2, 10, QLatin1Char('0')));
}

// One window under test, over tables emptied at construction. The window is built only by open(),
// so a test can fill the tables first and the window loads what they then hold.
class Fixture {
public:
    explicit Fixture(const Config& config) : config(config) {
        // Each fixture starts from empty source, archive and unit tables, whichever window it is
        // for. It then holds exactly the two units the combo box is expected to list.
        for (const char* t : {"文件收文库", "文件发文库", "归档库", "发文单位管理"})
            exec(QStringLiteral("delete * from ") + QString::fromUtf8(t));
        exec(QStringLiteral("insert into 发文单位管理 values ('办公室','01')"));
        exec(QStringLiteral("insert into 发文单位管理 values ('财务处','02')"));
    }
    // reset destroys any window opened before. The window has no parent, so the unique_ptr alone
    // owns it.
    void open() { window.reset(config.create(nullptr)); }
    template <class T> T* child(const QString& name) {
        // qFatal ends the whole run, so a control that is not found by its name stops every test
        // rather than failing one.
        T* w = window->findChild<T*>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    QTableView* grid1() { return child<QTableView>(QStringLiteral("DataGrid1")); }
    QTableView* grid2() { return child<QTableView>(QStringLiteral("DataGrid2")); }
    QLineEdit* year() { return child<QLineEdit>(QStringLiteral("Text1")); }
    QComboBox* unit() { return child<QComboBox>(QStringLiteral("Combo1")); }
    QPushButton* button(int i) { return child<QPushButton>(QStringLiteral("Command%1").arg(i)); }
    // Fills the two batch inputs and presses Command1, the batch button.
    void batch(const QString& y, const QString& u) {
        year()->setText(y);
        unit()->setEditText(u);
        button(1)->click();
    }
    // Open state: both archive buttons and both batch inputs are usable.
    bool archivingEnabled() {
        return button(1)->isEnabled() && button(2)->isEnabled() && unit()->isEnabled() &&
               year()->isEnabled();
    }
    // Closed state: all four archiving controls are unusable, while Command3, the exit button,
    // still works.
    bool archivingDisabled() {
        return !button(1)->isEnabled() && !button(2)->isEnabled() && !unit()->isEnabled() &&
               !year()->isEnabled() && button(3)->isEnabled();
    }
    int sourceCount() { return count(config.table); }
    int archiveCount() { return count(QStringLiteral("归档库")); }
    // The grids show what the tables hold.
    void checkGridsMatch(int sourceRows) {
        QCOMPARE(grid1()->model()->rowCount(), sourceRows);
        QCOMPARE(grid2()->model()->rowCount(), archiveCount());
    }
    // Column 0 of either grid holds the serial.
    QString gridSerial(QTableView* grid, int row) {
        return grid->model()->index(row, 0).data().toString();
    }

    // Bound to an entry of kConfigs, which outlives every fixture.
    const Config& config;
    std::unique_ptr<QDialog> window;
};

} // namespace

class TestArchiving : public QObject {
    Q_OBJECT
private:
    // One data row per window, named after it, with the config index as its only column.
    void configColumn() {
        QTest::addColumn<int>("config");
        for (int i = 0; i < 2; ++i)
            QTest::newRow(kConfigs[i].window) << i;
    }

private slots:
    void load_data() { configColumn(); }
    void load() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        addDocument(f.config, 1, QStringLiteral("2004"), QStringLiteral("办公室"));
        addDocument(f.config, 2, QStringLiteral("2003"), QStringLiteral("财务处"));
        // The 2003 document is copied into 归档库 and renamed A1, so the archive grid has one row
        // whose serial matches no source row.
        exec(QStringLiteral("insert into 归档库 select * from ") + f.config.table +
             QStringLiteral(" where 年度='2003'"));
        exec(QStringLiteral("update 归档库 set 流水号='A1'"));
        f.open();
        QCOMPARE(f.window->windowTitle(), f.config.caption);
        QStringList frames;
        // Each expected frame title must appear; their order and any further frames are not
        // checked.
        for (auto* g : f.window->findChildren<QGroupBox*>())
            frames << g->title();
        for (const QString& t : {f.config.table, QStringLiteral("点选归档"),
                                 QStringLiteral("批量归档"), QStringLiteral("文件归档库")})
            QVERIFY2(frames.contains(t), qPrintable(t));
        QCOMPARE(f.button(1)->text(), QStringLiteral("归  档"));
        QCOMPARE(f.button(2)->text(), QStringLiteral("归  档"));
        QCOMPARE(f.button(3)->text(), QStringLiteral("退  出"));
        QVERIFY(f.unit()->isEditable());
        // Only the units of 发文单位管理, in the order the fixture inserted them.
        QCOMPARE(f.unit()->count(), 2);
        QCOMPARE(f.unit()->itemText(0), QStringLiteral("办公室"));
        QCOMPARE(f.unit()->itemText(1), QStringLiteral("财务处"));
        QVERIFY(f.archivingEnabled());
        QVERIFY(env.messages.isEmpty());
        // Both source rows, and the one archive row.
        f.checkGridsMatch(2);
        for (QTableView* g : {f.grid1(), f.grid2()}) {
            QAbstractItemModel* m = g->model();
            // Seventeen columns: the serial and then the sixteen of kDocumentColumns. Column 4 is
            // therefore 文件标题名, which is shown with leading spaces.
            QCOMPARE(m->columnCount(), 17);
            QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("流水号"));
            QCOMPARE(m->headerData(4, Qt::Horizontal).toString(),
                     QStringLiteral("              文件标题名"));
            QCOMPARE(g->columnWidth(4), 3600 / 15);
            QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
            // Every cell of the first row is centred horizontally; the vertical bits are not
            // checked.
            for (int c = 0; c < 17; ++c) {
                const auto a = m->index(0, c).data(Qt::TextAlignmentRole).toInt();
                QVERIFY2(a & Qt::AlignHCenter, qPrintable(QString::number(c)));
            }
        }
        // Oldest filing date first.
        QCOMPARE(f.gridSerial(f.grid1(), 0),
                 QStringLiteral("%1%2-1").arg(f.config.letter).arg(2004));
    }

    void emptySourceStartsClosed_data() { configColumn(); }
    void emptySourceStartsClosed() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        f.open();
        // With no documents the window opens closed, its exit button alone usable.
        QVERIFY(f.archivingDisabled());
    }

    void batchMissingInput_data() {
        QTest::addColumn<int>("config");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("unit");
        for (int i = 0; i < 2; ++i) {
            const QByteArray w = kConfigs[i].window;
            // An empty text stands for a field left blank. Each of the three cases runs for both
            // windows.
            QTest::newRow(w + " no unit") << i << "2004"
                                          << "";
            QTest::newRow(w + " no year") << i << ""
                                          << "办公室";
            QTest::newRow(w + " neither") << i << ""
                                          << "";
        }
    }
    void batchMissingInput() {
        QFETCH(int, config);
        QFETCH(QString, year);
        QFETCH(QString, unit);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        addDocument(f.config, 1, QStringLiteral("2004"), QStringLiteral("办公室"));
        f.open();
        // A missing field gives the one warning and archives nothing.
        f.batch(year, unit);
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(env.messages[0].text, QStringLiteral("请把关键数据填写完整!"));
        QCOMPARE(env.messages[0].title, QStringLiteral("提示"));
        QCOMPARE(env.messages[0].icon, app::Icon::Exclamation);
        QCOMPARE(env.messages[0].buttons, app::Buttons::Ok);
        // The warning clears the year but leaves the unit as typed, and the controls stay open.
        QVERIFY(f.year()->text().isEmpty());
        QCOMPARE(f.unit()->currentText(), unit);
        QCOMPARE(f.sourceCount(), 1);
        QCOMPARE(f.archiveCount(), 0);
        f.checkGridsMatch(1);
        QVERIFY(f.archivingEnabled());
    }

    void batchWithoutDocuments_data() { configColumn(); }
    void batchWithoutDocuments() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        addDocument(f.config, 1, QStringLiteral("2004"), QStringLiteral("办公室"));
        // Equality, not a pattern: 办 matches nothing.
        addDocument(f.config, 2, QStringLiteral("2004"), QStringLiteral("办"));
        // Only the 办 row goes; a delete by equality leaves 办公室 in place.
        exec(QStringLiteral("delete * from ") + f.config.table +
             QStringLiteral(" where 责任者='办'"));
        f.open();
        // 财务处 has no document, so the batch finds nothing and leaves both inputs as typed.
        f.batch(QStringLiteral("2004"), QStringLiteral("财务处"));
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("没有记录!")});
        // No icon and the application's title, unlike the warning for a blank field.
        QCOMPARE(env.messages[0].icon, app::Icon::None);
        QCOMPARE(env.messages[0].title, app::title());
        QCOMPARE(f.grid1()->model()->rowCount(), 0);
        QCOMPARE(f.year()->text(), QStringLiteral("2004"));
        QCOMPARE(f.unit()->currentText(), QStringLiteral("财务处"));
        QVERIFY(f.archivingEnabled());
        QCOMPARE(f.sourceCount(), 1);

        // Nothing is current in the empty selection: the pick says so and moves nothing.
        env.clearMessages();
        // Even with Yes queued the pick moves nothing: its one message, with an OK button only,
        // says that nothing is selected.
        env.answer(app::Answer::Yes);
        f.button(2)->click();
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(env.messages[0].buttons, app::Buttons::Ok);
        QVERIFY(env.messages[0].text.contains(QStringLiteral("没有选中")));
        QCOMPARE(f.sourceCount(), 1);
        QCOMPARE(f.archiveCount(), 0);
    }

    void batchAnsweredNo_data() { configColumn(); }
    void batchAnsweredNo() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        for (int n = 1; n <= 3; ++n)
            addDocument(f.config, n, QStringLiteral("2004"), QStringLiteral("办公室"));
        addDocument(f.config, 4, QStringLiteral("2004"), QStringLiteral("财务处"));
        f.open();
        // No is queued for the confirmation the batch asks.
        env.answer(app::Answer::No);
        f.batch(QStringLiteral("2004"), QStringLiteral("办公室"));
        // The question counts only the three 2004 documents of 办公室, not the 财务处 one.
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("确认加3条记录入归档库!")});
        QCOMPARE(env.messages[0].icon, app::Icon::Question);
        QCOMPARE(env.messages[0].buttons, app::Buttons::YesNo);
        QCOMPARE(f.sourceCount(), 4);
        QCOMPARE(f.archiveCount(), 0);
        // Declining clears both inputs, but grid1 keeps showing the three selected rows.
        QVERIFY(f.year()->text().isEmpty());
        QVERIFY(f.unit()->currentText().isEmpty());
        QCOMPARE(f.grid1()->model()->rowCount(), 3);
        QVERIFY(f.archivingEnabled());

        // A single document of the selection can still be picked.
        f.grid1()->selectRow(1);
        // Read before the click, since the move takes the row out of grid1.
        const QString chosen = f.gridSerial(f.grid1(), 1);
        env.answer(app::Answer::Yes);
        f.button(2)->click();
        QCOMPARE(f.archiveCount(), 1);
        QCOMPARE(count(QStringLiteral("归档库"), QStringLiteral("流水号='%1'").arg(chosen)), 1);
        QCOMPARE(f.sourceCount(), 3);
        // grid1 keeps the two unpicked rows of the selection, and 归档库 holds one.
        f.checkGridsMatch(2);
    }

    void batchConfirmedMovesTheSelection_data() { configColumn(); }
    void batchConfirmedMovesTheSelection() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        // The three documents that match carry different issue dates. Document 4, of 2003, and
        // document 5, of 财务处, must stay where they are.
        addDocument(f.config, 1, QStringLiteral("2004"), QStringLiteral("办公室"), "2004-02-01");
        addDocument(f.config, 2, QStringLiteral("2004"), QStringLiteral("办公室"), "2004-01-01");
        addDocument(f.config, 15, QStringLiteral("2004"), QStringLiteral("办公室"), "2004-03-01");
        addDocument(f.config, 4, QStringLiteral("2003"), QStringLiteral("办公室"));
        addDocument(f.config, 5, QStringLiteral("2004"), QStringLiteral("财务处"));
        // Read before the window opens, as the source rows stand before the move.
        const auto before = rows(select(f.config.serialColumn, f.config.table));
        f.open();
        env.answer(app::Answer::Yes);
        f.batch(QStringLiteral("2004"), QStringLiteral("办公室"));
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("确认加3条记录入归档库!")});

        const auto archived = rows(select(QStringLiteral("流水号"), QStringLiteral("归档库")));
        const QString p = QStringLiteral("%1%2-").arg(f.config.letter).arg(2004);
        // QMap orders its keys as strings, so the serial ending in 15 comes before the one ending
        // in 2.
        QCOMPARE(archived.keys(), (QStringList{p + "1", p + "15", p + "2"}));
        for (auto it = archived.cbegin(); it != archived.cend(); ++it) {
            QStringList expected = before.value(it.key());
            // rows() drops the serial, so index 14 of a value list is 归档时间. Every other column
            // must arrive unchanged.
            expected[14] = QStringLiteral("2004-3-5"); // 归档时间: today, not the source's
            QCOMPARE(it.value(), expected);
        }
        QCOMPARE(f.sourceCount(), 2);
        QCOMPARE(count(f.config.table, QStringLiteral("年度='2004' and 责任者='办公室'")), 0);
        // The window closes once its selection is empty, although two source rows remain outside
        // it.
        QVERIFY(f.archivingDisabled());
        f.checkGridsMatch(0);
        QVERIFY(f.year()->text().isEmpty());
    }

    void batchValuesAreEscaped_data() { configColumn(); }
    void batchValuesAreEscaped() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        addDocument(f.config, 1, QStringLiteral("2004"), QStringLiteral("O'Neil办"));
        addDocument(f.config, 2, QStringLiteral("2004"), QStringLiteral("办公室"));
        f.open();
        env.answer(app::Answer::Yes);
        // The quote in O'Neil办 must reach the query intact, so that exactly that one document is
        // matched and moved.
        f.batch(QStringLiteral("2004"), QStringLiteral("O'Neil办"));
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("确认加1条记录入归档库!")});
        QCOMPARE(f.archiveCount(), 1);
        QCOMPARE(f.sourceCount(), 1);

        // A quote cannot widen the selection either.
        TestEnv env2(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture g(kConfigs[config]);
        addDocument(g.config, 1, QStringLiteral("2004"), QStringLiteral("办公室"));
        g.open();
        // Each input closes a quote and adds a condition that is always true. Taken as plain
        // values, they match no document.
        g.batch(QStringLiteral("2004' or '1'='1"), QStringLiteral("x' or '1'='1"));
        QCOMPARE(env2.messageTexts(), QStringList{QStringLiteral("没有记录!")});
        QCOMPARE(g.sourceCount(), 1);
    }

    // 归档库 already holds the second document's serial: the whole batch stays put.
    void batchFailureMovesNothing_data() { configColumn(); }
    void batchFailureMovesNothing() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        addDocument(f.config, 1, QStringLiteral("2004"), QStringLiteral("办公室"), "2004-01-01");
        addDocument(f.config, 2, QStringLiteral("2004"), QStringLiteral("办公室"), "2004-01-02");
        addDocument(f.config, 3, QStringLiteral("2004"), QStringLiteral("办公室"), "2004-01-03");
        // The second of the three documents, by issue date, is the one whose serial is already in
        // 归档库.
        const QString clash = QStringLiteral("%1%2-2").arg(f.config.letter).arg(2004);
        exec(QStringLiteral("insert into 归档库 select * from ") + f.config.table +
             QStringLiteral(" where ") + f.config.serialColumn + QStringLiteral("='") + clash +
             QStringLiteral("'"));
        const auto sourceBefore = rows(select(f.config.serialColumn, f.config.table));
        const auto archiveBefore = rows(select(QStringLiteral("流水号"), QStringLiteral("归档库")));
        f.open();
        env.answer(app::Answer::Yes);
        f.batch(QStringLiteral("2004"), QStringLiteral("办公室"));
        // The confirmation, then a critical message naming the clashing serial. Both tables then
        // compare equal to before, so the documents without a clash did not move either.
        QCOMPARE(env.messages.size(), 2);
        QCOMPARE(env.messages[1].icon, app::Icon::Critical);
        QVERIFY2(env.messages[1].text.contains(clash), qPrintable(env.messages[1].text));
        QCOMPARE(rows(select(f.config.serialColumn, f.config.table)), sourceBefore);
        QCOMPARE(rows(select(QStringLiteral("流水号"), QStringLiteral("归档库"))), archiveBefore);
        f.checkGridsMatch(3);
        QVERIFY(f.archivingEnabled());
    }

    void pickMovesTheChosenRow_data() { configColumn(); }
    void pickMovesTheChosenRow() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        for (int n : {13, 14, 15})
            addDocument(f.config, n, QStringLiteral("2004"), QStringLiteral("办公室"));
        const auto before = rows(select(f.config.serialColumn, f.config.table));
        const QString s15 = QStringLiteral("%1%2-15").arg(f.config.letter).arg(2004);
        f.open();
        // No grid order is assumed; the row holding the serial ending in 15 is searched for.
        int row = -1;
        for (int r = 0; r < 3; ++r)
            if (f.gridSerial(f.grid1(), r) == s15)
                row = r;
        QVERIFY(row >= 0);
        f.grid1()->selectRow(row);
        env.answer(app::Answer::Yes);
        f.button(2)->click();
        // A pick asks about this one record rather than giving a count.
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("确认加此记录入归档库!")});
        QCOMPARE(env.messages[0].icon, app::Icon::Question);
        const auto archived = rows(select(QStringLiteral("流水号"), QStringLiteral("归档库")));
        QCOMPARE(archived.keys(), QStringList{s15});
        QStringList expected = before.value(s15);
        expected[14] = QStringLiteral("2004-3-5");
        QCOMPARE(archived.value(s15), expected);
        // The picked serial is gone from the source table.
        QCOMPARE(count(f.config.table, f.config.serialColumn + "='" + s15 + "'"), 0);
        QCOMPARE(f.sourceCount(), 2);
        f.checkGridsMatch(2);
        QVERIFY(f.archivingEnabled());

        // No moves nothing.
        env.answer(app::Answer::No);
        // With No queued the click asks its question but moves nothing.
        f.button(2)->click();
        QCOMPARE(f.sourceCount(), 2);

        // Picking the remaining rows one after the other ends in the closed state.
        env.answer(app::Answer::Yes);
        f.button(2)->click();
        QVERIFY(f.archivingEnabled());
        env.answer(app::Answer::Yes);
        f.button(2)->click();
        QCOMPARE(f.sourceCount(), 0);
        QCOMPARE(f.archiveCount(), 3);
        // After the third move the source is empty and the window closes itself.
        QVERIFY(f.archivingDisabled());
        f.checkGridsMatch(0);
    }

    void pickFailureLeavesBothTables_data() { configColumn(); }
    void pickFailureLeavesBothTables() {
        QFETCH(int, config);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        Fixture f(kConfigs[config]);
        addDocument(f.config, 7, QStringLiteral("2004"), QStringLiteral("办公室"));
        const QString serial = QStringLiteral("%1%2-7").arg(f.config.letter).arg(2004);
        // Every source row, here only serial 7, already sits in 归档库, so the pick must clash.
        exec(QStringLiteral("insert into 归档库 select * from ") + f.config.table);
        f.open();
        env.answer(app::Answer::Yes);
        // No row is selected, so the pick takes the window's current row.
        f.button(2)->click();
        // The confirmation, then the refusal.
        QCOMPARE(env.messages.size(), 2);
        // What is wrong and where to correct it, in the clerk's terms; the engine's words
        // only in brackets after.
        const QString refusal = env.messages[1].text;
        QVERIFY2(refusal.contains(QStringLiteral("归档库中已经有流水号为 %1 的文件").arg(serial)),
                 qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("归档数据管理窗口")), qPrintable(refusal));
        QVERIFY2(refusal.contains(f.config.table == QStringLiteral("文件收文库")
                                      ? QStringLiteral("文件收文数据处理")
                                      : QStringLiteral("文件发文数据处理")),
                 qPrintable(refusal));
        // The refusal ends with the engine's own text, in full-width brackets.
        QVERIFY2(refusal.endsWith(QStringLiteral("（UNIQUE constraint failed: 归档库.流水号）")),
                 qPrintable(refusal));
        // Neither table changed, and the window stays open.
        QCOMPARE(f.sourceCount(), 1);
        QCOMPARE(f.archiveCount(), 1);
        f.checkGridsMatch(1);
        QVERIFY(f.archivingEnabled());
    }
};

QTEST_MAIN(TestArchiving)
#include "tst_archiving.moc"
