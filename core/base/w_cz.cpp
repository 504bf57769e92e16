/*
 * Collects search conditions in a modal dialog and hands them over through the application state,
 * not through a return value. The constructor builds the controls and the lists with fixed
 * entries; the first show runs openEvent(), which clears the state and reads the remaining lists
 * from the database. The find button passes fields() to buildFindCondition(), stores the text and
 * closes the dialog, so a caller reads sx_cg first and sx_tj after it, once openModal() has
 * returned.
 */
#include "core/base/w_cz.h"

#include "core/AppState.h"
#include "core/base/KeyRouting.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "platform/db/Sqlca.h"
#include "platform/TextLimit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace core {

namespace {

QLabel *caption(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setFamily(QStringLiteral("Arial"));
    f.setPointSize(12);
    l->setFont(f);
    return l;
}

// Control needs a constructor taking the parent and a public tag member; the parent owns the new
// control.
template <class Control> Control *field(QWidget *parent, const QString &name, const QString &tag)
{
    auto *c = new Control(parent);
    c->setObjectName(name);
    c->tag = tag;
    return c;
}

uo_dh_edit *edit(QWidget *parent, const QString &name, const QString &tag, int limit, bool upper)
{
    auto *e = field<uo_dh_edit>(parent, name, tag);
    platform::limitCharacters(e, limit);
    e->setUpperCase(upper);
    return e;
}

// Each pair is the shown text and the code stored as item data, both UTF-8. codeOf() reads the
// code back, so the text can change without touching the search.
void addEntries(uo_ddlb *list, std::initializer_list<std::pair<const char *, const char *>> entries)
{
    for (const auto &[text, code] : entries)
        list->addItem(QString::fromUtf8(text), QString::fromUtf8(code));
}

QString codeOf(const uo_ddlb *list)
{
    // An empty list has no code: its condition then matches nobody.
    return list->currentData().toString();
}

} // namespace

