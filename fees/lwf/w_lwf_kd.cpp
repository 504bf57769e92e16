/*
 * Runs the window in which one exam site's staff fees for one exam are loaded, worked out, saved,
 * exported and sent on. Choosing an exam fills the site list, choosing a site loads its rows into
 * the list, and the post choice then filters and sorts them. The fee states of those rows decide
 * which actions are open, and an empty m_site means that no site is held and nothing may be
 * written. An edit, a calculation or a fill goes through changed(), which locks the exam, the site
 * and the submission until the save or refresh handler opens them again. Standards used for
 * table-based fees are remembered in m_standardsUsed and handed over with the save.
 */
#include "fees/lwf/w_lwf_kd.h"

#include "core/Codes.h"
#include "fees/common/Lists.h"
#include "fees/common/Rights.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/SharedPalette.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace fees {

using core::app;

namespace {

const QString NoRight = QStringLiteral("只有考试管理机构和考点的用户才能核算劳务费！");
const QString NotOwnSite = QStringLiteral("考点用户只能核算本考点的劳务费！");
const QString NoStandardsRight = QStringLiteral("只有考试管理机构的用户才能修改劳务费发放标准！");
const QString StandardsIncomplete =
    QStringLiteral("劳务费发放标准缺少劳务费或代扣餐费一行，无法按表计算劳务费，请先设置劳务费发放标准！");
// Applied by choosePost after each filter: state descending first, then post code, with fz and
// y_e_s breaking the remaining ties.
const QString Sort = QStringLiteral("gzzt D,gzgwdm A,fz A,y_e_s A");
// The fill button's caption, one phrase a line.
const QString FillCaption = QStringLiteral("    按上面的         标准填写         代扣餐费    金额");

// The range travels as text in the form low~high, so "50~200" bounds the field to 50 through 200
// in steps of 1.
core::uo_editmask *amountInput(QWidget *parent, const QString &name, const QString &range, const QString &text)
{
    auto *e = new core::uo_editmask(parent);
    e->setObjectName(name);
    e->setMask(QStringLiteral("##0"));
    e->setSpin(true);
    e->setIncrement(1);
    e->setMinMax(range);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setText(text);
    e->setMaximumWidth(90);
    return e;
}

QRadioButton *modeButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(name);
    QFont f(QStringLiteral("Arial"), 12);
    f.setBold(true);
    b->setFont(f);
    QPalette p = b->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    b->setPalette(p);
    return b;
}

// A push button with a face of its own colour, painted through a shared
// palette so that every window's button reuses the face the style has drawn.
class FaceButton : public QPushButton {
public:
    FaceButton(const QString &text, QWidget *parent, const QColor &face) : QPushButton(text, parent), m_face(face) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        // Changes the palette of this paint's option alone. The widget's own palette stays as it
        // was, so painting does not trigger a palette change and another repaint.
        opt.palette = platform::sharedPalette(opt.palette, QPalette::Button, m_face);
        p.drawControl(QStyle::CE_PushButton, opt);
    }

private:
    QColor m_face;
};

// A default-constructed QColor is invalid, so a caller that passes no face gets an ordinary
// QPushButton; pb_3 is the one that passes a colour.
QPushButton *plainButton(QWidget *parent, const QString &name, const QString &text, const QString &tip,
                         const QColor &face = {})
{
    auto *b = face.isValid() ? new FaceButton(text, parent, face) : new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setFont(QFont(QStringLiteral("Arial"), 12));
    return b;
}

} // namespace

