#include "fees/payment/w_lwf_sh.h"

#include "fees/payment/PayMonth.h"
#include "fees/payment/Payment.h"
#include "fees/tax/InvoiceRoster.h"
#include "fees/tax/TaxLists.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/Progress.h"
#include "platform/db/Sqlca.h"
#include "platform/report/GridRows.h"
#include "platform/report/Printing.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fees {

w_lwf_sh::w_lwf_sh(QWidget *parent)
    : TaxMonthWindow(QStringLiteral("扣税年度："), QStringLiteral("扣税月份："), parent)
{
    setWindowTitle(QStringLiteral("发放税后劳务费"));
    setDataObject(d_kgs());
    dw_1->setTitle(QStringLiteral("扣税费明细表"));
    dw_1->setTitleVisible(true);
    m_exams = makeList(d_ksjh_month());
    m_exams->setReadOnly(true);
    m_sheet = makeList(d_lwf_sh(db::Sqlca::instance().sql()));
    m_roster = makeList(d_kp());

    uo_4 = core::uo_picbutton::make(this, QStringLiteral("uo_4"), QStringLiteral("发放劳务费"),
                                    QStringLiteral("锁定金额，安排开票和代发事宜"));
    uo_5 = core::uo_picbutton::make(this, QStringLiteral("uo_5"), QStringLiteral("暂停发放"),
                                    QStringLiteral("暂停发放劳务费，等核准无误后再安排代开发票和发放工作"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("打印开票名册"),
                                    QStringLiteral("打印带身份证图片的名册，用于申请代开发票"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("打印汇总表"), QString());
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("导出汇总表"), QString());
    uo_6->tiptext = QStringLiteral("全部选中");
    uo_7->tiptext = QStringLiteral("全部取消，不勾选");
    dw_4 = new dw::GridView(this);
    dw_4->setObjectName(QStringLiteral("dw_4"));
    dw_4->setGrid(m_exams.get());
    dw_4->setTitleVisible(false);
    dw_4->setReadOnly(true);
    uo_4->setVisible(false);
    uo_5->setVisible(false);
    for (QWidget *w : {static_cast<QWidget *>(uo_1), static_cast<QWidget *>(uo_2), static_cast<QWidget *>(uo_3)})
        w->setEnabled(false);

    // The bar on top; the records with the tick buttons at their left; the
    // exams at the bottom.
    // The pay and suspend buttons, one shown at a time, share one place in the
    // bar that is kept while both are hidden, so that the window opens wide
    // enough for them and showing one squeezes no caption.
    auto *paySlot = new QWidget(this);
    auto *payLayout = new QGridLayout(paySlot);
    payLayout->setContentsMargins(0, 0, 0, 0);
    for (core::uo_picbutton *b : {uo_4, uo_5}) {
        QSizePolicy kept = b->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        b->setSizePolicy(kept);
        payLayout->addWidget(b, 0, 0);
    }
    auto *bar = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_1), static_cast<QWidget *>(sle_nd), static_cast<QWidget *>(st_2),
                       static_cast<QWidget *>(ddlb_1), paySlot, static_cast<QWidget *>(uo_2),
                       static_cast<QWidget *>(uo_1), static_cast<QWidget *>(uo_3)})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(cb_6);
    // The bar's buttons keep their whole captions: the list gives way first.
    for (core::uo_picbutton *b : {uo_4, uo_5, uo_2, uo_1, uo_3, cb_6})
        b->setSizePolicy(QSizePolicy::Minimum, b->sizePolicy().verticalPolicy());
    auto *ticks = new QVBoxLayout;
    ticks->addWidget(uo_6);
    ticks->addWidget(uo_7);
    ticks->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addLayout(ticks);
    middle->addWidget(dw_1, 1);
    windowLayout()->addLayout(bar);
    windowLayout()->addLayout(middle, 3);
    windowLayout()->addWidget(dw_4, 2);

    connect(uo_4, &core::uo_picbutton::clicked, this, [this] { pay(true); });
    connect(uo_5, &core::uo_picbutton::clicked, this, [this] { pay(false); });
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_lwf_sh::printSheet);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_lwf_sh::exportSheet);
    connect(uo_2, &core::uo_picbutton::clicked, this, [this] { printRoster(*m_roster, excludedUnit()); });
}

w_lwf_sh::~w_lwf_sh()
{
    dw_4->setGrid(nullptr);
}

void w_lwf_sh::open()
{
    openMonthWindow();
}

int w_lwf_sh::dw_1_itemchanged(int, const QString &, const QString &)
{
    // A tick is no change to be saved.
    set_x_g(0);
    return 0;
}

void w_lwf_sh::paidState(bool paid)
{
    uo_5->setVisible(paid);
    uo_4->setVisible(!paid);
    for (QWidget *w : {static_cast<QWidget *>(uo_1), static_cast<QWidget *>(uo_2), static_cast<QWidget *>(uo_3)})
        w->setEnabled(paid);
}

void w_lwf_sh::showMonth()
{
    retrieveMonth(*grid(), *m_loaded);
    retrieveMonthExams(*m_exams, *m_loaded);
    retrieveSheet(*m_sheet, *m_loaded);
    m_shown = sheetFigures(*m_sheet);
    m_title = fees::sheetTitle(core::app().my_xskqmc, *m_loaded);
    const auto paid = paidCount(grid()->sqlca(), *m_loaded);
    if (!paid) {
        failAndClose();
        return;
    }
    paidState(*paid > 0);
}

bool w_lwf_sh::answered(const db::WriteOutcome &outcome)
{
    if (outcome.done())
        return true;
    if (outcome.result != db::WriteResult::Refused) {
        failAndClose();
        return false;
    }
    note(outcome.refusal);
    // The month as it is stored now, with its buttons.
    showMonth();
    return false;
}

void w_lwf_sh::pay(bool paid)
{
    if (!m_loaded || grid()->rowCount() == 0 || !allowed())
        return;
    // The month's sheet is read again and the month stored paid while the
    // user waits; the pointer shows it until the outcome is told.
    platform::BusyCursor busy;
    const db::WriteOutcome done =
        paid ? payMonth(grid()->sqlca(), *m_loaded, m_shown) : suspendMonth(grid()->sqlca(), *m_loaded);
    busy.release();
    if (answered(done))
        paidState(paid);
}

bool w_lwf_sh::sheetAtAction()
{
    if (!m_loaded)
        return false;
    // The sheet as stored now, read again before it is handed out.
    platform::BusyCursor busy;
    const db::WriteOutcome sheet = sheetToHandOut(*m_sheet, *m_loaded, m_shown);
    busy.release();
    return answered(sheet);
}

void w_lwf_sh::printSheet()
{
    if (!sheetAtAction())
        return;
    numberRows(*m_sheet);
    rpt::Report report(d_lwf_sh_report(m_title), std::make_shared<rpt::GridRows>(*m_sheet));
    fitPaymentSummaryRows(report);
    report.setTitle(m_title);
    rpt::PrintOptions options;
    options.parent = this;
    rpt::print(report, options);
}

void w_lwf_sh::exportSheet()
{
    if (!sheetAtAction())
        return;
    bankColumns(*m_sheet);
    m_sheet->saveAs(this);
}

} // namespace fees
