// Compiles the input as an expression and evaluates it on rows of extreme
// values: nothing may crash, hang, overflow or read out of bounds.
#include "platform/grid/Expression.h"

#include <QDate>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A fixed table of three rows and six columns that stands in for a grid as the expression's
// context.
struct Rows : dw::Context {
    std::vector<std::vector<dw::Value>> data;
    // Must name exactly the rows held in `data`, since value() indexes without a bounds check.
    std::vector<int> all{0, 1, 2};
    Rows()
    {
        using dw::Value;
        const qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
        // The strings include wildcards, a quote and a number between blanks, for matching and
        // conversion; some cells break their column's type, such as the boolean in the fifth.
        data = {
            {Value::integer(max), Value::string(QStringLiteral("张三")), Value::decimal(db::Decimal::fromRaw(max)),
             Value::date(QDate(2024, 2, 29)), Value(), Value::real(1e308)},
            {Value::integer(min), Value::string(QString()), Value::decimal(db::Decimal::fromRaw(-max)),
             Value::date(QDate(1, 1, 1)), Value::string(QStringLiteral("%_~'")), Value::real(-1e-308)},
            {Value::integer(-1), Value::string(QStringLiteral(" 12.5 ")), Value::decimal(db::Decimal(0)),
             Value::dateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))), Value::boolean(true), Value::real(0)},
        };
    }
    dw::Value value(int column, int row) const override { return data[size_t(row)][size_t(column)]; }
    // Whatever the scope, the answer is all three rows. The span points into this object, which
    // therefore has to outlive the evaluation; a static one does.
    std::span<const int> rows(const dw::Scope &, int) const override { return all; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // The names follow the column order of `data`: xh heads the integers, r the reals.
    static const dw::NameList names({QStringLiteral("xh"), QStringLiteral("xm"), QStringLiteral("je"),
                                      QStringLiteral("kksj"), QStringLiteral("bz"), QStringLiteral("r")});
    static const Rows rows;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const dw::Expression e = dw::Expression::compile(text, names);
    // Text that does not compile ends here, so only valid expressions are evaluated.
    if (!e.isValid())
        return 0;
    for (int row = 0; row < 3; ++row) {
        (void)e.evaluate(rows, row).toString();
        (void)e.test(rows, row);
    }
    return 0;
}
