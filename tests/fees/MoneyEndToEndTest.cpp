// One exam site's money from the duty rows to the payment, driven through the
// windows as the site, the authority and finance use them: a replacement and
// a late addition on duty; uniform and table fees, filled, typed and empty
// meal deductions; submission, audit, the bank file and the printed bank
// sheet; the tallies on screen and on paper; the tax month computed, paid and
// exported. Every output must agree with the fee rows to the cent, and nobody
// who is paid may show an empty amount. A second run takes deductions with
// cents through the printed fee list and a tax month whose rate gives
// fractions of a cent through its printed summary and bank export, paid and
// cancelled while a person added late waits: printed rows add up to the
// printed totals. A third takes many people over several pages of every
// printed sheet.
#include "TaxFixture.h"

#include "fees/adjust/w_ksry_tz.h"
#include "fees/audit/w_lwf_kq.h"
#include "fees/lwf/w_lwf_kd.h"
#include "fees/payment/w_lwf_sh.h"
#include "fees/tally/w_tjgrlwf.h"
#include "fees/tally/w_tjkslwf.h"
#include "fees/tax/w_kgs.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_editmask.h"
#include "platform/report/PrintService.h"
#include "tests/platform/report/PdfTools.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

using namespace feestest;
using regtest::Role;

namespace {

const QString Site = QStringLiteral("430102002");

class MoneyEndToEndTest : public TaxTest {
protected:
    // What one person is owed: sessions, gross fee, deduction, net fee.
    struct Owed {
        qint64 xh;
        const char *name;
        const char *gzcc, *lwf, *kk, *sflwf;
    };

    void SetUp() override
    {
        TaxTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        db().exec(QStringLiteral("UPDATE t_ksjh SET kksj = ? WHERE ks_id = 12"),
                  {QDateTime(QDate(2026, 3, 5), QTime(9, 0))});
        StaffingTest::site(12, Site, {2, 2, 2}, 0, 2); // three sessions
        i1 = person(QStringLiteral("监一"), QStringLiteral("430102001"), QStringLiteral("1"));
        i2 = person(QStringLiteral("监二"), QStringLiteral("430102001"), QStringLiteral("2"));
        r1 = person(QStringLiteral("替一"), QStringLiteral("430102003"), QStringLiteral("1"));
        o1 = person(QStringLiteral("保卫一"), QStringLiteral("430102001"), QStringLiteral("1"));
        o2 = person(QStringLiteral("保卫二"), QStringLiteral("430102003"), QStringLiteral("2"));
        late = person(QStringLiteral("后补"), QStringLiteral("430102001"), QStringLiteral("1"));
        // Published rows: no deduction yet. i2 stopped after the first session.
        duty(12, i1, Site, QStringLiteral("01"), 1, 1);
        duty(12, i2, Site, QStringLiteral("01"), 1, 2, QStringLiteral("1"));
        duty(12, o1, Site, QStringLiteral("02"));
        duty(12, o2, Site, QStringLiteral("02"));
        db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = 1, kc2 = 2, kc3 = 999 WHERE ks_id = 12 AND xh = ?"), {i1});
        db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = 1 WHERE ks_id = 12 AND xh = ?"), {i2});
        recommended(12, r1, QStringLiteral("01"), QStringLiteral("1"));
        recommended(12, late, QStringLiteral("02"), QStringLiteral("1"));
        // Standards: 150, 150, 120 … per session, 20 for meals.
        db().exec(QStringLiteral("UPDATE t_lwfbz SET kc1 = 150, kc2 = 150, kc3 = 120, kc4 = 120, kc5 = 100, kc6 = 0, "
                                 "kc7 = 0, kc8 = 0, kc9 = 0, kc10 = 0 WHERE lb = '1劳务费'"));
        db().exec(QStringLiteral("UPDATE t_lwfbz SET kc1 = 20, kc2 = 20, kc3 = 20, kc4 = 20, kc5 = 20, kc6 = 0, "
                                 "kc7 = 0, kc8 = 0, kc9 = 0, kc10 = 0 WHERE lb = '2代扣餐费'"));
        int n = 0;
        for (qint64 xh : {i1, i2, r1, o1, o2, late})
            db().exec(QStringLiteral("UPDATE t_gzry SET khh_xh = '01', khh = '城东支行', yhzh = ? WHERE xh = ?"),
                      {QStringLiteral("62220000111122223%1").arg(++n, 2, 10, QLatin1Char('0')), xh});
        db().commit();
    }

