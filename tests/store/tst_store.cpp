// The record-set layer over the shipped catalogue: connections, the Jet dialect, record
// sets, filters, dates and the shipped files.

#include "storefixture.h"

#include "store/backup.h"
#include "store/lists.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sqlcipher/sqlite3.h>

using namespace store;

namespace {

// Returns the SHA-256 of the whole file, or an empty array when the file cannot be opened. A
// missing file therefore hashes the same before and after, so openFailures can use the hash to
// prove a failed open neither changed nor created anything.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs a command line tool on a database file with SQL on its standard input.
struct ToolResult {
    // Exit status as QProcess reports it once the wait ends. Callers only test it against zero.
    int exitCode;
    // Standard output decoded as UTF-8 and trimmed, one result per line with no trailing newline,
    // e.g. "2\n1" for two count queries. Standard error is not captured.
    QString out;
};
// The database file is the tool's only argument and the SQL goes in on standard input. Closing the
// write channel ends that input, so the tool runs the statements and exits. The wait is bounded to
// ten seconds, and whatever output arrived by then is returned.
ToolResult runTool(const QString& tool, const QString& file, const QString& sql) {
    QProcess p;
    p.start(tool, {file});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

// Builds a Jet-style connection string by plain substitution, putting the path in as it is with no
// quoting. An empty password yields "Database Password=;", which the plain copy in
// copyFileMatchesPageByPage and the "no password" row pass on purpose.
QString connectionString(const QString& path, const QString& password) {
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;"
                          "Jet OLEDB:Database Password=%2;")
        .arg(path, password);
}

} // namespace

// Each private slot is a Qt Test case, and a slot named X_data fills the table of rows that X runs
// once each.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    // Global data: every case runs once for each row that testdb::addProviders adds. Cases that
    // need one kind of catalogue skip the others, as sharedOnly does through testdb::onServer.
    void initTestCase_data() { testdb::addProviders(); }
    // Runs before every case and every data row, so a skip here happens before the case builds its
    // fixture.
    void init() { skipWithoutServer(); }
    void shippedCatalogueIsEncrypted();
    void templateIsPlainWithEmptyTables();
    void tablesHaveTheDesignColumnOrder();
    void folderNamesReachTheEngine_data();
    void folderNamesReachTheEngine();
    void openFailures_data();
    void openFailures();
    void unwritableFileIsPermissionDenied();
    void repeatedSerialIsRefusedAndKept_data();
    void repeatedSerialIsRefusedAndKept();
    void serialsAreUniqueIgnoringCase_data();
    void serialsAreUniqueIgnoringCase();
    void storedCatalogueTakesTheCaseRule();
    void recordCountCountsAppendedRowAndFollowsFilter();
    void filters_data();
    void filters();
    void onlyStarAndPercentAreWildcards_data();
    void onlyStarAndPercentAreWildcards();
    void requeryKeepsFilterAndEmptyClears();
    void malformedFilters_data();
    void malformedFilters();
    void bookmarkSurvivesRequery();
    void loanNumbersCompareAsText();
    void likeUnderscoreMatchesOneCharacter();
    void choiceListsFollowRowOrder();
    void listsComeInEntryOrder_data();
    void listsComeInEntryOrder();
    void dateForms_data();
    void dateForms();
    void datesSortChronologically();
    void orderedRowsFollowTheEngine_data();
    void orderedRowsFollowTheEngine();
    void invalidDateNamesTheColumn();
    void deleteStaysOnRowUntilMove();
    void aliasWritesTheBaseColumn();
    void loanNumberAssignedOnInsert();
    void quotesCannotBreakStatements();
    void copyOutAndIn_data();
    void copyOutAndIn();
    void restoreInOneTransaction();
    void moveCompleteFollowsEveryMove();
    void copyFileMatchesPageByPage_data();
    void copyFileMatchesPageByPage();
    void readingConnectionFollowsTheFile();
    void anotherDesksChangeIsNotOverwritten_data();
    void anotherDesksChangeIsNotOverwritten();
    void twoDesksCannotStoreOneNumber_data();
    void twoDesksCannotStoreOneNumber();
    void backupMovesBetweenProviders();
    void restoreRefusedWhileAnotherDeskHasTheCatalogue();
};

// Checks the shipped file from outside the program. The plain sqlite3 tool must fail to read it,
// the sqlcipher tool with the catalogue's password must read it, and rows written by either side
// must be readable by the other.
void TestStore::shippedCatalogueIsEncrypted() {
    fileOnly();
    StoreFixture f;
    const QString path = cataloguePath();
    // Without the key the plain tool finds no readable schema, so it must exit with a nonzero
    // status.
    QVERIFY(runTool(QStringLiteral("sqlite3"), path, QStringLiteral("select count(*) from 选择项;"))
                .exitCode != 0);
    const ToolResult withKey =
        runTool(QStringLiteral("sqlcipher"), path,
                QStringLiteral("pragma key='蓝湖--mq--1987';\nselect count(*) from 用户管理 where "
                               "用户名='admin' and 密码='admin';\n"));
    QCOMPARE(withKey.out.split(QLatin1Char('\n')).last(), QStringLiteral("1"));
    // Connections after the first open with the derived raw key; what they write stays
    // readable with the password.
    auto later = openCatalogue();
    later->execute(QStringLiteral("insert into 文件收文库 (收文流水号) values ('S2004-99')"));
    // Closing the later connection before the tool runs leaves its insert complete in the file the
    // tool reads.
    later.reset();
    const ToolResult written = runTool(
        QStringLiteral("sqlcipher"), path,
        QStringLiteral("pragma key='蓝湖--mq--1987';\nselect 收文流水号 from 文件收文库;\n"));
    QCOMPARE(written.out.split(QLatin1Char('\n')).last(), QStringLiteral("S2004-99"));
    // And what the sqlcipher program writes, with its own encryption, reads back here.
    const QString many = QStringLiteral("pragma key='蓝湖--mq--1987';\nwith recursive n(i) as "
                                        "(select 1 union all select i + 1 from n where i < 300) "
                                        "insert into 归档库 (流水号, 备注) select 'G' || i, "
                                        "hex(randomblob(200)) from n;\n");
    // The recursive query counts i from 1 to 300 and inserts rows G1..G300, each with 400 hex
    // characters from 200 random bytes. That spreads the rows over many pages the tool encrypted,
    // which the fixture's connection must then decrypt.
    QCOMPARE(runTool(QStringLiteral("sqlcipher"), path, many).exitCode, 0);
    // The fixture's connection was opened before the tool wrote, yet it must see all 300 rows. The
    // two >= checks show the other tables still read after the outside write.
    QCOMPARE(f.count(QStringLiteral("归档库")), 300);
    QVERIFY(f.count(QStringLiteral("选择项")) >= 3);
    QVERIFY(f.count(QStringLiteral("发文单位管理")) >= 3);
}

// The backup template must be a plain SQLite file holding every table of fullTableOrder with no
// rows. One select per table prints "name|0", and the whole output is compared in table order. A
// missing table makes the tool report an error, and any stray row changes a count.
void TestStore::templateIsPlainWithEmptyTables() {
    fileOnly();
    StoreFixture f;
    QStringList sql;
    for (const QString& t : fullTableOrder())
        sql << QStringLiteral("select '%1', count(*) from %1;").arg(t);
    const ToolResult r = runTool(QStringLiteral("sqlite3"), backupTemplatePath(), sql.join('\n'));
    QCOMPARE(r.exitCode, 0);
    QStringList expected;
    for (const QString& t : fullTableOrder())
        expected << t + QStringLiteral("|0");
    QCOMPARE(r.out.split(QLatin1Char('\n')), expected);
}

// Record sets must report each catalogue table's columns in the order catalogueTables declares
// them. On the loan table, 数量, 借阅时间 and 借阅编号 must come out as integer, date and text types.
void TestStore::tablesHaveTheDesignColumnOrder() {
    StoreFixture f;
    // Fixed at eight, so a table added to or dropped from catalogueTables fails here first.
    QCOMPARE(catalogueTables().size(), 8);
    for (const TableDef& table : catalogueTables()) {
        Recordset rs;
        rs.open(QStringLiteral("select * from ") + table.name, *f.db);
        QCOMPARE(rs.fieldCount(), table.columns.size());
        for (int i = 0; i < rs.fieldCount(); ++i)
            QCOMPARE(rs.fieldName(i), table.columns[i].name);
    }
    Recordset rs;
    rs.open(QStringLiteral("select * from 借阅记录库"), *f.db);
    // fieldType returns an int, so the enum constants are cast before comparing.
    QCOMPARE(rs.fieldType(rs.fieldIndex(QStringLiteral("数量"))), int(kInteger));
    QCOMPARE(rs.fieldType(rs.fieldIndex(QStringLiteral("借阅时间"))), int(kDate));
    QCOMPARE(rs.fieldType(rs.fieldIndex(QStringLiteral("借阅编号"))), int(kText));
}

