/*
 * Lets an authorised user audit the submitted fees of a site, cancel that audit, correct remarks,
 * and export or print the bank sheet. Choosing a site loads both grids and sets the buttons from
 * the fee states found in lwfsh. An edited remark sets x_g to 1 and locks the site list until the
 * remarks are saved, dropped by a refresh, or an audit step succeeds. Audit steps and saving check
 * the right again before they write, and output reads the sheet anew.
 */
#include "fees/audit/w_lwf_kq.h"

#include "fees/common/FeeWrites.h"

#include "fees/audit/FeeLists.h"
#include "fees/common/Lists.h"
#include "fees/common/Rights.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "fees/payment/Payment.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fees {

using core::app;

w_lwf_kq::w_lwf_kq(QWidget *parent) : FeeSiteWindow(false, parent)
{
    setWindowTitle(QStringLiteral("审核劳务费"));
    core::opensAtAreaSize(this); // its lists want every row the screen holds
    dw_1->setTitle(QStringLiteral("考试工作人员劳务费"));
    // The bank sheet is never shown here; its grid only feeds the export and the print.
    dw_1->setVisible(false);
    dw_1->setEnabled(false);
    dw_2->setTitle(QStringLiteral("考试工作人员劳务费明细"));
    dw_2->setTitleVisible(true);

    st_4 = core::makeLabel(this, QStringLiteral("st_4"), QStringLiteral("报表标题："), QStringLiteral("Arial"), 12);
    sle_1 = new QLineEdit(this);
    sle_1->setObjectName(QStringLiteral("sle_1"));
    sle_1->setFont(QFont(QStringLiteral("宋体"), 12));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("刷新(&R)"),
                                    QStringLiteral("放弃修改，重新读取数据"), QStringLiteral("tx\\refresh.jpg"));
    uo_save = core::uo_picbutton::make(this, QStringLiteral("uo_save"), QStringLiteral("保存(&S)"),
                                       QStringLiteral("保存对备注信息的修改"), QStringLiteral("save!"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("全部审核"),
                                    QStringLiteral("考区审核通过，允许导出或打印审核后的数据交由银行发放劳务费"));
    uo_4 = core::uo_picbutton::make(this, QStringLiteral("uo_4"), QStringLiteral("取消审核"),
                                    QStringLiteral("取消考区审核，考点可以再次修改劳务费"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出考试工作人员劳务费明细（请在修改后先保存，再导出）"),
                                    QStringLiteral("StepOut!"));
    uo_5 = core::uo_picbutton::make(this, QStringLiteral("uo_5"), QStringLiteral("打印(&P)"),
                                    QStringLiteral("打印考试工作人员劳务费发放表（请在修改后先保存，再打印）"),
                                    QStringLiteral("tx\\print.jpg"));
    // These stay off until chooseSite has loaded a site and knows its fee states; uo_save waits
    // for the first edited remark.
    for (QWidget *b : {uo_2, uo_save, uo_3, uo_4, uo_1, uo_5})
        b->setEnabled(false);
    st_2 = new QLabel(QStringLiteral("劳务费考点核算上报后，考试管理机构只能修改备注内容。审核后可以导出或打印劳务费报表。"),
                      this);
    st_2->setObjectName(QStringLiteral("st_2"));
    st_2->setFont(QFont(QStringLiteral("宋体"), 12));
    st_2->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    // The exam and site lists share the row's room, for their long names.
    auto *row1 = new QHBoxLayout;
    row1->addWidget(st_6);
    row1->addWidget(ddlb_1, 1);
    row1->addWidget(st_1);
    row1->addWidget(ddlb_2, 1);
    auto *row2 = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_3), static_cast<QWidget *>(ddlb_3), static_cast<QWidget *>(st_4)})
        row2->addWidget(w);
    row2->addWidget(sle_1, 1);
    auto *row3 = new QHBoxLayout;
    for (QWidget *b : {uo_2, uo_save, uo_3, uo_4, uo_1, uo_5, cb_6})
        row3->addWidget(b);
    row3->addStretch(1);
    windowLayout()->addLayout(row1);
    windowLayout()->addLayout(row2);
    windowLayout()->addLayout(row3);
    windowLayout()->addWidget(dw_2, 1);
    windowLayout()->addWidget(st_2);
    windowLayout()->addWidget(dw_1);

    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, sle_1, uo_2, uo_save, uo_3, uo_4, uo_1, uo_5, cb_6, dw_2};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Remarks entry: unsaved, the site stays until they are saved or dropped.
    feeList().itemChanged = [this](int, const QString &, const QString &) {
        set_x_g(1);
        uo_save->setEnabled(true);
        ddlb_2->setEnabled(false);
        return 0;
    };

    connect(ddlb_1, &QComboBox::activated, this, &w_lwf_kq::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_lwf_kq::chooseSite);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_lwf_kq::refresh);
    connect(uo_save, &core::uo_picbutton::clicked, this, &w_lwf_kq::saveRemarks);
    connect(uo_3, &core::uo_picbutton::clicked, this, [this] { audit(false); });
    connect(uo_4, &core::uo_picbutton::clicked, this, [this] { audit(true); });
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_lwf_kq::exportSheet);
    connect(uo_5, &core::uo_picbutton::clicked, this, &w_lwf_kq::printSheet);
}

