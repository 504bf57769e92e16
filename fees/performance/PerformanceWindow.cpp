/*
 * Runs two windows from one class: a site records how its exam staff performed, and the authority
 * audits those evaluations. Opening fills the exam, post and result boxes; choosing an exam fills
 * the sites, choosing a site reads its rows, and post or result then only filter and sort what was
 * read. An edit or a set-all locks the exam and site boxes until no change is pending, which keeps
 * the boxes in step with the rows to be saved. The kind of window decides the rows read, the
 * columns that can be edited and the meaning of the result box.
 */
#include "fees/performance/PerformanceWindow.h"

#include "core/Codes.h"
#include "fees/common/Lists.h"
#include "fees/common/Rights.h"
#include "fees/common/FeeWrites.h"

#include "core/base/GridLook.h"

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

namespace {

const QString NoAuditRight = QStringLiteral("只有考试管理机构的用户才能审核履职情况！");

// The order must stay that of columns(), which also addresses two entries by index. sh is appended
// by both users of this text, as it is the last column in either window.
const QString Columns = QStringLiteral(
    "SELECT t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.gzzt, t_ksry.gzgwdm, t_ksry.fz, t_ksry.y_e_s, t_ksry.xh, t_gzry.xm, "
    "t_gzdw.gzdwmc, t_ksry.pjdm, t_ksry.lzqk");
// The inner joins leave out a record without its person or that person's unit. The unit name shown
// is that of the person's own unit, while t_ksry.gzdwdm is the site by which chooseSite selects.
const QString From = QStringLiteral(
    " FROM t_ksry INNER JOIN t_gzry ON t_ksry.xh = t_gzry.xh INNER JOIN t_gzdw ON t_gzry.gzdwdm = t_gzdw.gzdwdm");
const QString Order = QStringLiteral(" ORDER BY t_ksry.ks_id, t_ksry.gzgwdm, t_ksry.fz, t_ksry.y_e_s, t_ksry.xh");
// The same order as the select's without ks_id, which is equal in all rows of one reading.
// choosePost applies it again after each filter.
const QString Sort = QStringLiteral("gzgwdm A,fz A,y_e_s A,xh A");

// Red text except on the current row, which takes the current-row colour.
const QString RedText = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),255)");

// The shared columns take indexes 0 to 10 and each branch adds sh as index 11. ks_id and xh
// together form the key by which a save finds its row. pjdm and lzqk can be edited only while
// recording, sh only while auditing.
std::vector<dw::ColumnDef> columns(bool audit)
{
    using namespace core::dddw;
    std::vector<dw::ColumnDef> c = {
        dw::number(QStringLiteral("ks_id")).dropDown(d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc"))
            .key().readOnly().hidden(),
        dw::text(QStringLiteral("gzdwdm"), 12).dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"))
            .readOnly().hidden(),
        dw::text(QStringLiteral("gzzt"), 1).header(QStringLiteral("工作状态")).tip(QStringLiteral("目前的工作状态"))
            .dropDown(d_gzzt_lb(), QStringLiteral("gzzt"), QStringLiteral("dmsm")).readOnly(),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位")).tip(QStringLiteral("工作岗位名称"))
            .headingOver(3, QStringLiteral("工作岗位"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).readOnly(),
        dw::number(QStringLiteral("fz")).tip(QStringLiteral("监考员组号")).displayFormat(QStringLiteral("###")).readOnly(),
        dw::number(QStringLiteral("y_e_s")).tip(QStringLiteral("监考员位置"))
            .codeTable(positionCodes())
            .readOnly(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("######0 ")).align(Qt::AlignRight | Qt::AlignVCenter).key().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("姓名")).readOnly()
            .fitRowsWithinView(),
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("工作单位")).tip(QStringLiteral("所属的学校(单位)"))
            .readOnly().fitRowsWithinView(),
        dw::text(QStringLiteral("pjdm"), 2).header(QStringLiteral("履职评价")).tip(QStringLiteral("选择履职评价"))
            .dropDown(d_pjdm_lb(), QStringLiteral("pjdm"), QStringLiteral("pjjg")).colors(RedText)
            .readOnly(audit).updatable(),
        dw::text(QStringLiteral("lzqk"), 100).header(QStringLiteral("履职情况(突出表现或失职、渎职情况)"))
            .tip(QStringLiteral("记录履职过程中的突出表现或迟到、考场管理混乱等失职、渎职情况")).limit(100)
            .colors(RedText).readOnly(audit).updatable(),
    };
    if (!audit) {
        // Index 2 is gzzt. A status other than '0' is red even on the current row; otherwise the
        // current row has its own colour and the rest alternate, row 3 taking get_dhqj() and row 4
        // get_shqj().
        c[2].colors(QStringLiteral("if(gzzt<>'0',255,if(currentrow()=getrow(),get_xzqj(),"
                                   "if(mod(getrow(),2)=1,get_dhqj(),get_shqj())))"));
        // The audit mark, which the site does not write: its save finds each
        // row by the mark as read, so that a row the authority audited since
        // the list was read (passed, no longer to be recorded) stays as
        // audited.
        c.push_back(dw::text(QStringLiteral("sh"), 1).readOnly().hidden().updatable());
    } else {
        // Only the audit mark is written; its save finds each row by the
        // evaluation as read too, so that a mark is never given to an
        // evaluation the auditor has not seen. (The remarks the site may
        // still add stand beside the mark.)
        c[10].isUpdatable = false;
        c.push_back(dw::text(QStringLiteral("sh"), 1).header(QStringLiteral("审核"))
                        .tip(QStringLiteral("是否同意考点的评价结果"))
                        .dropDown(d_shdm_lb(), QStringLiteral("sh"), QStringLiteral("dmsm")).colors(RedText)
                        .updatable().fitRowsWithinView());
    }
    return c;
}