w_lwf_kd::w_lwf_kd(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("核算劳务费"));
    core::opensAtAreaSize(this); // its lists want every row the screen holds
    setDataObject(lwf::d_lwf_kd());
    dw_1->setTitle(QStringLiteral("考试工作人员劳务费明细"));
    dw_1->setTitleVisible(true);
    m_standards = std::make_unique<dw::Grid>(lwf::d_lwfbz());
    // The standards use the same database connection object as the fee list, so failures of either
    // are read from one sqlca.
    m_standards->setTransObject(&grid()->sqlca());

    const QString arial = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), arial, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 30);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), arial, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 28);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出考试工作人员劳务费"), QStringLiteral("StepOut!"));
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("工作岗位："), arial, 12);
    st_5 = core::makeLabel(this, QStringLiteral("st_5"), QStringLiteral("元/场（或元/天）"), arial, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择考试项目"), 14);
    ddlb_3->addItems({QStringLiteral("00-全部"), QStringLiteral("01-监考员"), QStringLiteral("99-其他工作人员")});
    // A combo box may select its first entry when items are added; this undoes that until open()
    // picks the entry for all posts.
    ddlb_3->setCurrentIndex(-1);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"),
                           QStringLiteral("考试管理机构审核后劳务费不能修改，如需修改必须由考试管理机构、考点逐级取消审核后，"
                                          "才能修改。"),
                           QStringLiteral("宋体"), 12);
    {
        QPalette p = st_2->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        st_2->setPalette(p);
    }
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("自动核算"),
                                    QStringLiteral("自动计算各岗位工作人员劳务费(监考员根据勾选和抽签的场次计算，"
                                                   "其他岗位按考点考试总场次计算)"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("审核上报"),
                                    QStringLiteral("考点审核通过，上报考试管理机构审核"));
    uo_4 = core::uo_picbutton::make(this, QStringLiteral("uo_4"), QStringLiteral("取消审核"),
                                    QStringLiteral("取消考点审核，修改劳务费核算结果"));
    st_7 = core::makeLabel(this, QStringLiteral("st_7"), QStringLiteral("元/人"), arial, 12);
    st_8 = core::makeLabel(this, QStringLiteral("st_8"), QStringLiteral("餐费代扣标准："), arial, 12);
    em_1 = amountInput(this, QStringLiteral("em_1"), QStringLiteral("0~100"), QStringLiteral("20"));
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(m_standards.get());
    dw_2->setTitleVisible(false);
    // Matches the uniform mode checked at the start; tableMode() enables the standards grid when
    // the other mode is clicked.
    dw_2->setEnabled(false);
    dw_2->setMaximumHeight(150);
    rb_1 = modeButton(this, QStringLiteral("rb_1"), QStringLiteral("每场统一的劳务费标准："));
    rb_1->setChecked(true);
    em_2 = amountInput(this, QStringLiteral("em_2"), QStringLiteral("50~200"), QStringLiteral("152"));
    rb_2 = modeButton(this, QStringLiteral("rb_2"), QStringLiteral("按下表设置的标准分别计算劳务费"));
    // The group is exclusive, so one mode is always checked and basis() can take the mode from
    // rb_1 alone.
    auto *modes = new QButtonGroup(this);
    modes->addButton(rb_1);
    modes->addButton(rb_2);
    pb_1 = plainButton(this, QStringLiteral("pb_1"), QStringLiteral("保存"), QStringLiteral("保存劳务费标准"));
    pb_2 = plainButton(this, QStringLiteral("pb_2"), QStringLiteral("刷新"), QStringLiteral("重新读取原来的劳务标准"));
    // simplified() trims the ends and shrinks each run of blanks to one, so replacing the blanks
    // with line breaks gives exactly four lines: 按上面的, 标准填写, 代扣餐费 and 金额.
    pb_3 = plainButton(this, QStringLiteral("pb_3"), FillCaption.simplified().replace(u' ', u'\n'),
                       QStringLiteral("在考试工作人员列表代扣餐费一栏统一填写上面设置的金额"), QColor(0, 255, 255));
    pb_3->setMinimumHeight(110);

    // These act on a loaded site list, so they stay closed until chooseSite() has rows and
    // setActions() has judged them.
    for (QWidget *w : {static_cast<QWidget *>(cb_4), static_cast<QWidget *>(uo_2), static_cast<QWidget *>(uo_3),
                       static_cast<QWidget *>(uo_4)})
        w->setEnabled(false);
    cb_5->buttontext = QStringLiteral("预览(&P)");
    cb_5->tiptext = QStringLiteral("预览报表");

    // Three bands above the list: the choices; the modes and the meal
    // deduction; the standards with their buttons and the fill. The record
    // and fee buttons stand in one column right of the list, the notice under it.
    auto *choices = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_1),
                       static_cast<QWidget *>(ddlb_2), static_cast<QWidget *>(st_3), static_cast<QWidget *>(ddlb_3)})
        choices->addWidget(w);
    choices->addStretch(1);
    auto *modeBand = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(rb_1), static_cast<QWidget *>(em_2), static_cast<QWidget *>(st_5),
                       static_cast<QWidget *>(rb_2)})
        modeBand->addWidget(w);
    modeBand->addStretch(1);
    for (QWidget *w : {static_cast<QWidget *>(st_8), static_cast<QWidget *>(em_1), static_cast<QWidget *>(st_7)})
        modeBand->addWidget(w);
    auto *standardButtons = new QVBoxLayout;
    standardButtons->addWidget(pb_2);
    standardButtons->addWidget(pb_1);
    auto *standardBand = new QHBoxLayout;
    standardBand->addWidget(dw_2, 1);
    standardBand->addLayout(standardButtons);
    standardBand->addWidget(pb_3);

    // The base window has already placed the list and its buttons. They are taken out of that
    // arrangement first so that they can be laid out again side by side below.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    for (QWidget *b : {cb_1, cb_3, cb_5})
        b->setVisible(false);
    auto *buttons = new QVBoxLayout;
    for (QWidget *b : {static_cast<QWidget *>(cb_4), static_cast<QWidget *>(uo_2), static_cast<QWidget *>(cb_2),
                       static_cast<QWidget *>(uo_1), static_cast<QWidget *>(uo_3), static_cast<QWidget *>(uo_4)})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cb_6);
    auto *listBand = new QHBoxLayout;
    listBand->addWidget(dw_1, 1);
    listBand->addLayout(buttons);
    windowLayout()->addLayout(choices);
    windowLayout()->addLayout(modeBand);
    windowLayout()->addLayout(standardBand);
    windowLayout()->addLayout(listBand, 1);
    windowLayout()->addWidget(st_2);

    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, em_2, em_1, dw_2, dw_1, pb_2, pb_1, pb_3,
                        cb_4,   uo_2,   cb_2,   uo_1, uo_3, uo_4, cb_6};
    // setTabOrder(a, b) puts b right after a, so the 17 widgets are chained in 16 pairs, from
    // first to last. Running the pairs in another order would break links already made.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated is emitted when the operator picks an entry, not on clear() or setCurrentIndex().
    // The handlers can therefore refill and reset the combo boxes without setting each other off.
    connect(ddlb_1, &QComboBox::activated, this, &w_lwf_kd::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_lwf_kd::chooseSite);
    connect(ddlb_3, &QComboBox::activated, this, &w_lwf_kd::choosePost);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_lwf_kd::exportList);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_lwf_kd::calculate);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_lwf_kd::submit);
    connect(uo_4, &core::uo_picbutton::clicked, this, &w_lwf_kd::withdraw);
    connect(pb_3, &QPushButton::clicked, this, &w_lwf_kd::fill);
    connect(rb_1, &QRadioButton::clicked, this, &w_lwf_kd::uniformMode);
    connect(rb_2, &QRadioButton::clicked, this, &w_lwf_kd::tableMode);
    connect(pb_1, &QPushButton::clicked, this, &w_lwf_kd::saveStandards);
    connect(pb_2, &QPushButton::clicked, this, [this] { m_standards->retrieve(); });
    // basis() and fill() read the text of these fields directly, so the clamped value is written
    // back into the field itself, both while it is being changed and when editing ends.
    const auto keepMeal = [this] { em_1->setText(lwf::clampMealStandard(em_1->text())); };
    const auto keepFee = [this] { em_2->setText(lwf::clampUniformFee(em_2->text())); };
    connect(em_1, &core::uo_editmask::modified, this, keepMeal);
    connect(em_1, &QLineEdit::editingFinished, this, keepMeal);
    connect(em_2, &core::uo_editmask::modified, this, keepFee);
    connect(em_2, &QLineEdit::editingFinished, this, keepFee);
    core::sortByHeaderClicks(dw_2);
}

