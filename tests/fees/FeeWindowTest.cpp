// The site fee window w_lwf_kd: exams and sites by role, the look a site's
// list takes from its fee states, the recomputation of an edited row, the
// automatic calculation in both modes, the meal-deduction fill, the
// submission and its cancellation with their guards, stale lists against the
// authority's audit, the standards and the refresh.
#include "FeesFixture.h"
#include "tests/support/EngineAtEachBox.h"

#include "fees/common/Rights.h"
#include "fees/lwf/FeeSave.h"
#include "fees/lwf/w_lwf_kd.h"

#include "core/controls/uo_editmask.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace feestest;
using fees::w_lwf_kd;
using regtest::Role;

namespace {

const QString Own = QStringLiteral("430102001");
const QString Other = QStringLiteral("430102002");

class FeeWindowTest : public FeesTest {
protected:
    void SetUp() override
    {
        FeesTest::SetUp();
        exam(12, QStringLiteral(" 春季高考  "));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(14, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
        exam(15, QStringLiteral("已算税"), QStringLiteral("00"), QStringLiteral("0"), QStringLiteral("1"));
        exam(16, QStringLiteral("未发布"));
        StaffingTest::site(12, Own, {3, 3, 3}, 1, 2);
        site(13, Other);
        site(15, Own);
        site(16, Own);
        i1 = person(QStringLiteral("监一"), Own, QStringLiteral("1"));
        i2 = person(QStringLiteral("监二"), Own, QStringLiteral("2"));
        o1 = person(QStringLiteral("保卫一"), Own, QStringLiteral("1"));
        o2 = person(QStringLiteral("无岗位"), Own, QStringLiteral("1"));
        duty(12, i1, Own, QStringLiteral("01"), 1, 1);
        duty(12, i2, Own, QStringLiteral("01"), 1, 2);
        duty(12, o1, Own, QStringLiteral("02"));
        duty(12, o2, Own, QString());
        duty(12, i1 + 100, Other, QStringLiteral("01"), 1, 1);
        duty(13, i1, Other, QStringLiteral("01"), 1, 1);
        duty(15, i1, Own, QStringLiteral("01"), 1, 1);
        // Marks -1, 999, 0, 12, NULL, 999, 0, -1, 5, 999: sessions 3, 4, 7, 9.
        db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = -1, kc2 = 999, kc3 = 0, kc4 = 12, kc5 = NULL, kc6 = 999, "
                                 "kc7 = 0, kc8 = -1, kc9 = 5, kc10 = 999 WHERE ks_id = 12 AND xh = ?"),
                  {i1});
        db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = 999, kc2 = 999, kc3 = -1 WHERE ks_id = 12 AND xh = ?"), {i2});
        db().exec(QStringLiteral("UPDATE t_ksry SET gzgwdm = NULL WHERE ks_id = 12 AND xh = ?"), {o2});
        db().exec(QStringLiteral("UPDATE t_ksry SET kk = ? WHERE ks_id = 12"), {QVariant::fromValue(db::Decimal(20))});
        db().commit();
    }

    w_lwf_kd *openAt(Role role = Role::Administrator, const QString &siteCode = Own, int examId = 12)
    {
        login(role);
        auto *w = openWindow<w_lwf_kd>();
        chooseText(w->ddlb_1, QString::number(examId) + u' ');
        if (!siteCode.isEmpty())
            chooseText(w->ddlb_2, siteCode);
        return w;
    }
    // Every row of the exam with a computed fee beside its deduction of 20.
    void computed()
    {
        db().exec(QStringLiteral("UPDATE t_ksry SET lwf = 152, sflwf = ? WHERE ks_id = 12"),
                  {QVariant::fromValue(db::Decimal(132))});
        ASSERT_TRUE(db().commit());
    }
    void states(const QString &a, const QString &b, const QString &c, const QString &d)
    {
        int k = 0;
        for (qint64 xh : {i1, i2, o1, o2})
            db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = ? WHERE ks_id = 12 AND xh = ?"),
                      {QList<QString>{a, b, c, d}[k++], xh});
        db().commit();
    }
    // A fee column as stored, as text ("" for NULL).
    QString stored(qint64 xh, const char *column)
    {
        const QVariant v = dutyValue(12, xh, QString::fromLatin1(column));
        if (v.isNull())
            return {};
        if (QByteArray(column) == "kk" || QByteArray(column) == "sflwf" || QByteArray(column) == "gzcc")
            return sqlca().values().readDecimal(v)->toString(-1);
        return v.toString();
    }
    // A column of a row of the list, as text ("" for NULL).
    static QString shown(w_lwf_kd *w, qint64 xh, const char16_t *column)
    {
        const int r = rowOf(*w->grid(), xh);
        const dw::Value v = w->grid()->item(r, column);
        return v.isNull() ? QString() : v.toString();
    }
    static QStringList fees(w_lwf_kd *w, qint64 xh)
    {
        return {shown(w, xh, u"gzcc"), shown(w, xh, u"lwf"), shown(w, xh, u"kk"), shown(w, xh, u"sflwf")};
    }
    void standards(int fee, int meal)
    {
        db().exec(QStringLiteral("UPDATE t_lwfbz SET kc1 = ?, kc2 = ?, kc3 = ?, kc4 = ?, kc5 = ?, kc6 = ?, kc7 = ?, "
                                 "kc8 = ?, kc9 = ?, kc10 = ? WHERE lb = '1劳务费'"),
                  db::Params(10, fee));
        db().exec(QStringLiteral("UPDATE t_lwfbz SET kc1 = ?, kc2 = ?, kc3 = ?, kc4 = ?, kc5 = ?, kc6 = ?, kc7 = ?, "
                                 "kc8 = ?, kc9 = ?, kc10 = ? WHERE lb = '2代扣餐费'"),
                  db::Params(10, meal));
        db().commit();
    }
    struct Actions {
        bool uo_2, uo_3, uo_4, pb_3, em_2, readOnly;
        bool operator==(const Actions &) const = default;
    };
    static Actions actions(w_lwf_kd *w)
    {
        return {w->uo_2->isEnabled(), w->uo_3->isEnabled(), w->uo_4->isEnabled(),
                w->pb_3->isEnabled(), w->em_2->isEnabled(), w->grid()->isReadOnly()};
    }
    static void expectPending(w_lwf_kd *w, bool pending)
    {
        EXPECT_EQ(w->x_g(), pending ? 1 : 0);
        EXPECT_EQ(w->cb_2->isEnabled(), pending);
        EXPECT_EQ(w->ddlb_2->isEnabled(), !pending);
    }
    qint64 i1 = 0, i2 = 0, o1 = 0, o2 = 0;
};

