/*
 * Lets a user with the publishing right look over an exam's arrangement and publish it. Choosing
 * an exam fills the site list and reads two grids, one of groups and one of other posts; choosing
 * a site then filters and sorts those same rows without reading them again. chooseExam ends by
 * calling chooseSite, and a finished publication runs chooseExam again, so the screen is refreshed
 * by one path. The exam and the site are taken from the drop-down texts each time, not kept in
 * members.
 */
#include "staffing/publish/w_gbap.h"

#include "staffing/common/Entries.h"
#include "staffing/common/GroupBands.h"
#include "staffing/common/HeaderSort.h"
#include "staffing/publish/ArrangementGrids.h"
#include "staffing/publish/Publication.h"
#include "staffing/publish/WindowParts.h"

#include "core/base/Refusal.h"
#include "core/base/WriteOutcome.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/BandView.h"
#include "platform/grid/GridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace staffing {

using core::app;

namespace {

// Its first nine characters, the dashes, stand where a site entry has its code; chooseSite tells
// the two apart by them.
const QString AllSites = QStringLiteral("--------- 全部");
const QString NoPublishRight = QStringLiteral("只有考试管理机构的用户才能公布人员调配结果！");


dw::GridView *view(QWidget *parent, const QString &name, dw::Grid *grid)
{
    auto *v = new dw::GridView(parent);
    v->setObjectName(name);
    v->setGrid(grid);
    return v;
}

} // namespace

w_gbap::w_gbap(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("公布人员调配结果"));
    core::opensAtAreaSize(this); // its list and preview want the room the screen has
    db::Sqlca &sqlca = db::Sqlca::instance();
    setDataObject(d_jky_ap(sqlca.sql()));
    dw_1->setTitle(QStringLiteral("监考员安排表"));
    // dw_1 is hidden here and leaves the layout below, but grid() still supplies the connection
    // for chooseExam, chooseSite and publish.
    dw_1->setVisible(false);
    m_groups = std::make_unique<dw::Grid>(d_jky_ap(sqlca.sql()));
    m_others = std::make_unique<dw::Grid>(d_ksry_fbap());
    m_groups->setTransObject(&sqlca);
    m_others->setTransObject(&sqlca);
    // Exam 0 is bound until chooseExam sets both statements again with the chosen exam.
    m_groups->setSelect(groupSelect(sqlca.sql()), {0});
    m_others->setSelect(otherPostSelect(), {0});

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("公布哪项考试的人员调配结果"), 30);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择工作人员分配到的考点名称"), 26);
    g_b = new QTabWidget(this);
    g_b->setObjectName(QStringLiteral("g_b"));
    dw_2 = new dw::BandView(g_b);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setBands(groupScreenBands());
    dw_2->setGrid(m_groups.get());
    dw_3 = view(g_b, QStringLiteral("dw_3"), m_others.get());
    g_b->addTab(dw_2, QStringLiteral("监考员安排表"));
    g_b->addTab(dw_3, QStringLiteral("其他工作人员安排表"));
    uo_gb = core::uo_picbutton::make(this, QStringLiteral("uo_gb"), QStringLiteral("公布(&G)"),
                                     QStringLiteral("向所有考点、学校(单位)公布考试工作人员调配结果"),
                                     QStringLiteral("tx\\ok.jpg"));

    auto *top = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_1),
                       static_cast<QWidget *>(ddlb_2)})
        top->addWidget(w);
    top->addStretch(1);
    windowLayout()->removeWidget(dw_1);
    windowLayout()->insertLayout(0, top);
    windowLayout()->insertWidget(1, g_b, 1);
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5}) {
        buttonRow()->removeWidget(b);
        b->setVisible(false);
    }
    buttonRow()->insertWidget(0, uo_gb);

    QWidget *order[] = {ddlb_1, ddlb_2, g_b, uo_gb, cb_6};
    // setTabOrder links two widgets at a time, so these five take four calls.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    applyLayout(true);

    // activated comes from the user's choice and not from setCurrentIndex, so code that moves a
    // list has to call the slot itself, as chooseExam does with chooseSite.
    connect(ddlb_1, &QComboBox::activated, this, &w_gbap::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_gbap::chooseSite);
    connect(uo_gb, &core::uo_picbutton::clicked, this, &w_gbap::publish);
    connect(dw_3, &dw::GridView::clicked, this, [this](int, const QString &object) { sortOnHeader(*m_others, object); });
}

w_gbap::~w_gbap()
{
    // The views are child widgets, deleted by the base destructor after m_groups and m_others are
    // gone, so they let go of the grids first.
    dw_2->setGrid(nullptr);
    dw_3->setGrid(nullptr);
}


void w_gbap::open()
{
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    dw_2->setReadOnly(true);
    dw_3->setReadOnly(true);
    m_groups->setReadOnly(true);
    m_others->setReadOnly(true);
    openWithExams(this, ddlb_1, NoPublishRight);
}

