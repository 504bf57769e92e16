/*
 * Computes the four amounts of a fee row in memory, for typed edits, the automatic calculation and
 * the deduction fill. Each path settles the sessions and gross fee it needs first and derives the
 * net fee last through netFee, so sflwf follows lwf and kk. Uniform mode keeps the row's
 * deduction, while table mode replaces it with the summed standards.
 */
#include "fees/lwf/FeeRules.h"

namespace fees::lwf {

namespace {

// Adds the standards of the sessions that `counts` marks into lwf and kk.
template <typename Counts>
void applyStandards(FeeRow &row, const Standards &s, Counts counts)
{
    Amount fee = db::Decimal(0);
    Amount meal = db::Decimal(0);
    for (int i = 0; i < Sessions; ++i) {
        if (!counts(i))
            continue;
        // One empty standard among the counted sessions empties the total for good, as later
        // sessions cannot revive it; fee and meal do so independently. With no session counted
        // both stay 0, not empty.
        fee = (fee && s.fee[i]) ? Amount(*fee + *s.fee[i]) : std::nullopt;
        meal = (meal && s.meal[i]) ? Amount(*meal + *s.meal[i]) : std::nullopt;
    }
    row.lwf = fee;
    row.kk = meal;
    row.sflwf = netFee(row.lwf, row.kk);
}

// gzcc x uniform fee, the gross fee in whole yuan.
Amount uniformFee(const Amount &sessions, int fee)
{
    if (!sessions)
        return std::nullopt;
    // Half sessions make rounding matter: 0.5 x 75 = 37.5 becomes 38.
    return (*sessions * db::Decimal(fee)).rounded(0);
}

} // namespace

Amount netFee(const Amount &lwf, const Amount &kk)
{
    if (!lwf)
        return std::nullopt;
    // A deduction never entered is none: the person is paid the whole fee.
    return (*lwf - kk.value_or(db::Decimal(0))).rounded(2);
}

void recomputeOnSessionsEdit(FeeRow &row, const FeeBasis &basis)
{
    if (basis.mode == Mode::Uniform) {
        row.lwf = uniformFee(row.gzcc, basis.uniformFee);
        row.sflwf = netFee(row.lwf, row.kk);
        return;
    }
    const Amount sessions = row.gzcc;
    // Index i is session i + 1, so gzcc 2.5 pays sessions 1 and 2. An empty gzcc counts none and
    // gives 0 here, whereas uniform mode gives an empty fee.
    applyStandards(row, basis.standards,
                   [&](int i) { return sessions && *sessions >= db::Decimal(i + 1); });
}

void recomputeOnDeductionEdit(FeeRow &row)
{
    row.sflwf = netFee(row.lwf, row.kk);
}

int siteSessionCount(const std::array<Mark, Sessions> &rooms)
{
    int count = 0;
    for (const Mark &r : rooms)
        if (r && *r > 0)
            ++count;
    return count;
}

bool markCounts(const Mark &mark)
{
    // A mark of 0 counts as served.
    return mark && *mark != -1 && *mark != 999;
}

void calculateInvigilator(FeeRow &row, const std::optional<std::array<Mark, Sessions>> &marks,
                          const FeeBasis &basis)
{
    if (!marks) {
        row = FeeRow{db::Decimal(0), db::Decimal(0), db::Decimal(0), db::Decimal(0)};
        return;
    }
    int served = 0;
    for (const Mark &m : *marks)
        if (markCounts(m))
            ++served;
    row.gzcc = db::Decimal(served);
    if (basis.mode == Mode::Uniform) {
        row.lwf = uniformFee(row.gzcc, basis.uniformFee);
        row.sflwf = netFee(row.lwf, row.kk);
        return;
    }
    // Pays the very sessions marked: marks for 1 and 3 take those two standards, while typing gzcc
    // = 2 would take 1 and 2.
    applyStandards(row, basis.standards, [&](int i) { return markCounts((*marks)[i]); });
}

void calculateOtherPost(FeeRow &row, int siteSessions, const FeeBasis &basis)
{
    row.gzcc = db::Decimal(siteSessions);
    if (basis.mode == Mode::Uniform) {
        row.lwf = uniformFee(row.gzcc, basis.uniformFee);
        row.sflwf = netFee(row.lwf, row.kk);
        return;
    }
    // Only the count matters, so rooms in sessions 1 and 3 pay standards 1 and 2.
    applyStandards(row, basis.standards, [&](int i) { return siteSessions >= i + 1; });
}

void fillMealDeduction(FeeRow &row, int standard)
{
    row.kk = db::Decimal(standard);
    row.sflwf = netFee(row.lwf, row.kk);
}

int wholeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // "12.5" or an overflowing number also gives 0.
    return ok ? v : 0;
}

namespace {
// `numbersOnly`: a text that is no number is left as it stands; otherwise it
// reads as 0 and is clamped like one.
QString clamp(const QString &text, int low, int high, bool numbersOnly)
{
    bool ok = false;
    int v = text.trimmed().toInt(&ok);
    if (!ok) {
        if (numbersOnly)
            return text;
        v = 0;
    }
    if (v < low)
        return QString::number(low);
    if (v > high)
        return QString::number(high);
    // Within range the text returns untouched, surrounding spaces included.
    return text;
}
} // namespace

QString clampMealStandard(const QString &text) { return clamp(text, 0, 100, true); }
QString clampUniformFee(const QString &text) { return clamp(text, 50, 200, false); }

} // namespace fees::lwf