dw::GridDef definition(bool audit)
{
    dw::GridDef d;
    d.name = audit ? QStringLiteral("d_ksry_pjsh") : QStringLiteral("d_ksry_pj");
    // This select has no condition; chooseSite replaces it with one for a single exam and site
    // before it reads, with the same columns in the same order.
    d.select = Columns + QStringLiteral(", t_ksry.sh") + From
               + QStringLiteral(" ORDER BY t_ksry.ks_id, t_ksry.gzgwdm, t_ksry.xh");
    d.columns = columns(audit);
    const auto count = [](const char *name, const QString &expr, const char *under, const QString &label) {
        return dw::summary(QString::fromLatin1(name), expr).under(QString::fromLatin1(under)).label(label);
    };
    if (audit) {
        d.summary = {
            count("h_j", QStringLiteral("count(xh for all)"), "xh", QStringLiteral("合计：")),
            count("bty", QStringLiteral("sum(if(sh='0',1,0) for all)"), "xm", QStringLiteral("未审核："))
                .textColor(255),
            count("ty", QStringLiteral("sum(if(sh='1',1,0) for all)"), "pjdm", QStringLiteral("合格：")),
            count("compute_1", QStringLiteral("sum(if(sh='2',1,0) for all)"), "lzqk", QStringLiteral("不合格："))
                .textColor(255),
        };
    } else {
        // Blanks do not count as an evaluation. The open ones are the total less the evaluated, so
        // with 40 rows and 25 evaluated the last figure is 15.
        const QString evaluated = QStringLiteral("sum(if(len(trim(pjdm))>0,1,0) for all)");
        d.summary = {
            count("compute_1", QStringLiteral("count(xh for all)"), "xh", QStringLiteral("合计：")),
            count("ypj", evaluated, "pjdm", QStringLiteral("已评价：")),
            count("wpj", QStringLiteral("count(xh for all) - ") + evaluated, "lzqk", QStringLiteral("未评价："))
                .textColor(255),
        };
    }
    core::standardLook(d);
    // Each window writes only its own columns (the columns it changed) and
    // finds each row by all of them as read, the other side's included: the
    // site's records and the authority's audit never overwrite one another,
    // and neither writes over what the other changed since it read the row.
    d.update = {QStringLiteral("t_ksry"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

} // namespace

dw::GridDef d_ksry_pj()
{
    return definition(false);
}

dw::GridDef d_ksry_pjsh()
{
    return definition(true);
}

PerformanceWindow::PerformanceWindow(Kind kind, QWidget *parent) : w_base(parent), m_kind(kind)
{
    const bool audit = auditing();
    setWindowTitle(audit ? QStringLiteral("履职情况审核") : QStringLiteral("履职情况记载"));
    core::opensAtAreaSize(this); // its lists want every row the screen holds
    setDataObject(audit ? d_ksry_pjsh() : d_ksry_pj());
    dw_1->setTitle(audit ? QStringLiteral("考试工作人员履职评价一览表(不包含已经审核合格的人员)")
                         : QStringLiteral("考试工作人员履职评价一览表"));
    dw_1->setTitleVisible(true);
    // The columns from left to right (after the two hidden ones); the post,
    // group and position stand under one heading.
    const QStringList columnOrder = audit ? QStringList{QStringLiteral("sh"), QStringLiteral("xh"), QStringLiteral("xm"),
                                                        QStringLiteral("gzgwdm"), QStringLiteral("fz"), QStringLiteral("y_e_s"),
                                                        QStringLiteral("pjdm"), QStringLiteral("lzqk"), QStringLiteral("gzzt"),
                                                        QStringLiteral("gzdwmc")}
                                          : QStringList{QStringLiteral("gzzt"), QStringLiteral("gzgwdm"), QStringLiteral("fz"),
                                                        QStringLiteral("y_e_s"), QStringLiteral("xh"), QStringLiteral("xm"),
                                                        QStringLiteral("pjdm"), QStringLiteral("lzqk"), QStringLiteral("gzdwmc")};
    // The places are filled from left to right, so a later move does not disturb an earlier one:
    // in the audit window sh goes to 2 and xh to 3. The recording list names nine columns for
    // places 2 to 10, which leaves its hidden sh last.
    for (int i = 0; i < columnOrder.size(); ++i)
        dw_1->moveColumn(columnOrder[i], 2 + i);

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 28);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 24);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("工作岗位："), font, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择岗位"), 12);
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), audit ? QStringLiteral("评价结果：") : QStringLiteral("统一评价为："),
                           font, 12);
    ddlb_4 = core::uo_ddlb::make(this, QStringLiteral("ddlb_4"), QStringLiteral("选择评价结果"), 12);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"),
                                    audit ? QStringLiteral("全部合格") : QStringLiteral("统一评价"),
                                    audit ? QStringLiteral("将考点对所有工作人员的评价结果审核为合格")
                                          : QStringLiteral("统一评价为前面选定的结果"));
    // Made for the audit window only, so the layout and the tab order below test uo_2 before they
    // use it.
    if (audit)
        uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("全部未审核"),
                                        QStringLiteral("取消对所有工作人员的评价结果的审核"));
    cb_2->tiptext = audit ? QStringLiteral("保存对考试工作人员的调整") : QStringLiteral("保存对考试工作人员的履职评价");

    auto *top = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_1),
                       static_cast<QWidget *>(ddlb_2), static_cast<QWidget *>(st_2), static_cast<QWidget *>(ddlb_3)})
        top->addWidget(w);
    top->addStretch(1);
    auto *second = new QHBoxLayout;
    second->addWidget(st_3);
    second->addWidget(ddlb_4);
    second->addWidget(uo_1);
    if (uo_2)
        second->addWidget(uo_2);
    second->addStretch(1);
    removeButtonRow();
    for (QWidget *b : {cb_1, cb_3, cb_5})
        b->setVisible(false);
    for (QWidget *b : {cb_4, cb_2, cb_6})
        second->addWidget(b);
    windowLayout()->insertLayout(0, top);
    windowLayout()->insertLayout(1, second);

    QList<QWidget *> order = {ddlb_1, ddlb_2, ddlb_3, ddlb_4, uo_1};
    if (uo_2)
        order << uo_2;
    order << cb_4 << cb_2 << cb_6 << dw_1;
    // Links each control to the one before it, so the order of the list is the whole tab order.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // QComboBox emits activated only for a choice by the user. Filling the boxes or setting their
    // index from code therefore starts no reading and no filtering.
    connect(ddlb_1, &QComboBox::activated, this, &PerformanceWindow::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &PerformanceWindow::chooseSite);
    connect(ddlb_3, &QComboBox::activated, this, &PerformanceWindow::choosePost);
    if (audit) {
        // When auditing, the result box is a second filter, so it shares choosePost with the post
        // box. When recording, it only supplies the value for uo_1 and has no handler of its own.
        connect(ddlb_4, &QComboBox::activated, this, &PerformanceWindow::choosePost);
        connect(uo_1, &core::uo_picbutton::clicked, this, [this] { setAll(QStringLiteral("sh"), QStringLiteral("1")); });
        connect(uo_2, &core::uo_picbutton::clicked, this, [this] { setAll(QStringLiteral("sh"), QStringLiteral("0")); });
    } else {
        connect(uo_1, &core::uo_picbutton::clicked, this,
                [this] { setAll(QStringLiteral("pjdm"), codeOf(ddlb_4->currentText())); });
    }
}

