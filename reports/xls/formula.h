#pragma once
// Formulas of a worksheet evaluated from their parsed tokens, so that a report shows
// what its template's formulas give over the rows written into it: arithmetic, &,
// comparisons, SUM, COUNT, COUNTA, AVERAGE, MIN, MAX, ROUND, IF, LEN, TEXT (and a few
// close relatives) over cells and ranges of the same sheet. A formula using anything else
// (other sheets, names, shared or array formulas, other functions) is not evaluated: it
// keeps the value its workbook cached. The tokens come from untrusted files: every read
// is bounds-checked, recursion is bounded and the work per workbook is capped.

#include "reports/xls/workbook_p.h"

#include <QString>
#include <optional>
#include <unordered_map>

namespace xls {

struct Value {
    enum Type : uint8_t { Empty, Number, Text, Bool, Error };
    Type type = Empty;
    double number = 0; // the number, 0/1 for Bool, the error code for Error
    QString text;

    static Value ofNumber(double v);
    static Value ofText(const QString& t);
    static Value ofBool(bool b);
    static Value ofError(uint8_t code);
};

QString errorText(uint8_t code);

class Evaluator {
public:
    Evaluator(const CellTable& table, const Sst& sst, bool date1904,
              const std::vector<QString>& formatOfXf);
    // The current value of any cell: a formula's fresh result where it can be evaluated,
    // its cached one otherwise.
    Value value(uint32_t key);
    // A formula cell's fresh result; nullopt when it cannot be evaluated.
    std::optional<Value> evaluate(uint32_t key);

private:
    struct State;
    const CellTable& table_;
    const Sst& sst_;
    bool date1904_;
    const std::vector<QString>& formats_;
    std::unordered_map<uint32_t, std::optional<Value>> done_;
    std::unordered_map<uint32_t, bool> busy_;
    int depth_ = 0;
    long long budget_ = 4'000'000; // cell visits and tokens for the whole sheet

    friend struct FormulaRun;
};

// The value a cell record holds as read (a formula: its cached result).
Value storedValue(const Cell& c, const Sst& sst);
// A formula cell's records rebuilt with a new cached result; both set the flags that make
// spreadsheet programs calculate the formula again when they open the file.
QByteArray formulaWithResult(const QByteArray& raw, const Value& v);
QByteArray formulaMarkedForRecalc(const QByteArray& raw);

} // namespace xls
