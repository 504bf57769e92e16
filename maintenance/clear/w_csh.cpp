/*
 * Builds the three-page clearing window and turns its buttons into calls of clearDatabase,
 * clearExam and clearKinds. A click is confirmed and the operator's right checked before the clear
 * runs; its outcome then goes through failed(), which tells the operator what went wrong, and only
 * a finished clear reaches the success message. The two clears over many tables run inside busy(),
 * which leaves the window disabled, so each path after it has to enable the window again or close
 * it. On the exam page, m_shown and the two labels are set and emptied together, so that the exam
 * named in the question is the one that is cleared.
 */
#include "maintenance/clear/w_csh.h"

#include "maintenance/Confirm.h"
#include "maintenance/Rights.h"
#include "maintenance/clear/ExamList.h"

#include "core/base/Refusal.h"
#include "core/base/w_base_logic.h"
#include "core/controls/uo_picbutton.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace maintenance {

using core::app;

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// The position of a text is the index of its kind in Kinds, because uo_3_clicked copies box i to
// kinds[i]; reordering the texts alone would make a box clear something other than it says. An
// index outside 0 to 9 gives a null string.
QString w_csh::kindLabel(int index)
{
    static const char16_t *texts[10] = {
        u"清除考试工作人员名单及履职档案", u"清除监考员调配名额分配表", u"清除考试拟聘(推荐)工作人员名单",
        u"清除考点设置",                   u"清除考试计划",             u"清除考试工作人员黑名单",
        u"清除学校(单位)人员信息",         u"清除学校(单位)信息",       u"清除考试管理机构相关信息",
        u"清除银行(开户行)信息",
    };
    return index >= 0 && index < 10 ? QString::fromUtf16(texts[index]) : QString();
}

