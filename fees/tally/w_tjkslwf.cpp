/*
 * Shows the fee totals of one year's exams as report pages that can be printed or exported. The
 * base class's grid holds the rows but stays hidden, and the report pane is built on that same
 * grid, so each new read has to be followed by a refresh of the pane. open() checks the right and
 * fills the year list. Choosing a year then runs chooseYear(), and both outputs pass through
 * readAgain() first.
 */
#include "fees/tally/w_tjkslwf.h"

#include "fees/common/Rights.h"
#include "fees/tally/Tallies.h"

#include "core/base/ReportPane.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fees {

using core::app;

w_tjkslwf::w_tjkslwf(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("统计考试劳务费"));
    core::opensAtAreaSize(this); // its list and preview want the room the screen has
    setDataObject(d_lwf_kstj(db::Sqlca::instance().sql()));
    grid()->setReadOnly(true);
    dw_1->setVisible(false);
    report_1 = new core::ReportPane(*grid(), d_lwf_kstj_report(YearTallyBlankTitle), windowTitle(), this);
    report_1->setObjectName(QStringLiteral("dw_1_report"));

    st_5 = core::makeLabel(this, QStringLiteral("st_5"), QStringLiteral("年度："), QStringLiteral("宋体"), 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择需要统计的年度"), 10);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出劳务费统计表"), QStringLiteral("StepOut!"));
    cb_5->tiptext = QStringLiteral("打印劳务费统计表");

    // The grid leaves the layout here and returns at the end, so the order becomes top row,
    // report, grid. Being hidden, it takes no room there.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    auto *top = new QHBoxLayout;
    top->addWidget(st_5);
    top->addWidget(ddlb_1);
    top->addStretch(1);
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5, cb_6})
        b->setVisible(b == cb_5 || b == cb_6);
    for (QWidget *b : {static_cast<QWidget *>(cb_5), static_cast<QWidget *>(uo_1), static_cast<QWidget *>(cb_6)})
        top->addWidget(b);
    windowLayout()->addLayout(top);
    windowLayout()->addWidget(report_1, 1);
    windowLayout()->addWidget(dw_1);

    // Print sends the report's pages, not the bare grid.
    disconnect(cb_5, &core::uo_picbutton::clicked, this, nullptr);
    // Both outputs read the tally again: what leaves is what is stored.
    connect(cb_5, &core::uo_picbutton::clicked, this, [this] {
        readAgain();
        report_1->print();
    });
    connect(uo_1, &core::uo_picbutton::clicked, this, [this] {
        readAgain();
        report_1->exportRows();
    });
    // activated fires on the user's choice only, so filling the list in open() reads no tally. It
    // fires for the year already shown as well, which reads it again.
    connect(ddlb_1, &QComboBox::activated, this, &w_tjkslwf::chooseYear);
}

w_tjkslwf::~w_tjkslwf()
{
    // The pane was built on the grid that grid() returns, so it goes here, before the base class's
    // own destruction begins.
    delete report_1;
}

// Looks the heading up by bt1_t, the object name chooseYear() also uses; a report without that
// object gives an empty string.
QString w_tjkslwf::title() const
{
    const rpt::Object *o = report_1->report().def().find(QStringLiteral("bt1_t"));
    return o ? o->text : QString();
}

void w_tjkslwf::open()
{
    if (!mayAuditFees(app())) {
        core::refuseAndClose(this, NoFeeTallyRight);
        return;
    }
    ddlb_1->clear();
    const auto years = tallyYears(grid()->sqlca(), app());
    // No value means the read failed, and the window closes. An empty list is no failure: the
    // window opens with no year to choose.
    if (!years) {
        core::showDbFailure(this, grid()->sqlca());
        core::closeLater(this);
        return;
    }
    ddlb_1->addItems(*years);
    // Adding items to an empty combo box makes the first one current. Index -1 undoes that, and
    // readAgain() takes it as "no year chosen yet".
    ddlb_1->setCurrentIndex(-1);
    set_x_g(0);
}

void w_tjkslwf::chooseYear()
{
    const QString year = ddlb_1->currentText();
    retrieveYearTally(*grid(), app(), year.toInt());
    report_1->report().object(QStringLiteral("bt1_t")).text = yearTallyTitle(year);
    report_1->refresh();
}

// Without a chosen year nothing is read, and the output goes on with the report as it stands.
void w_tjkslwf::readAgain()
{
    if (ddlb_1->currentIndex() >= 0)
        chooseYear();
}

} // namespace fees