// Each row gives a folder name and the Data Source expected in the connection string, with %1 for
// the temp dir. Names holding ';' expect the whole path in double quotes, with any inner '"'
// doubled, so a";b stands as "…/a"";b/…". Names with a single quote or a trailing blank stand
// bare.
void TestStore::folderNamesReachTheEngine_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("dataSource"); // as it stands in the string, %1 the temp dir
    QTest::newRow("plain") << "档案 室"
                           << "%1/档案 室/sys_kw.kwd";
    QTest::newRow("single quote") << "it's"
                                  << "%1/it's/sys_kw.kwd";
    QTest::newRow("semicolon") << "a;b"
                               << "\"%1/a;b/sys_kw.kwd\"";
    QTest::newRow("semicolon and double quote") << "a\";b"
                                                << "\"%1/a\"\";b/sys_kw.kwd\"";
    QTest::newRow("a key inside") << "x;Data Source=y;"
                                  << "\"%1/x;Data Source=y;/sys_kw.kwd\"";
    QTest::newRow("trailing blank") << "end "
                                    << "%1/end /sys_kw.kwd";
}

// The catalogue opens from any folder: a path that holds ";" is quoted in the connection
// string; every other path stands in it as it is.
void TestStore::folderNamesReachTheEngine() {
    QFETCH(QString, folder);
    QFETCH(QString, dataSource);
    // Each row builds its own environment instead of a StoreFixture, so the catalogue can be
    // copied into the unusual folder before anything opens it.
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    const QString dir = env.dir() + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(
        QFile::copy(env.path(QStringLiteral("sys_kw.kwd")), dir + QStringLiteral("/sys_kw.kwd")));
    // From here on, catalogueConnectionString and openCatalogue build their paths from this
    // folder.
    app::setAppDir(dir);
    QCOMPARE(catalogueConnectionString(),
             QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                 dataSource.arg(env.dir()) +
                 QStringLiteral(";Jet OLEDB:Database Password=蓝湖--mq--1987;"));
    auto c = openCatalogue();
    // Canonical paths are compared so that links or differently spelled separators in the temp dir
    // do not matter.
    QCOMPARE(QFileInfo(c->path()).canonicalFilePath(),
             QFileInfo(dir + QStringLiteral("/sys_kw.kwd")).canonicalFilePath());
    Recordset users;
    users.open(QStringLiteral("select * from 用户管理"), *c);
    // Reading the first user row proves the engine opened and decrypted the right file, not just
    // that it accepted the string.
    QCOMPARE(users.text(QStringLiteral("用户名")), QStringLiteral("admin"));
}

// Rows give the file name, the bytes to write first, the password, the expected error number and a
// piece of the expected description. A null array writes nothing, so the password rows open the
// copied catalogue. "empty file" uses QByteArray(""), which is empty but not null, so that row
// writes a zero-byte file.
void TestStore::openFailures_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("descriptionPart");
    QTest::newRow("missing file") << "无此文件.kwd" << QByteArray() << databasePassword()
                                  << kFileNotFound << "找不到";
    QTest::newRow("wrong password")
        << "sys_kw.kwd" << QByteArray() << "蓝湖--mq--1988" << kWrongPassword << "密码";
    QTest::newRow("no password") << "sys_kw.kwd" << QByteArray() << "" << kWrongPassword << "密码";
    QTest::newRow("text file") << "note.kwd" << QByteArray(3000, 'a') << databasePassword()
                               << kNotADatabase << "不是";
    QTest::newRow("empty file") << "empty.kwd" << QByteArray("") << databasePassword()
                                << kNotADatabase << "不是";
}

// Opening each bad file must throw a DbError whose number matches and whose description holds both
// the expected text and the path. The file must be left exactly as it was: same existence, same
// hash, and no "-journal" file beside it.
void TestStore::openFailures() {
    fileOnly();
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, password);
    QFETCH(qint64, number);
    QFETCH(QString, descriptionPart);
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    const QString path = env.path(fileName);
    // isNull, not isEmpty, decides whether to write. That is why the "empty file" row creates a
    // real zero-byte file while the null rows write nothing.
    if (!content.isNull()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    // Taken before the open, so the checks after it prove the failed open neither created, changed
    // nor removed the file.
    const bool existed = QFile::exists(path);
    const QByteArray before = fileHash(path);
    try {
        // A Connection is built directly from the hand-made string, so a wrong or empty password
        // reaches the engine unchanged.
        Connection c(connectionString(path, password));
        QFAIL("the open succeeded");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), number);
        QVERIFY2(e.description().contains(descriptionPart), qPrintable(e.description()));
        QVERIFY(e.description().contains(path));
    }
    QCOMPARE(QFile::exists(path), existed);
    QCOMPARE(fileHash(path), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

// Two ways a write ends in kPermissionDenied: another connection holding the write lock, and a
// file without write permission for the owner.
void TestStore::unwritableFileIsPermissionDenied() {
    fileOnly();
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    // A file another connection is writing is in use: the write fails with 70.
    auto other = openCatalogue();
    // "begin immediate" takes the write lock at once and holds it until the rollback, so the
    // fixture's update meets a locked file.
    other->execute(QStringLiteral("begin immediate"));
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    rs.setValue(QStringLiteral("文号"), QStringLiteral("2"));
    try {
        rs.update();
        QFAIL("wrote into a file in use");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), kPermissionDenied);
    }
    other->rollback();
    // Once the rollback frees the lock, the same pending edit saves without another setValue. So
    // the refused update kept the edit.
    rs.update();
    // Root ignores permission bits, so the read-only check cannot fail for it and is skipped.
    if (getuid() == 0)
        return; // root writes every file
    // The fixture's connection is closed first, so the open below must open the file afresh under
    // read-only bits.
    f.db.reset();
    QFile::setPermissions(cataloguePath(), QFile::ReadOwner);
    try {
        openCatalogue();
        QFAIL("the open succeeded");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), kPermissionDenied);
    }
}

// The same case runs once through update and once through updateBatch.
void TestStore::repeatedSerialIsRefusedAndKept_data() {
    QTest::addColumn<bool>("batch");
    QTest::newRow("Update") << false;
    QTest::newRow("UpdateBatch") << true;
}

// A repeated 收文流水号 must be refused by the engine and leave the table as it was. The new row must
// stay pending with its values, so changing only the serial and saving again stores it.
void TestStore::repeatedSerialIsRefusedAndKept() {
    QFETCH(bool, batch);
    StoreFixture f;
    f.addIncoming(QStringLiteral("S2004-1"), QStringLiteral("1"), QStringLiteral("甲"));
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    rs.addNew();
    rs.setValue(QStringLiteral("收文流水号"), QStringLiteral("S2004-1"));
    rs.setValue(QStringLiteral("文件标题名"), QStringLiteral("重复的编号"));
    try {
        batch ? rs.updateBatch() : rs.update();
        QFAIL("the repeated serial was stored");
    } catch (const DbError& e) {
        // A unique rule refused by the engine reports kEngineFailure, not the kPermissionDenied
        // used for locked or read-only files.
        QCOMPARE(e.number(), kEngineFailure);
    }
    QCOMPARE(f.count(QStringLiteral("文件收文库")), 1);
    QVERIFY(rs.hasPendingChanges());
    // Two rows: the stored one plus the still pending appended one.
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.text(QStringLiteral("文件标题名")), QStringLiteral("重复的编号"));
    // Only the serial changes here. The title set before the failure is still pending and is saved
    // with it.
    rs.setValue(QStringLiteral("收文流水号"), QStringLiteral("S2004-2"));
    batch ? rs.updateBatch() : rs.update();
    QVERIFY(!rs.hasPendingChanges());
    QCOMPARE(f.count(QStringLiteral("文件收文库")), 2);
    Recordset stored;
    // Read back through a fresh, ordered record set, so the check does not lean on the first
    // record set's own rows.
    stored.open(QStringLiteral("select 收文流水号 from 文件收文库 order by 收文流水号"), *f.db);
    QCOMPARE(StoreFixture::column(stored, QStringLiteral("收文流水号")),
             (QStringList{"S2004-1", "S2004-2"}));
}

// Each row stores one value and then appends another; refused says whether the engine must reject
// the second. ASCII letters differing only in case are refused in every listed table, and so is an
// exact repeat. A full-width Ｓ is not folded to S, so it counts as new, as does a different
// serial.
void TestStore::serialsAreUniqueIgnoringCase_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("refused");
    QTest::newRow("incoming") << "文件收文库"
                              << "收文流水号"
                              << "S2026-1"
                              << "s2026-1" << true;
    QTest::newRow("outgoing") << "文件发文库"
                              << "发文流水号"
                              << "f2026-1"
                              << "F2026-1" << true;
    QTest::newRow("archive") << "归档库"
                             << "流水号"
                             << "F2000-000a"
                             << "f2000-000A" << true;
    QTest::newRow("contract") << "合同协议库"
                              << "合同流水号"
                              << "H2026-1"
                              << "h2026-1" << true;
    QTest::newRow("unit") << "发文单位管理"
                          << "发文单位"
                          << "ABC科"
                          << "abc科" << true;
    QTest::newRow("same text") << "文件收文库"
                               << "收文流水号"
                               << "S2026-1"
                               << "S2026-1" << true;
    QTest::newRow("full-width letter") << "文件收文库"
                                       << "收文流水号"
                                       << "S2026-1"
                                       << "Ｓ2026-1" << false;
    QTest::newRow("other serial") << "文件收文库"
                                  << "收文流水号"
                                  << "S2026-1"
                                  << "S2026-2" << false;
}

