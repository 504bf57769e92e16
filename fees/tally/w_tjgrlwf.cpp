/*
 * Lets the user pick a person from a staff list and shows that person's fees for all exams as a
 * report that can be printed or exported. open() loads the staff through the register, a click on
 * a row copies number and name into the two red labels, and tally() reads the number back from the
 * label and fills the inherited grid, which the report pane draws. The labels are thus the choice
 * for the next tally, while m_tallied remembers the person last tallied; the two may differ until
 * the next tally.
 */
#include "fees/tally/w_tjgrlwf.h"

#include "fees/tally/Tallies.h"

#include "registers/common/Rights.h"
#include "registers/staff/StaffGrid.h"
#include "registers/staff/StaffRegister.h"
#include "core/base/ReportPane.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/base/w_base_logic.h"
#include "core/base/w_cz.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "core/dialogs/w_px.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fees {

using core::app;

namespace {

// Runs `act` on every mouse press on the watched widget.
class PressWatch : public QObject {
public:
    PressWatch(QObject *parent, std::function<void()> act) : QObject(parent), m_act(std::move(act)) {}

protected:
    // Returning false lets the press go on to the watched widget, which still handles it as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_act();
        return false;
    }

private:
    std::function<void()> m_act;
};

} // namespace

w_tjgrlwf::w_tjgrlwf(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("统计个人劳务费"));
    core::opensAtAreaSize(this); // its list and preview want the room the screen has
    // The data object must be in place before the report pane below is built on this grid.
    setDataObject(d_lwf_grmx(db::Sqlca::instance().sql()));
    grid()->setReadOnly(true);
    // The inherited list stays hidden because report_1 shows the same grid as a printed page.
    dw_1->setVisible(false);
    report_1 = new core::ReportPane(*grid(), d_lwf_grmx_report(), windowTitle(), this);
    report_1->setObjectName(QStringLiteral("dw_1_report"));
    m_staff = std::make_unique<dw::Grid>(registers::d_gzry_yh());
    m_staff->setTransObject(&grid()->sqlca());
    m_staff->setReadOnly(true);

    const QString font = QStringLiteral("Arial");
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("工作单位："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择工作单位"), 30);
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("查找(&F)"),
                                    QStringLiteral("查找符合指定条件的人员"), QStringLiteral("Find!"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("排序(&S)"),
                                    QStringLiteral("按指定规则排序"), QStringLiteral("Sort!"));
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(m_staff.get());
    dw_2->setTitle(QStringLiteral("工作人员一览表"));
    dw_2->setTitleVisible(true);
    dw_2->setReadOnly(true);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("统计(&C)"),
                                    QStringLiteral("统计选定人员的劳务费"), QStringLiteral("Count!"));
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("编号："), font, 12);
    st_bh = core::makeLabel(this, QStringLiteral("st_bh"), QString(), font, 12);
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("姓名："), font, 12);
    st_xm = core::makeLabel(this, QStringLiteral("st_xm"), QString(), font, 12);
    for (QLabel *l : {st_bh, st_xm}) {
        l->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        l->setMinimumWidth(120);
    }
    pb_output = core::uo_picbutton::make(this, QStringLiteral("pb_output"), QStringLiteral("导出(&O)"),
                                         QStringLiteral("导出选定人员的劳务费统计表"), QStringLiteral("StepOut!"));
    cb_5->tiptext = QStringLiteral("打印劳务费统计表");

    // The inherited list and button row leave the base layout first, so the rows can be added
    // afresh in this window's order; of the six base buttons only cb_5 and cb_6 stay visible.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5, cb_6})
        b->setVisible(b == cb_5 || b == cb_6);
    // The buttons keep their captions whole; a unit list whose long names
    // ask for more room than the row has gives way.
    for (core::uo_picbutton *b : {uo_2, uo_3, uo_1, pb_output, cb_5, cb_6})
        b->setSizePolicy(QSizePolicy::Minimum, b->sizePolicy().verticalPolicy());
    auto *top = new QHBoxLayout;
    top->addWidget(st_1);
    top->addWidget(ddlb_2);
    top->addStretch(1);
    top->addWidget(uo_2);
    top->addWidget(uo_3);
    auto *middle = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(uo_1), static_cast<QWidget *>(st_2), static_cast<QWidget *>(st_bh),
                       static_cast<QWidget *>(st_3), static_cast<QWidget *>(st_xm)})
        middle->addWidget(w);
    middle->addStretch(1);
    for (QWidget *b : {static_cast<QWidget *>(pb_output), static_cast<QWidget *>(cb_5), static_cast<QWidget *>(cb_6)})
        middle->addWidget(b);
    windowLayout()->addLayout(top);
    windowLayout()->addWidget(dw_2, 3);
    windowLayout()->addLayout(middle);
    windowLayout()->addWidget(report_1, 5);
    windowLayout()->addWidget(dw_1);

    // setTabOrder links two widgets at a time, so the array is walked in neighbouring pairs.
    QWidget *order[] = {ddlb_2, uo_2, uo_3, dw_2, uo_1, pb_output, cb_5, cb_6, report_1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Cuts whatever the base window tied to this click, which would otherwise run besides the new
    // handler. It must come before the connect below, as it would remove that connection as well.
    disconnect(cb_5, &core::uo_picbutton::clicked, this, nullptr);
    // Both outputs read the tally again: what leaves is what is stored.
    connect(cb_5, &core::uo_picbutton::clicked, this, [this] {
        readAgain();
        report_1->print();
    });
    connect(pb_output, &core::uo_picbutton::clicked, this, [this] {
        readAgain();
        report_1->exportRows();
    });
    // activated is sent only for a choice by the user, so setCurrentIndex in open() does not run
    // chooseUnit.
    connect(ddlb_2, &QComboBox::activated, this, &w_tjgrlwf::chooseUnit);
    connect(dw_2, &dw::GridView::clicked, this, &w_tjgrlwf::staffClicked);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_tjgrlwf::find);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_tjgrlwf::sortByDialog);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_tjgrlwf::tally);
    report_1->viewport()->installEventFilter(new PressWatch(this, [this] { resultClicked(); }));
}

