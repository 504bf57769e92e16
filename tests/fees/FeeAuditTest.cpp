// The fee audit and fee query windows driven by their controls: the exam
// lists by operator, the site choice with its button states and bank sheet,
// the post filter and header sort, remarks, audit and cancellation against
// the rows' states in the database, the bank file and the prints.
#include "TaxFixture.h"
#include "tests/support/EngineAtEachBox.h"

#include "fees/audit/FeeLists.h"
#include "fees/audit/w_lwf_ck.h"
#include "fees/audit/w_lwf_kq.h"
#include "fees/common/Rights.h"
#include "fees/payment/Payment.h"

#include "platform/Settings.h"
#include "platform/report/PrintService.h"
#include "platform/grid/GridExport.h"
#include "tests/platform/report/PdfTools.h"
#include "tests/support/ReadExport.h"

#include <QLineEdit>

using namespace feestest;
using fees::FeeSiteWindow;
using fees::w_lwf_ck;
using fees::w_lwf_kq;
using regtest::Role;

namespace {

// Runs both fee windows against one small exam whose four staff rows differ in post, order keys,
// sessions, amounts and state. The state in lwfsh drives most expectations: null or '0' is not yet
// submitted, '1' is submitted and waiting for the audit, '2' is audited and payable, and '3' is
// moved neither by the audit nor by its cancellation. Tests change rows through db() or
// otherClient() and then read the windows, the messages and the database, so a changed value in
// SetUp shifts the expected orders and totals in many of them.
class FeeAuditTest : public TaxTest {
protected:
    // A staff row of the exam at a site with its post, order keys, fee
    // columns and state.
    void feeRow(int ksId, qint64 xh, const QString &site, const QVariant &post, int fz, int yes, const QString &gzzt,
                const QVariant &gzcc, const QVariant &lwf, const QString &kk, const QString &sflwf,
                const QVariant &lwfsh)
    {
        // The parse result is dereferenced unchecked, so the amounts passed for kk and sflwf must
        // be valid decimal text. Only gzcc may be left out: an invalid QVariant is bound as a
        // typed null below.
        auto dec = [](const QString &t) { return QVariant::fromValue(*db::Decimal::parse(t)); };
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, gzcc, lwf, kk, sflwf, "
                                 "lwfsh) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {ksId, xh, site, orNull<QString>(post), fz, yes, gzzt,
                   gzcc.isValid() ? dec(gzcc.toString()) : QVariant(QMetaType::fromType<QString>()), orNull<int>(lwf),
                   dec(kk), dec(sflwf), orNull<QString>(lwfsh)});
        // Committed at once so that other connections see the row.
        db().commit();
    }
    // Exam 12 at sites 430102002 (four persons) and 430102001 (none).
    void SetUp() override
    {
        // The base fixture must be set up first, since the calls below already use its database
        // and helpers.
        TaxTest::SetUp();
        // The trailing blanks in the name are deliberate: the windows must show it trimmed, as in
        // "12 春季高考".
        exam(12, QStringLiteral("春季高考  "));
        site(12, QStringLiteral("430102002"));
        site(12, QStringLiteral("430102001"));
        // The unit given here is the person's own. All four work at site 430102002, which is none
        // of their units, so a list built by home unit instead of duty site would show other rows.
        a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
        b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
        c = person(QStringLiteral("丙"), QStringLiteral("430102003"), QStringLiteral("1"));
        d = person(QStringLiteral("丁"), QStringLiteral("430102003"), QStringLiteral("2"));
        const QString s = QStringLiteral("430102002");
        // The stored net fee of 180.55 is not 200 - 20 = 180. A test that finds 180.55 therefore
        // proves that the stored value was read and not worked out again, and that its cents
        // survived.
        feeRow(12, a, s, QStringLiteral("01"), 1, 2, QStringLiteral("0"), QStringLiteral("2"), 200, QStringLiteral("20"),
               QStringLiteral("180.55"), QStringLiteral("1"));
        // b's fee of 0 separates the lists: b belongs in the fee list and on the query window's
        // sheet, but not on the audit window's bank sheet.
        feeRow(12, b, s, QStringLiteral("01"), 1, 1, QStringLiteral("0"), QStringLiteral("0"), 0, QStringLiteral("0"),
               QStringLiteral("0"), QStringLiteral("1"));
        feeRow(12, c, s, QStringLiteral("02"), 0, 0, QStringLiteral("0"), QVariant(), 150, QStringLiteral("10.5"),
               QStringLiteral("139.5"), QStringLiteral("0"));
        // d combines the nulls: no post, no state and no bank entry. Its gzzt of '1' puts it first
        // in the standard order, ahead of the three rows with '0'.
        feeRow(12, d, s, QVariant(), 0, 0, QStringLiteral("1"), QStringLiteral("1"), 80, QStringLiteral("0"),
               QStringLiteral("80"), QVariant());
        // The branch number is three blanks, not null. The bank file treats the two differently,
        // and c is the person who gets this entry.
        db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES ('02', '农村信用社', '   ')"));
        // a's account has 19 digits and c's below has 18, on either side of the length at which
        // the agreement number is dropped.
        db().exec(QStringLiteral("UPDATE t_gzry SET khh_xh = '01', khh = '城东支行', yhzh = '6222000011112222333' WHERE xh = ?"),
                  {a});
        db().exec(QStringLiteral("UPDATE t_gzry SET khh_xh = '02', khh = '城西社', yhzh = '622200001111222233' WHERE xh = ?"),
                  {c});
        db().commit();
    }
    // Opens the audit window as administrator on exam 12 and the site with the four rows. Index 0
    // is exam 12 only while no other exam qualifies with a lower number. Database changes made
    // before this call are in the first read.
    w_lwf_kq *auditWindow()
    {
        login(Role::Administrator);
        auto *w = openWindow<w_lwf_kq>();
        choose(w->ddlb_1, 0);
        chooseText(w->ddlb_2, QStringLiteral("430102002"));
        return w;
    }
    // The order is audit, cancel, bank file, print. The expected lists of four flags in the tests
    // rely on it.
    static QList<bool> auditButtons(w_lwf_kq *w) { return enabled({w->uo_3, w->uo_4, w->uo_1, w->uo_5}); }
    // Reads the state from the database, not from the window. A null comes back as an empty
    // string.
    QString state(qint64 xh) { return dutyValue(12, xh, QStringLiteral("lwfsh")).toString(); }
    qint64 a = 0, b = 0, c = 0, d = 0;
};