w_lwf_kd::~w_lwf_kd()
{
    // Members are destroyed before the QWidget base deletes its child widgets, so m_standards goes
    // while dw_2 still exists. Without this detachment the view would be left pointing at a
    // destroyed grid.
    dw_2->setGrid(nullptr);
}

lwf::FeeBasis w_lwf_kd::basis() const
{
    lwf::FeeBasis b;
    // Anything other than rb_1 checked counts as table mode. The uniform fee and the standards are
    // both filled in whatever the mode, so users of the result must look at mode first.
    b.mode = rb_1->isChecked() ? lwf::Mode::Uniform : lwf::Mode::Table;
    b.uniformFee = lwf::wholeNumber(em_2->text());
    b.standards = lwf::standardsOf(*m_standards);
    return b;
}

// Fees computed from the standards table are saved only while the stored
// standards are still those.
void w_lwf_kd::noteStandardsUsed(const lwf::FeeBasis &b)
{
    // A uniform calculation leaves an earlier note standing, as rows computed from the table may
    // still be unsaved. The note is dropped on a site choice, after a successful save and in
    // cb_4_clicked().
    if (b.mode == lwf::Mode::Table)
        m_standardsUsed = lwf::usedStandards(*m_standards);
}

void w_lwf_kd::tell(const QString &text)
{
    platform::messageBox(app().sys_ts, text, platform::Icon::Information, platform::Buttons::Ok, 1, this);
}