void PerformanceWindow::refuse(const QString &text)
{
    platform::messageBox(app().sys_ts, text, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
}

// Callers return straight after this, since the list they needed was not read.
void PerformanceWindow::failAndClose()
{
    core::showDbFailure(this, grid()->sqlca());
    core::closeLater(this);
}

void PerformanceWindow::open()
{
    const bool audit = auditing();
    // Reading and filtering wait for a site: chooseSite enables cb_4 and ddlb_3, and ddlb_4 when
    // auditing. uo_1 is on from the start for the audit, where setAll does nothing on an empty
    // list; when recording, choosePost turns it on.
    cb_4->setEnabled(false);
    ddlb_3->setEnabled(false);
    uo_1->setEnabled(audit);
    ddlb_4->setEnabled(!audit);
    // The right is tested before any read, so a user without it sees no data. setAll and
    // writeChanges test it again.
    if (audit && !mayAuditPerformance(app())) {
        core::refuseAndClose(this, NoAuditRight);
        return;
    }
    db::Sqlca &sqlca = grid()->sqlca();
    std::optional<QStringList> exams;
    // An auditor or authority user gets the published exams, limited by their own code unless it
    // is the administrator's. A site user gets the exams with gd '0' for which t_kdsz lists their
    // unit.
    if (audit || app().isAuthorityUser()) {
        exams = publishedExams(sqlca, app().cz_bh == core::AdministratorCode ? std::nullopt
                                                                        : std::optional<QString>(app().cz_bh));
    } else {
        exams = loadEntries(sqlca,
                            QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0' AND ks_id IN "
                                           "(SELECT ks_id FROM t_kdsz WHERE gzdwdm = ?) ORDER BY ks_id"),
                            {app().cz_bh});
    }
    // No value means the read failed; an empty list is a valid answer and leaves the box empty.
    if (!exams) {
        failAndClose();
        return;
    }
    ddlb_1->clear();
    ddlb_1->addItems(*exams);
    // No exam is preselected, so the rest of the window stays idle until the user picks one.
    ddlb_1->setCurrentIndex(-1);

    const auto posts = loadEntries(sqlca, audit ? QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw ORDER BY gzgwdm")
                                                : QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw "
                                                                 "WHERE gzgwdm <> '00' ORDER BY gzgwdm"));
    if (!posts) {
        failAndClose();
        return;
    }
    ddlb_3->clear();
    // Only the recording list gets AllEntry, its query having left out post '00'. The audit list
    // takes the posts as stored, and choosePost compares with core::post::Any there.
    if (!audit)
        ddlb_3->addItem(AllEntry);
    ddlb_3->addItems(*posts);
    ddlb_3->setCurrentIndex(ddlb_3->count() > 0 ? 0 : -1);

    const auto results = loadEntries(sqlca, QStringLiteral("SELECT pjdm, pjjg FROM t_pjdm ORDER BY pjdm"));
    if (!results) {
        failAndClose();
        return;
    }
    ddlb_4->clear();
    // As a filter the box needs an entry for all results. When recording, its value is written
    // into the rows, so only real results are offered.
    if (audit)
        ddlb_4->addItem(AllEntry);
    ddlb_4->addItems(*results);
    ddlb_4->setCurrentIndex(ddlb_4->count() > 0 ? 0 : -1);
}

