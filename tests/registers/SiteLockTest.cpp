// Two clients and the sites of an exam (w_kcsz): while another client works
// on the exam (an allocation run, a publication), deleting a site waits
// briefly, says the exam is busy and deletes nothing.
#include "ExamFixture.h"
#include "tests/support/HeldWrites.h"

#include "registers/sites/SiteGrid.h"
#include "registers/sites/w_kcsz.h"

#include "core/controls/uo_ddlb.h"
#include "platform/db/ExamLock.h"

using namespace regtest;
using registers::w_kcsz;

namespace {

class SiteLockTest : public ExamTest {
protected:
    // The sites of a new exam with its one site marked deleted, unsaved.
    w_kcsz *siteDeleted(qint64 id)
    {
        addSite(id, QStringLiteral("430102001"));
        login(Role::Administrator);
        auto *w = openWindow<w_kcsz>();
        const int index = w->ddlb_1->findData(id);
        w->ddlb_1->setCurrentIndex(index);
        emit w->ddlb_1->activated(index);
        EXPECT_EQ(w->grid()->rowCount(), 1);
        w->grid()->setRow(1);
        press(w->uo_4);
        return w;
    }
};

TEST_P(SiteLockTest, DeletingASiteWaitsForTheExam)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 3);
    auto *w = siteDeleted(id);
    {
        const auto other = otherClientHoldingLock(id);
        press(w->cb_2);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_kdsz")).toInt(), 1);
    EXPECT_EQ(w->x_g(), 1);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_kdsz")).toInt(), 0);
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the delete ends busy, keeps the site, leaves
// the connection idle, and the client's next save is stored.
TEST_P(SiteLockTest, DeletingASiteHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 3);
    auto *w = siteDeleted(id);
    const core::AppState app = core::app();
    testsupport::expectEachHeldPastTheBoundEndsBusy(
        db(), sqlca(),
        {{"exam sites", testsupport::holdingExam(id),
          [&] { return testsupport::told(registers::saveSites(*w->grid(), app), sqlca()); }}});
    w->set_x_g(0);
}

RUVO_DB_TEST_SUITE(SiteLockTest);

} // namespace