    fees::w_ksry_tz *adjustAt(const QString &post)
    {
        login(Role::Administrator);
        auto *w = openWindow<fees::w_ksry_tz>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        chooseText(w->ddlb_2, Site);
        chooseText(w->ddlb_3, post);
        return w;
    }
    fees::w_lwf_kd *feeWindow()
    {
        login(Role::Administrator);
        auto *w = openWindow<fees::w_lwf_kd>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        chooseText(w->ddlb_2, Site);
        return w;
    }
    fees::w_lwf_kq *auditWindow()
    {
        login(Role::Administrator);
        auto *w = openWindow<fees::w_lwf_kq>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        chooseText(w->ddlb_2, Site);
        return w;
    }
    static void current(dw::Grid &grid, qint64 xh) { ASSERT_GT(grid.setRow(rowOf(grid, xh)), 0); }
    static db::Decimal money(const char *text) { return *db::Decimal::parse(QString::fromLatin1(text)); }
    // A field of an export as an amount; an empty field fails the test.
    static db::Decimal amountOf(const QString &field, const char *what)
    {
        const auto d = db::Decimal::parse(field.trimmed());
        EXPECT_TRUE(d.has_value()) << what << ": \"" << field.toStdString() << "\"";
        return d.value_or(db::Decimal(-999999));
    }
    db::Decimal storedAmount(qint64 xh, const char *column, bool scaled)
    {
        const QVariant v = dutyValue(12, xh, QString::fromLatin1(column));
        EXPECT_FALSE(v.isNull()) << column << " of " << xh;
        if (v.isNull())
            return db::Decimal(-999999);
        return scaled ? *sqlca().values().readDecimal(v) : db::Decimal::fromInteger(v.toLongLong()).value();
    }
    // The line of a printed text that names the person.
    static QString lineOf(const QString &text, const char *name)
    {
        for (const QString &line : text.split(u'\n'))
            if (line.contains(QString::fromUtf8(name)))
                return line;
        return {};
    }
    // The bank file's lines by staff number.
    static QHash<qint64, QStringList> byNumber(const QList<QStringList> &lines, int column)
    {
        QHash<qint64, QStringList> out;
        for (const QStringList &l : lines)
            out.insert(l.value(column).toLongLong(), l);
        return out;
    }

    // The amounts printed on a line ("1,234.50"), in their order.
    static QList<db::Decimal> amountsOn(const QString &line)
    {
        static const QRegularExpression amount(QStringLiteral("(?<![\\d.,])\\d[\\d,]*\\.\\d\\d(?![\\d])"));
        QList<db::Decimal> out;
        for (auto it = amount.globalMatch(line); it.hasNext();)
            out << *db::Decimal::parse(it.next().captured().remove(u','));
        return out;
    }
    // The printed rows of the named persons add up, column by column, to the
    // printed totals line (the line holding `totalLabel`); the totals.
    static QList<db::Decimal> expectRowsAddUp(const QString &text, const QList<const char *> &names,
                                              const QString &totalLabel, int columns)
    {
        QList<db::Decimal> sums(columns, db::Decimal(0));
        for (const char *name : names) {
            const QList<db::Decimal> row = amountsOn(lineOf(text, name));
            EXPECT_EQ(row.size(), columns) << name << ": " << lineOf(text, name).toStdString();
            for (int i = 0; i < columns && i < row.size(); ++i)
                sums[i] += row[i];
        }
        QString totals;
        for (const QString &line : text.split(u'\n'))
            if (line.contains(totalLabel))
                totals = line;
        const QList<db::Decimal> printed = amountsOn(totals);
        EXPECT_EQ(printed, sums) << totals.toStdString();
        return printed;
    }