void w_lwf_kd::stop(const QString &text)
{
    platform::messageBox(app().sys_ts, text, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
}

void w_lwf_kd::failAndClose()
{
    core::showDbFailure(this, grid()->sqlca());
    // The caller carries on after this returns, so each one leaves its own method straight away.
    core::closeLater(this);
}

// The operator may write the fees of the site the list holds.
bool w_lwf_kd::mayWrite()
{
    // Having no site is answered without a message; fill() tests for it beforehand so that it can
    // tell the operator what to do.
    if (m_site.isEmpty())
        return false;
    // The right was already tested when the site was chosen and is tested again here at each write
    // action.
    if (!mayKeepSiteFees(app(), m_site)) {
        stop(NotOwnSite);
        return false;
    }
    return true;
}

void w_lwf_kd::open()
{
    // The right is tested before any query runs. A refused user gets a disabled window that is
    // then closed, with no exams loaded.
    if (!mayAccountFees(app())) {
        setEnabled(false);
        core::refuseAndClose(this, NoRight);
        return;
    }
    m_standards->retrieve();
    ddlb_1->clear();
    const auto exams = lwf::feeExams(grid()->sqlca(), app());
    // An empty result object means that the read failed, which closes the window. A read that
    // finds no exams still yields a list and goes on.
    if (!exams) {
        failAndClose();
        return;
    }
    ddlb_1->addItems(*exams);
    ddlb_1->setCurrentIndex(-1);
    // Selects 00-全部. This does not run choosePost(), which first matters once a site's rows are
    // loaded.
    ddlb_3->setCurrentIndex(0);
}

// ---------------------------------------------------------------- exam, site, post

void w_lwf_kd::chooseExam()
{
    // Set before the sites are read, because the same number selects the sites here and the fee
    // rows in chooseSite().
    m_examId = examIdOf(ddlb_1->currentText());
    ddlb_2->clear();
    const auto sites = lwf::feeSites(grid()->sqlca(), app(), m_examId);
    if (!sites) {
        failAndClose();
        return;
    }
    ddlb_2->addItems(*sites);
    ddlb_2->setCurrentIndex(-1);
    // The previous site's rows go: nothing acts on them until a site is chosen.
    dw_1->dropEdit();
    grid()->reset();
    // From here mayWrite() and writeChanges() turn down any write until a site is chosen for the
    // new exam.
    m_site.clear();
    setActions(Actions::None);
}

void w_lwf_kd::chooseSite()
{
    const QString site = siteCodeOf(ddlb_2->currentText());
    // The open cell editor belongs to a row that is about to disappear, so it goes before the
    // reset.
    dw_1->dropEdit();
    grid()->reset();
    m_site.clear();
    // The note belongs to the previous site's rows and must not be sent along with a save of the
    // next site.
    m_standardsUsed.reset();
    if (site.trimmed().isEmpty()) {
        setActions(Actions::ReadOnly);
        cb_4->setEnabled(false);
        return;
    }
    // Tested while m_site is still empty, so a refused site leaves an empty list and no site to
    // write to.
    if (!mayKeepSiteFees(app(), site)) {
        stop(NotOwnSite);
        setActions(Actions::None);
        return;
    }
    m_site = site;
    grid()->setColumn(u"xh");
    // The last post filter is cleared before the read, and showListActions() runs before
    // choosePost() sets the new one. The actions thus follow from the states of the whole site,
    // not of one post.
    grid()->setFilter(QString());
    grid()->setSelect(lwf::siteListSelect(), {m_examId, site});
    grid()->retrieve();
    cb_4->setEnabled(true);
    showListActions();
    choosePost();
}

void w_lwf_kd::choosePost()
{
    const QString post = codeOf(ddlb_3->currentText());
    dw::Grid &list = *grid();
    // An entry still in the cell editor is taken into its row before filtering and sorting move
    // the rows.
    list.acceptText();
    if (post == core::post::Any)
        list.setFilter(QStringLiteral("1=1"));
    else if (post == core::post::Invigilator)
        list.setFilter(QStringLiteral("gzgwdm='01'"));
    else if (post == QLatin1String("99"))
        list.setFilter(QStringLiteral("gzgwdm<>'01'"));
    // Applies the condition just set. The entry 99-其他工作人员 is not matched as a code: it keeps each
    // row whose gzgwdm differs from '01', so a row with '02' shows there and not under 01-监考员.
    list.filter();
    list.setSort(Sort);
    list.sort();
    dw_1->dropEdit(); // opened on a row the new order moved
}

void w_lwf_kd::setActions(Actions actions)
{
    // Editing, calculation, fill and submission open together for an editable list, and withdrawal
    // opens for a submitted one. ReadOnly and None close them all.
    const bool editable = actions == Actions::Editable;
    const bool submitted = actions == Actions::Submitted;
    grid()->setReadOnly(!editable);
    for (QWidget *w : {static_cast<QWidget *>(em_2), static_cast<QWidget *>(uo_2), static_cast<QWidget *>(pb_3),
                       static_cast<QWidget *>(uo_3)})
        w->setEnabled(editable);
    uo_4->setEnabled(submitted);
    // The sole difference between None and ReadOnly. The other actions leave cb_4 as chooseSite()
    // set it.
    if (actions == Actions::None)
        cb_4->setEnabled(false);
}

// ---------------------------------------------------------------- edits

// The list holds changes: the site (and the exam, whose choice would drop
// them) stays as it is and nothing is submitted until they are saved or
// dropped.
void w_lwf_kd::changed()
{
    // The flag value 1 stands for unsaved changes; exportList() refuses while it is set and
    // cb_4_clicked() keeps the choices locked unless it is 0.
    set_x_g(1);
    ddlb_1->setEnabled(false);
    ddlb_2->setEnabled(false);
    uo_3->setEnabled(false);
}

int w_lwf_kd::dw_1_itemchanged(int row, const QString &column, const QString &data)
{
    // Rows count from 1, so a smaller number means that there is no row to work on.
    if (row < 1)
        return 0;
    // Sessions and deductions are never below zero.
    if (column == QLatin1String("gzcc") || column == QLatin1String("kk")) {
        // Stops -1 but lets 0 through. Text that does not parse as a number is not judged here.
        // The test runs before the value is accepted, so a refused entry recomputes nothing.
        const auto typed = db::Decimal::parse(data);
        if (typed && *typed < db::Decimal(0)) {
            stop(column == QLatin1String("gzcc") ? lwf::NegativeSessions : lwf::NegativeDeduction);
            return 1;
        }
    }
    dw::Grid &list = *grid();
    // Brings the typed value into the row, because feeRow() below reads the row from the list and
    // not from data.
    list.acceptText();
    if (column == QLatin1String("gzcc")) {
        lwf::FeeRow fee = lwf::feeRow(list, row);
        const lwf::FeeBasis b = basis();
        // The fee may now rest on the standards table, so the standards are noted with this
        // single-row edit just as with the full calculation.
        noteStandardsUsed(b);
        lwf::recomputeOnSessionsEdit(fee, b);
        lwf::storeFeeRow(list, row, fee, false);
    } else if (column == QLatin1String("kk")) {
        lwf::FeeRow fee = lwf::feeRow(list, row);
        // A changed deduction is worked through from the row's own figures. No basis is read, so
        // no standards need noting.
        lwf::recomputeOnDeductionEdit(fee);
        lwf::storeFeeRow(list, row, fee, false);
    }
    dw_1->setFocus();
    // Reached for an edit in any column, including those that recompute nothing.
    changed();
    return 0;
}

void w_lwf_kd::calculate()
{
    if (!mayWrite())
        return;
    const lwf::FeeBasis b = basis();
    // Checked before the list is touched, so a refusal leaves rows, filter and noted standards as
    // they were. Uniform mode does not need the table and skips this.
    if (b.mode == lwf::Mode::Table && !lwf::hasBothStandards(*m_standards)) {
        stop(StandardsIncomplete);
        return;
    }
    dw::Grid &list = *grid();
    list.acceptText();
    // Opens the list to all posts so that the calculation is not limited to those on view. With
    // 01-监考员 selected, the other staff are calculated too, and choosePost() then restores the
    // narrower view.
    list.setFilter(QStringLiteral("1=1"));
    list.filter();
    noteStandardsUsed(b);
    if (!lwf::calculateAll(list, list.sqlca(), m_examId, m_site, b)) {
        failAndClose();
        return;
    }
    choosePost();
    changed();
    tell(QStringLiteral("自动核算完成！"));
}

void w_lwf_kd::fill()
{
    // Before a site is chosen there are no rows to fill: nothing changes.
    if (m_site.isEmpty()) {
        stop(QStringLiteral("请先选择考点，再填入代扣餐费！"));
        return;
    }
    if (!mayWrite())
        return;
    // Read from the field that keepMeal holds within its limits; the same amount goes into the
    // rows and into the closing message.
    const int standard = lwf::wholeNumber(em_1->text());
    dw::Grid &list = *grid();
    list.acceptText();
    // As in calculate(), the fill covers the whole site whatever post is selected, and
    // choosePost() brings the selection back afterwards.
    list.setFilter(QStringLiteral("1=1"));
    list.filter();
    // The entries that were not filled come back by name in the result, and the closing message
    // reports them with the amount.
    const QStringList leftOut = lwf::fillAll(list, standard);
    choosePost();
    changed();
    tell(lwf::fillDoneText(leftOut, standard));
}

// ---------------------------------------------------------------- submission

void w_lwf_kd::submit()
{
    if (!mayWrite())
        return;
    grid()->acceptText();
    // Without a row in the Entered state there is nothing to send, so neither the amounts nor the
    // database are consulted.
    if (lwf::countInState(*grid(), lwf::Entered) == 0) {
        tell(QStringLiteral("没有需要考点审核上报的数据！"));
        choosePost();
        return;
    }
    // An empty text means that the amounts pass. Otherwise it is the sentence to show, and nothing
    // is moved.
    if (const QString refusal = lwf::amountRefusal(*grid(), lwf::AmountCheck::Submission); !refusal.isEmpty()) {
        stop(refusal);
        return;
    }
    // moveList() has already told the operator why it failed, so a false result needs no further
    // message.
    if (!moveList(FeeMove::Submit, QStringLiteral("考点审核上报未成功！")))
        return;
    tell(QStringLiteral("考点审核上报完成！"));
}

void w_lwf_kd::withdraw()
{
    if (!mayWrite())
        return;
    grid()->acceptText();
    // One audited row is enough to block the withdrawal of the whole site, even if every other row
    // is still merely submitted.
    if (lwf::countInState(*grid(), lwf::Audited) > 0) {
        tell(AuditedAlreadyText);
        choosePost();
        return;
    }
    if (!moveList(FeeMove::Withdraw, QStringLiteral("考点取消审核上报未成功！")))
        return;
    tell(QStringLiteral("考点取消审核上报成功，现在可以修改劳务费数据！"));
}

// The site's rows move in the database under the site's lock; the list
// then shows them as stored, in the look their states give.
bool w_lwf_kd::moveList(FeeMove move, const QString &failure)
{
    const core::WriteOutcome done = moveSiteFees(*grid(), m_examId, m_site, move);
    switch (done.result) {
    case core::WriteResult::Done:
        break;
    case core::WriteResult::NothingToDo:
        // The list can be behind the database, for instance when another client has moved the rows
        // already. It is read again so that the screen shows the stored states.
        tell(move == FeeMove::Submit ? QStringLiteral("没有需要考点审核上报的数据！")
                                     : QStringLiteral("没有需要取消审核上报的数据！"));
        reloadList();
        return false;
    case core::WriteResult::Refused:
        // This refusal gets the same information box as the early check in withdraw(); other
        // refusals appear with the stop sign.
        if (done.refusal == AuditedAlreadyText)
            tell(done.refusal);
        else
            stop(done.refusal);
        reloadList();
        return false;
    case core::WriteResult::Busy:
    case core::WriteResult::Failed:
        // The database's reason comes first, then the sentence naming the action that failed. The
        // list is not read again, so it stays as it was before the attempt.
        core::showWriteFailure(this, grid()->sqlca(), done);
        stop(failure);
        return false;
    }
    reloadList();
    return true;
}

// The actions the list's fee states allow.
void w_lwf_kd::showListActions()
{
    // Look has no counterpart to Actions::None, which is set where no site is held.
    switch (lwf::lookOf(*grid())) {
    case lwf::Look::Editable:
        setActions(Actions::Editable);
        break;
    case lwf::Look::Submitted:
        setActions(Actions::Submitted);
        break;
    case lwf::Look::ReadOnly:
        setActions(Actions::ReadOnly);
        break;
    }
}

void w_lwf_kd::reloadList()
{
    dw_1->dropEdit();
    // The post filter is lifted before the read so that the states are judged over the whole site;
    // choosePost() applies it again at the end.
    grid()->setFilter(QString());
    grid()->filter();
    // Called without arguments, so the select and the exam and site values given in chooseSite()
    // still apply. A negative result means failure and leaves the actions unchanged.
    if (grid()->retrieve() < 0)
        return;
    showListActions();
    choosePost();
}

// ---------------------------------------------------------------- standards

void w_lwf_kd::uniformMode()
{
    if (!rb_1->isChecked())
        return;
    // The table plays no part in a uniform calculation, so its grid and its save button are closed
    // together.
    dw_2->setEnabled(false);
    pb_1->setEnabled(false);
}

void w_lwf_kd::tableMode()
{
    if (!rb_2->isChecked())
        return;
    // The grid is enabled for everyone in this mode so that the standards can be looked through;
    // for a unit user it is made read-only below and the save button stays closed.
    dw_2->setEnabled(true);
    const bool unitUser = app().isUnitUser();
    pb_1->setEnabled(!unitUser);
    m_standards->setReadOnly(unitUser);
}

void w_lwf_kd::saveStandards()
{
    dw::Grid &s = *m_standards;
    // A value still in the cell editor would otherwise be missing from modifiedCount() and pass
    // for no change.
    s.acceptText();
    // The right matters when there is something to write: with 3 changed rows a user without it is
    // refused, with 0 the same user is just told that nothing changed.
    if (!mayEditFeeStandards(app()) && s.modifiedCount() > 0) {
        stop(NoStandardsRight);
        return;
    }
    if (s.modifiedCount() == 0) {
        tell(StandardsUnchanged);
        return;
    }
    const core::WriteOutcome done = saveFeeStandards(s);
    if (done.result != core::WriteResult::Done) {
        core::showWriteFailure(this, s.sqlca(), done);
        return;
    }
    tell(QStringLiteral("劳务费发放标准保存成功!"));
}

// ---------------------------------------------------------------- save and refresh

core::WriteOutcome w_lwf_kd::writeChanges()
{
    // Without a site the save ends as nothing to do, not as an error.
    if (m_site.isEmpty())
        return core::writeOutcome(core::WriteResult::NothingToDo);
    if (!mayKeepSiteFees(app(), m_site))
        return core::writeOutcome(core::WriteResult::Refused, NotOwnSite);
    const core::WriteOutcome done = lwf::saveSiteFees(*grid(), {m_examId, m_site, m_standardsUsed});
    // After any other result the note is kept, so a repeated save still carries the standards that
    // the fees were computed from.
    if (done.result == core::WriteResult::Done)
        m_standardsUsed.reset();
    return done;
}

void w_lwf_kd::exportList()
{
    // What leaves is what is stored: unsaved fees are saved first, and the
    // site's rows are read again at the press.
    grid()->acceptText();
    // Either sign is enough: the flag set by changed(), or rows that the grid itself counts as
    // modified.
    if (x_g() == 1 || grid()->modifiedCount() > 0) {
        stop(UnsavedExport);
        return;
    }
    if (!m_site.isEmpty()) {
        grid()->retrieve();
        showListActions();
        // The fresh read is filtered and sorted by the selected post again before the list is
        // handed to saveAs().
        choosePost();
    }
    grid()->saveAs(this);
}

void w_lwf_kd::cb_2_clicked()
{
    // Undoes the three locks that changed() put on.
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
    uo_3->setEnabled(true);
}

void w_lwf_kd::cb_4_clicked(int)
{
    // A value other than 0 means that changes are still held, so the exam and site stay locked and
    // the noted standards are kept for the save.
    if (x_g() != 0)
        return;
    // No unsaved fees remain at this point, so the standards behind them no longer need to be
    // compared at the next save.
    m_standardsUsed.reset();
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
    choosePost();
}

} // namespace fees
