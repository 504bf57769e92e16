#pragma once
// Archiving an exam without widgets: the staff list d_ksry_gd with the
// evaluations and their audit, its filter by site, post and result, the
// sites of the exam, and the archiving itself, which stores gd '1' only when
// the database still finds the exam fit to archive.
#include "core/base/ShownRow.h"
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QList>
#include <QString>
#include <optional>

namespace db {
class Sqlca;
}

namespace core {
struct AppState;
}

namespace registers {

inline const QString ArchiveNoStaffMessage = QStringLiteral("没有调配工作人员，不能进行归档操作！");
inline const QString ArchiveUnauditedMessage = QStringLiteral("履职评价结果未全部审核，不能进行档案归档操作！");
inline const QString ArchiveDoneMessage = QStringLiteral("工作人员履职档案归档成功！");
inline const QString ArchiveChangedMessage =
    QStringLiteral("这项考试已经归档，或者其劳务费、履职评价已被修改，现在不能归档！请重新打开本窗口。");

// The codes of the filter entries that mean "all".
inline const QString AllSites = QStringLiteral("---------");
inline const QString AllPosts = QStringLiteral("00");
inline const QString AllResults = QStringLiteral("--");

// d_ksry_gd: the exam's staff on duty (xh, xm, gzdwdm, gzgwdm, pjdm, lzqk,
// gzzt, gzdwmc, sh, ks_id) with the counts of all, unaudited, passed and
// failed rows in view; read-only, no update table.
dw::GridDef d_ksry_gd();
// Points the list at the exam (bound) and reads it.
long retrieveArchiveStaff(dw::Grid &grid, qint64 ksId);

// The filter of the list: site S, post P and result E, each of which may be
// its "all" code; the codes go in as quoted literals.
QString archiveFilter(const QString &site, const QString &post, const QString &result);

struct CodeEntry {
    QString code;
    QString text;
};
// The sites where the exam's staff serve ("<code> <name>", by code); nullopt
// when reading failed (sqlca holds the error).
std::optional<QList<CodeEntry>> loadArchiveSites(db::Sqlca &sqlca, qint64 ksId);
// All posts (by code) and the evaluation results of t_dmlb (by code).
std::optional<QList<CodeEntry>> loadPosts(db::Sqlca &sqlca);
std::optional<QList<CodeEntry>> loadResults(db::Sqlca &sqlca);

// The exam the window's list showed: its number and the name beside it
// (the plans emptied and entered again, the number names another exam).
struct ShownPlan {
    qint64 ksId = 0;
    QString ksmc;
    core::ShownRow row() const;
};
// The refusal of an exam that is gone or no longer the one shown.
QString stalePlanText(const ShownPlan &shown);
// The refusal codes of archiveExam().
enum ArchiveRefusal {
    ArchiveExamChanged = 1, // the number no longer names the exam shown (stalePlanText())
};

// Stores gd '1' under the exam's lock when the number still names the exam
// shown (else refused with ArchiveExamChanged), the plan is current (and the
// operator's department's, unless the operator is the administrator), some
// staff serve on it, no fee of it is below the authority's audit and no
// evaluation of it is unaudited. Refused (ArchiveChangedMessage): the
// database no longer finds the exam fit; nothing stored.
core::WriteOutcome archiveExam(db::Sqlca &sqlca, const ShownPlan &shown, const core::AppState &app);

} // namespace registers
