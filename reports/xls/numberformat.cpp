/*
 * Turns a cell's number and its format string into the text it shows, and converts between dates
 * and day serials. formatNumber picks the section that applies (positive, negative, zero) and
 * strips colour and locale brackets. It then classifies the section by its codes outside quotes:
 * general, date/time (formatDate) or plain number (formatPlainNumber). Serials count days from
 * 1899-12-30, or from 1904-01-01 when the workbook uses the 1904 system. builtinFormat supplies
 * the strings of built-in format indices, and isDateFormat judges a format by its first section
 * alone.
 */
#include "reports/xls/numberformat.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace xls {

namespace {

const QDate& base1900() {
    static const QDate d(1899, 12, 30);
    return d;
}
const QDate& base1904() {
    static const QDate d(1904, 1, 1);
    return d;
}

// The sections of a format (positive;negative;zero;text), split outside quotes.
QStringList sections(const QString& format) {
    QStringList out;
    QString current;
    bool quoted = false;
    // A backslash takes the next character with it, so an escaped ';' or '"' neither splits nor
    // toggles quoting, e.g. "0;(0);\"-\"" gives three sections.
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('\\') && i + 1 < format.size()) {
            current += c;
            current += format[++i];
            continue;
        }
        if (!quoted && c == QLatin1Char(';')) {
            out << current;
            current.clear();
            continue;
        }
        current += c;
    }
    out << current;
    return out;
}

// Drops colour and locale brackets ([Red], [$-804]); keeps elapsed-time ones as plain codes.
QString withoutBrackets(const QString& s) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('[')) {
            // An unterminated bracket drops everything after it. "[Red]0.00" becomes "0.00", while
            // "[h]:mm:ss" becomes "h:mm:ss" so the elapsed-hour code is still seen.
            const qsizetype end = s.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                break;
            const QString inner = s.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && (inner[0] == QLatin1Char('h') || inner[0] == QLatin1Char('m') ||
                                     inner[0] == QLatin1Char('s')))
                out += inner;
            i = end;
            continue;
        }
        out += c;
    }
    return out;
}

// The section's codes outside quotes and escapes, lower case: what decides its kind.
QString codes(const QString& s) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // Escape, padding and fill characters are dropped together with the character they govern,
        // so "0.00\" kg\"" or "0_)" reduce to "0.00" and "0" and are not mistaken for date codes.
        if ((c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) &&
            i + 1 < s.size()) {
            ++i;
            continue;
        }
        out += c.toLower();
    }
    return out;
}

bool hasDateCodes(const QString& c) {
    // Any y, d, h, s or m makes a section a date/time. The caller has already handled "general"
    // and "@", which contain such letters.
    for (QChar ch : c)
        if (ch == QLatin1Char('y') || ch == QLatin1Char('d') || ch == QLatin1Char('h') ||
            ch == QLatin1Char('s') || ch == QLatin1Char('m'))
            return true;
    return false;
}