TEST_P(FeeAuditTest, AuditExamsAreCurrentUntaxedPublishedOnesOfTheOperator)
{
    exam(9, QStringLiteral("九号"), QStringLiteral("01"));
    exam(10, QStringLiteral("十号"));
    exam(13, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
    exam(14, QStringLiteral("已核税"), QStringLiteral("00"), QStringLiteral("0"), QStringLiteral("1"));
    exam(15, QStringLiteral("无人员"));
    // Exams 13 and 14 get a staff row as well, so that only their flags can keep them off the
    // list. Exam 15 gets none and is left out for that reason.
    for (int id : {9, 10, 13, 14})
        onDuty(id, a);
    login(Role::Administrator);
    auto *w = openWindow<w_lwf_kq>();
    // The exams are ordered by number: as text, 10 and 12 would come before 9.
    EXPECT_EQ(items(w->ddlb_1), (QStringList{QStringLiteral("9 九号"), QStringLiteral("10 十号"),
                                             QStringLiteral("12 春季高考")}));
    EXPECT_EQ(w->ddlb_3->currentText(), QStringLiteral("00-全部"));
    EXPECT_EQ(auditButtons(w), (QList<bool>{false, false, false, false}));
    EXPECT_FALSE(w->uo_2->isEnabled());
    EXPECT_FALSE(w->dw_1->isVisibleTo(w));
    EXPECT_EQ(w->closequery(), 0);

    // Only exam 9 was created with '01', so it is the only one this operator sees. The
    // administrator above saw all three.
    login(Role::Authority);
    EXPECT_EQ(items(openWindow<w_lwf_kq>()->ddlb_1), QStringList{QStringLiteral("9 九号")});

    // Unit users may not audit.
    login(Role::Unit);
    // Earlier messages are dropped so that the comparison below proves the refusal is the only box
    // shown.
    messages.clear();
    // The refused window may delete itself while events are processed. QPointer turns null in that
    // case, so the last check holds whether the window was destroyed or merely hidden.
    QPointer<w_lwf_kq> refused = openWindow<w_lwf_kq>();
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(), QStringList{fees::NoFeeAuditRight});
    EXPECT_TRUE(refused.isNull() || !refused->isVisible());
}

TEST_P(FeeAuditTest, ABankSheetReadsAnEmptyDeductionAsNone)
{
    // a's deduction and net fee were saved empty.
    db().exec(QStringLiteral("UPDATE t_ksry SET kk = NULL, sflwf = NULL, lwfsh = '2' WHERE ks_id = 12 AND xh = ?"), {a});
    // The state was set to '2' along with the nulls because the bank sheet takes audited rows
    // only; at '1' the row would not be found below.
    db().commit();
    auto *w = auditWindow();
    dw::Grid &sheet = w->bankSheet();
    // Grid rows count from 1, so a result above 0 means the person was found.
    const int r = sheet.find(QStringLiteral("xh=%1").arg(a), 1, sheet.rowCount());
    ASSERT_GT(r, 0);
    EXPECT_EQ(sheet.item(r, u"kk").toDecimal(), db::Decimal(0));
    // With the deduction read as 0, the missing net fee becomes 200 - 0 = 200.
    EXPECT_EQ(sheet.item(r, u"sflwf").toDecimal(), db::Decimal(200));
    // The fee list too, and its remark is still written back.
    dw::Grid &list = w->feeList();
    const int l = rowOf(list, a);
    ASSERT_FALSE(list.item(l, u"sflwf").isNull());
    EXPECT_EQ(list.item(l, u"sflwf").toDecimal(), db::Decimal(200));
    // The total uses the filled-in value too: 200 for a, 0 for b, 139.5 for c and 80 for d make
    // 419.5.
    EXPECT_EQ(list.summaryValue(u"compute_5").toDecimal(), *db::Decimal::parse(u"419.5"));
    ASSERT_TRUE(list.setText(l, list.columnIndex(u"bz"), QStringLiteral("补卡")));
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("保存完成！"));
    EXPECT_EQ(dutyValue(12, a, QStringLiteral("bz")).toString(), QStringLiteral("补卡"));
    // The 200 is for reading only. Saving the remark must find the row although its stored net fee
    // is null, and must not write the filled-in amount back.
    EXPECT_TRUE(dutyValue(12, a, QStringLiteral("sflwf")).isNull());
}

TEST_P(FeeAuditTest, ExamAndSiteChoiceLoadListsAndSetTheButtonsByFeeState)
{
    login(Role::Administrator);
    auto *w = openWindow<w_lwf_kq>();
    // A title typed beforehand is replaced as soon as an exam is chosen; the new one is the
    // trimmed exam name with 劳务费 added.
    w->sle_1->setText(QStringLiteral("自己的标题"));
    choose(w->ddlb_1, 0);
    EXPECT_EQ(w->sle_1->text(), QStringLiteral("春季高考劳务费"));
    EXPECT_EQ(items(w->ddlb_2), (QStringList{QStringLiteral("430102001 一中"), QStringLiteral("430102002 二中")}));
    EXPECT_EQ(w->ddlb_2->currentIndex(), -1);
    // Choosing the exam only fills the site list. Without a site there are no rows, and the site
    // line stays an empty pair of brackets.
    EXPECT_EQ(w->feeList().rowCount(), 0);
    EXPECT_EQ(w->sheetSiteLine, QStringLiteral("()"));
    EXPECT_TRUE(w->uo_2->isEnabled());

    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12 AND xh <> ?"), {b});
    chooseText(w->ddlb_2, QStringLiteral("430102002"));
    // Duty state descending, then post, group and position.
    EXPECT_EQ(numbers(w->feeList()), (QList<qint64>{d, b, a, c}));
    // Row 2 is b, the one row left at '1' by the update above. The grid shows the code's text,
    // while itemText and the exports work with the stored code.
    EXPECT_EQ(w->feeList().displayText(2, w->feeList().columnIndex(u"lwfsh")), QStringLiteral("考点已审核"));
    EXPECT_EQ(w->sheetTitle, QStringLiteral(" 春季高考监考巡视费"));
    EXPECT_EQ(w->sheetSiteLine, QStringLiteral("(二中)"));
    // The bank sheet leaves out the fee of 0 and numbers without gaps.
    EXPECT_EQ(numbers(w->bankSheet()), (QList<qint64>{d, a, c}));
    // x_h is the running number on the sheet. It is given to the rows that remain, so it stays 1,
    // 2, 3 although the fee list has four.
    EXPECT_EQ(numbers(w->bankSheet(), u"x_h"), (QList<qint64>{1, 2, 3}));
    // The fee per session is empty without sessions.
    const int lwfbz = w->bankSheet().columnIndex(u"lwfbz");
    // Row 2 is a: 200 for 2 sessions gives 100. Row 3 is c, whose sessions are null, so the result
    // must be null and not 0 or an error.
    EXPECT_EQ(w->bankSheet().item(2, lwfbz).toDecimal(), *db::Decimal::parse(u"100"));
    EXPECT_TRUE(w->bankSheet().item(3, lwfbz).isNull());

    struct Case {
        const char *states; // a, b, c, d
        QList<bool> buttons;
    };
    // One row at '1' is enough to allow the audit and to hold back the other three buttons, even
    // beside an audited row ("1200"). Without any '1', a single '2' enables cancelling, export and
    // print ("0020"). With neither, all four stay disabled.
    const Case cases[] = {
        {"1200", {true, false, false, false}},
        {"2230", {false, true, true, true}},
        {"0020", {false, true, true, true}},
        {"0000", {false, false, false, false}},
    };
    for (const Case &k : cases) {
        const qint64 who[] = {a, b, c, d};
        // The characters of states go to a, b, c and d by position, so "2230" leaves d at '0'.
        for (int i = 0; i < 4; ++i)
            otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = ? WHERE ks_id = 12 AND xh = ?"),
                        {QString(QLatin1Char(k.states[i])), who[i]});
        // The window does not follow the other client by itself; choosing the site again makes it
        // read the new states and set the buttons.
        chooseText(w->ddlb_2, QStringLiteral("430102002"));
        EXPECT_EQ(auditButtons(w), k.buttons) << k.states;
    }
}

