// The printed fee sheets, laid out with rows at the limits of the columns
// (19-digit accounts of the widest digit, amounts up to 9,999,999.99 and
// their totals, exam and site names, remarks and bank names as long as the
// database holds them, empty remarks), print whole on the fonts the system
// installs: nothing off the paper, no text cut by its box, printed over
// another or over a rule, or too small to read.
#include "fees/audit/FeeLists.h"
#include "fees/payment/Payment.h"
#include "fees/tally/Tallies.h"
#include "fees/tax/InvoiceRoster.h"

#include "tests/support/PaperRows.h"
#include "platform/report/PrintService.h"
#include "platform/report/Report.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using namespace papertest;

const QString Bank = LongBank;

// The largest amount first, then everyday ones.
double amount(int i, double largest = LargestAmount)
{
    return i < 1 ? largest : 150.5 * (i % 9 + 1);
}

class FeesPaper : public papertest::PaperTest {};

TEST_F(FeesPaper, BankSheetHoldsWholeAccountsAndAmounts)
{
    const QString Account = longAccount();
    auto rows = std::make_shared<rpt::TableRows>(QStringList{"x_h", "xh", "xm", "xbdm", "sfzh", "yhzh", "hb", "khh_bh", "ywzl",
                                                             "xysh", "khh", "sflwf", "gzcc", "bz", "jtdh", "lwf", "kk",
                                                             "lwfbz"});
    // Every fourth person's account and phone in full-width digits.
    for (int i = 0; i < 60; ++i)
        rows->addRow({i + 1, 100000 + i, name(i), QStringLiteral("1"), QStringLiteral("43010219800101123X"),
                      i % 4 == 1 ? fullWidthAccount() : Account, QStringLiteral("1"), QStringLiteral("105551000014"),
                      QStringLiteral("05100"), QStringLiteral("0"), Bank, amount(i), i < 3 ? 999.5 : 2.0,
                      i % 3 ? QVariant() : QVariant(i % 2 ? LongRemark : QStringLiteral("补发")),
                      i % 4 == 1 ? fullWidthPhone(i) : phone(i), i < 3 ? 9999999 : 300, amount(i), amount(i)});
    // The title is the exam's name and "劳务费", the site line the site's
    // name in brackets.
    rpt::Report r(fees::d_lwf_kq_report(LongExam + QStringLiteral("劳务费"),
                                        QStringLiteral("(") + LongSite + QStringLiteral(")")),
                  rows);
    fees::fitBankSheetRows(r);
    const std::string faults = faultsOf(r);
    EXPECT_TRUE(faults.empty()) << faults;

    // Rows stay one line high while every name, phone and remark fits on one.
    const int oneLine = fees::d_lwf_kq_report({}, {}).detail.height;
    EXPECT_GT(r.def().detail.height, oneLine);
    for (int i = 0; i < rows->rowCount(); ++i) {
        rows->setValue(i, rows->column(u"bz"), dw::Value::string(QStringLiteral("补发")));
        rows->setValue(i, rows->column(u"xm"), dw::Value::string(QStringLiteral("欧阳娜娜")));
        rows->setValue(i, rows->column(u"jtdh"), dw::Value::string(QStringLiteral("13907311234")));
        rows->setValue(i, rows->column(u"yhzh"), dw::Value::string(Account));
    }
    rpt::Report everyday(fees::d_lwf_kq_report(QStringLiteral("2024年高考劳务费"), QStringLiteral("(一中)")), rows);
    fees::fitBankSheetRows(everyday);
    EXPECT_EQ(everyday.def().detail.height, oneLine);
    EXPECT_EQ(faultsOf(everyday), std::string());
}

// A site of 200 people at the largest fee: totals of 1,999,999,998.00 on
// their line.
TEST_F(FeesPaper, BankSheetHoldsItsLargestTotals)
{
    auto rows = std::make_shared<rpt::TableRows>(QStringList{"x_h", "xh", "xm", "xbdm", "sfzh", "yhzh", "hb", "khh_bh", "ywzl",
                                                             "xysh", "khh", "sflwf", "gzcc", "bz", "jtdh", "lwf", "kk",
                                                             "lwfbz"});
    for (int i = 0; i < 200; ++i)
        rows->addRow({i + 1, 100000 + i, name(i), QStringLiteral("1"), QStringLiteral("43010219800101123X"), longAccount(),
                      QStringLiteral("1"), QStringLiteral("105551000014"), QStringLiteral("05100"), QStringLiteral("0"), Bank,
                      LargestAmount, 999.5, QVariant(), phone(i), 9999999, LargestAmount, LargestAmount});
    rpt::Report r(fees::d_lwf_kq_report(QStringLiteral("2024年高考劳务费"), QStringLiteral("(一中)")), rows);
    fees::fitBankSheetRows(r);
    const std::string faults = faultsOf(r);
    EXPECT_TRUE(faults.empty()) << faults;
}