// Child widgets are deleted only in QWidget's destructor, after this class's members are gone. So
// the report goes now, while the grid it draws still stands, and dw_2 lets go of m_staff before
// that grid is destroyed.
w_tjgrlwf::~w_tjgrlwf()
{
    delete report_1;
    dw_2->setGrid(nullptr);
}

void w_tjgrlwf::open()
{
    m_register = std::make_unique<registers::StaffRegister>(*m_staff, registers::staffScope(app()));
    if (!m_register->open()) {
        core::showDbFailure(this, grid()->sqlca());
        core::closeLater(this);
        return;
    }
    ddlb_2->clear();
    // The entries are added in the register's order, since chooseUnit hands back nothing but the
    // index in this list.
    for (const registers::UnitEntry &e : m_register->unitEntries())
        ddlb_2->addItem(e.text);
    // A unit user whose unit is not registered gets one blank entry.
    if (ddlb_2->count() == 0)
        ddlb_2->addItem(QStringLiteral(" "));
    ddlb_2->setCurrentIndex(0);
}

// The register exists only from open() on; before that a choice does nothing.
void w_tjgrlwf::chooseUnit()
{
    if (m_register)
        m_register->chooseUnit(ddlb_2->currentIndex());
}

void w_tjgrlwf::staffClicked(int row, const QString &object)
{
    // A null result means the click was not on a sortable heading; the test is for null, not
    // empty, so an empty criteria string would still be applied.
    const QString criteria = core::toggledSort(object, m_staff->sortText());
    if (!criteria.isNull()) {
        m_staff->setSort(criteria);
        m_staff->sort();
        return;
    }
    // Other headings and clicks outside the rows change nothing; rows count from 1. A valid click
    // only fills the labels, and the report keeps its content until tally() runs.
    if (object.endsWith(QLatin1String("_t")) || row < 1 || row > m_staff->rowCount())
        return;
    st_bh->setText(QString::number(m_staff->itemInteger(row, u"xh")));
    st_xm->setText(m_staff->itemText(row, u"xm"));
}

void w_tjgrlwf::find()
{
    core::w_cz::openModal(this);
    // The search window leaves its outcome in the application state: the filter text in sx_tj is
    // taken over only if sx_cg is 1, otherwise the list keeps its present filter.
    if (app().sx_cg != 1)
        return;
    m_staff->setFilter(app().sx_tj);
    m_staff->filter();
}

void w_tjgrlwf::sortByDialog()
{
    // Without criteria from the dialog the list keeps its order.
    if (const auto criteria = core::dialogs::w_px::ask(QStringLiteral("d_gzry_px"), this)) {
        m_staff->setSort(*criteria);
        m_staff->sort();
    }
}

void w_tjgrlwf::tally()
{
    const QString number = st_bh->text().trimmed();
    bool ok = false;
    const qint64 xh = number.toLongLong(&ok);
    // The label is empty until a person has been clicked, so this is the usual way into the
    // message; the focus then goes to the staff list, where the choice is made.
    if (number.isEmpty() || !ok) {
        platform::messageBox(app().sys_ts, NoPersonChosen, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        dw_2->setFocus();
        return;
    }
    retrievePersonTally(*grid(), xh);
    m_tallied = xh;
}

void w_tjgrlwf::readAgain()
{
    // Goes by m_tallied, not by the label: after tallying 12 and then clicking 15, print and
    // export still give the rows of 12. Before the first tally there is nothing to read again.
    if (!m_tallied)
        return;
    retrievePersonTally(*grid(), *m_tallied);
    report_1->refresh();
}

void w_tjgrlwf::resultClicked()
{
    if (grid()->rowCount() < 1)
        return;
    // The select is limited to one xh, so the first row names the person of the whole report. A
    // press on the report thus brings the labels back to the person it shows.
    st_bh->setText(QString::number(grid()->itemInteger(1, u"xh")));
    st_xm->setText(grid()->itemText(1, u"xm"));
}

} // namespace fees
