// The exam authority's record w_xskq and its users w_xskq_gly: read-only for
// everyone but the administrator, the rules, the counts, a new user taking
// the database's defaults, a changed code keeping the password, and the six
// register windows opening by class name as sheets of the frame.
#include "WindowFixture.h"
#include "tests/support/HeldWrites.h"

#include "registers/RegisterWindows.h"
#include "registers/authority/AuthorityGrids.h"
#include "registers/authority/w_xskq.h"

#include "core/registry/WindowRegistry.h"

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace regtest;
using registers::w_xskq;
using registers::w_xskq_gly;

namespace {

// Checks two windows over the exam authority's data, the record in t_xskq and its users in
// t_xskq_gly. The fixture stores one record and two users; the tests then type into grid cells,
// where a rule is applied at once, and save with cb_2 or directly with saveAuthorityGrid. The
// outcome is judged by the last message and by the stored row, read back with SQL. The last test
// leaves the data aside and opens windows through the shared registry.
class AuthorityWindowTest : public WindowTest {
protected:
    // The base class must run first, since the rows are written through its connection. They are
    // committed so that other connections can see them.
    void SetUp() override
    {
        WindowTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc, kq_lxdh) VALUES ('990102', '青柳区', '0731-1')"));
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, ry_password) VALUES ('00', '系统管理员', '1', 'H0'), "
                                 "('01', '高考科', '1', 'H1')"));
        db().commit();
    }
};

// Another client holds the rows (on SQLite the database) a little longer
// than the bound, then lets go: the saves of the record and of the users end
// busy, store nothing, leave the connection idle, and the next save is stored.
TEST_P(AuthorityWindowTest, SavesHeldJustPastTheBoundEndBusyAndTheNextSaveIsStored)
{
    login(Role::Administrator);
    const core::AppState app = core::app();
    auto *record = openWindow<w_xskq>();
    ASSERT_TRUE(type(record, 1, "kqmc", QStringLiteral("青柳新区")));
    auto *users = openWindow<w_xskq_gly>();
    const int row = users->grid()->find(QStringLiteral("dm='01'"), 1, users->grid()->rowCount());
    ASSERT_GT(row, 0);
    ASSERT_TRUE(type(users, row, "mc", QStringLiteral("招考科")));
    // Each case pairs a statement that holds the rows while setting a column to itself, so that no
    // value changes, with the save that has to wait for them.
    testsupport::expectEachHeldPastTheBoundEndsBusy(
        db(), sqlca(),
        {
            {"authority record", testsupport::holdingRows(QStringLiteral("UPDATE t_xskq SET kqmc = kqmc")),
             [&] { return testsupport::told(registers::saveAuthorityGrid(*record->grid(), app), sqlca()); }},
            {"authority users", testsupport::holdingRows(QStringLiteral("UPDATE t_xskq_gly SET mc = mc WHERE dm = '01'")),
             [&] { return testsupport::told(registers::saveAuthorityGrid(*users->grid(), app), sqlca()); }},
        });
    record->set_x_g(0);
    users->set_x_g(0);
}

TEST_P(AuthorityWindowTest, OnlyTheAdministratorChangesThem)
{
    for (Role role : {Role::Authority, Role::Unit}) {
        login(role);
        auto *record = openWindow<w_xskq>();
        EXPECT_FALSE(record->grid()->isEditable(1, 1));
        auto *users = openWindow<w_xskq_gly>();
        EXPECT_FALSE(users->grid()->isEditable(1, 1));
        EXPECT_FALSE(users->cb_1->isEnabled());
        EXPECT_FALSE(users->cb_3->isEnabled());
        // setItem writes past the read-only state of the cell, and x_g is set by hand, so the
        // press reaches the save with a changed row. The refusal must therefore come from the save
        // itself and not from the disabled controls.
        users->grid()->setItem(1, u"mc", QVariant(QStringLiteral("改名")));
        users->set_x_g(1);
        press(users->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("只有系统管理员才能修改考试管理机构的信息！"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT mc FROM t_xskq_gly WHERE dm = '01'")).toString(), QStringLiteral("高考科"));
    }
    login(Role::Administrator);
    auto *record = openWindow<w_xskq>();
    EXPECT_TRUE(record->grid()->isEditable(1, 1));
    EXPECT_FALSE(record->cb_1->isVisible());
    EXPECT_FALSE(record->cb_3->isVisible());
    auto *users = openWindow<w_xskq_gly>();
    EXPECT_TRUE(users->cb_1->isEnabled());
    EXPECT_TRUE(users->cb_3->isEnabled());
}

TEST_P(AuthorityWindowTest, TheRecordWithItsRulesAndCounts)
{
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, xbdm, cjks, ms) VALUES ('甲', '430102001', '1', '1', '0'), "
                             "('乙', '430102002', '2', '0', '1'), ('无单位', '999999999', '1', '1', '1')"));
    db().commit();
    login(Role::Administrator);
    auto *w = openWindow<w_xskq>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("考试管理机构信息"));
    ASSERT_EQ(w->grid()->rowCount(), 1);
    struct Count {
        const char *column;
        qint64 value;
    };
    // The third person belongs to unit 999999999, which the register does not have, and is left
    // out: rs is 2 and not 3. Of the other two, the first has xbdm 1 and cjks 1 and makes r_s1 and
    // r_s 1; the second has xbdm 2 and ms 1 and makes r_ms2 and r_ms 1.
    for (const Count &c : {Count{"xxs", 3}, {"kds", 2}, {"rs1", 1}, {"rs2", 1}, {"rs", 2}, {"r_s1", 1}, {"r_s2", 0},
                           {"r_s", 1}, {"r_ms1", 0}, {"r_ms2", 1}, {"r_ms", 1}}) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(w->grid()->itemInteger(1, QString::fromLatin1(c.column)), c.value);
    }
    struct Case {
        const char *column;
        QString text;
        QString message;
    };
    // An empty message marks the text that must be accepted. It comes last, so it is what the save
    // after the loop stores; the refused texts before it must leave nothing behind that would stop
    // the save.
    for (const Case &c : {Case{"xskqdm", QStringLiteral("99010"), QStringLiteral("请输入6位的县(市、区)行政区划代码（如：澄溪市青柳区990102）！")},
                          Case{"kqmc", QStringLiteral(" "), QStringLiteral("请输入县(市、区)名称！")},
                          Case{"kq_lxdh", QString(), QStringLiteral("请输入县(市、区)考试机构值班电话！")},
                          Case{"kqmc", QStringLiteral("澄溪市青柳区"), {}}}) {
        SCOPED_TRACE(c.column);
        // Without this the accepted text would be compared with the message of the round before.
        messages.clear();
        EXPECT_EQ(type(w, 1, c.column, c.text), c.message.isEmpty());
        EXPECT_EQ(lastText(), c.message);
    }
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT kqmc FROM t_xskq")).toString(), QStringLiteral("澄溪市青柳区"));
}

