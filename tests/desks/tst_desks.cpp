// Two desks at the same time on one shared catalogue, each a process of its own: a save
// over a row the other desk changed, one number proposed at both desks, overlapping
// archiving batches, and a restore while the other desk has the catalogue open.

#include "../common/sharedcatalogue.h"
#include "app/testing.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/lists.h"

#include <QProcess>
#include <QtTest>

using app::testing::TestEnv;

namespace {

// Runs each scenario as two child processes of the desk program on one new shared catalogue, made
// in init and dropped in cleanup. Each desk first reads what it works on and answers "ready"; the
// test then writes "go" to let it save and reads its "saved" or "refused N description" line. The
// order of the go() calls decides which desk reaches the server first. Between steps the test
// checks the catalogue directly through the store's own calls.
class Desk {
public:
    Desk(const QString& uri, const QStringList& args) {
        process_.start(QStringLiteral(DESK_PROGRAM), QStringList{uri} + args);
    }
    // Closing standard input makes a desk still blocked in waitForGo see end of input and exit
    // with status 3. A desk that has not ended after 30 s is killed, and the second wait reaps it.
    ~Desk() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000))
            process_.kill();
        process_.waitForFinished();
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // Blocks until a whole line is there. If nothing arrives within 30 s, it returns the desk's
    // standard error instead, so a failing compare shows why; that text never equals an expected
    // answer.
    QString line() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(30000))
                return QStringLiteral("(no answer: %1)")
                    .arg(QString::fromUtf8(process_.readAllStandardError()));
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // One "go" line releases exactly one waitForGo, which is all that each desk command waits for.
    void go() {
        process_.write("go\n");
        process_.waitForBytesWritten();
    }

private:
    QProcess process_;
};

// The trailing space keeps a number from matching a longer one: refused(1) gives "refused 1 ",
// which "refused 12 …" does not start with.
QString refused(qint64 number) {
    return QStringLiteral("refused %1 ").arg(number);
}

// Inserts over a connection of its own, before any desk starts, so both desks read the row.
void addIncoming(const QString& serial, const QString& title) {
    store::Connection c(store::catalogueConnectionString());
    c.execute(QStringLiteral("insert into 文件收文库 (收文流水号, 年度, 文件标题名) values (%1, "
                             "'2004', %2)")
                  .arg(store::sqlQuote(serial), store::sqlQuote(title)));
}

} // namespace

class TestDesks : public QObject {
    Q_OBJECT
private slots:
    // This program has no table of providers, so it skips on a missing server itself. It asks for
    // a shared catalogue with wanted set to true, since skipWithoutServer and onServer would not.
    void init() {
        if (testdb::serverUri().isEmpty())
            QSKIP("no PostgreSQL server: MARROWIN_TEST_PG is not set (scripts/with-postgresql "
                  "starts one)");
        env = std::make_unique<TestEnv>(QStringLiteral(MARROWIN_SHIPPED_DIR));
        shared = std::make_unique<testdb::SharedCatalogue>(*env, true);
        store::setBackupCheckerPath(QStringLiteral(MARROWIN_SHIPPED_DIR "/backupcheck"));
    }
    void cleanup() {
        // The shared catalogue goes first; its destructor forces the drop even with connections
        // left open and swallows any failure.
        shared.reset();
        env.reset();
    }

