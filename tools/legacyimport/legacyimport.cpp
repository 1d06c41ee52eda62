// legacyimport [--documents] SOURCE TARGET
//
// Turns an old catalogue or backup kept as a Jet 4.0 database (read with libmdb) into
// TARGET, a plain backup file of ours: the eight tables of the backup template, filled
// with the rows of SOURCE. Columns are matched by name; columns the catalogue does not
// know are left behind and named. With --documents only the two document tables are
// needed and filled (the document transfer-in); the other tables stay empty.
//
// SOURCE is untrusted: the process limits its own memory and processor time, and the
// program that runs it bounds the wall-clock time and treats a crash as a refusal.
//
// stdout, one line each, tab-separated:
//   table NAME            a table is being read
//   rows NAME COUNT       the table is written
//   ignored TABLE COLUMN  a column of SOURCE that has no place in the catalogue
//   ok                    TARGET is complete
// A refusal writes one line "refused KIND [TABLE [COLUMN [DETAIL]]]" on stderr, exits
// with the kind's own code (see exitCode) and leaves no TARGET behind. TARGET is never
// replaced: it must not exist, and it is created readable by its owner only.

#include "store/catalogue.h"
#include "store/error.h"

#include <mdbtools.h>
#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The exit codes of the refusals; the program that runs this tool reads them.
enum ExitCode {
    kOk = 0,
    kUsage = 2,
    kUnreadable = 3,     // SOURCE cannot be opened for reading
    kEmpty = 4,          // SOURCE holds no bytes
    kNotJet = 5,         // SOURCE is no Jet database
    kJet3 = 6,           // an Access 97 (Jet 3) file
    kAce = 7,            // an Access 2007 or later (.accdb, ACE) file
    kDamaged = 8,        // the reader cannot make sense of SOURCE
    kMissingTable = 9,   // a table the operation needs is not in SOURCE
    kMissingColumn = 10, // a column the catalogue needs is not in a table of SOURCE
    kBadValue = 11,      // a value that cannot come across whole
    kTargetFailed = 12,  // TARGET cannot be written
};

// Memory and processor time this process may use at most: far above what a real
// catalogue needs, far below what would hurt the desktop.
constexpr rlim_t kMemoryLimit = rlim_t(2) << 30;
constexpr rlim_t kCpuSeconds = 300;
// The longest text a single value may convert to (bytes of UTF-8); a Memo longer than
// this is refused rather than cut.
constexpr size_t kTextLimit = size_t(4) << 20;

struct Refusal {
    ExitCode code;
    std::string kind;
    std::vector<std::string> details;
};

[[noreturn]] void refuse(ExitCode code, const char* kind, std::vector<std::string> details = {}) {
    throw Refusal{code, kind, std::move(details)};
}

void limitResources() {
    const rlimit memory{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_AS, &memory);
    const rlimit cpu{kCpuSeconds, kCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

// The kind of SOURCE by its first bytes: a Jet file begins with 00 01 00 00, then
// "Standard Jet DB" (Jet 3 and 4) or "Standard ACE DB", and keeps its version at 0x14.
void checkHeader(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        refuse(kUnreadable, "unreadable");
    unsigned char header[0x20] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto got = in.gcount();
    if (got == 0)
        refuse(kEmpty, "empty");
    static const unsigned char lead[4] = {0x00, 0x01, 0x00, 0x00};
    const bool jet = got >= 0x15 && std::memcmp(header, lead, 4) == 0 &&
                     std::memcmp(header + 4, "Standard Jet DB", 15) == 0;
    const bool ace = got >= 0x15 && std::memcmp(header, lead, 4) == 0 &&
                     std::memcmp(header + 4, "Standard ACE DB", 15) == 0;
    if (ace)
        refuse(kAce, "ace");
    if (!jet)
        refuse(kNotJet, "not-jet");
    if (header[0x14] == MDB_VER_JET3)
        refuse(kJet3, "jet3");
    if (header[0x14] != MDB_VER_JET4)
        refuse(kAce, "ace");
    // Jet 4.0 files are whole pages of 4096 bytes; anything else was cut short.
    in.clear();
    in.seekg(0, std::ios::end);
    if (std::streamoff(in.tellg()) % 4096 != 0)
        refuse(kDamaged, "damaged");
}

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// "2004年3月5日", "2004-3-5", "2004/03/05" as yyyy-MM-dd; nullopt for anything else.
std::optional<std::string> isoDate(const char* text) {
    const char* p = text;
    while (*p == ' ')
        ++p;
    auto number = [&p](int maxDigits, int& value) {
        int n = 0;
        value = 0;
        while (n < maxDigits && *p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            ++p;
            ++n;
        }
        return n;
    };
    auto separator = [&p](const char* word) {
        const size_t n = std::strlen(word);
        if (std::strncmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    };
    int y, m, d;
    if (number(4, y) != 4)
        return std::nullopt;
    bool chinese = false;
    if (separator("年"))
        chinese = true;
    else if (!separator("-") && !separator("/") && !separator("."))
        return std::nullopt;
    if (number(2, m) == 0)
        return std::nullopt;
    if (chinese ? !separator("月") : !(separator("-") || separator("/") || separator(".")))
        return std::nullopt;
    if (number(2, d) == 0)
        return std::nullopt;
    if (chinese && !separator("日"))
        return std::nullopt;
    while (*p == ' ')
        ++p;
    if (*p)
        return std::nullopt;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1] || (m == 2 && d == 29 && !leap))
        return std::nullopt;
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
    return std::string(out);
}

// A number as its shortest text that reads back the same ("12", "1.5").
std::string numberText(double v) {
    char out[40];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(out, sizeof out, "%.0f", v);
        return out;
    }
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(out, sizeof out, "%.*g", precision, v);
        if (std::strtod(out, nullptr) == v)
            break;
    }
    return out;
}