// Serials and unit names follow the filters, which find S2026-1 when s2026-1 is asked for.
void TestStore::serialsAreUniqueIgnoringCase() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, added);
    QFETCH(bool, refused);
    StoreFixture f;
    // The stored value goes in through plain SQL, so only the engine's unique rule, not the record
    // set, can refuse the appended one.
    f.db->execute(
        QStringLiteral("insert into %1 (%2) values (%3)").arg(table, column, sqlQuote(stored)));
    const int before = f.count(table);
    Recordset rs;
    rs.open(QStringLiteral("select * from ") + table, *f.db);
    rs.addNew();
    rs.setValue(column, added);
    try {
        // Inside the try, reaching this line fails the row when refused is true. When refused is
        // false, a throw fails it in the catch.
        rs.updateBatch();
        QVERIFY2(!refused, "the repeated value was stored");
    } catch (const DbError& e) {
        QVERIFY2(refused, qPrintable(e.description()));
        QCOMPARE(e.number(), kEngineFailure);
    }
    // The count grows by one only for an accepted value.
    QCOMPARE(f.count(table), before + (refused ? 0 : 1));
    // Changing a stored row into the other's value is refused the same way.
    if (refused) {
        // Drops the refused pending row. A row holding stored + "x" then saves because it differs,
        // and editing that saved row to the added value must throw as the insert did.
        rs.cancelUpdate();
        rs.addNew();
        rs.setValue(column, stored + QStringLiteral("x"));
        rs.updateBatch();
        rs.setValue(column, added);
        // This update changes an existing row rather than appending, so the rule is checked on
        // edits too.
        QVERIFY_THROWS_EXCEPTION(DbError, rs.update());
    }
}

// A catalogue made before the rule opens and takes its indexes; a table that holds two
// serials differing only in case keeps both and stays as it was.
void TestStore::storedCatalogueTakesTheCaseRule() {
    // Dropping every case-insensitive index and storing two 收文流水号 that differ only in case
    // imitates an older catalogue. openCatalogue must then recreate every such index except the
    // one on 文件收文库, whose two rows would break it, and must keep both rows.
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    {
        // The scope closes this connection before openCatalogue reopens the changed file.
        Connection old(catalogueConnectionString());
        for (const UniqueColumn& u : uniqueIgnoringCase())
            old.execute(QStringLiteral("drop index if exists \"%1\"").arg(u.index));
        old.execute(QStringLiteral("insert into 文件收文库 (收文流水号) values ('s2026-1'), "
                                   "('S2026-1')"));
        old.execute(QStringLiteral("insert into 文件发文库 (发文流水号) values ('F2026-1')"));
    }
    auto c = openCatalogue();
    Recordset indexes;
    // The "nocase" suffix picks out the case indexes. Both lists are sorted, so only the set of
    // names is compared.
    indexes.open(QStringLiteral("select name from sqlite_master where type = 'index' and "
                                "name like '%nocase' order by name"),
                 *c);
    QStringList expected;
    for (const UniqueColumn& u : uniqueIgnoringCase())
        if (u.table != QStringLiteral("文件收文库"))
            expected << u.index;
    expected.sort();
    QStringList names = StoreFixture::column(indexes, QStringLiteral("name"));
    names.sort();
    QCOMPARE(names, expected);
    Recordset incoming;
    incoming.open(QStringLiteral("select 收文流水号 from 文件收文库"), *c);
    QCOMPARE(StoreFixture::column(incoming, QStringLiteral("收文流水号")),
             (QStringList{"s2026-1", "S2026-1"}));
    // The index recreated on 文件发文库 refuses f2026-1 against the stored F2026-1.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        c->execute(QStringLiteral("insert into 文件发文库 (发文流水号) values ('f2026-1')")));
    // The exact repeat stays refused where the case rule could not be given.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        c->execute(QStringLiteral("insert into 文件收文库 (收文流水号) values ('S2026-1')")));
}

// Four rows get 文号 i % 2, that is 1, 0, 1, 0, so the filter 文号 = '1' leaves two. An appended row
// counts while pending and sits at position 3, just after them. Cancelling it and then clearing
// the filter bring the counts back to 2 and then 4.
void TestStore::recordCountCountsAppendedRowAndFollowsFilter() {
    StoreFixture f;
    for (int i = 1; i <= 4; ++i)
        f.addIncoming(QStringLiteral("S2004-%1").arg(i), QString::number(i % 2),
                      QStringLiteral("文件%1").arg(i));
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    QCOMPARE(rs.recordCount(), 4);
    rs.setFilter(QStringLiteral("文号 = '1'"));
    QCOMPARE(rs.recordCount(), 2);
    rs.addNew();
    QCOMPARE(rs.recordCount(), 3);
    // Positions count from 1, so the new row after two visible ones is at 3.
    QCOMPARE(rs.absolutePosition(), 3);
    rs.cancelUpdate();
    QCOMPARE(rs.recordCount(), 2);
    rs.setFilter(QString());
    QCOMPARE(rs.recordCount(), 4);
}

// Each row gives a filter and the serials it must leave over four fixed rows read in 归档时间 order.
// The rows cover '*' and '%' wildcards, #date# literals, a bare number against text, doubled
// quotes inside a literal, and a [bracketed] name.
void TestStore::filters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("serials");
    QTest::newRow("text equal") << "文号 = '12'" << QStringList{"S2"};
    QTest::newRow("like contains") << "文号 like '*办*'" << QStringList{"S1", "S3"};
    QTest::newRow("like starts") << "文号 like '办*'" << QStringList{"S3"};
    // '%通知' keeps titles ending in 通知: S1 and S4.
    QTest::newRow("like percent") << "文件标题名 like '%通知'" << QStringList{"S1", "S4"};
    // The dates are S1 2004-03-05, S2 2004-05-02, S3 2004-05-03 and S4 2004-10-01. So >=
    // #2004-5-3# keeps S3 and S4, the boundary day included.
    QTest::newRow("date literal") << "归档时间 >= #2004-5-3#" << QStringList{"S3", "S4"};
    QTest::newRow("date before") << "归档时间 < #2004-5-3#" << QStringList{"S1", "S2"};
    // 文件页数 is stored from text, yet the bare 12 still matches S2's "12".
    QTest::newRow("bare number") << "文件页数 = 12" << QStringList{"S2"};
    // S3's 备注 is the empty text and S1 and S2 have none, so only S4's '急' passes <>''.
    QTest::newRow("not empty") << "备注<>''" << QStringList{"S4"};
    QTest::newRow("quote in literal") << "文件标题名 = 'O''Brien的来信'" << QStringList{"S2"};
    QTest::newRow("bracketed name") << "[文号] <> '12'" << QStringList{"S1", "S3", "S4"};
    // The stored title has an apostrophe between O and Brien, so '*obrien*' matches no row
    // whatever the case rule.
    QTest::newRow("ascii any case") << "文件标题名 like '*obrien*'" << QStringList{};
    QTest::newRow("no match") << "文号 = '99'" << QStringList{};
}

void TestStore::filters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, serials);
    StoreFixture f;
    // The filing dates differ on purpose, so ordering by 归档时间 reads S1 to S4 in that order.
    f.addIncoming("S1", "市办发[2004]1号", "关于开会的通知", "3", "2004-03-05");
    f.addIncoming("S2", "12", "O'Brien的来信", "12", "2004-05-02");
    f.addIncoming("S3", "办字5号", "年度报告", "7", "2004-05-03");
    f.addIncoming("S4", "8", "放假通知", "1", "2004-10-01");
    f.db->execute(QStringLiteral("update 文件收文库 set 备注='急' where 收文流水号='S4'"));
    f.db->execute(QStringLiteral("update 文件收文库 set 备注='' where 收文流水号='S3'"));
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    rs.setFilter(filter);
    // filter() returns the text exactly as given.
    QCOMPARE(rs.filter(), filter);
    QCOMPARE(rs.recordCount(), serials.size());
    QCOMPARE(StoreFixture::column(rs, QStringLiteral("收文流水号")), serials);
}

// Fourteen 文号 values are stored, and each row lists those its filter must return. Only '*' and '%'
// match runs of characters. '_', '?', '[', '\' and '#' each match themselves. Letters match in any
// case, so 'AXB' finds axb and aXb.
void TestStore::onlyStarAndPercentAreWildcards_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("underscore is itself") << "文号 like '*a_b*'" << QStringList{"a_b", "xa_bx"};
    QTest::newRow("underscore alone") << "文号 like '_'" << QStringList{"_"};
    QTest::newRow("question mark") << "文号 like 'a?b'" << QStringList{"a?b"};
    QTest::newRow("brackets") << "文号 like '[a]*'" << QStringList{"[a]"};
    QTest::newRow("backslash") << "文号 like '*a\\b*'" << QStringList{"a\\b"};
    QTest::newRow("hash") << "文号 like '#*'" << QStringList{"#1"};
    // a*b matches every value that starts with a and ends with b: ab with nothing between, a__b
    // with two characters, a中b with a Chinese one. It does not match xa_bx.
    QTest::newRow("star any run") << "文号 like 'a*b'"
                                  << QStringList{"a_b", "a-b", "axb",  "a\\b", "a?b",
                                                 "aXb", "ab",  "a中b", "a__b"};
    QTest::newRow("percent any run")
        << "文号 like 'a%b'"
        << QStringList{"a_b", "a-b", "axb", "a\\b", "a?b", "aXb", "ab", "a中b", "a__b"};
    QTest::newRow("letters in any case") << "文号 like 'AXB'" << QStringList{"axb", "aXb"};
    QTest::newRow("chinese contains") << "文号 like '*中*'" << QStringList{"a中b", "中"};
}