    qint64 i1 = 0, i2 = 0, r1 = 0, o1 = 0, o2 = 0, late = 0;
};

TEST_P(MoneyEndToEndTest, EveryOutputAgreesWithTheFeeRowsToTheCent)
{
    // ---- during the exam: r1 replaces the stopped i2.
    {
        auto *w = adjustAt(QStringLiteral("01"));
        current(*w->grid(), i2);
        current(w->freeList(), r1);
        press(w->uo_1);
        press(w->cb_2);
        ASSERT_EQ(lastText(), QStringLiteral("保存成功!"));
        // The draw marks the sessions r1 served.
        db().exec(QStringLiteral("UPDATE t_ksry SET kc2 = 1, kc3 = 1 WHERE ks_id = 12 AND xh = ?"), {r1});
        db().commit();
    }

    // ---- the site: meals filled, fees computed, deductions typed and one
    // cleared, one row in table mode; saved and submitted.
    {
        auto *w = feeWindow();
        w->em_1->setText(QStringLiteral("20"));
        w->pb_3->click();
        ASSERT_EQ(lastText(), QStringLiteral("代扣餐费填入完成！"));
        press(w->uo_2);
        ASSERT_EQ(lastText(), QStringLiteral("自动核算完成！"));
        ASSERT_TRUE(type(w, rowOf(*w->grid(), o1), "kk", QStringLiteral("12.5")));
        ASSERT_TRUE(type(w, rowOf(*w->grid(), r1), "kk", QString()));
        w->rb_2->click();
        ASSERT_TRUE(type(w, rowOf(*w->grid(), o2), "gzcc", QStringLiteral("2")));
        press(w->cb_2);
        ASSERT_EQ(lastText(), QStringLiteral("保存成功!"));
        press(w->uo_3);
        ASSERT_EQ(lastText(), QStringLiteral("考点审核上报完成！"));
    }

    // ---- a late addition after the submission, computed and saved at '0'.
    {
        auto *w = adjustAt(QStringLiteral("02"));
        current(w->freeList(), late);
        press(w->uo_1);
        press(w->cb_2);
        ASSERT_EQ(lastText(), QStringLiteral("保存成功!"));
        auto *f = feeWindow();
        press(f->uo_2);
        press(f->cb_2);
        ASSERT_EQ(lastText(), QStringLiteral("保存成功!"));
    }

    const Owed owed[] = {
        {i1, "监一", "2", "304", "20", "284"},     {i2, "监二", "1", "152", "20", "132"},
        {r1, "替一", "2", "304", "0", "304"},      {o1, "保卫一", "3", "456", "12.5", "443.5"},
        {o2, "保卫二", "2", "300", "40", "260"},   {late, "后补", "3", "456", "0", "456"},
    };
    // The fee rows themselves.
    for (const Owed &p : owed) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(storedAmount(p.xh, "gzcc", true), money(p.gzcc));
        EXPECT_EQ(storedAmount(p.xh, "lwf", false), money(p.lwf));
        EXPECT_EQ(storedAmount(p.xh, "sflwf", true), money(p.sflwf));
        EXPECT_EQ(storedAmount(p.xh, "sflwf", true), money(p.lwf) - money(p.kk));
    }
    EXPECT_TRUE(dutyValue(12, r1, QStringLiteral("kk")).isNull()); // cleared by the site
    EXPECT_TRUE(dutyValue(12, late, QStringLiteral("kk")).isNull()); // never entered

