// One desk of the two-desk test: a process of its own on the shared catalogue, doing what
// the windows do on a save, a lend, an archiving batch or a restore, in steps the test
// paces through standard input ("go") and reads from standard output.
//
//   marrowin_desk URI edit SERIAL TITLE        reads the row, waits, saves a new title
//   marrowin_desk URI add TABLE COLUMN NUMBER  appends a row with the number, waits, saves
//   marrowin_desk URI archive SERIAL,… HOLDMS  waits, moves the documents in one batch,
//                                               holding the batch open HOLDMS before commit
//   marrowin_desk URI open                     keeps the catalogue open until told to end
//   marrowin_desk URI restore FILE             restores the documents from a backup file
//
// Each prints "ready" once it has read what it works on, then "saved", or "refused N
// description", and for edit what a refresh then shows ("shows TITLE").

#include "app/app.h"
#include "app/testing.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/recordset.h"
#include "store/sqltext.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void waitForGo() {
    char buffer[64];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        std::exit(3);
}

void edit(store::Connection& c, const QString& serial, const QString& title) {
    store::Recordset rs;
    rs.open(QStringLiteral("select * from 文件收文库 where 收文流水号 = ") +
                store::sqlQuote(serial),
            c);
    say(QStringLiteral("ready"));
    waitForGo();
    rs.setValue(QStringLiteral("文件标题名"), title);
    try {
        rs.update();
        say(QStringLiteral("saved"));
    } catch (const store::DbError& e) {
        say(QStringLiteral("refused %1 %2").arg(e.number()).arg(e.description()));
        rs.cancelUpdate();
        rs.requery(); // 刷新
        say(QStringLiteral("shows ") + rs.text(QStringLiteral("文件标题名")));
    }
}

void add(store::Connection& c, const QString& table, const QString& column, const QString& number) {
    store::Recordset rs;
    rs.open(QStringLiteral("select * from ") + table, c);
    rs.addNew();
    rs.setValue(column, number);
    say(QStringLiteral("ready"));
    waitForGo();
    try {
        rs.update();
        say(QStringLiteral("saved"));
    } catch (const store::DbError& e) {
        say(QStringLiteral("refused %1 %2").arg(e.number()).arg(e.description()));
    }
}

// As the archiving window moves a batch: each document appended to the archive and
// deleted from its register, all in one transaction.
void archive(store::Connection& c, const QStringList& serials, int holdMs) {
    store::Recordset source, archived;
    source.open(QStringLiteral("select * from 文件收文库 order by 收文流水号"), c);
    archived.open(QStringLiteral("select * from 归档库"), c);
    say(QStringLiteral("ready"));
    waitForGo();
    c.beginTransaction();
    try {
        for (const QString& serial : serials) {
            source.setFilter(QStringLiteral("收文流水号 = '%1'").arg(serial));
            if (source.eof())
                throw store::DbError(store::kNoCurrentRecord, QStringLiteral("没有 ") + serial);
            archived.addNew();
            archived.setValue(QStringLiteral("流水号"), source.value(QStringLiteral("收文流水号")));
            for (const QString& column : store::columnsCarriedIntoArchive())
                archived.setValue(column, source.value(column));
            archived.update();
            source.deleteCurrent();
        }
        QThread::msleep(ulong(holdMs));
        c.commit();
        say(QStringLiteral("saved"));
    } catch (const store::DbError& e) {
        c.rollback();
        say(QStringLiteral("refused %1 %2").arg(e.number()).arg(e.description()));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 3)
        return 2;
    app::testing::TestEnv env(QStringLiteral(MARROWIN_SHIPPED_DIR));
    {
        QSettings settings(store::directorySettingsPath(), QSettings::IniFormat);
        settings.setValue(QLatin1String(store::kSharedCatalogueKey), args[1]);
    }
    store::setBackupCheckerPath(QStringLiteral(MARROWIN_SHIPPED_DIR "/backupcheck"));
    const QString command = args[2];
    try {
        if (command == QLatin1String("restore")) {
            store::restoreFrom(args.value(3), store::BackupScope::Documents);
            say(QStringLiteral("saved"));
            return 0;
        }
        auto c = store::openCatalogue();
        if (command == QLatin1String("edit"))
            edit(*c, args.value(3), args.value(4));
        else if (command == QLatin1String("add"))
            add(*c, args.value(3), args.value(4), args.value(5));
        else if (command == QLatin1String("archive"))
            archive(*c, args.value(3).split(QLatin1Char(',')), args.value(4).toInt());
        else if (command == QLatin1String("open")) {
            say(QStringLiteral("ready"));
            waitForGo();
        } else
            return 2;
    } catch (const store::DbError& e) {
        say(QStringLiteral("refused %1 %2").arg(e.number()).arg(e.description()));
    }
    return 0;
}
