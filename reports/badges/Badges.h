#pragma once
// Work badges: the exam, site and post lists of the badge windows, the staff
// list with its tick column, the badge layout on a 95 x 125 mm card, and the
// photo files the badges show. Two staff sources: the staff allocated before
// publication (t_ksry_tj) and the staff on duty after it (t_ksry). Every
// value reaches the database as a bound parameter.
#include "reports/common/Rights.h"

#include "platform/db/Sqlca.h"
#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"
#include "platform/report/RowSource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace dw {
class Grid;
}

namespace reports {

enum class BadgeSource { Allocated, OnDuty };

// The table of the source: t_ksry_tj or t_ksry.
QString badgeTable(BadgeSource source);

// The current exams that have staff in the source, within the scope. A unit
// user (after publication only) sees the exams of which the unit is a site.
std::optional<QStringList> loadBadgeExams(db::Sqlca &sqlca, BadgeSource source, const ReportScope &scope);
// "-- 全部", then the posts but 00 ("01 监考员"), ascending code.
std::optional<QStringList> loadPostEntries(db::Sqlca &sqlca);
extern const QString AllPosts;
// The sites of the exam (t_kdsz) that are units; only the own unit for a
// unit user.
std::optional<QStringList> loadBadgeSites(db::Sqlca &sqlca, const ReportScope &scope, int ksId);

// The staff list: tick dy, xh, xm, gzdwmc, gzgwmc, fz, y_e_s, gzgwdm; the
// summary zs counts the ticked rows shown.
dw::GridDef d_ksry_dy();
// Loads the staff of one site of the exam into the list, all unticked.
long retrieveStaff(dw::Grid &list, BadgeSource source, int ksId, const QString &site);
// The filter of a post entry: empty for all posts.
QString postFilter(const QString &postEntry);

// The badge rows of the given staff numbers at that site of the exam, by group
// and position: xm, gzdwmc, gzgwdm, fz, y_e_s, zp (the register's photo name),
// xh. nullopt after a database error.
struct BadgeStatement {
    QString sql;
    db::Params params;
};
BadgeStatement badgeStatement(BadgeSource source, int ksId, const QString &site, const QList<qint64> &xhs);

// The badge: one card of 95 x 125 mm per row, in thousandths of a centimetre.
rpt::ReportDef d_ksry_zj();

// The photos of a print run.
struct PhotoCounts {
    int total = 0, succeeded = 0, failed = 0;
};
enum class PhotoOutcome {
    Written,     // the register's photo is in the file
    NoPhoto,     // the register keeps no photo name: no picture
    NoData,      // a photo name without bytes: the placeholder
    LookupFailed,// the database failed: the placeholder
    WriteFailed, // the file could not be written: the placeholder
};
// Copies the person's photo from the register into `folder`, in a file named
// by the staff number alone ("17.jpg"), replacing an older copy. `photoName`
// is the register's name ("无" or empty: none).
PhotoOutcome copyPhoto(db::Sqlca &sqlca, const QString &folder, qint64 xh, const QString &photoName,
                       QString *file);
// True when the register's photo name names a photo (not empty, not "无").
bool namesPhoto(const QString &photoName);
// One person's photo copy of copyPhotos().
struct PhotoCopy {
    qint64 xh = 0;
    bool named = false; // the register names a photo (namesPhoto)
    PhotoOutcome outcome = PhotoOutcome::NoPhoto;
    QString file; // the copy, when Written
};
// copyPhoto() for many people at once: their photos read by one statement
// and written out one at a time as they come (one photo in hand).
void copyPhotos(db::Sqlca &sqlca, const QString &folder, std::vector<PhotoCopy> &copies);
// The folder the photo copies go to: tx under the client's data folder.
QString photoFolder();
// The picture shown for a photo that could not be copied.
QString placeholderPicture();
// The badges of a print run: the rows of the statement, each person's photo
// copied into `folder` on the way (the column zp then names the copy, the
// placeholder, or nothing for a person without a photo). `counts` tallies the
// photos; `step` is called after each one and returns false to stop (the
// photos after it are not copied: the rows come back as far as they were
// made, `counts` says how far). nullopt after a database error of the
// statement. The photos are read one by one, so a run holds one at a time.
std::optional<std::shared_ptr<rpt::TableRows>> loadBadges(db::Sqlca &sqlca, const BadgeStatement &statement,
                                                          const QString &folder, PhotoCounts *counts,
                                                          const std::function<bool(const PhotoCounts &)> &step = {});
// The download notice: counts after "总人数:", "成功:" and "失败:".
QString downloadNotice(const PhotoCounts &counts);

inline const QString NothingTicked = QStringLiteral("请先选择需要打印工作证的人员！");
inline const QString NoBadges = QStringLiteral("选定的人员在本考点没有可打印的工作证！");

} // namespace reports
