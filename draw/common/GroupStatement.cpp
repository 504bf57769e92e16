/*
 * Builds a query that starts from the groups in v_jky_kc and attaches names and marks by LEFT
 * JOIN, so a group without members or marks keeps its row. groupStatement() combines memberJoins()
 * with a per-group aggregate m, and groupParams() supplies the values for its placeholders.
 */
#include "draw/common/GroupStatement.h"

#include "draw/marks/SessionMarks.h"

namespace draw {

QString memberJoins()
{
    QString joins;
    // Position 1 goes without a number: p = 1 gives y_jk with y_xm, p = 2 gives y_jk2 with y_xm2.
    // A group stays a single row as long as each position has at most one member with gzzt '0'.
    for (int p = 1; p <= 3; ++p) {
        const QString alias = p == 1 ? QStringLiteral("y_jk") : QStringLiteral("y_jk%1").arg(p);
        const QString suffix = p == 1 ? QString() : QString::number(p);
        joins += QStringLiteral(" LEFT JOIN (SELECT t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.fz, t_gzry.xm AS y_xm%1"
                                " FROM t_ksry INNER JOIN t_gzry ON t_gzry.xh = t_ksry.xh"
                                " WHERE t_ksry.y_e_s = %2 AND t_ksry.gzzt = '0') %3"
                                " ON %3.ks_id = v_jky_kc.ks_id AND %3.gzdwdm = v_jky_kc.gzdwdm AND %3.fz = v_jky_kc.fz")
                     .arg(suffix)
                     .arg(p)
                     .arg(alias);
    }
    return joins;
}

QString groupStatement(GroupMarks marks)
{
    QString select = QStringLiteral("SELECT v_jky_kc.ks_id, v_jky_kc.gzdwdm, v_jky_kc.fz, y_jk.y_xm, y_jk2.y_xm2, y_jk3.y_xm3");
    QString aggregates;
    for (int s = 1; s <= marks::Sessions; ++s) {
        // f is the highest mark apart from -1 and 999, p the highest on position 1 without that
        // filter. Marks 12, -1 and 999 give f = 12; with -1 on position 1 and 999 on position 2, f
        // is NULL and COALESCE falls back to -1.
        const QString c = marks::column(s);
        aggregates += QStringLiteral(", MAX(CASE WHEN %1 <> -1 AND %1 <> 999 THEN %1 END) AS f%2"
                                     ", MAX(CASE WHEN y_e_s = 1 THEN %1 END) AS p%2")
                          .arg(c)
                          .arg(s);
        select += marks == GroupMarks::Found ? QStringLiteral(", m.f%1 AS %2").arg(s).arg(c)
                                             : QStringLiteral(", COALESCE(m.f%1, m.p%1) AS %2").arg(s).arg(c);
    }
    QString joins = memberJoins();
    joins += QStringLiteral(" LEFT JOIN (SELECT ks_id, gzdwdm, fz") + aggregates +
             QStringLiteral(" FROM t_ksry WHERE ks_id = ? AND gzdwdm = ? GROUP BY ks_id, gzdwdm, fz) m"
                            " ON m.ks_id = v_jky_kc.ks_id AND m.gzdwdm = v_jky_kc.gzdwdm AND m.fz = v_jky_kc.fz");
    return select + QStringLiteral(" FROM v_jky_kc") + joins +
           QStringLiteral(" WHERE v_jky_kc.ks_id = ? AND v_jky_kc.gzdwdm = ?"
                          " ORDER BY v_jky_kc.ks_id, v_jky_kc.gzdwdm, v_jky_kc.fz");
}

db::Params groupParams(qint64 ksId, const QString &site)
{
    // Placeholders bind in text order: the first pair limits the aggregate m, the second the outer
    // WHERE.
    return {ksId, site, ksId, site};
}

} // namespace draw
