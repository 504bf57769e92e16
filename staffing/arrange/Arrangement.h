#pragma once
// The manual arrangement of one exam's invigilators, in memory: the group grid
// (d_jky_ap) of every site of the exam and the pool (d_ksry_ap) of the exam's
// audited invigilators. Placing, removing and clearing change both grids at
// once; only the pool is saved (by its window), the group grid is display only.
//
// Positions are 1, 2 and 3 (甲, 乙, 丙). An empty position holds person
// number 0 or NULL; a position this class empties gets 0 and NULLs in its
// other cells, the same "empty" the retrieved vacant positions show, so the
// check filters judge both alike.
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QList>
#include <array>
#include <QString>
#include <optional>

namespace staffing {

struct SiteEntry {
    QString code;
    QString text; // code, a blank and the trimmed name
};

// The groups a site has: the largest of the ten room counts plus the reserve
// groups; a NULL first room count or NULL reserve gives none (nullopt). A
// NULL later room count is passed over.
std::optional<int> groupCount(const std::array<std::optional<int>, 10> &rooms, std::optional<int> reserve);

// The grid filter of a check kind (1 to 8) for a site with two or three
// positions per group; any other kind shows every group of the site. The site
// code goes in as a quoted literal.
QString checkFilter(int kind, const QString &site, bool twoPositions);

// The label of a position (1 甲, 2 乙, 3 丙) and back (0 for any other text).
QString positionLabel(int position);
int positionOf(const QString &label);

class Arrangement {
public:
    // `pool` is the window's saved grid (d_ksry_ap); `groups` holds d_jky_ap.
    Arrangement(dw::Grid &pool, dw::Grid &groups);

    static const QString FreeFilter;

    // The exam's sites still open to arrangement (a site of t_kdsz with a
    // t_gzdw row and nobody of the exam on duty there); nullopt on a database
    // error (sqlca holds it).
    std::optional<QList<SiteEntry>> loadSites(int ksId) const;
    // Reads the exam's groups (all held back) and its audited invigilators
    // (the free ones shown).
    void load(int ksId);
    int examId() const { return m_ksId; }

    // Shows a site's groups under a check kind, adding an empty row for every
    // missing group number up to the site's group count. False on a database
    // error. twoPositions() tells the layout afterwards.
    bool showSite(const QString &site, int kind);
    bool twoPositions() const { return m_two; }
    const QString &site() const { return m_site; }

    // The shown row of a group; 0 when none.
    int groupRow(int fz) const;
    // Person number at a position of a shown row (0 for empty).
    qint64 holder(int row, int position) const;

    // Places person `xh` of the pool into a position of a shown group; the
    // holder there, if any, goes back to the pool. False when the person is
    // not in the pool or the group is not shown (nothing changes).
    bool place(qint64 xh, int fz, int position);
    // Empties a position of a shown group and frees its holder; false when
    // the group is not shown.
    bool remove(int fz, int position);
    // Empties every position of the shown groups.
    void clearShown();

    // Persons placed in the grid who are not in the pool (not audited, other
    // post): freeing them is saved by saveOutsiders() in the save's
    // transaction, so two rows never hold one position. A person another
    // client moved from the position shown since it was read is not freed:
    // the returned text names him ("编号为 <xh> 的监考员"), and the caller
    // stores nothing. nullopt when each was freed; false in `ok` after a
    // database error.
    std::optional<QString> saveOutsiders(bool *ok);
    // The first position the pool's changes fill that another row of the
    // exam holds now ("<site> 考点第 <n> 组的甲位置"); nullopt when each is
    // still vacant. Reads inside the save's transaction, after
    // saveOutsiders(); false in `ok` after a database error.
    std::optional<QString> positionTakenSinceRead(bool *ok) const;
    void forgetOutsiders() { m_outsiders.clear(); }
    // Stores the pool's changes and frees the outsiders in one transaction
    // that holds the exam: an exam published meanwhile takes no more
    // changes, and nothing is stored when a person or a position was moved
    // by another client since it was read. The pool's change marks stay.
    core::WriteOutcome save();
    int outsiderCount() const { return int(m_outsiders.size()); }

    // Name search over the groups of every site: the site code of the first
    // grid row with a member whose name contains `text`; empty when none.
    QString siteOfName(const QString &text);
    // The first shown group row with a member whose name contains `text`.
    int rowOfName(const QString &text) const;
    // The last shown pool row whose name contains `text`; 0 when none.
    int poolRowOfName(const QString &text) const;

private:
    int poolRow(qint64 xh, dw::Buffer *buffer) const;
    void freePerson(qint64 xh, int row, int position);
    void emptyCells(int row, int position);
    void restorePool(qint64 current, const QString &sort);

    struct Outsider {
        qint64 xh;
        QString site;
        int fz;
        int position;
    };

    dw::Grid &m_pool;
    dw::Grid &m_groups;
    int m_ksId = 0;
    QString m_site;
    bool m_two = false;
    QList<Outsider> m_outsiders;
};

} // namespace staffing
