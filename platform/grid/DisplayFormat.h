#pragma once
// Display formats: how a value is written in a cell, an export of shown
// texts, a report field or the string(value, format) function.
//
// A pattern holds up to four sections separated by ";": positive numbers;
// negative numbers; zero; NULL. With one section, negative numbers get a
// leading "-". A section may start with a colour in brackets ([RED], [BLUE],
// [GREEN], [BLACK], [WHITE], [CYAN], [MAGENTA], [YELLOW]) or be [General].
//
// Numbers:  #  a digit written only when significant (a zero integer part
//              written with "#" only is left out: "#####" shows 0 as "")
//           0  a digit always written
//           ,  thousands separators in the integer part
//           .  the decimal point; after it, "0" places are always written and
//              trailing "#" places only when not zero
//           %  the value times 100
//           $  the currency sign (¥ unless set otherwise)
//           other characters, "quoted text" and \x are written as they are,
//           so "##0.0 " ends with a blank.
//           Values are rounded half away from zero to the places shown.
// Dates:    yyyy yy  mm m (month; minutes after h or before s)  dd d  hh h
//           ss s  fff; other characters are written as they are:
//           "yyyy-mm-dd", "yyyy年mm月dd日", "yyyy-mm-dd hh:mm:ss".
// Texts:    "@" or "#" take the next character of the text, other characters
//           are written as they are: "####-####" shows "12345678" as
//           "1234-5678"; characters beyond the places follow at the end.
// General:  the value's plain text (decimals without trailing zeros,
//           "yyyy-mm-dd" dates, "yyyy-mm-dd hh:mm:ss" date-times).
#include "platform/grid/Value.h"

#include <QString>
#include <memory>
#include <optional>

namespace dw {

class DisplayFormat {
public:
    DisplayFormat(); // [General]
    explicit DisplayFormat(const QString &pattern);

    const QString &pattern() const { return m_pattern; }
    bool isGeneral() const;

    // The text shown for `value`.
    QString text(const Value &value) const;
    // The colour the format asks for (Windows colour number, red in the low
    // byte), or nullopt when the section names none.
    std::optional<qint64> colour(const Value &value) const;

    // The sign written for "$".
    static void setCurrencySymbol(const QString &symbol);
    static QString currencySymbol();

    struct Compiled;

private:
    QString m_pattern;
    std::shared_ptr<const Compiled> m_compiled;
};

// Shorthand: DisplayFormat(pattern).text(value).
QString formatValue(const Value &value, const QString &pattern);

} // namespace dw