TEST_P(FeeWindowTest, ListsExamsAndSitesByRole)
{
    const struct {
        Role role;
        QStringList exams;
        QStringList sites; // of the first exam
    } cases[] = {
        {Role::Administrator, {QStringLiteral("12 春季高考"), QStringLiteral("13 成人高考")},
         {Own + QStringLiteral(" 一中"), Other + QStringLiteral(" 二中")}},
        {Role::Authority, {QStringLiteral("13 成人高考")}, {Other + QStringLiteral(" 二中")}},
        {Role::Unit, {QStringLiteral("12 春季高考"), QStringLiteral("16 未发布")}, {Own + QStringLiteral(" 一中")}},
    };
    for (const auto &c : cases) {
        login(c.role);
        auto *w = openWindow<w_lwf_kd>();
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        EXPECT_EQ(w->ddlb_3->currentText(), QStringLiteral("00-全部"));
        EXPECT_EQ(w->standards().rowCount(), 2);
        EXPECT_EQ(w->grid()->rowCount(), 0);
        EXPECT_FALSE(w->cb_4->isEnabled());
        EXPECT_FALSE(w->cb_2->isEnabled());
        EXPECT_EQ(actions(w), (Actions{false, false, false, true, true, false}));
        choose(w->ddlb_1, 0);
        EXPECT_EQ(entries(w->ddlb_2), c.sites);
    }
    // Nobody logged in: no fees are accounted.
    core::app().reset();
    openWindow<w_lwf_kd>();
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构和考点的用户才能核算劳务费！"));
}

TEST_P(FeeWindowTest, SiteRightsOfTheOperator)
{
    auto &a = core::app();
    const struct {
        int yh_lx;
        const char *cz_bh;
        const char *site;
        bool may;
    } cases[] = {{1, "00", "430102002", true},  {1, "03", "430102001", true}, {2, "430102001", "430102001", true},
                 {2, "430102001", "430102002", false}, {2, "", "", false}, {0, "00", "430102001", false}};
    for (const auto &c : cases) {
        a.yh_lx = c.yh_lx;
        a.cz_bh = QString::fromLatin1(c.cz_bh);
        EXPECT_EQ(fees::mayKeepSiteFees(a, QString::fromLatin1(c.site)), c.may) << c.yh_lx << c.cz_bh << c.site;
    }
}

