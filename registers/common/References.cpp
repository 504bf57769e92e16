#include "registers/common/References.h"

#include "platform/db/Sqlca.h"

namespace registers {

namespace {

struct Source {
    const char *sql;
    const char *kind;
};

std::optional<QStringList> collect(db::Sqlca &sqlca, std::initializer_list<Source> sources, const QVariant &key)
{
    QStringList kinds;
    for (const Source &s : sources) {
        const QString sql = QString::fromLatin1(s.sql) + sqlca.dialect().limit(1);
        db::Params params;
        for (int i = 0; i < QString::fromLatin1(s.sql).count(u'?'); ++i)
            params << key;
        db::Rows rows = sqlca.exec(sql, params);
        if (!rows.ok())
            return std::nullopt;
        if (rows.next())
            kinds << QString::fromUtf8(s.kind);
    }
    return kinds;
}

} // namespace

std::optional<QStringList> personReferences(db::Sqlca &sqlca, qint64 xh)
{
    return collect(sqlca,
                   {{"SELECT 1 FROM t_ksry WHERE xh = ?", "考试工作及劳务费记录"},
                    {"SELECT 1 FROM t_ksry_tj WHERE xh = ?", "考试人员推荐或安排记录"},
                    {"SELECT 1 FROM t_kgs WHERE xh = ?", "个人所得税记录"}},
                   QVariant(qlonglong(xh)));
}

std::optional<QStringList> unitReferences(db::Sqlca &sqlca, const QString &gzdwdm)
{
    return collect(sqlca,
                   {{"SELECT 1 FROM t_kdsz WHERE gzdwdm = ?", "考点设置"},
                    {"SELECT 1 FROM t_ksry WHERE gzdwdm = ?", "考点的考试工作及劳务费记录"},
                    {"SELECT 1 FROM t_ksry_tj WHERE gzdwdm = ?", "考点的人员安排记录"},
                    {"SELECT 1 FROM t_jky_dp WHERE gzdwdm = ? OR gzdwdm2 = ?", "监考员分配计划"}},
                   gzdwdm);
}

std::optional<QStringList> unitCodeReferences(db::Sqlca &sqlca, const QString &gzdwdm)
{
    auto staff = collect(sqlca, {{"SELECT 1 FROM t_gzry WHERE gzdwdm = ?", "工作人员"}}, gzdwdm);
    const auto others = unitReferences(sqlca, gzdwdm);
    if (!staff || !others)
        return std::nullopt;
    return *staff + *others;
}

QString personRefusal(qint64 xh, const QString &xm, const QStringList &kinds)
{
    return QStringLiteral("编号为%1的人员“%2”还有%3，不能删除！").arg(xh).arg(xm.trimmed(), kinds.join(QStringLiteral("、")));
}

QString unitRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds)
{
    return QStringLiteral("学校(单位)“%1 %2”还有%3，不能删除！").arg(gzdwdm, gzdwmc.trimmed(), kinds.join(QStringLiteral("、")));
}

QString unitCodeChangeRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds)
{
    return QStringLiteral("学校(单位)“%1 %2”还有%3，不能修改代码！").arg(gzdwdm, gzdwmc.trimmed(), kinds.join(QStringLiteral("、")));
}

} // namespace registers