    // ---- the authority: the audit leaves the late addition behind, and the
    // bank file and the printed sheet pay the audited fees only.
    QHash<qint64, QStringList> siteBank; // the site's last bank file
    auto checkBank = [&](fees::w_lwf_kq *w, const QList<qint64> &paid, const char *totals[3]) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bank.txt"));
        files.answer(path);
        press(w->uo_1);
        const auto lines = byNumber(tabLines(path), 1);
        siteBank = lines;
        EXPECT_EQ(lines.size(), paid.size());
        rpt::ScriptedPrinting printing;
        press(w->uo_5);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString sheet = pdftest::text(printing.jobs()[0].file, true);
        for (const Owed &p : owed) {
            SCOPED_TRACE(p.name);
            if (!paid.contains(p.xh)) {
                EXPECT_FALSE(lines.contains(p.xh));
                EXPECT_TRUE(lineOf(sheet, p.name).isEmpty());
                continue;
            }
            // sflwf, lwf and kk of the bank file (columns 12, 16 and 17).
            const QStringList l = lines.value(p.xh);
            ASSERT_EQ(l.size(), 17);
            EXPECT_EQ(amountOf(l[11], "sflwf"), money(p.sflwf));
            EXPECT_EQ(amountOf(l[15], "lwf"), money(p.lwf));
            EXPECT_EQ(amountOf(l[16], "kk"), money(p.kk));
            // The printed row: fee, deduction and net fee with their cents,
            // and the account whole.
            const QString row = lineOf(sheet, p.name);
            EXPECT_TRUE(pdftest::inOrder(row, {QString::fromLatin1(p.lwf), money(p.kk).toString(2),
                                               money(p.sflwf).toString(2), l[5]}))
                << row.toStdString();
        }
        EXPECT_TRUE(pdftest::inOrder(sheet, {QString::fromLatin1(totals[0]), QString::fromLatin1(totals[1]),
                                             QString::fromLatin1(totals[2])}))
            << sheet.toStdString();
    };
    {
        auto *w = auditWindow();
        press(w->uo_3);
        EXPECT_EQ(lastText(), QStringLiteral("审核完成！\n另有 1 人的劳务费考点尚未上报，未审核，不列入劳务费发放表。"));
        const char *totals[3] = {"1,516.00", "92.50", "1,423.50"};
        checkBank(w, {i1, i2, r1, o1, o2}, totals);
    }
    // The site submits the late fee and the authority audits it.
    {
        auto *f = feeWindow();
        press(f->uo_3);
        ASSERT_EQ(lastText(), QStringLiteral("考点审核上报完成！"));
        auto *w = auditWindow();
        press(w->uo_3);
        EXPECT_EQ(lastText(), QStringLiteral("审核完成！"));
        const char *totals[3] = {"1,972.00", "92.50", "1,879.50"};
        checkBank(w, {i1, i2, r1, o1, o2, late}, totals);
    }

    // ---- the tallies, on screen and on paper.
    {
        login(Role::Administrator);
        rpt::ScriptedPrinting printing;
        auto *w = openWindow<fees::w_tjkslwf>();
        chooseText(w->ddlb_1, QStringLiteral("2026"));
        dw::Grid &t = *w->grid();
        ASSERT_EQ(t.rowCount(), 1);
        EXPECT_EQ(t.itemInteger(1, u"rs"), 6);
        EXPECT_EQ(t.itemInteger(1, u"lwf"), 1972);
        EXPECT_EQ(t.item(1, u"kk").toDecimal(), money("92.5"));
        EXPECT_EQ(t.item(1, u"swlwf").toDecimal(), money("1879.5"));
        press(w->cb_5);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString year = pdftest::text(printing.jobs()[0].file, true);
        EXPECT_TRUE(pdftest::inOrder(year, {"春季高考", "1,972.00", "92.50", "1,879.50", "1,972.00", "92.50", "1,879.50"}))
            << year.toStdString();

        auto *g = openWindow<fees::w_tjgrlwf>();
        for (const Owed &p : owed) {
            SCOPED_TRACE(p.name);
            emit g->dw_2->clicked(rowOf(g->staff(), p.xh), QStringLiteral("xm"));
            press(g->uo_1);
            dw::Grid &r = *g->grid();
            ASSERT_EQ(r.rowCount(), 1);
            EXPECT_EQ(r.itemInteger(1, u"lwf"), money(p.lwf).toInteger());
            ASSERT_FALSE(r.item(1, u"kk").isNull());
            ASSERT_FALSE(r.item(1, u"sflwf").isNull());
            EXPECT_EQ(r.item(1, u"kk").toDecimal(), money(p.kk));
            EXPECT_EQ(r.item(1, u"sflwf").toDecimal(), money(p.sflwf));
        }
        press(g->cb_5); // the last person: late
        ASSERT_EQ(printing.jobs().size(), 2u);
        const QString person = pdftest::text(printing.jobs()[1].file, true);
        EXPECT_TRUE(pdftest::inOrder(person, {"春季高考", "456.00", "0.00", "456.00"})) << person.toStdString();
    }

    // ---- finance: the tax month computed, paid and exported.
    {
        login(Role::Administrator);
        auto *w = openWindow<fees::w_kgs>();
        w->sle_nd->setText(QStringLiteral("2026"));
        choose(w->ddlb_1, 2);
        ASSERT_EQ(w->grid()->rowCount(), 1);
        w->grid()->setItem(1, u"hs", QVariant(QStringLiteral("1")));
        press(w->uo_1);
        ASSERT_EQ(lastText(), QStringLiteral("核算完成!"));
        // All fees are under the tax-free amount: the after-tax fee is the net fee.
        for (const Owed &p : owed) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(record(QStringLiteral("2026"), QStringLiteral("03"), p.xh, QStringLiteral("yflwf")),
                      money(p.lwf).toString());
            EXPECT_EQ(record(QStringLiteral("2026"), QStringLiteral("03"), p.xh, QStringLiteral("kk")),
                      money(p.kk).toString());
            EXPECT_EQ(record(QStringLiteral("2026"), QStringLiteral("03"), p.xh, QStringLiteral("sflwf")),
                      money(p.sflwf).toString());
        }
        QTemporaryDir dir;
        choose(w->ddlb_2, 0);
        const QString filing = dir.filePath(QStringLiteral("filing.txt"));
        files.answer(filing);
        press(w->uo_5);
        const auto filed = byNumber(tabLines(filing), 0);
        ASSERT_EQ(filed.size(), 6);
        for (const Owed &p : owed) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(amountOf(filed.value(p.xh).value(5), "sflwf"), money(p.sflwf));
            EXPECT_EQ(amountOf(filed.value(p.xh).value(6), "yflwf"), money(p.lwf));
        }

        auto *pay = openWindow<fees::w_lwf_sh>();
        pay->sle_nd->setText(QStringLiteral("2026"));
        choose(pay->ddlb_1, 2);
        ASSERT_EQ(pay->grid()->rowCount(), 6);
        press(pay->uo_4);
        EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = '3'")), 6);
        rpt::ScriptedPrinting printing;
        press(pay->uo_1);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString summary = pdftest::text(printing.jobs()[0].file, true);
        const QString bank = dir.filePath(QStringLiteral("pay.txt"));
        files.answer(bank);
        press(pay->uo_3);
        const auto paid = byNumber(tabLines(bank), 1);
        ASSERT_EQ(paid.size(), 6);
        for (const Owed &p : owed) {
            SCOPED_TRACE(p.name);
            // sflwf, yflwf and kk of the payment export (columns 10 to 12).
            const QStringList l = paid.value(p.xh);
            EXPECT_EQ(amountOf(l.value(9), "sflwf"), money(p.sflwf));
            EXPECT_EQ(amountOf(l.value(10), "yflwf"), money(p.lwf));
            EXPECT_EQ(amountOf(l.value(11), "kk"), money(p.kk));
            EXPECT_TRUE(lineOf(summary, p.name).contains(money(p.sflwf).toString(2))) << lineOf(summary, p.name).toStdString();
            // The site's bank file writes two places and the month's export
            // four; both read back to the same cents.
            const QString siteAmount = siteBank.value(p.xh).value(11), monthAmount = l.value(9);
            EXPECT_EQ(siteAmount, money(p.sflwf).toString(2));
            EXPECT_EQ(monthAmount, money(p.sflwf).toString(4));
            EXPECT_EQ(amountOf(siteAmount, "site"), amountOf(monthAmount, "month"));
        }
    }
}

