/*
 * Reads exams and posts as display entries and turns a chosen entry's text back into its number or
 * code. Because a list can go stale while a window is open, a save asks again through
 * examStillCurrent on its own transaction, and examCurrentGuard turns that answer into a write
 * outcome. A database failure stays distinct from an empty list or a negative answer.
 */
#include "staffing/common/Entries.h"

#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

namespace staffing {

std::optional<bool> examStillCurrent(db::Transaction &tx, const db::ExamHeld &exam, bool feesOpenOnly)
{
    const auto n = tx.sqlca().scalar(QStringLiteral("SELECT count(*) FROM t_ksjh WHERE ks_id = ? AND gd = '0'") +
                                         (feesOpenOnly ? QStringLiteral(" AND kgs = '0'") : QString()),
                                     {exam.ksId()});
    // No value means the query failed; a count of 0 is a valid answer and gives false below.
    if (!n)
        return std::nullopt;
    return n->toLongLong() > 0;
}

core::WriteOutcome examCurrentGuard(db::Transaction &tx, const db::ExamHeld &exam, bool feesOpenOnly,
                                    const QString &refusal)
{
    const auto current = examStillCurrent(tx, exam, feesOpenOnly);
    if (!current)
        return core::failureOutcome(tx.sqlca());
    return core::writeOutcome(*current ? core::WriteResult::Done : core::WriteResult::Refused,
                              *current ? QString() : refusal);
}

std::optional<QList<ExamEntry>> loadExamEntries(db::Sqlca &sqlca, const ExamQuery &query)
{
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0'");
    db::Params params;
    if (query.feesOpenOnly)
        sql += QStringLiteral(" AND kgs = '0'");
    if (query.readyForAllocation)
        sql += QStringLiteral(" AND ks_id IN (SELECT ks_id FROM t_ksry_tj) AND ks_id NOT IN (SELECT ks_id FROM t_ksry)");
    // The placeholder and its value are added together, so params matches the statement with or
    // without a department.
    if (query.department) {
        sql += QStringLiteral(" AND dm = ?");
        params << *query.department;
    }
    sql += QStringLiteral(" ORDER BY ks_id");
    db::Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QList<ExamEntry> out;
    while (rows.next()) {
        const int id = rows.value(0).toInt();
        // The single blank after the number is what examIdOf cuts at; blanks inside the name do no
        // harm.
        out.append({id, QString::number(id) + u' ' + rows.text(1).trimmed()});
    }
    return out;
}

std::optional<QList<PostEntry>> loadPostEntries(db::Sqlca &sqlca, bool withAnyPost)
{
    db::Rows rows = sqlca.exec(withAnyPost
                                   ? QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw ORDER BY gzgwdm")
                                   : QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw WHERE gzgwdm <> '00' ORDER BY gzgwdm"));
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QList<PostEntry> out;
    while (rows.next()) {
        const QString code = rows.text(0);
        out.append({code, code + u' ' + rows.text(1).trimmed()});
    }
    return out;
}

// "12 春季高考" gives "12" and so 12; an empty or purely textual entry fails the conversion and gives
// 0.
int examIdOf(const QString &entryText)
{
    bool ok = false;
    const int id = entryText.section(u' ', 0, 0).toInt(&ok);
    return ok ? id : 0;
}

// Relies on codes of exactly two characters: "01 监考员" gives "01", while a shorter text comes back
// whole.
QString postCodeOf(const QString &entryText)
{
    return entryText.left(2);
}

} // namespace staffing