// Tells the user about a missing right itself, so callers just stop on false.
bool w_lwf_kq::allowed()
{
    if (mayAuditFees(app()))
        return true;
    note(NoFeeAuditRight, true);
    return false;
}

void w_lwf_kq::open()
{
    // Checked before any query, so a user without the right sees no exams while the window is
    // closing.
    if (!allowed()) {
        core::closeLater(this);
        return;
    }
    fillExams(auditExams(grid()->sqlca(), app()));
}

void w_lwf_kq::outputButtons(bool on)
{
    uo_1->setEnabled(on);
    uo_5->setEnabled(on);
}

void w_lwf_kq::chooseExam()
{
    // Proposes a title the user may overwrite; prepareSheet takes whatever stands here at output.
    sle_1->setText(examNameOf(ddlb_1->currentText()) + QStringLiteral("劳务费"));
    if (!fillSites(examSites(grid()->sqlca(), examId())))
        return;
    // fillSites leaves no site selected, so this runs with an empty site entry. It replaces the
    // rows of the former exam and sets the buttons to match.
    chooseSite();
}

void w_lwf_kq::chooseSite()
{
    const QString site = siteCode();
    // The open cell editor belongs to a row about to be replaced, so it is dropped before the new
    // rows arrive.
    dw_2->dropEdit();
    retrieveFeeList(feeList(), examId(), site);
    // true limits the sheet to persons with a fee above 0; no agreement number is written.
    retrieveBankSheet(bankSheet(), examId(), site, {true, QString()});
    sheetTitle = examPartOf(ddlb_1->currentText()) + QStringLiteral("监考巡视费");
    sheetSiteLine = u'(' + siteNameOf(ddlb_2->currentText()) + u')';
    uo_2->setEnabled(true);
    dw::Grid &fees = feeList();
    const bool submitted = fees.find(QStringLiteral("lwfsh='1'"), 1, fees.rowCount()) > 0;
    // Submitted rows take precedence. With states 2, 2 and 1 the site counts as submitted: uo_3 is
    // on, while cancelling and both outputs stay off until the remaining row is audited too.
    const bool audited = !submitted && fees.find(core::auditedFeeExpression(true), 1, fees.rowCount()) > 0;
    uo_3->setEnabled(submitted);
    uo_4->setEnabled(audited);
    outputButtons(audited);
}

