#pragma once
// The providers every store and window test runs on, as Qt Test global data: the
// encrypted file, and a shared catalogue on the PostgreSQL server the test command
// starts (MARROWIN_TEST_PG, a libpq URI of its maintenance database).
//
//   void initTestCase_data() { testdb::addProviders(); }
//   void init() { testdb::skipWithoutServer(); }   // a macro: it may skip the test
//   Fixture: app::testing::TestEnv env; testdb::SharedCatalogue shared{env};

#include "app/testing.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/sqltext.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <QUrl>

namespace testdb {

inline QString serverUri() {
    return qEnvironmentVariable("MARROWIN_TEST_PG");
}

// Whether this test program runs on the table of providers.
inline bool& providersAdded() {
    static bool added = false;
    return added;
}

inline void addProviders() {
    providersAdded() = true;
    QTest::addColumn<bool>("shared");
    QTest::newRow("file") << false;
    QTest::newRow("postgresql") << true;
}

// On the row of the shared catalogue.
inline bool onServer() {
    if (!providersAdded())
        return false;
    QFETCH_GLOBAL(bool, shared);
    return shared;
}

#define skipWithoutServer()                                                                        \
    do {                                                                                           \
        if (testdb::onServer() && testdb::serverUri().isEmpty())                                   \
            QSKIP("no PostgreSQL server: MARROWIN_TEST_PG is not set (scripts/with-postgresql "    \
                  "starts one)");                                                                  \
    } while (false)

// For a test of what only the encrypted file has (its bytes, its file system rights).
#define fileOnly()                                                                                 \
    do {                                                                                           \
        if (testdb::onServer())                                                                    \
            QSKIP("the catalogue file's own behaviour: a shared catalogue has no file");           \
    } while (false)

// The URI of another database on the test server.
inline QString databaseUri(const QString& name) {
    QUrl url(serverUri());
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

// A new database holding a new shared catalogue, named in the application directory's
// settings so that the program's own connections open it; dropped at the end. On the
// file's row, or without a server, it does nothing.
class SharedCatalogue {
public:
    // wanted: a shared catalogue whatever the row (tests of several desks).
    explicit SharedCatalogue(const app::testing::TestEnv& env, bool wanted = onServer()) {
        if (!wanted || serverUri().isEmpty())
            return;
        static int counter = 0;
        name_ =
            QStringLiteral("marrowin_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        store::Connection admin(serverUri());
        admin.execute(QStringLiteral("create database %1 template %2").arg(name_, templateName()));
        uri_ = databaseUri(name_);
        QSettings settings(env.path(QStringLiteral("marrowin.ini")), QSettings::IniFormat);
        settings.setValue(QLatin1String(store::kSharedCatalogueKey), uri_);
    }
    ~SharedCatalogue() {
        if (name_.isEmpty())
            return;
        try {
            store::Connection admin(serverUri());
            admin.execute(QStringLiteral("drop database if exists %1 with (force)").arg(name_));
        } catch (...) {
        }
    }
    SharedCatalogue(const SharedCatalogue&) = delete;
    SharedCatalogue& operator=(const SharedCatalogue&) = delete;

    bool active() const { return !name_.isEmpty(); }
    QString uri() const { return uri_; }

private:
    // A catalogue made once per test process by the program's own creation, which each
    // test's database copies.
    static QString templateName() {
        static const QString name = [] {
            const QString t =
                QStringLiteral("marrowin_template_%1").arg(QCoreApplication::applicationPid());
            store::Connection admin(serverUri());
            admin.execute(QStringLiteral("drop database if exists %1 with (force)").arg(t));
            admin.execute(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                         "lc_collate 'C' lc_ctype 'C'")
                              .arg(t));
            store::createSharedCatalogue(databaseUri(t));
            return t;
        }();
        return name;
    }

    QString name_;
    QString uri_;
};

} // namespace testdb