TEST_P(FeeWindowTest, TheLookFollowsTheFeeStates)
{
    const struct {
        QStringList states;
        Actions look;
    } cases[] = {
        {{"0", "1", "1", "2"}, {true, true, false, true, true, false}},
        {{"1", "1", "1", "1"}, {false, false, true, false, false, true}},
        {{"1", "2", "3", "2"}, {false, false, true, false, false, true}},
        {{"2", "3", "3", "2"}, {false, false, false, false, false, true}},
    };
    for (const auto &c : cases) {
        states(c.states[0], c.states[1], c.states[2], c.states[3]);
        auto *w = openAt();
        EXPECT_EQ(actions(w), c.look) << c.states.join(u',').toStdString();
        EXPECT_EQ(w->grid()->rowCount(), 4);
        EXPECT_TRUE(w->cb_4->isEnabled());
        // Another exam: the list is empty and the actions are off until a site.
        chooseText(w->ddlb_1, QStringLiteral("13 "));
        EXPECT_EQ(w->grid()->rowCount() + w->grid()->filteredCount(), 0);
        EXPECT_EQ(actions(w), (Actions{false, false, false, false, false, true}));
        EXPECT_FALSE(w->cb_4->isEnabled());
    }
    // In the editable look only rows at '0' take typing.
    states(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
    auto *w = openAt();
    EXPECT_TRUE(type(w, rowOf(*w->grid(), i1), "bz", QStringLiteral("迟到")));
    EXPECT_FALSE(type(w, rowOf(*w->grid(), i2), "gzcc", QStringLiteral("2")));
    EXPECT_FALSE(type(w, rowOf(*w->grid(), i2), "bz", QStringLiteral("x")));
    EXPECT_FALSE(type(w, rowOf(*w->grid(), i1), "lwf", QStringLiteral("100")));
    EXPECT_FALSE(type(w, rowOf(*w->grid(), i1), "lwfsh", QStringLiteral("1")));
}

TEST_P(FeeWindowTest, PostFilterAndExport)
{
    auto *w = openAt();
    const struct {
        int index;
        QList<qint64> rows;
        const char *total;
    } cases[] = {{1, {i1, i2}, "2"}, {2, {o1}, "1"}, {0, {i1, i2, o1, o2}, "4"}};
    for (const auto &c : cases) {
        choose(w->ddlb_3, c.index);
        QList<qint64> xh = numbers(*w->grid());
        std::sort(xh.begin(), xh.end());
        EXPECT_EQ(xh, c.rows);
        EXPECT_EQ(w->grid()->summaryValue(u"compute_2").toString(), QString::fromLatin1(c.total));
    }
    choose(w->ddlb_3, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fees.csv"));
    files.answer(path, QStringLiteral("CSV (*.csv)"));
    press(w->uo_1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3); // heading and the two invigilators
}

// The list shown, then another client changes a fee: the export carries
// the fee stored at the press; fees typed and not saved are not exported.
TEST_P(FeeWindowTest, TheExportCarriesTheFeesStoredAtThePress)
{
    computed();
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    auto *w = openAt();
    otherClient(QStringLiteral("UPDATE t_ksry SET lwf = 777 WHERE ks_id = 12 AND xh = ?"), {o1});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fees.txt"));
    files.answer(path);
    press(w->uo_1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\t777\t"))) << text.toStdString();
    EXPECT_EQ(shown(w, o1, u"lwf"), QStringLiteral("777"));

    ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "kk", QStringLiteral("5")));
    const QString unsaved = dir.filePath(QStringLiteral("unsaved.txt"));
    files.answer(unsaved);
    messages.clear();
    press(w->uo_1);
    EXPECT_EQ(texts(), QStringList{fees::UnsavedExport});
    EXPECT_FALSE(QFile::exists(unsaved));
}

TEST_P(FeeWindowTest, EditRecomputesTheRow)
{
    standards(150, 20);
    auto *w = openAt();
    const int r = rowOf(*w->grid(), o1);
    // Uniform mode: the fee of the sessions, the deduction kept; a half yuan
    // of the product is rounded up.
    ASSERT_TRUE(type(w, r, "gzcc", QStringLiteral("3")));
    EXPECT_EQ(fees(w, o1), (QStringList{"3", "456", "20", "436"}));
    w->em_2->setText(QStringLiteral("153"));
    ASSERT_TRUE(type(w, r, "gzcc", QStringLiteral("2.5")));
    EXPECT_EQ(fees(w, o1), (QStringList{"2.5", "383", "20", "363"}));
    ASSERT_TRUE(type(w, r, "kk", QStringLiteral("30")));
    EXPECT_EQ(fees(w, o1), (QStringList{"2.5", "383", "30", "353"}));
    // Table mode: the standards of the whole sessions, the deduction replaced.
    w->rb_2->click();
    ASSERT_TRUE(type(w, r, "gzcc", QStringLiteral("3.5")));
    EXPECT_EQ(fees(w, o1), (QStringList{"3.5", "450", "60", "390"}));
    ASSERT_TRUE(type(w, r, "gzcc", QStringLiteral("0.5")));
    EXPECT_EQ(fees(w, o1), (QStringList{"0.5", "0", "0", "0"}));
    // A remark changes no amount but locks the site and the submission.
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i1), "bz", QStringLiteral("备注")));
    expectPending(w, true);
    EXPECT_FALSE(w->uo_3->isEnabled());
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    expectPending(w, false);
    EXPECT_TRUE(w->uo_3->isEnabled());
    EXPECT_EQ(stored(o1, "gzcc"), QStringLiteral("0.5"));
    EXPECT_EQ(stored(o1, "lwf"), QStringLiteral("0"));
    EXPECT_EQ(stored(i1, "bz"), QStringLiteral("备注"));
    EXPECT_EQ(stored(i1, "lwfsh"), QStringLiteral("0"));
}

TEST_P(FeeWindowTest, AutomaticCalculationByMarksOrSiteSessions)
{
    standards(152, 20);
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
    auto *w = openAt();
    choose(w->ddlb_3, 1);
    press(w->uo_2);
    EXPECT_EQ(lastText(), QStringLiteral("自动核算完成！"));
    expectPending(w, true);
    EXPECT_FALSE(w->uo_3->isEnabled());
    EXPECT_EQ(w->grid()->rowCount(), 2); // the invigilator filter again
    EXPECT_EQ(fees(w, i1), (QStringList{"4", "608", "20", "588"}));
    EXPECT_EQ(fees(w, i2), (QStringList{"0", "0", "20", "-20"}));
    choose(w->ddlb_3, 0);
    EXPECT_EQ(fees(w, o1), (QStringList{"3", "456", "20", "436"}));
    EXPECT_EQ(fees(w, o2), (QStringList{"", "", "20", ""})); // submitted: untouched

    w->rb_2->click();
    press(w->uo_2);
    EXPECT_EQ(fees(w, i1), (QStringList{"4", "608", "80", "528"}));
    EXPECT_EQ(fees(w, o1), (QStringList{"3", "456", "60", "396"}));
    press(w->cb_2);
    EXPECT_EQ(stored(i1, "sflwf"), QStringLiteral("528"));
    EXPECT_EQ(stored(o1, "kk"), QStringLiteral("60"));
    EXPECT_EQ(stored(o2, "lwf"), QString());

    // Without the site's row the other posts have no session; uniform mode
    // keeps their deduction.
    otherClient(QStringLiteral("DELETE FROM t_kdsz WHERE ks_id = 12 AND gzdwdm = ?"), {Own});
    w->rb_1->click();
    press(w->uo_2);
    EXPECT_EQ(fees(w, o1), (QStringList{"0", "0", "60", "-60"}));
    EXPECT_EQ(fees(w, i1), (QStringList{"4", "608", "80", "528"}));
}

TEST_P(FeeWindowTest, AnEmptyDeductionIsNoneAndTheWholeFeeIsPaid)
{
    // Publication leaves the deduction empty; uniform mode keeps it.
    db().exec(QStringLiteral("UPDATE t_ksry SET kk = NULL WHERE ks_id = 12"));
    db().commit();
    auto *w = openAt();
    press(w->uo_2);
    EXPECT_EQ(fees(w, i1), (QStringList{"4", "608", "", "608"}));
    EXPECT_EQ(fees(w, o1), (QStringList{"3", "456", "", "456"}));
    // Typing sessions or clearing a deduction recomputes the same way.
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "gzcc", QStringLiteral("2")));
    EXPECT_EQ(fees(w, o1), (QStringList{"2", "304", "", "304"}));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i2), "kk", QString()));
    EXPECT_EQ(fees(w, i2), (QStringList{"0", "0", "", "0"}));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(stored(i1, "sflwf"), QStringLiteral("608"));
    EXPECT_EQ(stored(o1, "sflwf"), QStringLiteral("304"));
    EXPECT_EQ(stored(o1, "kk"), QString());
}

