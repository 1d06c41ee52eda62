// The four data operations driven as the main window runs them: file dialogs and
// message boxes answered by the test environment, the catalogue and the backup files
// read back afterwards (backup files by the sqlite3 program, a reader of its own).

#include "app/testing.h"
#include "shell/backup/backupcommands.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/recordset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using app::Answer;
using app::Icon;
using app::testing::TestEnv;

namespace {

using Command = std::function<void(QWidget*, QString&)>;
using Snapshot = QMap<QString, QList<QStringList>>;

// The replace question a backup asks first when the chosen file already exists.
const QString kReplace = QStringLiteral("文件已存在,确认替换它！");

// A value for one column of row i, by the column's declared type, so that rows differ.
// AUTOINCREMENT columns get 100 + 7i (100, 107, 114, …). Dates run through days 01 to 28. Whole
// numbers get i + 1, and floating and money columns i + 0.5. Anything else gets a text made of the
// table name's first two characters, the column name, i and a doubled quote. For column 收文流水号 of
// 文件收文库 at i 0, that is stored as 文件收文流水号-0 O'Brien.
QString literal(const store::TableDef& t, const store::ColumnDef& c, int i) {
    const QString type = c.sqlType.toUpper();
    if (c.constraints.contains(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive))
        return QString::number(100 + 7 * i); // gaps the engine would not make again
    if (type == QStringLiteral("DATE"))
        return QStringLiteral("'2004-03-%1'").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    if (type == QStringLiteral("INTEGER") || type == QStringLiteral("SMALLINT"))
        return QString::number(i + 1);
    if (type == QStringLiteral("DOUBLE") || type == QStringLiteral("SINGLE") ||
        type == QStringLiteral("CURRENCY"))
        return QString::number(i + 0.5);
    return QStringLiteral("'%1%2-%3 O''Brien'").arg(t.name.left(2), c.name).arg(i);
}

// Every column is named, so the insert does not rely on column order.
QString insertRow(const store::TableDef& t, int i) {
    QStringList names, values;
    for (const auto& c : t.columns) {
        names << c.name;
        values << literal(t, c, i);
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(t.name, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

// Adds rows to every table of the catalogue; salt keeps later rows apart from earlier.
void addRows(int count, int salt = 0, const QStringList& only = {}) {
    // One connection serves all the inserts.
    auto c = store::openCatalogue();
    for (const auto& t : store::catalogueTables()) {
        // When only is given it limits the tables; left empty, it means every table.
        if (!only.isEmpty() && !only.contains(t.name))
            continue;
        // Rows get i from salt to salt + count − 1. For example, addRows(2, 50) gives
        // autoincrement values 450 and 457, clear of the 100 to 128 of addRows(5).
        for (int i = 0; i < count; ++i)
            c->execute(insertRow(t, salt + i));
    }
}

// Deletes every row of each named table; the tables themselves stay.
void emptyTables(const QStringList& tables) {
    auto c = store::openCatalogue();
    for (const auto& t : tables)
        c->execute(QStringLiteral("delete from ") + t);
}

// Every catalogue table as text rows in the order its select returns them, keyed by table name.
// Two snapshots are equal only when every value of every table is.
Snapshot catalogueSnapshot() {
    Snapshot s;
    auto c = store::openCatalogue();
    for (const auto& t : store::catalogueTables()) {
        store::Recordset rs;
        rs.open(QStringLiteral("select * from ") + t.name, *c);
        QList<QStringList> rows;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList row;
            for (int f = 0; f < rs.fieldCount(); ++f)
                row << rs.textAt(r, f);
            rows << row;
        }
        s.insert(t.name, rows);
        rs.close();
    }
    return s;
}

// The sqlite3 program's answer to one statement on a plain file.
QString sqlite(const QString& file, const QString& sql) {
    // Each call is a new sqlite3 process, with the file and the statement as arguments.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!p.waitForFinished(60000))
        return QStringLiteral("<timeout>");
    // Output and errors are trimmed and run together. A failing statement returns its error text;
    // one with neither output nor error returns empty.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(p.readAllStandardError()).trimmed();
}

int rowsIn(const QString& file, const QString& table) {
    bool ok = false;
    // Anything that is not a number, such as the error for a missing table, becomes −1. So 0 means
    // the table exists and is empty.
    const int n = sqlite(file, QStringLiteral("select count(*) from ") + table).toInt(&ok);
    return ok ? n : -1;
}

QStringList otherTables(const QStringList& tables) {
    QStringList out;
    // The tables of fullTableOrder that are not named, in that order.
    for (const auto& t : store::fullTableOrder())
        if (!tables.contains(t))
            out << t;
    return out;
}

// A backup by command into name in the application directory, as the user chooses it.
QString backUp(TestEnv& env, const Command& command, const QString& name, QString& sdest) {
    // The file is queued for the dialog before the command runs; the caller reads the messages
    // afterwards.
    const QString file = env.path(name);
    env.choose(file);
    command(nullptr, sdest);
    return file;
}

// A restore or transfer-in from source, as the user chooses it and answers its question;
// the messages before it are cleared so that only its own remain.
void restoreFrom(TestEnv& env, const Command& command, const QString& source, QString& sdest,
                 Answer answer = Answer::Yes) {
    // Cleared first, so that messages[0] is the command's question and the next message its
    // result.
    env.clearMessages();
    env.choose(source);
    env.answer(answer);
    command(nullptr, sdest);
}

// The largest file this process may write while it lives: writes beyond it fail, as
// they would on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise the
    // soft limit back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    // Restores the saved limits and the previous handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// Enough rows that a copy of the catalogue is larger than a file size limit of 256 KiB.
void addManyRows() {
    // Adds 2000 rows to 归档库, serials G1 to G2000. Each 备注 is the hex of 200 random bytes, 400
    // characters, so some 800,000 characters in all, well past 256 KiB.
    store::openCatalogue()->execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
        "insert into 归档库 (流水号, 备注) select 'G' || i, hex(randomblob(200)) from n"));
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    // A missing or unreadable file hashes to an empty array, so comparing two such results checks
    // that no file appeared.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList folderListing(const QString& dir) {
    // Names only, with hidden and system entries included but without . and ..
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // The result of open is not checked; the path is returned so the call can sit inside an
    // expression.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The folder the private copies go to: the test's own, so that what is left in it shows.
class PrivateTemp {
public:
    // TMPDIR points at the test's private-tmp folder for the object's life, so the private copies
    // land where leftovers() can list them.
    explicit PrivateTemp(const TestEnv& env) : dir_(env.path(QStringLiteral("private-tmp"))) {
        QDir().mkpath(dir_);
        saved_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(dir_));
    }
    // Puts back the value read at construction.
    ~PrivateTemp() { qputenv("TMPDIR", saved_); }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;
    QStringList leftovers() const { return folderListing(dir_); }

private:
    QString dir_;
    QByteArray saved_;
};

QStringList unfinishedBackups(const QString& dir) {
    // Matches by prefix alone, whatever the rest of the name.
    return QDir(dir).entryList({store::kUnfinishedBackupPrefix + QLatin1Char('*')},
                               QDir::Files | QDir::Hidden);
}

// The process's umask while it lives.
class Umask {
public:
    // ::umask returns the mask it replaced, which the destructor puts back.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The permission bits, with set-id and sticky. A failed stat leaves the zeroed struct, giving
    // 0.
    return st.st_mode & 07777;
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Every backup and restore in this run checks through that program.
        store::setBackupCheckerPath(QStringLiteral(MARROWIN_BACKUPCHECK));
        QVERIFY(QFile::exists(QStringLiteral(MARROWIN_BACKUPCHECK)));
    }

