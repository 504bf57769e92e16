/*
 * Lists the exams open for publication, checks that their groups are complete and moves the
 * allocated staff from t_ksry_tj to t_ksry. publishExam runs firstMissingGroup itself, inside its
 * transaction and after taking the exam's lock, so it relies on no earlier answer. The steps after
 * that build on each other: the count fixes how many rows the copy and the delete must each move,
 * and the commit comes last.
 */
#include "staffing/publish/Publication.h"

#include "core/AppState.h"
#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace staffing {

bool mayPublish(const core::AppState &app)
{
    return app.isAuthorityUser();
}

std::optional<QList<PublishExam>> loadPublishableExams(db::Sqlca &sqlca, const core::AppState &app)
{
    // One row in t_ksry takes an exam off the list, even when working rows without a site remain
    // in t_ksry_tj.
    QString sql = QStringLiteral(
        "SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0' "
        "AND EXISTS (SELECT 1 FROM t_ksry_tj t WHERE t.ks_id = t_ksjh.ks_id) "
        "AND NOT EXISTS (SELECT 1 FROM t_ksry k WHERE k.ks_id = t_ksjh.ks_id)");
    db::Params params;
    // The condition and its parameter are added together so that the number of ? and of bound
    // values stays equal.
    if (!app.isAdministrator()) {
        sql += QStringLiteral(" AND dm = ?");
        params << app.cz_bh;
    }
    sql += QStringLiteral(" ORDER BY ks_id");
    db::Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QList<PublishExam> out;
    while (rows.next()) {
        const qint64 id = rows.value(0).toLongLong();
        out.append({id, QString::number(id) + u' ' + rows.text(1).trimmed()});
    }
    return out;
}

QString missingGroupText(const MissingGroup &gap)
{
    return gap.siteName + QStringLiteral("第") + QString::number(gap.group) +
           QStringLiteral("组缺监考员，暂时不能公布！\r请为考点调配足够数量的监考员后再公布调配结果！");
}

// ok must point to a bool, as it is written first of all. nullopt has two meanings, nothing
// missing or a database error, and only ok tells them apart. An exam without rows in t_kdsz has
// nothing missing.
std::optional<MissingGroup> firstMissingGroup(db::Sqlca &sqlca, qint64 ksId, bool *ok)
{
    *ok = false;
    // Filled positions: site, group, position of members with a number and a site.
    db::Rows members = sqlca.exec(QStringLiteral("SELECT gzdwdm, fz, y_e_s FROM t_ksry_tj "
                                                 "WHERE ks_id = ? AND xh > 0 AND fz > 0 AND NOT (%1)")
                                      .arg(sqlca.sql().isShortCode(QStringLiteral("gzdwdm"), 1)),
                                  {ksId});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    // Holds one key per filled position, such as 1001/2/3 for site 1001, group 2, position 3. The
    // check below builds the same text, so both must change together.
    QSet<QString> filled;
    while (members.next())
        filled.insert(members.text(0).trimmed() + u'/' + members.text(1) + u'/' + members.text(2));

    QString counts;
    for (int s = 1; s <= 10; ++s)
        counts += QStringLiteral(", k.kc%1").arg(s);
    // The kc columns follow four others, so session s is read at index 3 + s. The left join keeps
    // a site whose unit is not in t_gzdw.
    db::Rows sites = sqlca.exec(QStringLiteral("SELECT k.gzdwdm, d.gzdwmc, k.jky, k.byjk") + counts +
                                    QStringLiteral(" FROM t_kdsz k LEFT JOIN t_gzdw d ON d.gzdwdm = k.gzdwdm "
                                                   "WHERE k.ks_id = ? ORDER BY k.gzdwdm"),
                                {ksId});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    *ok = true;
    while (sites.next()) {
        const QString site = sites.text(0).trimmed();
        const QString name = sites.isNull(1) ? site : sites.text(1).trimmed();
        // Any value but 2, NULL included, asks for three positions.
        const bool two = !sites.isNull(2) && sites.value(2).toLongLong() == 2;
        qint64 rooms = 0;
        for (int s = 1; s <= 10; ++s)
            rooms = std::max(rooms, sites.value(3 + s).toLongLong()); // NULL reads as 0
        // Largest room count 12 and reserve 2 give groups 1 to 14. The maximum with 0 keeps a
        // negative reserve from lowering the number.
        const qint64 groups = rooms + std::max<qint64>(0, sites.value(3).toLongLong());
        for (qint64 g = 1; g <= groups; ++g) {
            for (int p = 1; p <= (two ? 2 : 3); ++p) {
                if (!filled.contains(site + u'/' + QString::number(g) + u'/' + QString::number(p)))
                    return MissingGroup{site, name, int(g)};
            }
        }
    }
    return std::nullopt;
}

db::WriteOutcome publishExam(db::Sqlca &sqlca, qint64 ksId, MissingGroup *gap)
{
    if (ksId <= 0)
        return db::refusedOutcome(NoExam, NoExamText);
    // One transaction under the exam's lock: the groups are read and the
    // rows moved with no other write of the exam between them.
    core::ActionUnit tx(sqlca, QStringLiteral("没有公布"));
    if (!tx.ok())
        return tx.stop();
    if (!db::lockExam(tx, ksId))
        return db::failureOutcome(sqlca);
    bool ok = false;
    const std::optional<MissingGroup> missing = firstMissingGroup(sqlca, ksId, &ok);
    if (!ok)
        return db::failureOutcome(sqlca);
    if (missing) {
        if (gap)
            *gap = *missing;
        return db::refusedOutcome(Incomplete, missingGroupText(*missing));
    }
    // The count, the copy and the delete share this condition; working rows that fail it stay in
    // t_ksry_tj.
    const QString present = QStringLiteral("NOT (%1)").arg(sqlca.sql().isShortCode(QStringLiteral("gzdwdm"), 1));
    // The people to move, counted under the lock; the copy and the delete
    // each move exactly them, or a row skipped underneath would leave
    // someone in neither table or in both.
    db::Rows counted = sqlca.exec(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE ks_id = ? AND ") + present, {ksId});
    if (!counted.ok() || !counted.next())
        return db::failureOutcome(sqlca);
    const qint64 asked = counted.value(0).toLongLong();
    // The copy has to precede the delete because it reads the rows the delete removes.
    if (!sqlca.run(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s) "
                                  "SELECT ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s FROM t_ksry_tj WHERE ks_id = ? AND ") +
                       present,
                   {ksId}))
        return db::failureOutcome(sqlca);
    // With 40 counted and 39 copied, the function returns here and never reaches the commit.
    if (sqlca.sqlnrows != asked)
        return db::rowsDifferOutcome(asked, sqlca.sqlnrows);
    if (!sqlca.run(QStringLiteral("DELETE FROM t_ksry_tj WHERE ks_id = ? AND ") + present, {ksId}))
        return db::failureOutcome(sqlca);
    if (sqlca.sqlnrows != asked)
        return db::rowsDifferOutcome(asked, sqlca.sqlnrows);
    // These are plan rows, not people to move, so their number is not compared with the count.
    if (!sqlca.run(QStringLiteral("DELETE FROM t_jky_dp WHERE ks_id = ?"), {ksId}))
        return db::failureOutcome(sqlca);
    if (!tx.commit())
        return db::failureOutcome(sqlca);
    return db::doneOutcome(int(asked));
}

} // namespace staffing