TEST_P(AuthorityWindowTest, UsersTakeTheDefaultsAndKeepTheirPasswords)
{
    login(Role::Administrator);
    auto *w = openWindow<w_xskq_gly>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("业务科室(或人员)管理"));
    ASSERT_EQ(w->grid()->rowCount(), 1); // '00' is never listed
    press(w->cb_1);
    messages.clear();
    EXPECT_FALSE(type(w, 2, "dm", QStringLiteral("3")));
    EXPECT_EQ(lastText(), QStringLiteral("请输入2位的代码（如：01、02）！"));
    EXPECT_FALSE(type(w, 2, "mc", QStringLiteral("  ")));
    EXPECT_EQ(lastText(), QStringLiteral("请填写业务科室名称或人员姓名（如：高考科、张三）"));
    ASSERT_TRUE(type(w, 2, "dm", QStringLiteral("02")));
    ASSERT_TRUE(type(w, 2, "mc", QStringLiteral("张三")));
    // A changed code keeps the user's password.
    ASSERT_TRUE(type(w, 1, "dm", QStringLiteral("05")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    // Only dm and mc were typed into the new row. zt comes out as 1 and cw as NULL, which are the
    // defaults of the table and not values from the window.
    EXPECT_EQ(scalar(QStringLiteral("SELECT zt FROM t_xskq_gly WHERE dm = '02'")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT cw FROM t_xskq_gly WHERE dm = '02'")).isNull());
    // The password H1 was stored under 01. Finding it under 05 shows that the changed code stayed
    // with its row and did not start a new one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '05'")).toString(), QStringLiteral("H1"));
    // Another client's change meanwhile fails the save.
    otherClient(QStringLiteral("UPDATE t_xskq_gly SET cw = '1' WHERE dm = '05'"));
    // The other client touched cw, a column not edited here, and the save of mc is refused all the
    // same, so the stored name stays.
    ASSERT_TRUE(type(w, 1, "mc", QStringLiteral("招考科")));
    press(w->cb_2);
    EXPECT_TRUE(lastToldChangedMeanwhile()) << lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT mc FROM t_xskq_gly WHERE dm = '05'")).toString(), QStringLiteral("高考科"));
}

TEST_P(AuthorityWindowTest, EveryRegisterWindowOpensByItsClassName)
{
    // w_ksry_gd turns a unit operator away, so the login has to be one that may open each window
    // of the list.
    login(Role::Administrator);
    registers::registerWindows();
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    auto &registry = core::WindowRegistry::instance();
    registry.setMdiArea(&area);
    const std::vector<std::pair<const char *, QString>> windows{
        {"w_gzdw", QStringLiteral("学校(单位)管理")},     {"w_gzry", QStringLiteral("工作人员管理")},
        {"w_hmd", QStringLiteral("黑名单管理")},           {"w_jcsj", QStringLiteral("代码管理")},
        {"w_xskq", QStringLiteral("考试管理机构信息")},   {"w_xskq_gly", QStringLiteral("业务科室(或人员)管理")},
        {"w_ksjh", QStringLiteral("管理考试任务")},       {"w_ksjh_qxgd", QStringLiteral("取消归档")},
        {"w_ksry_gd", QStringLiteral("数据归档")},         {"w_kcsz", QStringLiteral("设置考点和考场")},
    };
    for (const auto &[name, title] : windows) {
        SCOPED_TRACE(name);
        QWidget *w = registry.open(QString::fromLatin1(name));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_TRUE(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
        EXPECT_EQ(registry.open(QString::fromLatin1(name)), w); // brought forward, not opened twice
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(area.subWindowList().size(), int(windows.size()));
    // subWindowList returns a copy, so deleting a sheet does not disturb the loop. The registry is
    // shared and outlives the test, so its pointer to the local area is cleared before the area is
    // destroyed.
    for (QMdiSubWindow *sub : area.subWindowList())
        delete sub;
    registry.setMdiArea(nullptr);
}

RUVO_DB_TEST_SUITE(AuthorityWindowTest);

} // namespace
