/*
 * Builds the drop-down definitions, the choice entries and the SQL fragments that the fee windows
 * share. publishedExams and examSites only put together a statement; loadEntries runs it and turns
 * its rows into entry texts, from which examIdOf reads an exam's number back. The fragments of the
 * money columns are plain text for other statements to embed.
 */
#include "fees/common/Lists.h"

#include "core/controls/uo_ddlb.h"
#include "platform/db/SqlText.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Expression.h"

namespace fees {

core::dddw::Definition d_gzzt_lb()
{
    static const core::dddw::Definition d = [] {
        auto g = std::make_shared<dw::GridDef>();
        g->name = QStringLiteral("d_gzzt_lb");
        g->select = QStringLiteral("SELECT dm AS gzzt, dmsm FROM t_dmlb WHERE dmlx = 'gzzt' ORDER BY dm");
        g->columns = {dw::text(QStringLiteral("gzzt"), 1), dw::text(QStringLiteral("dmsm"), 20)};
        return g;
    }();
    return d;
}

core::dddw::Definition d_pjdm_lb()
{
    static const core::dddw::Definition d = [] {
        auto g = std::make_shared<dw::GridDef>();
        g->name = QStringLiteral("d_pjdm_lb");
        g->select = QStringLiteral("SELECT pjdm, pjjg FROM t_pjdm ORDER BY pjdm");
        g->columns = {dw::text(QStringLiteral("pjdm"), 2), dw::text(QStringLiteral("pjjg"), 10)};
        return g;
    }();
    return d;
}

std::vector<dw::CodeEntry> positionCodes()
{
    return {{QStringLiteral("组甲"), QStringLiteral("1")}, {QStringLiteral("组乙"), QStringLiteral("2")},
            {QStringLiteral("组丙"), QStringLiteral("3")}, {QString(), QStringLiteral("0")}};
}

QString quotedCode(const QString &code)
{
    return dw::quote(code);
}

std::optional<QStringList> loadEntries(db::Sqlca &sqlca, const QString &sql, const QList<QVariant> &params)
{
    // The error is tested before the rows are read, so a failed statement is not taken for an
    // empty list.
    db::Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    // The first column stays untrimmed because siteCodeOf and codeOf cut the entry by width.
    QStringList out;
    while (rows.next())
        out << rows.text(0) + u' ' + rows.text(1).trimmed();
    return out;
}

std::optional<QStringList> publishedExams(db::Sqlca &sqlca, const std::optional<QString> &department)
{
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0' AND ks_id IN (SELECT ks_id FROM t_ksry)");
    QList<QVariant> params;
    // An empty department still restricts; only nullopt lifts the condition.
    if (department) {
        sql += QStringLiteral(" AND dm = ?");
        params << *department;
    }
    return loadEntries(sqlca, sql + QStringLiteral(" ORDER BY ks_id"), params);
}

std::optional<QStringList> examSites(db::Sqlca &sqlca, int examId)
{
    return loadEntries(sqlca,
                       QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN "
                                      "(SELECT gzdwdm FROM t_kdsz WHERE ks_id = ?) ORDER BY gzdwdm"),
                       {examId});
}

int examIdOf(const QString &entryText)
{
    bool ok = false;
    // "12 春季高考" gives 12; AllEntry starts with "--", which is no number, and gives 0.
    const int id = entryText.section(u' ', 0, 0).toInt(&ok);
    return ok ? id : 0;
}

QString deductionOf(const QString &table)
{
    return QStringLiteral("COALESCE(%1.kk, 0)").arg(table);
}

QString netFeeOf(const db::SqlText &d, const QString &table)
{
    // The whole-yuan fee is a plain integer, held beside the decimals.
    const QString fee = d.wholeAsDecimal(QStringLiteral("%1.lwf").arg(table));
    // With lwf 300, kk 20 and an empty sflwf this reads 280; a stored sflwf wins, and with lwf
    // empty as well the result stays NULL.
    return QStringLiteral("COALESCE(%1.sflwf, %2 - %3)").arg(table, fee, deductionOf(table));
}

QString taxedNetFeeOf(const QString &table)
{
    return QStringLiteral("COALESCE(%1.sflwf, %1.yflwf - %1.ks1 - %1.ks2 - %1.ks3 - %2)").arg(table, deductionOf(table));
}

} // namespace fees