// What our column holds.
enum class Kind { Text, Date, Integer, Real };

Kind kindOf(const store::ColumnDef& c) {
    const QString t = c.sqlType.toUpper();
    if (t == QStringLiteral("DATE"))
        return Kind::Date;
    if (t == QStringLiteral("INTEGER") || t == QStringLiteral("SMALLINT"))
        return Kind::Integer;
    if (t == QStringLiteral("SINGLE") || t == QStringLiteral("DOUBLE") ||
        t == QStringLiteral("CURRENCY"))
        return Kind::Real;
    return Kind::Text;
}

// One value read from SOURCE, before it meets our column.
struct Value {
    enum { Null, Text, Number, Date } type = Null;
    std::string text;  // Text; Date as yyyy-MM-dd
    double number = 0; // Number
};

class Source {
public:
    explicit Source(const char* path) {
        mdb_ = mdb_open(path, MDB_NOFLAGS);
        if (!mdb_)
            refuse(kDamaged, "damaged");
        if (mdb_->f->jet_version == MDB_VER_JET3)
            refuse(kJet3, "jet3");
        if (mdb_->f->jet_version != MDB_VER_JET4)
            refuse(kAce, "ace");
        mdb_set_bind_size(mdb_, kTextLimit + 1);
        if (!mdb_read_catalog(mdb_, MDB_TABLE))
            refuse(kDamaged, "damaged");
    }
    ~Source() {
        for (auto& [name, table] : tables_)
            mdb_free_tabledef(table);
        if (mdb_)
            mdb_close(mdb_);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    MdbHandle* handle() const { return mdb_; }

    // The user table of that name, its columns read; nullptr when SOURCE has none.
    MdbTableDef* table(const std::string& name) {
        if (auto it = tables_.find(name); it != tables_.end())
            return it->second;
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry) ||
                name != entry->object_name)
                continue;
            MdbTableDef* table = mdb_read_table(entry);
            if (!table || !mdb_read_columns(table))
                refuse(kDamaged, "damaged", {name});
            tables_[name] = table;
            return table;
        }
        return nullptr;
    }

private:
    MdbHandle* mdb_ = nullptr;
    std::map<std::string, MdbTableDef*> tables_;
};

std::string columnName(MdbTableDef* table, unsigned i) {
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->name;
}

// Where each of our columns is found in the source table (its index there), and the
// source's columns we leave behind.
struct Mapping {
    const store::TableDef* ours = nullptr;
    MdbTableDef* source = nullptr;
    std::vector<unsigned> sourceIndex;
    std::vector<Kind> kinds;
    std::vector<std::string> ignored;
};

Mapping mapTable(Source& source, const store::TableDef& ours) {
    const std::string name = ours.name.toStdString();
    Mapping m;
    m.ours = &ours;
    m.source = source.table(name);
    if (!m.source)
        refuse(kMissingTable, "missing-table", {name});
    std::vector<bool> used(m.source->num_cols, false);
    for (const store::ColumnDef& c : ours.columns) {
        const std::string wanted = c.name.toStdString();
        bool found = false;
        for (unsigned i = 0; i < m.source->num_cols && !found; ++i) {
            if (columnName(m.source, i) == wanted) {
                m.sourceIndex.push_back(i);
                used[i] = found = true;
            }
        }
        if (!found)
            refuse(kMissingColumn, "missing-column", {name, wanted});
        m.kinds.push_back(kindOf(c));
    }
    for (unsigned i = 0; i < m.source->num_cols; ++i)
        if (!used[i])
            m.ignored.push_back(columnName(m.source, i));
    return m;
}

