/*
 * Works out which invigilator stands where in an exam's groups, on two grids kept in step in
 * memory. load() fills both grids for an exam, showSite() narrows the group grid to one site and
 * completes its groups, and place(), remove() and clearShown() then change a pool row and the
 * matching group cells together. Row numbers hold only until the next filter or sort, so these
 * methods find rows by group or person number, finish their writes and filter the pool last.
 * Holders without a pool row collect in m_outsiders until save() frees them, checks the positions
 * and stores the pool.
 */
#include "staffing/arrange/Arrangement.h"

#include "core/base/SaveGuards.h"
#include "platform/grid/Expression.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QSet>

namespace staffing {

namespace {

QString suffix(int position)
{
    // Position 1 has no digit in its column names: col("y_xh", 1) is y_xh, while col("y_xh", 2) is
    // y_xh2.
    return position == 1 ? QString() : QString::number(position);
}

QString col(const char *name, int position)
{
    return QString::fromLatin1(name) + suffix(position);
}

} // namespace

// A pool row is free while its site is blank or NULL. freePerson() writes an empty site to meet
// this test again, and place() writes a site code to leave it.
const QString Arrangement::FreeFilter = QStringLiteral("(trim(gzdwdm)='' or isnull(gzdwdm))");

std::optional<int> groupCount(const std::array<std::optional<int>, 10> &rooms, std::optional<int> reserve)
{
    // Only the first count decides whether there is a result at all; the comparison below passes
    // over a NULL later on. Counts 3, 5, NULL and a reserve of 2 give 5 + 2 = 7, but a NULL in
    // front of the same counts gives nullopt.
    std::optional<int> most = rooms[0];
    for (size_t k = 1; k < rooms.size(); ++k)
        if (most && rooms[k] && *most < *rooms[k])
            most = rooms[k];
    if (!most || !reserve)
        return std::nullopt;
    return *most + *reserve;
}

QString checkFilter(int kind, const QString &site, bool two)
{
    const QString s = dw::quote(site);
    const QString base = QStringLiteral("gzdwdm=") + s;
    const int n = two ? 2 : 3;
    // Builds one term for each position the site uses and joins them. With two positions, the
    // first part of kind 2 becomes isnull(y_xh) or isnull(y_xh2); the third position's columns
    // must stay out, since nobody is placed there and they would make each group look incomplete.
    auto each = [n](const std::function<QString(const QString &)> &term, const QString &join) {
        QStringList parts;
        for (int p = 1; p <= n; ++p)
            parts << term(suffix(p));
        return parts.join(join);
    };
    switch (kind) {
    case 2:
        // NULL and 0 both mean a vacant position, so both are tested; one vacancy is enough to
        // list the group.
        return base + QStringLiteral(" and (") +
               each([](const QString &x) { return QStringLiteral("isnull(y_xh%1)").arg(x); }, QStringLiteral(" or ")) +
               QStringLiteral(" or ") +
               each([](const QString &x) { return QStringLiteral("y_xh%1=0").arg(x); }, QStringLiteral(" or ")) +
               QStringLiteral(")");
    case 3:
        // A vacant position does not count as a woman, so a group with '1', '1' and an empty third
        // cell is still listed. Kinds 4 and 5 make no such allowance and compare each position
        // with the code alone.
        return base + QStringLiteral(" and ") +
               each([](const QString &x) { return QStringLiteral("(y_xb%1='1' or y_xb%1='' or isnull(y_xb%1))").arg(x); },
                    QStringLiteral(" and "));
    case 4:
    case 5: {
        const QString code = kind == 4 ? QStringLiteral("'1'") : QStringLiteral("'2'");
        // The two-argument arg() puts both texts in at once, so text that was just inserted is not
        // searched for further place marks. Kinds 7 and 8 need this for the site code.
        return base + QStringLiteral(" and ") +
               each([&code](const QString &x) { return QStringLiteral("y_xb%1=%2").arg(x, code); }, QStringLiteral(" and "));
    }
    case 6:
        // With two positions there is a single pair to compare; with three, one equal pair out of
        // the three is enough.
        return two ? base + QStringLiteral(" and y_gzdwdm=y_gzdwdm2")
                   : base + QStringLiteral(" and (y_gzdwdm=y_gzdwdm2 or y_gzdwdm=y_gzdwdm3 or y_gzdwdm2=y_gzdwdm3)");
    case 7:
        return base + QStringLiteral(" and (") +
               each([&s](const QString &x) { return QStringLiteral("y_gzdwdm%1=%2").arg(x, s); }, QStringLiteral(" or ")) +
               QStringLiteral(")");
    case 8:
        return base + QStringLiteral(" and ") +
               each([&s](const QString &x) { return QStringLiteral("y_gzdwdm%1<>%2").arg(x, s); }, QStringLiteral(" and "));
    default:
        return base;
    }
}

QString positionLabel(int position)
{
    switch (position) {
    case 1: return QStringLiteral("甲");
    case 2: return QStringLiteral("乙");
    case 3: return QStringLiteral("丙");
    default: return {};
    }
}

int positionOf(const QString &label)
{
    // Compares with positionLabel() itself, so the labels stand in one place and the two
    // directions cannot drift apart.
    for (int p = 1; p <= 3; ++p)
        if (label == positionLabel(p))
            return p;
    return 0;
}

// Both grids are held by reference, so their owner must keep them alive as long as this object is
// used.
Arrangement::Arrangement(dw::Grid &pool, dw::Grid &groups) : m_pool(pool), m_groups(groups) {}

std::optional<QList<SiteEntry>> Arrangement::loadSites(int ksId) const
{
    db::Sqlca &sqlca = m_pool.sqlca();
    // The IS NOT NULL in the inner query is needed: in SQL, one NULL in the list makes NOT IN true
    // for no row, and the site list would come back empty.
    db::Rows rows = sqlca.exec(
        QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN (SELECT gzdwdm FROM t_kdsz WHERE ks_id = ?) "
                       "AND gzdwdm NOT IN (SELECT gzdwdm FROM t_ksry WHERE ks_id = ? AND gzdwdm IS NOT NULL) "
                       "ORDER BY t_gzdw.gzdwdm"),
        {ksId, ksId});
    if (!rows.ok())
        return std::nullopt;
    QList<SiteEntry> out;
    while (rows.next()) {
        const QString code = rows.text(0);
        // The code and one blank stand in front because the window finds an entry again by that
        // beginning and cuts the code back out of it.
        out.push_back({code, code + QLatin1Char(' ') + rows.text(1).trimmed()});
    }
    return out;
}

