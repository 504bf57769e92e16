// Fee windows opened before the exam's tax month was computed: once another
// client (or another sheet of the same user) computes the month, no window
// still open changes the exam's fees, deductions or fee states, and the
// month's bank export pays only people whose fee rows are still in the state
// the month was computed from.
#include "TaxFixture.h"

#include "fees/audit/w_lwf_kq.h"
#include "fees/common/FeeWrites.h"
#include "fees/lwf/w_lwf_kd.h"
#include "fees/payment/Payment.h"
#include "fees/tax/TaxMonth.h"
#include "fees/tax/w_kgs.h"

#include "core/controls/uo_ddlb.h"

#include <QLineEdit>

using namespace feestest;
using regtest::Role;

namespace {

const QString Site = QStringLiteral("430102002");
const fees::TaxMonth March{QStringLiteral("2026"), QStringLiteral("03")};

class TaxedExamTest : public TaxTest {
protected:
    void SetUp() override
    {
        TaxTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        StaffingTest::site(12, Site, {2, 2}, 0, 2);
        a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
        b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
        fee(12, a, 300, QStringLiteral("20"), QStringLiteral("2"), Site);
        fee(12, b, 300, QStringLiteral("0"), QStringLiteral("2"), Site);
        db().exec(QStringLiteral("UPDATE t_ksry SET gzcc = 2, sflwf = lwf - kk WHERE ks_id = 12"));
        ASSERT_TRUE(db().commit());
    }
    void states(const char *lwfsh)
    {
        db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = ? WHERE ks_id = 12"), {QString::fromLatin1(lwfsh)});
        ASSERT_TRUE(db().commit());
    }
    // Another client audits every row and computes March.
    void otherClientComputes()
    {
        db::Sqlca other(QStringLiteral("other"));
        ASSERT_TRUE(other.connect(db().settings()));
        ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12")));
        ASSERT_EQ(cameTo(fees::computeMonth(other, March, {12})), Done) << other.errorMessage().toStdString();
    }
    fees::w_lwf_kq *auditAt()
    {
        auto *w = openWindow<fees::w_lwf_kq>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        chooseText(w->ddlb_2, Site);
        return w;
    }
    fees::w_lwf_kd *siteAt()
    {
        auto *w = openWindow<fees::w_lwf_kd>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        chooseText(w->ddlb_2, Site);
        choose(w->ddlb_3, 0);
        return w;
    }
    QString kk(qint64 xh) { return sqlca().values().readDecimal(dutyValue(12, xh, QStringLiteral("kk")))->toString(2); }
    int inState(const char *lwfsh) { return dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = ?"), {QString::fromLatin1(lwfsh)}); }
    qint64 a = 0, b = 0;
};

// Two clients: the audit window and the site window were open before
// another client computed the month.
TEST_P(TaxedExamTest, WindowsOpenBeforeAnotherClientComputedTheMonthChangeNothing)
{
    login(Role::Administrator);
    auto *audit = auditAt();
    ASSERT_TRUE(audit->uo_4->isEnabled());
    states("0");
    auto *entered = siteAt();
    ASSERT_FALSE(entered->grid()->isReadOnly());
    states("1");
    auto *submitted = siteAt();
    ASSERT_TRUE(submitted->uo_4->isEnabled());
    otherClientComputes();

    // The authority's cancellation of its audit.
    messages.clear();
    press(audit->uo_4);
    EXPECT_TRUE(texts().contains(fees::TaxedExamText)) << texts().join(u'|').toStdString();
    EXPECT_FALSE(texts().contains(QStringLiteral("取消审核完成！")));
    EXPECT_EQ(inState("2"), 2);

    // The site's withdrawal of its submission.
    messages.clear();
    press(submitted->uo_4);
    EXPECT_TRUE(texts().contains(fees::TaxedExamText)) << texts().join(u'|').toStdString();
    EXPECT_EQ(inState("2"), 2);

    // A deduction typed into the list read while the rows were entered.
    messages.clear();
    ASSERT_TRUE(type(entered, rowOf(*entered->grid(), a), "kk", QStringLiteral("120")));
    press(entered->cb_2);
    EXPECT_TRUE(texts().contains(fees::TaxedExamText)) << texts().join(u'|').toStdString();
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    EXPECT_EQ(entered->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(kk(a), QStringLiteral("20.00"));
    EXPECT_EQ(record(March.year, March.month, a, QStringLiteral("kk")), QStringLiteral("20"));
}

// One user, two sheets in the frame: the month is computed in the tax
// window while the audit window stays open on the exam.
TEST_P(TaxedExamTest, OneUserComputesTheMonthInOneSheetAndCannotCancelTheAuditInTheOther)
{
    login(Role::Administrator);
    auto *audit = auditAt();
    auto *tax = openWindow<fees::w_kgs>();
    tax->sle_nd->setText(March.year);
    choose(tax->ddlb_1, 2);
    ASSERT_EQ(tax->grid()->rowCount(), 1);
    tax->grid()->setItem(1, u"hs", QVariant(QStringLiteral("1")));
    press(tax->uo_1);
    ASSERT_EQ(examMark(12), QStringLiteral("1/2026/03")) << texts().join(u'|').toStdString();

    messages.clear();
    press(audit->uo_4);
    EXPECT_TRUE(texts().contains(fees::TaxedExamText)) << texts().join(u'|').toStdString();
    EXPECT_EQ(inState("2"), 2);
    EXPECT_EQ(inState("1"), 0);
}

// The month's bank export pays nobody whose fee row left the audited state
// after the month was computed (as a client that did not check the month
// could leave it): the person waits for the month to be computed again.
TEST_P(TaxedExamTest, TheMonthsExportPaysOnlyRowsStillInTheTaxedState)
{
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12})), Done);
    db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = '1' WHERE ks_id = 12 AND xh = ?"), {a});
    ASSERT_TRUE(db().commit());
    dw::Grid sheet(fees::d_lwf_sh(sqlca().sql()));
    sheet.setTransObject(&sqlca());
    ASSERT_GE(fees::retrieveSheet(sheet, March), 0);
    ASSERT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.itemInteger(1, u"xh"), b);
    // Once paid, the row is still in a taxed state and stays on the sheet.
    db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = '3' WHERE ks_id = 12"));
    ASSERT_TRUE(db().commit());
    ASSERT_GE(fees::retrieveSheet(sheet, March), 0);
    EXPECT_EQ(sheet.rowCount(), 2);
}

RUVO_DB_TEST_SUITE(TaxedExamTest);

} // namespace
