#pragma once
// The statement every draw output reads a site's groups with: one row per
// invigilator group of one site of an exam (the groups of v_jky_kc), ordered by
// group number, with the names of the group's on-duty members at positions 1,
// 2 and 3 (NULL where there is none) and one mark per session.
//
// Columns: ks_id, gzdwdm, fz, y_xm, y_xm2, y_xm3, kc1 … kc10.
// Parameters: the exam number and the site code, twice (groupParams()).
#include "platform/db/Sqlca.h"

#include <QString>

namespace draw {

enum class GroupMarks {
    // The group's mark in the session: taken from any member row of the group
    // whose mark is neither -1 nor 999 (the highest when members differ);
    // NULL where no member row has one.
    Found,
    // The found mark, else the mark stored on the group's position-1 row:
    // the marks as the draw left them, one row per group even where a
    // position holds a stopped member beside the replacement.
    Stored,
};

QString groupStatement(GroupMarks marks);
// The three joins that name a v_jky_kc group's on-duty members at positions
// 1, 2 and 3: derived tables y_jk, y_jk2 and y_jk3 with y_xm, y_xm2, y_xm3.
QString memberJoins();
db::Params groupParams(qint64 ksId, const QString &site);

} // namespace draw
