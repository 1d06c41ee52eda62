/*
 * Computes the values of a sheet's formula cells from their stored token streams, and rewrites a
 * formula cell's records to hold a new cached result. Evaluator::value looks a cell up. Formula
 * cells go through evaluate, which runs a FormulaRun over the tokens. When a formula cannot be
 * run, the record's cached result, decoded by storedValue, is used instead. Reference tokens call
 * back into Evaluator::value, so formulas evaluate their inputs recursively. done_ stores each
 * run's outcome, busy_ and depth_ stop circles and deep chains, and budget_ caps the total work of
 * the whole Evaluator. formulaWithResult and formulaMarkedForRecalc write results back and flag
 * the cell for recalculation.
 */
#include "reports/xls/formula.h"
#include "reports/xls/numberformat.h"

#include <cmath>

namespace xls {

using namespace bytes;

namespace {

// Cell error codes, spelled by errorText as #NULL!, #DIV/0!, #VALUE!, #REF! and #NUM!.
constexpr uint8_t errNull = 0x00, errDiv0 = 0x07, errValue = 0x0F, errRef = 0x17, errNum = 0x24;
constexpr int maxDepth = 48;        // formulas waiting on formulas
constexpr size_t maxStack = 256;    // operands of one formula
constexpr int maxResultText = 4000; // longer results would need a CONTINUE: left cached

// Decodes a 32-bit RK number. With bit 1 set, the upper 30 bits are a signed integer, taken by an
// arithmetic shift. Otherwise they are the top 30 bits of a double whose remaining bits are zero.
// Bit 0 then divides by 100: 502 (125 << 2 | 2) gives 125, and 503 gives 1.25.
double rkValue(uint32_t rk) {
    double v;
    if (rk & 0x02) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

// The functions this evaluator implements; a formula that uses any other one is not evaluated and
// keeps its cached result.
enum class Fn {
    Count,
    If,
    Sum,
    Average,
    Min,
    Max,
    Abs,
    Int,
    Round,
    Len,
    And,
    Or,
    Not,
    Text,
    CountA,
    Concatenate
};

// Pairs a function with the way its call token must supply the arguments.
struct FnInfo {
    Fn fn;
    int fixedArgs; // the argument count of the fixed-argument token; -1 for variable ones
};

// Maps the function index of a call token to its Fn. Unknown indexes give nullopt, which makes run
// give up on the formula. Entries with fixedArgs -1 are accepted only from the variable-argument
// call token.
std::optional<FnInfo> function(uint16_t index) {
    switch (index) {
    case 0:
        return FnInfo{Fn::Count, -1};
    case 1:
        return FnInfo{Fn::If, -1};
    case 4:
        return FnInfo{Fn::Sum, -1};
    case 5:
        return FnInfo{Fn::Average, -1};
    case 6:
        return FnInfo{Fn::Min, -1};
    case 7:
        return FnInfo{Fn::Max, -1};
    case 24:
        return FnInfo{Fn::Abs, 1};
    case 25:
        return FnInfo{Fn::Int, 1};
    case 27:
        return FnInfo{Fn::Round, 2};
    case 32:
        return FnInfo{Fn::Len, 1};
    case 36:
        return FnInfo{Fn::And, -1};
    case 37:
        return FnInfo{Fn::Or, -1};
    case 38:
        return FnInfo{Fn::Not, 1};
    case 48:
        return FnInfo{Fn::Text, 2};
    case 169:
        return FnInfo{Fn::CountA, -1};
    case 336:
        return FnInfo{Fn::Concatenate, -1};
    default:
        return std::nullopt;
    }
}

// An operand: a value, a block of cells of this sheet, or an argument left out.
struct Item {
    // Missing is an argument left empty, Scalar carries value, and Range uses the corners below.
    enum Kind : uint8_t { Scalar, Range, Missing } kind = Scalar;
    Value value;
    // Inclusive corners of a block. They may come in either order, so eachCell sorts them; a
    // one-cell reference has r1 == r2 and c1 == c2.
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

// Reads a whole, trimmed text as a number. Empty or blank text, unparsable text, infinities and
// NaN all give false, which callers turn into #VALUE! or skip.
bool parseNumber(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

// Turns an overflowed or undefined result into #NUM!: 1e308 * 10 is infinite and so becomes #NUM!,
// not a number.
Value checked(double v) {
    return std::isfinite(v) ? Value::ofNumber(v) : Value::ofError(errNum);
}

} // namespace

Value Value::ofNumber(double v) {
    Value r;
    r.type = Number;
    r.number = v;
    return r;
}
Value Value::ofText(const QString& t) {
    Value r;
    r.type = Text;
    r.text = t;
    return r;
}
// Truth values live in number as 1 or 0, so number() and truth() read them directly.
Value Value::ofBool(bool b) {
    Value r;
    r.type = Bool;
    r.number = b ? 1 : 0;
    return r;
}
// The error code sits in number; readers cast it back to uint8_t, and formulaWithResult writes it
// as one byte.
Value Value::ofError(uint8_t code) {
    Value r;
    r.type = Error;
    r.number = code;
    return r;
}

// Any code not listed here shows as #N/A.
QString errorText(uint8_t code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

// Gives the value a cell holds without computing anything; for a formula this is its cached
// result. Decoded cells are read by kind. Raw cells are parsed from their first record. A short or
// unknown record, or an Error thrown while reading, gives Empty.
Value storedValue(const Cell& c, const Sst& sst) {
    // A string index past the end of the shared string table gives Empty instead of failing.
    auto fromSst = [&](uint32_t i) {
        return i < sst.strings.size() ? Value::ofText(sst.strings[i].text) : Value();
    };
    switch (c.kind) {
    case CellKind::Blank:
        return {};
    case CellKind::Rk:
        return Value::ofNumber(rkValue(c.value));
    case CellKind::Number:
        return Value::ofNumber(c.number);
    case CellKind::Sst:
        return fromSst(c.value);
    case CellKind::Raw:
        break;
    }
    const QByteArray& raw = c.raw;
    // Fewer than ten bytes cannot hold the four-byte header plus the six bytes that come before
    // any value field.
    if (raw.size() < 10)
        return {};
    const uint16_t rid = u16(raw.constData());
    const uint16_t len = u16(raw.constData() + 2);
    // mid clamps a len that runs past raw, so the size checks below guard each read against
    // payload, not against len.
    const QByteArray payload = raw.mid(4, len);
    const char* p = payload.constData();
    try {
        switch (rid) {
        case id::LABELSST:
            // Every value field starts at offset 6 of the payload, after the cell's position and
            // format fields.
            return payload.size() >= 10 ? fromSst(u32(p + 6)) : Value();
        case id::LABEL:
        case id::RSTRING:
            return Value::ofText(xlsText(payload, 6, false));
        case id::RK:
            return payload.size() >= 10 ? Value::ofNumber(rkValue(u32(p + 6))) : Value();
        case id::NUMBER:
            return payload.size() >= 14 ? Value::ofNumber(f64(p + 6)) : Value();
        case id::BOOLERR:
            if (payload.size() < 8)
                return {};
            // Byte 7 tells an error from a truth value; byte 6 holds the error code or the truth
            // value.
            if (payload[7])
                return Value::ofError(uint8_t(payload[6]));
            return Value::ofBool(payload[6] != 0);
        case id::FORMULA: {
            if (payload.size() < 14)
                return {};
            // The eight-byte result at offset 6 is a double unless its last two bytes are 0xFFFF.
            // In that case byte 6 gives the result type and byte 8 its value.
            if (u16(p + 12) != 0xFFFF)
                return Value::ofNumber(f64(p + 6));
            const uint8_t type = uint8_t(payload[6]);
            if (type == 1)
                return Value::ofBool(payload[8] != 0);
            if (type == 2)
                return Value::ofError(uint8_t(payload[8]));
            if (type == 0) {
                // A text result lives in a STRING record that must directly follow the FORMULA
                // record in raw.
                const qsizetype next = 4 + len;
                if (next + 4 <= raw.size() && u16(raw.constData() + next) == id::STRING) {
                    const uint16_t slen = u16(raw.constData() + next + 2);
                    return Value::ofText(xlsText(raw.mid(next + 4, slen), 0, false));
                }
            }
            // Any other type, or text with no STRING record after it, reads as empty text;
            // formulaWithResult writes type 3 for an empty text result.
            return Value::ofText(QString());
        }
        default:
            return {};
        }
    } catch (const Error&) {
        return {};
    }
}

// One formula's evaluation: its tokens run on an operand stack.
struct FormulaRun {
    // The evaluator that supplies the cell table, the shared work budget and the date system, and
    // through which references reach other cells.
    Evaluator& ev;
    // Operand stack, never above maxStack items; a well-formed formula leaves exactly one item.
    std::vector<Item> stack;

    // Reads one referenced cell, evaluating it first if it is a formula; positions outside the
    // sheet limits give #REF!.
    Value cell(int row, int col) {
        if (row < 0 || row >= maxRows || col < 0 || col >= maxColumns)
            return Value::ofError(errRef);
        return ev.value(cellKey(row, col));
    }

    // Reduces an operand to one value: a left-out argument is Empty, a one-cell block is that
    // cell's value, and a larger block is #VALUE!. Only the aggregate functions walk blocks.
    Value scalar(const Item& it) {
        if (it.kind == Item::Missing)
            return {};
        if (it.kind == Item::Scalar)
            return it.value;
        if (it.r1 == it.r2 && it.c1 == it.c2)
            return cell(it.r1, it.c1);
        return Value::ofError(errValue); // a block where one value belongs
    }

    // Coerces for arithmetic: Empty is 0, a truth value is 1 or 0, text must parse whole (a padded
    // 12 gives 12, 12a gives #VALUE!), and errors pass through.
    static Value number(const Value& v) {
        double d = 0;
        switch (v.type) {
        case Value::Empty:
            return Value::ofNumber(0);
        case Value::Number:
        case Value::Error:
            return v;
        case Value::Bool:
            return Value::ofNumber(v.number);
        case Value::Text:
            return parseNumber(v.text, d) ? Value::ofNumber(d) : Value::ofError(errValue);
        }
        return v;
    }

    // Coerces for text operations: numbers go through generalNumber, truth values become the words
    // TRUE and FALSE, and texts and errors come back unchanged.
    static Value text(const Value& v) {
        switch (v.type) {
        case Value::Empty:
            return Value::ofText(QString());
        case Value::Number:
            return Value::ofText(generalNumber(v.number));
        case Value::Bool:
            return Value::ofText(v.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        default:
            return v;
        }
    }

    // Coerces to a truth value: any non-zero number is true and Empty is false. From text, only
    // the words TRUE and FALSE in any case are accepted; other text gives #VALUE!.
    static Value truth(const Value& v) {
        switch (v.type) {
        case Value::Empty:
            return Value::ofBool(false);
        case Value::Number:
        case Value::Bool:
            return Value::ofBool(v.number != 0);
        case Value::Text:
            if (v.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                return Value::ofBool(true);
            if (v.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
                return Value::ofBool(false);
            return Value::ofError(errValue);
        case Value::Error:
            return v;
        }
        return v;
    }

    // Calls f on every non-empty cell of a block; false when the work budget ran out.
    template <class F> bool eachCell(const Item& it, F&& f) {
        // Corners are sorted and clamped into the sheet, so a block given bottom-right first, or
        // reaching past the limits, is still walked.
        const int r1 = std::clamp(std::min(it.r1, it.r2), 0, maxRows - 1);
        const int r2 = std::clamp(std::max(it.r1, it.r2), 0, maxRows - 1);
        const int c1 = std::clamp(std::min(it.c1, it.c2), 0, maxColumns - 1);
        const int c2 = std::clamp(std::max(it.c1, it.c2), 0, maxColumns - 1);
        const auto& cells = ev.table_.cells;
        std::vector<uint32_t> keys;
        // The mask reads the column from the low byte of the key, so the keys between the two
        // corners run through whole rows. Cells outside c1..c2 are skipped, but each cell visited
        // still costs one unit of budget. For a block of columns 0 to 2 over two rows, a cell in
        // column 5 of the first row lies between the corner keys and is skipped.
        for (auto c = cells.lower_bound(cellKey(r1, c1)), end = cells.upper_bound(cellKey(r2, c2));
             c != end; ++c) {
            if (--ev.budget_ < 0)
                return false;
            const int col = int(c->first & 0xFF);
            if (col >= c1 && col <= c2)
                keys.push_back(c->first);
        }
        // The whole scan is finished and paid for before f sees any cell value.
        for (uint32_t key : keys)
            f(ev.value(key));
        // Evaluating the gathered cells can spend budget too, so the budget is checked again at
        // the end.
        return ev.budget_ >= 0;
    }

    // SUM, AVERAGE, MIN, MAX, COUNT, COUNTA, AND, OR over their arguments.
    std::optional<Value> aggregate(Fn fn, const std::vector<Item>& args) {
        double sum = 0, best = 0;
        long long count = 0;
        bool any = false, all = true, someTrue = false;
        std::optional<Value> error;
        auto take = [&](const Value& v, bool fromBlock) {
            // COUNTA counts every non-empty value, errors included, and needs nothing else.
            if (fn == Fn::CountA) {
                if (v.type != Value::Empty)
                    ++count;
                return;
            }
            // COUNT skips errors; the other functions keep the first one as their result.
            if (v.type == Value::Error) {
                if (fn != Fn::Count && !error)
                    error = v;
                return;
            }
            double d = 0;
            if (v.type == Value::Number) {
                d = v.number;
            } else if (fn == Fn::And || fn == Fn::Or) {
                // AND and OR take truth values directly and accept TRUE or FALSE as direct text;
                // blanks and block text are ignored.
                if (v.type == Value::Bool)
                    d = v.number;
                else if (!fromBlock && v.type == Value::Text) {
                    const Value t = truth(v);
                    if (t.type == Value::Error) {
                        if (!error)
                            error = t;
                        return;
                    }
                    d = t.number;
                } else
                    return;
            } else if (fromBlock || v.type == Value::Empty) {
                return; // texts, truth values and blanks of a block do not count
            } else if (v.type == Value::Bool) {
                // A direct truth value counts as 1 or 0, so SUM(TRUE, 2) is 3.
                d = v.number;
            } else if (!parseNumber(v.text, d)) {
                // Unparsable direct text is #VALUE!, except for COUNT, which simply does not count
                // it.
                if (fn != Fn::Count && !error)
                    error = Value::ofError(errValue);
                return;
            }
            // best starts at the first value taken, then follows the minimum or the maximum.
            if (!any || (fn == Fn::Min && d < best) || (fn == Fn::Max && d > best))
                best = d;
            any = true;
            all = all && d != 0;
            someTrue = someTrue || d != 0;
            sum += d;
            ++count;
        };
        for (const Item& a : args) {
            // A left-out argument is not counted by COUNT or COUNTA but counts as 0 everywhere
            // else: AVERAGE(4,) is 2 and AND(TRUE,) is FALSE.
            if (a.kind == Item::Missing) {
                if (fn == Fn::CountA || fn == Fn::Count)
                    continue;
                take(Value::ofNumber(0), false);
            } else if (a.kind == Item::Range) {
                if (!eachCell(a, [&](const Value& v) { take(v, true); }))
                    return std::nullopt;
            } else {
                take(a.value, false);
            }
        }
        // Errors are reported only after every argument has been read, so later blocks are still
        // walked.
        if (error && fn != Fn::Count && fn != Fn::CountA)
            return *error;
        switch (fn) {
        case Fn::Sum:
            return checked(sum);
        case Fn::Average:
            // AVERAGE over nothing countable is #DIV/0!; MIN and MAX over nothing give 0, and AND
            // and OR give #VALUE!.
            return count ? checked(sum / double(count)) : Value::ofError(errDiv0);
        case Fn::Min:
        case Fn::Max:
            return Value::ofNumber(any ? best : 0);
        case Fn::Count:
        case Fn::CountA:
            return Value::ofNumber(double(count));
        case Fn::And:
            return any ? Value::ofBool(all) : Value::ofError(errValue);
        case Fn::Or:
            return any ? Value::ofBool(someTrue) : Value::ofError(errValue);
        default:
            return std::nullopt;
        }
    }

    // Rounds half away from zero at digits places; negative digits round to the left of the point.
    // ROUND(-2.5, 0) is -3 and ROUND(1234, -2) is 1200. digits beyond 15 either way is clamped.
    static double roundHalfAway(double x, int digits) {
        digits = std::clamp(digits, -15, 15);
        const double f = std::pow(10.0, digits);
        // Rounded to 15 digits first, as the figure is shown: 2.675 rounds to 2.68.
        const double scaled = QString::number(x * f, 'g', 15).toDouble();
        return std::round(scaled) / f;
    }

    // Runs one built-in on arguments that are already evaluated; both IF branches have been
    // computed before the call. nullopt, when the arguments do not fit the function or the budget
    // ran out, stops the whole formula.
    std::optional<Value> call(Fn fn, std::vector<Item> args) {
        // A position past the last argument reads as Empty.
        auto arg = [&](size_t i) { return i < args.size() ? scalar(args[i]) : Value(); };
        switch (fn) {
        case Fn::Sum:
        case Fn::Average:
        case Fn::Min:
        case Fn::Max:
        case Fn::Count:
        case Fn::CountA:
        case Fn::And:
        case Fn::Or:
            return aggregate(fn, args);
        case Fn::If: {
            // IF takes two or three arguments. A left-out branch gives 0, and a false condition
            // with no third argument gives FALSE.
            if (args.size() < 2 || args.size() > 3)
                return std::nullopt;
            const Value cond = truth(arg(0));
            if (cond.type == Value::Error)
                return cond;
            if (cond.number != 0)
                return args[1].kind == Item::Missing ? Value::ofNumber(0) : arg(1);
            if (args.size() < 3)
                return Value::ofBool(false);
            return args[2].kind == Item::Missing ? Value::ofNumber(0) : arg(2);
        }
        case Fn::Abs:
        case Fn::Int: {
            const Value v = number(arg(0));
            if (v.type == Value::Error)
                return v;
            return Value::ofNumber(fn == Fn::Abs ? std::fabs(v.number) : std::floor(v.number));
        }
        case Fn::Round: {
            const Value x = number(arg(0)), n = number(arg(1));
            if (x.type == Value::Error)
                return x;
            if (n.type == Value::Error)
                return n;
            if (!std::isfinite(x.number) || !std::isfinite(n.number))
                return Value::ofError(errNum);
            // The digit count is clamped, then truncated toward zero, so ROUND(x, 1.9) rounds to
            // one place.
            return checked(
                roundHalfAway(x.number, int(std::trunc(std::clamp(n.number, -99.0, 99.0)))));
        }
        case Fn::Len: {
            const Value t = text(arg(0));
            // Counts the UTF-16 code units of the text form, so LEN(TRUE) is 4.
            return t.type == Value::Error ? t : Value::ofNumber(double(t.text.size()));
        }
        case Fn::Not: {
            const Value t = truth(arg(0));
            return t.type == Value::Error ? t : Value::ofBool(t.number == 0);
        }
        case Fn::Text: {
            // The value's error is reported before the format's. Text that parses as a number is
            // formatted as that number, using the workbook's date system.
            Value v = arg(0);
            const Value format = text(arg(1));
            if (v.type == Value::Error)
                return v;
            if (format.type == Value::Error)
                return format;
            double d = 0;
            if (v.type == Value::Text && !parseNumber(v.text, d))
                return v; // a text shows as itself
            const Value n = number(v);
            return Value::ofText(formatNumber(n.number, format.text, ev.date1904_));
        }
        case Fn::Concatenate: {
            QString out;
            // Arguments join in order as text, and the first error among them is the result.
            for (size_t i = 0; i < args.size(); ++i) {
                const Value t = text(arg(i));
                if (t.type == Value::Error)
                    return t;
                out += t.text;
            }
            return Value::ofText(out);
        }
        }
        return std::nullopt;
    }

    // Sort rank for comparing values of different types: numbers below texts below truth values,
    // so 5 < "a" and "a" < TRUE are both TRUE.
    static int order(const Value& v) {
        return v.type == Value::Number ? 0 : v.type == Value::Text ? 1 : 2;
    }

    // Applies an operator token to two scalars; an error in either operand is the result, the left
    // one checked first.
    Value binary(uint8_t op, Value a, Value b) {
        if (op == 0x08) { // &
            const Value x = text(a), y = text(b);
            if (x.type == Value::Error)
                return x;
            if (y.type == Value::Error)
                return y;
            return Value::ofText(x.text + y.text);
        }
        if (op >= 0x09 && op <= 0x0E) { // comparisons
            if (a.type == Value::Error)
                return a;
            if (b.type == Value::Error)
                return b;
            // A blank side takes the other side's type, so a blank cell equals "", FALSE and 0
            // alike; two blanks compare as 0 = 0.
            auto blank = [](Value& v, const Value& other) {
                if (v.type != Value::Empty)
                    return;
                if (other.type == Value::Text)
                    v = Value::ofText(QString());
                else if (other.type == Value::Bool)
                    v = Value::ofBool(false);
                else
                    v = Value::ofNumber(0);
            };
            blank(a, b);
            blank(b, a);
            // Mixed types compare by order() alone. Texts compare without regard to case, so "abc"
            // = "ABC" is TRUE. Numbers and truth values compare by number.
            int c = 0;
            if (order(a) != order(b))
                c = order(a) < order(b) ? -1 : 1;
            else if (a.type == Value::Text)
                c = a.text.compare(b.text, Qt::CaseInsensitive);
            else
                c = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
            switch (op) {
            case 0x09:
                return Value::ofBool(c < 0);
            case 0x0A:
                return Value::ofBool(c <= 0);
            case 0x0B:
                return Value::ofBool(c == 0);
            case 0x0C:
                return Value::ofBool(c >= 0);
            case 0x0D:
                return Value::ofBool(c > 0);
            // The comparison token left here, 0x0E, tests inequality.
            default:
                return Value::ofBool(c != 0);
            }
        }
        const Value x = number(a), y = number(b);
        if (x.type == Value::Error)
            return x;
        if (y.type == Value::Error)
            return y;
        switch (op) {
        case 0x03:
            return checked(x.number + y.number);
        case 0x04:
            return checked(x.number - y.number);
        case 0x05:
            return checked(x.number * y.number);
        case 0x06:
            return y.number == 0 ? Value::ofError(errDiv0) : checked(x.number / y.number);
        // The remaining arithmetic token raises x to y; 0 to the power 0 is #NUM! and 0 to a
        // negative power is #DIV/0!.
        default:
            if (x.number == 0 && y.number <= 0)
                return Value::ofError(y.number == 0 ? errNum : errDiv0);
            return checked(std::pow(x.number, y.number));
        }
    }

    // A full stack refuses the item, and most callers then abandon the formula.
    bool push(Item it) {
        if (stack.size() >= maxStack)
            return false;
        stack.push_back(std::move(it));
        return true;
    }
    bool pushValue(const Value& v) {
        Item it;
        it.value = v;
        return push(it);
    }

    // Interprets cce bytes of tokens in order, each step costing one unit of budget. Operands are
    // pushed; operators and calls pop theirs and push the result. need() bounds-checks a token's
    // operand bytes before they are read. An unhandled token, a malformed stream or a leftover
    // stack gives nullopt, so the caller keeps the cached result.
    std::optional<Value> run(const char* rgce, int cce) {
        int i = 0;
        auto need = [&](int n) { return i + n <= cce; };
        while (i < cce) {
            if (--ev.budget_ < 0)
                return std::nullopt;
            const uint8_t token = uint8_t(rgce[i++]);
            // Tokens from 0x20 up carry a class in bits 5 and 6. Keeping the low five bits and
            // setting 0x20 folds the variants together, so 0x41 and 0x61 both run as 0x21.
            const uint8_t base = token >= 0x20 ? uint8_t((token & 0x1F) | 0x20) : token;
            switch (base) {
            case 0x03:
            case 0x04:
            case 0x05:
            case 0x06:
            case 0x07:
            case 0x08:
            case 0x09:
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            // Binary operator: b, the right operand, is popped first. After two pops the push
            // cannot hit maxStack.
            case 0x0E: {
                if (stack.size() < 2)
                    return std::nullopt;
                const Value b = scalar(stack.back());
                stack.pop_back();
                const Value a = scalar(stack.back());
                stack.pop_back();
                pushValue(binary(base, a, b));
                break;
            }
            case 0x12: // unary plus
            case 0x15: // parentheses
                // Both leave their operand in place; they only need one to exist.
                if (stack.empty())
                    return std::nullopt;
                break;
            // 0x13 negates and 0x14 divides by 100. A non-number operand becomes #VALUE!, or stays
            // an error, through number().
            case 0x13:
            case 0x14: {
                if (stack.empty())
                    return std::nullopt;
                Value v = number(scalar(stack.back()));
                stack.pop_back();
                if (v.type == Value::Number)
                    v = Value::ofNumber(base == 0x13 ? -v.number : v.number / 100);
                pushValue(v);
                break;
            }
            case 0x16: {
                Item it;
                it.kind = Item::Missing;
                if (!push(it))
                    return std::nullopt;
                break;
            }
            // Inline string: a length byte, a byte whose bit 0 selects two-byte characters, then
            // the characters.
            case 0x17: {
                if (!need(2))
                    return std::nullopt;
                const int cch = uint8_t(rgce[i]);
                const bool wide = uint8_t(rgce[i + 1]) & 0x01;
                i += 2;
                if (!need(cch * (wide ? 2 : 1)))
                    return std::nullopt;
                QString s(cch, Qt::Uninitialized);
                for (int k = 0; k < cch; ++k)
                    s[k] = wide ? QChar(u16(rgce + i + 2 * k)) : QChar(uint8_t(rgce[i + k]));
                i += cch * (wide ? 2 : 1);
                if (!pushValue(Value::ofText(s)))
                    return std::nullopt;
                break;
            }
            case 0x19: { // attributes: jumps and spaces need nothing when both branches run
                if (!need(3))
                    return std::nullopt;
                const uint8_t type = uint8_t(rgce[i]);
                // Every attribute token has a type byte and a two-byte field; both are skipped
                // unless the type bits ask for work.
                i += 3;
                if (type & 0x04) // CHOOSE's jump table
                    return std::nullopt;
                if (type & 0x10) { // SUM of one argument
                    if (stack.empty())
                        return std::nullopt;
                    std::vector<Item> args{stack.back()};
                    stack.pop_back();
                    auto v = call(Fn::Sum, std::move(args));
                    if (!v || !pushValue(*v))
                        return std::nullopt;
                }
                break;
            }
            // 0x1C pushes an error code and 0x1D a truth value, each read from one byte.
            case 0x1C:
            case 0x1D:
                if (!need(1))
                    return std::nullopt;
                if (!pushValue(base == 0x1C ? Value::ofError(uint8_t(rgce[i]))
                                            : Value::ofBool(rgce[i] != 0)))
                    return std::nullopt;
                i += 1;
                break;
            // A two-byte unsigned integer constant.
            case 0x1E:
                if (!need(2) || !pushValue(Value::ofNumber(u16(rgce + i))))
                    return std::nullopt;
                i += 2;
                break;
            // An eight-byte double constant; a non-finite one becomes #NUM!.
            case 0x1F:
                if (!need(8) || !pushValue(checked(f64(rgce + i))))
                    return std::nullopt;
                i += 8;
                break;
            // 0x21 calls a fixed-argument function, whose count comes from FnInfo; 0x22 carries
            // its own count in the low seven bits. In both cases the top argc items are the
            // arguments in left-to-right order, and the single result replaces them.
            case 0x21:
            case 0x22: {
                int argc = 0;
                uint16_t index = 0;
                if (base == 0x21) {
                    if (!need(2))
                        return std::nullopt;
                    index = u16(rgce + i);
                    i += 2;
                } else {
                    if (!need(3))
                        return std::nullopt;
                    argc = uint8_t(rgce[i]) & 0x7F;
                    index = u16(rgce + i + 1);
                    i += 3;
                    if (index & 0x8000)
                        return std::nullopt; // a command, not a function
                }
                const auto info = function(index);
                if (!info)
                    return std::nullopt;
                // A variable-argument function reached through the fixed token is treated as
                // malformed.
                if (base == 0x21) {
                    if (info->fixedArgs < 0)
                        return std::nullopt;
                    argc = info->fixedArgs;
                }
                if (argc > int(stack.size()))
                    return std::nullopt;
                std::vector<Item> args(stack.end() - argc, stack.end());
                stack.resize(stack.size() - size_t(argc));
                auto v = call(info->fn, std::move(args));
                if (!v || !pushValue(*v))
                    return std::nullopt;
                break;
            }
            // One-cell reference: a two-byte row, then a two-byte column field of which only the
            // low byte is the column.
            case 0x24: {
                if (!need(4))
                    return std::nullopt;
                Item it;
                it.kind = Item::Range;
                it.r1 = it.r2 = u16(rgce + i);
                it.c1 = it.c2 = u16(rgce + i + 2) & 0x00FF;
                i += 4;
                if (!push(it))
                    return std::nullopt;
                break;
            }
            // Block reference: first and last row, then first and last column, each column field
            // keeping only its low byte.
            case 0x25: {
                if (!need(8))
                    return std::nullopt;
                Item it;
                it.kind = Item::Range;
                it.r1 = u16(rgce + i);
                it.r2 = u16(rgce + i + 2);
                it.c1 = u16(rgce + i + 4) & 0x00FF;
                it.c2 = u16(rgce + i + 6) & 0x00FF;
                i += 8;
                if (!push(it))
                    return std::nullopt;
                break;
            }
            case 0x26: // the memory tokens only announce the subexpression that follows
            case 0x27:
            case 0x28:
                if (!need(6))
                    return std::nullopt;
                i += 6;
                break;
            // Skipped along with its two bytes; nothing is pushed.
            case 0x29:
                if (!need(2))
                    return std::nullopt;
                i += 2;
                break;
            // Both push #REF! in place of their reference, consuming four or eight bytes.
            case 0x2A:
            case 0x2B:
                if (!need(base == 0x2A ? 4 : 8) || !pushValue(Value::ofError(errRef)))
                    return std::nullopt;
                i += base == 0x2A ? 4 : 8;
                break;
            default: // shared and array formulas, names, other sheets, unions, ...
                return std::nullopt;
            }
        }
        // A well-formed formula leaves exactly one operand. A blank result, as from a reference to
        // an empty cell, shows as 0.
        if (stack.size() != 1)
            return std::nullopt;
        Value v = scalar(stack.back());
        if (v.type == Value::Empty)
            v = Value::ofNumber(0);
        return v;
    }
};

// Takes the cell table, shared strings, date system and per-format strings used by the evaluations
// that follow.
Evaluator::Evaluator(const CellTable& table, const Sst& sst, bool date1904,
                     const std::vector<QString>& formatOfXf)
    : table_(table), sst_(sst), date1904_(date1904), formats_(formatOfXf) {}

// Returns the computed value of a formula cell when it can be evaluated, and the stored value
// otherwise; a key with no cell gives Empty.
Value Evaluator::value(uint32_t key) {
    auto it = table_.cells.find(key);
    if (it == table_.cells.end())
        return {};
    const Cell& c = it->second;
    if (c.kind == CellKind::Raw && c.rawId() == id::FORMULA) {
        if (auto v = evaluate(key))
            return *v;
    }
    return storedValue(c, sst_);
}

// Runs a formula cell at most once per Evaluator; later calls return the outcome kept in done_.
// nullopt means one of these: the cell is not a formula, it is already running (a circle), it lies
// too deep in a chain, its payload is malformed, or the budget is spent.
std::optional<Value> Evaluator::evaluate(uint32_t key) {
    if (auto d = done_.find(key); d != done_.end())
        return d->second;
    auto it = table_.cells.find(key);
    if (it == table_.cells.end() || it->second.kind != CellKind::Raw ||
        it->second.rawId() != id::FORMULA)
        return std::nullopt;
    if (busy_[key] || depth_ >= maxDepth || budget_ < 0)
        return std::nullopt; // a circle, or a chain too deep: the cached value stands
    const QByteArray& raw = it->second.raw;
    const int len = raw.size() >= 4 ? u16(raw.constData() + 2) : 0;
    // The payload must hold the 22 bytes that come before the tokens, and the token length cce at
    // offset 20 must fit in what follows.
    if (len < 22 || raw.size() < 4 + len)
        return std::nullopt;
    const char* payload = raw.constData() + 4;
    const int cce = u16(payload + 20);
    if (cce > len - 22)
        return std::nullopt;
    // busy_ marks the cell while its tokens run, so a reference back to it gets nullopt; depth_
    // counts how deeply these calls nest.
    busy_[key] = true;
    ++depth_;
    FormulaRun run{*this, {}};
    std::optional<Value> result = run.run(payload + 22, cce);
    --depth_;
    busy_[key] = false;
    // A run that overspent the budget is discarded even if it finished, because cells it read
    // after the budget ran out fell back to their cached values.
    if (budget_ < 0)
        result.reset();
    // Failures are stored as well, so the same Evaluator does not run this cell again.
    done_[key] = result;
    return result;
}

namespace {

// Splits a cell's records; empty when they do not add up.
std::vector<Record> records(const QByteArray& raw) {
    std::vector<Record> out;
    qsizetype at = 0;
    // Walks the four-byte id and length headers. A record that runs past the end voids the whole
    // split; fewer than four trailing bytes are dropped.
    while (at + 4 <= raw.size()) {
        const uint16_t rid = u16(raw.constData() + at), len = u16(raw.constData() + at + 2);
        if (at + 4 + len > raw.size())
            return {};
        out.push_back({rid, raw.mid(at + 4, len)});
        at += 4 + len;
    }
    return out;
}

// formula must hold at least 16 bytes. Only the two low bits of the options field at offset 14 are
// set; the other bits are kept.
void markForRecalc(QByteArray& formula) {
    // fAlwaysCalc and fCalcOnLoad
    put16(formula.data() + 14, uint16_t(u16(formula.constData() + 14) | 0x0003));
}

} // namespace

// Returns raw with its leading FORMULA record flagged for recalculation and every record rewritten
// in order. raw comes back unchanged when it does not split cleanly, or does not start with a
// FORMULA record of at least 16 bytes.
QByteArray formulaMarkedForRecalc(const QByteArray& raw) {
    std::vector<Record> recs = records(raw);
    if (recs.empty() || recs[0].id != id::FORMULA || recs[0].data.size() < 16)
        return raw;
    markForRecalc(recs[0].data);
    QByteArray out;
    for (const Record& r : recs)
        appendRecord(out, r.id, r.data);
    return out;
}

// Rewrites a formula cell's records so that its cached result is result, and flags the cell for
// recalculation. The eight-byte result field at offset 6 is written in the layout storedValue
// reads. A text result gets a fresh STRING record at the end. Unusable raw comes back as it is.
// Text longer than maxResultText only gets the flag, so the old cached result stays.
QByteArray formulaWithResult(const QByteArray& raw, const Value& result) {
    std::vector<Record> recs = records(raw);
    if (recs.empty() || recs[0].id != id::FORMULA || recs[0].data.size() < 22)
        return raw;
    if (result.type == Value::Text && result.text.size() > maxResultText)
        return formulaMarkedForRecalc(raw);
    QByteArray formula = recs[0].data;
    char* p = formula.data() + 6;
    QByteArray string;
    switch (result.type) {
    case Value::Empty:
    // An Empty result is written as the number 0, which is also how evaluation shows a blank
    // result.
    case Value::Number: {
        QByteArray n;
        appendF64(n, result.type == Value::Number ? result.number : 0.0);
        std::memcpy(p, n.constData(), 8);
        break;
    }
    case Value::Text: {
        // Type 0 announces a STRING record and type 3 an empty text with none; the closing 0xFFFF
        // marks the field as not a double.
        const char bytes[8] = {
            char(result.text.isEmpty() ? 3 : 0), 0, 0, 0, 0, 0, char(0xFF), char(0xFF)};
        std::memcpy(p, bytes, 8);
        if (!result.text.isEmpty()) {
            // The STRING payload is a two-byte count, a flag byte, then the characters. Characters
            // take one byte each unless any is above 0xFF; then all take two bytes and the flag is
            // 1.
            bool wide = false;
            for (QChar c : result.text)
                wide = wide || c.unicode() > 0xFF;
            append16(string, uint16_t(result.text.size()));
            append8(string, wide ? 1 : 0);
            for (QChar c : result.text) {
                if (wide)
                    append16(string, c.unicode());
                else
                    append8(string, uint8_t(c.unicode()));
            }
        }
        break;
    }
    case Value::Bool:
    case Value::Error: {
        // Type 1 or 2 goes in the first byte, and the truth value or error code in the third,
        // where storedValue reads them.
        const char bytes[8] = {char(result.type == Value::Bool ? 1 : 2),
                               0,
                               char(uint8_t(result.number)),
                               0,
                               0,
                               0,
                               char(0xFF),
                               char(0xFF)};
        std::memcpy(p, bytes, 8);
        break;
    }
    }
    markForRecalc(formula);
    QByteArray out;
    appendRecord(out, id::FORMULA, formula);
    // Old STRING and CONTINUE records describe the previous text, so they are dropped; every other
    // record keeps its place.
    for (size_t k = 1; k < recs.size(); ++k)
        if (recs[k].id != id::STRING && recs[k].id != id::CONTINUE)
            appendRecord(out, recs[k].id, recs[k].data);
    if (!string.isEmpty())
        appendRecord(out, id::STRING, string);
    return out;
}

} // namespace xls
