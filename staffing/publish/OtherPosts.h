#pragma once
// The other-post allocation without widgets: the audited staff of every post
// but invigilator of an exam with their own unit and site, the sites offered,
// the post and allocation-state filters, the tally of allocated staff per site
// and post, the pass that allocates staff to their own unit when it is a site
// of the exam, and the cancel of one allocation.
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace staffing {

// The staff list (t_ksry_tj with person and own unit): gzdwdm2 (own unit), xh,
// xm, xbdm, gzgwdm, gzdwdm (the site: the only column that takes input),
// ks_id; saves gzdwdm by ks_id and xh. Summary lines count all, allocated and
// unallocated rows shown.
dw::GridDef d_gzry_dp();

// The tally of one exam: a row per site (gzdwdm), a column per post that
// occurs (p_<code>, headed by the post name), the row total hj and a total line.
dw::GridDef tallyDefinition(const QList<std::pair<QString, QString>> &posts);

inline const QStringList AllocationStates = {QStringLiteral("1-全部"), QStringLiteral("2-已调配"),
                                             QStringLiteral("3-未调配")};

class OtherPosts {
public:
    // `list` is the window's grid of d_gzry_dp (not owned).
    explicit OtherPosts(dw::Grid &list);
    ~OtherPosts();

    dw::Grid &list() { return m_list; }
    dw::Grid &tally() { return *m_tally; }
    qint64 examId() const { return m_examId; }
    // "<code> <trimmed name>" of every post but invigilator, by code.
    const QStringList &postEntries() const { return m_posts; }

    // Reads the posts, the sites offered, the staff list (unfiltered) and the
    // tally. False after a database error (sqlca holds it).
    bool chooseExam(qint64 examId);
    // Reads the tally of the chosen exam again into a new tally grid; the
    // caller shows tally() afresh.
    bool readTally();

    // The filter of a post entry ("00…": every post) and a state entry.
    static QString filterText(const QString &postEntry, const QString &stateEntry);
    void applyFilter(const QString &postEntry, const QString &stateEntry);

    // Allocates every row shown without a site whose own unit is a site of
    // the exam to that unit, in own-unit order; `step` hears the row number
    // and the row count. The number allocated, or nullopt after a database
    // error (the rows allocated before it keep their sites).
    std::optional<int> allocateToOwnUnits(const std::function<void(int, int)> &step = {});
    // Takes the row's site away (the site becomes NULL); false without a row.
    bool cancel(int row);
    // Stores the list's changes; the save holds the exam while it writes,
    // and an exam published meanwhile takes no more changes. The list's
    // change marks stay.
    core::WriteOutcome save();

private:
    dw::Grid &m_list;
    std::unique_ptr<dw::Grid> m_tally;
    std::unique_ptr<dw::Grid> m_previousTally;
    QStringList m_posts;
    qint64 m_examId = 0;
};

} // namespace staffing
