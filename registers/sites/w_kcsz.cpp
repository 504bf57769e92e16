/*
 * Edits the sites and room counts of one exam, using the grid and rules of SiteGrid. Choosing an
 * exam loads its rows and fits the visible session columns to its session count. The first
 * addition, deletion or accepted edit disables ddlb_1, which keeps the user on that exam, as
 * choosing another would retrieve the grid anew over unsaved rows. Saving goes through
 * writeChanges(), and the button handlers open the list again.
 */
#include "registers/sites/w_kcsz.h"

#include "core/base/Sheet.h"

#include "registers/common/Buttons.h"
#include "registers/common/SaveCheck.h"
#include "registers/plans/ExamList.h"
#include "registers/plans/PlanRights.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace registers {

using core::app;

w_kcsz::w_kcsz(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("设置考点和考场"));
    core::opensAtAreaSize(this);
    setDataObject(d_kskc());
    dw_1->setTitle(grid()->def().title);

    st_6 = new QLabel(QStringLiteral("考试名称："), this);
    st_6->setObjectName(QStringLiteral("st_6"));
    ddlb_1 = new core::uo_ddlb(this);
    ddlb_1->setObjectName(QStringLiteral("ddlb_1"));
    ddlb_1->tag = QStringLiteral("选择需要设置考点、考场的考试项目");
    ddlb_1->setMinimumContentsLength(40);
    uo_3 = picButton(this, "uo_3", QStringLiteral("添加(&I)"), QStringLiteral("添加一个考点"), QStringLiteral("tx\\add.jpg"));
    uo_4 = picButton(this, "uo_4", QStringLiteral("删除(&D)"), QStringLiteral("删除选中的考点"), QStringLiteral("tx\\del.jpg"));

    auto *top = new QHBoxLayout;
    top->addWidget(st_6);
    top->addWidget(ddlb_1);
    top->addStretch(1);
    windowLayout()->insertLayout(0, top);
    buttonRow()->insertWidget(0, uo_3);
    buttonRow()->insertWidget(1, uo_4);
    QWidget *order[] = {ddlb_1, dw_1, uo_3, uo_4, cb_4, cb_5, cb_2, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(ddlb_1, &QComboBox::activated, this, &w_kcsz::chooseExam);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_kcsz::addSite);
    connect(uo_4, &core::uo_picbutton::clicked, this, &w_kcsz::deleteSite);
}

void w_kcsz::open()
{
    cb_1->setVisible(false);
    cb_3->setVisible(false);
    // Adding and deleting need an exam, so these buttons stay disabled until chooseExam() has read
    // one.
    uo_3->setEnabled(false);
    uo_4->setEnabled(false);
    cb_4->setEnabled(false);
    if (!mayEditSites(app())) {
        ddlb_1->setEnabled(false);
        platform::messageBox(app().sys_ts, NoSiteRight, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        closeAfterError(this);
        return;
    }
    const auto exams = loadExamEntries(grid()->sqlca(), app(), ExamChoice::Current);
    if (!exams) {
        grid()->sqlca().showError(this);
        closeAfterError(this);
        return;
    }
    fillExamList(ddlb_1, *exams);
}

void w_kcsz::chooseExam()
{
    if (ddlb_1->currentIndex() < 0)
        return;
    const qint64 ksId = ddlb_1->currentData().toLongLong();
    bool ok = true;
    const std::optional<qint64> cc = readSessionCount(grid()->sqlca(), ksId, &ok);
    if (!ok) {
        grid()->sqlca().showError(this);
        return;
    }
    uo_3->setEnabled(true);
    uo_4->setEnabled(true);
    // The present layout is passed in because an exam without a usable session count keeps the
    // columns shown before it.
    m_layout = fitSessions(m_layout, cc);
    applyLayout();
    setSiteExam(*grid(), ksId);
    // The site list is retrieved before the rows whose codes it turns into names.
    if (dw::Grid *sites = grid()->getChild(u"gzdwdm"))
        sites->retrieve();
    grid()->retrieve();
    // This must follow retrieve(), since it goes through the loaded rows.
    zeroUnusedSessions(*grid(), cc);
    cb_4->setEnabled(true);
}

// A column and its total are switched together, so no total is left standing under a hidden
// session.
void w_kcsz::applyLayout()
{
    for (int n = 1; n <= Sessions; ++n) {
        const bool visible = m_layout.visible[size_t(n - 1)];
        dw_1->setColumnVisible(QStringLiteral("kc%1").arg(n), visible);
        dw_1->setSummaryVisible(QStringLiteral("kc_%1").arg(n), visible);
    }
}

void w_kcsz::addSite()
{
    if (ddlb_1->currentIndex() < 0 || !mayEditSites(app()))
        return;
    const int row = grid()->insertRow(0);
    grid()->scrollToRow(row);
    // ks_id is a hidden key column that the user can't fill in, so the new row gets it here, taken
    // from the text of the chosen entry.
    grid()->setItem(row, u"ks_id", dw::Value::integer(examIdOf(ddlb_1->currentText())));
    grid()->setColumn(u"gzdwdm");
    dw_1->setFocus();
    set_x_g(1);
    ddlb_1->setEnabled(false);
}

void w_kcsz::deleteSite()
{
    const int row = grid()->currentRow();
    // Also covers the case of no selected row: a row below 1 gives a refusal text, so deleteRow()
    // gets a valid row.
    const QString refusal = siteDeleteRefusal(*grid(), row);
    if (!refusal.isEmpty()) {
        platform::messageBox(app().sys_ts, refusal, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        return;
    }
    grid()->deleteRow(row);
    set_x_g(1);
    ddlb_1->setEnabled(false);
}

core::WriteOutcome w_kcsz::writeChanges()
{
    return saveSites(*grid(), app());
}

void w_kcsz::cb_2_clicked()
{
    ddlb_1->setEnabled(true);
}

// The exam list opens again only if x_g is not 1, that is, when no change is waiting to be saved.
void w_kcsz::cb_4_clicked(int)
{
    ddlb_1->setEnabled(x_g() != 1);
}

// Only a new unit can be refused here, as staff may already be placed at the old one. Returning 2
// turns the value down and 0 accepts it. The enabled state of ddlb_1 doubles as the sign that
// nothing was changed earlier, so it must be read before the line that disables it.
int w_kcsz::dw_1_itemchanged(int row, const QString &column, const QString &data)
{
    if (column == QLatin1String("gzdwdm")) {
        const QString refusal = siteUnitChangeRefusal(*grid(), row, data);
        if (!refusal.isEmpty()) {
            platform::messageBox(app().sys_ts, refusal, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
            // The refused value changed nothing: without an earlier change
            // (the exam list is still open) nothing waits for a save.
            if (ddlb_1->isEnabled())
                set_x_g(0);
            return 2;
        }
    }
    ddlb_1->setEnabled(false);
    return 0;
}

} // namespace registers
