/*
 * Finds out which rows still name a person, unit or code, checks a grid's keys and codes before a
 * save, and words the refusals. The reference functions probe their tables through collect() and
 * keep three results apart: a list of kinds, an empty list, and nullopt for a failed read. In a
 * save, lockRegistersFor() has to come first, since changedKeyRefusal() and missingCodeRefusal()
 * judge a state that other clients could otherwise alter between check and write. The grid
 * functions walk the filtered rows as well as the visible ones.
 */
#include "registers/common/References.h"

#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/grid/Grid.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace registers {

namespace {

// One probe: a statement whose placeholders all stand for the same key, and the kind to report
// when it finds a row.
struct Source {
    const char *sql;
    const char *kind;
};

// Runs the probes in the order given, which is also the order of the kinds in the refusal. A
// failed read drops the kinds already found, as a partial list could pass for a complete one.
std::optional<QStringList> collect(db::Sqlca &sqlca, std::initializer_list<Source> sources, const QVariant &key)
{
    QStringList kinds;
    for (const Source &s : sources) {
        // One row proves the reference, so the probe reads no further.
        const QString sql = QString::fromLatin1(s.sql) + sqlca.sql().limit(1);
        db::Params params;
        // Binds the key once per placeholder: the t_jky_dp probe compares two columns and gets it
        // twice, the t_kdsz probe once.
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

namespace {

// The exam work that names the unit: its sites, its staff on duty there, its
// arrangements and the allocation plans.
std::optional<QStringList> unitWorkReferences(db::Sqlca &sqlca, const QString &gzdwdm)
{
    return collect(sqlca,
                   {{"SELECT 1 FROM t_kdsz WHERE gzdwdm = ?", "考点设置"},
                    {"SELECT 1 FROM t_ksry WHERE gzdwdm = ?", "考点的考试工作及劳务费记录"},
                    {"SELECT 1 FROM t_ksry_tj WHERE gzdwdm = ?", "考点的人员安排记录"},
                    {"SELECT 1 FROM t_jky_dp WHERE gzdwdm = ? OR gzdwdm2 = ?", "监考员分配计划"}},
                   gzdwdm);
}

} // namespace

std::optional<QStringList> unitReferences(db::Sqlca &sqlca, const QString &gzdwdm)
{
    // Staff whose unit is gone would belong to no unit: the register refuses
    // the delete, naming how many still belong to it.
    db::Rows staff = sqlca.exec(QStringLiteral("SELECT count(*) FROM t_gzry WHERE gzdwdm = ?"), {gzdwdm});
    // A count gives one row even for an empty table, so a missing row is treated as a failed read
    // too.
    if (!staff.ok() || !staff.next())
        return std::nullopt;
    const qint64 count = staff.value(0).toLongLong();
    auto work = unitWorkReferences(sqlca, gzdwdm);
    if (!work)
        return std::nullopt;
    // Staff come first and with their number: 3 staff and one site give “3名工作人员” and “考点设置”.
    if (count > 0)
        work->prepend(QStringLiteral("%1名工作人员").arg(count));
    return work;
}

// Reports the staff as a plain kind, without the number that unitReferences() puts in front.
std::optional<QStringList> unitCodeReferences(db::Sqlca &sqlca, const QString &gzdwdm)
{
    auto staff = collect(sqlca, {{"SELECT 1 FROM t_gzry WHERE gzdwdm = ?", "工作人员"}}, gzdwdm);
    const auto others = unitWorkReferences(sqlca, gzdwdm);
    if (!staff || !others)
        return std::nullopt;
    return *staff + *others;
}

std::optional<QStringList> codeReferences(db::Sqlca &sqlca, const QString &table, const QString &code)
{
    if (table == QLatin1String("t_dwlx"))
        return collect(sqlca, {{"SELECT 1 FROM t_gzdw WHERE dwlxdm = ?", "学校(单位)"}}, code);
    if (table == QLatin1String("t_gzgw"))
        return collect(sqlca,
                       {{"SELECT 1 FROM t_gzry WHERE kpgw1 = ? OR kpgw2 = ?", "工作人员的可聘岗位"},
                        {"SELECT 1 FROM t_ksry_tj WHERE gzgwdm = ?", "考试人员推荐或安排记录"},
                        {"SELECT 1 FROM t_ksry WHERE gzgwdm = ?", "考试工作及劳务费记录"}},
                       code);
    if (table == QLatin1String("t_khh"))
        return collect(sqlca, {{"SELECT 1 FROM t_gzry WHERE khh_xh = ?", "工作人员的开户银行"}}, code);
    // A table without a branch above passes as unreferenced, so a further code table needs its own
    // branch before its entries are guarded.
    return QStringList();
}

std::optional<QString> changedKeyRefusal(const dw::Grid &grid,
                                         const std::function<std::optional<QString>(const QString &code, const QString &name)> &check)
{
    for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int count = buffer == dw::Buffer::Primary ? grid.rowCount() : grid.filteredCount();
        for (int row = 1; row <= count; ++row) {
            // Only an edited stored row has an old key that other tables may name; a new row's key
            // has no past.
            if (grid.rowStatus(row, buffer) != dw::RowStatus::DataModified)
                continue;
            // Rows count from 1 but columns from 0, so 0 is the key. The original code is the one
            // to check, being what other tables still hold.
            const QString code = grid.originalItem(row, 0, buffer).toString();
            if (grid.item(row, 0, buffer).toString().trimmed() == code.trimmed())
                continue;
            if (auto refusal = check(code, grid.originalItem(row, 1, buffer).toString()))
                return refusal;
        }
    }
    return std::nullopt;
}

bool lockRegistersFor(db::Transaction &tx, const dw::Grid &grid)
{
    // A row added and deleted again before the save was never stored, so it alone does not call
    // for the exclusive lock.
    bool exclusive = false;
    for (int row = 1; row <= grid.deletedCount() && !exclusive; ++row) {
        const dw::RowStatus status = grid.rowStatus(row, dw::Buffer::Deleted);
        exclusive = status != dw::RowStatus::New && status != dw::RowStatus::NewModified;
    }
    for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int count = buffer == dw::Buffer::Primary ? grid.rowCount() : grid.filteredCount();
        // Editing just the name of stored row 12 leaves the lock shared; changing its key from 12
        // to 13 makes it exclusive. Surrounding blanks do not count as a change.
        for (int row = 1; row <= count && !exclusive; ++row)
            exclusive = grid.rowStatus(row, buffer) == dw::RowStatus::DataModified &&
                        grid.item(row, 0, buffer).toString().trimmed() != grid.originalItem(row, 0, buffer).toString().trimmed();
    }
    return db::lockRegisters(tx, exclusive);
}

// Works in three passes: collect the distinct codes of each column, ask in one statement which of
// them are missing, then walk the grid again for the row to name. An empty string means the save
// may go on and nullopt means the read failed, so callers must test for both.
std::optional<QString> missingCodeRefusal(db::Sqlca &sqlca, const dw::Grid &grid, const QList<CodeColumn> &columns,
                                          const char *nameColumn)
{
    // The codes a row would write: a new row's, and a stored row's changed
    // ones; empty values name nothing.
    const int width = std::min(int(columns.size()), 8);
    // Gives the trimmed code that the save would newly store, or empty when there is nothing to
    // check. A stored row changed from 03 to 07 gives 07; if only its name was edited it gives
    // empty, so a code that vanished earlier does not block an unrelated edit.
    auto written = [&](int row, dw::Buffer buffer, int c) -> QString {
        const dw::RowStatus status = grid.rowStatus(row, buffer);
        if (status == dw::RowStatus::NotModified || status == dw::RowStatus::New)
            return {};
        const int column = grid.columnIndex(QString::fromLatin1(columns.at(c).column));
        if (column < 0)
            return {};
        const dw::Value value = grid.item(row, column, buffer);
        const QString text = value.isNull() ? QString() : value.toString().trimmed();
        if (status != dw::RowStatus::NewModified && grid.originalItem(row, column, buffer).toString().trimmed() == text)
            return {};
        return text;
    };
    // A visit that returns false ends the whole walk, not just the current buffer.
    auto eachRow = [&](const std::function<bool(int, dw::Buffer)> &visit) {
        for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
            const int count = buffer == dw::Buffer::Primary ? grid.rowCount() : grid.filteredCount();
            for (int row = 1; row <= count; ++row) {
                if (!visit(row, buffer))
                    return;
            }
        }
    };
    // Each code once, however many rows name it; then one read for all of
    // them, which gives back the codes that no row of their register has.
    QStringList codes[8];
    QSet<QString> seen[8];
    eachRow([&](int row, dw::Buffer buffer) {
        for (int c = 0; c < width; ++c) {
            const QString text = written(row, buffer, c);
            if (!text.isEmpty() && !seen[c].contains(text)) {
                seen[c].insert(text);
                codes[c] << text;
            }
        }
        return true;
    });
    QStringList parts;
    db::Params params;
    for (int c = 0; c < width; ++c) {
        if (codes[c].isEmpty())
            continue;
        const CodeColumn &code = columns.at(c);
        // Each SELECT carries its column's index as c, so the joined result can be sorted back:
        // with codes in columns 0 and 2, a row (2, 07) means that code 07 of column 2 is missing.
        parts << QStringLiteral("SELECT %1 AS c, p.v FROM %2 WHERE NOT EXISTS (SELECT 1 FROM %3 t WHERE t.%4 = p.v)")
                     .arg(QString::number(c), sqlca.sql().textList(QStringLiteral("p")),
                          QLatin1String(code.table), QLatin1String(code.key));
        // Added in step with parts and skipped for the same columns, so that each list meets its
        // own SELECT.
        params << sqlca.values().bindTextList(codes[c]);
    }
    if (parts.isEmpty())
        return QString();
    db::Rows rows = sqlca.exec(parts.join(QStringLiteral(" UNION ALL ")), params);
    if (!rows.ok())
        return std::nullopt;
    QSet<QString> gone[8];
    bool any = false;
    while (rows.next()) {
        const int c = rows.value(0).toInt();
        if (c >= 0 && c < width) {
            gone[c].insert(rows.value(1).toString());
            any = true;
        }
    }
    // Reading can also break off part way; without this second test, codes not yet returned would
    // pass as present.
    if (!rows.ok())
        return std::nullopt;
    if (!any)
        return QString();
    // The first row, in the grid's order, that names a code gone.
    QString refusal;
    // Uses written() again, so a row that merely keeps a missing code from before is not blamed.
    eachRow([&](int row, dw::Buffer buffer) {
        for (int c = 0; c < width; ++c) {
            const QString text = written(row, buffer, c);
            if (!text.isEmpty() && gone[c].contains(text)) {
                refusal = codeGoneRefusal(grid.item(row, QString::fromLatin1(nameColumn), buffer).toString(),
                                          QString::fromUtf8(columns.at(c).what), text);
                return false;
            }
        }
        return true;
    });
    return refusal;
}

