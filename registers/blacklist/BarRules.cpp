#include "registers/blacklist/BarRules.h"

#include "platform/db/Sqlca.h"

#include <QRegularExpression>

namespace registers {

bool isBlankDate(const QString &text)
{
    QString t = text.trimmed();
    if (t == QLatin1String("0000-00-00"))
        return true;
    t.remove(u'-');
    return t.trimmed().isEmpty();
}

std::optional<QDate> parseDay(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<BarRefusal> checkBar(const BarInput &input, const std::function<bool(qint64 xh)> &listed)
{
    if (input.xh.trimmed().isEmpty())
        return BarRefusal{QStringLiteral("请选择记入黑名单的工作人员！"), BarField::StaffList};
    if (input.reason.trimmed().isEmpty())
        return BarRefusal{QStringLiteral("请输入该名工作人员被记入黑名单的原因！"), BarField::Reason};
    const bool firstBlank = isBlankDate(input.firstDay);
    const bool lastBlank = isBlankDate(input.lastDay);
    const auto first = parseDay(input.firstDay);
    const auto last = parseDay(input.lastDay);
    if (!firstBlank && !first)
        return BarRefusal{QStringLiteral("请输入正确的起始日期！"), BarField::FirstDay};
    if (!lastBlank && !last)
        return BarRefusal{QStringLiteral("请输入正确的结束日期！"), BarField::LastDay};
    if (firstBlank && lastBlank)
        return BarRefusal{QStringLiteral("请输入该名工作人员禁止参与教育考试工作的起止日期！"), BarField::FirstDay};
    if (first && last && *last < *first)
        return BarRefusal{QStringLiteral("请输入正确的起止日期，结束日期应大于起始日期！"), BarField::FirstDay};
    bool ok = false;
    const qint64 xh = input.xh.trimmed().toLongLong(&ok);
    if (ok && listed && listed(xh))
        return BarRefusal{QStringLiteral("请名工作人员已经记入了黑名单，如需要修改黑名单记录，请先删除原有的记录，再添加新记录！"),
                          BarField::None};
    return std::nullopt;
}

namespace {

QVariant dayValue(const db::Dialect &dialect, const QString &text)
{
    const auto day = parseDay(text);
    if (!day)
        return dialect.bindDateTime(QDateTime());
    return dialect.bindDate(*day);
}
} // namespace

core::WriteOutcome recordBar(db::Sqlca &sqlca, const BarInput &input)
{
    bool ok = false;
    const qint64 xh = input.xh.trimmed().toLongLong(&ok);
    const QVariant number = ok ? QVariant(qlonglong(xh)) : QVariant(input.xh.trimmed());
    db::Transaction tx(sqlca);
    if (!tx.ok())
        return core::failureOutcome(sqlca);
    if (!sqlca.run(QStringLiteral("INSERT INTO t_hmd (xh, yy, ks_sj, js_sj) VALUES (?, ?, ?, ?)"),
                   {number, input.reason.trimmed(), dayValue(sqlca.dialect(), input.firstDay),
                    dayValue(sqlca.dialect(), input.lastDay)})) {
        const core::WriteOutcome failed = core::failureOutcome(sqlca);
        tx.rollback();
        // The bar names its person by a foreign key: a person another client
        // deleted since the list was read is refused by the database.
        const QString code = sqlca.sqldbcode;
        if (code == QLatin1String("23503") || code == QLatin1String("787"))
            sqlca.explain(QStringLiteral("编号为%1的工作人员已被其他用户删除，没有记入黑名单，请刷新后再试！").arg(input.xh.trimmed()));
        return failed;
    }
    // A bar another program's trigger skipped would be told as recorded.
    if (sqlca.sqlnrows != 1)
        return db::rowsDifferOutcome(1, sqlca.sqlnrows);
    if (!tx.commit())
        return core::failureOutcome(sqlca);
    return core::doneOutcome(1);
}

core::WriteOutcome removeBar(db::Sqlca &sqlca, qint64 xh)
{
    db::Transaction tx(sqlca);
    if (!tx.ok() || !sqlca.run(QStringLiteral("DELETE FROM t_hmd WHERE xh = ?"), {qlonglong(xh)}) || !tx.commit())
        return core::failureOutcome(sqlca);
    return core::writeOutcome(core::WriteResult::Done);
}

QString confirmRemoval(qint64 xh, const QString &xm)
{
    return QStringLiteral("确实要将编号为%1的“%2”从黑名单中删除吗？").arg(xh).arg(xm.trimmed());
}

} // namespace registers