// The query builder's 包含 wraps what was typed in "*": every character typed is itself.
void TestStore::onlyStarAndPercentAreWildcards() {
    QFETCH(QString, filter);
    QFETCH(QStringList, numbers);
    StoreFixture f;
    // Stored with serials S1..S14 in this order. The expected lists follow it, since the select
    // has no order by.
    const QStringList stored{"a_b", "a-b", "axb", "a\\b", "xa_bx", "_",  "a?b",
                             "[a]", "#1",  "aXb", "ab",   "a中b",  "中", "a__b"};
    int n = 0;
    for (const QString& number : stored)
        f.addIncoming(QStringLiteral("S%1").arg(++n), number, QStringLiteral("通知"));
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    rs.setFilter(filter);
    QCOMPARE(StoreFixture::column(rs, QStringLiteral("文号")), numbers);
}

// A filter survives requery and applies to rows added since. Setting an empty filter clears it,
// and filter() then returns a null QString.
void TestStore::requeryKeepsFilterAndEmptyClears() {
    StoreFixture f;
    f.addIncoming("S1", "1", "通知一");
    f.addIncoming("S2", "2", "报告");
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    rs.setFilter(QStringLiteral("文件标题名 like '*通知*'"));
    QCOMPARE(rs.recordCount(), 1);
    f.addIncoming("S3", "3", "通知二");
    rs.requery();
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.filter(), QStringLiteral("文件标题名 like '*通知*'"));
    rs.setFilter(QString());
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.filter(), QString());
}

// Each row is a filter the parser must reject: a missing part, an unknown operator or column,
// broken quoting, an unquoted word, like with a number, or an impossible date.
void TestStore::malformedFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::newRow("no value") << "文号 =";
    QTest::newRow("no operator") << "文号 '12'";
    QTest::newRow("unknown operator") << "文号 ~ '12'";
    QTest::newRow("unknown column") << "没有的列 = '12'";
    QTest::newRow("lone quote") << "文号 = 'a'b'";
    QTest::newRow("unclosed quote") << "文号 = 'abc";
    QTest::newRow("bare word") << "文号 = abc";
    QTest::newRow("like number") << "文号 like 12";
    QTest::newRow("bad date") << "归档时间 > #2004-13-45#";
}

// A rejected filter throws kBadFilter with the filter text in the description. The record set
// keeps the previous filter and its one row.
void TestStore::malformedFilters() {
    QFETCH(QString, filter);
    StoreFixture f;
    f.addIncoming("S1", "12", "通知");
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    // A valid filter goes first, so the checks below prove the bad one did not replace it.
    rs.setFilter(QStringLiteral("文号 = '12'"));
    try {
        rs.setFilter(filter);
        QFAIL("the filter was accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), kBadFilter);
        QVERIFY2(e.description().contains(filter), qPrintable(e.description()));
    }
    QCOMPARE(rs.filter(), QStringLiteral("文号 = '12'"));
    QCOMPARE(rs.recordCount(), 1);
}

// Five rows dated 2004-03-01 to 2004-03-05 put S3 third. After an update and a requery, which
// returns to position 1, the bookmark taken there still brings back S3 with its saved title.
void TestStore::bookmarkSurvivesRequery() {
    StoreFixture f;
    for (int i = 1; i <= 5; ++i)
        f.addIncoming(QStringLiteral("S%1").arg(i), QString::number(i), QStringLiteral("文件"), "1",
                      QStringLiteral("2004-03-0%1").arg(i));
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    rs.setAbsolutePosition(3);
    const Recordset::Bookmark mark = rs.bookmark();
    rs.setValue(QStringLiteral("文件标题名"), QStringLiteral("改过的"));
    rs.update();
    rs.requery();
    QCOMPARE(rs.absolutePosition(), 1);
    rs.setBookmark(mark);
    QCOMPARE(rs.absolutePosition(), 3);
    QCOMPARE(rs.text(QStringLiteral("收文流水号")), QStringLiteral("S3"));
    QCOMPARE(rs.text(QStringLiteral("文件标题名")), QStringLiteral("改过的"));
}

// 借阅编号 is text, so "top 1 … desc" takes the greatest by text comparison. 2005-0001 comes first;
// after it is deleted, 2004-0010 wins over 2004-0009 and 2004-0002. Text order agrees with number
// order here only because the numbers are zero-padded.
void TestStore::loanNumbersCompareAsText() {
    StoreFixture f;
    for (const char* number : {"2004-0009", "2005-0001", "2004-0010", "2004-0002"})
        f.db->execute(QStringLiteral("insert into 借阅记录库 (借阅编号, 数量, 借阅人, 状态) "
                                     "values ('%1', 1, '张三', '借阅')")
                          .arg(QLatin1String(number)));
    Recordset rs;
    rs.open(QStringLiteral("select top 1 借阅编号 from 借阅记录库 order by 借阅编号 desc"), *f.db);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.text(0), QStringLiteral("2005-0001"));
    // "delete * from" is the Jet spelling, and the connection must accept it.
    f.db->execute(QStringLiteral("delete * from 借阅记录库 where 借阅编号 like '2005%'"));
    rs.requery();
    QCOMPARE(rs.text(0), QStringLiteral("2004-0010"));
    QCOMPARE(rs.fieldType(0), int(kText));
}

// In SQL statements, unlike filters, '_' matches exactly one character. '2004____' keeps
// eight-character values starting with 2004, so 20040305 and 2004三月五日 pass. 2004035 (seven
// characters), 200403051 (nine) and 20050305 do not.
void TestStore::likeUnderscoreMatchesOneCharacter() {
    StoreFixture f;
    int n = 0;
    for (const char* date : {"20040305", "2004035", "200403051", "20050305", "2004三月五日"})
        f.db->execute(QStringLiteral("insert into 合同协议库 (合同流水号, 签订日期) values "
                                     "('H2004-%1', '%2')")
                          .arg(++n)
                          .arg(QString::fromUtf8(date)));
    Recordset rs;
    rs.open(
        QStringLiteral("select * from 合同协议库 where 签订日期 like '2004____' Order by 签订日期"),
        *f.db);
    QCOMPARE(StoreFixture::column(rs, QStringLiteral("签订日期")),
             (QStringList{"20040305", "2004三月五日"}));
}

// Two columns of 选择项, each read on its own, must both come in the order the rows were inserted,
// not sorted.
void TestStore::choiceListsFollowRowOrder() {
    StoreFixture f;
    // Removes the rows already in the table, so only the three inserted here are read.
    f.db->execute(QStringLiteral("delete * from 选择项"));
    f.db->execute(QStringLiteral(
        "insert into 选择项 values ('长期', '秘密'), ('永久', '公开'), ('短期', '内部')"));
    Recordset periods;
    periods.open(QStringLiteral("select 保管期限 from 选择项"), *f.db);
    QCOMPARE(StoreFixture::column(periods, QStringLiteral("保管期限")),
             (QStringList{"长期", "永久", "短期"}));
    Recordset levels;
    levels.open(QStringLiteral("select 密级 from 选择项"), *f.db);
    QCOMPARE(StoreFixture::column(levels, QStringLiteral("密级")),
             (QStringList{"秘密", "公开", "内部"}));
}

// The five units the fixture starts with are followed by Zeta (06) and alpha (07). Without order
// by, rows keep entry order with or without a where or a top. An explicit order by 单位编码 desc
// reverses it.
void TestStore::listsComeInEntryOrder_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    const QStringList units{"办公室", "人事科", "财务科", "档案室", "业务科", "Zeta", "alpha"};
    QTest::newRow("unit list") << "select 发文单位 from 发文单位管理 " << units;
    QTest::newRow("whole unit table") << "select * from 发文单位管理" << units;
    QTest::newRow("with a condition")
        << "select 发文单位 from 发文单位管理 where 发文单位 <> '财务科'"
        << QStringList{"办公室", "人事科", "档案室", "业务科", "Zeta", "alpha"};
    QTest::newRow("top rows") << "select top 2 发文单位 from 发文单位管理"
                              << QStringList{"办公室", "人事科"};
    QTest::newRow("own order kept")
        << "select 发文单位 from 发文单位管理 order by 单位编码 desc"
        << QStringList{"alpha", "Zeta", "业务科", "档案室", "财务科", "人事科", "办公室"};
}

// Lists read "in the order read" come in the order the rows were entered, whatever index
// the engine could read them through.
void TestStore::listsComeInEntryOrder() {
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    StoreFixture f;
    // Zeta and alpha sort differently by byte order and by case-insensitive order, so reading
    // through a text index would move them from the end.
    f.db->execute(
        QStringLiteral("insert into 发文单位管理 values ('Zeta', '06'), ('alpha', '07')"));
    // The fixture's connection is closed before readList runs; readList is given only the SQL.
    f.db.reset();
    QCOMPARE(readList(sql), expected);
}