void Arrangement::load(int ksId)
{
    m_ksId = ksId;
    m_site.clear();
    m_outsiders.clear();
    QString groups = m_groups.def().select;
    // The replaced text must stand in the grid's select exactly as written here; otherwise nothing
    // is replaced and the exam number has no place to go. The same holds for the pool's select
    // below.
    groups.replace(QStringLiteral("WHERE v_jky_fz.ks_id = 0"), QStringLiteral("WHERE v_jky_fz.ks_id = ?"));
    m_groups.setSelect(groups, {ksId});
    // The condition is false for each row, so all groups are read but none is shown until
    // showSite() sets a site's filter.
    m_groups.setFilter(QStringLiteral("1>2"));
    m_groups.retrieve();

    QString pool = m_pool.def().select;
    pool.replace(QStringLiteral("WHERE t_ksry_tj.ks_id = 0"),
                 QStringLiteral("WHERE t_ksry_tj.ks_id = ? AND sh = '1' ORDER BY t_ksry_tj.ks_id, gzdw, t_ksry_tj.xh"));
    m_pool.setSelect(pool, {ksId});
    m_pool.setFilter(FreeFilter);
    m_pool.retrieve();
    // The ORDER BY above already delivers this order. The sort text is set so that place(),
    // remove() and clearShown() can read it back and sort again after filtering.
    m_pool.setSort(QStringLiteral("gzdw a,xh a"));
}

