/*
 * Leads from an exam to a site to a list of staff, and prints badges for the ticked people. Each
 * choice feeds the next: the exam fills the site list, the site retrieves the staff, and the post
 * only filters what is there. The scope read in open decides which exams and sites are offered,
 * and the badge source chosen by the subclass is passed on to the exam, staff and badge queries.
 * Printing reads the ticks from the grid, loads badge rows and photos in one go and hands them to
 * a report.
 */
#include "reports/badges/w_ksry_gzz.h"

#include "reports/common/Lists.h"
#include "reports/common/ReportWindow.h"

#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/Progress.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace reports {

BadgeWindow::BadgeWindow(BadgeSource source, QWidget *parent)
    : w_base(parent), m_source(source), m_photoFolder(photoFolder())
{
    setWindowTitle(QStringLiteral("打印工作证"));
    core::opensAtAreaSize(this); // its list wants the room the screen has
    setDataObject(d_ksry_dy());
    dw_1->setTitle(QStringLiteral("工作人员列表"));
    dw_1->setTitleVisible(true);

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 24);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 24);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("工作岗位"), font, 12);
    st_2->setAlignment(Qt::AlignCenter);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择工作岗位"), 10);
    st_zp = core::makeLabel(this, QStringLiteral("st_zp"), QStringLiteral("正在下载登记照片"), QStringLiteral("宋体"), 16);
    st_zp->setAlignment(Qt::AlignCenter);
    st_zp->setAutoFillBackground(true);
    st_zp->setVisible(false);

    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("全选(&A)"),
                                    QStringLiteral("选择全部人员"), QStringLiteral("Custom038!"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("清除(&C)"),
                                    QStringLiteral("取消选中的人员，重新选择"), QStringLiteral("Clear!"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("打印(&P)"),
                                    QStringLiteral("打印选定人员的工作证"), QStringLiteral("tx\\print.jpg"));
    // Five of the inherited buttons have no use here. They are taken out of the row and hidden,
    // while cb_6 stays.
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5}) {
        buttonRow()->removeWidget(b);
        b->setVisible(false);
    }
    int at = 0;
    // Inserting at 0, 1 and 2 keeps the three new buttons in this order at the front of the row.
    for (QWidget *b : {uo_2, uo_3, uo_1})
        buttonRow()->insertWidget(at++, b);

    auto *top = new QGridLayout;
    top->addWidget(st_6, 0, 0);
    top->addWidget(ddlb_1, 0, 1);
    top->addWidget(st_2, 0, 2);
    top->addWidget(st_1, 1, 0);
    top->addWidget(ddlb_2, 1, 1);
    top->addWidget(ddlb_3, 1, 2);
    top->setColumnStretch(1, 1);
    windowLayout()->insertLayout(0, top);

    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, dw_1, uo_2, uo_3, uo_1, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The activated signal comes only from a choice by the user. The setCurrentIndex calls in open
    // and chooseExam therefore don't set off these handlers.
    connect(ddlb_1, &QComboBox::activated, this, &BadgeWindow::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &BadgeWindow::chooseSite);
    connect(ddlb_3, &QComboBox::activated, this, &BadgeWindow::choosePost);
    connect(uo_2, &core::uo_picbutton::clicked, this, [this] { tickAll(QStringLiteral("1")); });
    connect(uo_3, &core::uo_picbutton::clicked, this, [this] { tickAll(QStringLiteral("0")); });
    connect(uo_1, &core::uo_picbutton::clicked, this, &BadgeWindow::print);
}

bool BadgeWindow::fail()
{
    grid()->sqlca().showError(this);
    // The close waits until control is back in the event loop, so that the calling handler can
    // finish on a living window. With this window as the timer's context, the call is dropped if
    // the window is gone by then.
    QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
    return false;
}

void BadgeWindow::open()
{
    // The scope has to be read first, as the exam query below and the site query in chooseExam
    // depend on it.
    m_scope = reportScope(core::app());
    ddlb_1->clear();
    ddlb_2->clear();
    ddlb_3->clear();
    db::Sqlca &sqlca = grid()->sqlca();
    const auto exams = loadBadgeExams(sqlca, m_source, m_scope);
    if (!exams) {
        fail();
        return;
    }
    ddlb_1->addItems(*exams);
    // Filling an empty combo box selects its first entry. The index -1 undoes that, so the user
    // has to pick an exam.
    ddlb_1->setCurrentIndex(-1);
    const auto posts = loadPostEntries(sqlca);
    if (!posts) {
        fail();
        return;
    }
    ddlb_3->addItems(*posts);
    ddlb_3->setCurrentIndex(0);
}

void BadgeWindow::chooseExam()
{
    const int ksId = examIdOf(ddlb_1->currentText());
    // The old sites belong to the previous exam and go before the query, so they are not left
    // standing if it fails.
    ddlb_2->clear();
    // A new exam starts afresh: no rows, no ticks, all posts.
    grid()->reset();
    grid()->setFilter(QString());
    grid()->filter();
    ddlb_3->setCurrentIndex(0);
    const auto sites = loadBadgeSites(grid()->sqlca(), m_scope, ksId);
    if (!sites) {
        fail();
        return;
    }
    ddlb_2->addItems(*sites);
    // No site is preselected, and the staff list stays empty until chooseSite runs.
    ddlb_2->setCurrentIndex(-1);
}

