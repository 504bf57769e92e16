// The SMS window driven headless on both engines: opening by role, the
// recipient filters, ticking, sorting, the checks of each send kind and the
// sends against a fake gateway on the loopback interface.
#include "FakeGateway.h"

#include "messaging/sms/Gateway.h"
#include "messaging/sms/OneRequest.h"
#include "messaging/sms/w_dxqf.h"
#include "messaging/text/u_morv_md5.h"

#include "core/AppState.h"
#include "core/base/SheetMenu.h"
#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "core/frame/RowColours.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridView.h"
#include "tests/support/EventWaits.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <optional>

using messaging::sms::w_dxqf;
using smstest::FakeGateway;
using smstest::GatewayReply;
using smstest::GatewayRequest;

namespace {

enum class Role { Administrator, Finance, Authority, Unit };

// Acts on the modal find dialog once it is open (the click that opened it is
// still running).
void whenFindOpen(std::function<void(core::w_cz *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto *dlg = qobject_cast<core::w_cz *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dlg);
        }
    });
    poll->start();
}

class SmsTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        core::app().reset();
        core::registerRowColourFunctions();
        platform::Settings::setValue(QString::fromLatin1(messaging::sms::GatewaySetting), gateway.address());
        db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES "
                                 "('430102001', ' 一中 ', '1'), ('430102002', '二中', '1'), ('430102003', '实验小学', '2')"));
        db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '巡考员')"));
        db().exec(QStringLiteral("INSERT INTO t_gzry (xh, xm, xbdm, gzdwdm, jtdh, khh, yhzh) VALUES "
                                 "(1, '张三', '1', '430102001', '13800000001', ' 城东支行 ', ' 6222021234565678 '), "
                                 "(2, '李四', '2', '430102001', ' 13800000002 ', '城西支行', '12'), "
                                 "(3, '王五', '1', '430102002', '13800000003', '城南支行', '1111'), "
                                 "(4, '赵六', '2', '430102002', NULL, NULL, NULL), "
                                 "(5, '孤儿', '1', '999999999', '13800000005', NULL, NULL), "
                                 "(6, '钱七', '1', '430102003', '13800000006', NULL, NULL)"));
        db().exec(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc) VALUES (7, '2021年秋季招聘考试  '), (12, '高考 模拟'), "
                                 "(15, '未审核考试')"));
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (12, '430102002'), (12, '430102001')"));
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, lwfsh) VALUES "
                                 "(12, 1, '430102002', '01', 360, '2'), (12, 2, '430102001', '01', 200, '3'), "
                                 "(12, 3, '430102002', '01', 100, '1'), (15, 1, '430102002', '01', 100, '1')"));
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, gzdwdm) VALUES "
                                 "(7, 6, '01', NULL), (7, 4, '02', '430102002')"));
        ASSERT_TRUE(db().commit());
    }

    void TearDown() override
    {
        delete window.data();
        QCoreApplication::processEvents();
        core::app().reset();
        platform::Settings::remove(QString::fromLatin1(messaging::sms::GatewaySetting));
        DbTest::TearDown();
    }

    void login(Role role)
    {
        auto &a = core::app();
        a.yh_lx = role == Role::Unit ? 2 : 1;
        a.cz_bh = role == Role::Administrator ? QStringLiteral("00")
            : role == Role::Unit              ? QStringLiteral("430102001")
                                              : QStringLiteral("01");
        a.yh_lx_cw = role == Role::Finance ? 1 : 0;
    }

    w_dxqf *open(Role role = Role::Authority)
    {
        login(role);
        window = new w_dxqf;
        window->resize(1200, 800);
        window->show();
        QCoreApplication::processEvents();
        window->setRunOptions({20, 3000});
        return window;
    }

    QList<qint64> shown() const
    {
        QList<qint64> out;
        for (int r = 1; r <= window->list().rowCount(); ++r)
            out << window->list().itemInteger(r, u"xh");
        return out;
    }
    int rowOf(qint64 xh) const
    {
        for (int r = 1; r <= window->list().rowCount(); ++r)
            if (window->list().itemInteger(r, u"xh") == xh)
                return r;
        return 0;
    }
    QString status(qint64 xh) const { return window->list().itemText(rowOf(xh), u"z_t"); }
    void tick(qint64 xh, int on) { window->list().setItem(rowOf(xh), u"d_x", QVariant(on)); }

    static void pick(core::uo_ddlb *list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    static QStringList entries(core::uo_ddlb *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
    void fillAccount(const QString &text = QStringLiteral("通知内容"))
    {
        window->sle_zh->setText(QStringLiteral(" 13912345678 "));
        window->sle_mm->setText(QStringLiteral(" pw1 "));
        window->sle_qm->setText(QStringLiteral("枫屿市考试院"));
        window->sle_1->setText(text);
    }
    void chooseExam(int index)
    {
        if (!window->cbx_1->isChecked())
            window->cbx_1->click();
        pick(window->ddlb_3, index);
    }
    // Presses a send button and waits until the run has ended.
    void sendWith(core::uo_picbutton *button)
    {
        if (button)
            button->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::processEventsUntil([this] { return !window || !window->run() || !window->run()->isRunning(); }))
            << "the run never ended";
        QCoreApplication::processEvents();
    }

    FakeGateway gateway;
    platform::ScriptedMessages messages;
    QPointer<w_dxqf> window;
};