// Five spellings of the same day: a Chinese date text, a QDate, ISO, and unpadded y-m-d and y/m/d.
// All must be stored alike.
void TestStore::dateForms_data() {
    QTest::addColumn<QVariant>("input");
    QTest::newRow("date text") << QVariant(QStringLiteral("2004年3月5日"));
    QTest::newRow("QDate") << QVariant(QDate(2004, 3, 5));
    QTest::newRow("iso") << QVariant(QStringLiteral("2004-03-05"));
    QTest::newRow("y-m-d") << QVariant(QStringLiteral("2004-3-5"));
    QTest::newRow("y/m/d") << QVariant(QStringLiteral("2004/3/5"));
}

// Whatever the input form, the stored text must be the ISO 2004-03-05; concatenating '' reads it
// back as text. Read through the record set, it is a QDate shown unpadded as 2004-3-5, and its
// field type is kDate.
void TestStore::dateForms() {
    QFETCH(QVariant, input);
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    rs.setValue(QStringLiteral("归档时间"), input);
    rs.update();
    Recordset raw;
    raw.open(QStringLiteral("select 归档时间 || '' as stored from 文件收文库"), *f.db);
    QCOMPARE(raw.text(QStringLiteral("stored")), QStringLiteral("2004-03-05"));
    // typeof is an SQLite function, so it is checked only on the file catalogue.
    if (!testdb::onServer()) {
        Recordset kind;
        kind.open(QStringLiteral("select typeof(归档时间) as t from 文件收文库"), *f.db);
        QCOMPARE(kind.text(QStringLiteral("t")), QStringLiteral("text"));
    }
    rs.requery();
    QCOMPARE(rs.value(QStringLiteral("归档时间")), QVariant(QDate(2004, 3, 5)));
    QCOMPARE(rs.text(QStringLiteral("归档时间")), QStringLiteral("2004-3-5"));
    QCOMPARE(rs.fieldType(rs.fieldIndex(QStringLiteral("归档时间"))), int(kDate));
}

// Three Chinese date texts, out of order, are appended in one batch. After requery, order by 归档时间
// must give calendar order. Compared as unpadded strings, 2004-10-1 would sort before 2004-3-5.
void TestStore::datesSortChronologically() {
    StoreFixture f;
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    const QStringList dates{"2004年10月1日", "2004年3月5日", "2003年12月31日"};
    for (int i = 0; i < dates.size(); ++i) {
        rs.addNew();
        rs.setValue(QStringLiteral("收文流水号"), QStringLiteral("S%1").arg(i));
        rs.setValue(QStringLiteral("归档时间"), dates[i]);
    }
    rs.updateBatch();
    rs.requery();
    QCOMPARE(StoreFixture::column(rs, QStringLiteral("归档时间")),
             (QStringList{"2003-12-31", "2004-3-5", "2004-10-1"}));
}

// The record set orders held rows itself for a closing one-column ORDER BY; whichever way
// it takes, the rows must come in exactly the engine's order: nulls, ties, byte order of
// Chinese texts, keys alike in their first sixteen bytes, signed numbers, a column of
// mixed kinds (which the engine must then order).
void TestStore::orderedRowsFollowTheEngine_data() {
    // Each row gives a query and the result column whose texts are compared. mixedKinds adds one
    // row whose date holds a number. The rows vary the spelling (Order By, DESC, brackets, a
    // trailing semicolon) and use aliases, one of which shadows a table column. They also order by
    // a column that is not selected, and by two terms.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("mixedKinds");
    const QString all = QStringLiteral("select * from 文件收文库 ");
    QTest::newRow("text") << all + "order by 备注"
                          << "收文流水号" << false;
    QTest::newRow("text desc") << all + "Order By 备注 DESC"
                               << "收文流水号" << false;
    QTest::newRow("bracketed, asc, semicolon") << all + "where 年度 = '2004' order by [备注] asc ;"
                                               << "收文流水号" << false;
    QTest::newRow("alias")
        << "select 收文流水号 as 编号, 备注 as 说明 from 文件收文库 order by 说明"
        << "编号" << false;
    // Here 备注 is also the alias of 文号. Whichever one the engine orders by, the record set must
    // give the same order.
    QTest::newRow("alias hides the column")
        << "select 收文流水号 as 编号, 文号 as 备注 from 文件收文库 order by 备注"
        << "编号" << false;
    QTest::newRow("dates with ties") << all + "Order by 归档时间"
                                     << "收文流水号" << false;
    QTest::newRow("dates desc") << all + "Order by 归档时间 desc"
                                << "收文流水号" << false;
    QTest::newRow("mixed kinds") << all + "Order by 归档时间"
                                 << "收文流水号" << true;
    QTest::newRow("mixed kinds desc") << all + "Order by 归档时间 desc"
                                      << "收文流水号" << true;
    QTest::newRow("integers") << "select * from 借阅记录库 order by 数量"
                              << "流水号" << false;
    QTest::newRow("integers desc") << "select * from 借阅记录库 order by 数量 desc"
                                   << "流水号" << false;
    // 流水号 is the number the loan table fills in on insert, as loanNumberAssignedOnInsert checks.
    QTest::newRow("rowid desc") << "select * from 借阅记录库 order by 流水号 desc"
                                << "流水号" << false;
    QTest::newRow("column not selected") << "select 收文流水号 from 文件收文库 order by 备注 desc"
                                         << "收文流水号" << false;
    QTest::newRow("two terms") << all + "order by 归档时间, 备注 desc"
                               << "收文流水号" << false;
}

// Fills both tables, reads the expected order straight from SQLite through the raw handle, and
// then requires the record set to give the same key column, both after open and after requery.
void TestStore::orderedRowsFollowTheEngine() {
    fileOnly();
    QFETCH(QString, sql);
    QFETCH(QString, key);
    QFETCH(bool, mixedKinds);
    StoreFixture f;
    const QStringList remarks{"",
                              "a",
                              "A",
                              "ab",
                              "a b",
                              "通知",
                              "通知附件",
                              "abcdefghijklmnop",
                              "abcdefghijklmnopq",
                              "abcdefghijklmnop",
                              "2004年度全市安全生产通知甲",
                              "2004年度全市安全生产通知乙",
                              "2004年度全市安全生产通知甲",
                              "通知"};
    const QStringList dates{"2004-03-05", "2003-12-31", "2004-03-05", "2004-10-01"};
    // i runs to remarks.size() inclusive, so the extra row S14 gets a null 备注. Dates cycle through
    // four values, with i % 5 == 4 null, giving ties and nulls. 数量 is i % 4 - 2, from -2 to 1, and
    // null when i % 6 == 5. For example, i = 5 gives date 2003-12-31 and a null 数量.
    for (int i = 0; i <= remarks.size(); ++i) {
        const QString remark = i < remarks.size() ? sqlQuote(remarks[i]) : QStringLiteral("null");
        const QString date = i % 5 == 4 ? QStringLiteral("null") : sqlQuote(dates[i % 4]);
        f.db->execute(
            QStringLiteral("insert into 文件收文库 (收文流水号, 年度, 文号, 备注, 归档时间) "
                           "values ('S%1', '2004', '%2', %3, %4)")
                .arg(i)
                .arg(i % 3)
                .arg(remark, date));
        f.db->execute(
            QStringLiteral("insert into 借阅记录库 (借阅编号, 数量) values ('2004-%1', %2)")
                .arg(i)
                .arg(i % 6 == 5 ? QStringLiteral("null") : QString::number(i % 4 - 2)));
    }
    // A DATE column keeps a text that reads as a number as a number.
    if (mixedKinds)
        f.db->execute(
            QStringLiteral("insert into 文件收文库 (收文流水号, 归档时间) values ('S99', '2004')"));

    QStringList engine;
    sqlite3_stmt* stmt = nullptr;
    // Prepared on the connection's own handle, so the expected order is the engine's own, with its
    // collation and type rules, and no record-set code involved.
    QCOMPARE(sqlite3_prepare_v2(f.db->handle(), sql.toUtf8().constData(), -1, &stmt, nullptr),
             SQLITE_OK);
    int keyColumn = 0;
    // Finds the index of the result column named key. In every data row key is one of the selected
    // names, so the loop ends.
    while (QString::fromUtf8(sqlite3_column_name(stmt, keyColumn)) != key)
        ++keyColumn;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        engine << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(stmt, keyColumn)));
    sqlite3_finalize(stmt);
    // More rows than remarks shows every insert landed: fifteen file rows, or sixteen with S99,
    // against fourteen remarks.
    QVERIFY(engine.size() > remarks.size());

    Recordset rs;
    rs.open(sql, *f.db);
    QCOMPARE(StoreFixture::column(rs, key), engine);
    rs.requery();
    // Requery must rebuild the same order rather than keep an older one.
    QCOMPARE(StoreFixture::column(rs, key), engine);
}

