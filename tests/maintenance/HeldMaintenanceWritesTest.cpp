// The clears and the password reset while another client holds what each
// waits for (on SQLite the database) a little longer than the action's
// bound: each ends busy, stores nothing, leaves the connection idle, and the
// client's next save is stored.
#include "Fixture.h"
#include "tests/support/StoppedWrites.h"

#include "core/login/Passwords.h"
#include "maintenance/clear/Clearing.h"
#include "maintenance/reset/PasswordReset.h"

namespace mttest {
namespace {

using testsupport::told;

class HeldMaintenanceWritesTest : public MaintenanceTest {};

TEST_P(HeldMaintenanceWritesTest, EachHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    loginAdministrator();
    const core::AppState app = core::app();
    const maintenance::ResetValues reset{core::passwords::hash(QStringLiteral("90615273"), 1000),
                                         QStringLiteral("0731-88")};
    maintenance::ShownExam first;
    {
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT ksmc, kksj, sq, cc, dm FROM t_ksjh WHERE ks_id = 1"));
        ASSERT_TRUE(rows.next());
        first = {1, rows.text(0), sqlca().values().readDateTime(rows.value(1)), rows.text(2),
                 rows.value(3).toLongLong(), rows.text(4)};
    }
    maintenance::Kinds staffOnDuty{};
    staffOnDuty[0] = true;
    // A staff row of the exam, held by an update that changes nothing: the
    // clears lock the tables, which waits for it.
    const auto holdingDuty = testsupport::holdingRows(QStringLiteral("UPDATE t_ksry SET fz = fz WHERE ks_id = 1"));
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"clearing the database", holdingDuty,
             [&] { return told(maintenance::clearDatabase(sqlca(), app, reset), sqlca()); }},
            {"clearing kinds", holdingDuty,
             [&] { return told(maintenance::clearKinds(sqlca(), app, staffOnDuty, reset), sqlca()); }},
            {"clearing an exam", testsupport::holdingExam(1),
             [&] { return told(maintenance::clearExam(sqlca(), app, first), sqlca()); }},
            {"password reset",
             testsupport::holdingRows(QStringLiteral("UPDATE t_gzdw SET gzdwmc = gzdwmc WHERE gzdwdm = '430102002'")),
             [&] {
                 return told(maintenance::resetPassword(sqlca(), app, maintenance::AccountType::Unit,
                                                        QStringLiteral("430102002"), QStringLiteral("二中"),
                                                        QStringLiteral("secret-00")),
                             sqlca());
             }},
        });
}

RUVO_DB_TEST_SUITE(HeldMaintenanceWritesTest);

} // namespace
} // namespace mttest
