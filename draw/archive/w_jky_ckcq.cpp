/*
 * Narrows the choice from exam to site and enables the outputs once both are known. open() fills
 * the exam list, chooseExam() fills the site list and disables the buttons, and chooseSite()
 * enables them from the site's rooms. The selection is not kept in fields: examId() and site()
 * parse the lists' current texts on each use. Viewing hands a request to the display window, while
 * export and printing read the site's draw themselves. A database error while filling the lists or
 * reading the rooms ends the window through failAndClose().
 */
#include "draw/archive/w_jky_ckcq.h"

#include "draw/archive/ArchivedDraws.h"
#include "draw/common/DisplayRequest.h"
#include "draw/common/GroupStatement.h"
#include "draw/sheet/Sheet.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/db/Sqlca.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace draw {

using core::app;

namespace {

// Entry s belongs to session s + 1 in both tables. The label names jump from st_5 to st_7 because
// st_6 is the exam label, so a name cannot be computed from the session number.
const char *const LabelNames[10] = {"st_2", "st_3", "st_4", "st_5", "st_7", "st_8", "st_9", "st_10", "st_11", "st_12"};
const char *const ButtonNames[10] = {"uo_6",  "uo_7",  "uo_8",  "uo_9",  "uo_10",
                                     "uo_16", "uo_17", "uo_18", "uo_19", "uo_20"};

} // namespace

w_jky_ckcq::w_jky_ckcq(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("查看抽签结果"));
    setDataObject(sheet::d_jky_cqdjb());
    dw_1->setTitle(QStringLiteral("监考员抽签记载表"));
    dw_1->setVisible(false);
    cb_5->buttontext = QStringLiteral("预览(&P)");
    cb_5->tiptext = QStringLiteral("预览报表");

    const QString arial = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), arial, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 30);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), arial, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 30);
    for (int s = 0; s < 10; ++s) {
        st_session[size_t(s)] = core::makeLabel(this, QString::fromLatin1(LabelNames[s]),
                                                QStringLiteral("第%1场").arg(s + 1), arial, 12);
        st_session[size_t(s)]->setAlignment(Qt::AlignCenter);
        uo_session[size_t(s)] = core::uo_picbutton::make(this, QString::fromLatin1(ButtonNames[s]), QStringLiteral("查看"),
                                                         QStringLiteral("查看这一场各组监考员监考的考场"));
    }
    uo_21 = core::uo_picbutton::make(this, QStringLiteral("uo_21"), QStringLiteral("查看全部"),
                                     QStringLiteral("查看全部的抽签结果"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出"),
                                    QStringLiteral("导出全部的抽签结果"));
    uo_32 = core::uo_picbutton::make(this, QStringLiteral("uo_32"), QStringLiteral("打印"),
                                     QStringLiteral("打印考点抽签登记表"));
    // No exam or site is chosen at this point, so examId() and site() have nothing to parse;
    // chooseSite() is the place that enables the buttons.
    enableButtons(false);

    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    // dw_1 and the base button row leave the layout before the new rows are added. This lets cb_6
    // join the bottom row and puts the hidden dw_1 last.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();

    auto *lists = new QGridLayout;
    lists->addWidget(st_6, 0, 0);
    lists->addWidget(ddlb_1, 0, 1);
    lists->addWidget(st_1, 1, 0);
    lists->addWidget(ddlb_2, 1, 1);
    lists->setColumnStretch(1, 1);
    auto *sessions = new QGridLayout;
    for (int s = 0; s < 10; ++s) {
        // Sessions stand five to a line, each line taking a label row and a button row. Session 8
        // (s = 7) has its label at row 2, column 2 and its button at row 3, column 2.
        const int row = s < 5 ? 0 : 2;
        sessions->addWidget(st_session[size_t(s)], row, s % 5);
        sessions->addWidget(uo_session[size_t(s)], row + 1, s % 5);
    }
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QWidget *b : {uo_21, uo_1, uo_32, cb_6})
        bottom->addWidget(b);
    windowLayout()->addLayout(lists);
    windowLayout()->addLayout(sessions);
    windowLayout()->addStretch(1);
    windowLayout()->addLayout(bottom);
    windowLayout()->addWidget(dw_1);

    QList<QWidget *> order{ddlb_1, ddlb_2};
    for (core::uo_picbutton *b : uo_session)
        order << b;
    order << uo_21 << uo_1 << uo_32 << cb_6;
    // setTabOrder() links one pair at a time, so the chain is built from neighbours, starting at
    // the second widget.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(ddlb_1, &QComboBox::activated, this, &w_jky_ckcq::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_jky_ckcq::chooseSite);
    // The lambda captures s by value because it runs long after the loop has ended. Sessions are
    // passed on counted from 1, which leaves 0 free to mean all sessions.
    for (int s = 0; s < 10; ++s)
        connect(uo_session[size_t(s)], &core::uo_picbutton::clicked, this, [this, s] { showSession(s + 1); });
    connect(uo_21, &core::uo_picbutton::clicked, this, [this] { showSession(0); });
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_jky_ckcq::exportDraw);
    connect(uo_32, &core::uo_picbutton::clicked, this, &w_jky_ckcq::printSheet);
}