bool Arrangement::showSite(const QString &site, int kind)
{
    m_site = site;
    db::Sqlca &sqlca = m_pool.sqlca();
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 "
                                              "FROM t_kdsz WHERE ks_id = ? AND gzdwdm = ?"),
                               {m_ksId, site});
    if (!rows.ok())
        return false;
    // The zeros stand for a site without a t_kdsz row: 0 rooms and 0 reserve give 0 groups, so no
    // row is added. A row that exists but holds NULLs overwrites them with nullopt.
    std::optional<int> jky = 0, byjk = 0;
    std::array<std::optional<int>, 10> rooms;
    rooms.fill(0);
    if (rows.next()) {
        auto read = [&rows](int c) { return rows.isNull(c) ? std::nullopt : std::optional<int>(rows.value(c).toInt()); };
        jky = read(0);
        byjk = read(1);
        // The first two columns are jky and byjk, so kc1 to kc10 are columns 2 to 11.
        for (int k = 0; k < 10; ++k)
            rooms[size_t(k)] = read(2 + k);
    }
    m_two = jky && *jky == 2;

    // All groups of the site must be shown before the loop, because groupRow() sees shown rows
    // only. Under an earlier check filter, a hidden group would seem to be missing and be added a
    // second time.
    m_groups.setFilter(QStringLiteral("gzdwdm=") + dw::quote(site));
    m_groups.filter();
    const std::optional<int> count = groupCount(rooms, byjk);
    // With 7 groups due and 1 to 4 in the grid, the loop adds 5, 6 and 7. A nullopt count adds
    // none, and showing the site again finds the added rows and adds nothing.
    for (int g = 1; count && g <= *count; ++g) {
        if (groupRow(g) > 0)
            continue;
        const int row = m_groups.insertRow(0);
        m_groups.setItem(row, u"gzdwdm", QVariant(site));
        m_groups.setItem(row, u"ks_id", QVariant(m_ksId));
        m_groups.setItem(row, u"fz", QVariant(g));
        for (int p = 1; p <= 3; ++p)
            m_groups.setItem(row, col("y_xh", p), QVariant(0));
    }
    // The check comes after the missing groups are added, so that kind 2 lists those empty groups
    // too.
    m_groups.setFilter(checkFilter(kind, site, m_two));
    m_groups.filter();
    // Sorting puts the added groups among the others by number: with 1 and 3 read and 2 added,
    // they are shown as 1, 2, 3.
    m_groups.setSort(QStringLiteral("fz A"));
    m_groups.sort();
    return true;
}

int Arrangement::groupRow(int fz) const
{
    // Rows count from 1, which leaves 0 free for "not shown". A row with a NULL group number is
    // passed over and matches no number.
    for (int r = 1; r <= m_groups.rowCount(); ++r)
        if (!m_groups.item(r, u"fz").isNull() && m_groups.itemInteger(r, u"fz") == fz)
            return r;
    return 0;
}

qint64 Arrangement::holder(int row, int position) const
{
    const dw::Value v = m_groups.item(row, col("y_xh", position));
    return v.isNull() ? 0 : v.toInteger();
}

int Arrangement::poolRow(qint64 xh, dw::Buffer *buffer) const
{
    const int c = m_pool.columnIndex(u"xh");
    // Placed persons fail FreeFilter and sit in the filtered buffer, so both buffers are searched.
    // The row number counts within the buffer handed back and is of use only together with it; on
    // 0 the buffer is left as it was.
    for (dw::Buffer b : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int n = b == dw::Buffer::Primary ? m_pool.rowCount() : m_pool.filteredCount();
        for (int r = 1; r <= n; ++r)
            if (m_pool.item(r, c, b).toInteger() == xh) {
                *buffer = b;
                return r;
            }
    }
    return 0;
}

void Arrangement::emptyCells(int row, int position)
{
    m_groups.setItem(row, col("y_xh", position), QVariant(0));
    for (const char *name : {"y_xm", "y_xb", "y_gzdwdm", "y_dh"})
        m_groups.setItem(row, col(name, position), dw::Value());
}