TEST_P(FeeWindowTest, TableModeNeedsBothStandards)
{
    db().exec(QStringLiteral("DELETE FROM t_lwfbz WHERE lb = '2代扣餐费'"));
    db().commit();
    auto *w = openAt();
    w->rb_2->click();
    press(w->uo_2);
    EXPECT_EQ(lastText(),
              QStringLiteral("劳务费发放标准缺少劳务费或代扣餐费一行，无法按表计算劳务费，请先设置劳务费发放标准！"));
    expectPending(w, false);
    EXPECT_EQ(fees(w, o1), (QStringList{"", "", "20", ""}));
}

TEST_P(FeeWindowTest, MealFillBeforeASiteChangesNothing)
{
    // The fill is offered as the window opens, before any exam or site.
    login(Role::Administrator);
    auto *w = openWindow<w_lwf_kd>();
    ASSERT_TRUE(w->pb_3->isEnabled());
    w->em_1->setText(QStringLiteral("20"));
    messages.clear();
    w->pb_3->click();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("请先选择考点，再填入代扣餐费！")});
    expectPending(w, false);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    // Closing asks nothing.
    messages.clear();
    EXPECT_EQ(w->closequery(), 0);
    EXPECT_TRUE(texts().isEmpty());
    // A site chosen afterwards fills as usual.
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Own);
    w->pb_3->click();
    EXPECT_EQ(lastText(), QStringLiteral("代扣餐费填入完成！"));
    expectPending(w, true);
}

TEST_P(FeeWindowTest, MealFillWritesTheEnteredRows)
{
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
    db().exec(QStringLiteral("UPDATE t_ksry SET lwf = 152 WHERE ks_id = 12 AND xh = ?"), {i1});
    db().commit();
    auto *w = openAt();
    w->em_1->setText(QStringLiteral("150"));
    emit w->em_1->editingFinished();
    EXPECT_EQ(w->em_1->text(), QStringLiteral("100"));
    w->em_1->setText(QStringLiteral("30"));
    choose(w->ddlb_3, 1);
    w->pb_3->click();
    EXPECT_EQ(lastText(), QStringLiteral("代扣餐费填入完成！"));
    EXPECT_EQ(w->grid()->rowCount(), 2);
    expectPending(w, true);
    choose(w->ddlb_3, 0);
    EXPECT_EQ(fees(w, i1), (QStringList{"", "152", "30", "122"}));
    EXPECT_EQ(fees(w, o1), (QStringList{"", "", "30", ""}));
    EXPECT_EQ(fees(w, o2), (QStringList{"", "", "20", ""}));
}

TEST_P(FeeWindowTest, SubmissionAndItsCancellation)
{
    computed();
    states(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("3"));
    auto *w = openAt();
    choose(w->ddlb_3, 1);
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("考点审核上报完成！"));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzdwdm = ? AND lwfsh = '1'"), {Own}), 3);
    EXPECT_EQ(stored(o2, "lwfsh"), QStringLiteral("3")); // only rows at '0' move
    EXPECT_EQ(actions(w), (Actions{false, false, true, false, false, true}));
    EXPECT_EQ(w->grid()->rowCount(), 2);
    EXPECT_EQ(w->x_g(), 0);

    emit w->uo_3->clicked();
    EXPECT_EQ(lastText(), QStringLiteral("没有需要考点审核上报的数据！"));

    press(w->uo_4);
    EXPECT_EQ(lastText(), QStringLiteral("考点取消审核上报成功，现在可以修改劳务费数据！"));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzdwdm = ? AND lwfsh = '0'"), {Own}), 3);
    EXPECT_EQ(stored(o2, "lwfsh"), QStringLiteral("3"));
    EXPECT_EQ(actions(w), (Actions{true, true, false, true, true, false}));

    // A row audited in the list refuses the cancellation.
    states(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"));
    chooseText(w->ddlb_2, Own);
    press(w->uo_4);
    EXPECT_EQ(lastText(), QStringLiteral("考试管理机构已经审核，考点现阶段无法取消审核！"));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzdwdm = ? AND lwfsh = '0'"), {Own}), 0);
    EXPECT_EQ(w->grid()->rowCount(), 2);
}

TEST_P(FeeWindowTest, AStaleListNeverOverwritesAnAuditedFee)
{
    computed();
    states(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"));
    auto *w = openAt();
    // The authority audits after the list was read: the cancellation reads
    // the states again and refuses.
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12 AND xh = ?"), {o1});
    press(w->uo_4);
    EXPECT_EQ(lastText(), QStringLiteral("考试管理机构已经审核，考点现阶段无法取消审核！"));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzdwdm = ? AND lwfsh = '1'"), {Own}), 3);
    EXPECT_EQ(shown(w, i1, u"lwfsh"), QStringLiteral("1"));

    // An edit of a fee audited meanwhile is refused by the database.
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    chooseText(w->ddlb_2, Own);
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2', lwf = 99 WHERE ks_id = 12 AND xh = ?"), {o1});
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "gzcc", QStringLiteral("3")));
    messages.clear();
    {
        const testsupport::EngineAtEachBox engine(messages, db()); // asked while the box is up
        press(w->cb_2);
        EXPECT_TRUE(engine.idleAtEveryBox());
    }
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->ddlb_2->isEnabled());
    EXPECT_EQ(stored(o1, "lwf"), QStringLiteral("99"));
    EXPECT_EQ(stored(o1, "lwfsh"), QStringLiteral("2"));

    // A submission over it fails as a whole and the list keeps the states
    // the database holds.
    messages.clear();
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("考点审核上报未成功！"));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzdwdm = ? AND lwfsh = '1'"), {Own}), 0);
    EXPECT_EQ(shown(w, i1, u"lwfsh"), QStringLiteral("0"));
}