// Each impossible date (month 13, a word, 30 February) must be refused on update with a
// description naming 归档时间. cancelUpdate clears it before the next try, and the stored date stays
// 2004-3-5.
void TestStore::invalidDateNamesTheColumn() {
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    for (const char* bad : {"2004年13月1日", "明天", "2004-2-30"}) {
        rs.setValue(QStringLiteral("归档时间"), QString::fromUtf8(bad));
        try {
            rs.update();
            QFAIL("an invalid date was stored");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("归档时间")),
                     qPrintable(e.description()));
        }
        rs.cancelUpdate();
    }
    rs.requery();
    QCOMPARE(rs.text(QStringLiteral("归档时间")), QStringLiteral("2004-3-5"));
}

// After deleteCurrent, the cursor stays on the deleted row, not at EOF, and reading the row throws
// until a move; recordCount already drops. Deleting the last row makes the next move reach EOF.
// Deleting the only visible row under a filter leaves both BOF and EOF set, with no bookmark to
// take.
void TestStore::deleteStaysOnRowUntilMove() {
    StoreFixture f;
    for (int i = 1; i <= 3; ++i)
        f.addIncoming(QStringLiteral("S%1").arg(i), "1", "文件", "1",
                      QStringLiteral("2004-03-0%1").arg(i));
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 order by 归档时间"), *f.db);
    rs.moveNext();
    rs.deleteCurrent();
    QVERIFY(!rs.eof());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.value(0));
    QCOMPARE(rs.recordCount(), 2);
    // updateBatch writes the pending delete, as the count on the table below confirms.
    rs.updateBatch();
    rs.moveNext();
    QCOMPARE(rs.text(QStringLiteral("收文流水号")), QStringLiteral("S3"));
    QCOMPARE(f.count(QStringLiteral("文件收文库")), 2);
    // The last row: the next move reaches EOF.
    rs.deleteCurrent();
    rs.moveNext();
    QVERIFY(rs.eof());
    rs.moveFirst();
    QCOMPARE(rs.text(0), QStringLiteral("S1"));
    // Deleting the last visible row leaves no row at all, not a deleted one.
    f.addIncoming("S4", "1", "文件");
    // After requery, the filter on S1 leaves exactly one visible row to delete.
    rs.requery();
    rs.setFilter(QStringLiteral("收文流水号 = 'S1'"));
    rs.deleteCurrent();
    QVERIFY(rs.bof() && rs.eof());
    QCOMPARE(rs.recordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(DbError, rs.bookmark());
    rs.setFilter(QString());
    // With the filter cleared, only S4 shows: neither deleted row comes back.
    QCOMPARE(StoreFixture::column(rs, QStringLiteral("收文流水号")), QStringList{"S4"});
}

// A value set through the alias 编号 must land in 收文流水号, the table column it stands for, as a
// separate read confirms.
void TestStore::aliasWritesTheBaseColumn() {
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    Recordset rs;
    rs.open(QStringLiteral("select 收文流水号 as 编号, 文件标题名 as 标题 from 文件收文库"), *f.db);
    QCOMPARE(rs.fieldName(0), QStringLiteral("编号"));
    rs.setValue(QStringLiteral("编号"), QStringLiteral("S9"));
    rs.update();
    Recordset check;
    check.open(QStringLiteral("select 收文流水号 from 文件收文库"), *f.db);
    QCOMPARE(check.text(0), QStringLiteral("S9"));
}

// In an empty table, two appends get 流水号 1 and then 2 on update. 数量 given as the text "2" comes
// back as integer 2. Text that is not a number, 两本, is refused.
void TestStore::loanNumberAssignedOnInsert() {
    StoreFixture f;
    Recordset rs;
    rs.open(QStringLiteral("select * from 借阅记录库 order by 流水号 desc"), *f.db);
    for (int i = 0; i < 2; ++i) {
        rs.addNew();
        rs.setValue(QStringLiteral("借阅编号"), QStringLiteral("2004-000%1").arg(i + 1));
        rs.setValue(QStringLiteral("数量"), QStringLiteral("2"));
        rs.update();
        // Read right after update with no requery, so the record set itself must pick up the
        // assigned number.
        QCOMPARE(rs.value(QStringLiteral("流水号")).toLongLong(), qlonglong(i + 1));
        QCOMPARE(rs.value(QStringLiteral("数量")), QVariant(qlonglong(2)));
    }
    rs.addNew();
    rs.setValue(QStringLiteral("数量"), QStringLiteral("两本"));
    QVERIFY_THROWS_EXCEPTION(DbError, rs.update());
}

// sqlQuote doubles single quotes and wraps the text in quotes. A title built to end the literal
// and add a delete is therefore stored and matched as plain text, in an insert, a query and a
// filter. 用户管理 still has rows afterwards.
void TestStore::quotesCannotBreakStatements() {
    StoreFixture f;
    const QString title = QStringLiteral("O'Brien'); delete from 用户管理; --");
    QCOMPARE(sqlQuote(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    f.addIncoming("S1", "1", title);
    Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 where 文件标题名 = ") + sqlQuote(title),
            *f.db);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.text(QStringLiteral("文件标题名")), title);
    rs.setFilter(QStringLiteral("文件标题名 = ") + sqlQuote(title));
    QCOMPARE(rs.recordCount(), 1);
    QVERIFY(f.count(QStringLiteral("用户管理")) >= 1);
}

void TestStore::copyOutAndIn_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "backup.mdb";
    QTest::newRow("quote and Chinese") << "张三's 备份 (2004).mdb";
}

// "insert into T in 'file' select …" copies rows out to a copy of the backup template, and "select
// … from T in 'file'" copies them back, Jet style. The sqlite3 tool sees 2 and 1 rows in the copy,
// the copy back gives the same counts, and no alias of the file stays attached afterwards.
void TestStore::copyOutAndIn() {
    fileOnly();
    QFETCH(QString, fileName);
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    f.addIncoming("S2", "2", "报告");
    f.db->execute(
        QStringLiteral("insert into 借阅记录库 (借阅编号, 数量) values ('2004-0001', 1)"));
    QDir(f.env.dir()).mkpath(QStringLiteral("备份目录"));
    const QString target = f.env.path(QStringLiteral("备份目录/") + fileName);
    QVERIFY(QFile::copy(backupTemplatePath(), target));
    // The escaped path is what goes inside the '…' literals below. The second data row puts an
    // apostrophe in it.
    const QString file = sqlEscape(target);
    for (const QString& t : {QStringLiteral("文件收文库"), QStringLiteral("借阅记录库")})
        f.db->execute(QStringLiteral("insert into %1 in '%2' select * from %1").arg(t, file));
    const ToolResult copied = runTool(
        QStringLiteral("sqlite3"), target,
        QStringLiteral("select count(*) from 文件收文库; select count(*) from 借阅记录库;"));
    QCOMPARE(copied.out, QStringLiteral("2\n1"));

    f.db->execute(QStringLiteral("delete * from 文件收文库"));
    f.db->execute(QStringLiteral("delete * from 借阅记录库"));
    // The double space after "in" here, and the leading blank in the next statement, must still be
    // read as the same form.
    f.db->execute(
        QStringLiteral("insert into 文件收文库 select * from 文件收文库 in  '%1'").arg(file));
    f.db->execute(
        QStringLiteral(" insert into 借阅记录库 select * from 借阅记录库 in  '%1'").arg(file));
    QCOMPARE(f.count(QStringLiteral("文件收文库")), 2);
    QCOMPARE(f.count(QStringLiteral("借阅记录库")), 1);
    QVERIFY(f.db->attachedAlias(target).isEmpty());
}

void TestStore::restoreInOneTransaction() {
    fileOnly();
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    // The apostrophe in the file name goes through attach and through the escaped 'in' literal.
    const QString source = f.env.path(QStringLiteral("恢复'源.mdb"));
    QVERIFY(QFile::copy(backupTemplatePath(), source));
    f.db->attach(source, QStringLiteral("restore_source"));
    QCOMPARE(f.db->attachedAlias(source), QStringLiteral("restore_source"));
    f.db->beginTransaction();
    f.db->execute(QStringLiteral("delete * from 文件收文库"));
    // The file is already attached as restore_source when this 'in' names it. Its 文件收文库 is the
    // empty template table.
    f.db->execute(QStringLiteral("insert into 文件收文库 select * from 文件收文库 in  '%1'")
                      .arg(sqlEscape(source)));
    // Counted on the same connection inside the transaction, so the uncommitted delete shows as 0.
    QCOMPARE(f.count(QStringLiteral("文件收文库")), 0);
    f.db->rollback();
    f.db->detach(QStringLiteral("restore_source"));
    QCOMPARE(f.count(QStringLiteral("文件收文库")), 1);
    // Attaching inside a transaction is refused with a clear error, and a missing file is
    // never created by an attach.
    f.db->beginTransaction();
    // Attaching inside an open transaction must throw. The rollback after it ends that
    // transaction.
    QVERIFY_THROWS_EXCEPTION(DbError, f.db->attach(source, QStringLiteral("late")));
    f.db->rollback();
    const QString missing = f.env.path(QStringLiteral("没有.mdb"));
    try {
        f.db->execute(
            QStringLiteral("insert into 选择项 in '%1' select * from 选择项").arg(missing));
        QFAIL("copied into a missing file");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), kFileNotFound);
    }
    QVERIFY(!QFile::exists(missing));
}

