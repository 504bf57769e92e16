/*
 * Builds the shared frame of two windows that show the fees of one site: three choice lists, a fee
 * list and a bank sheet. One of the two grids sits in the inherited view, the other in m_second,
 * and m_feeInBase decides which, so derived windows reach them through feeList() and bankSheet().
 * Exams are filled first, then sites; the exam id and site code are read from the chosen entry
 * texts at each call. A failed list query shows the error and closes the window.
 */
#include "fees/audit/FeeSiteWindow.h"

#include "fees/audit/FeeLists.h"
#include "fees/common/Lists.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/base/w_base_logic.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/GridView.h"
#include "platform/report/GridRows.h"
#include "platform/report/Printing.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace fees {

FeeSiteWindow::FeeSiteWindow(bool feeInBase, QWidget *parent) : w_base(parent), m_feeInBase(feeInBase)
{
    // Both grids share one transaction object, so the error that failAndClose reads from
    // grid()->sqlca() also covers m_second.
    const db::SqlText &sqlText = db::Sqlca::instance().sql();
    setDataObject(feeInBase ? d_lwf_kqxs(sqlText) : d_lwf_kq(sqlText));
    m_second = std::make_unique<dw::Grid>(feeInBase ? d_lwf_kq(sqlText) : d_lwf_kqxs(sqlText));
    m_second->setTransObject(&grid()->sqlca());

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 30);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 30);
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("工作岗位："), font, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QString(), 16);
    ddlb_3->addItems(postFilterEntries());
    ddlb_3->setCurrentIndex(-1);
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(m_second.get());

    // Takes dw_1 out of the inherited layout so that each derived window can place it in its own
    // rows; of the inherited buttons cb_6 alone stays visible.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5, cb_6})
        b->setVisible(b == cb_6);
    cb_4->setEnabled(false);

    // The activated signal comes from a user's choice, not from setCurrentIndex, so fillExams can
    // preset an entry without running the filter.
    connect(ddlb_3, &QComboBox::activated, this, &FeeSiteWindow::choosePost);
    if (!feeInBase) {
        // The fee list in dw_2 sorts by a header click as dw_1 does.
        connect(dw_2, &dw::GridView::clicked, this, [this](int, const QString &object) {
            const QString criteria = core::toggledSort(object, m_second->sortText());
            if (!criteria.isNull()) {
                m_second->setSort(criteria);
                m_second->sort();
            }
        });
    }
}

QSize FeeSiteWindow::sizeHint() const
{
    QSize hint = w_base::sizeHint();
    const dw::GridView *list = m_feeInBase ? dw_1 : dw_2;
    // Swaps the list's own hint for the width of its columns. With a hint of 900, a list hint of
    // 600 and columns of 1200 this wants 1500 and is cut to 1340; columns of 400 want 700, and the
    // hint stays 900.
    const int wanted = hint.width() - list->sizeHint().width() + list->columnsWidth();
    hint.setWidth(std::max(hint.width(), std::min(wanted, 1340)));
    return hint;
}

FeeSiteWindow::~FeeSiteWindow()
{
    // m_second is destroyed before the base class deletes the child view dw_2, so the view must
    // let go of the grid first.
    dw_2->setGrid(nullptr);
}

void FeeSiteWindow::note(const QString &text, bool stop)
{
    platform::messageBox(core::app().sys_ts, text, stop ? platform::Icon::StopSign : platform::Icon::Information,
                         platform::Buttons::Ok, 1, this);
}

void FeeSiteWindow::failAndClose()
{
    core::showDbFailure(this, grid()->sqlca());
    core::closeLater(this);
}

bool FeeSiteWindow::fillExams(const std::optional<QStringList> &exams)
{
    ddlb_1->clear();
    ddlb_3->setCurrentIndex(0);
    if (!exams) {
        failAndClose();
        return false;
    }
    ddlb_1->addItems(*exams);
    // Adding items to an emptied combo box selects the first one; -1 leaves the exam open until
    // the user picks it.
    ddlb_1->setCurrentIndex(-1);
    set_x_g(0);
    return true;
}

bool FeeSiteWindow::fillSites(const std::optional<QStringList> &sites)
{
    ddlb_2->clear();
    if (!sites) {
        failAndClose();
        return false;
    }
    ddlb_2->addItems(*sites);
    ddlb_2->setCurrentIndex(-1);
    return true;
}

int FeeSiteWindow::examId() const
{
    return examIdOf(ddlb_1->currentText());
}

QString FeeSiteWindow::siteCode() const
{
    return siteCodeOf(ddlb_2->currentText());
}

void FeeSiteWindow::printBankSheet()
{
    rpt::Report report(d_lwf_kq_report(sheetTitle, sheetSiteLine), std::make_shared<rpt::GridRows>(bankSheet()));
    report.setTitle(sheetTitle);
    // Row heights depend on the rows, so they are fitted once the report holds them and before it
    // prints.
    fitBankSheetRows(report);
    rpt::PrintOptions options;
    options.parent = this;
    rpt::print(report, options);
}

void FeeSiteWindow::choosePost()
{
    applyPostFilter(feeList(), ddlb_3->currentText());
}

} // namespace fees
