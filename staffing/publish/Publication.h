#pragma once
// Publication of an exam's arrangement: the exams still being arranged, the
// check that every invigilator group every site needs is complete, and the
// move of the allocated working rows into the staff-on-duty table.
#include "platform/db/WriteOutcome.h"

#include <QList>
#include <QString>
#include <optional>

namespace core {
struct AppState;
}
namespace db {
class Sqlca;
}

namespace staffing {

// Only authority users publish and allocate the other posts.
bool mayPublish(const core::AppState &app);

struct PublishExam {
    qint64 ksId = 0;
    QString text; // "<ks_id> <trimmed ksmc>"
};

// The current exams with working rows and no staff on duty yet, by number;
// the administrator sees all, other authority users those of their own
// department (t_ksjh.dm). nullopt after a database error (sqlca holds it).
std::optional<QList<PublishExam>> loadPublishableExams(db::Sqlca &sqlca, const core::AppState &app);

// The first group that lacks an invigilator.
struct MissingGroup {
    QString site;     // unit code
    QString siteName; // the unit's trimmed name, the code when the unit is gone
    int group = 0;
};

// "<site name>第<g>组缺监考员，暂时不能公布！\r请为考点调配足够数量的监考员后再公布调配结果！"
QString missingGroupText(const MissingGroup &gap);

inline const QString PublishedText =
    QStringLiteral("人员调配结果已经公布，各学校（单位）可以登录本系统查看人员调配情况！");
inline const QString NoExamText = QStringLiteral("请先选择需要公布人员调配结果的考试！");

// Every site of the exam in t_kdsz, by code: it needs groups 1 … the largest
// room count of its sessions plus its reserve groups (missing counts are 0);
// a group is complete when each position (1 and 2, and 3 unless the site has
// two invigilators per room) holds a member with a staff number above 0 and a
// site. Reads the rows as they are now; `ok` false after a database error.
std::optional<MissingGroup> firstMissingGroup(db::Sqlca &sqlca, qint64 ksId, bool *ok);

// The refusals of a publication.
enum PublishRefusal { NoExam = 1, Incomplete };

// Under the exam's lock, in one transaction: checks the groups, copies the
// exam's working rows that carry a site into t_ksry (ks_id, xh, gzdwdm,
// gzgwdm, fz, y_e_s), deletes them from t_ksry_tj and deletes the exam's plan
// rows of t_jky_dp, then commits; Done with the rows moved. Refused NoExam
// (no exam chosen), Incomplete (`gap`, when given, names the group; the
// sentence is missingGroupText()) or db::RowsDiffer (the copy and the delete
// did not move the same rows: one skipped underneath); Busy; Failed (sqlca
// holds the error of the failed statement). Anything short of a commit
// leaves all three tables as they were.
db::WriteOutcome publishExam(db::Sqlca &sqlca, qint64 ksId, MissingGroup *gap = nullptr);

} // namespace staffing
