/*
 * Loads one site's sessions and ticks into two grids, and writes the ticks back as marks. load()
 * reads the room counts, then the groups and members, works out which sessions are open and lets
 * setTicks() turn stored marks into "1" and "0". save() relies on the exam, site and open sessions
 * that load() left behind, and checks them again under the site's lock before it updates t_ksry.
 * The list functions build the entry texts from which examOf() and siteOf() later recover the
 * keys.
 */
#include "draw/participation/Participation.h"

#include "draw/common/GroupStatement.h"
#include "draw/marks/SessionMarks.h"
#include "draw/participation/Rights.h"

#include "core/AppState.h"
#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

#include <QHash>

namespace draw {

namespace {

// The select of d_jky_cqgx and its tj_ sums spell out the same "0" and "1", so a change here has
// to be made there too.
const QString Ticked = QStringLiteral("1");
const QString Clear = QStringLiteral("0");
const QString TickedExport = QStringLiteral("√");
const QString ClearExport = QStringLiteral(" ");

// Gives "kc1, kc2, … kc10" in session order. load() reads the t_kdsz columns by position and
// depends on that order.
QString sessionColumns(const QString &prefix = {})
{
    QStringList cols;
    for (int s = 1; s <= marks::Sessions; ++s)
        cols << prefix + marks::column(s);
    return cols.join(QStringLiteral(", "));
}

} // namespace

// ---------------------------------------------------------------- grids

dw::GridDef d_jky_cqgx()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_cqgx");
    d.title = QStringLiteral("监考员参加抽签设置表(不能勾选已经抽签的场次)");
    QString ticks;
    // Every box starts as the constant '0'; the stored marks come in later through setTicks().
    for (int s = 1; s <= marks::Sessions; ++s)
        ticks += QStringLiteral(", '0' AS ") + marks::column(s);
    d.select = QStringLiteral("SELECT v_jky_kc.ks_id, v_jky_kc.gzdwdm, v_jky_kc.fz, y_jk.y_xm, y_jk2.y_xm2, y_jk3.y_xm3") +
               ticks + QStringLiteral(" FROM v_jky_kc") + memberJoins() +
               QStringLiteral(" WHERE v_jky_kc.ks_id = ? AND v_jky_kc.gzdwdm = ?"
                              " ORDER BY v_jky_kc.ks_id, v_jky_kc.gzdwdm, v_jky_kc.fz");
    const QString headerTip = QStringLiteral("单击标题栏可以对列表进行排序");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).hidden(),
        dw::text(QStringLiteral("gzdwdm"), 9).hidden(),
        dw::number(QStringLiteral("fz")).header(QStringLiteral("组别")).tip(QStringLiteral("第几组监考员"))
            .headerTip(headerTip).readOnly().align(Qt::AlignCenter).colors(QStringLiteral("16711680")),
        dw::text(QStringLiteral("y_xm"), 16).header(QStringLiteral("监考员甲")).tip(QStringLiteral("监考员甲的姓名"))
            .headerTip(headerTip).readOnly().fitRowsWithinView(),
        dw::text(QStringLiteral("y_xm2"), 16).header(QStringLiteral("监考员乙")).tip(QStringLiteral("监考员乙的姓名"))
            .headerTip(headerTip).readOnly().fitRowsWithinView(),
        dw::text(QStringLiteral("y_xm3"), 16).header(QStringLiteral("监考员丙")).tip(QStringLiteral("监考员丙的姓名"))
            .headerTip(headerTip).readOnly().fitRowsWithinView(),
    };
    d.summary.push_back(dw::summary(QStringLiteral("t_1"), {}).under(QStringLiteral("y_xm")).label(QStringLiteral("已选组数:")));
    d.summary.push_back(
        dw::summary(QStringLiteral("t_2"), {}).under(QStringLiteral("y_xm")).onLine(1).label(QStringLiteral("考场数:")));
    for (int s = 1; s <= marks::Sessions; ++s) {
        const QString c = marks::column(s);
        d.columns.push_back(dw::text(c, 1)
                                .header(QStringLiteral("第%1场").arg(s))
                                .tip(QStringLiteral("是否参加第%1场考试").arg(s))
                                .headerTip(headerTip)
                                .checkBox(Ticked, Clear)
                                .align(Qt::AlignCenter));
        // Counts the ticked groups: boxes 1, 0, 1 give 2. The export text "√" would not be
        // counted.
        d.summary.push_back(dw::summary(QStringLiteral("tj_%1").arg(s), QStringLiteral("sum(if(%1='1',1,0) for all)").arg(c))
                                .under(c)
                                .displayFormat(QStringLiteral("[General]"))
                                .tip(QStringLiteral("参加第%1场考试的监考员组数").arg(s)));
        // The site's rooms in the session, written by the window.
        d.summary.push_back(dw::summary(QStringLiteral("kc_%1").arg(s), {})
                                .under(c)
                                .onLine(1)
                                .label(QStringLiteral("0"))
                                .textColor(16711680));
    }
    d.textColor = QStringLiteral("if(mod(getrow(),2)=1, get_dhqj() , get_shqj())");
    d.background = QStringLiteral("if(mod(getrow(),2)=1, get_dhbj() , get_shbj())");
    return d;
}