w_cz::w_cz(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_cz"));
    setWindowTitle(QStringLiteral("设定查找条件"));
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));

    em_1 = field<uo_editmask>(this, QStringLiteral("em_1"), QStringLiteral("大于或等于此编号"));
    em_2 = field<uo_editmask>(this, QStringLiteral("em_2"), QStringLiteral("小于或等于此编号"));
    em_1->setMask(QStringLiteral("#####"));
    em_2->setMask(QStringLiteral("#####"));
    sle_1 = edit(this, QStringLiteral("sle_1"), QStringLiteral("姓名中包含这些字符"), 16, false);
    ddlb_1 = field<uo_ddlb>(this, QStringLiteral("ddlb_1"), QStringLiteral("选择性别"));
    addEntries(ddlb_1, {{"0-全部", "0"}, {"1-男", "1"}, {"2-女", "2"}});
    // Set to upper case, unlike the name field, since an identity number can end in the letter X.
    sle_3 = edit(this, QStringLiteral("sle_3"), QStringLiteral("身份证号中包含这些字符"), 18, true);
    sle_2 = edit(this, QStringLiteral("sle_2"), QStringLiteral("手机或家用座机号码中包含这些字符"), 20, true);
    ddlb_3 = field<uo_ddlb>(this, QStringLiteral("ddlb_3"), QStringLiteral("选择开户银行所属的地(市州)分行"));
    sle_6 = edit(this, QStringLiteral("sle_6"),
                 QStringLiteral("开户银行所属县(市区)支行或分理处名称中包含这些字符"), 40, true);
    sle_7 = edit(this, QStringLiteral("sle_7"), QStringLiteral("银行账号中包含这些数字"), 19, true);
    ddlb_5 = field<uo_ddlb>(this, QStringLiteral("ddlb_5"), QStringLiteral("选择工作单位"));
    ddlb_8 = field<uo_ddlb>(this, QStringLiteral("ddlb_8"), QStringLiteral("聘为工作人员"));
    // Here "-" stands for all, because "0" is already a real answer (not allowed); in ddlb_1 "0"
    // itself means all.
    addEntries(ddlb_8, {{"- 全部", "-"}, {"0-不可以", "0"}, {"1-可以", "1"}});
    ddlb_10 = field<uo_ddlb>(this, QStringLiteral("ddlb_10"), QStringLiteral("聘为工作人员"));
    ddlb_11 = field<uo_ddlb>(this, QStringLiteral("ddlb_11"), QStringLiteral("聘为工作人员"));
    ddlb_9 = field<uo_ddlb>(this, QStringLiteral("ddlb_9"), QStringLiteral("聘为面试考官"));
    addEntries(ddlb_9, {{"- 全部", "-"}, {"0-不可以", "0"}, {"1-可以", "1"}});
    sle_5 = edit(this, QStringLiteral("sle_5"), QStringLiteral("备注中包含这些字符"), 50, true);

    uo_1 = uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("查找(&F)"), QStringLiteral("按设定的条件查找工作人员"),
                  QStringLiteral("Find!"));
    uo_1->default_ = true;
    uo_2 = uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("关闭(&E)"), QStringLiteral("取消查找，关闭本窗口"),
                  QStringLiteral("tx\\exit.jpg"));
    uo_2->cancel = true;
    connect(uo_1, &uo_picbutton::clicked, this, &w_cz::uo_1_clicked);
    connect(uo_2, &uo_picbutton::clicked, this, &w_cz::uo_2_clicked);

    auto *rows = new QVBoxLayout(this);
    // Adds one line of widgets. Stretch factors are matched by position and missing ones count as
    // 0: {0, 1, 0, 1} keeps the two captions at their own width and lets the two fields share the
    // rest.
    auto row = [&](std::initializer_list<QWidget *> widgets, std::initializer_list<int> stretch = {}) {
        auto *h = new QHBoxLayout;
        auto s = stretch.begin();
        for (QWidget *w : widgets)
            h->addWidget(w, s != stretch.end() ? *s++ : 0);
        rows->addLayout(h);
    };
    row({caption(this, QStringLiteral("st_1"), QStringLiteral("编号：")), em_1,
         caption(this, QStringLiteral("st_2"), QStringLiteral("——")), em_2,
         caption(this, QStringLiteral("st_3"), QStringLiteral("姓名：")), sle_1,
         caption(this, QStringLiteral("st_4"), QStringLiteral("性别：")), ddlb_1},
        {0, 1, 0, 1, 0, 1, 0, 1});
    row({caption(this, QStringLiteral("st_5"), QStringLiteral("身份证号：")), sle_3,
         caption(this, QStringLiteral("st_6"), QStringLiteral("手机号：")), sle_2},
        {0, 1, 0, 1});
    row({caption(this, QStringLiteral("st_7"), QStringLiteral("地(市州)分行：")), ddlb_3}, {0, 1});
    row({caption(this, QStringLiteral("st_8"), QStringLiteral("县(市区)支行：")), sle_6}, {0, 1});
    row({caption(this, QStringLiteral("st_9"), QStringLiteral("银  行  账  号：")), sle_7}, {0, 1});
    row({caption(this, QStringLiteral("st_10"), QStringLiteral("工  作  单  位：")), ddlb_5}, {0, 1});
    row({caption(this, QStringLiteral("st_11"), QStringLiteral("是否可以聘用为教育考试工作人员：")), ddlb_8}, {0, 1});
    row({caption(this, QStringLiteral("st_12"), QStringLiteral("可聘岗位1：")), ddlb_10,
         caption(this, QStringLiteral("st_13"), QStringLiteral("可聘岗位2：")), ddlb_11},
        {0, 1, 0, 1});
    row({caption(this, QStringLiteral("st_14"), QStringLiteral("是否可以聘用为教师资格考试面试考官：")), ddlb_9},
        {0, 1});
    row({caption(this, QStringLiteral("st_15"), QStringLiteral("备注：")), sle_5}, {0, 1});
    auto *buttons = new QHBoxLayout;
    // The stretches 1, 3 and 1 divide the spare width: of 500 spare pixels, 100 go to each outer
    // side and 300 between the buttons.
    buttons->addStretch(1);
    buttons->addWidget(uo_1);
    buttons->addStretch(3);
    buttons->addWidget(uo_2);
    buttons->addStretch(1);
    rows->addLayout(buttons);

    // Tab order of the fields, then the two buttons.
    QWidget *order[] = {em_1,   em_2,   sle_1,  ddlb_1,  sle_3,   sle_2,  ddlb_3, sle_6, sle_7,
                        ddlb_5, ddlb_8, ddlb_10, ddlb_11, ddlb_9, sle_5, uo_1,   uo_2};
    // Starts at 1 because each step links a widget to the one before it; the 17 entries give 16
    // links.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void w_cz::openModal(QWidget *parent)
{
    w_cz dialog(parent);
    // The result of exec() is dropped, as the outcome travels in sx_cg and sx_tj. The dialog lives
    // on the stack, so its fields are gone when this returns.
    dialog.exec();
}