// The calculation keeps a row's meal deduction in uniform mode, yet its net
// fee is worked out from it: a deduction another client changes after the
// list was read makes the save fail instead of storing a net fee beside a
// deduction it was not worked out from.
TEST_P(FeeWindowTest, ACalculatedRowIsSavedOnlyOverTheAmountsItWasWorkedOutFrom)
{
    standards(152, 20);
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    auto *w = openAt();
    choose(w->ddlb_3, 0);
    const QString net = stored(i1, "sflwf");
    press(w->uo_2);
    EXPECT_EQ(fees(w, i1), (QStringList{"4", "608", "20", "588"}));
    otherClient(QStringLiteral("UPDATE t_ksry SET kk = ? WHERE ks_id = 12 AND xh = ?"),
                {QVariant::fromValue(db::Decimal(50)), i1});
    messages.clear();
    press(w->cb_2);
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(stored(i1, "kk"), QStringLiteral("50"));
    EXPECT_EQ(stored(i1, "sflwf"), net);
    EXPECT_EQ(stored(o1, "lwf"), QString()); // all or nothing
}

TEST_P(FeeWindowTest, StandardsModesSaveAndReload)
{
    for (Role role : {Role::Unit, Role::Administrator}) {
        auto *w = openAt(role);
        EXPECT_FALSE(w->dw_2->isEnabled());
        w->rb_2->click();
        EXPECT_TRUE(w->dw_2->isEnabled());
        EXPECT_EQ(w->standards().isReadOnly(), role == Role::Unit);
        EXPECT_EQ(w->pb_1->isEnabled(), role != Role::Unit);
        w->rb_1->click();
        EXPECT_FALSE(w->dw_2->isEnabled());
        EXPECT_FALSE(w->pb_1->isEnabled());
        EXPECT_TRUE(w->pb_2->isEnabled());
    }
    auto *w = openAt();
    w->rb_2->click();
    const int kc3 = w->standards().columnIndex(u"kc3");
    ASSERT_TRUE(w->standards().setText(1, kc3, QStringLiteral("180")));
    w->pb_2->click();
    EXPECT_EQ(w->standards().itemInteger(1, u"kc3"), 150);
    ASSERT_TRUE(w->standards().setText(2, kc3, QStringLiteral("25")));
    w->pb_1->click();
    EXPECT_EQ(lastText(), QStringLiteral("劳务费发放标准保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT kc3 FROM t_lwfbz WHERE lb = '2代扣餐费'")).toInt(), 25);
    EXPECT_EQ(w->x_g(), 0);

    // The uniform fee stays within 50..200.
    const struct {
        const char *typed, *kept;
    } fees[] = {{"30", "50"}, {"250", "200"}, {"999", "200"}, {"152", "152"}, {"", "50"}};
    for (const auto &c : fees) {
        w->em_2->setText(QString::fromLatin1(c.typed));
        emit w->em_2->editingFinished();
        EXPECT_EQ(w->em_2->text(), QString::fromLatin1(c.kept)) << c.typed;
    }
}

TEST_P(FeeWindowTest, SavingUnchangedStandardsSaysNothingWasSaved)
{
    // Right after opening (the button is enabled, the list cannot have been
    // changed yet): a site user and the authority alike hear that nothing
    // was saved, never that the standards were.
    for (Role role : {Role::Unit, Role::Administrator}) {
        auto *w = openAt(role);
        messages.clear();
        ASSERT_TRUE(w->pb_1->isEnabled());
        w->pb_1->click();
        EXPECT_EQ(lastText(), fees::StandardsUnchanged);
        EXPECT_EQ(scalar(QStringLiteral("SELECT kc3 FROM t_lwfbz WHERE lb = '1劳务费'")).toInt(), 150);
    }
}

TEST_P(FeeWindowTest, RefreshKeepsOrDropsPendingChanges)
{
    auto *w = openAt();
    choose(w->ddlb_3, 1);
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i1), "kk", QStringLiteral("35")));
    messages.answerNo();
    press(w->cb_4);
    EXPECT_EQ(lastText(), QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"));
    EXPECT_EQ(shown(w, i1, u"kk"), QStringLiteral("35"));
    expectPending(w, true);
    messages.answerYes();
    press(w->cb_4);
    EXPECT_EQ(shown(w, i1, u"kk"), QStringLiteral("20"));
    expectPending(w, false);
    EXPECT_FALSE(w->uo_3->isEnabled());
    EXPECT_EQ(w->grid()->rowCount(), 2);
    // Another client's change appears at the next refresh.
    otherClient(QStringLiteral("UPDATE t_ksry SET bz = 'x' WHERE ks_id = 12 AND xh = ?"), {i1});
    press(w->cb_4);
    EXPECT_EQ(shown(w, i1, u"bz"), QStringLiteral("x"));
}

// Types into a cell through its editor, as the user does: Enter commits.
// False when no editor opens.
static bool typeInEditor(w_lwf_kd *w, int row, const char *column, const QString &text)
{
    QTableView *table = w->dw_1->table();
    const QModelIndex index = table->model()->index(row - 1, w->grid()->columnIndex(QString::fromLatin1(column)));
    table->setCurrentIndex(index);
    if (!w->dw_1->openEditor())
        table->edit(index);
    QApplication::processEvents();
    auto *line = qobject_cast<QLineEdit *>(w->dw_1->openEditor());
    if (!line)
        return false;
    line->setText(text);
    QTest::keyClick(line, Qt::Key_Return);
    return true;
}