void Arrangement::freePerson(qint64 xh, int row, int position)
{
    dw::Buffer b = dw::Buffer::Primary;
    const int r = poolRow(xh, &b);
    if (r > 0) {
        // These are the values of a free person, but the row stays in its buffer until the pool is
        // filtered again, which each caller does afterwards.
        m_pool.setItem(r, m_pool.columnIndex(u"gzdwdm"), dw::Value::string(QStringLiteral("")), b);
        m_pool.setItem(r, m_pool.columnIndex(u"fz"), dw::Value::integer(0), b);
        m_pool.setItem(r, m_pool.columnIndex(u"y_e_s"), dw::Value::integer(0), b);
        return;
    }
    // Not in the pool: the stored placement is freed by the save.
    m_outsiders.push_back({xh, m_groups.itemText(row, u"gzdwdm"), int(m_groups.itemInteger(row, u"fz")), position});
}

void Arrangement::restorePool(qint64 current, const QString &sort)
{
    // The filter brings freed persons back into the list, and the sort puts them in their places.
    // The row chosen before is then looked up by person number, since rows inserted above it shift
    // its row: person 120 at row 3 may stand at row 4 afterwards.
    m_pool.setFilter(FreeFilter);
    m_pool.filter();
    m_pool.setSort(sort);
    m_pool.sort();
    if (current > 0)
        for (int r = 1; r <= m_pool.rowCount(); ++r)
            if (m_pool.itemInteger(r, u"xh") == current) {
                m_pool.scrollToRow(r);
                return;
            }
}

bool Arrangement::place(qint64 xh, int fz, int position)
{
    const int row = groupRow(fz);
    dw::Buffer b = dw::Buffer::Primary;
    const int r = poolRow(xh, &b);
    if (row <= 0 || r <= 0 || position < 1 || position > 3)
        return false;
    // Both are read before the filter runs, since filtering may move the current row.
    const int currentRow = m_pool.currentRow();
    const QString sort = m_pool.sortText();

    // The earlier holder is freed first, while the group row still shows him. Placing the same
    // person again frees nobody.
    const qint64 old = holder(row, position);
    if (old > 0 && old != xh)
        freePerson(old, row, position);
    // The pool is not filtered between these writes, so r and b still point to the same person
    // when the group cells are filled from that row.
    m_pool.setItem(r, m_pool.columnIndex(u"gzdwdm"), dw::Value::string(m_groups.itemText(row, u"gzdwdm")), b);
    m_pool.setItem(r, m_pool.columnIndex(u"fz"), dw::Value::integer(fz), b);
    m_pool.setItem(r, m_pool.columnIndex(u"y_e_s"), dw::Value::integer(position), b);

    const int c = m_pool.columnIndex(u"xh");
    m_groups.setItem(row, col("y_xh", position), QVariant(xh));
    m_groups.setItem(row, col("y_xm", position), m_pool.item(r, m_pool.columnIndex(u"xm"), b).toVariant());
    m_groups.setItem(row, col("y_xb", position), m_pool.item(r, m_pool.columnIndex(u"xbdm"), b).toVariant());
    // The group cell takes the pool's gzdw and not its gzdwdm, which now holds the site assigned
    // above. Checks 6 to 8 compare this value between members and with the site.
    m_groups.setItem(row, col("y_gzdwdm", position), m_pool.item(r, m_pool.columnIndex(u"gzdw"), b).toVariant());
    // Emptied so that the previous holder's value does not remain beside the new name.
    m_groups.setItem(row, col("y_dh", position), dw::Value());
    Q_UNUSED(c);

    m_pool.setFilter(FreeFilter);
    m_pool.filter();
    m_pool.setSort(sort);
    m_pool.sort();
    // Keep the place: the row that followed the placed person, or the last.
    if (m_pool.rowCount() > 0)
        m_pool.scrollToRow(std::min(std::max(currentRow, 1), m_pool.rowCount()));
    return true;
}

bool Arrangement::remove(int fz, int position)
{
    const int row = groupRow(fz);
    if (row <= 0)
        return false;
    if (position < 1 || position > 3)
        return true;
    const qint64 xh = holder(row, position);
    const QString sort = m_pool.sortText();
    const qint64 current = m_pool.currentRow() > 0 ? m_pool.itemInteger(m_pool.currentRow(), u"xh") : 0;
    if (xh > 0)
        freePerson(xh, row, position);
    // The cells are emptied only after freePerson() has used the holder. A vacant position runs
    // through here too, but leaves the pool alone.
    emptyCells(row, position);
    if (xh > 0)
        restorePool(current, sort);
    return true;
}