QString formatDate(double value, const QString& s, bool date1904) {
    // Negative, non-finite or values above 2958466 show as a hash run instead of a date.
    if (!std::isfinite(value) || value < 0 || value > 2958466)
        return QStringLiteral("#######");
    const QDate date = dateOfSerial(value, date1904);
    double fraction = value - std::floor(value);
    // The fraction is rounded to whole seconds, and a round-up to a full day is held at 23:59:59
    // so the date part is not pushed forward. For example, 0.75 gives 64800 seconds, i.e.
    // 18:00:00.
    qint64 seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400)
        seconds = 86399;
    const int hour = int(seconds / 3600), minute = int(seconds / 60 % 60),
              second = int(seconds % 60);
    const bool ampm = s.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive) ||
                      s.contains(QLatin1String("上午/下午"));
    QString out;
    bool lastWasHour = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const QChar lower = c.toLower();
        // run counts repeats of the same letter regardless of case, e.g. "yyyy" is one run of 4,
        // and every branch consumes the whole run at the end.
        qsizetype run = 1;
        while (i + run < s.size() && s[i + run].toLower() == lower)
            ++run;
        if (c == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 1);
            out += s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            i = end < 0 ? s.size() : end;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            out += s[++i];
            continue;
        }
        if ((c == QLatin1Char('_') || c == QLatin1Char('*')) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (s.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
            continue;
        }
        if (s.mid(i, 5) == QLatin1String("上午/下午")) {
            out += hour < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
            i += 4;
            continue;
        }
        if (lower == QLatin1Char('y')) {
            out += run <= 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                            : QString::number(date.year());
        } else if (lower == QLatin1Char('m')) {
            // Minutes after an hour or before seconds; the month otherwise.
            bool minutes = lastWasHour;
            // "h:mm" and "mm:ss" give minutes, "yyyy-m-d" gives the month. The forward look stops
            // at the first letter that is not s, and lastWasHour survives separators because only
            // letters update it.
            for (qsizetype k = i + run; k < s.size() && !minutes; ++k) {
                const QChar n = s[k].toLower();
                if (n == QLatin1Char('s'))
                    minutes = true;
                else if (n.isLetter())
                    break;
            }
            if (minutes && run <= 2)
                out += run == 2 ? QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'))
                                : QString::number(minute);
            else if (run == 1)
                out += QString::number(date.month());
            else if (run == 2)
                out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
            else
                out += QLocale::c().monthName(date.month(), run == 3 ? QLocale::ShortFormat
                                                                     : QLocale::LongFormat);
        } else if (lower == QLatin1Char('d')) {
            if (run <= 2)
                out += run == 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
                                : QString::number(date.day());
            else
                out += QLocale::c().dayName(date.dayOfWeek(),
                                            run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (lower == QLatin1Char('h')) {
            // In 12-hour mode, 0 and 12 both show as 12, e.g. 13:05 with "h:mm AM/PM" shows "1:05
            // PM".
            const int h = ampm ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += run >= 2 ? QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'))
                            : QString::number(h);
        } else if (lower == QLatin1Char('s')) {
            out += run >= 2 ? QStringLiteral("%1").arg(second, 2, 10, QLatin1Char('0'))
                            : QString::number(second);
        } else if (lower == QLatin1Char('e') || lower == QLatin1Char('g')) {
            out += QString::number(date.year()); // era years: the Gregorian year
        } else {
            out += QString(run, c);
        }
        if (lower.isLetter())
            lastWasHour = lower == QLatin1Char('h');
        i += run - 1;
    }
    return out;
}

QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes before each group of three counted from the right, e.g. "1234567" becomes
        // "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

QString formatPlainNumber(double value, const QString& s, bool negativeSign) {
    // Literal text before the first and after the last digit placeholder.
    const QString c = codes(s);
    qsizetype first = -1, last = -1;
    // Positions come from the raw section, skipping quoted text and escaped characters, so digits
    // inside quotes are not placeholders.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? s.size() : end;
            continue;
        }
        if (ch == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#') || ch == QLatin1Char('?')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Rebuilds the shown literal text: quotes removed, escapes resolved, padding and fill codes
    // dropped. Grouping commas and decimal points are left out because the number supplies them.
    auto literal = [](const QString& part) {
        QString out;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar ch = part[i];
            if (ch == QLatin1Char('"')) {
                const qsizetype end = part.indexOf(QLatin1Char('"'), i + 1);
                out += part.mid(i + 1, (end < 0 ? part.size() : end) - i - 1);
                i = end < 0 ? part.size() : end;
            } else if (ch == QLatin1Char('\\') && i + 1 < part.size()) {
                out += part[++i];
            } else if ((ch == QLatin1Char('_') || ch == QLatin1Char('*')) && i + 1 < part.size()) {
                ++i;
            } else if (ch != QLatin1Char(',') && ch != QLatin1Char('.')) {
                out += ch;
            }
        }
        return out;
    };
    // E.g. a zero section "\"-\"" shows just "-".
    if (first < 0) // no digits shown: the literal text alone
        return literal(s);
    const QString prefix = literal(s.left(first));
    const QString suffix = literal(s.mid(last + 1));
    const QString body = s.mid(first, last - first + 1);
    // A '%' anywhere in the codes scales the value, so 0.125 with "0.0%" shows 12.5%.
    if (c.contains(QLatin1Char('%')))
        value *= 100;
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (dot >= 0)
        for (qsizetype i = dot + 1; i < body.size(); ++i)
            if (body[i] == QLatin1Char('0') || body[i] == QLatin1Char('#') ||
                body[i] == QLatin1Char('?'))
                ++decimals;
    const bool scientific = c.contains(QLatin1Char('e'));
    QString number;
    if (scientific) {
        number = QString::number(std::fabs(value), 'E', decimals);
        // Exponents lose one leading zero: 12345 with "0.00E+00" is formatted as "1.23E+04" and
        // then shown as "1.23E+4".
        number.replace(QLatin1String("E+0"), QLatin1String("E+"));
        number.replace(QLatin1String("E-0"), QLatin1String("E-"));
    } else {
        number = QString::number(std::fabs(value), 'f', std::min(decimals, 30));
        const qsizetype point = number.indexOf(QLatin1Char('.'));
        QString whole = point < 0 ? number : number.left(point);
        const QString frac = point < 0 ? QString() : number.mid(point);
        const QString intPart = dot >= 0 ? body.left(dot) : body;
        int minDigits = int(intPart.count(QLatin1Char('0')));
        // A lone "0" integer part disappears when the format has no '0' before the point, e.g. 0.5
        // with "#.00" shows ".50". Otherwise the part is padded to the count of '0' placeholders.
        if (whole == QLatin1String("0") && minDigits == 0)
            whole.clear();
        while (whole.size() < minDigits)
            whole.prepend(QLatin1Char('0'));
        if (intPart.contains(QLatin1Char(',')))
            whole = groupThousands(whole);
        number = whole + frac;
    }
    // negativeSign is false when the negative section was chosen, since that section shows the
    // sign itself. A value that rounds to all zeros gets no minus, e.g. -0.001 with "0.00" shows
    // "0.00".
    const bool negative = negativeSign && value < 0;
    bool allZero = true;
    for (QChar ch : number)
        if (ch.isDigit() && ch != QLatin1Char('0'))
            allZero = false;
    return (negative && !allZero ? QStringLiteral("-") : QString()) + prefix + number + suffix;
}

} // namespace

