/*
 * Decides whether an opened database may serve as a backup. refuseHeader screens the first 100
 * bytes and harden switches off what the file could run. decide then walks the engine's schema
 * table and its own table list, passing each table to refuseTable and each index to refuseIndex,
 * and runs the integrity check last. Every query goes through rows, which turns all results into
 * text, so the checks compare against strings such as "0" or "c". The first refusal found is
 * returned, and an empty text means accepted.
 */
#include "tools/backupcheck/decision.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace backupcheck {

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr size_t kHeaderBytes = 100;
// Names from the file are shown cut to this many bytes, with "…" added when longer.
constexpr size_t kShownNameBytes = 64;
// Only the engine's built-in collations; the name is upper-cased before lookup, so "nocase" passes
// too.
const std::set<std::string> kPlainCollations{"BINARY", "NOCASE", "RTRIM"};

std::string text(sqlite3_stmt* st, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    // A NULL column comes back as an empty text, so callers cannot tell NULL from ''.
    return p ? std::string(p) : std::string();
}

// Every row of sql as texts; false with the engine's text in error.
bool rows(sqlite3* db, const std::string& sql, Rows& out, std::string& error) {
    out.clear();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row.push_back(text(st, c));
        out.push_back(std::move(row));
    }
    // The loop stops at the first step that is not a row; out keeps the rows read so far, but the
    // call reports failure.
    if (rc != SQLITE_DONE)
        error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// A name from the file as a reason may show it: no control characters, not too long.
std::string shown(const std::string& name) {
    std::string out;
    for (char c : name.substr(0, kShownNameBytes))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return name.size() > kShownNameBytes ? out + "…" : out;
}

std::string bracketed(const std::string& engineText) {
    return engineText.empty() ? std::string() : "（" + engineText + "）";
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// One row of sqlite_master. rootpage comes from atoll, so a NULL or non-numeric page reads as 0.
struct Object {
    std::string type, name, table;
    long long rootpage = 0;
};

// Filled from table_list: column 2 is the kind, column 4 the without-rowid flag and column 5 the
// strict flag.
struct Listed {
    std::string type; // the engine's own kind: table, view, virtual, shadow
    bool withoutRowid = false;
    bool strict = false;
};

// A plain rowid table, as the engine itself describes it, with exactly these columns and
// none hidden or generated.
std::string refuseTable(sqlite3* db, const Object& o, const std::map<std::string, Listed>& listed,
                        const std::vector<std::string>& columns) {
    const auto it = listed.find(o.name);
    // A name missing from table_list gives an empty kind, which the third test refuses as not a
    // plain table.
    const std::string kind = it == listed.end() ? std::string() : it->second.type;
    if (o.rootpage <= 0 || kind == "virtual")
        return "数据库含有虚拟表 " + shown(o.name);
    if (kind == "shadow")
        return "数据库含有虚拟表的附属表 " + shown(o.name);
    if (kind != "table" || it->second.withoutRowid || it->second.strict)
        return "数据表 " + shown(o.name) + " 不是普通的数据表";
    Rows info;
    std::string error;
    if (!rows(db, "PRAGMA main.table_xinfo(" + quoted(o.name) + ")", info, error))
        return "数据表 " + shown(o.name) + " 无法读取" + bracketed(error);
    std::vector<std::string> names;
    for (const auto& col : info) {
        // table_xinfo's seventh column is the hidden flag; "0" is an ordinary column, and a short
        // row is refused as well.
        if (col.size() < 7 || col[6] != "0")
            return "数据表 " + shown(o.name) + " 含有隐藏或计算的字段";
        names.push_back(col[1]);
    }
    // Both order and count must match: columns {a,b} against a table (b,a) are refused.
    if (names != columns)
        return "数据表 " + shown(o.name) + " 的字段与本系统不符";
    return {};
}

// An index the engine lists for its table, over plain columns of it, with no condition
// and no collation of the file's own.
std::string refuseIndex(sqlite3* db, const Object& o) {
    Rows list;
    std::string error;
    if (!rows(db, "PRAGMA main.index_list(" + quoted(o.table) + ")", list, error))
        return "索引 " + shown(o.name) + " 无法读取" + bracketed(error);
    bool found = false;
    for (const auto& row : list) {
        // index_list gives seq, name, unique, origin and partial. Only rows naming this index
        // count, and found keeps the origin test of the last such row.
        if (row.size() < 5 || row[1] != o.name)
            continue;
        found = row[3] == "c" || row[3] == "u" || row[3] == "pk";
        if (row[4] != "0")
            return "数据库含有带条件的索引 " + shown(o.name);
    }
    if (!found || o.rootpage <= 0)
        return "数据库含有本系统不认识的索引 " + shown(o.name);
    Rows info;
    if (!rows(db, "PRAGMA main.index_xinfo(" + quoted(o.name) + ")", info, error))
        return "索引 " + shown(o.name) + " 无法读取" + bracketed(error);
    for (const auto& col : info) {
        if (col.size() < 6)
            return "索引 " + shown(o.name) + " 无法读取";
        // index_xinfo gives seqno, cid, name, desc, coll and key. A cid of -2 is an expression,
        // and -1 on a key column is the rowid. Both are refused, while the trailing non-key rowid
        // column passes.
        const bool key = col[5] == "1";
        if ((key && std::atoll(col[1].c_str()) < 0) || col[1] == "-2")
            return "数据库含有按表达式建立的索引 " + shown(o.name);
        if (!kPlainCollations.count(upper(col[4])))
            return "索引 " + shown(o.name) + " 使用了本系统不认识的排序规则";
    }
    return {};
}

} // namespace

