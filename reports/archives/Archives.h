#pragma once
// Duty archives: who served where in the archived exams, by exam and by
// person; the lists, grids and filters of the archive windows, and the
// printed archive of one person with the photo and the list of duties.
// Every value reaches the database as a bound parameter; the filters are
// built from the windows' own list entries, with texts quoted.
#include "reports/common/Rights.h"

#include "platform/db/Sqlca.h"
#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"
#include "platform/report/RowSource.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace reports {

// The all entries of the person's exam and post lists.
extern const QString AllPersonExams; // "----- 全部"
extern const QString AllPersonPosts; // "00 全部"

struct Statement {
    QString sql;
    db::Params params;
};

// ---- lists
// The archived exams of the scope: authority users every archived exam, the
// newest first; unit users those in which their own staff served, oldest first.
std::optional<QStringList> loadArchivedExams(db::Sqlca &sqlca, const ReportScope &scope);
// Every post ("00" included), by code.
std::optional<QStringList> loadAllPosts(db::Sqlca &sqlca);
// Every unit, by code.
std::optional<QStringList> loadAllUnits(db::Sqlca &sqlca);
// The archived exams in which the person served, the newest first.
std::optional<QStringList> loadPersonExams(db::Sqlca &sqlca, qint64 xh);
// The posts the person held in any published exam, by code.
std::optional<QStringList> loadPersonPosts(db::Sqlca &sqlca, qint64 xh);

// ---- grids
// The staff list of the archive window: xh, xm, xbdm, c_s (duties in
// published exams), gzdwdm, sfzh, jtdh.
dw::GridDef d_da_gzry();
// The duties of one archived exam: ks_id, gzdwdm (site), gzgwdm, xh, xm,
// gzdw (own unit), pjdm, lzqk; the total counts the rows shown.
dw::GridDef d_da_ksjh();
// The duties of one person in archived exams, the same columns.
dw::GridDef d_da_ksry();
// The batch list: tick d_y, xh, xm, xbdm, cjks_cs, gzdwdm, sfzh, jtdh, cjks,
// kpgw1, kpgw2, ms, bz, khh, yhzh; the footer counts the ticked rows shown.
dw::GridDef d_dyda();

// The staff of the scope (all, or the unit's own), by staff number; staff
// whose unit is not registered are listed too.
Statement staffListStatement(const ReportScope &scope);
// The duty rows of the exam (unit users: of their own staff), by staff number.
Statement examDutiesStatement(int ksId, const ReportScope &scope);
// The person's duties in archived exams, by exam.
Statement personDutiesStatement(qint64 xh);
// The batch list of the scope: staff of registered units, ticked, by number.
Statement batchListStatement(const ReportScope &scope);

// ---- filters (grid expressions)
// The duty rows of the exam page: a post entry ("00 …" all) and a unit entry
// of the person's own unit ("--------- 全部" all).
QString examPageFilter(const QString &postEntry, const QString &unitEntry);
// The staff list narrowed to a unit entry (nine hyphens: all): gzdwdm.
QString unitFilter(const QString &unitEntry);
// The person's duties narrowed to an exam entry ("----- 全部" all) and a post
// entry ("00 …" all).
QString dutyFilter(const QString &examEntry, const QString &postEntry);

// ---- the printed archive
// The archive of one person: the register row (with the photo file the
// report shows) and the duties in archived exams.
struct PersonArchive {
    std::shared_ptr<rpt::TableRows> person; // xh, xm, xbdm, sfzh, gzdwmc, jtdh, cs, zp
    std::shared_ptr<rpt::TableRows> duties; // ks_id, ksmc, gzdwmc, gzgwmc, pjjg, lzqk, kksj
};
// Reads the archive of `xh`; the photo is the file named by the register's
// photo name in `photoFolder` (none for a person without one). nullopt after
// a database error (sqlca holds it).
std::optional<PersonArchive> loadPersonArchive(db::Sqlca &sqlca, qint64 xh, const QString &photoFolder);
// The report of an archive: the person's form with the photo, then the
// duties; every page ends with the print date and the page count.
rpt::ReportDef d_gzryda(const PersonArchive &archive);
// The rows of the report: the one person.
std::shared_ptr<rpt::TableRows> archiveRows(qint64 xh);

// Copies the person's photo from the register into `folder` before a print.
// The outcome is not reported: the archive prints in any case.
void fetchArchivePhoto(db::Sqlca &sqlca, const QString &folder, qint64 xh);

// Whether the scope may print the person's archive: authority users anyone,
// unit users their own unit's staff. nullopt after a database error.
std::optional<bool> mayPrintArchive(db::Sqlca &sqlca, const ReportScope &scope, qint64 xh);

inline const QString NotOwnStaff = QStringLiteral("只能打印本单位工作人员的履职档案！");

} // namespace reports