// The value of one column of the row libmdb has just fetched (its page is in pg_buf).
// v is reused from row to row, so its text keeps the memory it had.
void readValue(MdbHandle* mdb, MdbColumn* col, const MdbField& field, Value& v) {
    v.type = Value::Null;
    if (col->col_type == MDB_BOOL) {
        // A yes/no column keeps its value in the null mask: set means yes.
        v.type = Value::Number;
        v.number = field.is_null ? 0 : 1;
        return;
    }
    if (field.is_null)
        return;
    auto* page = mdb->pg_buf;
    switch (col->col_type) {
    case MDB_BYTE:
        v.type = Value::Number;
        v.number = mdb_get_byte(page, field.start);
        return;
    case MDB_INT:
        v.type = Value::Number;
        v.number = static_cast<short>(mdb_get_int16(page, field.start));
        return;
    case MDB_LONGINT:
        v.type = Value::Number;
        v.number = static_cast<int32_t>(mdb_get_int32(page, field.start));
        return;
    case MDB_FLOAT:
        v.type = Value::Number;
        v.number = mdb_get_single(page, field.start);
        return;
    case MDB_DOUBLE:
        v.type = Value::Number;
        v.number = mdb_get_double(page, field.start);
        return;
    case MDB_DATETIME: {
        const double days = mdb_get_double(page, field.start);
        if (!(days >= 0.0 && days <= 1e6))
            refuse(kBadValue, "bad-date");
        struct tm t {};
        mdb_date_to_tm(days, &t);
        char out[48];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        v.type = Value::Date;
        v.text.assign(out);
        return;
    }
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_MONEY:
    case MDB_NUMERIC:
    case MDB_REPID: {
        char* s = col->col_type == MDB_NUMERIC
                      ? mdb_numeric_to_string(mdb, field.start, col->col_scale, col->col_prec)
                      : mdb_col_to_string(mdb, page, field.start, col->col_type, field.siz);
        if (!s)
            refuse(kDamaged, "damaged");
        v.text.assign(s);
        g_free(s);
        // A memo whose pages cannot be read comes back empty: a damaged file, not an
        // empty remark.
        if (col->col_type == MDB_MEMO && v.text.empty() && field.siz >= MDB_MEMO_OVERHEAD &&
            (mdb_get_int32(page, field.start) & 0x3fffffff) != 0)
            refuse(kDamaged, "damaged");
        if (v.text.size() >= kTextLimit)
            refuse(kBadValue, "too-long");
        if (col->col_type == MDB_MONEY || col->col_type == MDB_NUMERIC) {
            v.type = Value::Number;
            v.number = std::strtod(v.text.c_str(), nullptr);
        } else {
            v.type = Value::Text;
        }
        return;
    }
    default:
        // Binary and OLE columns have no place in the catalogue's columns.
        refuse(kBadValue, "unsupported-kind");
    }
}

