#pragma once
// The catalogue database: its file, its connection string and its eight tables.

#include <QList>
#include <QString>
#include <QStringList>

namespace store {

class Connection;

// "sys_kw.kwd" and "sy.mdb" in the application directory.
QString cataloguePath();
QString backupTemplatePath();
// The database password of the connection string.
QString databasePassword();
// "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Database Password=…;"
QString connectionStringFor(const QString& path);
// Built anew on every call, for the catalogue in the application directory: the shared
// catalogue's URI when the directory's settings name one, else the file's connection string.
QString catalogueConnectionString();

// The application directory's own settings file ("marrowin.ini"). Its group "Catalogue",
// key "Shared", may name a shared catalogue as a libpq URI
// ("postgresql://host/dbname?sslmode=require"); the role's password never stands there
// (~/.pgpass, a service file or PGPASSWORD give it).
QString directorySettingsPath();
inline constexpr char kSharedCatalogueKey[] = "Catalogue/Shared";
// The shared catalogue's URI, or an empty string for the file.
QString sharedCatalogueUri();

// Throws DbError (3343) when the connection's database lacks one of the eight tables.
void requireCatalogueTables(Connection& connection);
// Creates the eight tables, the uniqueness rules, the shipped rows and the first account
// in the PostgreSQL database at uri, in one transaction; a database that already holds
// any of the tables is refused and left as it was.
void createSharedCatalogue(const QString& uri);

struct ColumnDef {
    QString name;
    QString sqlType;     // SMALLINT, INTEGER, SINGLE, DOUBLE, CURRENCY, DATE, TEXT
    QString constraints; // e.g. "NOT NULL UNIQUE", "PRIMARY KEY AUTOINCREMENT"
};
struct TableDef {
    QString name;
    QList<ColumnDef> columns; // in the table's own order
};
// The eight tables, each with its columns in the design's order.
const QList<TableDef>& catalogueTables();
const TableDef* tableDef(const QString& name);
// 发文单位管理, 合同协议库, 借阅记录库, 文件发文库, 文件收文库, 选择项, 用户管理, 归档库
QStringList fullTableOrder();
// 文件发文库, 文件收文库
QStringList documentTableOrder();
// The columns a document carries into 归档库 as they are stored; its serial, filing date
// and remark are set apart.
const QStringList& columnsCarriedIntoArchive();
// Creates the eight empty tables on an open connection.
void createCatalogueTables(Connection& connection);
// A new database file holding the eight empty tables: encrypted with password, or a plain
// SQLite file when password is empty. An existing file is never touched (DbError).
void createDatabaseFile(const QString& path, const QString& password);
// Serial numbers and unit names are unique ignoring the case of the letters A-Z, as the
// filters compare them: S2026-1 beside s2026-1 is refused as a repeated serial. Other
// characters, full-width letters included, count as they are.
struct UniqueColumn {
    QString table;
    QString column;
    QString index; // the unique index that holds the rule
};
const QList<UniqueColumn>& uniqueIgnoringCase();
// Gives a catalogue the indexes of that rule where it lacks them (stored catalogues made
// before the rule, a restored file). A table that already holds two values differing only
// in case keeps them, and the case-sensitive rule it had, until they are told apart; the
// catalogue opens all the same. A file that cannot be written now is left as it is.
void applyUniqueIgnoringCase(Connection& connection);

// The rows a new catalogue ships with: the choice lists, the first user account
// (admin / admin) and a few units.
void insertShippedRows(Connection& connection);

} // namespace store