dw::GridDef d_jky_cqjl()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_cqjl");
    d.title = QStringLiteral("监考员抽签记载表");
    // The CASE puts members without a position after the others, so positions NULL, 2, 1 come out
    // as 1, 2, NULL. setTicks() takes the first row of each group and needs this order.
    d.select = QStringLiteral("SELECT ks_id, xh, gzdwdm, fz, y_e_s, ") + sessionColumns() +
               QStringLiteral(" FROM t_ksry WHERE fz > 0 AND gzzt = '0'"
                              " ORDER BY ks_id, gzdwdm, fz, CASE WHEN y_e_s IS NULL THEN 1 ELSE 0 END, y_e_s, xh");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).key(),
        dw::number(QStringLiteral("xh")).key(),
        dw::text(QStringLiteral("gzdwdm"), 9),
        dw::number(QStringLiteral("fz")),
        dw::number(QStringLiteral("y_e_s")),
    };
    for (int s = 1; s <= marks::Sessions; ++s)
        d.columns.push_back(dw::number(marks::column(s)).updatable());
    d.update = {QStringLiteral("t_ksry"), dw::WhereMode::Key};
    return d;
}

QString siteMembersSelect()
{
    // Puts the two conditions in front of the sort clause. replace() changes every match, so the
    // select must contain " ORDER BY" exactly once, and its WHERE must already hold a condition
    // for the AND to follow.
    return QString(d_jky_cqjl().select)
        .replace(QStringLiteral(" ORDER BY"), QStringLiteral(" AND ks_id = ? AND gzdwdm = ? ORDER BY"));
}

// ---------------------------------------------------------------- lists

std::optional<QList<ListEntry>> examEntries(db::Sqlca &sqlca, const QString &sql, const db::Params &params)
{
    db::Rows rows = sqlca.exec(sql, params);
    // nullopt stands for a database error, while a statement without rows gives an empty list;
    // callers treat the two differently.
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QList<ListEntry> out;
    while (rows.next()) {
        // Exam 12 named "Final" gives the key "12" and the text "12 Final". The number must stay
        // in front, followed by a blank, because examOf() reads it back from there.
        const QString id = QString::number(rows.value(0).toLongLong());
        out.append({id, id + u' ' + rows.text(1).trimmed()});
    }
    return out;
}

std::optional<QList<ListEntry>> participationExams(db::Sqlca &sqlca, const core::AppState &app)
{
    // The text ends in AND, so both branches below must add a condition before the sort clause
    // goes on.
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0' AND ");
    db::Params params;
    if (!app.isAuthorityUser()) {
        sql += QStringLiteral("ks_id IN (SELECT ks_id FROM t_kdsz WHERE gzdwdm = ?)");
        params << app.cz_bh.trimmed();
    } else {
        sql += QStringLiteral("ks_id IN (SELECT ks_id FROM t_ksry)");
        if (!app.isAdministrator()) {
            sql += QStringLiteral(" AND dm = ?");
            params << app.cz_bh;
        }
    }
    sql += QStringLiteral(" ORDER BY ks_id");
    return examEntries(sqlca, sql, params);
}

