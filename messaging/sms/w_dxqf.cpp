/*
 * Builds a window that messages ticked staff through an SMS gateway and starts and ends each send
 * run. The first show event calls open(), which checks the operator's right, binds both grids to
 * the shared database connection, fills the drop lists and retrieves the recipients. Exam, site
 * and post picks become a list of staff numbers in m_staff, which is combined with the unit pick
 * into one filter on m_list. send() checks the inputs, wraps the notice text in a composer and
 * hands it with m_list to a SendRun, whose finished signal leads to runFinished(). The window
 * stays disabled in between, so row numbers keep their meaning during a run.
 */
#include "messaging/sms/w_dxqf.h"

#include "messaging/Rights.h"
#include "messaging/sms/Gateway.h"
#include "messaging/sms/RecipientGrids.h"

#include "core/base/Refusal.h"
#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/base/SheetMenu.h"
#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridView.h"
#include "platform/TextLimit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QVBoxLayout>

namespace messaging::sms {

using core::app;

namespace {

// The object name matters beyond styling: control() finds a widget by it when a refusal says where
// the focus goes.
QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// `limit` is the number of characters platform::limitCharacters() is given for the field, such as
// 200 for the message text.
core::uo_dh_edit *edit(QWidget *parent, const char *name, const QString &tag, int limit)
{
    auto *e = new core::uo_dh_edit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->tag = tag;
    platform::limitCharacters(e, limit);
    return e;
}

core::uo_ddlb *dropList(QWidget *parent, const char *name, const QString &tag)
{
    auto *d = new core::uo_ddlb(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->tag = tag;
    d->setMinimumContentsLength(16);
    return d;
}

// The connection is one shared instance, so its sqlcode has to be read right after the statement
// it belongs to.
db::Sqlca &sqlca() { return db::Sqlca::instance(); }

} // namespace

// Only widgets, layout and connections are made here. Filling the drop lists and retrieving the
// recipients wait for open().
w_dxqf::w_dxqf(QWidget *parent)
    : QWidget(parent), m_list(std::make_unique<dw::Grid>(d_dxqf())), m_lookup(std::make_unique<dw::Grid>(d_gzry_sj()))
{
    setObjectName(QStringLiteral("w_dxqf"));
    // This reading of the address serves the title and the warning label; send() reads it again
    // before each run.
    const QString address = gatewayAddress();
    setWindowTitle(QStringLiteral("短信群发管理(目前仅支持乐信短信平台") + gatewayHost(address) + QStringLiteral("账号)"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    st_5 = label(this, "st_5", QStringLiteral("群发统一短信时，仅发送上面文本框中填入的内容；群发调配结果短信时，会发送调配结果 + 上面文本框中填入的内容。"));
    st_5->setStyleSheet(QStringLiteral("color: red;"));
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(m_lookup.get());
    // The lookup grid's view stays hidden: ddlb_5_selectionchanged() reads the staff numbers from
    // m_lookup directly.
    dw_2->setVisible(false);
    cbx_1 = new QCheckBox(QStringLiteral("根据参加考试工作情况筛选短信接收人员"), this);
    cbx_1->setObjectName(QStringLiteral("cbx_1"));
    cbx_1->setToolTip(QStringLiteral("是否再根据参加各项考试工作的情况筛选接收短信的人员"));
    uo_all = core::uo_picbutton::make(this, QStringLiteral("uo_all"), QStringLiteral("全部勾选"), QStringLiteral("勾选列表中的所有人员"),
                                      QStringLiteral("ArrangeTables!"));
    uo_clean = core::uo_picbutton::make(this, QStringLiteral("uo_clean"), QStringLiteral("全部清除"),
                                        QStringLiteral("列表框中的所有人员均不勾选"), QStringLiteral("Clear!"));
    uo_4 = core::uo_picbutton::make(this, QStringLiteral("uo_4"), QStringLiteral("劳务费提醒"),
                                    QStringLiteral("向列表中的人员群发选定考试任务已经发放劳务费的通知"));
    uo_dp = core::uo_picbutton::make(this, QStringLiteral("uo_dp"), QStringLiteral("调配结果通知"),
                                     QStringLiteral("向列表中的人员群发选定考试任务期间调配到某考点工作的通知"));
    uo_qf = core::uo_picbutton::make(this, QStringLiteral("uo_qf"), QStringLiteral("群发统一短信"),
                                     QStringLiteral("向列表中人员群发相同内容的短信"));
    cb_6 = core::uo_picbutton::make(this, QStringLiteral("cb_6"), QStringLiteral("关  闭(&E)"), QStringLiteral("关闭本窗口"),
                                    QStringLiteral("tx\\exit.jpg"));
    cb_6->cancel = true;
    sle_1 = edit(this, "sle_1", QStringLiteral("输入统一的短信内容"), 200);
    st_9 = label(this, "st_9", QStringLiteral("短信内容:"));
    st_8 = label(this, "st_8", QStringLiteral("工作岗位："));
    st_7 = label(this, "st_7", QStringLiteral("考点名称："));
    st_1 = label(this, "st_1", QStringLiteral("考试名称："));
    uo_cz = core::uo_picbutton::make(this, QStringLiteral("uo_cz"), QStringLiteral("查找人员"),
                                     QStringLiteral("查找列表中符合指定条件的人员"), QStringLiteral("Find!"));
    st_6 = label(this, "st_6", QStringLiteral("工作单位："));
    dw_1 = new dw::GridView(this);
    dw_1->setObjectName(QStringLiteral("dw_1"));
    dw_1->setGrid(m_list.get());
    dw_1->setTitle(m_list->def().title);
    dw_1->setTitleVisible(true);
    st_4 = label(this, "st_4", QStringLiteral("签名:"));
    sle_mm = edit(this, "sle_mm", QStringLiteral("乐信网账号的密码(6-16位)"), 16);
    sle_mm->setEchoMode(QLineEdit::Password);
    st_3 = label(this, "st_3", QStringLiteral("账户密码:"));
    st_2 = label(this, "st_2", QStringLiteral("乐信账号:"));
    sle_zh = edit(this, "sle_zh", QStringLiteral("在乐信网注册时使用的手机号或邮箱地址"), 50);
    ddlb_4 = dropList(this, "ddlb_4", QStringLiteral("选择工作的考点"));
    ddlb_5 = dropList(this, "ddlb_5", QStringLiteral("选择从事的岗位"));
    ddlb_2 = dropList(this, "ddlb_2", QStringLiteral("选择工作单位"));
    ddlb_3 = dropList(this, "ddlb_3", QStringLiteral("选择参加过的考试项目"));
    // These three lists take part only while cbx_1 is ticked, which starts unticked;
    // cbx_1_clicked() enables them.
    ddlb_3->setEnabled(false);
    ddlb_4->setEnabled(false);
    ddlb_5->setEnabled(false);
    sle_qm = edit(this, "sle_qm", QStringLiteral("在乐信网上设置并审核通过的签名(如：枫屿市考试院)"), 50);
    // A warning about the gateway: none set, one that cannot be used, or one
    // that sends in clear.
    const QString problem = addressProblem(address);
    st_http = label(this, "st_http",
                    !problem.isEmpty() ? QStringLiteral("注意：") + problem + QStringLiteral("。")
                                       : QStringLiteral("注意：短信平台地址不是https地址，账号和密码摘要将不加密地在网络上传送。"));
    st_http->setStyleSheet(QStringLiteral("color: red;"));
    // The plain-http text is set even when the address has no problem, so visibility decides
    // whether it applies: with neither a problem nor plain http the label stays hidden.
    st_http->setVisible(!problem.isEmpty() || isPlainHttp(address));

    // Account line; unit line; exam, site and post line; message; the list
    // with the button column.
    auto *grid = new QGridLayout;
    grid->addWidget(st_2, 0, 0);
    grid->addWidget(sle_zh, 0, 1);
    grid->addWidget(st_3, 0, 2);
    grid->addWidget(sle_mm, 0, 3);
    grid->addWidget(st_4, 0, 4);
    grid->addWidget(sle_qm, 0, 5);
    grid->addWidget(st_6, 1, 0);
    grid->addWidget(ddlb_2, 1, 1, 1, 3);
    grid->addWidget(cbx_1, 1, 4, 1, 2);
    grid->addWidget(st_1, 2, 0);
    grid->addWidget(ddlb_3, 2, 1);
    grid->addWidget(st_7, 2, 2);
    grid->addWidget(ddlb_4, 2, 3);
    grid->addWidget(st_8, 2, 4);
    grid->addWidget(ddlb_5, 2, 5);
    grid->addWidget(st_9, 3, 0);
    grid->addWidget(sle_1, 3, 1, 1, 5);
    grid->addWidget(st_5, 4, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    auto *buttons = new QVBoxLayout;
    for (QWidget *w : {uo_cz, uo_all, uo_clean, uo_qf, uo_dp, uo_4})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(dw_2);
    buttons->addWidget(cb_6);
    auto *body = new QHBoxLayout;
    body->addWidget(dw_1, 1);
    body->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(st_http);
    layout->addLayout(body, 1);

    // Without this chain the Tab key would follow the order of creation, in which sle_1 comes
    // before sle_zh.
    setTabOrder(sle_zh, sle_mm);
    setTabOrder(sle_mm, sle_qm);
    setTabOrder(sle_qm, ddlb_2);
    setTabOrder(ddlb_2, cbx_1);
    setTabOrder(cbx_1, ddlb_3);
    setTabOrder(ddlb_3, ddlb_4);
    setTabOrder(ddlb_4, ddlb_5);
    setTabOrder(ddlb_5, sle_1);

    connect(cbx_1, &QCheckBox::clicked, this, &w_dxqf::cbx_1_clicked);
    // QComboBox::activated comes from a pick of the user, not from setCurrentIndex(), so code that
    // changes an index has to call the handler itself where the filter must follow.
    connect(ddlb_2, &QComboBox::activated, this, &w_dxqf::ddlb_2_selectionchanged);
    connect(ddlb_3, &QComboBox::activated, this, &w_dxqf::ddlb_3_selectionchanged);
    connect(ddlb_4, &QComboBox::activated, this, &w_dxqf::ddlb_4_selectionchanged);
    connect(ddlb_5, &QComboBox::activated, this, &w_dxqf::ddlb_5_selectionchanged);
    connect(uo_all, &core::uo_picbutton::clicked, this, [this] { tickAll(1); });
    connect(uo_clean, &core::uo_picbutton::clicked, this, [this] { tickAll(0); });
    connect(uo_cz, &core::uo_picbutton::clicked, this, &w_dxqf::find);
    connect(cb_6, &core::uo_picbutton::clicked, this, [this] { core::closeWindow(this); });
    connect(uo_qf, &core::uo_picbutton::clicked, this, [this] { send(NoticeKind::FreeText); });
    connect(uo_dp, &core::uo_picbutton::clicked, this, [this] { send(NoticeKind::Arrangement); });
    connect(uo_4, &core::uo_picbutton::clicked, this, [this] { send(NoticeKind::FeePaid); });
    connect(dw_1, &dw::GridView::clicked, this, &w_dxqf::dw_1_clicked);
}

w_dxqf::~w_dxqf()
{
    // The run holds a reference to *m_list. As a child object it would otherwise be destroyed by
    // the QObject base, after the members and so after the grid.
    delete m_run.data(); // a request under way is dropped
    // The progress window has no parent, so nothing else deletes it with this window.
    delete m_progress.data();
}

QString w_dxqf::str_xh() const
{
    if (!m_staff)
        return QStringLiteral("ok");
    // The leading 0 keeps an empty staff list distinct from no condition: numbers 12 and 35 give
    // "0,12,35", a lookup that found nobody gives "0".
    QStringList numbers{QStringLiteral("0")};
    for (qint64 xh : *m_staff)
        numbers << QString::number(xh);
    return numbers.join(u',');
}

// open() is virtual and is called from here, not from the constructor, where an override in a
// derived class would not be reached.
void w_dxqf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened) {
        // Set before the call, since open() can put up a message box and a further show event
        // during it must not open the window twice.
        m_opened = true;
        open();
    }
}

void w_dxqf::open()
{
    const core::AppState &state = app();
    // Without the right to send, the window closes before the grids get a connection, so no
    // recipient is read.
    if (!maySendSms(state)) {
        platform::messageBox(state.sys_ts, QStringLiteral("请先登录本系统！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
        core::closeLater(this);
        return;
    }
    core::changeMenu(this, core::sheetMenuOf(core::roleMenu(state)));
    // Both grids need their connection before the first retrieve(); m_lookup uses it later, when a
    // participation condition is picked.
    m_list->setTransObject(&sqlca());
    m_lookup->setTransObject(&sqlca());

    ddlb_2->clear();
    ddlb_3->clear();
    // AnyExamEntry here, and AllEntry in the unit and site lists, go in before any database row,
    // so index 0 is the unrestricted choice.
    ddlb_3->addItem(AnyExamEntry);
    ddlb_4->clear();
    ddlb_4->addItem(AllEntry);
    ddlb_5->clear();

    const RecipientScope scope = recipientScope(state);
    bool ok;
    // An operator limited to one unit gets no AllEntry, and the unit code is bound both in this
    // list's query and in the recipient query below.
    if (scope.ownUnitOnly) {
        ok = fillList(ddlb_2, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ? ORDER BY gzdwdm"),
                      {scope.unitCode});
    } else {
        ddlb_2->addItem(AllEntry);
        ok = fillList(ddlb_2, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY dwlxdm, gzdwdm"), {});
    }
    // fillList() has already shown the error and asked for the window to close, so returning is
    // enough here and below.
    if (!ok)
        return;
    // The recipients are retrieved once, with the operator's scope in the SELECT. The handlers
    // below only filter and sort what was fetched.
    m_list->setSelect(recipientSelect(scope.ownUnitOnly),
                      scope.ownUnitOnly ? db::Params{scope.unitCode} : db::Params{});
    m_list->retrieve();
    if (!fillList(ddlb_5, QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw ORDER BY gzgwdm"), {}))
        return;
    if (!fillList(ddlb_3, QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh ORDER BY ks_id DESC"), {}))
        return;
    // An empty list gets index -1. Setting the index does not run the handlers, so the list starts
    // without a filter from these picks.
    for (core::uo_ddlb *l : {ddlb_2, ddlb_3, ddlb_4, ddlb_5})
        l->setCurrentIndex(l->count() > 0 ? 0 : -1);
}

// Appends to the list without clearing it, so entries added beforehand stay on top. Returns false
// after a failed query, when the window is already closing and the caller has to stop.
bool w_dxqf::fillList(core::uo_ddlb *list, const QString &sql, const db::Params &params)
{
    db::Rows rows = sqlca().exec(sql, params);
    if (sqlca().sqlcode < 0) {
        databaseError();
        return false;
    }
    while (rows.next())
        list->addItem(rows.text(0) + u' ' + trimBlanks(rows.text(1)));
    return true;
}

// Shows the connection's last error and closes the window through closeLater(), so control still
// returns to the caller, which must not go on.
void w_dxqf::databaseError()
{
    sqlca().showError(this);
    core::closeLater(this);
}

// ---------------------------------------------------------------- filters

void w_dxqf::cbx_1_clicked()
{
    const bool on = cbx_1->isChecked();
    ddlb_3->setEnabled(on);
    ddlb_4->setEnabled(on);
    ddlb_5->setEnabled(on);
    // Turning the condition on applies the picks the three lists already hold, without waiting for
    // a new one.
    if (on) {
        ddlb_5_selectionchanged();
    } else {
        // The staff condition has to go before the refilter, which reads m_staff; in the other
        // order the old condition would stay in the filter.
        m_staff.reset();
        ddlb_2_selectionchanged();
    }
}

// The sites depend on the exam, so the site list is rebuilt on each exam pick. An exam number
// below 1 leaves AllEntry as its sole entry.
void w_dxqf::ddlb_3_selectionchanged()
{
    ddlb_4->clear();
    ddlb_4->addItem(AllEntry);
    const qint64 exam = examNumber(ddlb_3->currentText());
    if (exam >= 1
        && !fillList(ddlb_4,
                     QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN "
                                    "(SELECT gzdwdm FROM t_kdsz WHERE ks_id = ?) ORDER BY gzdwdm"),
                     {exam}))
        return;
    // The site picked before may not belong to the new exam, so the choice returns to AllEntry,
    // and the handler is called by hand because this does not emit activated.
    ddlb_4->setCurrentIndex(0);
    ddlb_5_selectionchanged();
}

// The lookup reads exam, site and post together, so a new site needs the same work as a new post.
void w_dxqf::ddlb_4_selectionchanged() { ddlb_5_selectionchanged(); }

void w_dxqf::ddlb_5_selectionchanged()
{
    const auto lookup = participationLookup(examNumber(ddlb_3->currentText()), entryCode(ddlb_4->currentText()),
                                            entryCode(ddlb_5->currentText()));
    // No lookup means no participation condition (nullopt). A lookup that finds nobody leaves an
    // empty list instead, which is still a condition; the two must not be merged.
    if (!lookup) {
        m_staff.reset();
    } else {
        m_lookup->setSelect(lookup->sql, lookup->params);
        m_lookup->retrieve();
        QList<qint64> staff;
        staff.reserve(m_lookup->rowCount());
        // Grid rows count from 1, so the last one is rowCount() itself.
        for (int r = 1; r <= m_lookup->rowCount(); ++r)
            staff << m_lookup->itemInteger(r, u"xh");
        m_staff = std::move(staff);
    }
    ddlb_2_selectionchanged();
}

// Every change of unit or participation ends here. Both conditions go into one filter, so changing
// one keeps the other.
void w_dxqf::ddlb_2_selectionchanged()
{
    m_list->setFilter(recipientFilter(entryCode(ddlb_2->currentText()), m_staff));
    m_list->filter();
}

// ---------------------------------------------------------------- list

void w_dxqf::tickAll(int value)
{
    // rowCount() covers the rows shown, so those hidden by the filter are not touched by this
    // loop.
    for (int r = 1; r <= m_list->rowCount(); ++r)
        m_list->setItem(r, u"d_x", QVariant(value));
}

// Sorts by the column whose heading was clicked. A heading is named after its column with "_t"
// added: "xm_t" sorts by xm, first "xm A", on the next click "xm D", then "xm A" again. A
// different column starts at A.
void w_dxqf::dw_1_clicked(int, const QString &object)
{
    if (!object.endsWith(QLatin1String("_t")))
        return;
    const QString column = object.chopped(2);
    const QString current = m_list->sortText();
    QString criteria = column + QStringLiteral(" A");
    // chopped(2) removes the direction and its blank, and needs at least two characters, hence the
    // size test for a list not sorted yet.
    if (current.size() >= 2 && current.chopped(2) == column)
        criteria = column + (current.endsWith(u'A') ? QStringLiteral(" D") : QStringLiteral(" A"));
    m_list->setSort(criteria);
    m_list->sort();
}

void w_dxqf::find()
{
    core::w_cz::openModal(this);
    // The search window leaves its result in the application state: sx_tj is used as the filter
    // only when sx_cg is 1, otherwise the present filter stays.
    if (app().sx_cg == 1) {
        m_list->setFilter(app().sx_tj);
        m_list->filter();
    }
}

// ---------------------------------------------------------------- sending

QWidget *w_dxqf::control(const QString &name) const { return findChild<QWidget *>(name); }

// The focus is moved after the message box has closed, to the control whose object name the
// refusal carries.
void w_dxqf::refuse(const Refusal &refusal)
{
    platform::messageBox(app().sys_ts, refusal.message, platform::Icon::Information, platform::Buttons::Ok, 1, this);
    if (QWidget *w = control(refusal.focus))
        w->setFocus();
}

// Runs the checks from cheap to costly: run state, right, address, inputs, then the database. No
// request can go out before run->start() on the last line, so each earlier return leaves nothing
// sent.
void w_dxqf::send(NoticeKind kind)
{
    if (m_run && m_run->isRunning())
        return;
    // The right is tested again because the application state may have changed since open().
    if (!maySendSms(app()))
        return;
    if (const QString problem = addressProblem(gatewayAddress()); !problem.isEmpty()) {
        refuse({problem + QStringLiteral("！"), {}});
        return;
    }
    // The inputs are copied once, so the checks, the composer and the key of sent messages work on
    // the same values.
    SendInputs in;
    in.account = sle_zh->text();
    in.password = sle_mm->text();
    in.signature = sle_qm->text();
    in.text = sle_1->text();
    in.participation = cbx_1->isChecked();
    in.shownRows = m_list->rowCount();
    in.examEntry = ddlb_3->currentText();
    if (const auto refusal = checkInputs(kind, in)) {
        refuse(*refusal);
        return;
    }
    const qint64 exam = examNumber(in.examEntry);
    // Fee and arrangement notices need data for the exam. No value means the query failed and the
    // window closes; a count below 1 is refused and the window stays usable.
    if (kind != NoticeKind::FreeText) {
        const auto rows = notifiableRows(sqlca(), kind, exam);
        if (!rows) {
            databaseError();
            return;
        }
        if (*rows < 1) {
            refuse(nothingToNotify(kind));
            return;
        }
    }

    // Rows sent this message before in this window (answered, or perhaps
    // sent): sent again only when the user says so.
    const QString key = sentKey(kind, exam, in.text);
    // Holds row numbers, good for this run only, while m_sent keeps staff numbers, which survive
    // sorting and filtering between runs.
    QSet<int> again;
    const QSet<qint64> sentBefore = m_sent.value(key);
    for (int r = 1; r <= m_list->rowCount(); ++r) {
        if (m_list->itemInteger(r, u"d_x") == 1 && sentBefore.contains(m_list->itemInteger(r, u"xh")))
            again.insert(r);
    }
    // Yes empties the set, so these rows are sent again; No keeps it, and they are skipped. With 5
    // rows ticked and 2 sent before, No leaves 3 to handle and counts 2 as skipped.
    if (!again.isEmpty() && platform::askYesNo(app().sys_ts, resendQuestion(int(again.size())), 2, this))
        again.clear();

    // Kept as members because runFinished() needs them for the closing text after this method has
    // returned.
    m_kind = kind;
    m_examName = examName(in.examEntry);
    const RunValues values = runValues(requestHead(gatewayAddress()), in.account, in.password, in.signature);
    const QString text = in.text;
    const QString name = m_examName;
    SendRun::Composer compose;
    switch (kind) {
    case NoticeKind::FreeText:
        // The composers capture text, exam and name by value, as they are called from the event
        // loop after send() has returned. Capturing `this` holds because the destructor deletes
        // the run first.
        compose = [text](int) { return RowMessage{RowMessage::Send, text}; };
        break;
    case NoticeKind::FeePaid:
        compose = [this, exam, name](int row) {
            return feeNotice(sqlca(), exam, name, m_list->itemInteger(row, u"xh"), m_list->itemText(row, u"xm"));
        };
        break;
    case NoticeKind::Arrangement:
        compose = [this, exam, name, text](int row) {
            return arrangementNotice(sqlca(), exam, name, m_list->itemInteger(row, u"xh"), m_list->itemText(row, u"xm"),
                                     text);
        };
        break;
    }
    // Each message goes to the person and the number the list shows, read
    // again when its turn comes.
    SendRun::Composer composer = [this, compose = std::move(compose)](int row) {
        // A result here takes the place of the notice for this row, and the notice itself is then
        // not composed.
        if (auto stale = staleRecipient(sqlca(), m_list->itemInteger(row, u"xh"), m_list->itemText(row, u"xm"),
                                        m_list->itemText(row, u"jtdh")))
            return *stale;
        return compose(row);
    };
    // A finished run may still be waiting for its deleteLater(). Deleting it now also drops its
    // connections, so the cancel button reaches the new run alone.
    delete m_run.data();
    m_run = new SendRun(*m_list, values, std::move(composer), m_options, this);
    if (!again.isEmpty())
        m_run->setSkip([again](int row) { return again.contains(row); });
    connect(m_run, &SendRun::delivered, this, [this, key](int row, Delivery delivery) {
        // Unknown counts as sent, since the message may have gone out. Failed and NotSent rows are
        // left out, so a later send of the same message takes them without asking. Recording row
        // by row keeps the record right when a run is stopped.
        if (delivery == Delivery::Answered || delivery == Delivery::Unknown)
            m_sent[key].insert(m_list->itemInteger(row, u"xh"));
    });

    // Progress in a window of its own (not a child, which would be disabled
    // with this window): its button stops the run while this window takes no
    // input until the closing message.
    if (!m_progress) {
        m_progress = new QProgressDialog;
        m_progress->setObjectName(QStringLiteral("pd_send"));
        m_progress->setWindowTitle(app().sys_ts);
        m_progress->setCancelButtonText(QStringLiteral("停止发送"));
        m_progress->setWindowModality(Qt::NonModal);
        // The value reaches the maximum while the last row is still being handled. With auto reset
        // or auto close the window would then vanish, and the stop button with it.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        m_progress->setMinimumDuration(0);
    }
    m_progress->setLabelText(QStringLiteral("正在发送短信……"));
    // The maximum is at least 1 because a range of 0 to 0 turns the bar into a busy indicator.
    m_progress->setRange(0, qMax(1, m_list->rowCount()));
    m_progress->setValue(0);
    m_progress->show();
    // Keeps the user from ticking, sorting or filtering during the run, which would shift the row
    // numbers that SendRun, `again` and the delivered handler rely on.
    setEnabled(false);
    SendRun *run = m_run;
    connect(m_progress, &QProgressDialog::canceled, run, &SendRun::stop, Qt::UniqueConnection);
    connect(run, &SendRun::progress, m_progress, [this](int row, int rows) {
        if (m_progress) {
            m_progress->setMaximum(qMax(1, rows));
            m_progress->setValue(qMin(row, rows));
        }
    });
    connect(run, &SendRun::finished, this, &w_dxqf::runFinished);
    // Started after the connections are made, so that a signal emitted from within start() is not
    // lost.
    run->start();
}

// Runs as a slot of the run's own finished signal, so the run is released with deleteLater(); a
// direct delete would destroy the sender while it is emitting.
void w_dxqf::runFinished(RunOutcome outcome)
{
    if (m_progress)
        m_progress->hide();
    // The counts are turned into text first, since the run may be gone once the message box below
    // spins its event loop.
    const QString counts = m_run ? countsText(m_run->counts()) : QString();
    if (m_run)
        m_run->deleteLater();
    switch (outcome) {
    // The window is left disabled here because databaseError() closes it.
    case RunOutcome::DbError:
        databaseError();
        return;
    case RunOutcome::Stopped:
        platform::messageBox(app().sys_ts, QStringLiteral("已停止发送，其余人员的短信没有发送！\n") + counts,
                             platform::Icon::Information, platform::Buttons::Ok, 1, this);
        break;
    case RunOutcome::Completed:
        platform::messageBox(app().sys_ts, closingText(m_kind, m_examName) + u'\n' + counts, platform::Icon::Information,
                             platform::Buttons::Ok, 1, this);
        break;
    }
    // Reached after the closing message was answered, so the list cannot be changed while that box
    // is open.
    setEnabled(true);
}

} // namespace messaging::sms