TEST_P(FeeWindowTest, SessionsAndDeductionsBelowZeroAreRefusedInTheCellEditor)
{
    standards(152, 20);
    auto *w = openAt();
    const struct {
        const char *column, *text;
        QString refusal;
    } cases[] = {
        {"gzcc", "-1", fees::lwf::NegativeSessions},
        {"gzcc", "-0.5", fees::lwf::NegativeSessions},
        {"kk", "-20", fees::lwf::NegativeDeduction},
        {"kk", "-0.01", fees::lwf::NegativeDeduction},
    };
    const QStringList before = fees(w, o1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        ASSERT_TRUE(typeInEditor(w, rowOf(*w->grid(), o1), c.column, QString::fromLatin1(c.text)));
        EXPECT_EQ(lastText(), c.refusal);
        w->dw_1->dropEdit();
        EXPECT_EQ(fees(w, o1), before);
    }
    // Zero and above are taken and the row recomputed.
    ASSERT_TRUE(typeInEditor(w, rowOf(*w->grid(), o1), "gzcc", QStringLiteral("1")));
    ASSERT_TRUE(typeInEditor(w, rowOf(*w->grid(), o1), "kk", QStringLiteral("0")));
    EXPECT_EQ(fees(w, o1), (QStringList{"1", "152", "0", "152"}));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(stored(o1, "sflwf"), QStringLiteral("152"));
}

TEST_P(FeeWindowTest, SaveAndSubmissionRefuseFeesThatCannotBePaid)
{
    // Typed: a deduction larger than the fee is not saved.
    standards(152, 20);
    {
        auto *w = openAt();
        ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "gzcc", QStringLiteral("1")));
        ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "kk", QStringLiteral("200")));
        messages.clear();
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("保卫一（编号 %1）的代扣餐费（200.00元）大于应发劳务费（152.00元），请修改后再保存！")
                                  .arg(o1));
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
        EXPECT_EQ(stored(o1, "lwf"), QString());
        EXPECT_EQ(w->x_g(), 1);
        ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "kk", QStringLiteral("152")));
        // i2 served no session: a fee of 0 beside the deduction of 20.
        press(w->uo_2);
        messages.clear();
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("监二（编号 %1）的代扣餐费（20.00元）大于应发劳务费（0.00元），请修改后再保存！")
                                  .arg(i2));
        ASSERT_TRUE(type(w, rowOf(*w->grid(), i2), "kk", QStringLiteral("0")));
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    }

    // Stored: the submission names the first person whose fee cannot be paid
    // and moves nobody.
    const auto dec = [](const char *t) {
        return t ? QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(t))) : QVariant(QMetaType::fromType<QString>());
    };
    const struct {
        const char *name, *lwf, *kk, *sflwf, *refusal;
    } cases[] = {
        {"deduction larger than the fee", "151", "200", "-49", "的代扣餐费（200.00元）大于应发劳务费（151.00元），请修改后再上报！"},
        {"deduction beside a fee of 0", "0", "20", "-20", "的代扣餐费（20.00元）大于应发劳务费（0.00元），请修改后再上报！"},
        {"fee never computed", nullptr, "20", nullptr, "的劳务费还没有核算，请先核算劳务费再上报！"},
        {"fee never computed, no deduction", nullptr, nullptr, nullptr, "的劳务费还没有核算，请先核算劳务费再上报！"},
        {"negative fee", "-151", "20", "-171", "的场数或金额小于0，请修改后再上报！"},
    };
    db().exec(QStringLiteral("UPDATE t_ksry SET lwf = 152, kk = ?, sflwf = ?, lwfsh = '0' WHERE ks_id = 12"),
              {dec("20"), dec("132")});
    ASSERT_TRUE(db().commit());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("UPDATE t_ksry SET lwf = ?, kk = ?, sflwf = ? WHERE ks_id = 12 AND xh = ?"),
                  {c.lwf ? QVariant(atoi(c.lwf)) : QVariant(QMetaType::fromType<int>()), dec(c.kk), dec(c.sflwf), o1});
        ASSERT_TRUE(db().commit());
        auto *w = openAt();
        messages.clear();
        press(w->uo_3);
        EXPECT_EQ(lastText(), QStringLiteral("保卫一（编号 %1）").arg(o1) + QString::fromUtf8(c.refusal));
        EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzdwdm = ? AND lwfsh = '0'"), {Own}), 4);
        EXPECT_EQ(actions(w).uo_3, true);
        w->close();
    }
    // Mended, the list is submitted.
    db().exec(QStringLiteral("UPDATE t_ksry SET lwf = 152, kk = ?, sflwf = ? WHERE ks_id = 12 AND xh = ?"),
              {dec("20"), dec("132"), o1});
    ASSERT_TRUE(db().commit());
    auto *w = openAt();
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("考点审核上报完成！"));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzdwdm = ? AND lwfsh = '1'"), {Own}), 4);
}