// moveComplete fires once for open and once for each move: open 1, two moveNext 3, moveFirst 4.
// setFilter makes 5, as it moves to the first visible row.
void TestStore::moveCompleteFollowsEveryMove() {
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    f.addIncoming("S2", "2", "报告");
    Recordset rs;
    QSignalSpy moves(&rs, &Recordset::moveComplete);
    rs.open(QStringLiteral("select * from 文件收文库"), *f.db);
    QCOMPARE(moves.count(), 1);
    rs.moveNext();
    rs.moveNext();
    QVERIFY(rs.eof());
    rs.moveFirst();
    rs.setFilter(QStringLiteral("文号 = '2'"));
    QCOMPARE(moves.count(), 5);
    QCOMPARE(rs.text(0), QStringLiteral("S2"));
    // Under the filter only S2 shows, so the first moveNext reaches EOF and the second, moving
    // past it, throws.
    QVERIFY_THROWS_EXCEPTION(DbError, (rs.moveNext(), rs.moveNext()));
}

// A batched connection gathers writes and reads ahead, and a filling one also has its
// pages encrypted on a second thread; with a cache of a few pages the engine evicts,
// writes and reads pages back all through one transaction, and every read must see the
// writes before it. The finished file is then read page by page by the sqlite3 program,
// or, encrypted, by the sqlcipher program with the catalogue's password.
void TestStore::copyFileMatchesPageByPage_data() {
    // Rows cross both access modes with caches of 10, 100 and 4000 pages, each with 150 random
    // bytes per row. The last filling row uses 2000 bytes, that is 3000 rows of 4000 hex
    // characters, about 12 MB.
    QTest::addColumn<Connection::FileAccess>("access");
    QTest::addColumn<int>("cachePages");
    QTest::addColumn<int>("blobBytes"); // of each row's 备注, written in hex
    for (const auto& [name, access] : {std::pair{"batched", Connection::FileAccess::Batched},
                                       std::pair{"filling", Connection::FileAccess::Filling}}) {
        QTest::addRow("%s, 10 pages", name) << access << 10 << 150;
        QTest::addRow("%s, 100 pages", name) << access << 100 << 150;
        QTest::addRow("%s, all in cache", name) << access << 4000 << 150;
    }
    // Pages come faster than they are encrypted, and the engine's thread encrypts some.
    QTest::addRow("filling, 12 MB of long rows") << Connection::FileAccess::Filling << 4000 << 2000;
}

// For filling, writes an encrypted empty copy of the catalogue; for batched, copies the plain
// template. One transaction then inserts 3000 rows, updates them all, deletes 300 and checks
// totals before committing and flushing. The outside tool must find an intact file with the same
// rows.
void TestStore::copyFileMatchesPageByPage() {
    fileOnly();
    QFETCH(Connection::FileAccess, access);
    QFETCH(int, cachePages);
    QFETCH(int, blobBytes);
    StoreFixture f;
    const bool encrypted = access == Connection::FileAccess::Filling;
    const QString path = f.env.path(QStringLiteral("批量.mdb"));
    if (encrypted)
        f.db->writeEmptyCopy(path);
    else
        QVERIFY(QFile::copy(backupTemplatePath(), path));
    // The copy may carry the template's read-only bits, so owner read and write are set before the
    // connection writes.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QString filled =
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
            "insert into 归档库 (流水号, 文件标题名, 备注) select printf('G%05d', (i * 7919) % "
            "3000), "
            "'标题' || i, hex(randomblob(%1)) from n")
            .arg(blobBytes);
    {
        // The password is passed only for the encrypted copy. The plain template copy gets an
        // empty one.
        Connection c(connectionString(path, encrypted ? databasePassword() : QString()), access);
        // With the journal off, no journal file is kept beside the copy, and the tool later reads
        // the file alone.
        c.execute(QStringLiteral("pragma journal_mode = off"));
        // cache_size is counted in pages. Ten pages forces the engine to evict and reread pages
        // mid-transaction.
        c.execute(QStringLiteral("pragma cache_size = %1").arg(cachePages));
        c.beginTransaction();
        c.execute(filled);
        // 年度 becomes the five digits after G, so every row has a distinct 年度 and the minimum is
        // 00000.
        c.execute(QStringLiteral("update 归档库 set 年度 = substr(流水号, 2)"));
        // 'G%5' removes the serials ending in 5, every tenth of the 3000, which leaves 2700.
        c.execute(QStringLiteral("delete from 归档库 where 流水号 like 'G%5'"));
        Recordset rs;
        rs.open(QStringLiteral("select count(*), sum(length(备注)), min(年度) from 归档库"), c);
        QCOMPARE(rs.textAt(0, 0), QStringLiteral("2700"));
        // hex doubles the length, so each 备注 is 2 * blobBytes characters. With 150 bytes that is
        // 2700 * 300 = 810000.
        QCOMPARE(rs.textAt(0, 1), QString::number(2700 * 2 * blobBytes));
        QCOMPARE(rs.textAt(0, 2), QStringLiteral("00000"));
        rs.close();
        c.commit();
        // After the commit, flushing "main" pushes out writes the connection still holds before
        // the scope closes it and the tool reads the file.
        c.flushWrites(QStringLiteral("main"));
    }
    const QString keying =
        encrypted ? QStringLiteral("pragma key = '%1';\n").arg(databasePassword()) : QString();
    const ToolResult check =
        runTool(encrypted ? QStringLiteral("sqlcipher") : QStringLiteral("sqlite3"), path,
                keying + QStringLiteral("pragma integrity_check;\nselect count(*), count(distinct "
                                        "年度) from 归档库;\n"));
    // integrity_check prints ok, then the row count and the distinct 年度 count, both 2700.
    QCOMPARE(check.out, QStringLiteral("ok\n2700|2700"));
}

// A connection that reads its encrypted file whole (a backup's) has the pages decrypted
// ahead on a second thread; what another connection commits between its reads (rows
// changed, removed and added, the file grown) must show at once, and a change it tries
// itself is refused without touching the file.
void TestStore::readingConnectionFollowsTheFile() {
    fileOnly();
    StoreFixture f;
    const QString rows = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
        "insert into 归档库 (流水号, 备注) select 'G' || (i + %2), hex(randomblob(150)) from n");
    f.db->execute(rows.arg(3000).arg(0));
    // Opened on the catalogue the fixture writes to, so every fixture write lands between this
    // connection's reads.
    Connection reader(catalogueConnectionString(), Connection::FileAccess::Reading);
    const auto summary = [&reader] {
        Recordset rs;
        rs.open(QStringLiteral("select count(*), sum(length(备注)), max(流水号) from 归档库"),
                reader);
        const QString text = rs.textAt(0, 0) + QLatin1Char('|') + rs.textAt(0, 1) +
                             QLatin1Char('|') + rs.textAt(0, 2);
        rs.close();
        return text;
    };
    // 3000 rows G1..G3000 with 300 hex characters each give 900000. The maximum is G999 because
    // serials compare as text.
    QCOMPARE(summary(), QStringLiteral("3000|900000|G999"));
    f.db->execute(QStringLiteral("update 归档库 set 备注 = 'x' where rowid % 2 = 0"));
    // Setting 备注 to 'x' on even rowids gives 1500 * 300 + 1500 * 1 = 451500, with rowids given in
    // insert order.
    QCOMPARE(summary(), QStringLiteral("3000|451500|G999"));
    f.db->execute(QStringLiteral("delete from 归档库 where rowid <= 1000"));
    f.db->execute(rows.arg(4000).arg(90000));
    // The delete removes rowids 1..1000, G999 among them; 4000 rows G90001..G94000 are added. The
    // 2000 left hold 1000 * 300 + 1000 * 1, and the added rows 4000 * 300, for 1501000 in all.
    // G94000 is now the greatest text.
    QCOMPARE(summary(), QStringLiteral("6000|1501000|G94000"));

    // The reading connection refuses a write. The summary and the fixture's count show the file
    // unchanged.
    QVERIFY_THROWS_EXCEPTION(DbError, reader.execute(QStringLiteral("delete from 归档库")));
    QCOMPARE(summary(), QStringLiteral("6000|1501000|G94000"));
    // Closed before the sqlcipher tool checks the catalogue's integrity with its password.
    reader.close();
    QCOMPARE(f.count(QStringLiteral("归档库")), 6000);
    const ToolResult check = runTool(
        QStringLiteral("sqlcipher"), cataloguePath(),
        QStringLiteral("pragma key = '%1';\npragma integrity_check;\n").arg(databasePassword()));
    QCOMPARE(check.out, QStringLiteral("ok"));
}

namespace {

// Two desks work on one shared catalogue at the same time; the file has one desk.
#define sharedOnly()                                                                               \
    do {                                                                                           \
        if (!testdb::onServer())                                                                   \
            QSKIP("one desk works on a catalogue file");                                           \
    } while (false)

// The query and title column shared by the two-desk cases below.
const QString kIncoming = QStringLiteral("select * from 文件收文库");
const QString kTitle = QStringLiteral("文件标题名");

} // namespace

