// The register writes while another client holds what each waits for (on
// SQLite the database) a little longer than the action's bound: each ends
// busy, stores nothing, leaves the connection idle, and the client's next
// save is stored.
#include "WindowFixture.h"
#include "tests/support/StoppedWrites.h"

#include "registers/blacklist/BarRules.h"
#include "registers/codes/CodeTables.h"
#include "registers/codes/w_jcsj.h"
#include "registers/common/Reseed.h"
#include "registers/plans/Archive.h"
#include "registers/plans/PlanRegister.h"
#include "registers/plans/w_ksjh.h"
#include "registers/staff/StaffActions.h"
#include "registers/staff/StaffImages.h"
#include "registers/staff/StaffRegister.h"
#include "registers/staff/w_gzry.h"
#include "registers/units/UnitRegister.h"
#include "registers/units/w_gzdw.h"
#include "platform/db/Transaction.h"

namespace {

using testsupport::HeldWrite;
using testsupport::told;

class HeldRegisterWritesTest : public regtest::WindowTest {};

TEST_P(HeldRegisterWritesTest, EachHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    login(regtest::Role::Administrator);
    const core::AppState app = core::app();
    // Another client's write on the register holds it (the reseed restarts
    // the numbering of an empty register only).
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"reseed of the emptied staff", testsupport::holdingTables({QStringLiteral("t_gzry")}),
          [&] { return told(registers::reseedWhenEmpty(sqlca(), QStringLiteral("t_gzry")), sqlca()); }}});

    const qint64 xh = addPerson(QStringLiteral("张三"));
    const qint64 barred = addPerson(QStringLiteral("李四"));
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, '迟到')"), {barred});
    // (The administrator's account, active, is the login's.)
    db().exec(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (12, '春季高考', 2, '00', '0', '0')"));
    db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk) VALUES (12, '430102002', 2, 0)"));
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwfsh, sh) VALUES (12, ?, '430102002', '01', '3', '1')"),
              {xh});
    ASSERT_TRUE(db().commit());
    // The person's row, held by an update that changes nothing.
    const auto holdingPerson = testsupport::holdingRows(QStringLiteral("UPDATE t_gzry SET xm = xm WHERE xh = ?"), {xh});
    // The operator's account, which the blacklist's writes read again first.
    const auto holdingOperator =
        testsupport::holdingRows(QStringLiteral("UPDATE t_xskq_gly SET zt = zt WHERE dm = ?"), {app.cz_bh});
    const registers::BarInput bar{QString::number(xh), QStringLiteral("缺考"), {}, {}, QStringLiteral("张三"),
                                  QStringLiteral("430102196501011234")};
    const registers::ShownPerson person{xh, QStringLiteral("张三"), QStringLiteral("430102196501011234")};
    const registers::ShownBar shownBar{barred, QStringLiteral("李四"), QStringLiteral("迟到"), {}, {}};
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"archiving", testsupport::holdingExam(12),
             [&] { return told(registers::archiveExam(sqlca(), {12, QStringLiteral("春季高考")}, app), sqlca()); }},
            {"staff password reset", holdingPerson,
             [&] { return told(registers::resetStaffPassword(sqlca(), app, person, QStringLiteral("123456")), sqlca()); }},
            {"image upload", holdingPerson,
             [&] {
                 return told(registers::storeImage(sqlca(), app, person, registers::ImageKind::Photo,
                                                    QByteArray("\x89PNG", 4)),
                             sqlca());
             }},
            {"recording a bar", holdingOperator, [&] { return told(registers::recordBar(sqlca(), app, bar), sqlca()); }},
            {"removing a bar", holdingOperator,
             [&] { return told(registers::removeBar(sqlca(), app, shownBar), sqlca()); }},
        });
}

// The same for the register grids' saves, each with a change typed: the
// registers' lock held exclusively (a delete of another client) keeps them
// waiting, and the plans wait for the exam.
TEST_P(HeldRegisterWritesTest, EachGridSaveHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    addPerson(QStringLiteral("张三"));
    db().exec(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (12, '春季高考', 2, '00', '0', '0')"));
    ASSERT_TRUE(db().commit());
    login(regtest::Role::Administrator);
    const core::AppState app = core::app();
    auto *codes = openWindow<registers::w_jcsj>();
    ASSERT_TRUE(type(codes, 1, "dwlx", QStringLiteral("初级中学")));
    auto *units = openWindow<registers::w_gzdw>();
    ASSERT_TRUE(type(units, 1, "lxdh", QStringLiteral("0731-999")));
    auto *staff = openWindow<registers::w_gzry>();
    ASSERT_TRUE(type(staff, 1, "xm", QStringLiteral("张叁")));
    auto *plans = openWindow<registers::w_ksjh>();
    ASSERT_TRUE(type(plans, 1, "ksmc", QStringLiteral("春季高考（补）")));
    const auto holdingRegisters = [](db::Transaction &tx) { return db::lockRegisters(tx, true, 1000); };
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"code table", holdingRegisters, [&] { return told(registers::saveCodeTable(*codes->grid(), true), sqlca()); }},
            {"units", holdingRegisters, [&] { return told(registers::saveUnits(*units->grid(), app), sqlca()); }},
            {"staff", holdingRegisters, [&] { return told(staff->staff().save(), sqlca()); }},
            {"plans", testsupport::holdingExam(12),
             [&] { return told(registers::savePlans(*plans->grid(), app, registers::PlanList::Current), sqlca()); }},
        });
    for (core::w_base *w : std::initializer_list<core::w_base *>{codes, units, staff, plans})
        w->set_x_g(0);
}

RUVO_DB_TEST_SUITE(HeldRegisterWritesTest);

} // namespace