class Target {
public:
    explicit Target(const char* path) : path_(path) {
        try {
            store::createDatabaseFile(QString::fromLocal8Bit(path), QString());
        } catch (const store::DbError& e) {
            refuse(kTargetFailed, "target", {e.description().toStdString()});
        }
        created_ = true;
        if (sqlite3_open_v2(path, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            fail();
        // A fresh private file needs no journal: a failure removes it whole.
        exec("pragma journal_mode = off");
        exec("pragma synchronous = off");
        // Room for the whole of a large catalogue's indexes: no page is written twice.
        exec("pragma cache_size = -131072");
        exec("begin");
    }
    ~Target() {
        if (db_)
            sqlite3_close(db_);
        if (created_ && !done_)
            std::remove(path_.c_str());
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            fail();
        return st;
    }
    void finish() {
        exec("commit");
        if (sqlite3_close(db_) != SQLITE_OK)
            fail();
        db_ = nullptr;
        done_ = true;
    }
    std::string error() const { return db_ ? sqlite3_errmsg(db_) : std::string(); }
    [[noreturn]] void fail() const { refuse(kTargetFailed, "target", {error()}); }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
    bool created_ = false;
    bool done_ = false;
};

// Binds v as our column of that kind holds it. What is bound stays in v until the row
// is written, so the engine need not copy it.
void bindValue(sqlite3_stmt* st, int slot, Kind kind, Value& v) {
    const auto bindText = [&] {
        sqlite3_bind_text(st, slot, v.text.data(), int(v.text.size()), SQLITE_STATIC);
    };
    switch (v.type) {
    case Value::Null:
        sqlite3_bind_null(st, slot);
        return;
    case Value::Date:
        // A date in a text column keeps the catalogue's date form as well.
        bindText();
        return;
    case Value::Number:
        if (kind == Kind::Text || kind == Kind::Date) {
            v.text = numberText(v.number);
            bindText();
        } else if (kind == Kind::Integer && v.number == std::floor(v.number) &&
                   std::fabs(v.number) < 9e15) {
            sqlite3_bind_int64(st, slot, sqlite3_int64(v.number));
        } else {
            // 1.5 copies stay 1.5: nothing is rounded away.
            sqlite3_bind_double(st, slot, v.number);
        }
        return;
    case Value::Text:
        if (kind == Kind::Date) {
            if (auto iso = isoDate(v.text.c_str()))
                v.text = *iso;
        } else if (kind == Kind::Integer || kind == Kind::Real) {
            // A number kept as text becomes the number; other text stays as it is.
            char* end = nullptr;
            const double n = std::strtod(v.text.c_str(), &end);
            if (!v.text.empty() && end && *end == '\0' && std::isfinite(n)) {
                v.type = Value::Number;
                v.number = n;
                bindValue(st, slot, kind, v);
                return;
            }
        }
        bindText();
        return;
    }
}

std::string insertSql(const store::TableDef& t) {
    std::string names, marks;
    for (const store::ColumnDef& c : t.columns) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += "\"" + c.name.toStdString() + "\"";
        marks += "?";
    }
    return "insert into \"" + t.name.toStdString() + "\" (" + names + ") values (" + marks + ")";
}

void copyTable(Source& source, Target& target, const Mapping& m) {
    const std::string name = m.ours->name.toStdString();
    say("table\t" + name);
    MdbHandle* mdb = source.handle();
    MdbTableDef* table = m.source;
    sqlite3_stmt* st = target.prepare(insertSql(*m.ours));
    std::vector<MdbField> fields(table->num_cols);
    std::vector<const MdbField*> byColumn(table->num_cols);
    std::vector<Value> values(m.sourceIndex.size());
    long long rows = 0;
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        // The fetched row is cracked once more for what libmdb's own binding does not
        // tell: a null apart from an empty text.
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0 ||
            mdb_crack_row(table, start & 0x1fff, size, fields.data()) < 0)
            refuse(kDamaged, "damaged", {name});
        std::fill(byColumn.begin(), byColumn.end(), nullptr);
        for (unsigned i = 0; i < table->num_cols; ++i)
            if (fields[i].colnum >= 0 && unsigned(fields[i].colnum) < table->num_cols)
                byColumn[fields[i].colnum] = &fields[i];
        for (size_t k = 0; k < m.sourceIndex.size(); ++k) {
            const unsigned i = m.sourceIndex[k];
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            Value& v = values[k];
            v.type = Value::Null;
            if (byColumn[i]) {
                try {
                    readValue(mdb, col, *byColumn[i], v);
                } catch (Refusal& r) {
                    r.details = {name, col->name, std::to_string(rows + 1)};
                    throw;
                }
            }
            bindValue(st, int(k) + 1, m.kinds[k], v);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            const std::string why = target.error();
            sqlite3_finalize(st);
            refuse(kBadValue, "rejected-row", {name, "", std::to_string(rows + 1), why});
        }
        sqlite3_reset(st);
        ++rows;
    }
    sqlite3_finalize(st);
    // The reader ends a table quietly at a page it cannot read; the table's own count
    // tells a file cut short from a whole one.
    if (rows < (long long)table->num_rows)
        refuse(kDamaged, "damaged", {name});
    say("rows\t" + name + "\t" + std::to_string(rows));
}

int run(bool documentsOnly, const char* sourcePath, const char* targetPath) {
    checkHeader(sourcePath);
    Source source(sourcePath);
    const QStringList needed =
        documentsOnly ? store::documentTableOrder() : store::fullTableOrder();
    // Every table and column is looked at before anything is written.
    std::vector<Mapping> mappings;
    for (const QString& name : needed)
        mappings.push_back(mapTable(source, *store::tableDef(name)));
    Target target(targetPath);
    for (const Mapping& m : mappings)
        copyTable(source, target, m);
    target.finish();
    for (const Mapping& m : mappings)
        for (const std::string& column : m.ignored)
            say("ignored\t" + m.ours->name.toStdString() + "\t" + column);
    say("ok");
    return kOk;
}

} // namespace

int main(int argc, char** argv) {
    limitResources();
    umask(077);
    QCoreApplication application(argc, argv);
    bool documentsOnly = false;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--documents") == 0)
            documentsOnly = true;
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2) {
        std::fputs("usage: legacyimport [--documents] SOURCE TARGET\n", stderr);
        return kUsage;
    }
    try {
        return run(documentsOnly, paths[0], paths[1]);
    } catch (const Refusal& r) {
        std::string line = "refused\t" + r.kind;
        for (const std::string& d : r.details)
            line += "\t" + d;
        std::fprintf(stderr, "%s\n", line.c_str());
        return r.code;
    } catch (const std::bad_alloc&) {
        std::fputs("refused\tmemory\n", stderr);
        return kDamaged;
    }
}