    void staleSaveIsRefusedAndRefreshShowsTheOtherDesk() {
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("原标题"));
        Desk first(shared->uri(),
                   {QStringLiteral("edit"), QStringLiteral("S2004-1"), QStringLiteral("甲的标题")});
        Desk second(shared->uri(), {QStringLiteral("edit"), QStringLiteral("S2004-1"),
                                    QStringLiteral("乙的标题")});
        QCOMPARE(first.line(), QStringLiteral("ready"));
        QCOMPARE(second.line(), QStringLiteral("ready"));
        // The first desk saves while the second still holds the row it read before that save.
        first.go();
        QCOMPARE(first.line(), QStringLiteral("saved"));
        second.go();
        const QString answer = second.line();
        // The stale save must be refused as a changed row, with a message naming other users.
        // After cancelUpdate and requery the second desk shows the first desk's title, and only
        // that title is stored.
        QVERIFY2(answer.startsWith(refused(store::kRowChanged)) &&
                     answer.contains(QStringLiteral("其他用户")),
                 qPrintable(answer));
        QCOMPARE(second.line(), QStringLiteral("shows 甲的标题"));
        QCOMPARE(store::readList(QStringLiteral("select 文件标题名 from 文件收文库")),
                 QStringList{QStringLiteral("甲的标题")});
    }

    void oneNumberAtTwoDesks_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("number");
        QTest::newRow("serial") << QStringLiteral("文件收文库") << QStringLiteral("收文流水号")
                                << QStringLiteral("S2004-7");
        QTest::newRow("loan number") << QStringLiteral("借阅记录库") << QStringLiteral("借阅编号")
                                     << QStringLiteral("2004-0007");
    }
    void oneNumberAtTwoDesks() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, number);
        Desk first(shared->uri(), {QStringLiteral("add"), table, column, number});
        Desk second(shared->uri(), {QStringLiteral("add"), table, column, number});
        QCOMPARE(first.line(), QStringLiteral("ready"));
        QCOMPARE(second.line(), QStringLiteral("ready"));
        // Both desks are released without waiting, so the two inserts of one number race. Sorting
        // puts "refused …" before "saved" because 'r' sorts before 's', whichever desk lost;
        // exactly one row with the number must remain.
        first.go();
        second.go();
        QStringList answers{first.line(), second.line()};
        answers.sort();
        QVERIFY2(answers[0].startsWith(refused(store::kEngineFailure)), qPrintable(answers[0]));
        QCOMPARE(answers[1], QStringLiteral("saved"));
        QCOMPARE(store::readList(QStringLiteral("select count(*) from %1 where %2 = '%3'")
                                     .arg(table, column, number)),
                 QStringList{QStringLiteral("1")});
    }

    void overlappingArchivingBatches() {
        for (int i = 1; i <= 4; ++i)
            addIncoming(QStringLiteral("S2004-%1").arg(i), QStringLiteral("文件%1").arg(i));
        // The first batch holds its transaction open for 1500 ms after moving S2004-1 and S2004-2.
        Desk first(shared->uri(), {QStringLiteral("archive"), QStringLiteral("S2004-1,S2004-2"),
                                   QStringLiteral("1500")});
        Desk second(shared->uri(), {QStringLiteral("archive"), QStringLiteral("S2004-2,S2004-3"),
                                    QStringLiteral("0")});
        QCOMPARE(first.line(), QStringLiteral("ready"));
        QCOMPARE(second.line(), QStringLiteral("ready"));
        first.go();
        // The second batch then reaches S2004-2 inside that window. It must be refused and rolled
        // back, so S2004-3 stays in the register.
        QTest::qWait(500); // the first batch has moved its documents and holds them
        second.go();
        QCOMPARE(first.line(), QStringLiteral("saved"));
        const QString answer = second.line();
        QVERIFY2(answer.startsWith(refused(store::kEngineFailure)), qPrintable(answer));
        // Every document in exactly one table; the refused batch moved nothing.
        QStringList archived = store::readList(QStringLiteral("select 流水号 from 归档库"));
        archived.sort();
        QStringList left = store::readList(QStringLiteral("select 收文流水号 from 文件收文库"));
        left.sort();
        QCOMPARE(archived, (QStringList{QStringLiteral("S2004-1"), QStringLiteral("S2004-2")}));
        QCOMPARE(left, (QStringList{QStringLiteral("S2004-3"), QStringLiteral("S2004-4")}));
    }

    void restoreWaitsForTheOtherDesk() {
        addIncoming(QStringLiteral("S2004-1"), QStringLiteral("备份前"));
        const QString file = env->path(QStringLiteral("文件备份.mdb"));
        store::backupTo(file, store::BackupScope::Documents);
        addIncoming(QStringLiteral("S2004-2"), QStringLiteral("备份后"));
        {
            Desk open(shared->uri(), {QStringLiteral("open")});
            QCOMPARE(open.line(), QStringLiteral("ready"));
            // A restore while another desk has the catalogue open must be refused with
            // kPermissionDenied and change nothing, so both rows are still there.
            Desk restoring(shared->uri(), {QStringLiteral("restore"), file});
            const QString answer = restoring.line();
            QVERIFY2(answer.startsWith(refused(store::kPermissionDenied)), qPrintable(answer));
            QCOMPARE(store::readList(QStringLiteral("select count(*) from 文件收文库")),
                     QStringList{QStringLiteral("2")});
            open.go();
        }
        // Once the other desk has closed the program the restore goes ahead.
        QStringList answer;
        // Once the open desk has ended, the server may still count its connection for a moment.
        // The restore is therefore retried up to 50 times, 100 ms apart, about 5 s in all.
        for (int attempt = 0; attempt < 50; ++attempt) {
            Desk restoring(shared->uri(), {QStringLiteral("restore"), file});
            answer = {restoring.line()};
            if (answer[0] == QLatin1String("saved"))
                break;
            QTest::qWait(100);
        }
        QCOMPARE(answer, QStringList{QStringLiteral("saved")});
        // The restore brings back only what the backup held, so the row added after it is gone.
        QCOMPARE(store::readList(QStringLiteral("select 文件标题名 from 文件收文库")),
                 QStringList{QStringLiteral("备份前")});
    }

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<testdb::SharedCatalogue> shared;
};

QTEST_GUILESS_MAIN(TestDesks)
#include "tst_desks.moc"
