// The tax of a person's month as tables: two rate sets, the band edges, a
// unit that does not withhold, empty operands and a fee under a tax-free
// amount.
#include "fees/tax/TaxRules.h"

#include <gtest/gtest.h>

using fees::Money;
using fees::TaxRates;

namespace {

Money d(const char *text)
{
    if (!text)
        return std::nullopt;
    return db::Decimal::parse(QString::fromLatin1(text));
}

fees::TaxRate rate(const char *je, const char *msje, const char *sl)
{
    return {d(je), d(msje), d(sl)};
}

// The worked rates: bands at 1000 and 5000, invoice 5%, others 1%.
TaxRates worked()
{
    return {rate("1000", "1000", "0"), rate("5000", "1000", "0.2"), rate("0", "0", "0.1"), rate("0", "0", "0.05"),
            rate("0", "0", "0.01")};
}

// The set-up rates: 800 tax-free, 20% up to 4000, 16% of the whole above.
TaxRates setUp()
{
    return {rate("800", "800", "0"), rate("4000", "800", "0.2"), rate("0", "0", "0.16"), rate("0", "0", "0"),
            rate("0", "0", "0")};
}

QString show(const Money &m)
{
    return m ? m->toString() : QStringLiteral("empty");
}

struct Case {
    const char *name;
    TaxRates rates;
    const char *yflwf, *kk;
    bool withheld;
    const char *ks1, *ks2, *ks3, *sflwf;
};

} // namespace

TEST(TaxRules, ComputesTheItemsOfAMonth)
{
    TaxRates freeInvoice = worked();
    freeInvoice[3] = rate("0", "500", "0.1");
    // Rates that give fractions of a cent: each item is rounded half-up to
    // the cent as it is computed, and the fee paid out follows the rounded
    // items (801 x 0.36% is 2.8836).
    TaxRates fractions = setUp();
    fractions[3] = rate("0", "0", "0.0036");
    fractions[4] = rate("0", "0", "0.0036");
    TaxRates halfCent = setUp();
    halfCent[4] = rate("0", "0", "0.005");
    TaxRates noRate = worked();
    noRate[3] = rate("0", "0", nullptr);
    const Case cases[] = {
        {"worked example", worked(), "1200", "40", true, "60", "40", "12", "1048"},
        {"fee at the first bound", worked(), "1000", "40", true, "50", "0", "10", "900"},
        {"fee at the second bound", worked(), "5000", "0", true, "250", "800", "50", "3900"},
        {"one yuan above the second bound", worked(), "5001", "0", true, "250.05", "500.1", "50.01", "4200.84"},
        {"unit does not withhold", worked(), "1200", "40", false, "60", "0", "12", "1088"},
        {"meal deduction with cents", worked(), "1200", "12.5", true, "60", "40", "12", "1075.5"},
        {"set-up rates, tax-free", setUp(), "800", "0", true, "0", "0", "0", "800"},
        {"set-up rates, just above", setUp(), "801", "0", true, "0", "0.2", "0", "800.8"},
        {"set-up rates, second band edge", setUp(), "4000", "0", true, "0", "640", "0", "3360"},
        {"set-up rates, third band", setUp(), "4001", "20", true, "0", "640.16", "0", "3340.84"},
        {"fee under the tax-free amount owes nothing", freeInvoice, "300", "0", true, "0", "0", "3", "297"},
        {"items in fractions of a cent", fractions, "801", "0", false, "2.88", "0", "2.88", "795.24"},
        {"items in fractions of a cent, withheld", fractions, "801", "20.5", true, "2.88", "0.2", "2.88", "774.54"},
        {"half a cent rounds up", halfCent, "1", "0", true, "0", "0", "0.01", "0.99"},
        {"no fee", worked(), nullptr, "0", true, nullptr, nullptr, nullptr, nullptr},
        {"no fee, no withholding", worked(), nullptr, "0", false, nullptr, "0", nullptr, nullptr},
        {"no deduction", worked(), "1200", nullptr, true, "60", "40", "12", "1088"},
        {"empty rate", noRate, "1200", "0", true, nullptr, "40", "12", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fees::TaxItems t = fees::computeTax(d(c.yflwf), d(c.kk), c.withheld, c.rates);
        EXPECT_EQ(show(t.ks1), show(d(c.ks1)));
        EXPECT_EQ(show(t.ks2), show(d(c.ks2)));
        EXPECT_EQ(show(t.ks3), show(d(c.ks3)));
        EXPECT_EQ(show(t.sflwf), show(d(c.sflwf)));
    }
}