TEST_P(SmsTest, OpensByRole)
{
    struct Case {
        Role role;
        core::SheetMenu menu;
        QList<qint64> rows;
        QStringList units;
    } cases[] = {
        {Role::Administrator, core::SheetMenu::m_ruvo, {1, 2, 3, 4, 6},
         {"--------- 全部", "430102001 一中", "430102002 二中", "430102003 实验小学"}},
        {Role::Finance, core::SheetMenu::m_ruvo_cw, {1, 2, 3, 4, 6}, {}},
        {Role::Authority, core::SheetMenu::m_ruvo_kq, {1, 2, 3, 4, 6}, {}},
        {Role::Unit, core::SheetMenu::m_ruvo_kd, {1, 2}, {"430102001 一中"}},
    };
    for (const Case &c : cases) {
        open(c.role);
        EXPECT_EQ(core::menuOf(window), c.menu);
        EXPECT_EQ(shown(), c.rows);
        if (!c.units.isEmpty()) {
            EXPECT_EQ(entries(window->ddlb_2), c.units);
        }
        for (int r = 1; r <= window->list().rowCount(); ++r) {
            EXPECT_EQ(window->list().itemInteger(r, u"d_x"), 1);
            EXPECT_EQ(window->list().itemText(r, u"z_t"), QStringLiteral("未发送"));
        }
        EXPECT_EQ(window->list().summaryValue(u"n_x").toInteger(), c.rows.size());
        EXPECT_EQ(entries(window->ddlb_3),
                  (QStringList{"0 参加过任意一项考试", "15 未审核考试", "12 高考 模拟", "7 2021年秋季招聘考试"}));
        EXPECT_EQ(entries(window->ddlb_4), QStringList{"--------- 全部"});
        EXPECT_EQ(window->ddlb_5->currentText(), QStringLiteral("00 任意岗位"));
        EXPECT_FALSE(window->ddlb_3->isEnabled());
        EXPECT_EQ(window->str_xh(), QStringLiteral("ok"));
        EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("短信群发管理(目前仅支持乐信短信平台")));
        EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("账号)"))) << "its parenthesis closed";
        delete window.data();
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(SmsTest, FiltersByUnitAndParticipation)
{
    open();
    pick(window->ddlb_2, 2); // 二中, before the box was ever ticked
    EXPECT_EQ(shown(), (QList<qint64>{3, 4}));
    pick(window->ddlb_2, 0);
    tick(1, 0);

    struct Case {
        int exam, site, post;
        QString strXh;
        QList<qint64> rows;
    } cases[] = {
        {0, 0, 0, "ok", {1, 2, 3, 4, 6}},
        {2, 0, 0, "0,1,2,3", {1, 2, 3}},   // exam 12, published rows
        {2, 2, 0, "0,1,3", {1, 3}},        // exam 12 at 二中 (sites by code)
        {3, 0, 0, "0,4,6", {4, 6}},        // exam 7, recommendation rows only
        {0, 0, 1, "0,1,2,3,6", {1, 2, 3, 6}}, // post 01 in any exam, either table
        {1, 0, 0, "0,1", {1}},
        {3, 0, 2, "0,4", {4}},
    };
    window->cbx_1->click();
    for (const Case &c : cases) {
        pick(window->ddlb_3, c.exam);
        if (c.site)
            pick(window->ddlb_4, c.site);
        pick(window->ddlb_5, c.post);
        EXPECT_EQ(window->str_xh(), c.strXh) << c.exam << "/" << c.site << "/" << c.post;
        EXPECT_EQ(shown(), c.rows) << c.exam << "/" << c.site << "/" << c.post;
    }
    pick(window->ddlb_5, 0);
    pick(window->ddlb_3, 2);
    EXPECT_EQ(entries(window->ddlb_4), (QStringList{"--------- 全部", "430102001 一中", "430102002 二中"}));
    pick(window->ddlb_2, 2); // unit and participation together
    EXPECT_EQ(shown(), (QList<qint64>{3}));

    window->cbx_1->click(); // unticked: the unit alone again
    EXPECT_FALSE(window->ddlb_3->isEnabled());
    EXPECT_EQ(window->str_xh(), QStringLiteral("ok"));
    EXPECT_EQ(shown(), (QList<qint64>{3, 4}));
    pick(window->ddlb_2, 0);
    EXPECT_EQ(window->list().itemInteger(rowOf(1), u"d_x"), 0); // the tick survived the filters
}