// ---------------------------------------------------------------- exam, site, filters

void PerformanceWindow::chooseExam()
{
    const int examId = examIdOf(ddlb_1->currentText());
    db::Sqlca &sqlca = grid()->sqlca();
    ddlb_2->clear();
    // A site user is offered their own unit only, whatever other sites the exam has.
    const auto sites = auditing() || app().isAuthorityUser()
                           ? examSites(sqlca, examId)
                           : loadEntries(sqlca,
                                         QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ? "
                                                        "ORDER BY gzdwdm"),
                                         {app().cz_bh});
    if (!sites) {
        failAndClose();
        return;
    }
    ddlb_2->addItems(*sites);
    ddlb_2->setCurrentIndex(-1);
    cb_4->setEnabled(false);
    ddlb_3->setEnabled(false);
    if (auditing())
        ddlb_4->setEnabled(false);
    // A condition that is never true hides the rows of the former site until another is chosen;
    // choosePost replaces it after the next reading.
    grid()->setFilter(QStringLiteral("1>2"));
    grid()->filter();
}

void PerformanceWindow::chooseSite()
{
    const int examId = examIdOf(ddlb_1->currentText());
    const QString site = siteCodeOf(ddlb_2->currentText());
    // The recording window lists who is not yet passed; the audit window who
    // has an evaluation.
    const QString rows = auditing() ? QStringLiteral(" WHERE COALESCE(TRIM(t_ksry.pjdm), '') <> ''")
                                    : QStringLiteral(" WHERE t_ksry.sh <> '1'");
    // The list opens on the staff number, which takes no typing: no edit
    // is left open on a row the reading replaces.
    dw_1->dropEdit();
    grid()->setColumn(u"xh");
    // The condition in rows opens the WHERE, so the exam and site follow with AND; their values
    // are bound in that order.
    grid()->setSelect(Columns + QStringLiteral(", t_ksry.sh") + From + rows
                          + QStringLiteral(" AND t_ksry.ks_id = ? AND t_ksry.gzdwdm = ?") + Order,
                      {examId, site});
    grid()->retrieve();
    // Must come after the reading: it replaces the filter that may still hide every row and
    // applies the post and result chosen now.
    choosePost();
    cb_4->setEnabled(true);
    ddlb_3->setEnabled(true);
    if (auditing())
        ddlb_4->setEnabled(true);
}

