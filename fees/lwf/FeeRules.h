#pragma once
// The labour-fee arithmetic of a site's fee list: the recomputation of one row
// when its sessions or its meal deduction are edited, the automatic
// calculation of every row (invigilators by their session marks, other posts
// by the site's session count) and the fill of one meal deduction into every
// row. Amounts are exact decimals; an empty (null) amount propagates through
// sums and differences, and a comparison with an empty amount is false. The
// one exception is the meal deduction: an empty deduction is none, so the
// net fee of a row with a fee is never empty.
#include "platform/db/Decimal.h"

#include <array>
#include <optional>

namespace fees::lwf {

// An amount or count that may be empty (SQL NULL).
using Amount = std::optional<db::Decimal>;
// A session mark or a room count that may be empty.
using Mark = std::optional<int>;

inline constexpr int Sessions = 10;

// The fee columns of one row of the fee list: sessions worked (one place),
// gross fee (whole yuan), meal deduction and net fee (two places).
struct FeeRow {
    Amount gzcc;
    Amount lwf;
    Amount kk;
    Amount sflwf;
    bool operator==(const FeeRow &) const = default;
};

// The per-session standards of t_lwfbz, whole yuan: the fee (first row)
// and the meal deduction (second row) of sessions 1..10. A standards table
// with a row missing is held as empty standards: a counted session then
// leaves the total empty instead of inventing an amount.
struct Standards {
    std::array<Amount, Sessions> fee{};
    std::array<Amount, Sessions> meal{};
    friend bool operator==(const Standards &, const Standards &) = default;
};

// Uniform mode: one fee per session. Table mode: the per-session standards.
enum class Mode { Uniform, Table };

// The basis of a calculation: the mode, the uniform fee (whole yuan per
// session) and the standards.
struct FeeBasis {
    Mode mode = Mode::Uniform;
    int uniformFee = 152;
    Standards standards;
};

// lwf - kk with the two places of the net fee; an empty kk counts as 0,
// an empty lwf gives an empty net fee.
Amount netFee(const Amount &lwf, const Amount &kk);

// The sessions worked were edited: uniform mode sets lwf = gzcc x fee
// (rounded half-up to whole yuan) and keeps kk; table mode adds the
// standards of sessions 1 up to the whole part of gzcc (at most ten) into
// lwf and kk. Both set sflwf = lwf - kk.
void recomputeOnSessionsEdit(FeeRow &row, const FeeBasis &basis);
// The meal deduction was edited: sflwf = lwf - kk; lwf is kept.
void recomputeOnDeductionEdit(FeeRow &row);

// How many of the site's ten session room counts are set and above 0.
int siteSessionCount(const std::array<Mark, Sessions> &rooms);
// Whether an invigilator's mark pays its session: set, and neither -1 (no
// room drawn yet) nor 999 (not taking part).
bool markCounts(const Mark &mark);

// Automatic calculation of an invigilator's row from the person's marks;
// no marks row (nullopt) gives 0 in all four amounts, in either mode.
void calculateInvigilator(FeeRow &row, const std::optional<std::array<Mark, Sessions>> &marks,
                          const FeeBasis &basis);
// Automatic calculation of another post's row from the site's session count:
// gzcc = count; table mode pays the standards of sessions 1..count.
void calculateOtherPost(FeeRow &row, int siteSessions, const FeeBasis &basis);

// The meal-deduction fill of one row: kk = standard, sflwf = lwf - kk.
void fillMealDeduction(FeeRow &row, int standard);

// The meal-deduction standard held within 0..100 (a text that is no number
// is left as it stands) and the uniform fee within 50..200 (an empty text or
// one that is no number reads as 0 and becomes 50).
QString clampMealStandard(const QString &text);
QString clampUniformFee(const QString &text);
// A whole number typed into one of these fields; 0 for a text that is no number.
int wholeNumber(const QString &text);

} // namespace fees::lwf