void w_cz::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A second run of openEvent() would append every database entry again and wipe a condition
    // already handed over.
    if (m_opened)
        return;
    m_opened = true;
    // Queued because the show event arrives before exec() has started its event loop; a direct
    // reject() would find no loop to end, and the dialog would go on waiting.
    if (!openEvent())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

// Appends the rows of a two-column query, code first and name second, to the list and, if given,
// to its twin. A failed query shows its error and returns false; a query without rows adds nothing
// and still returns true.
bool w_cz::fill(uo_ddlb *list, const QString &sql, const QVariantList &params, uo_ddlb *twin)
{
    db::Sqlca &sqlca = db::Sqlca::instance();
    db::Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0) {
        sqlca.showError(this);
        return false;
    }
    while (rows.next()) {
        const QString code = rows.text(0);
        // Code "01" with name "Test " is shown as "01 Test", while the item data stays "01" as it
        // was read.
        const QString entry = code + QLatin1Char(' ') + rows.text(1).trimmed();
        list->addItem(entry, code);
        if (twin)
            twin->addItem(entry, code);
    }
    return true;
}

bool w_cz::openEvent()
{
    AppState &g = app();
    // Reset before the first query, so that a failed list, or a dialog closed by any way other
    // than the find button, leaves "no search" for the caller.
    g.sx_cg = 0;
    g.sx_tj.clear();

    // Added before the query so that it lands at index 0, which the loop at the end selects as the
    // default.
    ddlb_3->addItem(QStringLiteral("-- 全部"), FindFields::allBranch);
    if (!fill(ddlb_3, QStringLiteral("SELECT khh_xh, khh_mc FROM t_khh ORDER BY khh_xh"), {}))
        return false;
    // One query fills both post lists, which therefore hold the same entries in the same order.
    if (!fill(ddlb_10, QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw ORDER BY gzgwdm"), {}, ddlb_11))
        return false;
    if (g.isAuthorityUser()) {
        ddlb_5->addItem(QStringLiteral("--------- 全部"), FindFields::allUnits);
        if (!fill(ddlb_5, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY dwlxdm, gzdwdm"), {}))
            return false;
    } else if (g.isUnitUser()) {
        // A unit user gets no entry for all units: the query returns just the unit whose code is
        // cz_bh, and that becomes the preselected choice.
        if (!fill(ddlb_5, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ? ORDER BY gzdwdm"),
                  {g.cz_bh}))
            return false;
    }
    // An index of -1 leaves an empty list without a selection. That happens to ddlb_5 when the
    // user is neither of the two kinds above, or when his unit has no row.
    for (uo_ddlb *list : {ddlb_1, ddlb_3, ddlb_5, ddlb_8, ddlb_9, ddlb_10, ddlb_11})
        list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    return true;
}

// Copies the controls' present contents without checking or changing them; each member of the
// result has the name of its control.
FindFields w_cz::fields() const
{
    FindFields f;
    f.em_1 = em_1->text();
    f.em_2 = em_2->text();
    f.sle_1 = sle_1->text();
    f.ddlb_1 = codeOf(ddlb_1);
    f.sle_3 = sle_3->text();
    f.ddlb_3 = codeOf(ddlb_3);
    f.sle_6 = sle_6->text();
    f.sle_7 = sle_7->text();
    f.ddlb_5 = codeOf(ddlb_5);
    f.ddlb_8 = codeOf(ddlb_8);
    f.sle_2 = sle_2->text();
    f.ddlb_10 = codeOf(ddlb_10);
    f.ddlb_11 = codeOf(ddlb_11);
    f.ddlb_9 = codeOf(ddlb_9);
    f.sle_5 = sle_5->text();
    return f;
}

void w_cz::uo_1_clicked()
{
    AppState &g = app();
    // The condition and the flag must both be in place before accept(), since the caller reads
    // them as soon as the modal loop ends.
    g.sx_tj = buildFindCondition(fields());
    g.sx_cg = 1;
    accept();
}

void w_cz::uo_2_clicked()
{
    // Closing by another route needs no such line, because openEvent() has already set the flag to
    // 0.
    app().sx_cg = 0;
    reject();
}

void w_cz::keyPressEvent(QKeyEvent *event)
{
    // The routing sees the key first because QDialog's own handling of Enter can press a default
    // button instead of moving on; keys it does not take go to QDialog, which closes on Escape.
    if (!routeEnterAsTab(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace core