// Remarks are saved as typed, also texts that an array of values would read
// otherwise (quotes, backslashes, braces, commas, the word NULL, a character
// outside the basic plane), rows filtered out of view included; the values
// saved are then the ones the next save is guarded by.
TEST_P(FeeWindowTest, SavedEditsAreStoredAsTypedAndGuardTheNextSave)
{
    standards(152, 20);
    auto *w = openAt();
    choose(w->ddlb_3, 0);
    const QString odd = QStringLiteral("𠮷\"\\{},' NULL 备注abcd"); // 20 characters as the list counts them
    ASSERT_EQ(odd.size(), 20);
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "bz", odd));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o2), "bz", QStringLiteral("NULL")));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o2), "gzcc", QStringLiteral("1.5")));
    choose(w->ddlb_3, 1); // the other posts are filtered out of view
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i1), "gzcc", QStringLiteral("2")));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i1), "kk", QString()));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    expectPending(w, false);
    EXPECT_EQ(stored(o1, "bz"), odd);
    EXPECT_EQ(stored(o2, "bz"), QStringLiteral("NULL"));
    EXPECT_EQ(stored(o2, "gzcc"), QStringLiteral("1.5"));
    EXPECT_EQ(stored(o2, "sflwf"), QStringLiteral("208"));
    EXPECT_EQ(stored(i1, "gzcc"), QStringLiteral("2"));
    EXPECT_EQ(stored(i1, "lwf"), QStringLiteral("304"));
    EXPECT_EQ(stored(i1, "kk"), QString());
    EXPECT_EQ(stored(i1, "sflwf"), QStringLiteral("304"));
    EXPECT_EQ(stored(i2, "lwf"), QString());

    // Saved over the values just saved; a row another client changed since
    // fails the whole save.
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i1), "gzcc", QStringLiteral("3")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(stored(i1, "lwf"), QStringLiteral("456"));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i1), "gzcc", QStringLiteral("1")));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i2), "gzcc", QStringLiteral("1")));
    otherClient(QStringLiteral("UPDATE t_ksry SET lwf = 455 WHERE ks_id = 12 AND xh = ?"), {i1});
    messages.clear();
    press(w->cb_2);
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(stored(i1, "lwf"), QStringLiteral("455"));
    EXPECT_EQ(stored(i2, "gzcc"), QString());
}

// The change marks go with the commit that stored the fees (on PostgreSQL
// the one batch with its COMMIT): a commit the database refuses keeps them,
// so that the next press saves them all.
TEST_P(FeeWindowTest, ASaveWhoseCommitFailsKeepsItsChangesToSaveAgain)
{
    standards(152, 20);
    auto *w = openAt();
    choose(w->ddlb_3, 0);
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "bz", QStringLiteral("银行卡待补")));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o2), "gzcc", QStringLiteral("1.5")));
    {
        const testsupport::FailingCommits failing(db(), QStringLiteral("t_ksry"));
        messages.clear();
        press(w->cb_2);
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!"))) << texts().join(u'|').toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_TRUE(w->cb_2->isEnabled());
        EXPECT_EQ(w->grid()->modifiedCount(), 2);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(stored(o1, "bz"), QString());
        EXPECT_EQ(stored(o2, "gzcc"), QString());
    }
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    expectPending(w, false);
    EXPECT_EQ(w->grid()->modifiedCount(), 0);
    EXPECT_EQ(stored(o1, "bz"), QStringLiteral("银行卡待补"));
    EXPECT_EQ(stored(o2, "gzcc"), QStringLiteral("1.5"));
}

// A remark stored with blanks at its end (by an older row or another
// program) is compared as read: the save over it goes through at once.
TEST_P(FeeWindowTest, ARemarkStoredWithTrailingBlanksIsSavedOver)
{
    otherClient(QStringLiteral("UPDATE t_ksry SET bz = 'abc  ' WHERE ks_id = 12 AND xh = ?"), {o1});
    auto *w = openAt();
    choose(w->ddlb_3, 0);
    ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "bz", QStringLiteral("𠮷新备注")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(stored(o1, "bz"), QStringLiteral("𠮷新备注"));
}

// Numbers another program stored that the list's cells cannot give back as
// they are: on SQLite an integer 1 in a column of ten-thousandths (0.0001,
// finer than the column's places), a REAL or a text where integers are
// stored; on PostgreSQL a NaN. The save's guard compares with what is
// stored, so the save over each goes through.
TEST_P(FeeWindowTest, NumbersStoredFinerOrOtherwiseThanTheListShowsAreSavedOver)
{
    standards(152, 20);
    struct Case {
        const char *column;   // holding the odd value
        const char *sqlite;   // the value as SQL, or nullptr
        const char *postgres; // likewise
        const char *typed;    // the column typed into, with "2"
    };
    const Case cases[] = {
        {"gzcc", "1", "'NaN'", "gzcc"},   {"kk", "1", "'NaN'", "kk"},  {"sflwf", "1", "'NaN'", "gzcc"},
        {"gzcc", "0.5", nullptr, "gzcc"}, {"lwf", "151.5", nullptr, "gzcc"}, {"kk", "'x'", nullptr, "kk"},
        {"sflwf", "'7 x '", nullptr, "kk"},
    };
    for (const Case &c : cases) {
        const char *odd = isPostgres() ? c.postgres : c.sqlite;
        if (!odd)
            continue;
        SCOPED_TRACE(std::string(c.column) + " = " + odd);
        otherClient(QStringLiteral("UPDATE t_ksry SET lwf = 152, gzcc = 1, kk = 20, sflwf = 132 WHERE ks_id = 12 AND xh = ?"),
                    {o1});
        otherClient(QStringLiteral("UPDATE t_ksry SET %1 = %2 WHERE ks_id = 12 AND xh = ?")
                        .arg(QLatin1String(c.column), QLatin1String(odd)),
                    {o1});
        auto *w = openAt();
        choose(w->ddlb_3, 0);
        ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), c.typed, QStringLiteral("2")));
        messages.clear();
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
        EXPECT_EQ(stored(o1, c.typed), QStringLiteral("2"));
        EXPECT_FALSE(sqlca().inTransaction());
        // The cell is stored as it shows now and guards the next save as such.
        ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), c.typed, QStringLiteral("1")));
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
        EXPECT_EQ(stored(o1, c.typed), QStringLiteral("1"));
        w->close();
    }
}

