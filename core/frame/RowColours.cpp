/*
 * Supplies row colours from the application state by two routes: grid expressions call the
 * registered getters by name, and C++ code asks for a text and background pair by row number.
 */
#include "core/frame/RowColours.h"

#include "platform/grid/Expression.h"

namespace core {

qint32 get_xzqj() { return app().xz_qj_color; }
qint32 get_xzbj() { return app().xz_bj_color; }
qint32 get_dhqj() { return app().dh_qj_color; }
qint32 get_dhbj() { return app().dh_bj_color; }
qint32 get_shqj() { return app().sh_qj_color; }
qint32 get_shbj() { return app().sh_bj_color; }

void registerRowColourFunctions()
{
    using Getter = qint32 (*)();
    static const std::pair<const char *, Getter> functions[] = {
        {"get_xzqj", get_xzqj}, {"get_xzbj", get_xzbj}, {"get_dhqj", get_dhqj},
        {"get_dhbj", get_dhbj}, {"get_shqj", get_shqj}, {"get_shbj", get_shbj},
    };
    auto &set = dw::FunctionSet::global();
    for (const auto &[name, getter] : functions) {
        // The getter runs when the expression is evaluated, so a colour changed in the state later
        // is picked up without registering again.
        set.add(QString::fromLatin1(name), 0, 0,
                [getter](const dw::Context &, int, std::span<const dw::Value>) { return dw::Value::integer(getter()); });
    }
}

RowColour stripeRowColour(int row)
{
    if (row % 2 == 1)
        return {colorFromNumber(get_dhqj()), colorFromNumber(get_dhbj())};
    return {colorFromNumber(get_shqj()), colorFromNumber(get_shbj())};
}

RowColour standardRowColour(int row, int currentRow)
{
    // Rows count from 1, so a currentRow of 0 matches none of them and leaves just the stripes.
    if (row == currentRow)
        return {colorFromNumber(get_xzqj()), colorFromNumber(get_xzbj())};
    return stripeRowColour(row);
}

} // namespace core
