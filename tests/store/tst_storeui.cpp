// The grid model, the grid binding and the control binder, offscreen.

#include "storefixture.h"

#include "store/binder.h"
#include "store/gridmodel.h"
#include "store/layouts.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolTip>

using namespace store;

// Each slot builds its own StoreFixture and Recordset, so nothing carries over between tests. Only
// the tooltip case shows its view, because tooltips need a window that is exposed.
class TestStoreUi : public QObject {
    Q_OBJECT
private slots:
    void gridShowsVisibleRows();
    void layoutSetsCaptionsWidthsAndHides();
    void selectionAndCurrentRowFollowEachOther();
    void lineEditShowsAndWrites();
    void comboListFillWritesNothing();
    void comboSelectionWrites();
    void shortColumnsShowTheirValues();
    void cutCellsShowTheirTextAsTooltip();

private:
    // Three incoming rows with rising filing dates, so "order by 归档时间" gives S1, S2, S3. Two of
    // the three titles contain 通知, which is why the filter tests expect two rows.
    static void fill(StoreFixture& f) {
        f.addIncoming("S1", "1", "关于开会的通知", "3", "2004-03-05");
        f.addIncoming("S2", "2", "年度报告", "5", "2004-10-01");
        f.addIncoming("S3", "3", "放假通知", "1", "2004-11-20");
    }
};

void TestStoreUi::gridShowsVisibleRows() {
    StoreFixture f;
    fill(f);
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    QTableView view;
    GridModel* model = bindGrid(&view, &rs);
    // The model reads the open Recordset directly, so its row count follows the recordset without
    // any copying step.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 17);
    QCOMPARE(model->columnName(15), QStringLiteral("归档时间"));
    // Row 1 is S2, filed 2004-10-01. The grid shows it as 2004-10-1: the leading zero of the day
    // is dropped, while the two-digit month stays whole.
    QCOMPARE(model->index(1, 15).data().toString(), QStringLiteral("2004-10-1"));
    // The pattern uses '*' wildcards. It keeps S1 and S3, so grid row 1 is now S3.
    rs.setFilter(QStringLiteral("文件标题名 like '*通知*'"));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("S3"));
    // The new row shows up at once, even under the filter, and takes the last index (2).
    rs.addNew();
    QCOMPARE(model->rowCount(), 3);
    rs.setValue(QStringLiteral("文件标题名"), QStringLiteral("新的"));
    QCOMPARE(model->index(2, 4).data().toString(), QStringLiteral("新的"));
    // The grid is read-only and selects whole single rows; edits go through the recordset and the
    // bound controls instead.
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void TestStoreUi::layoutSetsCaptionsWidthsAndHides() {
    StoreFixture f;
    fill(f);
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    QTableView view;
    GridModel* model = bindGrid(&view, &rs);
    QList<GridColumn> layout = documentGridColumns(QStringLiteral("收文流水号"));
    // A width of 0 twips makes applyGridLayout hide the column instead of drawing it zero-wide.
    layout[16].widthTwips = 0;
    applyGridLayout(&view, layout);
    // The caption comes from the layout, not the field name, leading spaces included.
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(),
             QStringLiteral("              文件标题名"));
    // Layout widths are in twips, 15 per pixel here: 3600 twips become 240 pixels.
    QCOMPARE(view.columnWidth(4), 3600 / 15);
    QVERIFY(view.isColumnHidden(16));
    QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignCenter | Qt::AlignVCenter);
    // A requery and a filter keep the layout.
    rs.requery();
    rs.setFilter(QStringLiteral("文号 = '2'"));
    QCOMPARE(view.columnWidth(4), 3600 / 15);
    QVERIFY(view.isColumnHidden(16));
}