TEST_P(SmsTest, TicksSortsAndFinds)
{
    open();
    pick(window->ddlb_2, 1); // 一中: rows 1, 2
    window->uo_clean->click();
    QCoreApplication::processEvents();
    pick(window->ddlb_2, 0);
    EXPECT_EQ(window->list().summaryValue(u"n_x").toInteger(), 3);
    window->uo_all->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->list().summaryValue(u"n_x").toInteger(), 5);

    tick(3, 0);
    struct Click {
        const char *object;
        QString sort;
        qint64 first;
    } clicks[] = {
        {"xm_t", "xm A", -1}, {"xm_t", "xm D", -1}, {"xm_t", "xm A", -1},
        {"xh_t", "xh A", 1},  {"xh_t", "xh D", 6},  {"d_x_t", "d_x A", 3}, {"xm", "d_x A", 3},
    };
    for (const Click &c : clicks) {
        emit window->dw_1->clicked(1, QString::fromLatin1(c.object));
        EXPECT_EQ(window->list().sortText(), c.sort) << c.object;
        if (c.first > 0) {
            EXPECT_EQ(window->list().itemInteger(1, u"xh"), c.first) << c.object;
        }
    }

    // Find: closing the dialog changes nothing; a search replaces the filter.
    whenFindOpen([](core::w_cz *dlg) { dlg->uo_2->click(); });
    window->uo_cz->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->list().rowCount(), 5);
    whenFindOpen([](core::w_cz *dlg) {
        dlg->sle_1->setText(QStringLiteral("王"));
        dlg->uo_1->click();
    });
    window->uo_cz->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), (QList<qint64>{3}));
}

TEST_P(SmsTest, ChecksBeforeSending)
{
    struct Case {
        const char *button;
        QString zh, mm, qm, text;
        bool box;
        int exam;
        QString message, focus;
    } cases[] = {
        {"uo_qf", "  ", "", "", "", false, 0, "请输入在乐信短信平台上注册时的手机号或邮箱！", "sle_zh"},
        {"uo_qf", "a", " ", "", "", false, 0, "请输入乐信短信平台账号的密码！", "sle_mm"},
        {"uo_qf", "a", "p", " ", "", false, 0, "请输入经乐信网官方审核通过的签名(如：栖峦市招生考试局)！", "sle_qm"},
        {"uo_qf", "a", "p", "s", "  ", false, 0, "请输入短信内容！", "sle_1"},
        {"uo_4", "a", "p", " ", "", false, 0, "请输入经乐信网官方审核通过的签名(如：枫屿市考试院)！", "sle_qm"},
        {"uo_4", "a", "p", "s", "", false, 0, "没有选中“根据参加考试工作情况筛选”不能发送劳务费发放通知短信！", "cbx_1"},
        {"uo_dp", "a", "p", "s", "", false, 0, "没有选中“根据参加考试工作情况筛选”不能发送考试调配结果通知短信！", "cbx_1"},
        {"uo_4", "a", "p", "s", "", true, 0, "没有选定具体的考试任务，不能发送劳务费发放通知短信！", "dw_1"},
        {"uo_dp", "a", "p", "s", "", true, 0, "没有选定具体的考试任务，不能发送考试调配结果通知短信！", "dw_1"},
        {"uo_4", "a", "p", "s", "", true, 1, "选定考试任务的劳务费未经考试组织管理机构审核，不能发送劳务费发放的通知短信！", "dw_1"},
        {"uo_dp", "a", "p", "s", "", true, 3, "选定的考试任务还没有完成调配工作，不能发送考试调配结果通知短信！", "dw_1"},
    };
    open();
    window->activateWindow();
    for (const Case &c : cases) {
        messages.clear();
        window->sle_zh->setText(c.zh);
        window->sle_mm->setText(c.mm);
        window->sle_qm->setText(c.qm);
        window->sle_1->setText(c.text);
        if (window->cbx_1->isChecked() != c.box)
            window->cbx_1->click();
        if (c.box)
            pick(window->ddlb_3, c.exam);
        window->findChild<core::uo_picbutton *>(QString::fromLatin1(c.button))->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.shown().size(), 1u) << c.button << " " << c.message.toStdString();
        EXPECT_EQ(messages.last()->text, c.message);
        EXPECT_EQ(messages.last()->title, core::app().sys_ts);
        QWidget *focus = QApplication::focusWidget();
        const QString focused = !focus ? QString() : window->dw_1->isAncestorOf(focus) ? QStringLiteral("dw_1") : focus->objectName();
        EXPECT_EQ(focused, c.focus) << c.message.toStdString();
        EXPECT_TRUE(window->isEnabled());
    }
    // A list that shows nobody.
    messages.clear();
    fillAccount();
    window->list().setFilter(QStringLiteral("xh=99"));
    window->list().filter();
    window->uo_qf->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{"没有接收短信的人员！"});
    // No gateway address set: nothing goes anywhere.
    window->list().setFilter(QString());
    window->list().filter();
    platform::Settings::remove(QString::fromLatin1(messaging::sms::GatewaySetting));
    messages.clear();
    window->uo_qf->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{"没有设置短信平台的地址（设置项 sms_gateway），无法发送短信！"});
    EXPECT_TRUE(gateway.requests.empty());
}

// The red line under the account says what is wrong with the gateway: none
// set, or one that sends in clear; nothing for an https gateway.
TEST_P(SmsTest, GatewayWarningSaysWhatIsWrong)
{
    const struct {
        QString address, warning;
    } cases[] = {
        {"", "注意：没有设置短信平台的地址（设置项 sms_gateway），无法发送短信。"},
        {"http://gw.example", "注意：短信平台地址不是https地址，账号和密码摘要将不加密地在网络上传送。"},
        {"https://gw.example", ""},
    };
    const QString setting = QString::fromLatin1(messaging::sms::GatewaySetting);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        if (c.address.isEmpty())
            platform::Settings::remove(setting);
        else
            platform::Settings::setValue(setting, c.address);
        delete window.data();
        open();
        EXPECT_EQ(window->st_http->isVisible(), !c.warning.isEmpty());
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(window->st_http->text(), c.warning);
        }
    }
}