// Accounts of 19 digits and amounts of 9,999,999.99, each of one digit, so
// that the widest digit of the font is among them, at the resolutions of
// office printers and of the PDF.
TEST_F(FeesPaper, BankSheetHoldsAccountsAndAmountsOfTheWidestDigits)
{
    auto rows = std::make_shared<rpt::TableRows>(QStringList{"x_h", "xh", "xm", "xbdm", "sfzh", "yhzh", "hb", "khh_bh", "ywzl",
                                                             "xysh", "khh", "sflwf", "gzcc", "bz", "jtdh", "lwf", "kk",
                                                             "lwfbz"});
    const QStringList accounts{QStringLiteral("6222021234567890123"), QStringLiteral("6228489999999999999")};
    for (int i = 0; i < 12; ++i) {
        const QString digit = QString::number(i % 10);
        const QString account = i < 10 ? digit.repeated(19) : accounts[i - 10];
        // 8,888,888.88 and the like; 0 gives 0.00.
        const double amount = digit.repeated(7).toDouble() + digit.repeated(2).toDouble() / 100;
        rows->addRow({i + 1, 100000 + i, name(i), QStringLiteral("1"), QStringLiteral("43010219800101123X"), account,
                      QStringLiteral("1"), QStringLiteral("105551000014"), QStringLiteral("05100"), QStringLiteral("0"), Bank,
                      amount, 999.5, QVariant(), phone(i), digit.repeated(7).toInt(), amount, amount});
    }
    rpt::Report r(fees::d_lwf_kq_report(QStringLiteral("长沙市教育考试院2024年普通高考劳务费发放表"),
                                        QStringLiteral("考点名称：长沙市第一中学")),
                  rows);
    fees::fitBankSheetRows(r);
    for (int dpi : {300, 360, 400, 600, 1200}) {
        SCOPED_TRACE(dpi);
        const auto faults = rpt::checkLayout(r, dpi);
        EXPECT_TRUE(faults.empty()) << rpt::describe(faults, 8).toStdString();
    }
}

TEST_F(FeesPaper, PaymentSummaryAndTalliesPrintWhole)
{
    {
        SCOPED_TRACE("payment summary");
        const QString Account = longAccount();
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"x_h", "xh", "xm", "yhzh", "hb", "khh_bh", "ywzl", "xysh",
                                                                 "khh", "sflwf", "yflwf", "kk", "ks1", "ks2", "ks3"});
        // Everyone at the largest amount: totals of some 2 billion.
        for (int i = 0; i < 200; ++i)
            rows->addRow({i + 1, 100000 + i, name(i), Account, QStringLiteral("1"), QStringLiteral("105551000014"),
                          QStringLiteral("05100"), QStringLiteral("0"), Bank, LargestAmount, 9999999, 9999999,
                          LargestAmount, LargestAmount, LargestAmount});
        rpt::Report summary(fees::d_lwf_sh_report(QStringLiteral("长沙市教育考试院2026年03月考试劳务费汇总表")), rows);
        fees::fitPaymentSummaryRows(summary);
        const std::string faults = faultsOf(summary);
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        SCOPED_TRACE("year tally");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"ks_id", "ksmc", "kksj", "rs", "lwf", "kk", "swlwf"});
        for (int i = 0; i < 30; ++i)
            rows->addRow({i + 1,
                          i % 3 == 0   ? LongExam
                          : i % 3 == 1 ? LongExam.left(20)
                                       : QStringLiteral("2024年高考"),
                          QDateTime(QDate(2024, 6, 7), QTime(9, 0)), i < 3 ? 99999 : 120, amount(i, 9999999), amount(i),
                          amount(i)});
        const std::string faults = faultsOf(rpt::Report(fees::d_lwf_kstj_report(QStringLiteral("2024年考试劳务费统计表")), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        // Exams of 200 people at the largest fee each: rows of 1,999,999,800
        // and a total of 399,999,960,000.00.
        SCOPED_TRACE("year tally at its largest sums");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"ks_id", "ksmc", "kksj", "rs", "lwf", "kk", "swlwf"});
        for (int i = 0; i < 200; ++i)
            rows->addRow({i + 1, LongExam, QDateTime(QDate(2024, 6, 7), QTime(9, 0)), 200, qint64(200) * 9999999,
                          200 * LargestAmount, 200 * LargestAmount});
        const std::string faults = faultsOf(rpt::Report(fees::d_lwf_kstj_report(QStringLiteral("2024年考试劳务费统计表")), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        SCOPED_TRACE("personal tally");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "ks_id", "ksmc", "kksj", "lwf", "kk", "sflwf", "nd"});
        for (int i = 0; i < 30; ++i)
            rows->addRow({100001, name(1), i + 1, i % 2 ? LongExam : QStringLiteral("2024年高考"),
                          QDateTime(QDate(2020 + i / 10, 6, 7), QTime(9, 0)), amount(i, 9999999), amount(i), amount(i),
                          2020 + i / 10});
        const std::string faults = faultsOf(rpt::Report(fees::d_lwf_grmx_report(), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        // 200 exams of one year at the largest fee each: a year's subtotal
        // and the total of 1,999,999,998.00.
        SCOPED_TRACE("personal tally at its largest sums");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "ks_id", "ksmc", "kksj", "lwf", "kk", "sflwf", "nd"});
        for (int i = 0; i < 200; ++i)
            rows->addRow({100001, name(1), i + 1, LongExam, QDateTime(QDate(2024, 6, 7), QTime(9, 0)), 9999999,
                          LargestAmount, LargestAmount, 2024});
        const std::string faults = faultsOf(rpt::Report(fees::d_lwf_grmx_report(), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        SCOPED_TRACE("invoice roster");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "sfzh", "lwf", "sfz_f_zp", "sfz_z_zp"});
        for (int i = 0; i < 4; ++i)
            rows->addRow({100000 + i, name(i), QStringLiteral("43010219800101123X"), amount(i), QVariant(), QVariant()});
        const std::string faults = faultsOf(rpt::Report(fees::d_kp_report(), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

} // namespace