w_csh::w_csh(QWidget *parent) : w_base(parent), m_exams(std::make_unique<dw::Grid>(d_ksjh()))
{
    setWindowTitle(QStringLiteral("清除数据库"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    // These controls come from w_base; this window works with its own pages instead.
    for (QWidget *w : std::initializer_list<QWidget *>{cb_1, cb_2, cb_3, cb_4, cb_5, dw_1})
        w->setVisible(false);

    tab_1 = new QTabWidget(this);
    tab_1->setObjectName(QStringLiteral("tab_1"));
    QFont tabFont = tab_1->font();
    tabFont.setPointSize(12);
    tab_1->setFont(tabFont);

    // Page 1: the whole database.
    t_1 = new QWidget;
    t_1->setObjectName(QStringLiteral("t_1"));
    uo_1 = uo_picbutton::make(t_1, QStringLiteral("uo_1"), QStringLiteral("数据库初始化(&C)"), QStringLiteral("删除所有数据"));
    uo_1->fontsize = 24;
    uo_1->htext_align = 1;
    uo_1->setMinimumSize(320, 70);
    auto *p1 = new QGridLayout(t_1);
    p1->addWidget(uo_1, 0, 0, Qt::AlignCenter);
    tab_1->addTab(t_1, QStringLiteral("数据库初始化"));
    tab_1->setTabToolTip(0, QStringLiteral("清除所有数据"));

    // Page 2: one exam plan.
    t_2 = new QWidget;
    t_2->setObjectName(QStringLiteral("t_2"));
    dw_2 = new dw::GridView(t_2);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    // The view works on the grid that m_exams owns, the same one that open() fills and the click
    // handler reads.
    dw_2->setGrid(m_exams.get());
    dw_2->setTitle(QStringLiteral("考试计划一览表"));
    dw_2->setReadOnly(true);
    st_1 = label(t_2, "st_1", QStringLiteral("选定的考试："));
    st_bh = label(t_2, "st_bh");
    st_mc = label(t_2, "st_mc");
    for (QLabel *l : {st_bh, st_mc}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: blue"));
    }
    uo_2 = uo_picbutton::make(t_2, QStringLiteral("uo_2"), QStringLiteral("清除(&K)"),
                              QStringLiteral("清除列表中选定的考试项目及相关数据"), QStringLiteral("Clear!"));
    auto *p2 = new QVBoxLayout(t_2);
    p2->addWidget(dw_2, 1);
    auto *choice = new QHBoxLayout;
    choice->addWidget(st_1);
    choice->addWidget(st_bh);
    choice->addWidget(st_mc, 1);
    choice->addWidget(uo_2);
    p2->addLayout(choice);
    tab_1->addTab(t_2, QStringLiteral("清除指定考试项目的数据"));
    tab_1->setTabToolTip(1, QStringLiteral("清除指定考试项目的数据(考点考场设置、工作人员名单及履职情况)"));

    // Page 3: chosen kinds.
    t_3 = new QWidget;
    t_3->setObjectName(QStringLiteral("t_3"));
    auto *p3 = new QVBoxLayout(t_3);
    auto *boxes = new QGridLayout;
    // The starting state comes from the chain rule's own code, so the window and followToggle()
    // agree from the first click.
    const KindBoxes start = initialKindBoxes();
    for (int i = 0; i < 10; ++i) {
        auto *box = new QCheckBox(kindLabel(i), t_3);
        box->setObjectName(QStringLiteral("c%1").arg(i + 1));
        QFont f = box->font();
        f.setPointSize(16);
        box->setFont(f);
        box->setFocusPolicy(Qt::NoFocus);
        box->setChecked(start.checked[size_t(i)]);
        box->setEnabled(start.enabled[size_t(i)]);
        // Fills the first column from top to bottom, then the second: index 6 lands in row 1,
        // column 1.
        boxes->addWidget(box, i % 5, i / 5);
        c[size_t(i)] = box;
        // clicked is sent for the user's action only, not for setChecked(), so kindToggled() can
        // change the other boxes without being called again for each of them.
        connect(box, &QCheckBox::clicked, this, [this, i] { kindToggled(i); });
    }
    p3->addLayout(boxes);
    p3->addStretch(1);
    uo_3 = uo_picbutton::make(t_3, QStringLiteral("uo_3"), QStringLiteral("清除(&X)"), QStringLiteral("清除勾选的数据"),
                              QStringLiteral("Clear!"));
    auto *row3 = new QHBoxLayout;
    row3->addStretch(1);
    row3->addWidget(uo_3);
    p3->addLayout(row3);
    tab_1->addTab(t_3, QStringLiteral("清除指定类型的数据"));
    tab_1->setTabToolTip(2, QStringLiteral("清除指定类型的数据(履职档案、考点考场、考试计划、人员信息、单位信息等)"));

    windowLayout()->insertWidget(0, tab_1, 1);

    // The banner belongs to no layout, so that it can lie over the pages; resizeEvent() gives it
    // its place.
    st_2 = label(this, "st_2", QStringLiteral("正在清除数据，请等候......"));
    QFont banner = st_2->font();
    banner.setPointSize(24);
    st_2->setFont(banner);
    st_2->setAlignment(Qt::AlignCenter);
    st_2->setAutoFillBackground(true);
    st_2->setVisible(false);

    connect(uo_1, &uo_picbutton::clicked, this, &w_csh::uo_1_clicked);
    connect(uo_2, &uo_picbutton::clicked, this, &w_csh::uo_2_clicked);
    connect(uo_3, &uo_picbutton::clicked, this, &w_csh::uo_3_clicked);
    connect(dw_2, &dw::GridView::clicked, this, &w_csh::dw_2_clicked);
    resize(980, 430);
}

w_csh::~w_csh() = default;

// The list is read only for an operator who may clear; anyone else is told why and the window
// closes without a query.
void w_csh::open()
{
    if (!mayMaintainDatabase(app())) {
        notice(administratorOnlyText(), this, true);
        core::closeLater(this);
        return;
    }
    m_exams->retrieve();
}

void w_csh::resizeEvent(QResizeEvent *event)
{
    w_base::resizeEvent(event);
    // At 980 by 430 the banner is 735 wide and 107 high, with its corner at 122, 107: centred
    // across, a third of the free height from the top.
    const QSize s(width() * 3 / 4, height() / 4);
    st_2->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 3, s.width(), s.height());
}

// Asked again at each clear, because open() checked the right only once, when the window appeared.
bool w_csh::allowed()
{
    if (mayMaintainDatabase(app()))
        return true;
    notice(administratorOnlyText(), this, true);
    return false;
}

// Does not undo the banner or the disabling when `work` returns. failed() does so after Refused or
// Busy; after success the caller has to do it itself.
db::WriteOutcome w_csh::busy(const std::function<db::WriteOutcome()> &work)
{
    st_2->raise();
    st_2->setVisible(true);
    setEnabled(false);
    // `work` blocks the event loop, so the banner has to be painted at once; a queued update would
    // appear only after the clear had ended.
    st_2->repaint();
    return work();
}

// Returns true when the caller must stop, the operator having been told already. Refused and Busy
// leave the window usable for another try, while a database error closes it. NothingToDo counts as
// success here, like Done.
bool w_csh::failed(const db::WriteOutcome &outcome)
{
    auto &sqlca = db::Sqlca::instance();
    // After clearExam this changes nothing, since that clear runs without busy().
    const auto ready = [this] {
        st_2->setVisible(false);
        setEnabled(true);
    };
    switch (outcome.result) {
    case db::WriteResult::Done:
    case db::WriteResult::NothingToDo:
        return false;
    case db::WriteResult::Refused:
        // Only NotAdministrator takes its sentence from here; other refusals bring their own text
        // in the outcome.
        notice(outcome.refused(NotAdministrator) ? administratorOnlyText() : outcome.refusal, this, true);
        ready();
        return true;
    case db::WriteResult::Busy:
        // Other clients hold the tables: nothing changed, try again later.
        notice(db::DatabaseBusyText, this, true);
        ready();
        return true;
    case db::WriteResult::Failed:
        break;
    }
    // The error is shown from sqlca, so no other statement may run on it between the failed clear
    // and this call.
    showDatabaseError(sqlca, this);
    close();
    return true;
}

void w_csh::uo_1_clicked()
{
    // The right is checked after the questions, directly before the work, so an operator who
    // answers no gets no message about rights.
    if (!confirmThreeTimes(QStringLiteral("真的要删除所有数据吗？"), this) || !allowed())
        return;
    const db::WriteOutcome outcome = busy([] {
        return clearDatabase(db::Sqlca::instance(), app(), defaultResetValues());
    });
    if (failed(outcome))
        return;
    notice(QStringLiteral("成功初始化数据库！"), this);
    st_2->setVisible(false);
    setEnabled(true);
}

void w_csh::uo_2_clicked()
{
    const QString question = QStringLiteral("真的要删除  ") + st_bh->text() + u' ' + st_mc->text() + QStringLiteral("  吗？");
    if (!confirmThreeTimes(question, this))
        return;
    // Both the label and the remembered exam must name a plan. With nothing chosen the label is
    // empty and m_shown.id is 0, so either test stops the clear.
    if (examIdOfText(st_bh->text()) < 1 || m_shown.id < 1) {
        notice(QStringLiteral("请先选择需要清除的考试项目！"), this);
        return;
    }
    if (!allowed())
        return;
    // Passes the whole remembered row, not just the number: clearExam compares the values, so a
    // new exam that has received the same number is not deleted by mistake.
    const db::WriteOutcome outcome = clearExam(db::Sqlca::instance(), app(), m_shown);
    // A refusal is told, and the list shows what stands now, nothing chosen.
    if (outcome.result != db::WriteResult::Refused && failed(outcome))
        return;
    if (outcome.result == db::WriteResult::Refused)
        notice(outcome.refused(NotAdministrator) ? administratorOnlyText() : outcome.refusal, this, true);
    // Reached after a refusal as well as after success. Busy has returned above, which keeps the
    // chosen exam for another try.
    m_exams->retrieve();
    st_bh->clear();
    st_mc->clear();
    m_shown = {};
    if (outcome.result == core::WriteResult::Done)
        notice(QStringLiteral("成功清除选定的考试项目及相关数据！"), this);
}

void w_csh::uo_3_clicked()
{
    if (!confirmThreeTimes(QStringLiteral("真的要删除勾选的数据吗？"), this) || !allowed())
        return;
    Kinds kinds{};
    // Disabling the window does not change isChecked(), but the ticks are still copied before
    // busy() so that the work needs no widgets.
    for (size_t i = 0; i < kinds.size(); ++i)
        kinds[i] = c[i]->isChecked();
    const db::WriteOutcome outcome = busy([&kinds] {
        return clearKinds(db::Sqlca::instance(), app(), kinds, defaultResetValues());
    });
    if (failed(outcome))
        return;
    notice(QStringLiteral("成功清除勾选的数据！"), this);
    st_2->setVisible(false);
    setEnabled(true);
}

// A click on an object whose name ends in "_t" sorts the list; a click elsewhere chooses the exam
// of that row. Rows count from 1, so a click below 1 hits no exam and keeps the earlier choice.
void w_csh::dw_2_clicked(int row, const QString &object)
{
    if (!object.endsWith(QLatin1String("_t"))) {
        if (row < 1)
            return;
        // The values follow the member order of ShownExam: id, name, start, sq, cc, dm. They are
        // taken from the grid and not read again, because clearExam needs what the operator
        // actually saw.
        m_shown = {m_exams->itemInteger(row, u"ks_id"), m_exams->itemText(row, u"ksmc"),
                   m_exams->item(row, u"kksj").toDateTime(), m_exams->itemText(row, u"sq"),
                   m_exams->itemInteger(row, u"cc"), m_exams->itemText(row, u"dm")};
        st_bh->setText(QString::number(m_shown.id));
        st_mc->setText(m_shown.name);
        return;
    }
    const QString criteria = core::toggledSort(object, m_exams->sortText());
    if (!criteria.isNull() && m_exams->setSort(criteria) == 1)
        m_exams->sort();
    // Sorting moves the rows, so the choice is dropped and the operator has to pick the exam
    // again.
    st_bh->clear();
    st_mc->clear();
    m_shown = {};
}

void w_csh::kindToggled(int index)
{
    // The chain rule works on plain values: the boxes are copied out, followToggle() adjusts the
    // copy, and the result is written back. isEnabled() is also false while a parent is disabled,
    // so this must run only while the window itself is enabled.
    KindBoxes boxes;
    for (size_t i = 0; i < boxes.checked.size(); ++i) {
        boxes.checked[i] = c[i]->isChecked();
        boxes.enabled[i] = c[i]->isEnabled();
    }
    followToggle(boxes, index);
    for (size_t i = 0; i < boxes.checked.size(); ++i) {
        c[i]->setChecked(boxes.checked[i]);
        c[i]->setEnabled(boxes.enabled[i]);
    }
}

} // namespace maintenance