// Deductions with cents, printed on the site's fee list; a tax month at a
// rate that gives fractions of a cent, paid and cancelled while a person
// added late waits at '0'; the printed summary and the bank export of the
// month against the stored records.
TEST_P(MoneyEndToEndTest, ATaxMonthInCentsIsPrintedExportedPaidAndCancelledAsStored)
{
    struct Fee {
        qint64 xh;
        const char *name;
        const char *lwf, *kk, *sflwf;
    };
    // ---- the site: fees computed, deductions typed with cents, the list
    // printed: every row and total with its cents, rows adding up.
    {
        auto *w = feeWindow();
        press(w->uo_2);
        ASSERT_EQ(lastText(), QStringLiteral("自动核算完成！"));
        const std::pair<qint64, const char *> typed[] = {{i1, "12.5"}, {i2, "12.5"}, {o1, "40.5"}, {o2, "20.5"}};
        for (const auto &[xh, kk] : typed)
            ASSERT_TRUE(type(w, rowOf(*w->grid(), xh), "kk", QString::fromLatin1(kk)));
        press(w->cb_2);
        ASSERT_EQ(lastText(), QStringLiteral("保存成功!"));
        const Fee fees[] = {{i1, "监一", "304", "12.5", "291.5"},
                            {i2, "监二", "152", "12.5", "139.5"},
                            {o1, "保卫一", "456", "40.5", "415.5"},
                            {o2, "保卫二", "456", "20.5", "435.5"}};
        rpt::ScriptedPrinting printing;
        press(w->cb_5);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString list = pdftest::text(printing.jobs()[0].file, true);
        for (const Fee &f : fees) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(storedAmount(f.xh, "lwf", false), money(f.lwf));
            EXPECT_EQ(storedAmount(f.xh, "kk", true), money(f.kk));
            EXPECT_EQ(storedAmount(f.xh, "sflwf", true), money(f.sflwf));
            EXPECT_EQ(amountsOn(lineOf(list, f.name)), (QList<db::Decimal>{money(f.lwf), money(f.kk), money(f.sflwf)}))
                << lineOf(list, f.name).toStdString();
        }
        EXPECT_EQ(expectRowsAddUp(list, {"监一", "监二", "保卫一", "保卫二"}, QStringLiteral("合计"), 3),
                  (QList<db::Decimal>{money("1368"), money("86"), money("1282")}));
        press(w->uo_3);
        ASSERT_EQ(lastText(), QStringLiteral("考点审核上报完成！"));
        auto *a = auditWindow();
        press(a->uo_3);
        ASSERT_EQ(lastText(), QStringLiteral("审核完成！"));
    }

    // ---- finance: 0.37% of other taxes, so items in fractions of a cent.
    setRate(5, "0", "0", "0.0037");
    const QString year = QStringLiteral("2026"), month = QStringLiteral("03");
    {
        login(Role::Administrator);
        auto *w = openWindow<fees::w_kgs>();
        w->sle_nd->setText(year);
        choose(w->ddlb_1, 2);
        ASSERT_EQ(w->grid()->rowCount(), 1);
        w->grid()->setItem(1, u"hs", QVariant(QStringLiteral("1")));
        press(w->uo_1);
        ASSERT_EQ(lastText(), QStringLiteral("核算完成!"));
    }
    struct Taxed {
        qint64 xh;
        const char *name;
        const char *sflwf, *yflwf, *kk, *ks1, *ks2, *ks3;
    };
    // 456 x 0.37% is 1.6872: 1.69 stored, printed and paid.
    const Taxed taxed[] = {
        {i1, "监一", "290.38", "304", "12.5", "0", "0", "1.12"},
        {i2, "监二", "138.94", "152", "12.5", "0", "0", "0.56"},
        {o1, "保卫一", "413.81", "456", "40.5", "0", "0", "1.69"},
        {o2, "保卫二", "433.81", "456", "20.5", "0", "0", "1.69"},
    };
    for (const Taxed &t : taxed) {
        SCOPED_TRACE(t.name);
        const char *columns[] = {"sflwf", "yflwf", "kk", "ks1", "ks2", "ks3"};
        const char *values[] = {t.sflwf, t.yflwf, t.kk, t.ks1, t.ks2, t.ks3};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(record(year, month, t.xh, QString::fromLatin1(columns[i])), money(values[i]).toString())
                << columns[i];
    }

    // ---- a person added once the month is computed: refused by the window,
    // and a row another client put at '0' is never paid.
    {
        auto *w = adjustAt(QStringLiteral("02"));
        current(w->freeList(), late);
        messages.clear();
        press(w->uo_1);
        EXPECT_EQ(lastText(), fees::AdjustTaxedExam);
        otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, gzzt) VALUES (12, ?, ?, '02', '0')"),
                    {late, Site});
    }

    // ---- paid: the printed summary and the bank export carry the stored
    // records to the cent, and the printed rows add up to the printed totals.
    login(Role::Administrator);
    auto *pay = openWindow<fees::w_lwf_sh>();
    pay->sle_nd->setText(year);
    choose(pay->ddlb_1, 2);
    ASSERT_EQ(pay->grid()->rowCount(), 4);
    press(pay->uo_4);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = '3'")), 4);
    EXPECT_EQ(dutyValue(12, late, QStringLiteral("lwfsh")).toString(), QStringLiteral("0"));
    rpt::ScriptedPrinting printing;
    press(pay->uo_1);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString summary = pdftest::text(printing.jobs()[0].file, true);
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("pay.txt"));
    files.answer(bank);
    press(pay->uo_3);
    const auto paid = byNumber(tabLines(bank), 1);
    ASSERT_EQ(paid.size(), 4);
    EXPECT_FALSE(paid.contains(late));
    EXPECT_TRUE(lineOf(summary, "后补").isEmpty());
    for (const Taxed &t : taxed) {
        SCOPED_TRACE(t.name);
        const QList<db::Decimal> stored{money(t.sflwf), money(t.yflwf), money(t.kk),
                                        money(t.ks1),   money(t.ks2),   money(t.ks3)};
        // sflwf, yflwf, kk, ks1, ks2 and ks3 of the export (columns 10 to 15).
        const QStringList l = paid.value(t.xh);
        ASSERT_EQ(l.size(), 15);
        QList<db::Decimal> exported;
        for (int i = 9; i < 15; ++i)
            exported << amountOf(l[i], "amount");
        EXPECT_EQ(exported, stored);
        EXPECT_EQ(amountsOn(lineOf(summary, t.name)), stored) << lineOf(summary, t.name).toStdString();
    }
    EXPECT_EQ(expectRowsAddUp(summary, {"监一", "监二", "保卫一", "保卫二"}, QStringLiteral("合计"), 6),
              (QList<db::Decimal>{money("1276.94"), money("1368"), money("86"), money("0"), money("0"), money("5.06")}));

    // ---- cancelled: the paid rows go back to audited, the late one stays.
    press(pay->uo_5);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = '2'")), 4);
    EXPECT_EQ(dutyValue(12, late, QStringLiteral("lwfsh")).toString(), QStringLiteral("0"));
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
}

