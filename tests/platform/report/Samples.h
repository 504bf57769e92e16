#pragma once
// Sample layouts of the kinds the system prints, declared as windows declare
// theirs, with rows of their own.
#include "platform/report/ReportDef.h"
#include "platform/report/RowSource.h"

#include <memory>

namespace samples {

// Site roster grouped by site (each on a new page) and post, with counts.
rpt::ReportDef roster();
// Columns gzgw, gzdw, xh, xm, xbdm, jtdh, kddm, ks_id; `sites` sites with
// `posts` posts each and `perPost` people per post.
std::shared_ptr<rpt::TableRows> rosterRows(int sites, int posts, int perPost);

// Draw results in newspaper columns on A4 landscape (4 columns of 1200).
rpt::ReportDef drawList();
// Columns ks_id, gzdwdm, fz, y_xm, y_xm2, y_xm3, kc1 ... kc10; `groups` groups.
std::shared_ptr<rpt::TableRows> drawRows(int groups);

// Work badge on a 95 x 125 mm page, in thousandths of a centimetre.
rpt::ReportDef badge();
// Columns xm, gzdwmc, gzgwdm, fz, y_e_s, zp, xh.
std::shared_ptr<rpt::TableRows> badgeRows();

// Personal fee tally: a year group with subtotals and grand totals.
rpt::ReportDef feeTally();
// Columns xh, xm, ks_id, ksmc, kksj, lwf, kk, sflwf, nd.
std::shared_ptr<rpt::TableRows> feeRows();

// Duty archive: a person form and the person's duties as nested reports.
// `duties(xh)` gives the number of duties of person xh.
rpt::ReportDef archive(std::function<int(qint64)> duties);
// Column xh; one row per person.
std::shared_ptr<rpt::TableRows> archivePeople(const QList<qint64> &people);

} // namespace samples