TEST_P(FeeAuditTest, PostFilterAndHeaderSortFollowTheirRules)
{
    auto *w = auditWindow();
    dw::Grid &list = w->feeList();
    // c has post 02 and is kept under 99, while a and b with 01 are not. d's null post matches
    // neither choice.
    chooseText(w->ddlb_3, QStringLiteral("99"));
    EXPECT_EQ(numbers(list), (QList<qint64>{c})); // no post: only under 00
    chooseText(w->ddlb_3, QStringLiteral("01"));
    EXPECT_EQ(numbers(list), (QList<qint64>{b, a}));
    // The filter and the sort are tied together: each choice of a post puts the standard order
    // back, which also discards a sort made by a header click.
    EXPECT_EQ(list.sortText(), fees::StandardFeeOrder);

    struct Click {
        const char *object, *sort;
    };
    // The last key of the standard order still sorts ascending first.
    const Click clicks[] = {{"y_e_s_t", "y_e_s A"}, {"y_e_s_t", "y_e_s D"}, {"xm_t", "xm A"}, {"xm_t", "xm D"},
                            {"lwf_t", "lwf A"},     {"compute_1", "lwf A"}, {"t_1", "lwf A"}};
    // A first click on a heading sorts its column ascending and a second click turns it to
    // descending. A click on a total (compute_1) or on a text without a column (t_1) leaves the
    // sort as it was, so the last three cases all expect "lwf A".
    for (const Click &k : clicks) {
        emit w->dw_2->clicked(0, QString::fromLatin1(k.object));
        EXPECT_EQ(list.sortText(), QString::fromLatin1(k.sort)) << k.object;
    }
    // The clicks leave the post filter alone: by fee ascending, b with 0 comes before a with 200,
    // and c and d stay hidden.
    EXPECT_EQ(numbers(list), (QList<qint64>{b, a}));
    chooseText(w->ddlb_3, QStringLiteral("00"));
    EXPECT_EQ(list.sortText(), fees::StandardFeeOrder);
    EXPECT_EQ(numbers(list), (QList<qint64>{d, b, a, c}));
}

TEST_P(FeeAuditTest, RemarksAreSavedOrDroppedByRefresh)
{
    auto *w = auditWindow();
    dw::Grid &list = w->feeList();
    const int row = rowOf(list, a);
    ASSERT_TRUE(list.setText(row, list.columnIndex(u"bz"), QStringLiteral("银行卡待补")));
    // x_g() is 1 while a remark is unsaved and 0 otherwise. The site choice is locked meanwhile,
    // because another site would replace the rows that hold the remark.
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->uo_save->isEnabled());
    EXPECT_FALSE(w->ddlb_2->isEnabled());
    // Only the remark can be typed; the amounts are closed to editing in this window.
    EXPECT_FALSE(list.isEditable(row, list.columnIndex(u"lwf")));

    // The answer has to be set before the press, because the question comes up and is answered
    // inside it. With No, the refresh is given up and the remark stays pending.
    messages.answerNo();
    press(w->uo_2);
    EXPECT_EQ(list.itemText(row, u"bz"), QStringLiteral("银行卡待补"));
    EXPECT_EQ(w->x_g(), 1);

    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("保存完成！"));
    EXPECT_EQ(dutyValue(12, a, QStringLiteral("bz")).toString(), QStringLiteral("银行卡待补"));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->uo_save->isEnabled());
    EXPECT_TRUE(w->ddlb_2->isEnabled());

    // After the save the list is editable again without a reload. This second remark is never
    // saved, so a refresh must bring back the text stored before it.
    ASSERT_TRUE(list.setText(row, list.columnIndex(u"bz"), QStringLiteral("作废")));
    messages.answerYes();
    press(w->uo_2);
    // The question is the last message: a refresh that was agreed to reports nothing afterwards.
    EXPECT_EQ(messages.last()->icon, platform::Icon::Question);
    // The row is looked up again because the refresh has read the list anew.
    EXPECT_EQ(list.itemText(rowOf(list, a), u"bz"), QStringLiteral("银行卡待补"));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_TRUE(w->ddlb_2->isEnabled());
}

