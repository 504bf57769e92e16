/*
 * Turns query results into the "code name" texts of the selection lists, and turns a chosen text
 * back into its exam number or code. The loaders build a statement with its parameters and, except
 * for the single unit entry, pass it to entries(), which runs it and joins the two columns. The
 * two functions at the end rely on the blank that is put between code and name here.
 */
#include "reports/common/Lists.h"

#include "platform/db/Sqlca.h"

namespace reports {

// The dashes before the blank take the place of a code, and codeOf compares with exactly these;
// change both together.
const QString AllEntry = QStringLiteral("--------- 全部");

std::optional<QStringList> entries(db::Sqlca &sqlca, const QString &sql, const db::Params &params)
{
    db::Rows rows = sqlca.exec(sql, params);
    // Separates a failed query from one without rows, which gives an empty list.
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QStringList out;
    while (rows.next())
        out << rows.text(0).trimmed() + u' ' + rows.text(1).trimmed();
    return out;
}

std::optional<QStringList> loadExamEntries(db::Sqlca &sqlca, const ReportScope &scope, bool archived,
                                           UnitExams unitExams)
{
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = ?");
    db::Params params{archived ? QStringLiteral("1") : QStringLiteral("0")};
    // Each case adds its condition and the matching parameter together, so that the values stay in
    // the order of the question marks. The IN subqueries list an exam once, however many staff
    // rows it has.
    switch (scope.kind) {
    case ScopeKind::Everything:
        sql += QStringLiteral(" AND ks_id IN (SELECT ks_id FROM t_ksry)");
        break;
    case ScopeKind::Department:
        sql += QStringLiteral(" AND dm = ? AND ks_id IN (SELECT ks_id FROM t_ksry)");
        params << scope.code;
        break;
    case ScopeKind::Unit:
        // Take a person of unit A who serves at site B: OwnStaff lists the exam for A, through the
        // person's own unit, and OwnSite lists it for B, through the staff row.
        if (unitExams == UnitExams::OwnStaff)
            sql += QStringLiteral(" AND ks_id IN (SELECT t_ksry.ks_id FROM t_ksry, t_gzry, t_gzdw"
                                  " WHERE t_ksry.xh = t_gzry.xh AND t_gzry.gzdwdm = t_gzdw.gzdwdm"
                                  " AND t_gzry.gzdwdm = ?)");
        else
            sql += QStringLiteral(" AND ks_id IN (SELECT ks_id FROM t_ksry WHERE gzdwdm = ?)");
        params << scope.code;
        break;
    }
    const bool newestFirst = archived && scope.kind == ScopeKind::Everything;
    sql += newestFirst ? QStringLiteral(" ORDER BY ks_id DESC") : QStringLiteral(" ORDER BY ks_id");
    return entries(sqlca, sql, params);
}

std::optional<QStringList> loadStaffUnitEntries(db::Sqlca &sqlca, int ksId)
{
    // The unit comes from the person's record in t_gzry; the gzdwdm in t_ksry is the site and
    // plays no part here.
    return entries(sqlca,
                   QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN (SELECT t_gzry.gzdwdm"
                                  " FROM t_ksry, t_gzry WHERE t_ksry.xh = t_gzry.xh AND t_ksry.ks_id = ?)"
                                  " ORDER BY gzdwdm"),
                   {ksId});
}

std::optional<QStringList> loadSiteEntries(db::Sqlca &sqlca, int ksId)
{
    return entries(sqlca,
                   QStringLiteral("SELECT t_kdsz.gzdwdm, t_gzdw.gzdwmc FROM t_kdsz, t_gzdw"
                                  " WHERE t_kdsz.ks_id = ? AND t_kdsz.gzdwdm = t_gzdw.gzdwdm ORDER BY t_kdsz.gzdwdm"),
                   {ksId});
}

std::optional<QString> loadUnitEntry(db::Sqlca &sqlca, const QString &code)
{
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {code});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    const QString name = rows.next() ? rows.text(0).trimmed() : QString();
    return code + u' ' + name;
}

int examIdOf(const QString &entry)
{
    bool ok = false;
    // "12 2021年高考" is cut at the first blank to "12" and gives 12. Empty text, as when nothing is
    // chosen, fails to convert and gives 0.
    const int id = entry.section(u' ', 0, 0).toInt(&ok);
    return ok ? id : 0;
}

QString codeOf(const QString &entry)
{
    const QString head = entry.section(u' ', 0, 0);
    // An empty result means no narrowing, and w_jky_zp::narrow clears its filter for it. An empty
    // entry gives the same result as the all entry.
    return head == QLatin1String("---------") ? QString() : head;
}

} // namespace reports