// All values go into one arg() call, so a “%2” inside a name stays text instead of being replaced
// by the next value.
QString codeGoneRefusal(const QString &rowName, const QString &what, const QString &code)
{
    return QStringLiteral("“%1”的%2（代码%3）已被其他用户删除，请刷新后再试！").arg(rowName.trimmed(), what, code);
}

// The number is filled in first, as its digits cannot form a placeholder; name and kinds then
// share one call.
QString personRefusal(qint64 xh, const QString &xm, const QStringList &kinds)
{
    return QStringLiteral("编号为%1的人员“%2”还有%3，不能删除！").arg(xh).arg(xm.trimmed(), kinds.join(QStringLiteral("、")));
}

// Expects at least one kind, or nothing would follow “还有”. Two kinds read “考点设置、监考员分配计划”.
QString unitRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds)
{
    return QStringLiteral("学校(单位)“%1 %2”还有%3，不能删除！").arg(gzdwdm, gzdwmc.trimmed(), kinds.join(QStringLiteral("、")));
}

// Differs from unitRefusal() in its ending: the code may not be changed.
QString unitCodeChangeRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds)
{
    return QStringLiteral("学校(单位)“%1 %2”还有%3，不能修改代码！").arg(gzdwdm, gzdwmc.trimmed(), kinds.join(QStringLiteral("、")));
}

} // namespace registers
