// Pictures of the archiving and lending windows over a small catalogue, for people to look
// at: swgd with documents, jygl with loans in the three states, and jydd open over jygl.
// Usage: lending_pictures FOLDER (offscreen is enough: each window paints itself).

#include "archiving/archiving.h"
#include "lending/lending.h"
#include "lendingfixture.h"
#include "app/testing.h"
#include "tests/common/pictures.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <memory>

using namespace lendingtest;

namespace {

// Empties the tables and fills them so every window has rows to show: 14 incoming documents and 9
// loans. Each value is picked from the arrays by the index modulo their length, so unit, title and
// state repeat in cycles.
void seed() {
    clearTables();
    const char* const units[] = {"办公室", "财务科", "人事科", "市教育局"};
    const char* const titles[] = {
        "关于开展档案检查工作的通知", "二〇〇四年度工作计划", "关于调整办公用房的请示",
        "财务报表报送要求",           "人事任免决定",         "教育经费安排意见"};
    // The arg calls fill the lowest-numbered free placeholder first: the serial for %1, unit and
    // title for %2 and %3, then the zero-padded month and day for %4 and %5, and so on. For i = 1
    // this gives S2004-1, unit 财务科, date 2004-02-06.
    for (int i = 1; i <= 14; ++i) {
        exec(QStringLiteral("insert into 文件收文库 values ('S2004-%1','2004','%2','办[2004]%1号',"
                            "'%3','2004-%4-%5','%6','永久','秘密','Z01','M%7','J%8','1','%6','%1',"
                            "'2004-03-%9','')")
                 .arg(i)
                 .arg(QString::fromUtf8(units[i % 4]), QString::fromUtf8(titles[i % 6]))
                 .arg(i % 3 + 1, 2, 10, QLatin1Char('0'))
                 .arg(i + 5, 2, 10, QLatin1Char('0'))
                 .arg(i % 9 + 2)
                 .arg(i % 3 + 1)
                 .arg(i % 5 + 1)
                 .arg(i % 4 + 1, 2, 10, QLatin1Char('0')));
    }
    const char* const states[] = {"已还", "遗失", "借阅"};
    const char* const borrowers[] = {"李明", "王芳", "张伟", "刘洋", "陈静"};
    // Loan numbers are the index padded to four digits, 2004-0001 to 2004-0009. The state cycles
    // through states[i % 3], so i = 1, 2, 3 give 遗失, 借阅, 已还 and all three states appear in the
    // loan grid.
    for (int i = 1; i <= 9; ++i)
        addLoan(QStringLiteral("2004-%1").arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("S2004-%1").arg(i), QString::fromUtf8(states[i % 3]),
                QString::fromUtf8(borrowers[i % 5]));
    // Gives every loan the same document title, whatever document number it points at.
    exec(QStringLiteral("update 借阅记录库 set 文件资料名='关于开展档案检查工作的通知'"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Without a folder to write the pictures into, nothing is drawn and the exit code is 2.
    if (!pictures::takeFolder(argc, argv))
        return 2;
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    app::setCurrentUser(QStringLiteral("admin"));
    seed();

    std::unique_ptr<QDialog> swgd(archiving::createSwgd(nullptr));
    swgd->show();
    // A row is chosen so the picture shows a current record, not only the grid.
    swgd->findChild<QTableView*>(QStringLiteral("DataGrid1"))->selectRow(2);
    // Pending events are handled first so the grab sees the finished layout and the selected row.
    pictures::processPending();
    pictures::save(swgd->grab(), QStringLiteral("swgd"));
    swgd->close();

    std::unique_ptr<QDialog> jygl(lending::createJygl(nullptr));
    jygl->show();
    pictures::processPending();
    pictures::save(jygl->grab(), QStringLiteral("jygl"));

    // The registration dialog as it stands over the loan window, filled in.
    QTimer::singleShot(0, [&jygl] {
        // The timer runs inside the modal loop that the click starts, so the active modal widget
        // is the registration dialog. Null means it never opened, which is recorded as a failure.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            pictures::fail(QStringLiteral("jydd did not open"));
            return;
        }
        d->findChild<QLineEdit*>(QStringLiteral("Text1(8)"))->setText(QStringLiteral("1"));
        d->findChild<QLineEdit*>(QStringLiteral("Text1(9)"))->setText(QStringLiteral("赵磊"));
        pictures::processPending();
        QPixmap scene = jygl->grab();
        const QPixmap dialog = d->grab();
        QPainter p(&scene);
        // A faint dark wash over the loan window makes the dialog on top stand out.
        p.fillRect(scene.rect(), QColor(0, 0, 0, 40));
        // The dialog is centred on the scene: a 400-pixel dialog on an 800-pixel window lands at x
        // = 200.
        p.drawPixmap((scene.width() - dialog.width()) / 2, (scene.height() - dialog.height()) / 2,
                     dialog);
        p.setPen(QColor(60, 60, 60));
        // A one-pixel frame just outside the pasted dialog marks its edge.
        p.drawRect((scene.width() - dialog.width()) / 2 - 1,
                   (scene.height() - dialog.height()) / 2 - 1, dialog.width() + 1,
                   dialog.height() + 1);
        p.end();
        pictures::save(scene, QStringLiteral("jydd"));
        // Rejecting closes the modal loop, so the click below returns and main can finish.
        d->reject();
    });
    // The timer above was queued before this click. The click opens jydd modally, and the modal's
    // own event loop runs the timer.
    jygl->findChild<QPushButton*>(QStringLiteral("cmdOK(0)"))->click();
    return pictures::exitCode();
}