// Columns are appended to table.columns, so a fresh Table is expected. Example: "?t3=p" gives
// required false, name t3 and columns {p}.
bool parseTable(const std::string& arg, Table& table) {
    std::string given = arg;
    table.required = true;
    if (!given.empty() && given[0] == '?') {
        table.required = false;
        given.erase(0, 1);
    }
    const auto eq = given.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    table.name = given.substr(0, eq);
    const std::string rest = given.substr(eq + 1);
    size_t start = 0;
    for (;;) {
        const auto comma = rest.find(',', start);
        const auto end = comma == std::string::npos ? rest.size() : comma;
        // An empty column is refused: "t=a,,b" and "t=a," both return false, and so does "t="
        // because the first segment is empty.
        if (end == start)
            return false;
        table.columns.push_back(rest.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !table.columns.empty();
}

std::string refuseHeader(const unsigned char* bytes, size_t size) {
    // An encrypted file (the catalogue itself) and any other kind of file stop here.
    if (size < kHeaderBytes || std::memcmp(bytes, "SQLite format 3", 16) != 0)
        return "文件不是未加密的数据库文件";
    // Bytes 18 and 19 say how the file is written: 2 is a write-ahead log, whose latest
    // changes live in another file that is not part of the backup.
    if (bytes[18] == 2 || bytes[19] == 2)
        return "数据库处于 WAL 日志模式，最近的改动在另外的文件里，不能作为备份文件";
    // Any other value in either byte, including 0, is refused.
    if (bytes[18] != 1 || bytes[19] != 1)
        return "数据库文件的格式版本不受支持";
    return {};
}

// Return codes are not looked at; each setting only narrows what reading the file may do.
void harden(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr);
}

std::string decide(sqlite3* db, const std::vector<Table>& tables) {
    std::map<std::string, const Table*> expected;
    for (const Table& t : tables)
        expected[t.name] = &t;

    Rows result;
    std::string error;
    if (!rows(db, "SELECT type, name, tbl_name, rootpage FROM main.sqlite_master", result, error))
        return "数据库结构无法读取" + bracketed(error);
    std::vector<Object> objects;
    for (const auto& row : result)
        objects.push_back({row[0], row[1], row[2], std::atoll(row[3].c_str())});

    if (!rows(db, "PRAGMA main.table_list", result, error))
        return "数据库结构无法读取" + bracketed(error);
    std::map<std::string, Listed> listed;
    for (const auto& row : result)
        if (row.size() >= 6 && row[0] == "main")
            listed[row[1]] = {row[2], row[4] != "0", row[5] != "0"};

    // Every object the engine knows, decided by what it is; nothing unknown is passed.
    std::set<std::string> present;
    for (const Object& o : objects) {
        // Triggers and views are refused by their type before any table is looked at.
        if (o.type == "trigger")
            return "数据库含有触发器 " + shown(o.name);
        if (o.type == "view")
            return "数据库含有视图 " + shown(o.name);
        if (o.type == "table") {
            std::string reason;
            // The sequence table must have exactly the columns name and seq, like any expected
            // table.
            if (o.name == "sqlite_sequence")
                reason = refuseTable(db, o, listed, {"name", "seq"});
            else if (const auto it = expected.find(o.name); it != expected.end())
                reason = refuseTable(db, o, listed, it->second->columns);
            else if (o.rootpage <= 0 || listed[o.name].type == "virtual")
                reason = "数据库含有虚拟表 " + shown(o.name);
            else if (listed[o.name].type == "shadow")
                reason = "数据库含有虚拟表的附属表 " + shown(o.name);
            else
                reason = "数据库含有本系统不认识的数据表 " + shown(o.name);
            if (!reason.empty())
                return reason;
            // Only tables that passed are recorded; the next loops use this set.
            present.insert(o.name);
            continue;
        }
        if (o.type != "index")
            return "数据库含有本系统不认识的对象 " + shown(o.name);
    }
    // Views and virtual tables the schema text did not name as such still show in the
    // engine's own list.
    for (const auto& [name, l] : listed) {
        // Everything else the engine lists for main but that was not passed above is refused, even
        // if the schema text called it something else.
        if (name == "sqlite_master" || name == "sqlite_schema" || present.count(name))
            continue;
        if (l.type == "view")
            return "数据库含有视图 " + shown(name);
        return "数据库含有本系统不认识的数据表 " + shown(name);
    }
    for (const Object& o : objects) {
        if (o.type != "index")
            continue;
        // An index must belong to an expected table that passed; an index on the sequence table is
        // refused here.
        if (!expected.count(o.table) || !present.count(o.table))
            return "数据库含有本系统不认识的索引 " + shown(o.name);
        if (std::string reason = refuseIndex(db, o); !reason.empty())
            return reason;
    }
    // Optional tables may be missing; only required ones are checked.
    for (const Table& t : tables)
        if (t.required && !present.count(t.name))
            return "缺少数据表 " + shown(t.name);

    // The integrity check runs last, after the structure has passed; it reads every page.
    if (!rows(db, "PRAGMA main.integrity_check", result, error))
        return "数据库无法检查" + bracketed(error);
    // A sound file yields exactly one row, "ok"; any other output lists problems and is refused.
    if (result.size() != 1 || result[0].empty() || result[0][0] != "ok")
        return "数据库已损坏（完整性检查未通过）";
    return {};
}

} // namespace backupcheck