void Arrangement::clearShown()
{
    const QString sort = m_pool.sortText();
    const qint64 current = m_pool.currentRow() > 0 ? m_pool.itemInteger(m_pool.currentRow(), u"xh") : -1;
    for (int row = 1; row <= m_groups.rowCount(); ++row)
        for (int p : {1, 3, 2}) {
            const qint64 xh = holder(row, p);
            if (xh <= 0)
                continue;
            freePerson(xh, row, p);
            emptyCells(row, p);
        }
    // One filter and sort after the loop serves all persons freed. The loop itself covers just the
    // rows the present check shows.
    restorePool(current, sort);
    if (current <= 0 || m_pool.itemInteger(m_pool.currentRow(), u"xh") != current)
        m_pool.scrollToRow(m_pool.rowCount() > 0 ? 1 : 0);
}

std::optional<QString> Arrangement::saveOutsiders(bool *ok)
{
    *ok = true;
    if (m_outsiders.empty())
        return std::nullopt;
    db::Sqlca &sqlca = m_pool.sqlca();
    QList<qint64> people;
    for (const Outsider &o : m_outsiders)
        people.append(o.xh);
    const QVariant list = sqlca.values().bindIntegerList(people);
    // A row is freed only while it still holds the position it showed: the
    // rows as they stand now (under the exam's lock), in one read.
    QHash<qint64, Outsider> standing;
    // The read fetches the rows of all outsiders at once, and nothing is written until each has
    // passed the comparison below.
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT t.xh, t.gzdwdm, t.fz, t.y_e_s FROM t_ksry_tj t JOIN ") +
                                   sqlca.sql().integerList(QStringLiteral("p")) +
                                   QStringLiteral(" ON t.xh = p.v WHERE t.ks_id = ?"),
                               {list, m_ksId});
    if (sqlca.sqlcode < 0) {
        *ok = false;
        return std::nullopt;
    }
    while (rows.next())
        standing.insert(rows.value(0).toLongLong(), {rows.value(0).toLongLong(), rows.text(1).trimmed(),
                                                     rows.value(2).toInt(), rows.value(3).toInt()});
    for (const Outsider &o : m_outsiders) {
        const auto now = standing.constFind(o.xh);
        // Someone shown at group 4, position 2 who now stands in group 5, or has no row in this
        // exam, stops the save. The returned text is a fragment; save() adds the rest of the
        // message.
        if (now == standing.constEnd() || now->site != o.site.trimmed() || now->fz != o.fz || now->position != o.position)
            return QStringLiteral("编号为 %1 的监考员").arg(o.xh);
    }
    // The person list is the second parameter here and the first in the read above, following its
    // place in each statement.
    if (!sqlca.run(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = '', fz = 0, y_e_s = 0 WHERE ks_id = ? AND xh IN "
                                  "(SELECT p.v FROM ") +
                       sqlca.sql().integerList(QStringLiteral("p")) + u')',
                   {m_ksId, list})) {
        *ok = false;
        return std::nullopt;
    }
    // A row skipped underneath (another program's trigger): nothing of the
    // save stays.
    if (sqlca.sqlnrows != qint64(standing.size()))
        return QStringLiteral("部分监考员");
    return std::nullopt;
}

