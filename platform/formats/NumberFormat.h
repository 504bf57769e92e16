#pragma once
// How a workbook shows a number cell: the number format of the cell's
// style. A copy of the sheet gives the text the cell shows, and that is
// what the import takes: 1 formatted "00" is "01", 1234.5 formatted "0.00"
// is "1234.50", 0.5 formatted "0%" is "50%", a number formatted as a date is
// that date. Numbers of the general format (and of the text format) are
// taken with the digits the file writes.
#include <QString>
#include <QStringView>
#include <optional>

namespace formats {

class NumberFormat {
public:
    enum Kind : char {
        General,  // the number itself
        Date,     // yyyy-MM-dd
        DateTime, // yyyy-MM-dd hh:mm:ss
        Time,     // hh:mm:ss
        Pattern,  // digits, decimals, percentages, texts around them
    };
    NumberFormat() = default;
    // A built-in format by its number (those of the Chinese locale among
    // them); a number the format does not define is the general format.
    static NumberFormat builtin(int id);
    // A format written as its code ("00", "#,##0.00", "yyyy-mm-dd").
    static NumberFormat fromCode(const QString &code);

    Kind kind() const { return m_kind; }
    const QString &code() const { return m_code; }
    // The text a Pattern shows for a number given as decimal text ("-1234.5",
    // "1.5E-3"); nullopt when the pattern holds what the import does not
    // show (fractions, conditions, elapsed times): the caller refuses the
    // cell, naming the format.
    std::optional<QString> show(QStringView number) const;

private:
    Kind m_kind = General;
    QString m_code;
};

// The text a number counting days shows as a date, a date and time, or a
// time (ISO, seconds rounded), in the calendar the workbook counts days in;
// empty where it is no day of the calendar (the 1900 calendar's day 0 and
// its 29 February 1900, negative numbers).
QString dayText(double value, NumberFormat::Kind shown, bool date1904);

// The digits of a number as the file writes it ("6222020000000000001",
// "-1.5", "1.5E-3" as "0.0015"), with no rounding: leading zeros, a plus
// sign and trailing zeros of a fraction left out. `invented` gets how many
// zeros an exponent adds beyond the digits written ("6.22202E+18": 13).
// nullopt when the text is no plain decimal number, or would grow long.
std::optional<QString> writtenDigits(QStringView v, qsizetype *invented);

// A number as a spreadsheet shows it in full: rounded to 15 significant
// digits, written without an exponent ("430102199001011000").
QString fifteenDigits(double value);

} // namespace formats