void w_gbap::chooseExam()
{
    const int ksId = examIdOf(ddlb_1->currentText());
    db::Sqlca &sqlca = grid()->sqlca();
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN "
                                              "(SELECT rtrim(gzdwdm) FROM t_kdsz WHERE ks_id = ?) ORDER BY gzdwdm"),
                               {ksId});
    if (sqlca.sqlcode < 0) {
        core::refuseAndClose(this, {});
        return;
    }
    ddlb_2->clear();
    ddlb_2->addItem(AllSites);
    // k_d leaves out the all-sites entry: with three sites the list has four entries and k_d is 3.
    k_d = 0;
    while (rows.next()) {
        ddlb_2->addItem(rows.text(0).trimmed() + u' ' + rows.text(1).trimmed());
        ++k_d;
    }
    // The filter of the site last shown would also hold for the rows read next, so it is cleared
    // before retrieve().
    m_groups->setFilter({});
    m_others->setFilter({});
    m_groups->setSelect(groupSelect(sqlca.sql()), {ksId});
    m_groups->retrieve();
    m_others->setSelect(otherPostSelect(), {ksId});
    m_others->retrieve();
    ddlb_2->setCurrentIndex(0);
    chooseSite();
}

void w_gbap::applyLayout(bool three)
{
    showThirdPosition(*dw_2, three);
}

void w_gbap::chooseSite()
{
    const int ksId = examIdOf(ddlb_1->currentText());
    // An entry is the site code, a space and the name; taking nine characters relies on codes of
    // that length.
    const QString site = ddlb_2->currentText().left(9);
    db::Sqlca &sqlca = grid()->sqlca();
    QString filter;
    if (site == AllSites.left(9)) {
        const auto three = sqlca.scalar(QStringLiteral("SELECT count(gzdwdm) FROM t_kdsz WHERE ks_id = ? AND jky = 3"),
                                        {ksId});
        if (sqlca.sqlcode < 0) {
            core::refuseAndClose(this, {});
            return;
        }
        // For all sites together, one site with jky 3 is enough to show the third position; a
        // count of 0 hides it.
        applyLayout(three && three->toLongLong() >= 1);
    } else {
        const auto jky =
            sqlca.scalar(QStringLiteral("SELECT jky FROM t_kdsz WHERE ks_id = ? AND rtrim(gzdwdm) = ?"), {ksId, site});
        if (sqlca.sqlcode < 0) {
            core::refuseAndClose(this, {});
            return;
        }
        // A single site loses the third position only when its jky is 2; no row, NULL or another
        // value keeps it.
        applyLayout(!(jky && !jky->isNull() && jky->toLongLong() == 2));
        filter = QStringLiteral("gzdwdm=%1").arg(dw::quote(site));
    }
    // The filter is still empty for all sites and then shows every row. setFilter stores the
    // condition and filter() applies it, so both calls are needed.
    m_groups->setFilter(filter);
    m_others->setFilter(filter);
    m_groups->filter();
    m_others->filter();
    m_groups->setSort(QStringLiteral("gzdwdm a,fz a"));
    m_groups->sort();
    m_others->setSort(QStringLiteral("gzdwdm a,gzgwdm a,xh a"));
    m_others->sort();
}

void w_gbap::publish()
{
    if (!mayPublish(app())) {
        platform::messageBox(app().sys_ts, NoPublishRight, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        return;
    }
    const int ksId = examIdOf(ddlb_1->currentText());
    db::Sqlca &sqlca = grid()->sqlca();
    MissingGroup gap;
    const db::WriteOutcome outcome = publishExam(sqlca, ksId, &gap);
    if (outcome.refused(NoExam)) {
        platform::messageBox(app().sys_ts, outcome.refusal, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        return;
    }
    // The grid is prepared first and the switch below then shows the message, so the group
    // concerned is already in view. This condition replaces the site filter until a site or an
    // exam is chosen again.
    if (outcome.refused(Incomplete)) {
        // Show the group that stops the publication.
        m_groups->setFilter(QStringLiteral("gzdwdm=%1 and fz=%2").arg(dw::quote(gap.site)).arg(gap.group));
        m_groups->filter();
        g_b->setCurrentIndex(0);
    }
    switch (outcome.result) {
    case db::WriteResult::Refused:
    case db::WriteResult::Busy:
        core::showWriteFailure(this, sqlca, outcome);
        return;
    case db::WriteResult::Failed:
        core::refuseAndClose(this, {});
        return;
    // An exam with nothing to do is told with the same text as a publication just made.
    case db::WriteResult::NothingToDo:
    case db::WriteResult::Done:
        platform::messageBox(app().sys_ts, PublishedText, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        m_groups->setFilter({});
        chooseExam();
        return;
    }
}

} // namespace staffing
