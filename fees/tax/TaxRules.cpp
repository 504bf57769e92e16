#include "fees/tax/TaxRules.h"

namespace fees {

Money taxItem(const Money &fee, const TaxRate &rate)
{
    if (!fee || !rate.msje || !rate.sl)
        return std::nullopt;
    const auto base = fee->minus(*rate.msje);
    if (!base)
        return std::nullopt;
    if (*base <= db::Decimal(0))
        return db::Decimal(0);
    const auto item = base->times(*rate.sl);
    if (!item)
        return std::nullopt;
    // Each item is paid and reported in cents: rounded here, once, so that
    // the stored, printed and exported amounts are one and the same.
    return *item < db::Decimal(0) ? db::Decimal(0) : item->rounded(2);
}

namespace {

// a ≤ b, false when either is empty.
bool atMost(const Money &a, const Money &b)
{
    return a && b && *a <= *b;
}

Money minus(const Money &a, const Money &b)
{
    if (!a || !b)
        return std::nullopt;
    return a->minus(*b);
}

} // namespace

TaxItems computeTax(const Money &yflwf, const Money &kk, bool withheld, const TaxRates &rates)
{
    TaxItems t;
    t.ks1 = taxItem(yflwf, rates[3]);
    t.ks3 = taxItem(yflwf, rates[4]);
    if (!withheld)
        t.ks2 = db::Decimal(0);
    else if (!yflwf)
        t.ks2 = std::nullopt;
    else if (atMost(yflwf, rates[0].je))
        t.ks2 = taxItem(yflwf, rates[0]);
    else if (atMost(yflwf, rates[1].je))
        t.ks2 = taxItem(yflwf, rates[1]);
    else
        t.ks2 = taxItem(yflwf, rates[2]);
    // A deduction never entered is none.
    t.sflwf = minus(minus(minus(minus(yflwf, t.ks1), t.ks2), t.ks3), kk.value_or(db::Decimal(0)));
    return t;
}

} // namespace fees