// A site of many people with deductions in cents, over several pages: the
// authority's fee list, its printed payment sheet and bank file, the month's
// invoice roster, printed summary and payment export, each against the fee
// rows to the cent; printed rows add up to the printed totals.
TEST_P(MoneyEndToEndTest, ManyPeopleOverSeveralPagesAddUpToTheCent)
{
    struct Person {
        qint64 xh;
        QString name;
        db::Decimal lwf, kk, sflwf;
    };
    const int n = 150;
    db().exec(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 12"));
    QList<Person> people;
    db::Decimal sumLwf(0), sumKk(0), sumNet(0);
    for (int i = 1; i <= n; ++i) {
        Person p;
        p.name = QStringLiteral("员%1").arg(i, 3, 10, QLatin1Char('0'));
        p.xh = person(p.name, QStringLiteral("430102001"), QStringLiteral("1"));
        p.lwf = db::Decimal(300 + (i % 7) * 37);
        p.kk = *db::Decimal::parse(QStringLiteral("%1.%2").arg(i % 20).arg(i * 37 % 100, 2, 10, QLatin1Char('0')));
        p.sflwf = p.lwf - p.kk;
        db().exec(QStringLiteral("UPDATE t_gzry SET khh_xh = '01', khh = '城东支行', yhzh = ? WHERE xh = ?"),
                  {QStringLiteral("6222000011112222%1").arg(i, 3, 10, QLatin1Char('0')), p.xh});
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, gzzt, gzcc, lwf, kk, sflwf, lwfsh) "
                                 "VALUES (12, ?, ?, '02', '0', ?, ?, ?, ?, '1')"),
                  {p.xh, Site, QVariant::fromValue(db::Decimal(2)), QVariant(qlonglong(p.lwf.toInteger())),
                   QVariant::fromValue(p.kk),
                   QVariant::fromValue(p.sflwf)});
        sumLwf += p.lwf;
        sumKk += p.kk;
        sumNet += p.sflwf;
        people << p;
    }
    ASSERT_TRUE(db().commit());
    const QList<db::Decimal> totals{sumLwf, sumKk, sumNet};

    // ---- the authority: the list's totals, the audit, the printed sheet
    // and the bank file.
    QHash<qint64, QStringList> siteBank;
    {
        auto *w = auditWindow();
        dw::Grid &list = w->feeList();
        ASSERT_EQ(list.rowCount(), n);
        EXPECT_EQ(list.summaryValue(u"compute_2").toDecimal(), sumLwf);
        EXPECT_EQ(list.summaryValue(u"compute_3").toDecimal(), sumKk);
        EXPECT_EQ(list.summaryValue(u"compute_5").toDecimal(), sumNet);
        press(w->uo_3);
        ASSERT_EQ(lastText(), QStringLiteral("审核完成！"));

        rpt::ScriptedPrinting printing;
        press(w->uo_5);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString file = printing.jobs()[0].file;
        EXPECT_GE(pdftest::pageCount(file), 3);
        const QString sheet = pdftest::text(file, true);
        QList<db::Decimal> added(3, db::Decimal(0));
        for (const Person &p : people) {
            SCOPED_TRACE(p.name.toStdString());
            // Standard per session, fee, deduction, net fee.
            const QList<db::Decimal> row = amountsOn(lineOf(sheet, p.name.toUtf8().constData()));
            ASSERT_EQ(row.size(), 4) << lineOf(sheet, p.name.toUtf8().constData()).toStdString();
            EXPECT_EQ(row.mid(1), (QList<db::Decimal>{p.lwf, p.kk, p.sflwf}));
            for (int c = 0; c < 3; ++c)
                added[c] += row[c + 1];
        }
        EXPECT_EQ(added, totals);
        QString totalsLine;
        for (const QString &line : sheet.split(u'\n'))
            if (line.contains(QStringLiteral("实发劳务费合计")))
                totalsLine = line;
        EXPECT_EQ(amountsOn(totalsLine), totals) << totalsLine.toStdString();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bank.txt"));
        files.answer(path);
        press(w->uo_1);
        siteBank = byNumber(tabLines(path), 1);
        ASSERT_EQ(siteBank.size(), n);
        for (const Person &p : people) {
            SCOPED_TRACE(p.name.toStdString());
            EXPECT_EQ(siteBank.value(p.xh).value(11), p.sflwf.toString(2));
        }
    }

    // ---- finance: the month computed (no tax on these fees), the invoice
    // roster of everyone, the printed summary and the payment export.
    login(Role::Administrator);
    auto *k = openWindow<fees::w_kgs>();
    k->sle_nd->setText(QStringLiteral("2026"));
    choose(k->ddlb_1, 2);
    ASSERT_EQ(k->grid()->rowCount(), 1);
    k->grid()->setItem(1, u"hs", QVariant(QStringLiteral("1")));
    press(k->uo_1);
    ASSERT_EQ(lastText(), QStringLiteral("核算完成!"));
    {
        press(k->uo_6);
        rpt::ScriptedPrinting printing;
        press(k->uo_2);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString file = printing.jobs()[0].file;
        EXPECT_GE(pdftest::pageCount(file), 3);
        const QString roster = pdftest::text(file);
        // Each person's block: the name, then the month's fee with its cents.
        for (const Person &p : people) {
            SCOPED_TRACE(p.name.toStdString());
            const qsizetype at = roster.indexOf(p.name);
            ASSERT_GE(at, 0);
            static const QRegularExpression amount(QStringLiteral("¥\\s*([\\d,]+\\.\\d\\d)"));
            const QRegularExpressionMatch m = amount.match(roster, at);
            ASSERT_TRUE(m.hasMatch());
            const qsizetype next = roster.indexOf(QStringLiteral("员"), at + 1);
            EXPECT_LT(m.capturedStart(), next < 0 ? roster.size() : next); // within the person's block
            EXPECT_EQ(m.captured(1), p.lwf.toString(2));
            EXPECT_EQ(record(QStringLiteral("2026"), QStringLiteral("03"), p.xh, QStringLiteral("yflwf")),
                      p.lwf.toString());
        }
    }
    auto *pay = openWindow<fees::w_lwf_sh>();
    pay->sle_nd->setText(QStringLiteral("2026"));
    choose(pay->ddlb_1, 2);
    ASSERT_EQ(pay->grid()->rowCount(), n);
    press(pay->uo_4);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = '3'")), n);
    rpt::ScriptedPrinting printing;
    press(pay->uo_1);
    ASSERT_EQ(printing.jobs().size(), 1u);
    EXPECT_GE(pdftest::pageCount(printing.jobs()[0].file), 2);
    const QString summary = pdftest::text(printing.jobs()[0].file, true);
    QList<const char *> names;
    QList<QByteArray> keep;
    for (const Person &p : people)
        keep << p.name.toUtf8();
    for (const QByteArray &b : keep)
        names << b.constData();
    // sflwf, yflwf, kk and three taxes of nothing.
    EXPECT_EQ(expectRowsAddUp(summary, names, QStringLiteral("合计"), 6),
              (QList<db::Decimal>{sumNet, sumLwf, sumKk, db::Decimal(0), db::Decimal(0), db::Decimal(0)}));
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("pay.txt"));
    files.answer(bank);
    press(pay->uo_3);
    const auto paid = byNumber(tabLines(bank), 1);
    ASSERT_EQ(paid.size(), n);
    for (const Person &p : people) {
        SCOPED_TRACE(p.name.toStdString());
        // The site's file writes two places, the month's export four: the
        // same cents.
        const QString monthAmount = paid.value(p.xh).value(9);
        EXPECT_EQ(monthAmount, p.sflwf.toString(4));
        EXPECT_EQ(amountOf(siteBank.value(p.xh).value(11), "site"), amountOf(monthAmount, "month"));
        EXPECT_EQ(amountOf(monthAmount, "month"), p.sflwf);
    }
}

RUVO_DB_TEST_SUITE(MoneyEndToEndTest);

} // namespace
