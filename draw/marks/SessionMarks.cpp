/*
 * Tests and rewrites one optional mark at a time. A test that starts with "not m" lets NULL pass,
 * one that starts with "m and" rejects it, and both settle NULL before the value is read.
 */
#include "draw/marks/SessionMarks.h"

namespace draw::marks {

QString column(int session)
{
    return QStringLiteral("kc") + QString::number(session);
}

bool ticked(Mark m)
{
    return !m || *m != NotTaking;
}

bool drawnForParticipation(Mark m)
{
    return m && *m >= 0 && *m != Taking;
}

bool drawnForDraw(Mark m)
{
    return m && *m >= 0 && *m < Taking;
}

bool inDrawList(Mark m)
{
    return !m || *m != NotTaking;
}

bool clearable(Mark m)
{
    return m && *m >= 0;
}

bool foundByDisplay(Mark m)
{
    return m && *m != NotTaking && *m != Taking;
}

bool drawnForDisplay(Mark m)
{
    return foundByDisplay(m) && *m >= 0 && *m < Taking;
}

bool roomForSheet(Mark m)
{
    return m && *m > 0 && *m != Taking;
}

bool worked(Mark m)
{
    return m && *m != NotTaking && *m != Taking;
}

qint64 participationMark(bool isTicked)
{
    return isTicked ? Taking : NotTaking;
}

Mark afterDrawWithoutRoom(Mark m)
{
    if (m && *m == Taking)
        return NoRoom;
    return m;
}

Mark afterClearing(Mark m)
{
    if (!m || *m == NotTaking)
        return m;
    return Taking;
}

QString drawnForParticipationSql(int session)
{
    const QString c = column(session);
    // load() applies drawnForParticipation to rows and save() sends this text to the database, so
    // the two must change together.
    return QStringLiteral("(%1 >= 0 AND %1 <> 999)").arg(c);
}

} // namespace draw::marks