TEST_P(FeeAuditTest, AuditAndCancellationMoveOnlyRowsInTheirFromState)
{
    // d is put at '3', so that neither the audit nor the cancellation may touch it, and so that it
    // does not count as unsubmitted.
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '3' WHERE xh = ?"), {d});
    auto *w = auditWindow();
    // Only a and b are in view during the audit. c is hidden by this filter and still has to be
    // counted in the message.
    chooseText(w->ddlb_3, QStringLiteral("01"));
    dw::Grid &list = w->feeList();
    // A remark still pending goes with the audit.
    ASSERT_TRUE(list.setText(rowOf(list, b), list.columnIndex(u"bz"), QStringLiteral("缺席")));

    press(w->uo_3);
    // c was never submitted: it stays behind, and the message says so.
    EXPECT_EQ(lastText(), QStringLiteral("审核完成！\n另有 1 人的劳务费考点尚未上报，未审核，不列入劳务费发放表。"));
    // a and b go from '1' to '2'; c at '0' and d at '3' stay. An audit that wrote '2' to the whole
    // site would fail here.
    EXPECT_EQ((QStringList{state(a), state(b), state(c), state(d)}),
              (QStringList{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("3")}));
    EXPECT_EQ(dutyValue(12, b, QStringLiteral("bz")).toString(), QStringLiteral("缺席"));
    EXPECT_EQ(auditButtons(w), (QList<bool>{false, true, true, true}));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_TRUE(w->ddlb_2->isEnabled());
    // The audit reads the list again, after which the chosen post and the standard order must
    // still apply.
    EXPECT_EQ(numbers(list), (QList<qint64>{b, a})); // the post filter again
    EXPECT_EQ(list.sortText(), fees::StandardFeeOrder);

    press(w->uo_3); // disabled: nothing happens
    // Cancelling takes '2' back to '1' and nothing else, so d keeps its '3'. Its message also
    // proves that the press before it had no effect.
    press(w->uo_4);
    EXPECT_EQ(lastText(), QStringLiteral("取消审核完成！"));
    EXPECT_EQ((QStringList{state(a), state(b), state(c), state(d)}),
              (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("3")}));
    EXPECT_EQ(auditButtons(w), (QList<bool>{true, false, false, false}));

    // The site withdrew its submission meanwhile: the audit finds nothing to
    // move and the withdrawal stands.
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '0' WHERE ks_id = 12"));
    messages.clear();
    // The button is still enabled because the window shows the states it read last. The audit must
    // therefore go by the rows' states in the database and not by those on screen.
    press(w->uo_3);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("没有需要审核的数据！")});
    // All four rows stay at '0': the outdated list must not write '2' over the withdrawal.
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = '0'")), 4);
    EXPECT_EQ(numbers(list), (QList<qint64>{b, a}));

    // Nothing in the list to cancel.
    w->audit(true);
    // The cancel path was called directly, since its button is disabled with all rows at '0'. It
    // has to cope with an empty selection by itself.
    EXPECT_EQ(lastText(), QStringLiteral("没有需要取消审核的数据！"));
}

TEST_P(FeeAuditTest, PaymentOutputsHoldOnlyAuditedFees)
{
    // The site submitted a and b; c was added later and saved at '0', d has
    // no state at all. Neither of the last two is paid out.
    auto *w = auditWindow();
    // Two people are counted this time: c at '0' and d with a null state. A null counts as not
    // submitted, while the '3' that d has in the previous test does not.
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("审核完成！\n另有 2 人的劳务费考点尚未上报，未审核，不列入劳务费发放表。"));
    EXPECT_EQ(numbers(w->feeList()), (QList<qint64>{d, b, a, c})); // shown, not hidden
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank.txt"));
    // Sets the path that the file dialog returns when the export asks for one, so it must come
    // before the press.
    files.answer(path);
    press(w->uo_1);
    const auto lines = tabLines(path);
    // Of the four rows one is left: b is audited, but its fee is 0, and c and d are not audited.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(1), QString::number(a));
    rpt::ScriptedPrinting printing;
    press(w->uo_5);
    EXPECT_EQ(printing.jobs().size(), 1u);
    // Read after the print, so this is the sheet that went to the printer. It holds the same
    // single person as the file.
    EXPECT_EQ(numbers(w->bankSheet()), QList<qint64>{a});

    // The query window's printed sheet: the same rows, with the fee of 0.
    auto *q = openWindow<w_lwf_ck>();
    // The administrator's login from auditWindow() still applies, and exam 12 is the only one
    // listed.
    choose(q->ddlb_1, 0);
    chooseText(q->ddlb_2, QStringLiteral("430102002"));
    EXPECT_EQ(numbers(q->bankSheet()), (QList<qint64>{b, a}));
}

