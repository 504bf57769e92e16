#pragma once
// The tax of one person's month, as plain arithmetic over exact decimals.
//
// The five rows of the rate table (t_sl, row numbers 1 to 5) each hold a bound
// `je`, a tax-free amount `msje` and a rate `sl`. Every item has the form
// (fee − msje) × sl of its row:
// - ks1, the invoice tax, from row 4 for every person;
// - ks3, the other taxes, from row 5 for every person;
// - ks2, the income tax, for persons of a withholding unit only: row 1 when
//   the fee is at most row 1's bound, row 2 when it is at most row 2's bound,
//   else row 3 (a fee equal to a bound belongs to the lower band).
// Each item is rounded half-up to the cent as it is computed, so the fee paid
// out is in cents too. An item never goes below zero: a fee under the
// tax-free amount of its row owes nothing, and a tax withheld never adds to
// the fee paid out.
// The fee paid out: sflwf = yflwf − ks1 − ks2 − ks3 − kk, an empty kk
// counting as 0.
// An empty operand (a fee, a deduction, a rate-table value) makes what is
// computed from it empty.
#include "platform/db/Decimal.h"

#include <array>
#include <optional>

namespace fees {

using Money = std::optional<db::Decimal>;

struct TaxRate {
    Money je = db::Decimal(0);   // bound of the band (rows 1 and 2)
    Money msje = db::Decimal(0); // tax-free amount
    Money sl = db::Decimal(0);   // rate as a fraction: 0.2 is 20%
};

// Rows 1 to 5 at index 0 to 4; a row the table lacks stays all zero.
using TaxRates = std::array<TaxRate, 5>;

struct TaxItems {
    Money ks1, ks2, ks3, sflwf;
};

// `withheld`: the person's unit withholds the income tax (a person without a
// unit code does not). Without withholding ks2 is zero.
TaxItems computeTax(const Money &yflwf, const Money &kk, bool withheld, const TaxRates &rates);

// (fee − tax-free amount) × rate rounded half-up to the cent, never below
// zero; empty when an operand is.
Money taxItem(const Money &fee, const TaxRate &rate);

} // namespace fees