std::optional<QList<ListEntry>> participationSites(db::Sqlca &sqlca, const core::AppState &app, int ksId)
{
    // A unit user's query does not look at ksId: participationExams() has already limited the
    // exams to those with this unit among their sites.
    db::Rows rows = app.isAuthorityUser()
                        ? sqlca.exec(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN "
                                                    "(SELECT gzdwdm FROM t_kdsz WHERE ks_id = ?) ORDER BY gzdwdm"),
                                     {ksId})
                        : sqlca.exec(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ? ORDER BY gzdwdm"),
                                     {app.cz_bh.trimmed()});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QList<ListEntry> out;
    while (rows.next()) {
        const QString code = rows.text(0).trimmed();
        // Pads the code to nine places and adds a blank, so "0101" is followed by six blanks
        // before the name. siteOf() cuts the first nine characters and trims them back to "0101".
        out.append({code, code.leftJustified(9) + u' ' + rows.text(1).trimmed()});
    }
    return out;
}

int examOf(const QString &entry)
{
    // Takes the text up to the first blank: "12 Final" gives 12, and an empty entry or one without
    // a leading number gives 0.
    bool ok = false;
    const int id = entry.section(u' ', 0, 0).toInt(&ok);
    return ok ? id : 0;
}

QString siteOf(const QString &entry)
{
    return entry.left(9).trimmed();
}

// ---------------------------------------------------------------- loading

Participation::Participation(dw::Grid &members) : m_members(members)
{
    // The group grid works on the same transaction object as the member grid. Only a reference to
    // the member grid is kept, so the caller's grid must outlive this object.
    m_groups = std::make_unique<dw::Grid>(d_jky_cqgx());
    m_groups->setTransObject(&m_members.sqlca());
}

bool Participation::isOpen(int session) const
{
    return std::find(m_open.begin(), m_open.end(), session) != m_open.end();
}

Participation::Load Participation::load(int ksId, const QString &site)
{
    db::Sqlca &sqlca = m_members.sqlca();
    // The old site's rooms and open sessions are dropped before the first query, so a database
    // error there leaves no session open and save() finds nothing to write.
    m_ksId = ksId;
    m_site = site;
    m_jky = 0;
    m_rooms.fill(0);
    m_open.clear();
    db::Rows settings = sqlca.exec(QStringLiteral("SELECT jky, ") + sessionColumns() +
                                       QStringLiteral(" FROM t_kdsz WHERE ks_id = ? AND gzdwdm = ?"),
                                   {ksId, site});
    if (sqlca.sqlcode < 0)
        return Load::DatabaseError;
    if (settings.next()) {
        m_jky = settings.value(0).toInt();
        // Column 0 is jky, so session s is read from column s and stored at index s - 1: session 3
        // goes from column 3 to m_rooms[2].
        for (int s = 1; s <= marks::Sessions; ++s)
            m_rooms[s - 1] = settings.value(s).toInt(); // NULL reads 0: no rooms
    }
    // The window hides all groups with a filter when another exam is chosen; it has to go, or the
    // new site's rows would stay hidden.
    m_groups->setFilter(QString());
    m_groups->filter();
    m_groups->setSelect(m_groups->def().select, {ksId, site});
    m_groups->retrieve();
    m_members.setFilter(QString());
    m_members.filter();
    m_members.setSelect(siteMembersSelect(), {ksId, site});
    m_members.retrieve();

    // A session is open when the site has rooms in it and no member row
    // carries a drawn mark for it.
    std::array<bool, 10> drawn{};
    // One drawn row is enough to close a session for the whole site: a single member with kc3 = 0
    // or kc3 = 5 closes session 3, while NULL, -1 and 999 leave it open.
    for (int r = 1; r <= m_members.rowCount(); ++r)
        for (int s = 1; s <= marks::Sessions; ++s) {
            const dw::Value v = m_members.item(r, marks::column(s));
            if (marks::drawnForParticipation(v.isNull() ? marks::Mark() : marks::Mark(v.toInteger())))
                drawn[s - 1] = true;
        }
    for (int s = 1; s <= marks::Sessions; ++s)
        if (m_rooms[s - 1] > 0 && !drawn[s - 1])
            m_open.push_back(s);
    setTicks();
    return Load::Loaded;
}

