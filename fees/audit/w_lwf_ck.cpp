/*
 * Shows the stored fees of one site without letting them be changed, and exports or prints them.
 * Choosing an exam fills the site list and blanks the fee list; choosing a site loads the fee list
 * and the hidden bank sheet and sets the printed titles. Export works on the fee list, print on
 * the bank sheet, and both are refused until a site has been loaded once.
 */
#include "fees/audit/w_lwf_ck.h"

#include "core/base/Sheet.h"

#include "fees/audit/FeeLists.h"
#include "fees/common/Lists.h"
#include "fees/payment/Payment.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fees {

using core::app;

w_lwf_ck::w_lwf_ck(QWidget *parent) : FeeSiteWindow(true, parent)
{
    setWindowTitle(QStringLiteral("查询劳务费"));
    core::opensAtAreaSize(this);
    dw_1->setTitle(QStringLiteral("考试工作人员劳务费"));
    dw_1->setTitleVisible(true);
    dw_1->setReadOnly(true);
    grid()->setReadOnly(true);
    // Hidden but still in use: its grid supplies the rows of the printed sheet.
    dw_2->setVisible(false);
    cb_5->setEnabled(false);

    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出考试工作人员劳务费"), QStringLiteral("StepOut!"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("打印(&P)"),
                                    QStringLiteral("打印考试工作人员劳务费发放表"), QStringLiteral("tx\\print.jpg"));

    auto *row1 = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_1),
                       static_cast<QWidget *>(ddlb_2)})
        row1->addWidget(w);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(st_3);
    row2->addWidget(ddlb_3);
    row2->addStretch(1);
    for (QWidget *b : {uo_1, uo_2, cb_6})
        row2->addWidget(b);
    windowLayout()->addLayout(row1);
    windowLayout()->addLayout(row2);
    windowLayout()->addWidget(dw_1, 1);
    windowLayout()->addWidget(dw_2);

    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, uo_1, uo_2, cb_6, dw_1};
    // setTabOrder links one pair at a time, so each call starts from the widget the previous one
    // ended on.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(ddlb_1, &QComboBox::activated, this, &w_lwf_ck::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_lwf_ck::chooseSite);
    // Both outputs read the fees as stored at the press.
    // Before a site has been chosen there are no fees to read: the user is
    // asked for the exam and the site.
    connect(uo_1, &core::uo_picbutton::clicked, this, [this] {
        if (!siteChosen())
            return;
        feeList().retrieve();
        feeList().saveAs(this);
    });
    connect(uo_2, &core::uo_picbutton::clicked, this, [this] {
        if (!siteChosen())
            return;
        bankSheet().retrieve();
        // Read again, the rows are numbered again as at loading.
        numberRows(bankSheet());
        printBankSheet();
    });
}

void w_lwf_ck::open()
{
    // The result can be dropped because fillExams itself shows a database error and closes the
    // window.
    fillExams(queryExams(grid()->sqlca(), app()));
}

void w_lwf_ck::chooseExam()
{
    db::Sqlca &sqlca = grid()->sqlca();
    // Authority users choose among the exam's sites; others get a list holding just their own
    // unit.
    if (!fillSites(app().isAuthorityUser() ? examSites(sqlca, examId()) : ownUnitEntry(sqlca, app().cz_bh)))
        return;
    // The condition is never true, so the rows of the former site disappear while no site is
    // chosen for the new exam.
    feeList().setFilter(QStringLiteral("1>2"));
    feeList().filter();
}

bool w_lwf_ck::siteChosen()
{
    if (m_siteLoaded)
        return true;
    note(QStringLiteral("请先选择考试名称和考点名称！"));
    return false;
}

void w_lwf_ck::chooseSite()
{
    QString site = siteCode();
    // A unit or site user sees its own unit's fees only.
    if (!app().isAuthorityUser())
        site = app().cz_bh;
    retrieveFeeList(feeList(), examId(), site);
    // false keeps persons without a fee on the sheet, unlike the audit window; the agreement
    // number goes into xysh.
    retrieveBankSheet(bankSheet(), examId(), site, {false, agreementNumber()});
    m_siteLoaded = true;
    sheetTitle = examPartOf(ddlb_1->currentText()) + QStringLiteral("劳务费");
    // The name starts at the eleventh character: an entry of 14 characters gives its last 4.
    sheetSiteLine = u'(' + siteNameOf(ddlb_2->currentText()) + u')';
}

} // namespace fees