TEST_P(SmsTest, FreeTextGoesToEveryTickedShownRow)
{
    open();
    pick(window->ddlb_2, 0);
    tick(3, 0);
    fillAccount(QStringLiteral("明天８点开会&带#笔=100%+1， 谢谢！"));
    sendWith(window->uo_qf);

    ASSERT_EQ(gateway.requests.size(), 3u); // rows 1, 2, 6; row 3 unticked, row 4 has no phone
    QString md5;
    messaging::u_morv_md5().uf_md5string(QStringLiteral(" pw1 "), md5);
    QStringList phones;
    for (const GatewayRequest &r : gateway.requests) {
        EXPECT_TRUE(r.target.startsWith(QStringLiteral("/sdk/send?accName=13912345678&accPwd=") + md5));
        EXPECT_TRUE(r.target.endsWith(QStringLiteral("%E3%80%91&dataType=string"), Qt::CaseInsensitive));
        EXPECT_EQ(r.value(QStringLiteral("accName")), QStringLiteral("13912345678"));
        EXPECT_EQ(r.value(QStringLiteral("content")), QStringLiteral("明天8点开会&带#笔=100%+1, 谢谢!【枫屿市考试院】"));
        EXPECT_EQ(r.value(QStringLiteral("dataType")), QStringLiteral("string"));
        EXPECT_EQ(r.query.queryItems().size(), 5);
        phones << r.value(QStringLiteral("aimcodes"));
    }
    EXPECT_EQ(phones, (QStringList{"13800000001", "13800000002", "13800000006"}));
    EXPECT_EQ(status(1), QStringLiteral("R13800000001"));
    EXPECT_EQ(status(2), QStringLiteral("R13800000002"));
    EXPECT_EQ(status(3), QStringLiteral("未发送"));
    EXPECT_EQ(status(4), QStringLiteral("没有手机号码，未发送！"));
    EXPECT_EQ(status(6), QStringLiteral("R13800000006"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复3条，发送失败0条，未收到短信平台答复(可能已发送)0条，未发送1条。")});
    EXPECT_TRUE(window->isEnabled());

    // A second press asks before it sends again to the rows sent before:
    // "no" leaves them out, "yes" sends to them again.
    messages.clear();
    messages.answerNo();
    sendWith(window->uo_qf);
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.shown()[0].text, messaging::sms::resendQuestion(3));
    EXPECT_EQ(gateway.requests.size(), 3u);
    EXPECT_EQ(status(1), QStringLiteral("R13800000001"));
    // The rows left out are counted.
    EXPECT_EQ(messages.last()->text, QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复0条，发送失败0条，未收到短信平台答复(可能已发送)0条，未发送1条，已发送过、本次未再发送3条。"));
    messages.clear();
    messages.answerYes();
    sendWith(window->uo_qf);
    EXPECT_EQ(gateway.requests.size(), 6u);
}

TEST_P(SmsTest, RequestsKeepTheirSpacing)
{
    open();
    window->setRunOptions({}); // the production spacing
    pick(window->ddlb_2, 1);   // rows 1 and 2
    fillAccount();
    // The second request starts a full spacing after the first, which starts
    // after the press (measured from the press: the first request's arrival
    // also carries the connection's set-up).
    const qint64 pressed = gateway.nowMs();
    sendWith(window->uo_qf);
    ASSERT_EQ(gateway.requests.size(), 2u);
    EXPECT_GE(gateway.requests[1].atMs - pressed, 1000);
    EXPECT_EQ(status(2), QStringLiteral("R13800000002"));
}

// A gateway's reply is read only as far as a reply can go: a longer one
// fails its row, and the rest of the run goes on.
TEST_P(SmsTest, OverlongReplyFailsItsRow)
{
    open();
    gateway.respond = [](const GatewayRequest &r) {
        const QString phone = r.value(QStringLiteral("aimcodes"));
        if (phone == QLatin1String("13800000001"))
            return GatewayReply{0, false, "R1;" + QByteArray(8 << 20, 'x')};
        if (phone == QLatin1String("13800000002"))
            return GatewayReply{0, false, "R2;" + QByteArray(messaging::sms::MostReplyBytes, 'y')};
        return GatewayReply{0, false, "R" + phone.toUtf8() + ";ok"};
    };
    fillAccount();
    sendWith(window->uo_qf);
    // The gateway had the requests: what it did with them is not known.
    EXPECT_EQ(status(1), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(2), QStringLiteral("未收到短信平台答复，可能已发送")) << "head and body together beyond the limit";
    EXPECT_EQ(status(3), QStringLiteral("R13800000003"));
    EXPECT_EQ(status(6), QStringLiteral("R13800000006"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复2条，发送失败0条，未收到短信平台答复(可能已发送)2条，未发送1条。")});
}

// A gateway address that is no http or https address with a host is
// refused before anything is sent, saying what is wrong with the setting;
// the red line under the account says so as soon as the window opens.
TEST_P(SmsTest, MalformedGatewayAddressIsRefusedBeforeSending)
{
    const QString setting = QString::fromLatin1(messaging::sms::GatewaySetting);
    const int port = QUrl(gateway.address()).port();
    for (const QString &address : {QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("ftp://127.0.0.1:%1").arg(port),
                                   QStringLiteral("localhost:%1").arg(port), QStringLiteral("https://:%1").arg(port),
                                   QStringLiteral("短信平台𠮷")}) {
        SCOPED_TRACE(address.toStdString());
        platform::Settings::setValue(setting, address);
        delete window.data();
        open();
        const QString problem = QStringLiteral("短信平台的地址“%1”（设置项 sms_gateway）不是以 http:// 或 https:// 开头、带主机名的地址"
                                               "（应如 https://sms.example.com 或 http://192.168.1.10:8080），无法发送短信")
                                    .arg(address);
        EXPECT_TRUE(window->st_http->isVisible());
        EXPECT_EQ(window->st_http->text(), QStringLiteral("注意：") + problem + QStringLiteral("。"));
        messages.clear();
        fillAccount();
        sendWith(window->uo_qf);
        EXPECT_EQ(messages.texts(), QStringList{problem + QStringLiteral("！")});
        EXPECT_TRUE(gateway.requests.empty());
        EXPECT_NE(status(1), QStringLiteral("发送失败"));
    }
}

// A request the gateway took and did not answer in time may have been sent:
// its row says so, and a late reply is never credited.
TEST_P(SmsTest, AnUnansweredRequestIsNotKnownAndALateReplyIsNeverCredited)
{
    open();
    // A time limit the answered requests are well within, however busy the
    // machine; the late reply comes at twice the limit.
    window->setRunOptions({20, 2000});
    gateway.respond = [](const GatewayRequest &r) {
        const QString phone = r.value(QStringLiteral("aimcodes"));
        if (phone == QLatin1String("13800000001"))
            return GatewayReply{0, true, {}};                // never answers
        if (phone == QLatin1String("13800000002"))
            return GatewayReply{4000, false, "LATE;x"};     // answers after the timeout
        return GatewayReply{0, false, "R" + phone.toUtf8() + ";ok"};
    };
    fillAccount();
    sendWith(window->uo_qf);
    EXPECT_EQ(status(1), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(2), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(3), QStringLiteral("R13800000003"));
    EXPECT_EQ(status(6), QStringLiteral("R13800000006"));
    // The late reply's time comes (rows 2, 3 and 6 are answered or due) and
    // changes nothing.
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return gateway.repliesDue == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(3), QStringLiteral("R13800000003"));
    EXPECT_EQ(status(2), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复2条，发送失败0条，未收到短信平台答复(可能已发送)2条，未发送1条。")});
}

// A gateway that drops the connection before replying may have sent the
// message: the request is never sent again, and the row says it is not known.
TEST_P(SmsTest, DroppedConnectionIsNeverSentAgain)
{
    open();
    gateway.respond = [](const GatewayRequest &r) {
        const QString phone = r.value(QStringLiteral("aimcodes"));
        if (phone == QLatin1String("13800000001"))
            return GatewayReply{0, false, {}, true};  // drops at once
        if (phone == QLatin1String("13800000002"))
            return GatewayReply{50, false, {}, true}; // drops a little later
        return GatewayReply{0, false, "R" + phone.toUtf8() + ";ok"};
    };
    fillAccount();
    sendWith(window->uo_qf);
    QElapsedTimer t; // time for any re-sent request to arrive
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (const char *phone : {"13800000001", "13800000002", "13800000003", "13800000006"})
        EXPECT_EQ(gateway.requestsFor(QString::fromLatin1(phone)), 1) << phone;
    EXPECT_EQ(status(1), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(2), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(3), QStringLiteral("R13800000003"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复2条，发送失败0条，未收到短信平台答复(可能已发送)2条，未发送1条。")});
}

// The time limit bounds the whole request: a reply that trickles in, each
// byte well within the limit, is cut off once the limit is over, and the
// row is not known (the gateway had it and began to answer).
TEST_P(SmsTest, TricklingReplyIsCutOffAtTheTimeLimit)
{
    open();
    window->setRunOptions({20, 2000});
    gateway.respond = [](const GatewayRequest &r) {
        const QString phone = r.value(QStringLiteral("aimcodes"));
        if (phone == QLatin1String("13800000001"))
            return GatewayReply{0, false, "SLOW-REPLY;x", false, 500}; // 12 bytes, 6 s
        return GatewayReply{0, false, "R" + phone.toUtf8() + ";ok"};
    };
    fillAccount();
    sendWith(window->uo_qf);
    EXPECT_EQ(status(1), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(gateway.requestsFor(QStringLiteral("13800000001")), 1);
    EXPECT_EQ(status(2), QStringLiteral("R13800000002"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复3条，发送失败0条，未收到短信平台答复(可能已发送)1条，未发送1条。")});
}

// 停止发送 cuts off the request under way: the run ends at once, that row
// perhaps sent (the gateway had it), no other row sent.
TEST_P(SmsTest, StopCutsOffTheRequestUnderWay)
{
    open();
    window->setRunOptions({20, 30000});
    gateway.respond = [](const GatewayRequest &) { return GatewayReply{0, true, {}}; };
    fillAccount();
    window->uo_qf->click();
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return !gateway.requests.empty(); }));
    ASSERT_EQ(gateway.requests.size(), 1u);
    ASSERT_TRUE(window->progressDialog());
    window->progressDialog()->findChild<QPushButton *>()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->run() && window->run()->isRunning()) << "the run waits for the gateway";
    sendWith(nullptr);
    EXPECT_EQ(gateway.requests.size(), 1u);
    EXPECT_EQ(status(1), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(2), QStringLiteral("未发送"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("已停止发送，其余人员的短信没有发送！") + QStringLiteral("\n短信平台已答复0条，发送失败0条，未收到短信平台答复(可能已发送)1条。")});
    EXPECT_TRUE(window->isEnabled());
}

// The notice says the fee was transferred: it goes to paid fees only; an
// audited fee not yet paid is marked, and is notified once it is paid.
TEST_P(SmsTest, FeePaidNoticeGoesOnlyToPaidFees)
{
    open();
    fillAccount();
    chooseExam(2); // 12 高考 模拟
    sendWith(window->uo_4);
    ASSERT_EQ(gateway.requests.size(), 1u);
    EXPECT_EQ(gateway.requests[0].value(QStringLiteral("content")),
              QStringLiteral("李四同志,高考 模拟的劳务费(200元,含税)已转账到您城西支行尾号为12的银行账户,请注意查收.【枫屿市考试院】"));
    EXPECT_EQ(status(1), QStringLiteral("劳务费已审核但尚未转账，未发送！"));
    EXPECT_EQ(status(2), QStringLiteral("R13800000002"));
    EXPECT_EQ(status(3), QStringLiteral("没有发放劳务费的记录！")); // submitted, not audited
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("高考 模拟劳务费发放通知短信已群发完成！") + QStringLiteral("\n短信平台已答复1条，发送失败0条，未收到短信平台答复(可能已发送)0条，未发送2条。")});
    EXPECT_TRUE(window->isEnabled());

    // Paid since: the next press notifies him, and leaves out 李四, who has
    // been notified already, when the user says so.
    db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = '3' WHERE ks_id = 12 AND xh = 1"));
    ASSERT_TRUE(db().commit());
    messages.clear();
    messages.answerNo();
    sendWith(window->uo_4);
    ASSERT_EQ(gateway.requests.size(), 2u);
    EXPECT_EQ(gateway.requests[1].value(QStringLiteral("content")),
              QStringLiteral("张三同志,高考 模拟的劳务费(360元,含税)已转账到您城东支行尾号为5678的银行账户,请注意查收.【枫屿市考试院】"));
    EXPECT_EQ(gateway.requestsFor(QStringLiteral("13800000002")), 1);
}

// The list was read when the window opened; another client then changes a
// person's phone or name. Nothing goes to a number the list no longer shows.
TEST_P(SmsTest, ARecipientChangedMeanwhileGetsNothing)
{
    struct Case {
        const char *what;
        bool feeNotice;
        const char *sql;
        qint64 xh;
        const char *shownPhone;
        size_t requests; // to the others
    };
    const Case cases[] = {
        {"fee notice, phone changed", true, "UPDATE t_gzry SET jtdh = '13900000009' WHERE xh = 2", 2, "13800000002", 0},
        {"free text, phone changed", false, "UPDATE t_gzry SET jtdh = '13900000009' WHERE xh = 2", 2, "13800000002", 3},
        {"free text, another name", false, "UPDATE t_gzry SET xm = '钱七七' WHERE xh = 6", 6, "13800000006", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        delete window.data();
        gateway.requests.clear();
        messages.clear();
        db().exec(QStringLiteral("UPDATE t_gzry SET jtdh = '13800000002' WHERE xh = 2"));
        db().exec(QStringLiteral("UPDATE t_gzry SET xm = '钱七' WHERE xh = 6"));
        ASSERT_TRUE(db().commit());
        open();
        fillAccount();
        if (c.feeNotice)
            chooseExam(2);
        {
            db::Sqlca other(QStringLiteral("other_client"));
            ASSERT_TRUE(other.connect(db().settings()));
            ASSERT_TRUE(testsupport::Writes::once(other, QString::fromUtf8(c.sql)));
            other.disconnect();
        }
        sendWith(c.feeNotice ? window->uo_4 : window->uo_qf);
        EXPECT_EQ(status(c.xh), QStringLiteral("姓名或手机号码已被其他用户修改或删除，未发送，请刷新后再试！"));
        EXPECT_EQ(gateway.requestsFor(QStringLiteral("13900000009")), 0);
        EXPECT_EQ(gateway.requestsFor(QString::fromLatin1(c.shownPhone)), 0);
        EXPECT_EQ(gateway.requests.size(), c.requests) << "the others are sent";
    }
}

TEST_P(SmsTest, ArrangementNoticeNamesSiteAndPost)
{
    open();
    fillAccount(QStringLiteral(" 请准时到岗 "));
    chooseExam(2);
    pick(window->ddlb_5, 0);
    tick(2, 0);
    sendWith(window->uo_dp);
    ASSERT_EQ(gateway.requests.size(), 2u);
    EXPECT_EQ(gateway.requests[0].value(QStringLiteral("content")),
              QStringLiteral("张三同志,高考 模拟期间,安排您到二中考点担任监考员.请准时到岗【枫屿市考试院】"));
    EXPECT_EQ(status(2), QStringLiteral("未发送"));
    EXPECT_EQ(status(3), QStringLiteral("R13800000003"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("高考 模拟调配结果通知短信已群发完成！") + QStringLiteral("\n短信平台已答复2条，发送失败0条，未收到短信平台答复(可能已发送)0条。")});

    // Exam 7's people stand in the list by recommendation only.
    messages.clear();
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (7, 3, '430102002', '01')"));
    db().commit();
    chooseExam(3);
    sendWith(window->uo_dp);
    EXPECT_EQ(status(6), QStringLiteral("没有查到调配结果！"));
    EXPECT_EQ(status(4), QStringLiteral("没有查到调配结果！"));
}

TEST_P(SmsTest, DatabaseErrorDuringARunClosesTheWindow)
{
    open();
    fillAccount();
    chooseExam(2);
    db().exec(QStringLiteral("DROP TABLE t_gzgw")); // the lookup of each row now fails
    db().commit();
    sendWith(window->uo_dp);
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    EXPECT_TRUE(gateway.requests.empty());
    EXPECT_TRUE(!window || !window->isVisible());
}

TEST_P(SmsTest, SendingCanBeStoppedBetweenMessages)
{
    open();
    // A spacing and a time limit no machine gets through: once the first
    // reply is in, the run waits for the next start, the stage the stop is
    // meant for, and stays there.
    window->setRunOptions({600000, 600000});
    fillAccount();
    window->uo_qf->click(); // the press goes through the event loop
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return window->run() != nullptr; }));
    const QPointer<messaging::sms::SendRun> run = window->run();
    std::optional<messaging::sms::RunOutcome> outcome;
    QObject::connect(run, &messaging::sms::SendRun::finished, [&](messaging::sms::RunOutcome o) { outcome = o; });
    // The first reply is in (the run writes it into its row as it reads it).
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return status(1) == QLatin1String("R13800000001"); }));
    ASSERT_EQ(run->requestsSent(), 1);
    ASSERT_TRUE(run->isRunning());
    ASSERT_TRUE(window->progressDialog());
    window->progressDialog()->findChild<QPushButton *>()->click();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return outcome.has_value() && !window->run(); }));
    EXPECT_EQ(*outcome, messaging::sms::RunOutcome::Stopped);
    EXPECT_EQ(gateway.requests.size(), 1u);
    EXPECT_EQ(status(2), QStringLiteral("未发送"));
    EXPECT_EQ(status(6), QStringLiteral("未发送"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("已停止发送，其余人员的短信没有发送！") + QStringLiteral("\n短信平台已答复1条，发送失败0条，未收到短信平台答复(可能已发送)0条。")});
    EXPECT_TRUE(window->isEnabled());
}