    void cancelDoesNothing_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<bool>("save");
        // The two backups open a save dialog with a proposed name. The two restores open a dialog
        // that proposes none and needs an existing file.
        QTest::newRow("full backup") << Command(backup::fullBackup) << "数据备份"
                                     << "200435数据备份.mdb" << true;
        QTest::newRow("document backup") << Command(backup::documentBackup) << "文件数据备份"
                                         << "200435文件备份.mdb" << true;
        QTest::newRow("full restore") << Command(backup::fullRestore) << "数据恢复"
                                      << "" << false;
        QTest::newRow("transfer-in") << Command(backup::documentTransferIn) << "文件数据恢复"
                                     << "" << false;
    }
    void cancelDoesNothing() {
        QFETCH(Command, command);
        QFETCH(QString, title);
        QFETCH(QString, proposed);
        QFETCH(bool, save);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(2);
        const Snapshot before = catalogueSnapshot();
        const QStringList filesBefore = QDir(env.dir()).entryList(QDir::Files);
        QString sdest;
        // No file is queued with env.choose, so the dialog ends without one.
        command(nullptr, sdest);
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(env.fileDialogs.size(), 1);
        const auto& d = env.fileDialogs.first();
        QCOMPARE(d.title, title);
        QCOMPARE(QDir(d.directory).canonicalPath(), QDir(env.dir()).canonicalPath());
        QCOMPARE(d.proposedName, proposed);
        // A restore also offers old catalogues (*.kwd).
        QCOMPARE(d.filter, save ? QStringLiteral("(数据库)*.mdb (*.mdb)")
                                : QStringLiteral("(数据库)*.mdb (*.mdb);;(数据库)*.kwd (*.kwd)"));
        QCOMPARE(d.save, save);
        QCOMPARE(d.mustExist, !save);
        QCOMPARE(d.defaultSuffix, QStringLiteral("mdb"));
        QCOMPARE(QDir(env.dir()).entryList(QDir::Files), filesBefore);
        QCOMPARE(catalogueSnapshot(), before);
        // A restore points sdest at the catalogue even when it is cancelled.
        if (!save)
            QCOMPARE(sdest, store::cataloguePath());
    }

    void proposedNameHasNoLeadingZeros_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("proposed");
        // Month and day are written without leading zeros, so the first two rows expect the same
        // name.
        QTest::newRow("15 January") << QDate(2004, 1, 15) << "2004115数据备份.mdb";
        QTest::newRow("5 November") << QDate(2004, 11, 5) << "2004115数据备份.mdb";
        QTest::newRow("31 December") << QDate(2004, 12, 31) << "20041231数据备份.mdb";
    }
    void proposedNameHasNoLeadingZeros() {
        QFETCH(QDate, day);
        QFETCH(QString, proposed);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR), QDateTime(day, QTime(9, 0)));
        QString sdest;
        backup::fullBackup(nullptr, sdest);
        QCOMPARE(env.fileDialogs.size(), 1);
        QCOMPARE(env.fileDialogs.first().proposedName, proposed);
    }

    void decliningReplaceReopensTheDialog() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const QString target = env.path(QStringLiteral("old.mdb"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        // Queued in order: the existing file, No to the replace question, then no file for the
        // dialog opened again.
        env.choose(target);
        env.answer(Answer::No);
        env.choose(std::nullopt);
        QString sdest;
        backup::documentBackup(nullptr, sdest);
        // Declining reopens the dialog, with its title and proposed name unchanged.
        QCOMPARE(env.fileDialogs.size(), 2);
        QCOMPARE(env.fileDialogs.at(1).title, QStringLiteral("文件数据备份"));
        QCOMPARE(env.fileDialogs.at(1).proposedName, QStringLiteral("200435文件备份.mdb"));
        QCOMPARE(env.messageTexts(), QStringList{kReplace});
        QCOMPARE(env.messages.first().icon, Icon::Question);
        QCOMPARE(env.messages.first().buttons, app::Buttons::YesNo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The existing file keeps its bytes.
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }

    void replacingWritesAFreshBackup() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(3);
        const QString target = env.path(QStringLiteral("old.mdb"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The old file need not be a database to be replaced.
        f.write("not a database");
        f.close();
        env.choose(target);
        env.answer(Answer::Yes);
        QString sdest;
        backup::fullBackup(nullptr, sdest);
        QCOMPARE(env.messageTexts(), (QStringList{kReplace, QStringLiteral("数据备份成功！")}));
        QCOMPARE(env.messages.last().icon, Icon::Information);
        QCOMPARE(sdest, target);
        // sqlite3 reads the three rows of 合同协议库 from the new file.
        QCOMPARE(rowsIn(target, QStringLiteral("合同协议库")), 3);
    }

    void nameWithoutExtensionGetsMdb() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        env.choose(env.path(QStringLiteral("monday")));
        QString sdest;
        backup::fullBackup(nullptr, sdest);
        // The dialog's default suffix is added to a name that has none.
        QCOMPARE(sdest, env.path(QStringLiteral("monday.mdb")));
        QVERIFY(QFile::exists(sdest));
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("数据备份成功！")});
    }

    void documentBackupHoldsOnlyTheDocumentTables() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(4);
        QString sdest;
        const QString target =
            backUp(env, backup::documentBackup, QStringLiteral("docs.mdb"), sdest);
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("文件数据备份成功！")});
        QCOMPARE(sdest, target);
        // Each document table holds the 4 rows. Every other table is in the file but empty: 0
        // rather than −1.
        QCOMPARE(rowsIn(target, QStringLiteral("文件发文库")), 4);
        QCOMPARE(rowsIn(target, QStringLiteral("文件收文库")), 4);
        for (const auto& t : otherTables(store::documentTableOrder()))
            QCOMPARE(rowsIn(target, t), 0);
        // A plain file with no password: the sqlite3 program reads the rows themselves.
        QCOMPARE(sqlite(target, QStringLiteral("select 收文流水号 from 文件收文库 limit 1")),
                 QStringLiteral("文件收文流水号-0 O'Brien"));
    }

    void fullBackupThenFullRestoreBringsEveryRowBack() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(5);
        const Snapshot original = catalogueSnapshot();
        QString sdest;
        const QString target = backUp(env, backup::fullBackup, QStringLiteral("all.mdb"), sdest);
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("数据备份成功！")});

        // Two tables are emptied and two rows more, from salt 50, go everywhere, so the restore
        // has something to undo.
        emptyTables({QStringLiteral("文件收文库"), QStringLiteral("借阅记录库")});
        addRows(2, 50);
        QVERIFY(catalogueSnapshot() != original);

        restoreFrom(env, backup::fullRestore, target, sdest);
        QCOMPARE(env.messageTexts(),
                 (QStringList{QStringLiteral("系统数据将全部丢失，确认要从数据文件") + target +
                                  QStringLiteral("中恢复系统数据吗？"),
                              QStringLiteral("数据恢复成功！")}));
        QCOMPARE(env.messages.last().icon, Icon::Information);
        QCOMPARE(sdest, store::cataloguePath());
        const Snapshot restored = catalogueSnapshot();
        // Compared table by table, so a failure names the table.
        for (const auto& t : store::fullTableOrder())
            QCOMPARE(restored.value(t), original.value(t));
        // The loan table's first row keeps the 100 that literal() gave it at i 0; it is not
        // renumbered.
        QCOMPARE(restored.value(QStringLiteral("借阅记录库")).first().first(),
                 QStringLiteral("100"));
    }

    void fullRestoreFromADocumentBackupEmptiesTheOthers() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(3);
        QString sdest;
        const QString target =
            backUp(env, backup::documentBackup, QStringLiteral("docs.mdb"), sdest);
        const Snapshot original = catalogueSnapshot();

        // The backup holds rows only for the document tables.
        restoreFrom(env, backup::fullRestore, target, sdest);
        // A document backup holds no account: emptying 用户管理 would lock everyone out,
        // so the accounts stay and the message says so.
        QCOMPARE(env.messageTexts().last(),
                 QStringLiteral("数据恢复成功！\n备份文件中没有能登录的用户，"
                                "用户管理中原有的用户已保留。"));
        const Snapshot restored = catalogueSnapshot();
        for (const auto& t : store::documentTableOrder())
            QCOMPARE(restored.value(t), original.value(t));
        QCOMPARE(restored.value(QStringLiteral("用户管理")),
                 original.value(QStringLiteral("用户管理")));
        // Every other table except 用户管理 comes back empty.
        for (const auto& t : otherTables(store::documentTableOrder()))
            if (t != QStringLiteral("用户管理"))
                QVERIFY2(restored.value(t).isEmpty(), qPrintable(t));
        // The emptied loan table does not hand out the numbers of the loans it held.
        auto c = store::openCatalogue();
        // The three loans were numbered 100, 107 and 114. After the table is emptied, the next
        // loan gets 100 + 7·2 + 1 = 115 rather than a low number, so the table's counter survives
        // the restore.
        c->execute(QStringLiteral("insert into 借阅记录库 (借阅编号) values ('2004-0001')"));
        store::Recordset rs;
        rs.open(QStringLiteral("select max(流水号) from 借阅记录库"), *c);
        QCOMPARE(rs.value(0).toInt(), 100 + 7 * 2 + 1);
    }

    // A window that has the catalogue open holds rows it writes back by their row
    // numbers: the restore waits until every such window is closed. The restored file is
    // the catalogue as before, encrypted with the same password.
    void restoreWaitsForTheDataWindows() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(2);
        QString sdest;
        const QString target = backUp(env, backup::fullBackup, QStringLiteral("all.mdb"), sdest);
        // One row more after the backup, from salt 40.
        addRows(1, 40);
        const Snapshot changed = catalogueSnapshot();
        {
            // For this block an open catalogue connection stands for a data window.
            auto window = store::openCatalogue();
            for (const Command& command :
                 {Command(backup::fullRestore), Command(backup::documentTransferIn)}) {
                // Both commands are refused while that connection is open.
                restoreFrom(env, command, target, sdest);
                QCOMPARE(env.messages.size(), 2);
                QCOMPARE(env.messages.last().text,
                         QStringLiteral("数据库正在使用，请关闭所有数据窗口，从新开始恢复\n"
                                        "系统数据未作改动"));
            }
        }
        // The refusals changed nothing.
        QCOMPARE(catalogueSnapshot(), changed);
        // With the connection closed, the same restore goes through.
        restoreFrom(env, backup::fullRestore, target, sdest);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("数据恢复成功！"));
        QVERIFY(catalogueSnapshot() != changed);
        // No .restoring file is left beside the catalogue.
        QVERIFY(!QFile::exists(store::cataloguePath() + QStringLiteral(".restoring")));

        // The sqlcipher program, given the catalogue's key, must count 2 rows of 文件收文库. These are
        // the two rows the backup held; the row added after it is gone.
        QProcess cli;
        cli.start(QStringLiteral("sqlcipher"), {store::cataloguePath()});
        cli.write("pragma key='蓝湖--mq--1987';\nselect count(*) from 文件收文库;\n");
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).trimmed(), QStringLiteral("2"));
        QVERIFY(sqlite(store::cataloguePath(), QStringLiteral("select count(*) from 选择项")) !=
                QStringLiteral("5"));
    }

    void transferInReplacesOnlyTheDocumentTables() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(3);
        QString sdest;
        const QString target =
            backUp(env, backup::documentBackup, QStringLiteral("docs.mdb"), sdest);
        // What the document tables must return to.
        const Snapshot backedUp = catalogueSnapshot();

        addRows(2, 30); // new rows everywhere, in the document tables too
        const Snapshot changed = catalogueSnapshot();

        restoreFrom(env, backup::documentTransferIn, target, sdest);
        QCOMPARE(env.messageTexts(),
                 (QStringList{QStringLiteral("文件数据将更新，确认要从数据文件") + target +
                                  QStringLiteral("中恢复系统数据吗？"),
                              QStringLiteral("文件数据更新成功！")}));
        const Snapshot after = catalogueSnapshot();
        for (const auto& t : store::documentTableOrder())
            QCOMPARE(after.value(t), backedUp.value(t)); // replaced, not merged
        // Tables outside the document set keep the rows added after the backup.
        for (const auto& t : otherTables(store::documentTableOrder()))
            QCOMPARE(after.value(t), changed.value(t));
    }

    void decliningTheRestoreQuestionChangesNothing() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        QString sdest;
        const QString target = backUp(env, backup::fullBackup, QStringLiteral("all.mdb"), sdest);
        addRows(2);
        const Snapshot before = catalogueSnapshot();
        restoreFrom(env, backup::fullRestore, target, sdest, Answer::No);
        // Only the question; no result message follows.
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(catalogueSnapshot(), before);
    }

    // Files that must never reach the delete statements. make() turns a good full backup
    // (or a path) into the file to restore from.
    void unusableSourceChangesNothing_data() {
        using Make = std::function<QString(TestEnv&, const QString& goodBackup)>;
        // make turns the good backup into the file to restore from: either the good file edited in
        // place, or another path.
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("documents"); // the flaw is in a document table too
        // Runs one statement on the good backup with the sqlite3 program, then restores from that
        // same file.
        auto edited = [](const QString& sql) {
            return Make([sql](TestEnv&, const QString& good) {
                sqlite(good, sql);
                return good;
            });
        };
        QTest::newRow("text file") << Make([](TestEnv& env, const QString&) {
            const QString p = env.path(QStringLiteral("notes.mdb"));
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write("these are my notes, no database at all\n");
            return p;
        }) << "不是未加密的数据库文件"
                                   << true;
        QTest::newRow("document table missing")
            << edited(QStringLiteral("drop table 文件收文库")) << "缺少数据表 文件收文库" << true;
        // With documents false only the full restore is tried, the flaw lying outside the document
        // tables.
        QTest::newRow("archive missing")
            << edited(QStringLiteral("drop table 归档库")) << "缺少数据表 归档库" << false;
        QTest::newRow("document column renamed")
            << edited(QStringLiteral("alter table 文件发文库 rename column 备注 to 说明"))
            << "文件发文库 的字段与本系统不符" << true;
        // Rebuilds 发文单位管理 with its 发文单位 column alone.
        QTest::newRow("unit column missing")
            << edited(
                   QStringLiteral("create table t as select 发文单位 from 发文单位管理;"
                                  "drop table 发文单位管理; alter table t rename to 发文单位管理"))
            << "发文单位管理 的字段与本系统不符" << false;
        QTest::newRow("trigger") << edited(QStringLiteral(
                                        "create trigger tr after insert on 选择项 begin "
                                        "delete from 选择项; end"))
                                 << "触发器 tr" << true;
        QTest::newRow("view") << edited(QStringLiteral("create view v as select * from 选择项"))
                              << "视图 v" << true;
        QTest::newRow("virtual table")
            << edited(QStringLiteral("create virtual table vt using fts4(a)")) << "虚拟表 vt"
            << true;
        // Adds an index, then overwrites every byte after the first 4096 with one repeated byte.
        // The expected text only has to contain 数据库.
        QTest::newRow("damaged") << Make([](TestEnv&, const QString& good) {
            sqlite(good, QStringLiteral("create index ix on 文件收文库(文件标题名)"));
            // Overwrite most of the file after the header with noise.
            QFile f(good);
            f.open(QIODevice::ReadWrite);
            const qint64 size = f.size();
            f.seek(4096);
            f.write(QByteArray(int(size - 4096), '\x5a'));
            return good;
        }) << "数据库" << true;
        // The catalogue and the template of the application directory, each chosen as a source.
        QTest::newRow("the catalogue itself") << Make([](TestEnv& env, const QString&) {
            return env.path(QStringLiteral("sys_kw.kwd"));
        }) << "不能选择系统数据库" << true;
        QTest::newRow("the template")
            << Make([](TestEnv& env, const QString&) { return env.path(QStringLiteral("sy.mdb")); })
            << "不能选择备份模板" << true;
        // The checker decides by what each object is, however its text is spelt.
        QTest::newRow("trigger spelt oddly")
            << edited(QStringLiteral("CrEaTe/* a */TRIGGER \"t r\" AFTER INSERT ON [选择项] "
                                     "BEGIN DELETE FROM 选择项; END"))
            << "触发器 t r" << true;
        QTest::newRow("view spelt oddly")
            << edited(QStringLiteral("create\n\t-- note\n  view if not exists "
                                     "main.`v` as select 1"))
            << "视图 v" << true;
        QTest::newRow("virtual table spelt oddly")
            << edited(QStringLiteral("CREATE/**/VIRTUAL/**/TABLE \"vt\" USING fts4(a)")) << "虚拟表"
            << true;
        QTest::newRow("fts5 table and its shadow tables")
            << edited(QStringLiteral("create virtual table docs using fts5(a, b)")) << "虚拟表"
            << true;
        QTest::newRow("rtree table")
            << edited(QStringLiteral("create virtual table box using rtree(id, x0, x1)"))
            << "虚拟表" << true;
        // The table stays plain. Only the schema text the engine keeps is rewritten to call it
        // virtual, and the refusal must name it.
        QTest::newRow("plain table whose schema text says virtual")
            << edited(QStringLiteral("pragma writable_schema = on; update sqlite_master set "
                                     "sql = 'CREATE VIRTUAL TABLE 选择项 USING fts4(保管期限, "
                                     "密级)' where name = '选择项'"))
            << "虚拟表 选择项" << true;
        QTest::newRow("table of its own")
            << edited(QStringLiteral("create table notes(a)")) << "不认识的数据表 notes" << true;
        // analyze creates sqlite_stat1, a table the checker must not accept.
        QTest::newRow("statistics table")
            << edited(QStringLiteral("create index ix on 选择项(密级); analyze"))
            << "不认识的数据表 sqlite_stat1" << true;
        QTest::newRow("index over an expression")
            << edited(QStringLiteral("create index ix on 选择项(lower(密级))")) << "表达式" << true;
        QTest::newRow("index with a condition")
            << edited(QStringLiteral("create index ix on 选择项(密级) where 密级 > ''"))
            << "带条件的索引" << true;
        // Rebuilds 选择项 with a generated column x.
        QTest::newRow("generated column")
            << edited(QStringLiteral("create table t(保管期限 text, 密级 text, x as (1));"
                                     "drop table 选择项; alter table t rename to 选择项"))
            << "隐藏或计算的字段" << true;
        // Rebuilds 选择项 as a table without rowid.
        QTest::newRow("without rowid")
            << edited(QStringLiteral("create table t(保管期限 text primary key, 密级 text) "
                                     "without rowid; drop table 选择项;"
                                     "alter table t rename to 选择项"))
            << "不是普通的数据表" << true;
        QTest::newRow("write-ahead log mode")
            << edited(QStringLiteral("pragma journal_mode = wal")) << "WAL" << true;
        // A 512-byte file under the name of the backup's rollback journal.
        QTest::newRow("journal beside it") << Make([](TestEnv&, const QString& good) {
            writeFile(good + QStringLiteral("-journal"), QByteArray(512, '\x01'));
            return good;
        }) << "日志文件" << true;
        QTest::newRow("FIFO") << Make([](TestEnv& env, const QString&) {
            const QString p = env.path(QStringLiteral("pipe.mdb"));
            ::mkfifo(QFile::encodeName(p).constData(), 0600);
            return p;
        }) << "命名管道" << true;
        QTest::newRow("folder") << Make([](TestEnv& env, const QString&) {
            QDir(env.dir()).mkdir(QStringLiteral("folder.mdb"));
            return env.path(QStringLiteral("folder.mdb"));
        }) << "文件夹" << true;
        // A character device, not a file.
        QTest::newRow("device") << Make([](TestEnv&, const QString&) {
            return QStringLiteral("/dev/zero");
        }) << "设备" << true;
        QTest::newRow("empty file") << Make([](TestEnv& env, const QString&) {
            return writeFile(env.path(QStringLiteral("empty.mdb")), {});
        }) << "不是未加密的数据库文件"
                                    << true;
        QTest::newRow("missing file") << Make([](TestEnv& env, const QString&) {
            return env.path(QStringLiteral("gone.mdb"));
        }) << "找不到文件" << true;
    }
    void unusableSourceChangesNothing() {
        using Make = std::function<QString(TestEnv&, const QString&)>;
        QFETCH(Make, make);
        QFETCH(QString, reason);
        QFETCH(bool, documents);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(20);
        QString sdest;
        const QString good = backUp(env, backup::fullBackup, QStringLiteral("good.mdb"), sdest);
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("数据备份成功！")});
        // The source is made from the good backup before the catalogue changes. The row added
        // next, from salt 90, keeps the catalogue different from the backup, so any restore that
        // went through would show.
        const QString source = make(env, good);
        addRows(1, 90);
        const Snapshot before = catalogueSnapshot();
        // Set up after the source is made, so only the commands' own private copies are looked
        // for.
        const PrivateTemp temp(env);
        const QByteArray catalogueBefore = fileHash(store::cataloguePath());
        const QStringList besideBefore = folderListing(env.dir());

        QList<Command> commands{Command(backup::fullRestore)};
        // A source with a flaw in a document table is tried by the transfer-in as well.
        if (documents)
            commands << Command(backup::documentTransferIn);
        for (const Command& command : commands) {
            restoreFrom(env, command, source, sdest);
            // The question, then the refusal.
            QCOMPARE(env.messages.size(), 2);
            QCOMPARE(env.messages.last().icon, Icon::Exclamation);
            const QString text = env.messages.last().text;
            QVERIFY2(text.contains(reason), qPrintable(text));
            QVERIFY2(text.endsWith(store::kCatalogueUnchanged), qPrintable(text));
            // The catalogue file must be byte for byte as it was, not only its rows.
            QCOMPARE(fileHash(store::cataloguePath()), catalogueBefore);
            // Nothing new beside the chosen file, and no private copy left behind.
            QCOMPARE(folderListing(env.dir()), besideBefore);
            QCOMPARE(temp.leftovers(), QStringList());
        }
        QCOMPARE(catalogueSnapshot(), before);
    }

    // The checker is handed the private copy; the user's file is swapped for a hostile
    // one as soon as the check ends. What is restored is what was checked.
    void swapAfterTheCheckChangesNothingRestored() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(3);
        QString sdest;
        const QString good = backUp(env, backup::fullBackup, QStringLiteral("good.mdb"), sdest);
        const Snapshot backedUp = catalogueSnapshot();
        // A second full backup of the same rows. It then loses its 文件收文库 rows and gains a trigger,
        // so a restore from it would be told apart.
        const QString hostile =
            backUp(env, backup::fullBackup, QStringLiteral("hostile.mdb"), sdest);
        sqlite(hostile, QStringLiteral("delete from 文件收文库; create trigger tr after insert on "
                                       "选择项 begin delete from 选择项; end"));
        // A checker wrapper. It runs the real checker with the same arguments, then copies the
        // hostile file over good.mdb, and passes on the real checker's output and exit status.
        const QString wrapper =
            writeFile(env.path(QStringLiteral("swapping-checker")),
                      QByteArrayLiteral("#!/bin/sh\nout=$(\"$REAL_CHECKER\" \"$@\"); rc=$?\n"
                                        "cp \"$SWAP_FROM\" \"$SWAP_TO\"\nprintf '%s\\n' \"$out\"\n"
                                        "exit $rc\n"));
        // The owner may read and run it.
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::ExeOwner);
        qputenv("REAL_CHECKER", MARROWIN_BACKUPCHECK);
        qputenv("SWAP_FROM", QFile::encodeName(hostile));
        qputenv("SWAP_TO", QFile::encodeName(good));
        // The restore below runs the wrapper; the real checker is set back right after.
        store::setBackupCheckerPath(wrapper);
        // Two rows more, from salt 40, so the restore must change the catalogue.
        addRows(2, 40);

        restoreFrom(env, backup::fullRestore, good, sdest);
        store::setBackupCheckerPath(QStringLiteral(MARROWIN_BACKUPCHECK));
        QCOMPARE(env.messageTexts().last(), QStringLiteral("数据恢复成功！"));
        // good.mdb is now the hostile file, yet the catalogue holds the rows of the good backup.
        QCOMPARE(fileHash(good), fileHash(hostile)); // the swap did happen
        QCOMPARE(catalogueSnapshot(), backedUp);
    }

    // A checker that does not end is stopped, and the file refused, within the bound.
    void checkerThatHangsIsStopped() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        QString sdest;
        const QString good = backUp(env, backup::fullBackup, QStringLiteral("good.mdb"), sdest);
        // A checker that only sleeps. exec replaces the shell with sleep, so one process is left
        // to stop.
        const QString hanging =
            writeFile(env.path(QStringLiteral("hanging-checker")), "#!/bin/sh\nexec sleep 60\n");
        QFile::setPermissions(hanging, QFile::ReadOwner | QFile::ExeOwner);
        store::setBackupCheckerPath(hanging);
        // A 300 ms bound here. The real checker and a 20000 ms bound are set back after the
        // restore.
        store::setCheckTimeoutMs(300);
        const QByteArray before = fileHash(store::cataloguePath());
        restoreFrom(env, backup::fullRestore, good, sdest);
        store::setBackupCheckerPath(QStringLiteral(MARROWIN_BACKUPCHECK));
        store::setCheckTimeoutMs(20000);
        QVERIFY2(env.messages.last().text.contains(QStringLiteral("检查超过了")),
                 qPrintable(env.messages.last().text));
        QVERIFY(env.messages.last().text.endsWith(store::kCatalogueUnchanged));
        QCOMPARE(fileHash(store::cataloguePath()), before);
    }

    // A file converted by another tool into a private place is restored through the same
    // check; one that others could read or write is refused.
    void restoreFromAPrivateFileOfTheCaller_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("restored");
        // Only the file that its owner alone may read and write is restored.
        QTest::newRow("owner only") << 0600 << true;
        QTest::newRow("readable by others") << 0644 << false;
    }
    void restoreFromAPrivateFileOfTheCaller() {
        QFETCH(int, mode);
        QFETCH(bool, restored);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const PrivateTemp temp(env);
        addRows(2);
        QString sdest;
        const QString good = backUp(env, backup::fullBackup, QStringLiteral("good.mdb"), sdest);
        const Snapshot backedUp = catalogueSnapshot();
        addRows(1, 60);
        const Snapshot changed = catalogueSnapshot();
        {
            // A private place is reserved for a copy of good.mdb. The copy is written there, its
            // mode is set from the data row, and the restore is then called directly, with no
            // dialog.
            const store::PrivateCopy copy = store::PrivateCopy::reserve(good);
            QVERIFY(QFile::copy(good, copy.path()));
            ::chmod(QFile::encodeName(copy.path()).constData(), mode_t(mode));
            // When restored is true the call must return. Otherwise it must throw DbError, whose
            // description ends with kCatalogueUnchanged.
            try {
                store::restoreFromCopy(copy, store::BackupScope::Full);
                QVERIFY(restored);
            } catch (const store::DbError& e) {
                QVERIFY2(!restored, qPrintable(e.description()));
                QVERIFY(e.description().endsWith(store::kCatalogueUnchanged));
            }
        }
        // Checked after the copy's scope has ended.
        QCOMPARE(catalogueSnapshot(), restored ? backedUp : changed);
        QCOMPARE(temp.leftovers(), QStringList());
    }

    // A file that passes every check but fails while its rows go in, after other tables
    // were already replaced: the restore says which table and why, and changes nothing.
    void failurePartwayRollsEverythingBack_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("what");
        // create table … as select rebuilds 归档库 without its constraints, then copies every row
        // onto itself, so each serial appears twice.
        QTest::newRow("a serial number twice")
            << "create table t as select * from 归档库; drop table 归档库;"
               "alter table t rename to 归档库; insert into 归档库 select * from 归档库;"
            << "备份文件的数据表“归档库”中有重复的编号";
        // Rebuilt the same way, then every 流水号 of 借阅记录库 is set to the text abc.
        QTest::newRow("a loan number that is text")
            << "create table t as select * from 借阅记录库; drop table 借阅记录库;"
               "alter table t rename to 借阅记录库; update 借阅记录库 set 流水号 = 'abc';"
            << "备份文件的数据表“借阅记录库”中有数据类型与本系统不符的值";
    }
    void failurePartwayRollsEverythingBack() {
        QFETCH(QString, edit);
        QFETCH(QString, what);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(3);
        QString sdest;
        const QString source = backUp(env, backup::fullBackup, QStringLiteral("twice.mdb"), sdest);
        // The edit must succeed: sqlite3 prints nothing.
        QCOMPARE(sqlite(source, edit), QString());
        // 合同协议库 is emptied and one row more, from salt 70, goes everywhere, so the catalogue
        // differs from the backup and a partial restore would show.
        emptyTables({QStringLiteral("合同协议库")});
        addRows(1, 70);
        const Snapshot before = catalogueSnapshot();
        restoreFrom(env, backup::fullRestore, source, sdest);
        QCOMPARE(env.messages.size(), 2);
        QCOMPARE(env.messages.last().icon, Icon::Exclamation);
        const QString text = env.messages.last().text;
        // The message starts with the table and its flaw, and ends with kCatalogueUnchanged.
        QVERIFY2(text.startsWith(what) && text.endsWith(store::kCatalogueUnchanged),
                 qPrintable(text));
        QCOMPARE(catalogueSnapshot(), before);
        QVERIFY(!QFile::exists(store::cataloguePath() + QStringLiteral(".restoring")));
    }

    // A damaged catalogue is said to be damaged, not to have a wrong password or to be in
    // use, by a backup and by a restore.
    void damagedCatalogueIsSaidToBeDamaged_data() {
        QTest::addColumn<Command>("command");
        QTest::newRow("backup") << Command(backup::fullBackup);
        QTest::newRow("restore") << Command(backup::fullRestore);
    }
    void damagedCatalogueIsSaidToBeDamaged() {
        QFETCH(Command, command);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        QString sdest;
        const QString good = backUp(env, backup::fullBackup, QStringLiteral("good.mdb"), sdest);
        // Keeps the first 16 bytes and overwrites the rest of the catalogue with one repeated
        // byte.
        QFile catalogue(store::cataloguePath());
        QVERIFY(catalogue.open(QIODevice::ReadWrite));
        catalogue.seek(16);
        catalogue.write(QByteArray(int(catalogue.size() - 16), '\x5a'));
        catalogue.close();
        const QByteArray before = fileHash(store::cataloguePath());
        env.clearMessages();
        // Queued for whichever dialog and question the command opens: good.mdb, then Yes.
        env.choose(good);
        env.answer(Answer::Yes);
        command(nullptr, sdest);
        const QString text = env.messages.last().text;
        // The message must say 已损坏, and mention neither 密码 nor 正在使用.
        QVERIFY2(text.contains(QStringLiteral("已损坏")) &&
                     !text.contains(QStringLiteral("密码")) &&
                     !text.contains(QStringLiteral("正在使用")),
                 qPrintable(text));
        QCOMPARE(fileHash(store::cataloguePath()), before);
    }

    void backupOfTheCatalogueItselfIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("catalogue") << "sys_kw.kwd";
        QTest::newRow("template") << "sy.mdb";
    }
    void backupOfTheCatalogueItselfIsRefused() {
        QFETCH(QString, name);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(2);
        const Snapshot before = catalogueSnapshot();
        QFile f(env.path(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        // The ./ in the path must still be recognised as the file in the application directory.
        env.choose(env.path(QStringLiteral("./")) + name);
        QString sdest;
        backup::fullBackup(nullptr, sdest);
        QCOMPARE(env.messages.size(), 1); // no replace question first
        QCOMPARE(env.messages.first().icon, Icon::Exclamation);
        QVERIFY(env.messages.first().text.contains(QStringLiteral("不能选择")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file keeps its bytes and the catalogue its rows.
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(catalogueSnapshot(), before);
    }

    void missingTemplateFailsWithTheCopysDescription() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // The template sy.mdb is removed before a full backup.
        QVERIFY(QFile::remove(env.path(QStringLiteral("sy.mdb"))));
        QString sdest;
        const QString target = backUp(env, backup::fullBackup, QStringLiteral("x.mdb"), sdest);
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(env.messages.first().icon, Icon::Exclamation);
        QCOMPARE(env.messages.first().text,
                 QStringLiteral("文件未找到: ") + env.path(QStringLiteral("sy.mdb")));
        // No file is left under the target's name.
        QVERIFY(!QFile::exists(target));
    }

    // A copy cut off by a full disk (a file size limit) at several points says so, and
    // leaves no file under the target's name that was not there, no unfinished file, a
    // replaced backup as it was, and the catalogue as it was.
    void cutOffCopyLeavesNothing_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Command>("sourceBackup"); // a restore's source, else none
        QTest::addColumn<int>("limitKiB");
        QTest::addColumn<bool>("replacing"); // a good backup is at the target already
        const Command full(backup::fullBackup);
        // The copy is cut at limitKiB: at 0 on its very first write, at higher values further into
        // a backup of the roughly 800,000 characters that addManyRows adds. replacing puts a good
        // backup at the target first, whose bytes must then survive.
        QTest::newRow("backup, at the template") << full << Command() << 0 << false;
        QTest::newRow("backup, in the first table") << full << Command() << 24 << true;
        QTest::newRow("backup, in the archive") << full << Command() << 400 << false;
        QTest::newRow("backup, near the end") << full << Command() << 900 << true;
        // A restore's source is a backup written under the same target name before the limit, so
        // the limit cuts the restore's own writes.
        QTest::newRow("restore, at the private copy")
            << Command(backup::fullRestore) << full << 256 << false;
        QTest::newRow("transfer-in, building the catalogue")
            << Command(backup::documentTransferIn) << Command(backup::documentBackup) << 256
            << false;
    }
    void cutOffCopyLeavesNothing() {
        QFETCH(Command, command);
        QFETCH(Command, sourceBackup);
        QFETCH(int, limitKiB);
        QFETCH(bool, replacing);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const PrivateTemp temp(env);
        addManyRows();
        QString sdest;
        // An empty std::function tests false, so only the two restore rows have a source.
        const bool restore = bool(sourceBackup);
        const QString target = env.path(QStringLiteral("limited.mdb"));
        if (restore)
            backUp(env, sourceBackup, QStringLiteral("limited.mdb"), sdest);
        else if (replacing)
            backUp(env, backup::fullBackup, QStringLiteral("limited.mdb"), sdest);
        // For a target that does not exist this is empty, so the later comparison checks that none
        // was made.
        const QByteArray targetBefore = fileHash(target);
        // One row more, so the catalogue differs from any backup.
        addRows(1);
        const Snapshot before = catalogueSnapshot();
        env.clearMessages();
        {
            // The limit holds only for the command. It is lifted before the checks below write
            // anything.
            const FileSizeLimit limit(rlim_t(limitKiB) * 1024);
            env.choose(target);
            env.answer(Answer::Yes);
            command(nullptr, sdest);
        }
        QVERIFY(!env.messages.isEmpty());
        const QString text = env.messages.last().text;
        QCOMPARE(env.messages.last().icon, Icon::Exclamation);
        // Neither 成功 nor the in-use text may appear.
        QVERIFY2(!text.contains(QStringLiteral("成功")) &&
                     !text.contains(QStringLiteral("正在使用")),
                 qPrintable(text));
        // A restore's failure must also say that the catalogue is unchanged.
        if (restore)
            QVERIFY2(text.endsWith(store::kCatalogueUnchanged), qPrintable(text));
        QCOMPARE(fileHash(target), targetBefore);
        QCOMPARE(unfinishedBackups(env.dir()), QStringList());
        QVERIFY(!QFile::exists(store::cataloguePath() + QStringLiteral(".restoring")));
        QCOMPARE(temp.leftovers(), QStringList());
        QCOMPARE(catalogueSnapshot(), before);
    }

    // A backup killed at any moment leaves either the whole backup under its name or
    // nothing; what it leaves beside is removed by the next backup into the folder.
    void killedBackupLeavesNoPartialFile_data() {
        QTest::addColumn<int>("afterMicroseconds");
        // Kill delays from none up to 80 ms.
        for (int us : {0, 2000, 8000, 25000, 80000})
            QTest::addRow("after %d us", us) << us;
    }
    void killedBackupLeavesNoPartialFile() {
        QFETCH(int, afterMicroseconds);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addManyRows();
        const QString target = env.path(QStringLiteral("killed.mdb"));
        // The child writes the backup and leaves by _exit, which skips exit handlers and the
        // destructors of its copy of the parent. Any exception is swallowed, so the child ends the
        // same way either way.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                store::backupTo(target, store::BackupScope::Full);
            } catch (...) {
            }
            ::_exit(0);
        }
        QVERIFY(child > 0);
        ::usleep(useconds_t(afterMicroseconds));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // If a file exists under the target's name, it must pass the full check and hold all 2000
        // rows of 归档库.
        if (QFile::exists(target)) {
            store::checkBackupFile(target, store::BackupScope::Full);
            QCOMPARE(rowsIn(target, QStringLiteral("归档库")), 2000);
        }
        QString sdest;
        // A next backup into the same folder, under another name, must remove what the killed one
        // left.
        backUp(env, backup::documentBackup, QStringLiteral("next.mdb"), sdest);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("文件数据备份成功！"));
        QCOMPARE(unfinishedBackups(env.dir()), QStringList());
    }

    // Only unfinished backups that no backup is writing are removed.
    void unfinishedBackupInProgressStays() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // An unfinished backup that nothing holds; the next backup must remove it.
        const QString left =
            writeFile(env.path(store::kUnfinishedBackupPrefix + QStringLiteral("abc123") +
                               store::kUnfinishedBackupSuffix),
                      "left by a killed backup");
        // Another one, locked below; it must stay.
        const QString busy =
            writeFile(env.path(store::kUnfinishedBackupPrefix + QStringLiteral("xyz789") +
                               store::kUnfinishedBackupSuffix),
                      "being written");
        // The prefix but not the suffix, so it must stay.
        const QString mine =
            writeFile(env.path(store::kUnfinishedBackupPrefix + QStringLiteral("my own notes.txt")),
                      "not ours to remove");
        QFile held(busy);
        QVERIFY(held.open(QIODevice::ReadOnly));
        // With LOCK_NB, flock fails rather than waits. 0 means the lock was taken, and it stays
        // held while held is open.
        QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        QString sdest;
        backUp(env, backup::documentBackup, QStringLiteral("next.mdb"), sdest);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("文件数据备份成功！"));
        QVERIFY(!QFile::exists(left));
        QVERIFY(QFile::exists(busy));
        QVERIFY(QFile::exists(mine));
    }

    // A backup is created with what the umask allows, never more, also over a file that
    // allowed more.
    void backupPermissionsFollowTheUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("022") << 022 << 0644;
    }
    void backupPermissionsFollowTheUmask() {
        QFETCH(int, mask);
        QFETCH(int, mode);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // The old target is first opened to everyone with 0666, so the backup's mode cannot come
        // from it.
        const QString target = writeFile(env.path(QStringLiteral("open.mdb")), "old");
        ::chmod(QFile::encodeName(target).constData(), 0666);
        // The mode must be 0666 with the mask taken off: 077 gives 0600, 027 gives 0640 and 022
        // gives 0644.
        const Umask umask(mode_t(mask & 0777));
        QString sdest;
        env.choose(target);
        env.answer(Answer::Yes);
        backup::fullBackup(nullptr, sdest);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("数据备份成功！"));
        QCOMPARE(int(modeOf(target)), mode);
    }

    // The restored catalogue is the same file to the system: owner, group and mode.
    void restoreKeepsTheCataloguesOwnerAndMode() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(2);
        QString sdest;
        const QString good = backUp(env, backup::fullBackup, QStringLiteral("good.mdb"), sdest);
        const QByteArray catalogue = QFile::encodeName(store::cataloguePath());
        ::chmod(catalogue.constData(), 0640);
        // Only the superuser may give the file another owner and group.
        if (::geteuid() == 0)
            QCOMPARE(::chown(catalogue.constData(), 4321, 4322), 0);
        struct stat before {};
        ::stat(catalogue.constData(), &before);
        restoreFrom(env, backup::fullRestore, good, sdest);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("数据恢复成功！"));
        struct stat after {};
        ::stat(catalogue.constData(), &after);
        // A new inode shows the catalogue was replaced rather than rewritten in place; its mode,
        // owner and group must still match.
        QVERIFY(after.st_ino != before.st_ino); // a new file took its place
        QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }

    // Failures say what happened, not that the catalogue is in use.
    void backupIntoAFolderThatTakesNoFile_data() {
        QTest::addColumn<QString>("target"); // relative: inside the test's folder
        QTest::addColumn<QString>("what");
        // The message for a missing folder must contain 不存在.
        QTest::newRow("folder not there") << "missing/x.mdb"
                                          << "不存在";
        // Even the superuser may not make a file there.
        if (QFileInfo(QStringLiteral("/sys")).isDir())
            QTest::newRow("folder that takes no file") << "/sys/x.mdb"
                                                       << "没有权限在文件夹";
    }
    void backupIntoAFolderThatTakesNoFile() {
        QFETCH(QString, target);
        QFETCH(QString, what);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        QString sdest;
        // QDir::filePath keeps an absolute target as given and puts a relative one under the
        // test's folder.
        env.choose(QDir(env.dir()).filePath(target));
        backup::fullBackup(nullptr, sdest);
        // One message only, with no replace question, since the target does not exist.
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(env.messages.last().icon, Icon::Exclamation);
        QVERIFY2(env.messages.last().text.contains(what), qPrintable(env.messages.last().text));
    }

    void pathWithAQuoteRoundTrips() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        addRows(2);
        // A quote in both the folder name and the file name, through a document backup and then a
        // transfer-in.
        QVERIFY(QDir(env.dir()).mkdir(QStringLiteral("it's")));
        QString sdest;
        const QString target =
            backUp(env, backup::documentBackup, QStringLiteral("it's/o'k.mdb"), sdest);
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("文件数据备份成功！")});
        QCOMPARE(rowsIn(target, QStringLiteral("文件发文库")), 2);
        const Snapshot original = catalogueSnapshot();
        // The document tables are emptied, so that the transfer-in alone brings them back.
        emptyTables(store::documentTableOrder());
        restoreFrom(env, backup::documentTransferIn, target, sdest);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("文件数据更新成功！"));
        QCOMPARE(catalogueSnapshot(), original);
    }

    // A backup made before serials were unique ignoring case may hold S9 beside s9: it
    // restores whole, and the catalogue keeps the case rule wherever its rows allow it.
    void serialsDifferingInCaseRestoreWhole() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        QString sdest;
        const QString old = backUp(env, backup::fullBackup, QStringLiteral("old.mdb"), sdest);
        {
            // Opens the backup file directly and inserts s9 and S9, serials that differ only in
            // case.
            store::Connection file(store::connectionStringFor(old));
            file.execute(
                QStringLiteral("insert into 文件收文库 (收文流水号) values ('s9'), ('S9')"));
        }
        restoreFrom(env, backup::fullRestore, old, sdest);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("数据恢复成功！"));
        auto c = store::openCatalogue();
        store::Recordset rs;
        rs.open(QStringLiteral("select 收文流水号 from 文件收文库"), *c);
        // Both rows are restored.
        QCOMPARE(rs.recordCount(), 2);
        // In 文件发文库, whose rows allow the rule, F1 and then f1 are refused as one serial, so the
        // case rule stands there.
        c->execute(QStringLiteral("insert into 文件发文库 (发文流水号) values ('F1')"));
        QVERIFY_THROWS_EXCEPTION(
            store::DbError,
            c->execute(QStringLiteral("insert into 文件发文库 (发文流水号) values ('f1')")));
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
