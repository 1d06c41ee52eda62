#pragma once
// Number formats as a workbook stores them ("0.00", "#,##0", "yyyy-m-d", "0%", "@" ...):
// the text a number shows under a format, and date serial numbers. Shared by the print
// path and the TEXT function of the formula evaluator.

#include <QDate>
#include <QString>

namespace xls {

// The format string of a built-in format number; empty for the ones we do not know.
QString builtinFormat(int index);
// Whether the format shows a date or a time (readers take such numbers for dates).
bool isDateFormat(const QString& format);
// The text a number shows under the format; date1904 chooses the workbook's date base.
QString formatNumber(double value, const QString& format, bool date1904 = false);
// The text of a number under the General format.
QString generalNumber(double value);

// Days since the workbook's date base (1899-12-30, or 1904-01-01).
double dateSerial(const QDate& date, bool date1904 = false);
QDate dateOfSerial(double serial, bool date1904 = false);

} // namespace xls