std::optional<QString> Arrangement::positionTakenSinceRead(bool *ok) const
{
    *ok = true;
    // The positions this save fills, and the persons it writes (their rows
    // take the values of the save).
    QHash<QString, qint64> filled;
    QSet<qint64> written;
    const int xhColumn = m_pool.columnIndex(u"xh");
    // Newly placed persons are in the filtered buffer and newly freed ones in the primary, so
    // changed rows of both are needed.
    for (dw::Buffer b : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int n = b == dw::Buffer::Primary ? m_pool.rowCount() : m_pool.filteredCount();
        for (int r = 1; r <= n; ++r) {
            if (m_pool.rowStatus(r, b) != dw::RowStatus::DataModified)
                continue;
            const qint64 xh = m_pool.item(r, xhColumn, b).toInteger();
            // Freed persons are noted here although they fill no position. If A gives up position
            // 4/1 and B takes it, A's stored row still names 4/1, and without this entry the save
            // would refuse its own change.
            written.insert(xh);
            const QString site = m_pool.item(r, m_pool.columnIndex(u"gzdwdm"), b).toString().trimmed();
            const qint64 fz = m_pool.item(r, m_pool.columnIndex(u"fz"), b).toInteger();
            const qint64 pos = m_pool.item(r, m_pool.columnIndex(u"y_e_s"), b).toInteger();
            // The key joins site, group and position, as in "S/4/2", and is built the same way for
            // the stored rows below; the two must stay alike.
            if (!site.isEmpty() && fz > 0)
                filled.insert(QStringLiteral("%1/%2/%3").arg(site).arg(fz).arg(pos), xh);
        }
    }
    if (filled.isEmpty())
        return std::nullopt;
    db::Sqlca &sqlca = m_pool.sqlca();
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT xh, gzdwdm, fz, y_e_s FROM t_ksry_tj WHERE ks_id = ? AND fz > 0 "
                                              "ORDER BY gzdwdm, fz, y_e_s"),
                               {m_ksId});
    if (sqlca.sqlcode < 0) {
        *ok = false;
        return std::nullopt;
    }
    while (rows.next()) {
        const qint64 xh = rows.value(0).toLongLong();
        if (written.contains(xh))
            continue;
        const QString site = rows.text(1).trimmed();
        const qint64 fz = rows.value(2).toLongLong();
        const int pos = rows.value(3).toInt();
        if (filled.contains(QStringLiteral("%1/%2/%3").arg(site).arg(fz).arg(pos)))
            return QStringLiteral("%1 考点第 %2 组的%3位置").arg(site).arg(fz).arg(positionLabel(pos));
    }
    return std::nullopt;
}

QString Arrangement::siteOfName(const QString &text)
{
    // Lifts the filter so that the groups of all sites can be searched, and leaves it lifted. The
    // caller must run showSite() afterwards to return to one site.
    m_groups.setFilter(QString());
    m_groups.filter();
    const int row = rowOfName(text);
    return row > 0 ? m_groups.itemText(row, u"gzdwdm") : QString();
}

int Arrangement::rowOfName(const QString &text) const
{
    for (int r = 1; r <= m_groups.rowCount(); ++r)
        for (int p = 1; p <= 3; ++p) {
            const QString name = m_groups.itemText(r, col("y_xm", p));
            if (!name.isEmpty() && name.contains(text))
                return r;
        }
    return 0;
}

int Arrangement::poolRowOfName(const QString &text) const
{
    // The loop does not stop at a match, so a later match replaces an earlier one.
    int last = 0;
    for (int r = 1; r <= m_pool.rowCount(); ++r)
        if (m_pool.itemText(r, u"xm").contains(text))
            last = r;
    return last;
}

core::WriteOutcome Arrangement::save()
{
    db::Sqlca &sqlca = m_pool.sqlca();
    return core::saveExamGrid(
        m_pool, m_ksId, core::ExamGuard::Unpublished, [&](db::Transaction &, const db::ExamHeld &) {
            bool ok = false;
            // Outsiders come first because freeing them sets their group to 0; the position check
            // reads only rows with fz > 0 and then sees their places as vacant. The list is kept
            // after a refusal or failure, so a later attempt still has it.
            if (const auto moved = saveOutsiders(&ok); !ok || moved)
                return !ok ? core::failureOutcome(sqlca)
                           : core::writeOutcome(
                                 core::WriteResult::Refused,
                                 *moved +
                                     QStringLiteral("已被其他用户调整了位置，没有保存任何修改，请刷新后重新安排。"));
            if (const auto taken = positionTakenSinceRead(&ok); !ok || taken)
                return !ok ? core::failureOutcome(sqlca)
                           : core::writeOutcome(
                                 core::WriteResult::Refused,
                                 *taken +
                                     QStringLiteral("已被其他用户安排了监考员，没有保存任何修改，请刷新后重新安排。"));
            return core::writeOutcome(core::WriteResult::Done);
        });
}

} // namespace staffing
