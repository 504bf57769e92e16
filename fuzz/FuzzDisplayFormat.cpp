// Takes the input as a display format and shows extreme values with it.
#include "platform/grid/DisplayFormat.h"

#include <QDate>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    using dw::Value;
    // Built once and reused for each input. The list pairs both ends of the integer and raw
    // decimal ranges with a tiny and an infinite real, the years 1 and 9999, an empty string and a
    // value without content.
    static const Value values[] = {
        Value::integer(std::numeric_limits<qint64>::max()),
        Value::integer(std::numeric_limits<qint64>::min()),
        Value::integer(0),
        Value::decimal(db::Decimal::fromRaw(std::numeric_limits<qint64>::max())),
        Value::decimal(db::Decimal::fromRaw(std::numeric_limits<qint64>::min())),
        Value::decimal(db::Decimal::fromRaw(-5)),
        Value::real(1e308),
        Value::real(-std::numeric_limits<double>::infinity()),
        Value::real(1e-300),
        Value::date(QDate(1, 1, 1)),
        Value::dateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))),
        Value::string(QStringLiteral("12345678")),
        Value::string(QStringLiteral("")),
        Value::boolean(true),
        Value(),
    };
    // The input has no closing zero, so its size is passed along.
    const dw::DisplayFormat format(QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    // The results are dropped: what counts is that each call returns.
    for (const Value &v : values) {
        (void)format.text(v);
        (void)format.colour(v);
    }
    return 0;
}
