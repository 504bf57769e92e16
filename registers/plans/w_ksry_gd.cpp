/*
 * Shows the staff evaluations of a chosen exam through three filters and archives the exam. open()
 * fills the exam, post and result lists; chooseExam() loads the staff and sites of the exam and
 * enables the archive button; applyFilter() narrows and sorts the rows already in the grid.
 * archive() checks the whole exam, calls archiveExam() and then takes the exam off the list. The
 * current entry of ddlb_1 ties these steps together: without one, chooseExam() and archive()
 * return at once.
 */
#include "registers/plans/w_ksry_gd.h"

#include "registers/common/Buttons.h"
#include "registers/common/SaveCheck.h"
#include "registers/plans/Archive.h"
#include "registers/plans/ExamList.h"
#include "registers/plans/PlanRights.h"

#include "core/base/Sheet.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace registers {

using core::app;

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

core::uo_ddlb *dropDown(QWidget *parent, const char *name, const QString &tip)
{
    auto *d = new core::uo_ddlb(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->tag = tip;
    d->setMinimumContentsLength(16);
    return d;
}

// Refills a list and selects its first entry, or none (index -1) if it stays empty. An empty
// `first` adds no leading entry: open() fills the posts that way, while sites and results start
// with an entry for all, whose code codeOf() passes to the filter.
void fillEntries(core::uo_ddlb *list, const QString &first, const QString &firstCode, const QList<CodeEntry> &entries)
{
    list->clear();
    if (!first.isEmpty())
        list->addItem(first, firstCode);
    for (const CodeEntry &e : entries)
        list->addItem(e.text, e.code);
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

QString codeOf(const core::uo_ddlb *list)
{
    return list->currentData().toString();
}

} // namespace

w_ksry_gd::w_ksry_gd(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("数据归档"));
    core::opensAtAreaSize(this); // its list wants the room the screen has
    setDataObject(d_ksry_gd());
    dw_1->setTitle(grid()->def().title);

    st_6 = label(this, "st_6", QStringLiteral("考试名称："));
    ddlb_1 = dropDown(this, "ddlb_1", QStringLiteral("选择需要归档的考试项目"));
    ddlb_1->setMinimumContentsLength(30);
    st_1 = label(this, "st_1", QStringLiteral("考点名称："));
    ddlb_2 = dropDown(this, "ddlb_2", QStringLiteral("选择考点"));
    st_2 = label(this, "st_2", QStringLiteral("工作岗位："));
    ddlb_3 = dropDown(this, "ddlb_3", QStringLiteral("选择工作岗位"));
    st_3 = label(this, "st_3", QStringLiteral("评价结果："));
    ddlb_4 = dropDown(this, "ddlb_4", QStringLiteral("选择评价结果"));
    uo_1 = picButton(this, "uo_1", QStringLiteral("归档(&G)"), QStringLiteral("将该项考试的履职情况记载归档"),
                     QStringLiteral("Custom058!"));
    uo_1->setEnabled(false);
    cb_2->tiptext = QStringLiteral("保存对考试工作人员的调整");

    // Exam, site and post in the top row; the result filter with the archive
    // and close buttons in the second; the list below. The list is read-only
    // and writes nothing, so the record buttons stay hidden.
    auto *first = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{st_6, ddlb_1, st_1, ddlb_2, st_2, ddlb_3})
        first->addWidget(w);
    first->addStretch(1);
    auto *second = new QHBoxLayout;
    // cb_6 leaves the base button row before it joins the second row, since a widget belongs to
    // one layout at a time.
    buttonRow()->removeWidget(cb_6);
    for (QWidget *w : std::initializer_list<QWidget *>{st_3, ddlb_4, uo_1, cb_6})
        second->addWidget(w);
    second->addStretch(1);
    windowLayout()->insertLayout(0, first);
    windowLayout()->insertLayout(1, second);
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    cb_4->setEnabled(false);

    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, ddlb_4, uo_1, cb_6, dw_1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated is sent for a user's choice, not for setCurrentIndex(), so resetting the filters
    // in chooseExam() filters nothing by itself; chooseExam() calls applyFilter() once at its end.
    connect(ddlb_1, &QComboBox::activated, this, &w_ksry_gd::chooseExam);
    for (core::uo_ddlb *filter : {ddlb_2, ddlb_3, ddlb_4})
        connect(filter, &QComboBox::activated, this, &w_ksry_gd::applyFilter);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_ksry_gd::archive);
}