void TestStore::anotherDesksChangeIsNotOverwritten_data() {
    QTest::addColumn<bool>("deleted");
    QTest::newRow("changed") << false;
    QTest::newRow("deleted") << true;
}
// Two connections on the shared catalogue read the same row. After the other desk changes or
// deletes it, saving mine must fail with kRowChanged naming 其他用户 and keep the edit pending. After
// requery, mine shows either no row or the other desk's title, which it may then knowingly
// overwrite.
void TestStore::anotherDesksChangeIsNotOverwritten() {
    QFETCH(bool, deleted);
    sharedOnly();
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    const auto otherDesk = openCatalogue();
    Recordset mine, theirs;
    mine.open(kIncoming, *f.db);
    theirs.open(kIncoming, *otherDesk);
    if (deleted) {
        theirs.deleteCurrent();
    } else {
        theirs.setValue(kTitle, QStringLiteral("对方的标题"));
        theirs.update();
    }
    mine.setValue(kTitle, QStringLiteral("我的标题"));
    try {
        mine.update();
        QFAIL("a row another desk changed was overwritten");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), kRowChanged);
        QVERIFY2(e.description().contains(QStringLiteral("其他用户")), qPrintable(e.description()));
    }
    // As after any refused save: the edit is still there, still pending.
    QVERIFY(mine.hasPendingChanges());
    QCOMPARE(mine.text(kTitle), QStringLiteral("我的标题"));
    mine.cancelUpdate();
    // After the cancel, mine still holds the old row, so deleting it is refused as well while the
    // other desk's change stands.
    if (!deleted)
        QVERIFY_THROWS_EXCEPTION(DbError, mine.deleteCurrent());
    mine.requery();
    if (deleted) {
        QCOMPARE(mine.recordCount(), 0);
        return;
    }
    QCOMPARE(mine.text(kTitle), QStringLiteral("对方的标题"));
    mine.setValue(kTitle, QStringLiteral("我的标题"));
    // After requery the record set holds the current row, so the same save now goes through and
    // the other desk sees it.
    mine.update();
    theirs.requery();
    QCOMPARE(theirs.text(kTitle), QStringLiteral("我的标题"));
}

void TestStore::twoDesksCannotStoreOneNumber_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("number");
    QTest::newRow("serial") << QStringLiteral("文件收文库") << QStringLiteral("收文流水号")
                            << QStringLiteral("S2004-1");
    QTest::newRow("serial in another case")
        << QStringLiteral("合同协议库") << QStringLiteral("合同流水号")
        << QStringLiteral("H2004-1");
    QTest::newRow("loan number") << QStringLiteral("借阅记录库") << QStringLiteral("借阅编号")
                                 << QStringLiteral("2004-0001");
}
// Both desks append a row with the same number before either saves. The first save wins and the
// second fails with kEngineFailure, leaving one row.
void TestStore::twoDesksCannotStoreOneNumber() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, number);
    sharedOnly();
    StoreFixture f;
    const auto otherDesk = openCatalogue();
    Recordset first, second;
    first.open(QStringLiteral("select * from ") + table, *f.db);
    second.open(QStringLiteral("select * from ") + table, *otherDesk);
    first.addNew();
    first.setValue(column, number);
    second.addNew();
    // The data tag picks the row whose second value is lowercased, so the case-insensitive rule is
    // checked across two connections. Renaming that row turns the lowercase off.
    second.setValue(column, QTest::currentDataTag() == QByteArray("serial in another case")
                                ? number.toLower()
                                : number);
    first.update();
    try {
        second.update();
        QFAIL("a number was stored twice");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), kEngineFailure);
    }
    QCOMPARE(f.count(table), 1);
}

// On the shared catalogue, a full backup must be a plain SQLite file the sqlite3 tool reads.
// Restoring it brings back deleted and changed rows, and new loan rows get 流水号 after the restored
// ones. With the shared catalogue setting removed, the same backup also restores into the
// catalogue file.
void TestStore::backupMovesBetweenProviders() {
    sharedOnly();
    setBackupCheckerPath(QStringLiteral(MARROWIN_SHIPPED_DIR "/backupcheck"));
    StoreFixture f;
    // The title holds a tab, a newline and a backslash, and the date is given as Chinese text. All
    // must cross between providers unchanged.
    f.addIncoming("S1", "1", "含\t制表符与\n换行的\\标题", "3", "2004年3月5日");
    f.db->execute(QStringLiteral("insert into 借阅记录库 (借阅编号, 数量, 借阅人) values "
                                 "('2004-0007', 2, '张三')"));
    const QString file = f.env.path(QStringLiteral("共享备份.mdb"));
    backupTo(file, BackupScope::Full);
    // A plain SQLite file with the catalogue's rows, as a backup of the file catalogue is.
    const ToolResult read = runTool(
        QStringLiteral("sqlite3"), file,
        QStringLiteral("select count(*) from 选择项;\nselect 借阅编号, typeof(数量), 借阅人 from "
                       "借阅记录库;\nselect 文件标题名 = '含' || char(9) || '制表符与' || char(10) "
                       "|| '换行的\\标题' from 文件收文库;\n"));
    // The last query prints 1 for true: the stored title equals one rebuilt with char(9) and
    // char(10). 数量 is stored as an integer.
    QCOMPARE(read.out, QStringLiteral("5\n2004-0007|integer|张三\n1"));

    // Changed, then restored from the backup in one go.
    f.db->execute(QStringLiteral("delete * from 文件收文库"));
    f.db->execute(QStringLiteral("update 借阅记录库 set 借阅人 = '李四'"));
    // The catalogue connection is closed before the restore and reopened after it.
    f.db.reset();
    restoreFrom(file, BackupScope::Full);
    f.db = openCatalogue();
    QCOMPARE(readList(QStringLiteral("select 借阅人 from 借阅记录库")), QStringList{"张三"});
    Recordset rs;
    rs.open(kIncoming, *f.db);
    QCOMPARE(rs.text(kTitle), QStringLiteral("含\t制表符与\n换行的\\标题"));
    // The loan serials go on after the restored ones.
    f.db->execute(QStringLiteral("insert into 借阅记录库 (借阅编号) values ('2004-0008')"));
    // Two distinct 流水号: the new row was numbered after the restored one instead of repeating it.
    QCOMPARE(readList(QStringLiteral("select count(distinct 流水号) from 借阅记录库")),
             QStringList{"2"});

    // The same backup restores into the catalogue file too.
    {
        QSettings settings(directorySettingsPath(), QSettings::IniFormat);
        // Removing kSharedCatalogueKey from the directory settings points the next restore at the
        // catalogue file. Closing the scope writes the settings before the restore runs.
        settings.remove(QLatin1String(kSharedCatalogueKey));
    }
    f.db.reset();
    restoreFrom(file, BackupScope::Full);
    // The file receives the backup's single loan row, 2004-0007, not the 2004-0008 added on the
    // server.
    QCOMPARE(readList(QStringLiteral("select 借阅编号 from 借阅记录库")), QStringList{"2004-0007"});
}

// A documents backup is taken, then a second row is added. While a psql session named marrowin
// sleeps on the server, restoreFrom must throw kPermissionDenied. Once it is killed, the catalogue
// still has both rows.
void TestStore::restoreRefusedWhileAnotherDeskHasTheCatalogue() {
    sharedOnly();
    setBackupCheckerPath(QStringLiteral(MARROWIN_SHIPPED_DIR "/backupcheck"));
    StoreFixture f;
    f.addIncoming("S1", "1", "通知");
    const QString file = f.env.path(QStringLiteral("备份.mdb"));
    backupTo(file, BackupScope::Documents);
    f.addIncoming("S2", "2", "通报");
    f.db.reset();
    // Another desk: a connection of the program that is not this process's.
    const QString uri = f.shared.uri();
    // The psql session names itself marrowin, so it counts as a desk of the program.
    const QByteArray otherDesk = uri.toUtf8() + "&application_name=marrowin";
    QProcess desk;
    desk.start(QStringLiteral("psql"), {QString::fromUtf8(otherDesk), QStringLiteral("-c"),
                                        QStringLiteral("select pg_sleep(30)")});
    QVERIFY(desk.waitForStarted());
    // Polls up to 100 times at 50 ms, about five seconds, until the server lists the other session
    // running pg_sleep, leaving out the probe's own backend. The restore is tried once the loop
    // ends either way.
    for (int i = 0; i < 100; ++i) {
        store::Connection probe(uri);
        Recordset others;
        others.open(QStringLiteral("select count(*) from pg_stat_activity where application_name "
                                   "= 'marrowin' and query like '%pg_sleep%' and pid <> "
                                   "pg_backend_pid()"),
                    probe);
        if (others.value(0).toInt() > 0)
            break;
        QTest::qWait(50);
    }
    try {
        restoreFrom(file, BackupScope::Documents);
        QFAIL("restored while another desk had the catalogue open");
    } catch (const DbError& e) {
        QCOMPARE(e.number(), kPermissionDenied);
    }
    // Killed and waited on, so the sleeping session ends before the catalogue is reopened.
    desk.kill();
    desk.waitForFinished();
    f.db = openCatalogue();
    // Two rows: the refused restore left in place the S2 row added after the backup.
    QCOMPARE(f.count(QStringLiteral("文件收文库")), 2);
}

// Runs the cases with a QCoreApplication and no GUI. The moc include supplies the Q_OBJECT code
// for a class declared in this .cpp.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
