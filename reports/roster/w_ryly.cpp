/*
 * Shows one exam's site roster in three previews, each pane bound to a grid of its own. Once an
 * exam is picked, the base window calls retrieve, narrow and examChosen in that order; the first
 * two walk through layouts, so all three grids are given the same exam and site. Switching the
 * radio buttons therefore only changes which pane is visible, without a new query.
 */
#include "reports/roster/w_ryly.h"

#include "core/base/ReportPane.h"
#include "core/base/Sheet.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace reports {

namespace {

QRadioButton *radio(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

w_ryly::w_ryly(bool archived, QWidget *parent)
    : ReportWindow({archived, UnitExams::OwnSite, QStringLiteral("考点名称："), QStringLiteral("导出工作人员名册")},
                   d_ryly_gw(), parent)
{
    setWindowTitle(archived ? QStringLiteral("已归档考试考点工作人员名册") : QStringLiteral("打印考点工作人员名册"));
    core::opensAtAreaSize(this); // its list and preview want the room the screen has
    m_unitRows = std::make_unique<dw::Grid>(d_ryly_dw());
    m_unitRows->setTransObject(&grid()->sqlca());
    m_groupRows = std::make_unique<dw::Grid>(d_ryly_jky());
    m_groupRows->setTransObject(&grid()->sqlca());
    report_1 = new ReportPane(*grid(), rylyLayout(RosterLayout::ByPost), windowTitle(), this);
    report_1->setObjectName(QStringLiteral("dw_1"));
    report_2 = new ReportPane(*m_unitRows, rylyLayout(RosterLayout::ByUnit), windowTitle(), this);
    report_2->setObjectName(QStringLiteral("dw_2"));
    report_3 = new ReportPane(*m_groupRows, rylyLayout(RosterLayout::Groups), windowTitle(), this);
    report_3->setObjectName(QStringLiteral("dw_3"));

    uo_print = core::uo_picbutton::make(this, QStringLiteral("uo_print"), QStringLiteral("打印(&P)"),
                                        QStringLiteral("打印报表"), QStringLiteral("tx\\print.jpg"));
    // Stays off until examChosen, which runs after the rows are retrieved and narrowed.
    uo_print->setEnabled(false);
    rb_1 = radio(this, QStringLiteral("rb_1"), QStringLiteral("按工作岗位分组"));
    rb_2 = radio(this, QStringLiteral("rb_2"), QStringLiteral("按工作单位分组"));
    rb_3 = radio(this, QStringLiteral("rb_3"), QStringLiteral("监考员分组表"));
    rb_1->setChecked(true);

    // The three layouts lie on one another; only the chosen one is shown.
    auto *stack = new QGridLayout;
    for (ReportPane *r : {report_1, report_2, report_3})
        stack->addWidget(r, 0, 0);
    // Index 0 is the row of lists inserted by the base constructor, so the previews go below it;
    // the stretch of 1 gives them the spare height.
    windowLayout()->insertLayout(1, stack, 1);
    report_2->setVisible(false);
    report_3->setVisible(false);

    // These windows print only through uo_print.
    buttonRow()->removeWidget(cb_5);
    cb_5->setVisible(false);
    int at = 0;
    for (QWidget *w : {static_cast<QWidget *>(uo_print), static_cast<QWidget *>(pb_output),
                       static_cast<QWidget *>(rb_1), static_cast<QWidget *>(rb_2), static_cast<QWidget *>(rb_3)})
        buttonRow()->insertWidget(at++, w);

    // Neighbours in this array are linked pair by pair, so its order is the tab order. The hidden
    // cb_5 is left out.
    QWidget *order[] = {ddlb_1, ddlb_3, report_1, report_2, uo_print, pb_output, rb_1, rb_2, rb_3, cb_6, report_3};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (QRadioButton *b : {rb_1, rb_2, rb_3})
        connect(b, &QRadioButton::clicked, this, &w_ryly::showLayout);
    // The pane is looked up at the click, so printing follows the radio button checked at that
    // moment; the export below does the same.
    connect(uo_print, &core::uo_picbutton::clicked, this, [this] { chosenReport()->print(); });
    connect(pb_output, &core::uo_picbutton::clicked, this, [this] { chosenReport()->exportRows(); });
}

// Members are destroyed before the QWidget base deletes its children, so without these deletes
// report_2 and report_3 would outlive m_unitRows and m_groupRows, which they refer to. A deleted
// child also leaves its parent's list, so it is not deleted twice.
w_ryly::~w_ryly()
{
    // The panes read the grids: they go first.
    delete report_1;
    delete report_2;
    delete report_3;
}

ReportPane *w_ryly::chosenReport() const
{
    if (rb_1->isChecked())
        return report_1;
    if (rb_2->isChecked())
        return report_2;
    return report_3;
}

std::vector<std::pair<dw::Grid *, RosterLayout>> w_ryly::layouts() const
{
    // The pointers are borrowed: the base window provides the first grid, and the unique_ptr
    // members own the other two.
    return {{grid(), RosterLayout::ByPost}, {m_unitRows.get(), RosterLayout::ByUnit},
            {m_groupRows.get(), RosterLayout::Groups}};
}

std::optional<QStringList> w_ryly::examEntries(db::Sqlca &sqlca, int ksId)
{
    return loadSiteEntries(sqlca, ksId);
}

void w_ryly::retrieve(int ksId)
{
    for (const auto &[rows, layout] : layouts()) {
        const Statement s = rylyStatement(layout, ksId, scope());
        // This replaces the select from the grid's definition, which has no exam condition, and
        // must come before retrieve.
        rows->setSelect(s.sql, s.params);
        rows->retrieve();
    }
}

void w_ryly::narrow(const QString &code)
{
    // One filter fits all three grids because each calls its site column kddm; the sort depends on
    // the layout.
    const QString filter = rylyFilter(code);
    for (const auto &[rows, layout] : layouts()) {
        rows->setFilter(filter);
        rows->filter();
    }
    for (const auto &[rows, layout] : layouts()) {
        rows->setSort(rylySort(layout));
        rows->sort();
    }
}

void w_ryly::examChosen()
{
    uo_print->setEnabled(true);
}

void w_ryly::showLayout()
{
    ReportPane *shown = chosenReport();
    for (ReportPane *r : {report_1, report_2, report_3})
        r->setVisible(r == shown);
}

} // namespace reports