void w_lwf_kq::refresh()
{
    // Asks only when there are unsaved remarks; answering no leaves the edits, the save button and
    // the locked site list as they are.
    if (x_g() == 1
        && !platform::askYesNo(app().sys_ts, QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"), 1, this))
        return;
    const bool hadEdits = x_g() == 1;
    dw_2->dropEdit();
    // Reads again with the arguments of the last site choice. Only the fee list is renewed, since
    // the bank sheet is read again at each output.
    feeList().retrieve();
    if (hadEdits) {
        set_x_g(0);
        uo_save->setEnabled(false);
        ddlb_2->setEnabled(true);
    }
}

// Moves the fees of the whole site one state on or back: 1 to 2 for an audit, 2 to 1 for a
// cancellation. Paid rows (3) match neither start state, so a site with nothing but paid rows ends
// in the message that there is nothing to do.
void w_lwf_kq::audit(bool cancel)
{
    const QString from = cancel ? FeeAudited : FeeSubmitted;
    const QString to = cancel ? FeeSubmitted : FeeAudited;
    dw::Grid &fees = feeList();
    // The post filter hides rows, and the search and the count below must see every post of the
    // site. choosePost at the end puts the chosen filter back, whatever the outcome.
    fees.setFilter(QString());
    fees.filter();
    const bool work = fees.find(QStringLiteral("lwfsh='%1'").arg(from), 1, fees.rowCount()) > 0;
    if (!work) {
        note(cancel ? QStringLiteral("没有需要取消审核的数据！") : QStringLiteral("没有需要审核的数据！"));
    } else if (allowed()) {
        // Takes over a remark still open in the cell editor before the grid is handed to the
        // write.
        fees.acceptText();
        const core::WriteOutcome done =
            moveSiteFees(fees, examId(), siteCode(), cancel ? FeeMove::CancelAudit : FeeMove::Audit);
        switch (done.result) {
        case core::WriteResult::Done: {
            // The rows as the database now holds them.
            fees.retrieve();
            // This text hides the outer done up to the end of the case, so the write outcome
            // cannot be read below.
            QString done = cancel ? QStringLiteral("取消审核完成！") : QStringLiteral("审核完成！");
            // Rows the site has not submitted stay behind and are not paid
            // out: say how many, so the audit is not taken for the whole site.
            int left = 0;
            for (int r = 1; r <= fees.rowCount(); ++r) {
                const dw::Value v = fees.item(r, u"lwfsh");
                // Null, blank and 0 all count as not submitted: states 2, 2, 0 and null give 2
                // persons left.
                if (v.isNull() || v.toString().trimmed().isEmpty() || v.toString() == FeeEntered)
                    ++left;
            }
            if (!cancel && left > 0)
                done += QStringLiteral("\n另有 %1 人的劳务费考点尚未上报，未审核，不列入劳务费发放表。").arg(left);
            note(done);
            outputButtons(!cancel);
            set_x_g(0);
            uo_save->setEnabled(false);
            ddlb_2->setEnabled(true);
            // The two buttons swap: after an audit only cancelling is offered, after a
            // cancellation only auditing.
            uo_3->setEnabled(cancel);
            uo_4->setEnabled(!cancel);
            break;
        }
        // The grid still showed rows to move, but the write found none; the buttons and the rows
        // stay as they were.
        case core::WriteResult::NothingToDo:
            note(cancel ? QStringLiteral("没有需要取消审核的数据！") : QStringLiteral("没有需要审核的数据！"));
            break;
        case core::WriteResult::Refused:
            note(done.refusal, true);
            break;
        case core::WriteResult::Busy:
        case core::WriteResult::Failed:
            core::showWriteFailure(this, fees.sqlca(), done);
            note(cancel ? QStringLiteral("取消审核未成功！") : QStringLiteral("审核未成功！"), true);
            break;
        }
    }
    choosePost();
}

// Writes the remarks of the fee list back through saveSiteList, then releases the site list.
void w_lwf_kq::saveRemarks()
{
    if (!allowed())
        return;
    dw::Grid &fees = feeList();
    fees.acceptText();
    // The change marks go only once the commit has held: a failed commit
    // keeps the remarks to be saved again.
    const core::WriteOutcome done = saveSiteList(fees, examId(), siteCode());
    // Any result other than Done counts as a failure here. x_g stays 1 and the site list stays
    // locked, so the user can save again or refresh.
    if (done.result != core::WriteResult::Done) {
        core::showWriteFailure(this, fees.sqlca(), done);
        note(QStringLiteral("保存失败！"), true);
        return;
    }
    note(QStringLiteral("保存完成！"));
    set_x_g(0);
    uo_save->setEnabled(false);
    ddlb_2->setEnabled(true);
}

// Common first step of both outputs: reads the bank sheet again and takes the title from sle_1,
// replacing the one chooseSite had set.
void w_lwf_kq::prepareSheet()
{
    bankSheet().retrieve();
    sheetTitle = sle_1->text().trimmed();
    sheetSiteLine = u'(' + siteNameOf(ddlb_2->currentText()) + u')';
}

void w_lwf_kq::exportSheet()
{
    prepareSheet();
    // Numbers the rows and adjusts the bank columns as the bank reads them.
    bankColumns(bankSheet());
    bankSheet().saveAs(this);
}

void w_lwf_kq::printSheet()
{
    prepareSheet();
    // Print only needs the rows numbered; the bank's column changes are made for the export alone.
    numberRows(bankSheet());
    printBankSheet();
}

} // namespace fees