void PerformanceWindow::choosePost()
{
    const QString post = codeOf(ddlb_3->currentText());
    // Text still in an open edit is taken into its row before filtering and sorting move the rows.
    grid()->acceptText();
    QString filter;
    if (auditing()) {
        const QString result = codeOf(ddlb_4->currentText());
        // Only the boxes that narrow the list add a term, joined by "and"; with both on all, the
        // filter is 1=1 and shows every row read.
        QStringList terms;
        if (post != core::post::Any)
            terms << QStringLiteral("gzgwdm=") + quotedCode(post);
        if (result != QLatin1String("--"))
            terms << QStringLiteral("pjdm=") + quotedCode(result);
        filter = terms.isEmpty() ? QStringLiteral("1=1") : terms.join(QStringLiteral(" and "));
    } else {
        const bool all = post == QLatin1String("--");
        filter = all ? QStringLiteral("1=1") : QStringLiteral("gzgwdm=") + quotedCode(post);
        // Group and position are shown for invigilators or for all posts. For another post they
        // are hidden and the post column takes the wider width.
        const bool groups = all || post == InvigilatorPost;
        dw_1->setColumnVisible(QStringLiteral("fz"), groups);
        dw_1->setColumnVisible(QStringLiteral("y_e_s"), groups);
        dw_1->setColumnWidth(QStringLiteral("gzgwdm"), groups ? PostNarrow : PostWide);
        grid()->setReadOnly(false);
        uo_1->setEnabled(true);
    }
    grid()->setFilter(filter);
    grid()->filter();
    grid()->setSort(Sort);
    grid()->sort();
    dw_1->dropEdit(); // opened on a row the new order moved
}

// ---------------------------------------------------------------- changes

void PerformanceWindow::changed()
{
    // Marks the list as having changes to save. The exam and site boxes are locked with it,
    // because another choice would read new rows over the unsaved ones.
    set_x_g(1);
    ddlb_1->setEnabled(false);
    ddlb_2->setEnabled(false);
}

// An edit in the list locks the two boxes just as changed does for a set-all.
int PerformanceWindow::dw_1_itemchanged(int, const QString &, const QString &)
{
    ddlb_1->setEnabled(false);
    ddlb_2->setEnabled(false);
    return 0;
}

void PerformanceWindow::setAll(const QString &column, const QString &value)
{
    if (auditing() && !mayAuditPerformance(app())) {
        refuse(NoAuditRight);
        return;
    }
    dw::Grid &list = *grid();
    // An empty value, as from a result box with nothing chosen, must not wipe the evaluations, and
    // an empty list must not be marked as changed.
    if (value.isEmpty() || list.rowCount() == 0)
        return;
    for (int r = 1; r <= list.rowCount(); ++r)
        list.setItem(r, column, QVariant(value));
    // Called once after the loop, so the whole set-all counts as one pending change.
    changed();
}

core::WriteOutcome PerformanceWindow::writeChanges()
{
    // The refusal goes back as an outcome instead of a message, and nothing is written.
    if (auditing() && !mayAuditPerformance(app()))
        return core::writeOutcome(core::WriteResult::Refused, NoAuditRight);
    // Exam and site come from the boxes, which are locked while changes are pending and so still
    // name the site whose rows are in the list.
    return saveSiteList(*grid(), examIdOf(ddlb_1->currentText()), siteCodeOf(ddlb_2->currentText()));
}

void PerformanceWindow::cb_2_clicked()
{
    // While changes are pending the exam and site stay as they are: a new
    // choice would read the list anew and drop them.
    if (x_g() != 0)
        return;
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
}

void PerformanceWindow::cb_4_clicked(int)
{
    // The same rule as for cb_2: with x_g() at 1 the boxes stay locked, at 0 they open for another
    // choice.
    if (x_g() != 0)
        return;
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
}

} // namespace fees