// A request the gateway began to answer ("200 OK" and its headers) and that
// was then cut, by a drop or by the time limit, is not known, never failed:
// the next press asks before it goes to those rows again, and "否" leaves
// them out, counted.
TEST_P(SmsTest, AReplyCutAfterItsHeadIsNotKnownAndAskedBeforeSendingAgain)
{
    open();
    window->setRunOptions({20, 2000});
    gateway.respond = [](const GatewayRequest &r) {
        const QString phone = r.value(QStringLiteral("aimcodes"));
        GatewayReply reply{0, false, "R" + phone.toUtf8() + ";ok"};
        if (phone == QLatin1String("13800000001"))
            reply.cutAfterHead = true;
        if (phone == QLatin1String("13800000002"))
            reply.trickleMs = 600000; // the head, then nothing until the limit
        return reply;
    };
    fillAccount();
    sendWith(window->uo_qf);
    EXPECT_EQ(status(1), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(2), QStringLiteral("未收到短信平台答复，可能已发送"));
    EXPECT_EQ(status(3), QStringLiteral("R13800000003"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复2条，发送失败0条，未收到短信平台答复(可能已发送)2条，未发送1条。")});

    messages.clear();
    messages.answerNo();
    sendWith(window->uo_qf);
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("勾选的人员中有4人已经发送过这类短信"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(messages.texts()[1], QStringLiteral("短信群发完成！") + QStringLiteral("\n短信平台已答复0条，发送失败0条，未收到短信平台答复(可能已发送)0条，未发送1条，已发送过、本次未再发送4条。"));
    for (const char *phone : {"13800000001", "13800000002", "13800000003", "13800000006"})
        EXPECT_EQ(gateway.requestsFor(QString::fromLatin1(phone)), 1) << phone;
}

// "Sent before" is the same message: the same kind about the same exam with
// the same text. Another exam's notice, or another text, goes without a
// question; the same one again is asked about.
TEST_P(SmsTest, SentBeforeIsRememberedByMessageNotByKind)
{
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, lwfsh) VALUES (15, 2, '430102001', '01', 50, '3')"));
    ASSERT_TRUE(db().commit());
    open();
    fillAccount();
    chooseExam(2); // 12 高考 模拟
    sendWith(window->uo_4);
    ASSERT_EQ(gateway.requestsFor(QStringLiteral("13800000002")), 1);

    messages.clear();
    chooseExam(1); // 15 未审核考试: never notified
    ASSERT_TRUE(window->ddlb_3->currentText().startsWith(QStringLiteral("15 ")));
    sendWith(window->uo_4);
    EXPECT_EQ(gateway.requestsFor(QStringLiteral("13800000002")), 2);
    EXPECT_TRUE(gateway.requests.back().value(QStringLiteral("content")).contains(QStringLiteral("未审核考试的劳务费(50元")));
    ASSERT_EQ(messages.texts().size(), 1) << "no question";
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("未审核考试劳务费发放通知短信已群发完成！")));

    // Free texts: another text is another message.
    window->cbx_1->click();
    ASSERT_FALSE(window->cbx_1->isChecked());
    messages.clear();
    fillAccount(QStringLiteral("通知一"));
    sendWith(window->uo_qf);
    fillAccount(QStringLiteral("通知二"));
    sendWith(window->uo_qf);
    ASSERT_EQ(messages.texts().size(), 2) << "no question";
    EXPECT_EQ(gateway.requestsFor(QStringLiteral("13800000006")), 2);
    messages.clear();
    messages.answerNo();
    fillAccount(QStringLiteral("通知一"));
    sendWith(window->uo_qf);
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("勾选的人员中有4人")));
    EXPECT_EQ(gateway.requestsFor(QStringLiteral("13800000006")), 2);
}