// The fill gives the deduction only where the fee, once computed, can pay
// it, and names whom it left out: the list it leaves is one its own save
// takes.
TEST_P(FeeWindowTest, MealFillLeavesOutFeesBelowTheDeductionAndTheSaveTakesTheList)
{
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    const auto dec = [](int v) { return QVariant::fromValue(db::Decimal(v)); };
    for (const auto &[xh, lwf, gzcc] : {std::tuple{i1, 0, 0}, std::tuple{i2, 19, 1}, std::tuple{o1, 20, 1}})
        db().exec(QStringLiteral("UPDATE t_ksry SET kk = NULL, lwf = ?, gzcc = ?, sflwf = ? WHERE ks_id = 12 AND xh = ?"),
                  {lwf, dec(gzcc), dec(lwf), xh});
    db().exec(QStringLiteral("UPDATE t_ksry SET kk = NULL WHERE ks_id = 12 AND xh = ?"), {o2});
    db().commit();
    auto *w = openAt();
    choose(w->ddlb_3, 0);
    w->em_1->setText(QStringLiteral("20"));
    w->pb_3->click();
    EXPECT_EQ(lastText(), QStringLiteral("代扣餐费填入完成！\n以下2人的应发劳务费不足20元，没有填入代扣餐费："
                                         "监一（编号 %1）、监二（编号 %2）")
                              .arg(i1)
                              .arg(i2));
    EXPECT_EQ(fees(w, i1), (QStringList{"0", "0", "", "0"}));
    EXPECT_EQ(fees(w, i2), (QStringList{"1", "19", "", "19"}));
    EXPECT_EQ(fees(w, o1), (QStringList{"1", "20", "20", "0"}));
    EXPECT_EQ(fees(w, o2), (QStringList{"", "", "20", ""})); // no fee yet: filled
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(stored(o1, "sflwf"), QStringLiteral("0"));
    EXPECT_EQ(stored(i1, "kk"), QString());
}

// Fees computed from the standards table are saved only while the stored
// standards are those they were computed from: another client changed one
// meanwhile, and the save says so and stores nothing until the fees are
// computed again from the standards read anew. Uniform fees do not depend
// on the table.
TEST_P(FeeWindowTest, FeesComputedFromChangedStandardsAreNotSaved)
{
    standards(150, 20);
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    auto *w = openAt();
    w->rb_2->click();
    press(w->uo_2);
    ASSERT_EQ(fees(w, o1), (QStringList{"3", "450", "60", "390"}));
    otherClient(QStringLiteral("UPDATE t_lwfbz SET kc2 = 200 WHERE lb = '1劳务费'"));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), fees::lwf::StandardsChangedText) << texts().join(u'|').toStdString();
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(stored(o1, "lwf"), QString());
    // A session count typed in table mode is guarded the same way.
    ASSERT_TRUE(type(w, rowOf(*w->grid(), i1), "gzcc", QStringLiteral("2")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), fees::lwf::StandardsChangedText);

    w->pb_2->click();
    press(w->uo_2);
    EXPECT_EQ(fees(w, o1), (QStringList{"3", "500", "60", "440"}));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(stored(o1, "lwf"), QStringLiteral("500"));

    w->rb_1->click();
    press(w->uo_2);
    otherClient(QStringLiteral("UPDATE t_lwfbz SET kc2 = 100 WHERE lb = '1劳务费'"));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(stored(o1, "lwf"), QStringLiteral("456"));
}

// Fees computed from the user's own unsaved edit of the standards are not
// saved either, and the save says why: no one changed the stored standards.
TEST_P(FeeWindowTest, FeesComputedFromUnsavedStandardsNameTheUnsavedEdit)
{
    standards(150, 20);
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    auto *w = openAt();
    w->rb_2->click();
    w->standards().setItem(1, u"kc2", QVariant(200));
    press(w->uo_2);
    ASSERT_EQ(fees(w, o1), (QStringList{"3", "500", "60", "440"}));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), fees::lwf::UnsavedStandardsText) << texts().join(u'|').toStdString();
    EXPECT_EQ(stored(o1, "lwf"), QString());
    // Saved, the standards are those the fees were computed from.
    w->pb_1->click();
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(stored(o1, "lwf"), QStringLiteral("500"));
}

// What the cell takes is what the save stores: a minus typed or pasted as
// U+2212 or full-width is a minus (and the window's own check refuses it),
// an exponent is no number, and a session count beyond its column's size is
// refused with the column's largest value on both engines.
TEST_P(FeeWindowTest, TypedNumbersAreReadAsTheSaveStoresThem)
{
    states(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    auto *w = openAt();
    choose(w->ddlb_3, 0);
    const int r = rowOf(*w->grid(), o1);
    const QStringList before = fees(w, o1);
    const QString tooMany = QStringLiteral("第%1行“场数/天数”的数值超出范围，最大只能是9999.9！").arg(r);
    const struct {
        const char *column;
        const char16_t *typed;
        QString refusal;
    } cases[] = {
        {"gzcc", u"\u22121", fees::lwf::NegativeSessions},
        {"kk", u"\u22125", fees::lwf::NegativeDeduction},
        {"kk", u"\uFF0D\uFF15", fees::lwf::NegativeDeduction},
        {"kk", u"1e2", QStringLiteral("输入的数据类型不正确！")},
        {"gzcc", u"10000", tooMany},
        {"gzcc", u"99999", tooMany},
    };
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        messages.clear();
        EXPECT_FALSE(type(w, r, c.column, typed)) << typed.toStdString();
        EXPECT_EQ(lastText(), c.refusal) << typed.toStdString();
        EXPECT_EQ(fees(w, o1), before) << typed.toStdString();
    }
    ASSERT_TRUE(type(w, r, "gzcc", QString::fromUtf16(u"\uFF13")));
    EXPECT_EQ(fees(w, o1), (QStringList{"3", "456", "20", "436"}));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(stored(o1, "gzcc"), QStringLiteral("3"));
}

RUVO_DB_TEST_SUITE(FeeWindowTest);

} // namespace