void Participation::setTicks()
{
    // The group's first on-duty member (lowest position) gives its ticks.
    QHash<qint64, int> first;
    for (int r = 1; r <= m_members.rowCount(); ++r) {
        // Rows arrive sorted by group and position, so the first row met for a group number is the
        // one to keep; later ones are passed over.
        const qint64 fz = m_members.itemInteger(r, u"fz");
        if (!first.contains(fz))
            first.insert(fz, r);
    }
    for (int g = 1; g <= m_groups->rowCount(); ++g) {
        const auto it = first.constFind(m_groups->itemInteger(g, u"fz"));
        // A group without an on-duty member row keeps the '0' boxes of its select.
        if (it == first.cend())
            continue;
        for (int s = 1; s <= marks::Sessions; ++s) {
            const dw::Value v = m_members.item(*it, marks::column(s));
            // NULL, 999, 0 and a room number all tick the box; only -1 clears it.
            const bool on = marks::ticked(v.isNull() ? marks::Mark() : marks::Mark(v.toInteger()));
            m_groups->setItem(g, marks::column(s), dw::Value::string(on ? Ticked : Clear));
        }
    }
    // The ticks just filled in come from the database and are no edits of the user, so the grid's
    // update state is reset.
    m_groups->resetUpdate();
}

void Participation::tickAll(int session, bool on)
{
    // A session outside 1 … 10 has no kc column in the grid. Whether the session is open is not
    // asked here; save() writes open sessions only, so ticks set in a closed one are not stored.
    if (session < 1 || session > marks::Sessions)
        return;
    for (int g = 1; g <= m_groups->rowCount(); ++g)
        m_groups->setItem(g, marks::column(session), dw::Value::string(on ? Ticked : Clear));
}

// ---------------------------------------------------------------- saving

