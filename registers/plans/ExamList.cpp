/*
 * Reads the plans an operator may choose and offers them in a drop-down list. loadExamEntries()
 * builds each text with examEntryText(), and examIdOf() takes the number back out, so both must
 * keep the blank after the number. Failed reading gives nullopt, while no matching plan gives an
 * empty list.
 */
#include "registers/plans/ExamList.h"

#include "registers/plans/PlanRights.h"

#include "core/FeeStates.h"
#include "platform/db/Sqlca.h"

#include <QComboBox>

namespace registers {

QString examEntryText(qint64 id, const QString &name)
{
    return QString::number(id) + u' ' + name.trimmed();
}

qint64 examIdOf(const QString &entryText)
{
    // Only the first blank splits, so "12 A B" gives 12. Text without a blank is converted whole;
    // a leading blank leaves nothing to convert and gives 0.
    const qsizetype blank = entryText.indexOf(u' ');
    bool ok = false;
    const qint64 id = (blank < 0 ? entryText : entryText.left(blank)).toLongLong(&ok);
    return ok ? id : 0;
}

std::optional<QList<ExamEntry>> loadExamEntries(db::Sqlca &sqlca, const core::AppState &app, ExamChoice choice)
{
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0'");
    if (choice == ExamChoice::Archivable)
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM t_ksry f WHERE f.ks_id = t_ksjh.ks_id AND NOT %1)")
                   .arg(core::auditedFeeOf(QStringLiteral("f"), true));
    db::Params params;
    const QString department = planDepartment(app);
    if (!department.isEmpty()) {
        sql += QStringLiteral(" AND dm = ?");
        params << department;
    }
    sql += QStringLiteral(" ORDER BY ks_id");
    db::Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QList<ExamEntry> entries;
    while (rows.next()) {
        const qint64 id = rows.value(0).toLongLong();
        entries.push_back({id, examEntryText(id, rows.text(1))});
    }
    return entries;
}

void fillExamList(QComboBox *list, const QList<ExamEntry> &entries)
{
    list->clear();
    for (const ExamEntry &e : entries)
        list->addItem(e.text, e.id);
    // Qt makes the first item added to an empty combo box current, so the choice is cleared after
    // filling.
    list->setCurrentIndex(-1);
}

} // namespace registers
