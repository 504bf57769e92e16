#pragma once
// The choice lists of the on-duty and performance windows and the drop-downs
// their grids share. An exam entry is its number, a blank and its trimmed
// name ("12 春季高考"); a site entry the 9-character unit code, a blank and
// the trimmed name; a post or evaluation entry the 2-character code, a blank
// and the trimmed name. The number or code is read back from the entry text.
#include "core/dddw/DropDowns.h"

#include "core/Codes.h"
#include "core/FeeStates.h"
#include <QStringList>
#include <optional>

class QWidget;

namespace core {
class uo_ddlb;
}
namespace db {
class SqlText;
class Sqlca;
}

namespace fees {

// Duty states: the t_dmlb list 'gzzt' as gzzt, dmsm, by code.
core::dddw::Definition d_gzzt_lb();
// Evaluation results: pjdm, pjjg of t_pjdm, by code.
core::dddw::Definition d_pjdm_lb();

// The invigilator post, the one post shown with group and position.
inline const QString &InvigilatorPost = core::post::Invigilator;
// Widths of the post column: beside group and position, or alone.
inline constexpr int PostNarrow = 90;
inline constexpr int PostWide = 181;
// The positions in a group: 组甲, 组乙, 组丙; 0 shows blank.
std::vector<dw::CodeEntry> positionCodes();
// A code as a quoted literal of a grid filter.
QString quotedCode(const QString &code);

// The entry that stands for no restriction.
inline const QString AllEntry = QStringLiteral("-- 全部");

// Rows of a two-column statement as entries "<first> <trimmed second>";
// nullopt after a database error (sqlca holds it).
std::optional<QStringList> loadEntries(db::Sqlca &sqlca, const QString &sql, const QList<QVariant> &params = {});

// The current exams with staff on duty, by number: every one for the
// administrator, else those registered under `department`.
std::optional<QStringList> publishedExams(db::Sqlca &sqlca, const std::optional<QString> &department);
// The sites of an exam (t_kdsz rows with a unit row), by code.
std::optional<QStringList> examSites(db::Sqlca &sqlca, int examId);

// How money outputs read the deduction and net fee of a staff row (`table`
// names t_ksry or its alias): a deduction never entered reads 0, and a net
// fee left empty beside a fee reads the fee less that deduction, so nobody
// who is paid shows an empty amount. The net fee keeps the scale of its
// column on either engine.
QString deductionOf(const QString &table);
QString netFeeOf(const db::SqlText &d, const QString &table);
// The same for a monthly tax record (`table` names t_kgs or its alias): a
// record stored while its deduction was empty pays the month's fee less its
// tax items (all its amounts share one scale).
QString taxedNetFeeOf(const QString &table);

// The one test of an audited fee and of a fee without a state.
using core::auditedFeeOf;
using core::statelessFeeOf;

// The exam number of an entry: the text before the first blank; 0 when it is
// no number.
int examIdOf(const QString &entryText);
// The site code of an entry: its first nine characters.
inline QString siteCodeOf(const QString &entryText) { return entryText.left(9); }
// The post or evaluation code of an entry: its first two characters.
inline QString codeOf(const QString &entryText) { return entryText.left(2); }

} // namespace fees