TEST_P(FeeAuditTest, AFailedAuditWriteKeepsTheDatabaseAndTheButtons)
{
    auto *w = auditWindow();
    dw::Grid &list = w->feeList();
    ASSERT_TRUE(list.setText(rowOf(list, a), list.columnIndex(u"bz"), QStringLiteral("补卡")));
    // Another client changed the same remark: the write finds no row as read.
    otherClient(QStringLiteral("UPDATE t_ksry SET bz = '他人' WHERE ks_id = 12 AND xh = ?"), {a});
    // Cleared after the window is open, so that the count of boxes below covers the failed audit
    // only.
    messages.clear();
    testsupport::EngineAtEachBox engine(messages, db()); // asked while each box is up
    press(w->uo_3);
    EXPECT_TRUE(engine.idleAtEveryBox());
    // At least one more message comes before the closing one, which has to be the plain statement
    // that the audit did not succeed.
    ASSERT_GE(texts().size(), 2);
    EXPECT_EQ(lastText(), QStringLiteral("审核未成功！"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    // b had no conflict and still was not moved: remark and states are written together, and one
    // failed row undoes everything.
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = '2'")), 0);
    EXPECT_EQ(dutyValue(12, a, QStringLiteral("bz")).toString(), QStringLiteral("他人"));
    // The buttons match the unchanged database, where a and b are still at '1'. The remark also
    // stays pending, so the typed text is not lost.
    EXPECT_EQ(auditButtons(w), (QList<bool>{true, false, false, false}));
    EXPECT_EQ(w->x_g(), 1);

    messages.clear();
    // Saving alone fails as well. The list still holds the remark as first read, which no longer
    // matches the stored 他人, so a repeated press cannot overwrite the other client's text.
    press(w->uo_save);
    EXPECT_TRUE(engine.idleAtEveryBox());
    EXPECT_EQ(lastText(), QStringLiteral("保存失败！"));
    EXPECT_TRUE(w->uo_save->isEnabled());
}

TEST_P(FeeAuditTest, BankFileRewritesBlankBranchesAndKeepsCents)
{
    // All four rows are submitted here, so the audit takes them all and only b's fee of 0 keeps a
    // row out of the file.
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '1' WHERE ks_id = 12"));
    auto *w = auditWindow();
    press(w->uo_3);
    // Typed after the site was chosen, because the choice sets a title of its own. The outer
    // blanks are cut off on output, and the one inside stays.
    w->sle_1->setText(QStringLiteral("  2026年 春季劳务费 "));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank.txt"));
    files.answer(path);
    press(w->uo_1);
    const auto lines = tabLines(path);
    // The lines follow the standard order: d, a, c.
    ASSERT_EQ(lines.size(), 3);
    // For a the values show the formats: sessions with one decimal (2.0), deduction and net fee
    // with two (20.00, 180.55), the fee as a whole number. The bank's name and the branch are
    // joined into one text, and the agreement number is empty because none is set here.
    ASSERT_EQ(lines[1].size(), 17);
    // x_h, xh, xm, xbdm, sfzh, yhzh, hb, khh_bh, ywzl, xysh, khh, sflwf, gzcc, bz, jtdh, lwf, kk
    EXPECT_EQ(lines[1], (QStringList{QStringLiteral("2"), QString::number(a), QStringLiteral("甲"), QStringLiteral("1"),
                                     QStringLiteral("430102196501011234"), QStringLiteral("6222000011112222333"),
                                     QStringLiteral("1"), QStringLiteral("102000000001"), QStringLiteral("05100"),
                                     QString(), QStringLiteral("工商银行澄溪分行城东支行"), QStringLiteral("180.55"),
                                     QStringLiteral("2.0"), QString(), QStringLiteral("13800000000"),
                                     QStringLiteral("200"), QStringLiteral("20.00")}));
    // A blank branch number: hb 2 and no business type or bank text.
    EXPECT_EQ(lines[2].mid(6, 5), (QStringList{QStringLiteral("2"), QStringLiteral("   "), QString(), QString(), QString()}));
    // 10.5 is padded to 10.50, like the other deductions.
    EXPECT_EQ(lines[2].value(16), QStringLiteral("10.50"));
    // No bank entry at all: as read.
    EXPECT_EQ(lines[0].mid(6, 5), (QStringList{QStringLiteral("1"), QString(), QStringLiteral("05100"), QString(), QString()}));
    EXPECT_EQ(w->sheetTitle, QStringLiteral("2026年 春季劳务费"));
    EXPECT_EQ(w->sheetSiteLine, QStringLiteral("(二中)"));

    rpt::ScriptedPrinting printing;
    press(w->uo_5);
    ASSERT_EQ(printing.jobs().size(), 1u);
    // Row 3 is c, whose hb the export had turned into 2. The value is 1 again because the
    // rewriting for the file does not carry over to the printed sheet.
    EXPECT_EQ(w->bankSheet().itemText(3, u"hb"), QStringLiteral("1")); // read again before printing
}

// The heading line of an exported bank sheet names every column by its
// caption, those the printed sheet leaves out too.
TEST(BankSheetColumns, TheFilesHeadingLineCaptionsEveryColumn)
{
    // The grid is built from the definition alone and has no rows or connection. The heading has
    // to come out for an empty sheet too.
    const dw::Grid sheet(fees::d_lwf_kq(db::sqlTextOf(db::Engine::Sqlite)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank.csv"));
    ASSERT_TRUE(dw::saveGrid(sheet, path, dw::SaveFormat::Csv));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The byte order mark and the line end are removed, so only the captions are compared.
    const QString heading = QString::fromUtf8(f.readLine()).remove(QChar(0xFEFF)).trimmed();
    EXPECT_EQ(heading, QStringLiteral("序号,编号,姓名,性别,身份证号,银行账号,行别,联行号,业务种类,协议书号,开户银行,"
                                      "实发 (元),场数/ 天数,备注,联系电话,应发 (元),扣餐费 (元)"));
}

TEST(BankSheetColumns, AccountsShorterThan19LoseTheAgreementNumber)
{
    // No database is read: the rows are made by hand so that only the effect of bankColumns is
    // tested.
    dw::Grid sheet(fees::d_lwf_kq(db::sqlTextOf(db::Engine::Sqlite)));
    const QString accounts[] = {QStringLiteral(" 622200001111222233 "), QStringLiteral(" 6222000011112222333 "), QString()};
    // The values go in by column position, in the order of the bank file's fields: 5 is yhzh, 6
    // hb, 7 khh_bh, 8 ywzl and 9 xysh. The callback counts rows from 0, whereas the grid counts
    // from 1.
    sheet.appendRows(3, [&](int i, std::vector<dw::Value> &v) {
        v[5] = i == 2 ? dw::Value() : dw::Value::string(accounts[i]);
        v[6] = dw::Value::string(QStringLiteral("1"));
        v[7] = dw::Value::string(QStringLiteral("102000000001"));
        v[8] = dw::Value::string(QStringLiteral("05100"));
        v[9] = dw::Value::string(QStringLiteral("XY0000001"));
    });
    // The length is taken without the outer blanks. The first account is 20 characters long with
    // them and 18 without, so it loses the agreement number; the second has 19 and keeps it. A
    // missing account does not count as a short one.
    fees::bankColumns(sheet);
    EXPECT_EQ(sheet.itemText(1, u"xysh"), QString());
    EXPECT_EQ(sheet.itemText(2, u"xysh"), QStringLiteral("XY0000001"));
    EXPECT_EQ(sheet.itemText(3, u"xysh"), QStringLiteral("XY0000001"));
    // The short account changes xysh only. hb stays 1, since the branch number is filled.
    EXPECT_EQ(sheet.itemText(1, u"hb"), QStringLiteral("1"));
}

// Export and print pressed before a site is chosen (the first thing the
// finance user may do) ask for the exam and the site: no read without its
// arguments, no engine text, no empty sheet offered.
TEST_P(FeeAuditTest, QueryWindowOutputsBeforeASiteAskForTheExamAndTheSite)
{
    for (Role role : {Role::Authority, Role::Unit}) {
        login(role);
        auto *w = openWindow<w_lwf_ck>();
        rpt::ScriptedPrinting printing;
        // The first step does nothing, so both buttons are tried on the window as opened. The
        // second adds the exam choice; a site is missing in either case, and the message must be
        // the same.
        const std::function<void()> steps[] = {[] {}, [&] { choose(w->ddlb_1, 0); }};
        for (const auto &step : steps) {
            step();
            for (core::uo_picbutton *button : {w->uo_1, w->uo_2}) {
                messages.clear();
                press(button);
                EXPECT_EQ(texts(), QStringList{QStringLiteral("请先选择考试名称和考点名称！")}) << texts().join(u'|').toStdString();
            }
        }
        // Neither a file name was asked for nor a job printed: the check comes before the dialogs.
        EXPECT_TRUE(files.asked().empty());
        EXPECT_TRUE(printing.jobs().empty());
    }
}

TEST_P(FeeAuditTest, QueryWindowShowsTheOwnUnitReadOnlyAndExportsTheList)
{
    // Exam 13 has no site at all and must not be listed. Exam 14 has only another unit's site, but
    // is listed nevertheless.
    exam(13, QStringLiteral("无考点"));
    exam(14, QStringLiteral("他校考点"));
    site(14, QStringLiteral("430102003"));
    // Has to be stored before the sheets are read, because their agreement number comes from this
    // setting.
    platform::Settings::setValue(fees::AgreementSetting, QStringLiteral("XY0000001"));
    login(Role::Unit);
    auto *w = openWindow<w_lwf_ck>();
    // The newest exam comes first here, unlike in the audit window, where the numbers ascend.
    EXPECT_EQ(items(w->ddlb_1), (QStringList{QStringLiteral("14 他校考点"), QStringLiteral("12 春季高考")}));
    chooseText(w->ddlb_1, QStringLiteral("14"));
    // A unit is offered only itself as a site, even for exam 14, whose only site is 430102003.
    // Choosing it gives an empty list and does not show the other unit's rows.
    EXPECT_EQ(items(w->ddlb_2), QStringList{QStringLiteral("430102001 一中")});
    choose(w->ddlb_2, 0);
    EXPECT_EQ(w->feeList().rowCount(), 0);

    // The site of exam 12 seen by the authority: all rows, fees of 0 too.
    login(Role::Authority);
    // Moves the exam to '01', the code by which this operator's exams are selected; otherwise the
    // list would be empty.
    db().exec(QStringLiteral("UPDATE t_ksjh SET dm = '01' WHERE ks_id = 12"));
    // b is left at '1', so the sheet has to leave b out because of the state and not because of
    // the fee.
    db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12 AND xh <> ?"), {b});
    db().commit();
    w = openWindow<w_lwf_ck>();
    EXPECT_EQ(items(w->ddlb_1), QStringList{QStringLiteral("12 春季高考")});
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, QStringLiteral("430102002"));
    // The sheet holds the audited fees only, those of 0 too; b's is not.
    EXPECT_EQ(numbers(w->bankSheet()), (QList<qint64>{d, a, c}));
    // Row 1 is d, who has no account number, which does not cost the row its agreement number.
    EXPECT_EQ(w->bankSheet().itemText(1, u"xysh"), QStringLiteral("XY0000001"));
    EXPECT_EQ(w->sheetTitle, QStringLiteral(" 春季高考劳务费"));
    EXPECT_FALSE(w->feeList().isEditable(1, w->feeList().columnIndex(u"bz")));
    emit w->dw_1->clicked(0, QStringLiteral("xm_t"));
    EXPECT_EQ(w->feeList().sortText(), QStringLiteral("xm A"));

    // Choosing the post restores the standard order after the click on the name heading, so b
    // comes before a in the file.
    chooseText(w->ddlb_3, QStringLiteral("01"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    files.answer(path);
    press(w->uo_1);
    const auto lines = tabLines(path);
    // The list export is not limited to audited fees: b is still at '1' and is written. Only the
    // bank sheet makes that selection.
    ASSERT_EQ(lines.size(), 2);
    // The columns shown: lwfsh, gzgwdm, xh, xm, gzcc, lwf, kk, sflwf, bz, codes as stored.
    ASSERT_EQ(lines[0].size(), 9);
    EXPECT_EQ(lines[0].mid(0, 4), (QStringList{QStringLiteral("1"), QStringLiteral("01"), QString::number(b),
                                               QStringLiteral("乙")}));
    // Every format: the shown columns under their captions (a dBase table
    // names its fields by the columns), never the hidden keys and codes.
    {
        const QStringList captions{QStringLiteral("审核情况"), QStringLiteral("工作岗位"), QStringLiteral("编号"),
                                   QStringLiteral("姓名"), QStringLiteral("场数/ 天数"), QStringLiteral("应发 劳务费(元)"),
                                   QStringLiteral("代扣 餐费(元)"), QStringLiteral("可发 劳务费(元)"), QStringLiteral("备注")};
        const QStringList fields{QStringLiteral("LWFSH"), QStringLiteral("GZGWDM"), QStringLiteral("XH"), QStringLiteral("XM"),
                                 QStringLiteral("GZCC"), QStringLiteral("LWF"), QStringLiteral("KK"), QStringLiteral("SFLWF"),
                                 QStringLiteral("BZ")};
        const QStringList first{QStringLiteral("1"), QStringLiteral("01"), QString::number(b), QStringLiteral("乙")};
        const dw::Grid &list = w->feeList();
        // Saves the list in one format and returns the file's path. It uses EXPECT because the
        // ASSERT macros return without a value, which a function returning a QString does not
        // allow.
        auto save = [&](const char *name, dw::SaveFormat format) {
            const QString file = dir.filePath(QString::fromLatin1(name));
            QString error;
            EXPECT_TRUE(dw::saveGrid(list, file, format, &error)) << error.toStdString();
            return file;
        };
        for (const auto &[name, format, separator] :
             {std::tuple{"h.txt", dw::SaveFormat::TextWithHeadings, u'\t'}, std::tuple{"h.csv", dw::SaveFormat::Csv, u','},
              std::tuple{"n.csv", dw::SaveFormat::CsvNoHeadings, u','}}) {
            SCOPED_TRACE(name);
            QFile f(save(name, format));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The rows must end in CR LF: with bare line feeds the split would give one row and
            // the counts below would fail.
            QStringList rows = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            if (format != dw::SaveFormat::CsvNoHeadings) {
                ASSERT_EQ(rows.size(), 3);
                // takeFirst() also removes the heading, so that from here on the three formats
                // have the same two data rows.
                EXPECT_EQ(rows.takeFirst().split(separator), captions);
            }
            ASSERT_EQ(rows.size(), 2);
            const QStringList values = rows[0].split(separator);
            EXPECT_EQ(values.size(), 9);
            EXPECT_EQ(values.mid(0, 4), first);
        }
        // The workbook's first row, the page's heading cells, the table's fields.
        const QStringList workbook = testsupport::readOutside("xlsx", save("h.xlsx", dw::SaveFormat::Excel));
        QStringList headingRow, secondRow;
        for (const QString &line : workbook) {
            const QStringList cell = line.split(u'\t');
            // The second field is the cell's address and the fourth its value. A length of 2 with
            // the digit 1 selects A1 to Z1 and passes over A11; nine columns need no more than one
            // letter.
            if (cell.size() == 4 && cell[1].endsWith(u'1') && cell[1].size() == 2)
                headingRow << cell[3];
            else if (cell.size() == 4 && cell[1].endsWith(u'2') && cell[1].size() == 2)
                secondRow << cell[3];
        }
        EXPECT_EQ(headingRow, captions);
        EXPECT_EQ(secondRow.mid(0, 4), first);
        // Not an exact count, since an empty cell such as b's missing remark may be absent from
        // the workbook.
        EXPECT_LE(secondRow.size(), 9);
        // The site code is a column of the list that is not shown, so it must not turn up in any
        // cell.
        EXPECT_FALSE(workbook.join(u' ').contains(QStringLiteral("430102002")));
        QStringList pageHeadings;
        for (const QString &line : testsupport::readOutside("html", save("h.html", dw::SaveFormat::Html)))
            if (line.startsWith(QStringLiteral("T\tth\t")))
                pageHeadings << line.section(u'\t', 2);
        EXPECT_EQ(pageHeadings, captions);
        QStringList tableFields, records;
        for (const QString &line : testsupport::readOutside("dbf", save("h.dbf", dw::SaveFormat::Dbf))) {
            if (line.startsWith(QStringLiteral("F\t")))
                tableFields << line.section(u'\t', 1, 1);
            else if (line.startsWith(QStringLiteral("R\t")))
                records << line;
        }
        EXPECT_EQ(tableFields, fields);
        ASSERT_EQ(records.size(), 2);
        // The first field is the R that marks a record; the values start after it.
        EXPECT_EQ(records[0].split(u'\t').mid(1, 4), first);
    }

    // Another exam hides the rows until a site is chosen; the print keeps
    // the last sheet.
    choose(w->ddlb_1, 0);
    // The four rows are still held but filtered out. They belong to the earlier choice and must
    // not be shown as rows of the newly chosen exam.
    EXPECT_EQ(w->feeList().filteredCount(), 4);
    EXPECT_EQ(w->feeList().rowCount(), 0);
    rpt::ScriptedPrinting printing;
    press(w->uo_2);
    EXPECT_EQ(printing.jobs().size(), 1u);
    EXPECT_EQ(w->bankSheet().rowCount(), 3);
    // Removed again because BankFileRewritesBlankBranchesAndKeepsCents expects the agreement
    // number to be empty.
    platform::Settings::remove(fees::AgreementSetting);
}

// The query window, or the audit window once the site is audited, shows a
// site; then another client changes a fee: the printed payment table and the
// export carry the fee stored at the press.
TEST_P(FeeAuditTest, PaymentTablesAndExportsCarryTheFeesStoredAtThePress)
{
    enum class Window { Query, Audit };
    for (const Window which : {Window::Query, Window::Audit}) {
        SCOPED_TRACE(which == Window::Query ? "query" : "audit");
        // Puts the first amount back, since the pass before left 80.55 behind.
        otherClient(QStringLiteral("UPDATE t_ksry SET sflwf = ? WHERE ks_id = 12 AND xh = ?"),
                    {QVariant::fromValue(*db::Decimal::parse(u"180.55")), a});
        core::uo_picbutton *print = nullptr, *output = nullptr;
        FeeSiteWindow *w = nullptr;
        if (which == Window::Query) {
            // The query window cannot audit, so the state is written directly before the window
            // reads the site.
            otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12 AND xh IN (?, ?)"), {a, b});
            login(Role::Administrator);
            auto *q = openWindow<w_lwf_ck>();
            choose(q->ddlb_1, 0);
            chooseText(q->ddlb_2, QStringLiteral("430102002"));
            ASSERT_EQ(numbers(q->bankSheet()), (QList<qint64>{b, a}));
            print = q->uo_2;
            output = q->uo_1;
            w = q;
        } else {
            // Back to '1', because the previous pass left both rows at '2' and the audit button
            // would be disabled.
            otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '1' WHERE ks_id = 12 AND xh IN (?, ?)"), {a, b});
            auto *k = auditWindow();
            press(k->uo_3);
            ASSERT_EQ(state(a), QStringLiteral("2"));
            print = k->uo_5;
            output = k->uo_1;
            w = k;
        }
        // Changed after the window has read its sheet. From now on the grid holds 180.55 and the
        // database 80.55.
        otherClient(QStringLiteral("UPDATE t_ksry SET sflwf = ? WHERE ks_id = 12 AND xh = ?"),
                    {QVariant::fromValue(*db::Decimal::parse(u"80.55")), a});
        rpt::ScriptedPrinting printing;
        press(print);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString printed = pdftest::text(printing.jobs()[0].file, true);
        EXPECT_TRUE(printed.contains(QStringLiteral("80.55"))) << printed.toStdString();
        // This check is the decisive one: "180.55" contains "80.55", so the one before it would
        // also pass with the old fee.
        EXPECT_FALSE(printed.contains(QStringLiteral("180.55"))) << printed.toStdString();
        // The sheet read again at the press is printed numbered 1, 2, ….
        ASSERT_GT(w->bankSheet().rowCount(), 0);
        // The query window prints b and a as 1 and 2; the audit window prints a alone as 1,
        // because b's fee is 0.
        for (int r = 1; r <= w->bankSheet().rowCount(); ++r)
            EXPECT_EQ(w->bankSheet().itemInteger(r, u"x_h"), r);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        files.answer(path);
        press(output);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("80.55"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("180.55"))) << text.toStdString();
        // Closed before the next pass opens its own window on the same rows.
        w->close();
    }
}

// Every amount of the fee list and its totals shows in one money format.
TEST(FeeListFormats, OneMoneyFormatForEveryAmount)
{
    const dw::GridDef d = fees::d_lwf_kqxs(db::sqlTextOf(db::Engine::Sqlite));
    QStringList formats;
    // The three amount columns and the totals other than compute_1 must add up to six formats. A
    // renamed column or a new total changes the count and is noticed before the duplicates are
    // removed.
    for (const dw::ColumnDef &c : d.columns)
        if (c.name == QLatin1String("lwf") || c.name == QLatin1String("kk") || c.name == QLatin1String("sflwf"))
            formats << c.format;
    for (const auto &s : d.summary)
        if (s.name != QLatin1String("compute_1"))
            formats << s.format;
    ASSERT_EQ(formats.size(), 6);
    formats.removeDuplicates();
    EXPECT_EQ(formats, QStringList{QStringLiteral("###,##0.00")});
}

TEST_P(FeeAuditTest, TheAuditRefusesFeesThatCannotBePaid)
{
    // Each case stores a's submitted amounts; the audit names a and moves
    // nobody.
    struct Case {
        const char *name, *gzcc, *lwf, *kk, *sflwf, *refusal;
    };
    // The net fees fit the amounts, as in 151 - 200 = -49, so the refusal is not about a wrong
    // sum. The case with -151 also has a deduction larger than its fee, but expects the message
    // about negative values, so that check has to come first. Likewise a missing fee is reported
    // as not computed and not as smaller than the deduction.
    const Case cases[] = {
        {"deduction larger than the fee", "1", "151", "200", "-49", "的代扣餐费大于应发劳务费，不能审核！"},
        {"deduction beside a fee of 0", "0", "0", "20", "-20", "的代扣餐费大于应发劳务费，不能审核！"},
        {"no fee computed", "1", nullptr, "20", nullptr, "的劳务费还没有核算，不能审核！"},
        {"negative sessions and fee", "-1", "-151", "20", "-171", "的场数或金额小于0，不能审核！"},
        {"mended", "1", "151", "20", "131", nullptr},
    };
    const auto dec = [](const char *t) {
        return t ? QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(t))) : QVariant(QMetaType::fromType<QString>());
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Only a is changed, and each case overwrites all four amounts, so nothing carries over
        // from the case before.
        db().exec(QStringLiteral("UPDATE t_ksry SET gzcc = ?, lwf = ?, kk = ?, sflwf = ? WHERE xh = ?"),
                  {dec(k.gzcc), k.lwf ? QVariant(atoi(k.lwf)) : QVariant(QMetaType::fromType<int>()), dec(k.kk),
                   dec(k.sflwf), a});
        ASSERT_TRUE(db().commit());
        auto *w = auditWindow();
        messages.clear();
        press(w->uo_3);
        // The mended row comes last, because its audit moves a and b to '2' and a further case
        // would no longer start from '1'.
        if (!k.refusal) {
            // Only the start is compared: c and d are not submitted, so the message goes on with
            // their number.
            EXPECT_TRUE(lastText().startsWith(QStringLiteral("审核完成！"))) << lastText().toStdString();
            EXPECT_EQ(state(a), QStringLiteral("2"));
            break;
        }
        EXPECT_EQ(lastText(), QStringLiteral("甲（编号 %1）").arg(a) + QString::fromUtf8(k.refusal));
        EXPECT_EQ(state(a), QStringLiteral("1"));
        // b could be paid but stays at '1' too: one refused person stops the audit of the whole
        // site.
        EXPECT_EQ(state(b), QStringLiteral("1"));
        w->close();
    }
}

TEST_P(FeeAuditTest, ARemarkWhoseCommitFailsIsNotReportedSavedAndStaysPending)
{
    // The commit itself fails: a check deferred to the end of the transaction.
    if (isPostgres()) {
        // An initially deferred constraint trigger runs at the commit, so the update itself
        // succeeds and the exception is raised only by COMMIT.
        db().exec(QStringLiteral("CREATE FUNCTION injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$BEGIN RAISE EXCEPTION 'injected failure'; END$$"));
        db().exec(QStringLiteral("CREATE CONSTRAINT TRIGGER injected AFTER UPDATE ON t_ksry DEFERRABLE INITIALLY DEFERRED "
                                 "FOR EACH ROW EXECUTE FUNCTION injected_failure()"));
    } else {
        // SQLite has no deferred triggers. Here each update adds a child row whose parent does not
        // exist; the deferred foreign key accepts it at first and makes the commit fail. This
        // works only with foreign keys switched on for the connection.
        db().exec(QStringLiteral("CREATE TABLE injected_parent (id INTEGER PRIMARY KEY)"));
        db().exec(QStringLiteral("CREATE TABLE injected_child (id INTEGER REFERENCES injected_parent (id) "
                                 "DEFERRABLE INITIALLY DEFERRED)"));
        db().exec(QStringLiteral("CREATE TRIGGER injected AFTER UPDATE ON t_ksry BEGIN "
                                 "INSERT INTO injected_child (id) VALUES (1); END"));
    }
    // This commit goes through, because no row of t_ksry has been updated since the trigger was
    // created.
    ASSERT_TRUE(db().commit());
    auto *w = auditWindow();
    dw::Grid &list = w->feeList();
    ASSERT_TRUE(list.setText(rowOf(list, a), list.columnIndex(u"bz"), QStringLiteral("银行卡待补")));
    messages.clear();
    press(w->uo_save);
    EXPECT_FALSE(texts().contains(QStringLiteral("保存完成！"))) << texts().join(u'|').toStdString();
    EXPECT_EQ(lastText(), QStringLiteral("保存失败！"));
    // The update had gone through before the commit failed, so this also shows that it was rolled
    // back.
    EXPECT_TRUE(dutyValue(12, a, QStringLiteral("bz")).toString().isEmpty());
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->uo_save->isEnabled());

    // Once the commit can hold, the same remark is saved.
    db().exec(isPostgres() ? QStringLiteral("DROP TRIGGER injected ON t_ksry") : QStringLiteral("DROP TRIGGER injected"));
    ASSERT_TRUE(db().commit());
    // Pressed again without typing anything: the list must still treat the remark as changed, or
    // nothing would be written.
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("保存完成！"));
    EXPECT_EQ(dutyValue(12, a, QStringLiteral("bz")).toString(), QStringLiteral("银行卡待补"));
    EXPECT_EQ(w->x_g(), 0);
}

// Supplies the parameter that the TEST_P cases above need in order to run. The plain TEST cases do
// without it.
RUVO_DB_TEST_SUITE(FeeAuditTest);

} // namespace