QString builtinFormat(int index) {
    switch (index) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 14:
        return QStringLiteral("yyyy-m-d");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("yyyy-m-d h:mm");
    case 31:
        return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        // Unknown indices give an empty string, which formatNumber shows as General.
        return {};
    }
}

bool isDateFormat(const QString& format) {
    const QStringList parts = sections(format);
    return hasDateCodes(codes(withoutBrackets(parts.value(0))));
}

QString generalNumber(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    // Whole numbers below 1e15 print without a decimal part. Other values between 1e-4 and 1e15
    // use up to 10 significant digits, and anything else uses 5 decimals in scientific form, e.g.
    // 0.00001 gives "1.00000E-05".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e15)
        return QString::number(value, 'g', 10);
    return QString::number(value, 'E', 5);
}

QString formatNumber(double value, const QString& format, bool date1904) {
    const QStringList parts = sections(format);
    QString s = parts.value(0);
    bool sign = true;
    // The negative section is used only when it exists and is not empty, and it receives the
    // magnitude. For example, -1234 with "#,##0;(#,##0)" formats 1234 with "(#,##0)" and shows
    // "(1,234)".
    if (value < 0 && parts.size() > 1 && !parts[1].isEmpty()) {
        s = parts[1];
        value = -value;
        sign = false;
    } else if (value == 0 && parts.size() > 2) {
        s = parts[2];
    }
    s = withoutBrackets(s);
    const QString c = codes(s).trimmed();
    if (c.isEmpty() || c == QLatin1String("general"))
        return generalNumber(value);
    // A text-only format on a number still shows the number as General.
    if (c == QLatin1String("@"))
        return generalNumber(value);
    if (hasDateCodes(c))
        return formatDate(value, s, date1904);
    return formatPlainNumber(value, s, sign);
}

double dateSerial(const QDate& date, bool date1904) {
    // Whole days from the base date, e.g. 1904-01-02 in the 1904 system is 1.
    return double((date1904 ? base1904() : base1900()).daysTo(date));
}

QDate dateOfSerial(double serial, bool date1904) {
    // The time of day is dropped by flooring, so 1.75 gives the base date plus one day.
    return (date1904 ? base1904() : base1900()).addDays(qint64(std::floor(serial)));
}

} // namespace xls