core::WriteOutcome Participation::save(const core::AppState &app)
{
    // Cleared first, so that drawnSession() does not go on naming the session of an earlier
    // refusal.
    m_drawnSession = 0;
    if (!mayWorkOnSite(app, m_site))
        return core::writeOutcome(core::WriteResult::Refused, OwnSiteOnlyText);
    db::Sqlca &sqlca = m_members.sqlca();
    // With no open session or no group there is nothing to write, which counts as done and needs
    // no transaction.
    if (m_open.empty() || m_groups->rowCount() == 0)
        return core::writeOutcome(core::WriteResult::Done);
    core::ActionUnit tx(sqlca, QStringLiteral("本次修改没有保存"), app);
    if (!tx.ok())
        return tx.stop();
    // The lock comes before the checks. Taken after them, another client using the same lock could
    // draw a session between the check and the update.
    if (!db::lockExamSite(tx, m_ksId, m_site))
        return core::failureOutcome(sqlca);
    // The exam is still current, as the window listed it.
    const auto current =
        sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_ksjh WHERE ks_id = ? AND gd = '0'"), {m_ksId});
    // An empty result is a database error; a count of 0 is a valid answer and means the exam is no
    // longer current.
    if (!current)
        return core::failureOutcome(sqlca);
    if (current->toLongLong() == 0)
        return core::writeOutcome(core::WriteResult::Refused,
                                  QStringLiteral("所选考试已经归档或已被删除，本次修改没有保存！请关闭窗口后重新打开。"));
    // A session drawn by another client since the site loaded keeps its rooms.
    for (int s : m_open) {
        // All open sessions are checked before the first update. One drawn session refuses the
        // whole save, the ticks of the other sessions included.
        const auto n = sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ks_id = ? AND gzdwdm = ? AND fz > 0 "
                                                   "AND gzzt = '0' AND ") +
                                        marks::drawnForParticipationSql(s),
                                    {m_ksId, m_site});
        if (!n)
            return core::failureOutcome(sqlca);
        if (n->toLongLong() > 0) {
            m_drawnSession = s;
            return core::writeOutcome(
                core::WriteResult::Refused,
                QStringLiteral("第%1场已经抽签，不能再修改参加抽签的监考员，请刷新后重新勾选！").arg(s));
        }
    }
    for (int s : m_open) {
        const QString c = marks::column(s);
        QList<qint64> groupsOf[2]; // clear, ticked
        // The index is 1 for a ticked box and 0 for the rest: any text other than "1" is written
        // as not taking part.
        for (int g = 1; g <= m_groups->rowCount(); ++g)
            groupsOf[m_groups->itemText(g, c) == Ticked ? 1 : 0] << m_groups->itemInteger(g, u"fz");
        for (int t = 0; t < 2; ++t) {
            const QList<qint64> &fzs = groupsOf[t];
            // Keeps the number of placeholders per statement bounded: 1200 groups go out as 500,
            // 500 and 200. An empty list runs no statement at all.
            constexpr int Chunk = 500;
            for (int from = 0; from < fzs.size(); from += Chunk) {
                const int n = std::min<int>(Chunk, fzs.size() - from);
                // The order follows the question marks of the statement: the mark, the exam, the
                // site, then the group numbers.
                db::Params params{marks::participationMark(t == 1), m_ksId, m_site};
                QStringList marksList;
                for (int i = 0; i < n; ++i) {
                    marksList << QStringLiteral("?");
                    params << fzs[from + i];
                }
                // Updates by group number, so all on-duty members of a group get the same mark.
                // The conditions on fz and gzzt match those of the check above.
                if (!sqlca.run(QStringLiteral("UPDATE t_ksry SET %1 = ? WHERE ks_id = ? AND gzdwdm = ? AND fz > 0 "
                                              "AND gzzt = '0' AND fz IN (%2)")
                                   .arg(c, marksList.join(u',')),
                               params))
                    return core::failureOutcome(sqlca);
            }
        }
    }
    // Every return above leaves before this commit, so the sessions are stored together or not at
    // all.
    if (!tx.commit())
        return core::failureOutcome(sqlca);
    return core::writeOutcome(core::WriteResult::Done);
}

// ---------------------------------------------------------------- export

void Participation::markForExport()
{
    // Replaces the texts in the grid itself, closed sessions included. unmarkAfterExport() has to
    // follow before the next save(), which knows only "1" as ticked and would store "√" as -1.
    for (int g = 1; g <= m_groups->rowCount(); ++g)
        for (int s = 1; s <= marks::Sessions; ++s) {
            const QString c = marks::column(s);
            const QString v = m_groups->itemText(g, c);
            if (v == Ticked)
                m_groups->setItem(g, c, dw::Value::string(TickedExport));
            else if (v == Clear)
                m_groups->setItem(g, c, dw::Value::string(ClearExport));
        }
}

void Participation::unmarkAfterExport()
{
    for (int g = 1; g <= m_groups->rowCount(); ++g)
        for (int s = 1; s <= marks::Sessions; ++s) {
            const QString c = marks::column(s);
            const QString v = m_groups->itemText(g, c);
            // An empty text also counts as a clear box, so a blank that comes back without its
            // space still returns to "0".
            if (v == TickedExport)
                m_groups->setItem(g, c, dw::Value::string(Ticked));
            else if (v == ClearExport || v.isEmpty())
                m_groups->setItem(g, c, dw::Value::string(Clear));
        }
    // Resets the update state after the swapping. Unsaved ticks are not lost by this, since save()
    // reads the box texts and not the state.
    m_groups->resetUpdate();
}

} // namespace draw
