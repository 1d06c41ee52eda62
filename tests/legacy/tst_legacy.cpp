// Old Jet 4.0 catalogues and backups taken in by the full restore and the transfer-in,
// driven as the main window runs them. What lands in the catalogue (read by the sqlcipher
// program) is compared value by value with what mdb-export prints for the same file;
// both are readers of their own. Bad files are made here from the good ones.

#include "app/testing.h"
#include "shell/backup/backupcommands.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/legacy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>

using app::Answer;
using app::testing::TestEnv;

namespace {

using Command = std::function<void(QWidget*, QString&)>;
using Rows = QList<QStringList>;
using Snapshot = QMap<QString, Rows>;
using Edit = std::function<void(QByteArray&)>;

QString fixture(const QString& name) {
    return QStringLiteral(MARROWIN_SOURCE_DIR "/../shared/fixtures/legacy/") + name;
}

// Comma-separated rows: quoted fields may hold commas, doubled quotes and line breaks;
// a row ends at an unquoted line break (\n or \r\n).
Rows parseCsv(const QString& text) {
    Rows rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = any = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any)
        rows << (row << field);
    return rows;
}

QString run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// mdb-export's rows of a table, its header first; dates in the ISO form.
Rows mdbExport(const QString& file, const QString& table) {
    return parseCsv(run(QStringLiteral("mdb-export"),
                        {QStringLiteral("-D"), QStringLiteral("%Y-%m-%d"), QStringLiteral("-T"),
                         QStringLiteral("%Y-%m-%d"), file, table}));
}

// The catalogue's rows of a table in their stored order, as the sqlcipher program
// prints them.
Rows catalogueRows(const QString& table) {
    const QString script = QStringLiteral("pragma key='%1';\n.mode csv\n"
                                          "select * from %2 order by rowid;\n")
                               .arg(store::databasePassword(), table);
    return parseCsv(run(QStringLiteral("sqlcipher"), {store::cataloguePath()}, script.toUtf8()));
}

Snapshot catalogueSnapshot() {
    Snapshot s;
    for (const QString& t : store::fullTableOrder())
        s.insert(t, catalogueRows(t));
    return s;
}

// What the catalogue should hold for one old value: a text date in a date column in the
// catalogue's date form, everything else as the reader prints it.
QString expectedValue(const QString& value, const store::ColumnDef& column) {
    static const QRegularExpression chinese(QStringLiteral(R"(^(\d{4})年(\d{1,2})月(\d{1,2})日$)"));
    if (column.sqlType == QStringLiteral("DATE")) {
        const auto m = chinese.match(value);
        if (m.hasMatch())
            return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                .toString(QStringLiteral("yyyy-MM-dd"));
    }
    return value;
}

// The old file's rows in the catalogue's column order, the columns found by name.
Rows expectedRows(const QString& file, const QString& table) {
    const Rows exported = mdbExport(file, table);
    if (exported.isEmpty())
        return {};
    const QStringList header = exported.first();
    const store::TableDef* def = store::tableDef(table);
    Rows rows;
    for (qsizetype r = 1; r < exported.size(); ++r) {
        QStringList row;
        for (const store::ColumnDef& c : def->columns)
            row << expectedValue(exported[r].value(header.indexOf(c.name)), c);
        rows << row;
    }
    return rows;
}

void restore(TestEnv& env, const Command& command, const QString& source) {
    QString sdest;
    env.clearMessages();
    env.choose(source);
    env.answer(Answer::Yes);
    command(nullptr, sdest);
}

// A copy of a fixture into the test's folder, changed by edit.
QString madeFrom(TestEnv& env, const QString& from, const QString& name, const Edit& edit) {
    QFile in(fixture(from));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = in.readAll();
    edit(bytes);
    const QString path = env.path(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Renames every occurrence of a name as the file spells it (UTF-16): the table or column
// of that name is then missing.
void rename(QByteArray& bytes, const QString& from, const QString& to) {
    const auto utf16 = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    bytes.replace(utf16(from), utf16(to));
}

QString script(TestEnv& env, const QString& name, const QString& body) {
    const QString path = env.path(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Clicks the progress dialog's cancel button as soon as the dialog shows.
void cancelProgressWhenShown() {
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            if (dialog && dialog->objectName() == QStringLiteral("dlgLegacyImport") &&
                dialog->isVisible()) {
                if (auto* button = dialog->findChild<QPushButton*>())
                    button->click();
                return;
            }
        }
        cancelProgressWhenShown();
    });
}

const QString kUnchanged = QStringLiteral("系统数据未作改动");

} // namespace

