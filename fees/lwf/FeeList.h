#pragma once
// The fee list of one exam site (d_lwf_kd over t_ksry) and the fee standards
// (d_lwfbz over t_lwfbz), with the work of the fee window on them that needs
// no widget: the exams and sites an operator may account, the look a site's
// list takes from its fee states, the automatic calculation over the list,
// and the meal-deduction fill. The moves of the fee state are
// fees::moveSiteFees, the whole save lwf::saveSiteFees.
//
// Only rows in the entered state ('0') are computed, filled or typed into.
#include "fees/lwf/FeeRules.h"
#include "fees/common/FeeWrites.h"

#include "platform/grid/Grid.h"

#include <QStringList>
#include <optional>

namespace core {
struct AppState;
}

namespace fees::lwf {

// Fee states of t_ksry.lwfsh.
inline const QString Entered = QStringLiteral("0");
inline const QString Submitted = QStringLiteral("1");
inline const QString Audited = QStringLiteral("2");
inline const QString Paid = QStringLiteral("3");

// The staff fee list: gzcc, kk and bz typed in rows at '0'; the six fee
// columns written, each row found by ks_id, xh and the values it changes as
// read.
dw::GridDef d_lwf_kd();
// The per-session standards, by label: the fee row, then the meal row.
dw::GridDef d_lwfbz();
// The statement of one site's list; binds the exam number and the site code.
QString siteListSelect();

// The exams the operator may account: current, tax not yet accounted; the
// administrator every one with staff on duty, another authority user those
// of the own department with staff on duty, a site user those at which the
// own unit is a site. nullopt after a database error.
std::optional<QStringList> feeExams(db::Sqlca &sqlca, const core::AppState &app);
// The sites of an exam: for an authority user every unit with staff of the
// exam on duty; for a site user the own unit alone (a lone blank when the
// unit is not registered).
std::optional<QStringList> feeSites(db::Sqlca &sqlca, const core::AppState &app, int examId);

// Rows of the list (shown or filtered out) in a fee state.
int countInState(const dw::Grid &list, const QString &state);

enum class Look {
    Editable,  // rows at '0': typing, calculation, fill and submission on
    Submitted, // else rows at '1': read-only, the cancellation on
    ReadOnly,  // anything else: read-only, every action off
};
Look lookOf(const dw::Grid &list);

// Whether the standards list holds both rows (fee and meal deduction).
bool hasBothStandards(const dw::Grid &standards);
// The standards as the list holds them, unsaved edits included (`asRead`:
// as it read them, without those edits); a missing row is held as empty
// standards.
Standards standardsOf(const dw::Grid &standards, bool asRead = false);

FeeRow feeRow(const dw::Grid &list, int row);
// Writes lwf, kk and sflwf of a row (and gzcc with `sessions`) when any of
// them changes: the amounts are written (and the row found by them as read)
// together. A row whose amounts all stay is left as it is.
void storeFeeRow(dw::Grid &list, int row, const FeeRow &fee, bool sessions);
// Before a save: every changed row is also found by its fee state as read,
// so a list read before the authority's audit never overwrites an audited
// fee.
void guardStates(dw::Grid &list);
// Whether a row of the list is in the entered state.
bool isEntered(const dw::Grid &list, int row);

// What a save or a submission refuses in the rows at '0' (shown or filtered
// out), naming the first person concerned: negative sessions or amounts, a
// deduction larger than the gross fee and, for a submission, a fee never
// computed. Empty when the rows may go.
enum class AmountCheck { Save, Submission };
QString amountRefusal(const dw::Grid &list, AmountCheck check);
// Typed sessions or deductions below zero are refused with these.
inline const QString NegativeSessions = QStringLiteral("场数/天数不能小于0，请重新输入！");
inline const QString NegativeDeduction = QStringLiteral("代扣餐费不能小于0，请重新输入！");

// The automatic calculation of every row in view that is at '0':
// invigilators by their own session marks, other posts by the site's session
// count. Reads the site row and the site's marks in one statement. False
// after a database error (sqlca holds it); no row is changed then.
bool calculateAll(dw::Grid &list, db::Sqlca &sqlca, int examId, const QString &site, const FeeBasis &basis);
// The meal-deduction fill of every row in view that is at '0' whose fee, if
// computed, can pay the deduction; the people left out, by name and number.
QStringList fillAll(dw::Grid &list, int standard);
// The fill's message: done, and whom it left out (the first ten named).
QString fillDoneText(const QStringList &leftOut, int standard);

} // namespace fees::lwf
