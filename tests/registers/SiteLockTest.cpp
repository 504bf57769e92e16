// Two clients and the sites of an exam (w_kcsz): while another client works
// on the exam (an allocation run, a publication), deleting a site waits
// briefly, says the exam is busy and deletes nothing.
#include "ExamFixture.h"

#include "registers/sites/w_kcsz.h"

#include "core/controls/uo_ddlb.h"
#include "platform/db/ExamLock.h"

using namespace regtest;
using registers::w_kcsz;

namespace {

class SiteLockTest : public ExamTest {};

TEST_P(SiteLockTest, DeletingASiteWaitsForTheExam)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 3);
    addSite(id, QStringLiteral("430102001"));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    const int index = w->ddlb_1->findData(id);
    w->ddlb_1->setCurrentIndex(index);
    emit w->ddlb_1->activated(index);
    ASSERT_EQ(w->grid()->rowCount(), 1);
    w->grid()->setRow(1);
    press(w->uo_4);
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

RUVO_DB_TEST_SUITE(SiteLockTest);

} // namespace