// Dates in October to December and loan numbers are shown whole; a wide column keeps the
// design's width.
void TestStoreUi::shortColumnsShowTheirValues() {
    StoreFixture f;
    fill(f);
    // A December date has two-digit month and day, so 2004-12-28 is the widest value the date
    // column can show.
    f.addIncoming("S4", "4", "年终总结", "2", "2004-12-28");
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    QTableView view;
    bindGrid(&view, &rs);
    applyGridLayout(&view, documentGridColumns(QStringLiteral("收文流水号")));
    const QFontMetrics metrics(view.font());
    // 1000 twips over 15 is 66 pixels in integer division, the design's lower bound.
    QVERIFY(view.columnWidth(15) >= 1000 / 15);
    // The column must also be wider than the full date in the view's font, so no digit is cut off.
    QVERIFY2(view.columnWidth(15) > metrics.horizontalAdvance(QStringLiteral("2004-12-28")),
             qPrintable(QString::number(view.columnWidth(15))));
    QCOMPARE(view.columnWidth(4), 3600 / 15);
}

void TestStoreUi::cutCellsShowTheirTextAsTooltip() {
    StoreFixture f;
    f.addIncoming("S1", "1",
                  QStringLiteral("关于召开二〇〇四年度全县档案工作会议暨表彰先进集体的通知"), "3",
                  "2004-03-05");
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    QTableView view;
    bindGrid(&view, &rs);
    applyGridLayout(&view, documentGridColumns(QStringLiteral("收文流水号")));
    // The view must be shown and exposed before visualRect and QToolTip give real geometry and
    // visibility.
    view.resize(1200, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Sends a tooltip help event at the centre of the row-0 cell. An empty recordset gives an
    // invalid index and an empty rect. The lambda returns the tooltip text only if a tooltip
    // actually appeared, and hideText first clears any tip left from the previous call.
    auto tipAt = [&](int column) {
        QToolTip::hideText();
        const QRect cell =
            view.visualRect(rs.recordCount() ? view.model()->index(0, column) : QModelIndex());
        QHelpEvent e(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view.viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Column 1's value fits its width, so no tooltip appears.
    QCOMPARE(tipAt(1), QString());
    // The long title is cut at 240 pixels, so the tooltip shows the row's whole text.
    QCOMPARE(tipAt(4), rs.text(4));
}

void TestStoreUi::selectionAndCurrentRowFollowEachOther() {
    StoreFixture f;
    fill(f);
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    QTableView view;
    GridModel* model = bindGrid(&view, &rs);
    // Opening the recordset puts the grid's current index on row 0.
    QCOMPARE(view.selectionModel()->currentIndex().row(), 0);
    // Moving the recordset moves the grid: its current row becomes 2 and that row is selected.
    rs.moveLast();
    QCOMPARE(view.selectionModel()->currentIndex().row(), 2);
    QVERIFY(view.selectionModel()->isRowSelected(2, QModelIndex()));
    // The other direction: choosing grid row 1 moves the recordset there. absolutePosition counts
    // from 1, so grid row 1 gives position 2.
    view.selectionModel()->setCurrentIndex(model->index(1, 3), QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    QCOMPARE(rs.absolutePosition(), 2);
    QCOMPARE(rs.text(0), QStringLiteral("S2"));
    // A deleted row leaves the grid at once; the next move selects the row after it.
    rs.deleteCurrent();
    QCOMPARE(model->rowCount(), 2);
    // The grid keeps no selection on the gap where the deleted row was.
    QVERIFY(!view.selectionModel()->hasSelection());
    // From the deleted S2, moveNext lands on S3, which is now grid row 1.
    rs.moveNext();
    QCOMPARE(view.selectionModel()->currentIndex().row(), 1);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("S3"));
}

void TestStoreUi::lineEditShowsAndWrites() {
    StoreFixture f;
    fill(f);
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    QLineEdit title, filed, serial;
    ControlBinder binder(&rs);
    binder.bind(&title, QStringLiteral("文件标题名"));
    binder.bind(&filed, QStringLiteral("归档时间"));
    binder.bind(&serial, QStringLiteral("收文流水号"));
    // Binding fills each control from the current row (S1) straight away.
    QCOMPARE(title.text(), QStringLiteral("关于开会的通知"));
    // Dates reach the edit in the same short form the grid uses.
    QCOMPARE(filed.text(), QStringLiteral("2004-3-5"));
    // Filling the controls from the row must not count as an edit.
    QVERIFY(!rs.hasPendingChanges());
    rs.moveNext();
    QCOMPARE(title.text(), QStringLiteral("年度报告"));
    title.clear();
    // Each keystroke writes through, so the row holds the new title before update is called.
    QTest::keyClicks(&title, QStringLiteral("New title"));
    QCOMPARE(rs.text(QStringLiteral("文件标题名")), QStringLiteral("New title"));
    rs.update();
    // The program's own text goes into the row as well: a proposed serial number.
    rs.addNew();
    // A new row clears the bound controls.
    QCOMPARE(serial.text(), QString());
    // A programmatic setText writes through just as typing does.
    serial.setText(QStringLiteral("S2004-4"));
    filed.setText(QStringLiteral("2004年3月5日"));
    QCOMPARE(filed.text(), QStringLiteral("2004年3月5日")); // typing is not rewritten
    rs.update();
    // Requery rereads from the database. The filter then finds the new row, and its date comes
    // back in the short form, showing that the typed Chinese-style date was stored as that date.
    rs.requery();
    rs.setFilter(QStringLiteral("收文流水号 = 'S2004-4'"));
    QCOMPARE(serial.text(), QStringLiteral("S2004-4"));
    QCOMPARE(filed.text(), QStringLiteral("2004-3-5"));
    rs.setFilter(QString());
    // A separate recordset proves that the earlier update of S2 reached the database.
    Recordset check;
    check.open(QStringLiteral("select * from 文件收文库 where 收文流水号='S2'"), *f.db);
    QCOMPARE(check.text(QStringLiteral("文件标题名")), QStringLiteral("New title"));
    // CancelUpdate shows the row as it was.
    rs.moveFirst();
    // This setText leaves a pending change; cancelUpdate must both drop it and refresh the
    // control.
    title.setText(QStringLiteral("不要的"));
    rs.cancelUpdate();
    QCOMPARE(title.text(), rs.text(QStringLiteral("文件标题名")));
    QVERIFY(!rs.hasPendingChanges());
}

void TestStoreUi::comboListFillWritesNothing() {
    StoreFixture f;
    fill(f);
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    QComboBox fixed, editable;
    editable.setEditable(true);
    ControlBinder binder(&rs);
    // Both combos are bound while their lists are still empty.
    binder.bind(&fixed, QStringLiteral("保管期限"));
    binder.bind(&editable, QStringLiteral("责任者"));
    // As the items arrive, the binder selects the one matching the row's value, and none of these
    // fills may write back to the row.
    for (const char* item : {"短期", "永久", "长期"})
        fixed.addItem(QString::fromUtf8(item));
    for (const char* item : {"人事科", "办公室"})
        editable.addItem(QString::fromUtf8(item));
    QVERIFY(!rs.hasPendingChanges());
    QCOMPARE(fixed.currentText(), QStringLiteral("永久"));
    QCOMPARE(editable.currentText(), QStringLiteral("办公室"));
    // Emptying the list clears the selection, and this too must write nothing.
    fixed.clear();
    QVERIFY(!rs.hasPendingChanges());
}

void TestStoreUi::comboSelectionWrites() {
    StoreFixture f;
    fill(f);
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    QComboBox fixed, editable;
    editable.setEditable(true);
    // Here the items exist before binding, so every later change of selection comes from the test.
    fixed.addItems({QStringLiteral("永久"), QStringLiteral("长期")});
    editable.addItems({QStringLiteral("办公室"), QStringLiteral("人事科")});
    ControlBinder binder(&rs);
    binder.bind(&fixed, QStringLiteral("保管期限"));
    binder.bind(&editable, QStringLiteral("责任者"));
    rs.addNew();
    // A new row's empty value matches no item, so the fixed combo shows no selection.
    QCOMPARE(fixed.currentIndex(), -1);
    // A user selection writes the item text into the row.
    fixed.setCurrentIndex(1);
    editable.setCurrentIndex(1);
    QCOMPARE(rs.text(QStringLiteral("保管期限")), QStringLiteral("长期"));
    QCOMPARE(rs.text(QStringLiteral("责任者")), QStringLiteral("人事科"));
    // In the editable combo, free text that is in no list item is written as typed.
    editable.setEditText(QStringLiteral("档案室"));
    QCOMPARE(rs.text(QStringLiteral("责任者")), QStringLiteral("档案室"));
}

QTEST_MAIN(TestStoreUi)
#include "tst_storeui.moc"