void BadgeWindow::chooseSite()
{
    // A site entry begins with its 9-character code, so the first nine characters are the code
    // without the blank and the name. Without a choice the text is empty and nothing is retrieved.
    const QString site = ddlb_2->currentText().left(9);
    if (site.trimmed().isEmpty())
        return;
    retrieveStaff(*grid(), m_source, examIdOf(ddlb_1->currentText()), site);
}

void BadgeWindow::choosePost()
{
    // Setting the filter alone does not apply it; the call to filter() does. No query is run, so
    // the ticks already set are not loaded afresh.
    grid()->setFilter(postFilter(ddlb_3->currentText()));
    grid()->filter();
}

int BadgeWindow::dw_1_itemchanged(int, const QString &, const QString &)
{
    // A tick is no unsaved change.
    set_x_g(0);
    return 0;
}

void BadgeWindow::tickAll(const QString &value)
{
    dw::Grid &g = *grid();
    // Ticks are the strings "1" and "0" in column dy, and print compares with the same "1".
    for (int r = 1; r <= g.rowCount(); ++r)
        g.setItem(r, u"dy", dw::Value::string(value));
}

void BadgeWindow::print()
{
    dw::Grid &g = *grid();
    // Takes over an edit still open in the grid, so that a tick set just before the press is
    // counted.
    g.acceptText();
    set_x_g(0);
    QList<qint64> xhs;
    for (int r = 1; r <= g.rowCount(); ++r)
        if (g.itemText(r, u"dy") == QLatin1String("1"))
            xhs << g.itemInteger(r, u"xh");
    const QString title = core::app().sys_ts;
    // Leaves before the window is disabled and before any query is made.
    if (xhs.isEmpty()) {
        platform::messageBox(title, NothingTicked, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        return;
    }
    const QString site = ddlb_2->currentText().left(9);
    // The statement gets the site beside the staff numbers, so the exam and site lists must still
    // show what the staff list was retrieved for.
    const BadgeStatement s = badgeStatement(m_source, examIdOf(ddlb_1->currentText()), site, xhs);
    setEnabled(false);
    // The photos are read and written out while the user waits: the pointer
    // shows it from the press, the progress dialog how far the photos are
    // (its 取消 prints nothing), the notice over the list their counts as
    // they grow, sized to its text and painted at once (no event is handled
    // meanwhile).
    platform::BusyCursor busy;
    platform::Progress progress(windowTitle(), QStringLiteral("正在下载登记照片"), this);
    // Gives nothing after a database error, otherwise the badge rows. m_counts is filled along the
    // way, so it belongs to the latest run even if that run is cancelled or fails.
    const auto badges = loadBadges(g.sqlca(), s, m_photoFolder, &m_counts, [this, &progress](const PhotoCounts &counts) {
        showNotice(downloadNotice(counts));
        const int done = counts.succeeded + counts.failed;
        // Widened to 64 bits before multiplying: 30 of 120 photos gives 25. Without any photos the
        // bar goes straight to 100.
        return progress.step(counts.total > 0 ? int(qint64(done) * 100 / counts.total) : 100);
    });
    progress.finish();
    // The wait pointer ends and the window is enabled again before any of the exits below, so each
    // message and the printing meet a usable window.
    busy.release();
    st_zp->setVisible(false);
    setEnabled(true);
    if (!badges) {
        g.sqlca().showError(this);
        return;
    }
    // A cancelled run prints nothing and leaves m_badges with the rows of the run before.
    if (progress.wasCanceled())
        return;
    if ((*badges)->rowCount() == 0) {
        platform::messageBox(title, NoBadges, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        return;
    }
    // Kept in a member beside the report's own share, so that badgeRows() can still return the
    // rows after printing.
    m_badges = *badges;

    rpt::Report report(d_ksry_zj(), m_badges);
    report.setTitle(windowTitle());
    rpt::print(report);
}

void BadgeWindow::showNotice(const QString &text)
{
    st_zp->setText(text);
    // The size has to fit the new text before the position is worked out from it. A label of 300
    // by 40 over a list centred at (500, 300) goes to (350, 280).
    st_zp->adjustSize();
    // Centred over the list.
    const QPoint centre = dw_1->mapTo(this, dw_1->rect().center());
    st_zp->move(centre - QPoint(st_zp->width() / 2, st_zp->height() / 2));
    st_zp->setVisible(true);
    st_zp->raise();
    // Paints immediately, whereas update() would wait for the event loop, which does not run
    // during the copying.
    st_zp->repaint();
}

w_ksry_gzz_tq::w_ksry_gzz_tq(QWidget *parent) : BadgeWindow(BadgeSource::Allocated, parent) {}

// The two windows differ only in this source, which selects the exams offered, the staff listed
// and the badges loaded; sites and posts are found the same way for both.
w_ksry_gzz::w_ksry_gzz(QWidget *parent) : BadgeWindow(BadgeSource::OnDuty, parent) {}

} // namespace reports
