/*
 * Holds the catalogue's eight-table design and the SQL and connection strings built from it.
 * buildTables is run once into a static list that every other function reads. createTableSql turns
 * each table into one "create table" statement, which createCatalogueTables runs on an open
 * connection and createDatabaseFile hands to a new file. uniqueIgnoringCase picks out the UNIQUE
 * columns, and applyUniqueIgnoringCase adds the missing case-insensitive indexes for them.
 * insertShippedRows fills the choice lists, the first account and the units in one transaction.
 */
#include "store/catalogue.h"

#include "app/app.h"
#include "store/connection.h"
#include "store/engine_p.h"
#include "store/error.h"
#include "store/sqltext.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlcipher/sqlite3.h>

namespace store {

namespace {

const QString kCatalogueFile = QStringLiteral("sys_kw.kwd");
const QString kTemplateFile = QStringLiteral("sy.mdb");

// The three document tables (文件发文库, 文件收文库, 归档库) share these 17 columns. They differ only in the
// name of the first, the serial, which alone is NOT NULL UNIQUE.
QList<ColumnDef> documentColumns(const QString& serial) {
    const QString text = QStringLiteral("TEXT");
    const QString date = QStringLiteral("DATE");
    return {
        {serial, text, QStringLiteral("NOT NULL UNIQUE")},
        {QStringLiteral("年度"), text, {}},
        {QStringLiteral("责任者"), text, {}},
        {QStringLiteral("文号"), text, {}},
        {QStringLiteral("文件标题名"), text, {}},
        {QStringLiteral("发文时间"), date, {}},
        {QStringLiteral("文件页数"), text, {}},
        {QStringLiteral("保管期限"), text, {}},
        {QStringLiteral("密级"), text, {}},
        {QStringLiteral("全宗号"), text, {}},
        {QStringLiteral("案卷目录号"), text, {}},
        {QStringLiteral("案卷号"), text, {}},
        {QStringLiteral("分卷号"), text, {}},
        {QStringLiteral("装订页号"), text, {}},
        {QStringLiteral("卷内件号"), text, {}},
        {QStringLiteral("归档时间"), date, {}},
        {QStringLiteral("备注"), text, {}},
    };
}

// The list order here matches fullTableOrder. An empty constraints field ({}) adds nothing to a
// column's definition in createTableSql.
QList<TableDef> buildTables() {
    const QString text = QStringLiteral("TEXT");
    const QString date = QStringLiteral("DATE");
    const QString unique = QStringLiteral("NOT NULL UNIQUE");
    return {
        {QStringLiteral("发文单位管理"),
         {{QStringLiteral("发文单位"), text, unique}, {QStringLiteral("单位编码"), text, {}}}},
        {QStringLiteral("合同协议库"),
         {{QStringLiteral("合同流水号"), text, unique},
          {QStringLiteral("合同编号"), text, {}},
          {QStringLiteral("装盒号"), text, {}},
          {QStringLiteral("名称"), text, {}},
          {QStringLiteral("甲方"), text, {}},
          {QStringLiteral("乙方"), text, {}},
          {QStringLiteral("签订日期"), text, {}},
          {QStringLiteral("入档时间"), date, {}},
          {QStringLiteral("备注"), text, {}}}},
        {QStringLiteral("借阅记录库"),
         {{QStringLiteral("流水号"), QStringLiteral("INTEGER"),
           QStringLiteral("PRIMARY KEY AUTOINCREMENT")},
          {QStringLiteral("借阅编号"), text, {}},
          {QStringLiteral("文件资料编号"), text, {}},
          {QStringLiteral("文件资料名"), text, {}},
          {QStringLiteral("数量"), QStringLiteral("INTEGER"), {}},
          {QStringLiteral("借阅人"), text, {}},
          {QStringLiteral("经办人"), text, {}},
          {QStringLiteral("借阅时间"), date, {}},
          {QStringLiteral("归还时间"), date, {}},
          {QStringLiteral("状态"), text, {}},
          {QStringLiteral("备注"), text, {}}}},
        {QStringLiteral("文件发文库"), documentColumns(QStringLiteral("发文流水号"))},
        {QStringLiteral("文件收文库"), documentColumns(QStringLiteral("收文流水号"))},
        {QStringLiteral("选择项"),
         {{QStringLiteral("保管期限"), text, {}}, {QStringLiteral("密级"), text, {}}}},
        {QStringLiteral("用户管理"),
         {{QStringLiteral("用户名"), text, {}}, {QStringLiteral("密码"), text, {}}}},
        {QStringLiteral("归档库"), documentColumns(QStringLiteral("流水号"))},
    };
}

// Each column becomes "name type", plus " constraints" when there are any. For example, {发文单位,
// TEXT, NOT NULL UNIQUE} gives "发文单位 TEXT NOT NULL UNIQUE". Definitions are joined with ", ", and
// names are not quoted.
QString createTableSql(const TableDef& table) {
    QStringList columns;
    for (const ColumnDef& column : table.columns) {
        QString def = column.name + QLatin1Char(' ') + column.sqlType;
        if (!column.constraints.isEmpty())
            def += QLatin1Char(' ') + column.constraints;
        columns << def;
    }
    return QStringLiteral("create table %1 (%2)")
        .arg(table.name, columns.join(QStringLiteral(", ")));
}

// The path as it stands in a connection string: as it is, unless it holds what would end
// or change the value (";", a quote, blanks at either end); then in double quotes.
QString dataSourceValue(const QString& path) {
    // For example, "/d/a;b.kwd" comes back as "\"/d/a;b.kwd\"". A path starting with '"' has each
    // quote doubled inside the added quotes. A path like a"b, with its quote inside, passes
    // unchanged.
    const bool plain = !path.contains(QLatin1Char(';')) && !path.startsWith(QLatin1Char('"')) &&
                       !path.startsWith(QLatin1Char('\'')) && path.trimmed() == path;
    if (plain)
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString cataloguePath() {
    return app::appPath(kCatalogueFile);
}
QString backupTemplatePath() {
    return app::appPath(kTemplateFile);
}
QString databasePassword() {
    return QStringLiteral("蓝湖--mq--1987");
}

// The path goes through dataSourceValue so that a ';' in it cannot end the Data Source value
// early. The string always ends with ';'.
QString connectionStringFor(const QString& path) {
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") + dataSourceValue(path) +
           QStringLiteral(";Jet OLEDB:Database Password=") + databasePassword() + QLatin1Char(';');
}

QString catalogueConnectionString() {
    return connectionStringFor(cataloguePath());
}

const QList<TableDef>& catalogueTables() {
    // Built on the first call only. tableDef hands out pointers into this list, and those pointers
    // stay valid for the rest of the process.
    static const QList<TableDef> tables = buildTables();
    return tables;
}

const TableDef* tableDef(const QString& name) {
    // Linear search with an exact, case-sensitive name match; an unknown name gives nullptr.
    for (const TableDef& table : catalogueTables())
        if (table.name == name)
            return &table;
    return nullptr;
}

QStringList fullTableOrder() {
    // Kept as a separate list, so it must be changed together with buildTables when a table is
    // added or renamed.
    return {QStringLiteral("发文单位管理"), QStringLiteral("合同协议库"),
            QStringLiteral("借阅记录库"),   QStringLiteral("文件发文库"),
            QStringLiteral("文件收文库"),   QStringLiteral("选择项"),
            QStringLiteral("用户管理"),     QStringLiteral("归档库")};
}

QStringList documentTableOrder() {
    return {QStringLiteral("文件发文库"), QStringLiteral("文件收文库")};
}

void createCatalogueTables(Connection& connection) {
    // One statement per table, in catalogue order, with no transaction opened here.
    for (const TableDef& table : catalogueTables())
        connection.execute(createTableSql(table));
}

void createDatabaseFile(const QString& path, const QString& password) {
    QStringList statements;
    for (const TableDef& table : catalogueTables())
        statements << createTableSql(table);
    // Writes the same statements as createCatalogueTables; the password is passed as its UTF-8
    // bytes.
    detail::writeNewDatabase(path, password.toUtf8(), statements);
}

const QList<UniqueColumn>& uniqueIgnoringCase() {
    // Takes every column whose constraints contain "UNIQUE", which are the five serial or unit
    // columns. The 借阅记录库 key is PRIMARY KEY without UNIQUE, so it is left out. Each index is named
    // table_column_nocase, for example 归档库_流水号_nocase.
    static const QList<UniqueColumn> columns = [] {
        QList<UniqueColumn> out;
        for (const TableDef& table : catalogueTables())
            for (const ColumnDef& column : table.columns)
                if (column.constraints.contains(QStringLiteral("UNIQUE")))
                    out.append(
                        {table.name, column.name,
                         table.name + QLatin1Char('_') + column.name + QStringLiteral("_nocase")});
        return out;
    }();
    return columns;
}

void applyUniqueIgnoringCase(Connection& connection) {
    sqlite3* db = connection.handle();
    // Without an engine handle, nothing is done.
    if (!db)
        return;
    // Indexes a file could not take (values that differ only in case) are not tried again
    // by this process: building one reads the whole table.
    static QSet<QString> refused;
    // sqlite_master lists tables and indexes together, so this one set answers both whether the
    // index exists and whether its table does. If the query cannot be prepared, the function
    // returns and creates nothing.
    QSet<QString> present;
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "select name, type from sqlite_master", -1, &stmt, nullptr) !=
            SQLITE_OK)
            return;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            present.insert(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        sqlite3_finalize(stmt);
    }
    for (const UniqueColumn& u : uniqueIgnoringCase()) {
        // The key pairs the file's path with the index name, so a refusal only covers that one
        // file.
        const QString key = connection.path() + QLatin1Char('\n') + u.index;
        if (present.contains(u.index) || !present.contains(u.table) || refused.contains(key))
            continue;
        try {
            connection.execute(QStringLiteral("create unique index if not exists \"%1\" on "
                                              "\"%2\" (\"%3\" collate nocase)")
                                   .arg(u.index, u.table, u.column));
        } catch (const DbError& e) {
            // Only kEngineFailure is remembered; any other DbError is dropped and retried on the
            // next call. Since every DbError is caught, the caller goes on either way.
            if (e.number() == kEngineFailure)
                refused.insert(key);
        }
    }
}

void insertShippedRows(Connection& connection) {
    const QList<QPair<QString, QString>> choices = {
        {QStringLiteral("永久"), QStringLiteral("公开")},
        {QStringLiteral("长期"), QStringLiteral("内部")},
        {QStringLiteral("短期"), QStringLiteral("秘密")},
        {QStringLiteral("30年"), QStringLiteral("机密")},
        {QStringLiteral("10年"), QStringLiteral("绝密")},
    };
    const QList<QPair<QString, QString>> units = {
        {QStringLiteral("办公室"), QStringLiteral("01")},
        {QStringLiteral("人事科"), QStringLiteral("02")},
        {QStringLiteral("财务科"), QStringLiteral("03")},
        {QStringLiteral("档案室"), QStringLiteral("04")},
        {QStringLiteral("业务科"), QStringLiteral("05")},
    };
    // All eleven rows (five choice pairs, one account, five units) go in together. On any
    // exception they are rolled back and the exception is rethrown.
    connection.beginTransaction();
    try {
        for (const auto& [period, level] : choices)
            connection.execute(QStringLiteral("insert into 选择项 (保管期限, 密级) values (%1, %2)")
                                   .arg(sqlQuote(period), sqlQuote(level)));
        connection.execute(
            QStringLiteral("insert into 用户管理 (用户名, 密码) values ('admin', 'admin')"));
        for (const auto& [unit, code] : units)
            connection.execute(
                QStringLiteral("insert into 发文单位管理 (发文单位, 单位编码) values (%1, %2)")
                    .arg(sqlQuote(unit), sqlQuote(code)));
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace store
