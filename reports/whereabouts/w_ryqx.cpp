#include "reports/whereabouts/w_ryqx.h"

#include "core/base/ReportPane.h"
#include "core/base/Sheet.h"
#include "reports/whereabouts/Whereabouts.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace reports {

w_ryqx::w_ryqx(bool archived, QWidget *parent)
    : ReportWindow({archived, UnitExams::OwnStaff, QStringLiteral("工作单位："), QStringLiteral("导出人员去向表")}, d_ryqx(),
                   parent)
{
    setWindowTitle(archived ? QStringLiteral("打印已归档考试人员去向表") : QStringLiteral("打印人员去向表"));
    core::opensAtAreaSize(this); // its list and preview want the room the screen has
    report_1 = new ReportPane(*grid(), ryqxLayout(), windowTitle(), this);
    report_1->setObjectName(QStringLiteral("dw_1"));
    windowLayout()->insertWidget(1, report_1, 1);
    buttonRow()->insertWidget(buttonRow()->indexOf(cb_5) + 1, pb_output);

    QWidget *order[] = {ddlb_1, ddlb_3, report_1, cb_5, pb_output, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The print button prints the report as laid out, not the grid behind it.
    cb_5->disconnect(this);
    connect(cb_5, &core::uo_picbutton::clicked, report_1, &ReportPane::print);
    connect(pb_output, &core::uo_picbutton::clicked, report_1, &ReportPane::exportRows);
}

w_ryqx::~w_ryqx()
{
    // The pane reads the grid of w_base: it goes first.
    delete report_1;
}

std::optional<QStringList> w_ryqx::examEntries(db::Sqlca &sqlca, int ksId)
{
    return loadStaffUnitEntries(sqlca, ksId);
}

void w_ryqx::retrieve(int ksId)
{
    const Statement s = ryqxStatement(ksId, scope());
    grid()->setSelect(s.sql, s.params);
    grid()->retrieve();
}

void w_ryqx::narrow(const QString &code)
{
    grid()->setFilter(ryqxFilter(code));
    grid()->filter();
    grid()->setSort(RyqxSort);
    grid()->sort();
}

} // namespace reports