void w_ksry_gd::open()
{
    dw_1->setReadOnly(true);
    if (!mayArchive(app())) {
        for (QWidget *w : std::initializer_list<QWidget *>{ddlb_1, ddlb_2, ddlb_3, ddlb_4})
            w->setEnabled(false);
        platform::messageBox(app().sys_ts, NoArchiveRight, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        closeAfterError(this);
        return;
    }
    db::Sqlca &sqlca = grid()->sqlca();
    const auto exams = loadExamEntries(sqlca, app(), ExamChoice::Archivable);
    // Each load runs only if the one before it succeeded. One test of the last result therefore
    // covers all three, and sqlca still holds the error of the load that failed.
    const auto posts = exams ? loadPosts(sqlca) : std::nullopt;
    const auto results = posts ? loadResults(sqlca) : std::nullopt;
    if (!results) {
        sqlca.showError(this);
        closeAfterError(this);
        return;
    }
    fillExamList(ddlb_1, *exams);
    fillEntries(ddlb_3, {}, {}, *posts);
    fillEntries(ddlb_4, QStringLiteral("-- 全部"), AllResults, *results);
}

void w_ksry_gd::chooseExam()
{
    if (ddlb_1->currentIndex() < 0)
        return;
    const qint64 ksId = ddlb_1->currentData().toLongLong();
    retrieveArchiveStaff(*grid(), ksId);
    const auto sites = loadArchiveSites(grid()->sqlca(), ksId);
    if (!sites) {
        grid()->sqlca().showError(this);
        closeAfterError(this);
        return;
    }
    fillEntries(ddlb_2, QStringLiteral("--------- 全部"), AllSites, *sites);
    uo_1->setEnabled(true);
    for (core::uo_ddlb *filter : {ddlb_2, ddlb_3, ddlb_4}) {
        filter->setCurrentIndex(filter->count() > 0 ? 0 : -1);
        filter->setEnabled(true);
    }
    applyFilter();
}

// Works on the rows already loaded, without a new read. The rows end up ordered by site, then
// post, then xh.
void w_ksry_gd::applyFilter()
{
    grid()->setFilter(archiveFilter(codeOf(ddlb_2), codeOf(ddlb_3), codeOf(ddlb_4)));
    grid()->filter();
    grid()->setSort(QStringLiteral("gzdwdm A,gzgwdm A,xh A"));
    grid()->sort();
}

void w_ksry_gd::archive()
{
    if (ddlb_1->currentIndex() < 0)
        return;
    auto say = [this](const QString &text, platform::Icon icon) {
        platform::messageBox(app().sys_ts, text, icon, platform::Buttons::Ok, 1, this);
    };
    if (!mayArchive(app())) {
        say(NoArchiveRight, platform::Icon::StopSign);
        return;
    }
    // The checks must cover the whole exam, not just the site, post and result in view, so the
    // filter is lifted before the row count and the total wsh are read. The refusals below that
    // leave the window open call applyFilter() to bring the user's view back.
    grid()->setFilter({});
    grid()->filter();
    if (grid()->rowCount() == 0) {
        say(ArchiveNoStaffMessage, platform::Icon::Exclamation);
        applyFilter();
        return;
    }
    if (grid()->summaryValue(u"wsh").toInteger() != 0) {
        say(ArchiveUnauditedMessage, platform::Icon::Exclamation);
        applyFilter();
        return;
    }
    // The id comes from the entry's data and the name from its text. For "12 2024 Spring exam",
    // section(' ', 1) gives all that follows the first space, "2024 Spring exam", so a name with
    // spaces stays whole.
    const qint64 ksId = ddlb_1->currentData().toLongLong();
    db::Sqlca &sqlca = grid()->sqlca();
    // The entry reads "<number> <name>".
    const ShownPlan shown{ksId, ddlb_1->currentText().section(u' ', 1)};
    const core::WriteOutcome archived = archiveExam(sqlca, shown, app());
    // A failed write closes the window; any other outcome short of Done is shown and leaves the
    // window open with its filter restored.
    if (archived.result == core::WriteResult::Failed) {
        core::showWriteFailure(this, sqlca, archived);
        closeAfterError(this);
        return;
    }
    if (archived.result != core::WriteResult::Done) {
        core::showWriteFailure(this, sqlca, archived);
        applyFilter();
        return;
    }
    say(ddlb_1->currentText() + ArchiveDoneMessage, platform::Icon::Information);
    // No row meets 1>2, so the staff of the archived exam disappear from view without a new read.
    grid()->setFilter(QStringLiteral("1>2"));
    grid()->filter();
    // The exam is found by its id and removed so that it can't be chosen again. Index -1 then
    // leaves no exam chosen, and the archive button and filters stay disabled until chooseExam()
    // runs.
    ddlb_1->removeItem(ddlb_1->findData(ksId));
    ddlb_1->setCurrentIndex(-1);
    uo_1->setEnabled(false);
    for (core::uo_ddlb *filter : {ddlb_2, ddlb_3, ddlb_4})
        filter->setEnabled(false);
}

void w_ksry_gd::cb_2_clicked()
{
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
}

void w_ksry_gd::cb_4_clicked(int)
{
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
}

// A changed item locks the exam and site lists; cb_2_clicked() and cb_4_clicked() open them again.
int w_ksry_gd::dw_1_itemchanged(int, const QString &, const QString &)
{
    ddlb_1->setEnabled(false);
    ddlb_2->setEnabled(false);
    return 0;
}

} // namespace registers