class TestLegacy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        store::setBackupCheckerPath(QStringLiteral(MARROWIN_BACKUPCHECK));
        store::setLegacyImporterPath(QStringLiteral(MARROWIN_LEGACYIMPORT));
        QVERIFY(QFile::exists(QStringLiteral(MARROWIN_LEGACYIMPORT)));
        QVERIFY(QFile::exists(fixture(QStringLiteral("catalogue.kwd"))));
    }

    // Every value of every table the operation covers comes across; the tables it does
    // not cover stay as they were.
    void everyValueComesAcross_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("success");
        QTest::addColumn<bool>("full");
        QTest::addColumn<Edit>("edit");
        const Edit asItIs = [](QByteArray&) {};
        for (const char* file : {"catalogue.kwd", "backup-full.mdb", "backup-documents.mdb"}) {
            // A document backup brings no account: the catalogue's own stay.
            const bool bringsAccounts = QByteArray(file) != "backup-documents.mdb";
            QTest::addRow("%s full restore", file)
                << QString::fromLatin1(file) << Command(backup::fullRestore)
                << (bringsAccounts ? QStringLiteral("数据恢复成功！")
                                   : QStringLiteral("数据恢复成功！\n备份文件中没有能登录的用户，"
                                                    "用户管理中原有的用户已保留。"))
                << true << asItIs;
            QTest::addRow("%s transfer-in", file)
                << QString::fromLatin1(file) << Command(backup::documentTransferIn)
                << QStringLiteral("文件数据更新成功！") << false << asItIs;
        }
        // 年度 and 文号 trade places in every document table: found by name, each still
        // lands in its own column.
        QTest::newRow("columns in another order")
            << QStringLiteral("backup-full.mdb") << Command(backup::fullRestore)
            << QStringLiteral("数据恢复成功！") << true << Edit([](QByteArray& b) {
                   rename(b, QStringLiteral("年度"), QStringLiteral("甲乙"));
                   rename(b, QStringLiteral("文号"), QStringLiteral("年度"));
                   rename(b, QStringLiteral("甲乙"), QStringLiteral("文号"));
               });
    }
    void everyValueComesAcross() {
        QFETCH(QString, file);
        QFETCH(Command, command);
        QFETCH(QString, success);
        QFETCH(bool, full);
        QFETCH(Edit, edit);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        // Named as no backup is: the kind is told by the content.
        const QString source = madeFrom(env, file, QStringLiteral("旧的数据.dat"), edit);
        QVERIFY(!source.isEmpty());
        const Snapshot before = catalogueSnapshot();

        restore(env, command, source);
        const QString question = (full ? QStringLiteral("系统数据将全部丢失，确认要从数据文件")
                                       : QStringLiteral("文件数据将更新，确认要从数据文件")) +
                                 source + QStringLiteral("中恢复系统数据吗？");
        QCOMPARE(env.messageTexts(), QStringList({question, success}));

        const QStringList covered = full ? store::fullTableOrder() : store::documentTableOrder();
        qsizetype compared = 0;
        for (const QString& table : store::fullTableOrder()) {
            const Rows landed = catalogueRows(table);
            if (!covered.contains(table)) {
                QCOMPARE(landed, before.value(table));
                continue;
            }
            const Rows expected = expectedRows(source, table);
            if (table == QStringLiteral("用户管理") && expected.isEmpty()) {
                QCOMPARE(landed, before.value(table));
                continue;
            }
            QCOMPARE(landed.size(), expected.size());
            for (qsizetype r = 0; r < landed.size(); ++r)
                QCOMPARE(landed[r], expected[r]);
            compared += landed.size();
        }
        QVERIFY(compared >= 160);
    }

    // Loans keep their running numbers, gaps included; the next loan follows the greatest.
    void loansKeepTheirNumbers() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        restore(env, backup::fullRestore, fixture(QStringLiteral("catalogue.kwd")));
        QCOMPARE(env.messageTexts().last(), QStringLiteral("数据恢复成功！"));
        QStringList numbers;
        for (const QStringList& row : catalogueRows(QStringLiteral("借阅记录库")))
            numbers << row.first();
        QStringList exported;
        for (const QStringList& row :
             mdbExport(fixture(QStringLiteral("catalogue.kwd")), QStringLiteral("借阅记录库"))
                 .mid(1))
            exported << row.first();
        QCOMPARE(numbers, exported);
        int greatest = 0;
        for (const QString& n : numbers)
            greatest = std::max(greatest, n.toInt());
        store::openCatalogue()->execute(
            QStringLiteral("insert into 借阅记录库 (借阅编号, 借阅人) values ('2004-0100', '王')"));
        QCOMPARE(catalogueRows(QStringLiteral("借阅记录库")).last().first(),
                 QString::number(greatest + 1));
    }

    // Bad files, each refused by the converter with its own exit code and kind; those
    // that look like Jet files are refused by the restore too, naming the file and what
    // is wrong, and the catalogue is left as it was.
    void refusals_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("documentsOnly");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        const QString full = QStringLiteral("backup-full.mdb");
        QTest::newRow("cut short")
            << full << Edit([](QByteArray& b) { b.truncate(150000); }) << false << 8 << "damaged"
            << "文件已损坏";
        QTest::newRow("cut at a page")
            << full << Edit([](QByteArray& b) { b.truncate(65536); }) << false << 8 << "damaged"
            << "文件已损坏";
        QTest::newRow("damaged catalogue page") << full << Edit([](QByteArray& b) {
            for (int i = 2 * 4096; i < 3 * 4096; ++i)
                b[i] = char(b[i] ^ 0x5a);
        }) << false << 8 << "damaged"
                                                << "文件已损坏";
        QTest::newRow("Jet 3 header")
            << full << Edit([](QByteArray& b) { b[0x14] = 0; }) << false << 6 << "jet3"
            << "Access 97";
        QTest::newRow("ACE header") << full << Edit([](QByteArray& b) {
            b.replace(4, 15, "Standard ACE DB");
            b[0x14] = 2;
        }) << false << 7 << "ace"
                                    << ".accdb";
        QTest::newRow("missing table") << full << Edit([](QByteArray& b) {
            rename(b, QStringLiteral("用户管理"), QStringLiteral("用户管甲"));
        }) << false << 9 << "missing-table"
                                       << "缺少数据表 用户管理";
        QTest::newRow("missing column") << full << Edit([](QByteArray& b) {
            rename(b, QStringLiteral("文件标题名"), QStringLiteral("文件标题甲"));
        }) << true << 10 << "missing-column"
                                        << "缺少字段 文件标题名";
        QTest::newRow("text file")
            << full << Edit([](QByteArray& b) { b = "收文流水号,年度\nS2004-1,2004\n"; }) << false
            << 5 << "not-jet"
            << "";
        QTest::newRow("SQLite file") << full << Edit([](QByteArray& b) {
            QFile f(QStringLiteral(MARROWIN_SHIPPED_DIR "/sy.mdb"));
            b = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }) << false << 5 << "not-jet"
                                     << "";
        QTest::newRow("empty file")
            << full << Edit([](QByteArray& b) { b.clear(); }) << false << 4 << "empty"
            << "";
    }
    void refusals() {
        QFETCH(QString, from);
        QFETCH(Edit, edit);
        QFETCH(bool, documentsOnly);
        QFETCH(int, exitCode);
        QFETCH(QString, kind);
        QFETCH(QString, says);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const QString bad = madeFrom(env, from, QStringLiteral("bad.mdb"), edit);
        QVERIFY(!bad.isEmpty());

        QProcess tool;
        const QString target = env.path(QStringLiteral("converted.mdb"));
        tool.start(
            QStringLiteral(MARROWIN_LEGACYIMPORT),
            QStringList(documentsOnly ? QStringList{QStringLiteral("--documents")} : QStringList{})
                << bad << target);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), exitCode);
        QVERIFY(QString::fromUtf8(tool.readAllStandardError())
                    .contains(QStringLiteral("refused\t") + kind));
        QVERIFY(!QFile::exists(target));

        if (!store::isJetFile(bad))
            return;
        const Snapshot before = catalogueSnapshot();
        restore(env,
                documentsOnly ? Command(backup::documentTransferIn) : Command(backup::fullRestore),
                bad);
        const QString said = env.messageTexts().last();
        QVERIFY2(said.contains(QDir::toNativeSeparators(bad)) && said.contains(says) &&
                     said.contains(kUnchanged),
                 qPrintable(said));
        QCOMPARE(catalogueSnapshot(), before);
    }

    // A table only the full restore needs may be missing from a file that is transferred in.
    void transferInNeedsOnlyTheDocumentTables() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        const QString file = madeFrom(
            env, QStringLiteral("backup-full.mdb"), QStringLiteral("old.mdb"), [](QByteArray& b) {
                rename(b, QStringLiteral("用户管理"), QStringLiteral("用户管甲"));
            });
        restore(env, backup::documentTransferIn, file);
        QCOMPARE(env.messageTexts().last(), QStringLiteral("文件数据更新成功！"));
        QCOMPARE(catalogueRows(QStringLiteral("文件收文库")).size(), 120);
    }

    // Columns of the old file that have no place in the catalogue are named when it ends.
    void leftBehindColumnsAreNamed() {
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        store::setLegacyImporterPath(
            script(env, QStringLiteral("reader.sh"),
                   QStringLiteral("'%1' \"$@\" && printf 'ignored\\t文件收文库\\t附注\\n"
                                  "ignored\\t用户管理\\t电话\\n'")
                       .arg(QStringLiteral(MARROWIN_LEGACYIMPORT))));
        restore(env, backup::fullRestore, fixture(QStringLiteral("catalogue.kwd")));
        store::setLegacyImporterPath(QStringLiteral(MARROWIN_LEGACYIMPORT));
        QCOMPARE(env.messageTexts().last(),
                 QStringLiteral("数据恢复成功！\n旧数据库中以下字段本系统没有，未转入："
                                "文件收文库.附注、用户管理.电话"));
    }

    // A reader that crashes or hangs, and a user who cancels: nothing changes, and the
    // private folder of the conversion goes.
    void failedOrCancelledConversionChangesNothing_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("says");
        const QString slow = QStringLiteral("printf 'table\\t文件发文库\\n'; exec sleep 30");
        QTest::newRow("crash") << QStringLiteral("kill -SEGV $$") << 0 << false
                               << QStringLiteral("异常结束");
        QTest::newRow("hang") << slow << 1000 << false << QStringLiteral("超时");
        QTest::newRow("cancel") << slow << 0 << true << QString();
    }
    void failedOrCancelledConversionChangesNothing() {
        QFETCH(QString, body);
        QFETCH(int, timeoutMs);
        QFETCH(bool, cancel);
        QFETCH(QString, says);
        TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
        store::setLegacyImporterPath(script(env, QStringLiteral("reader.sh"), body));
        store::setLegacyImportTimeout(timeoutMs);
        // The conversion's private folder goes to a temporary folder of this test's own.
        const QString temp = env.path(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        const QByteArray savedTemp = qgetenv("TMPDIR");
        const bool tempWasSet = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const Snapshot before = catalogueSnapshot();
        if (cancel)
            cancelProgressWhenShown();
        restore(env, backup::fullRestore, fixture(QStringLiteral("catalogue.kwd")));
        store::setLegacyImporterPath(QStringLiteral(MARROWIN_LEGACYIMPORT));
        store::setLegacyImportTimeout(0);
        if (tempWasSet)
            qputenv("TMPDIR", savedTemp);
        else
            qunsetenv("TMPDIR");
        if (cancel) {
            QCOMPARE(env.messageTexts().size(), 1); // the question only
        } else {
            const QString said = env.messageTexts().last();
            QVERIFY2(said.contains(says) && said.contains(kUnchanged), qPrintable(said));
        }
        QCOMPARE(catalogueSnapshot(), before);
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_MAIN(TestLegacy)
#include "tst_legacy.moc"