// Callers return straight after this, so a missing result is never dereferenced.
void w_jky_ckcq::failAndClose()
{
    db::Sqlca::instance().showError(this);
    core::closeLater(this);
}

void w_jky_ckcq::enableButtons(bool on)
{
    for (core::uo_picbutton *b : uo_session)
        b->setEnabled(on);
    uo_21->setEnabled(on);
    uo_32->setEnabled(on);
    uo_1->setEnabled(on);
}

int w_jky_ckcq::examId() const
{
    return examOf(ddlb_1->currentText());
}

QString w_jky_ckcq::site() const
{
    return siteOf(ddlb_2->currentText());
}

void w_jky_ckcq::open()
{
    ddlb_1->clear();
    const auto exams = archive::archivedExams(db::Sqlca::instance(), app());
    if (!exams) {
        failAndClose();
        return;
    }
    for (const ListEntry &e : *exams)
        ddlb_1->addItem(e.text);
    // QComboBox selects the first entry added to an empty list by itself. Resetting to -1 makes
    // the user pick one, which matters because activated is emitted on user choices only and
    // chooseExam() depends on it.
    ddlb_1->setCurrentIndex(-1);
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
}

void w_jky_ckcq::chooseExam()
{
    // The sites belong to the exam chosen before, so they are dropped ahead of the query for the
    // new one.
    ddlb_2->clear();
    const auto sites = participationSites(db::Sqlca::instance(), app(), examId());
    if (!sites) {
        failAndClose();
        return;
    }
    for (const ListEntry &e : *sites)
        ddlb_2->addItem(e.text);
    ddlb_2->setCurrentIndex(-1);
    // The new exam has no site yet. Buttons left enabled from the previous exam would act on an
    // empty site text.
    enableButtons(false);
}

void w_jky_ckcq::chooseSite()
{
    const auto rooms = archive::siteRooms(db::Sqlca::instance(), examId(), site());
    if (!rooms) {
        failAndClose();
        return;
    }
    // The outputs for the whole site do not depend on the room numbers; only the session buttons
    // do. With rooms {5, 0, NULL, ...} session 1 can be viewed and sessions 2 and 3 cannot.
    uo_21->setEnabled(true);
    uo_1->setEnabled(true);
    uo_32->setEnabled(true);
    const auto viewable = archive::viewableSessions(*rooms);
    for (size_t i = 0; i < viewable.size(); ++i)
        uo_session[i]->setEnabled(viewable[i]);
}

void w_jky_ckcq::showSession(int session)
{
    openDisplay({QString::number(examId()), site(), session});
}

void w_jky_ckcq::exportDraw()
{
    // The statement has to be set before the retrieval, and the retrieval has to precede saveAs(),
    // which works on the grid's rows. Stored marks are used so that a group without a found mark
    // still exports what its position-1 row holds, such as -1 or 999.
    dw::Grid &g = *grid();
    g.setSelect(groupStatement(GroupMarks::Stored));
    g.retrieve(groupParams(examId(), site()));
    g.saveAs(this);
}

void w_jky_ckcq::printSheet()
{
    sheet::printSheet(this, QString::number(examId()), site(), sheet::Marks::Archived);
}

} // namespace draw