// Phones go to the gateway as ASCII digits, whatever forms the register
// holds; a text that is still no mobile number is marked and not sent.
TEST_P(SmsTest, PhonesAreSentAsAsciiDigitsOrMarked)
{
    db().exec(QStringLiteral("UPDATE t_gzry SET jtdh = ? WHERE xh = 3"), {QStringLiteral("\u3000＋８６ １３８００００-０００３")});
    db().exec(QStringLiteral("UPDATE t_gzry SET jtdh = '0731-84561234' WHERE xh = 6"));
    ASSERT_TRUE(db().commit());
    open();
    fillAccount();
    sendWith(window->uo_qf);
    EXPECT_EQ(gateway.requestsFor(QStringLiteral("13800000003")), 1);
    EXPECT_EQ(status(3), QStringLiteral("R13800000003"));
    EXPECT_EQ(status(6), QStringLiteral("号码格式不对，未发送"));
    EXPECT_EQ(gateway.requests.size(), 3u);
    for (const GatewayRequest &r : gateway.requests)
        EXPECT_EQ(r.value(QStringLiteral("aimcodes")).size(), 11) << r.target.toStdString();
}

RUVO_DB_TEST_SUITE(SmsTest);

TEST(SmsGateway, PhonesAsTheGatewayTakesThem)
{
    using messaging::sms::sendablePhone;
    const struct {
        QString stored;
        QString sent;
    } cases[] = {
        {QStringLiteral("13800000001"), QStringLiteral("13800000001")},
        {QStringLiteral(" 138 0000 0001 "), QStringLiteral("13800000001")},
        {QStringLiteral("１３８００００００01"), QStringLiteral("13800000001")},
        {QStringLiteral("\u3000138-0000-0001"), QStringLiteral("13800000001")},
        {QStringLiteral("+8613800000001"), QStringLiteral("13800000001")},
        {QStringLiteral("＋８６13800000001"), QStringLiteral("13800000001")},
        {QStringLiteral("008613800000001"), QStringLiteral("13800000001")},
        {QStringLiteral("1380000000"), QString()},
        {QStringLiteral("138000000012"), QString()},
        {QStringLiteral("0731-84561234"), QString()},
        {QStringLiteral("23800000001"), QString()},
        {QStringLiteral("1380000000a"), QString()},
        {QStringLiteral("13800000001\U00020000"), QString()},
        {QStringLiteral("\u3000"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sendablePhone(c.stored), c.sent) << c.stored.toStdString();
}

TEST(SmsGateway, RequestAndReply)
{
    using namespace messaging::sms;
    const RunValues run = runValues(requestHead(QStringLiteral("http://gw.example")), QStringLiteral(" a b@c "),
                                    QStringLiteral("x"), QStringLiteral("考试院"));
    EXPECT_EQ(requestUrl(run, QStringLiteral(" 138 "), QStringLiteral("Ａ&=")),
              QStringLiteral("http://gw.example/sdk/send?accName=a%20b%40c&accPwd=9DD4E461268C8034F5C8564E155C67A6"
                             "&aimcodes=138&content=A%26%3D%e3%80%90%E8%80%83%E8%AF%95%E9%99%A2%e3%80%91&dataType=string"));
    struct Case {
        QByteArray body;
        QString status;
    } cases[] = {{"0;ok", "0"}, {"abc;def;g", "abc"}, {"-3", "-3"}, {" 12 ;x", "12"}, {"", "发送失败"},
                 {"\xe5\xb7\xb2\xe5\x8f\x91\xe9\x80\x81;ok", "已发送"},   // UTF-8
                 {"\xd2\xd1\xb7\xa2\xcb\xcd;ok", "已发送"}};                   // GBK, no charset named
    for (const Case &c : cases)
        EXPECT_EQ(statusFromReply(c.body), c.status) << c.body.constData();
    EXPECT_TRUE(isPlainHttp(QStringLiteral("http://x")));
    EXPECT_FALSE(isPlainHttp(QStringLiteral("HTTPS://x")));
}

} // namespace
