// The after-tax windows driven by their controls: the rate dialog; the
// accounting window's exam list, month choice, computation with its guards in
// order, person detail, clear, filing export and ticks; the invoice roster
// with its ID-card images; the payment window's pay and suspend, summary
// print and bank export.
#include "TaxFixture.h"
#include "tests/support/HeldWrites.h"
#include "tests/support/StoppedWrites.h"
#include "tests/support/WaitCursor.h"

#include "fees/tax/TaxLists.h"

#include "fees/payment/Payment.h"
#include "fees/payment/w_lwf_sh.h"
#include "fees/tax/InvoiceRoster.h"
#include "fees/tax/w_kgs.h"
#include "fees/tax/w_sl.h"

#include "core/controls/uo_ddlb.h"
#include "platform/AppClock.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/report/PrintService.h"
#include "tests/platform/report/PdfTools.h"

#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

using namespace feestest;
using fees::w_kgs;
using fees::w_lwf_sh;
using fees::w_sl;
using regtest::Role;

namespace {

QByteArray png()
{
    QImage img(40, 25, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

class TaxWindowTest : public TaxTest {
protected:
    void SetUp() override
    {
        TaxTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("00"), QStringLiteral("1")); // archived: listed too
        exam(14, QStringLiteral("未审核"));
        exam(15, QStringLiteral("无人员"));
        p1 = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
        p2 = person(QStringLiteral("乙"), QStringLiteral("430102003"), QStringLiteral("2"));
        fee(12, p1, 1200, QStringLiteral("40"));
        fee(13, p2, 900, QStringLiteral("0"));
        fee(14, p1, 100, QStringLiteral("0"), QStringLiteral("1"));
        db().exec(QStringLiteral("UPDATE t_gzry SET sfz_z = ?, yhzh = ?, khh_xh = '01', khh = '城东支行' WHERE xh = ?"),
                  {png(), QStringLiteral("6222000011112222333"), p1});
        db().exec(QStringLiteral("UPDATE t_gzry SET yhzh = '62220000' WHERE xh = ?"), {p2});
        db().commit();
        platform::AppClock::syncTo(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    }
    void setMonth(QLineEdit *year, core::uo_ddlb *month, const QString &y, int m)
    {
        year->setText(y);
        choose(month, m - 1);
    }
    w_kgs *computed()
    {
        login(Role::Administrator);
        auto *w = openWindow<w_kgs>();
        setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            w->grid()->setItem(r, u"hs", QVariant(QStringLiteral("1")));
        press(w->uo_1);
        return w;
    }
    qint64 p1 = 0, p2 = 0;
};

TEST_P(TaxWindowTest, RateDialogShowsTheFiveRowsAndSavesAChangedBound)
{
    login(Role::Administrator);
    auto *w = openWindow<w_sl>();
    ASSERT_EQ(w->grid()->rowCount(), 5);
    EXPECT_EQ(w->grid()->itemText(1, u"ksbh"), QStringLiteral("1"));
    EXPECT_EQ(w->grid()->displayText(3, w->grid()->columnIndex(u"sl")), QStringLiteral("16.00%"));
    EXPECT_FALSE(w->cb_1->isVisibleTo(w));
    EXPECT_FALSE(w->cb_3->isVisibleTo(w));
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_FALSE(w->grid()->isEditable(1, w->grid()->columnIndex(u"ksmc")));
    ASSERT_TRUE(type(w, 2, "je", QStringLiteral("5000")));
    EXPECT_EQ(w->x_g(), 1);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_EQ(sqlca().values().readDecimal(scalar(QStringLiteral("SELECT je FROM t_sl WHERE ksbh = '2'")))->toString(),
              QStringLiteral("5000"));
}

TEST_P(TaxWindowTest, RateAmountsAreWholeYuanOfAtMostSevenDigits)
{
    login(Role::Administrator);
    auto *w = openWindow<w_sl>();
    const struct {
        const char *column;
        const char *text;
        bool taken;
    } cases[] = {
        {"je", "1234.56", false}, {"je", "123456789", false}, {"je", "12345678", false}, {"je", "-5", false},
        {"je", "", false},        {"je", "9999999", true},    {"msje", "0.5", false},    {"msje", "12345678", false},
        {"msje", "800", true},
    };
    for (const auto &c : cases) {
        messages.clear();
        EXPECT_EQ(type(w, 1, c.column, QString::fromLatin1(c.text)), c.taken) << c.column << " " << c.text;
        if (!c.taken) {
            EXPECT_EQ(lastText(), fees::WholeYuanMessage) << c.text;
        }
    }
    press(w->cb_2);
    EXPECT_EQ(sqlca().values().readDecimal(scalar(QStringLiteral("SELECT je FROM t_sl WHERE ksbh = '1'")))->toString(),
              QStringLiteral("9999999"));
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"je")), QStringLiteral("9,999,999 "));
    // The widest amount shows whole in both amount columns, not cut to "9,99...".
    ASSERT_TRUE(type(w, 1, "msje", QStringLiteral("9999999")));
    w->show();
    QApplication::processEvents();
    QTableView *table = w->dw_1->table();
    for (const char *column : {"je", "msje"}) {
        const QModelIndex cell = w->dw_1->model()->index(0, w->grid()->columnIndex(QString::fromLatin1(column)));
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.font = table->font();
        EXPECT_GE(table->horizontalHeader()->sectionSize(cell.column()),
                  table->itemDelegateForIndex(cell)->sizeHint(option, cell).width())
            << column;
    }
}

TEST_P(TaxWindowTest, WindowsRefuseUsersWithoutTheFinanceRight)
{
    login(Role::Authority);
    openWindow<w_kgs>();
    openWindow<w_lwf_sh>();
    openWindow<w_sl>();
    EXPECT_EQ(texts(), QStringList(3, fees::NoTaxRight));
    // A site user whose unit code is the administrator's is no administrator.
    login(Role::Unit);
    core::app().cz_bh = QStringLiteral("00");
    messages.clear();
    openWindow<w_kgs>();
    openWindow<w_lwf_sh>();
    EXPECT_EQ(texts(), QStringList(2, fees::NoTaxRight));
    login(Role::Authority);
    core::app().yh_lx_cw = 1;
    messages.clear();
    auto *w = openWindow<w_kgs>();
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(w->grid()->rowCount(), 2);
}

TEST_P(TaxWindowTest, RatesButtonOpensTheDialogModally)
{
    login(Role::Administrator);
    auto *w = openWindow<w_kgs>();
    bool seen = false;
    regtest::whenOpen<w_sl>([&](w_sl *dialog) {
        seen = dialog->grid()->rowCount() == 5 && dialog->windowTitle() == QStringLiteral("设置各项税费代扣标准");
        dialog->cb_6->click();
    });
    emit w->uo_4->clicked();
    EXPECT_TRUE(seen);
}

// The rate table's save: stored once the right holds; with a rate row
// another client holds it ends within the bound with the busy sentence;
// without the right it is refused; neither stores anything and both keep the
// edit to be saved again.
TEST_P(TaxWindowTest, RatesAreSavedByTheRightHolderAndNeverPartly)
{
    login(Role::Administrator);
    auto *w = openWindow<w_sl>();
    ASSERT_EQ(w->grid()->rowCount(), 5);
    const auto msje = [&] { return sqlca().values().readDecimal(scalar(QStringLiteral("SELECT msje FROM t_sl WHERE ksbh = '1'"))); };
    ASSERT_TRUE(type(w, 1, "msje", QStringLiteral("900")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(msje(), db::Decimal(900));

    ASSERT_TRUE(type(w, 1, "msje", QStringLiteral("1000")));
    {
        const testsupport::StandingWait wait(300);
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_sl SET je = je WHERE ksbh = '2'")}, 30000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        // Both rows change: the held one fails the whole save.
        ASSERT_TRUE(type(w, 2, "msje", QStringLiteral("0")));
        press(w->cb_2);
        EXPECT_LT(clock.elapsed(), 300 + 1000);
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
        EXPECT_TRUE(lastText().startsWith(db::Sqlca::BusyText) || lastText() == examBusyText())
            << texts().join(u'|').toStdString();
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(w->x_g(), 1);
    }
    EXPECT_EQ(msje(), db::Decimal(900));

    login(Role::Authority); // no finance right
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(texts(), QStringList{fees::NoTaxRight});
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(msje(), db::Decimal(900));
}

// The rates' change marks go with the commit that stored them: a commit the
// database refuses keeps them, so that the next press saves them.
TEST_P(TaxWindowTest, ARateSaveWhoseCommitFailsKeepsItsChangesToSaveAgain)
{
    login(Role::Administrator);
    auto *w = openWindow<w_sl>();
    const auto msje = [&] { return sqlca().values().readDecimal(scalar(QStringLiteral("SELECT msje FROM t_sl WHERE ksbh = '1'"))); };
    const auto before = msje();
    ASSERT_TRUE(type(w, 1, "msje", QStringLiteral("900")));
    {
        const testsupport::FailingCommits failing(db(), QStringLiteral("t_sl"));
        messages.clear();
        press(w->cb_2);
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!"))) << texts().join(u'|').toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_EQ(w->grid()->modifiedCount(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(msje(), before);
    }
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(w->grid()->modifiedCount(), 0);
    EXPECT_EQ(msje(), db::Decimal(900));
}

TEST_P(TaxWindowTest, OpensOnTheAuditedUntaxedExamsAndChecksYearThenMonth)
{
    login(Role::Administrator);
    auto *w = openWindow<w_kgs>();
    EXPECT_EQ(numbers(*w->grid(), u"ks_id"), (QList<qint64>{12, 13}));
    EXPECT_EQ(w->sle_nd->text(), QStringLiteral("2026"));
    EXPECT_EQ(w->ddlb_2->currentText(), QStringLiteral("2-仅导出需要代扣的人员"));
    EXPECT_EQ(enabled({w->uo_1, w->uo_2, w->uo_3, w->uo_5}), (QList<bool>{true, false, false, false}));

    // Computation guards in order: year, then month, then a ticked exam.
    w->sle_nd->setText(QStringLiteral(" 26 "));
    press(w->uo_1);
    EXPECT_EQ(lastText(), fees::BadYear);
    w->sle_nd->setText(QStringLiteral("2026"));
    press(w->uo_1);
    EXPECT_EQ(lastText(), fees::NoMonth);
    choose(w->ddlb_1, 2);
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要核算的考试项目！"));
    EXPECT_EQ(records(), 0);

    // Ticking is no unsaved change.
    ASSERT_TRUE(type(w, 1, "hs", QStringLiteral("1")));
    EXPECT_EQ(w->x_g(), 0);
}

TEST_P(TaxWindowTest, ComputesTheMonthAndShowsAPersonsFeeLines)
{
    auto *w = computed();
    EXPECT_EQ(lastText(), QStringLiteral("核算完成!"));
    EXPECT_EQ(w->grid()->rowCount(), 0); // the taxed exams left the list
    EXPECT_EQ(numbers(w->taxList()), (QList<qint64>{p1, p2}));
    EXPECT_EQ(enabled({w->uo_1, w->uo_2, w->uo_3, w->uo_5}), (QList<bool>{false, true, true, true}));
    EXPECT_EQ(record(QStringLiteral("2026"), QStringLiteral("03"), p1, QStringLiteral("sflwf")),
              QStringLiteral("1080"));
    w->compute(); // the button is disabled; its handler still refuses
    EXPECT_EQ(lastText(), QStringLiteral("需要核算的记录已经存在，只能清空记录后才能重新核算！"));

    emit w->dw_2->clicked(1, QStringLiteral("xm"));
    ASSERT_EQ(w->feeLines().rowCount(), 1);
    EXPECT_EQ(w->feeLines().itemText(1, u"ksmc"), QStringLiteral("春季高考"));
    EXPECT_EQ(w->feeLines().summaryValue(u"compute_1").toString(), QStringLiteral("1200"));
    // A header click sorts and loads nothing.
    emit w->dw_2->clicked(0, QStringLiteral("xh_t"));
    emit w->dw_2->clicked(0, QStringLiteral("xh_t"));
    EXPECT_EQ(numbers(w->taxList()), (QList<qint64>{p2, p1}));

    // A year typed and ended with Enter shows that year's month.
    w->sle_nd->selectAll();
    QTest::keyClicks(w->sle_nd, QStringLiteral("2027"));
    QTest::keyClick(w->sle_nd, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->loadedMonth(), (fees::TaxMonth{QStringLiteral("2027"), QStringLiteral("03")}));
    EXPECT_EQ(w->taxList().rowCount(), 0);
    EXPECT_EQ(enabled({w->uo_1, w->uo_2, w->uo_3, w->uo_5}), (QList<bool>{true, false, false, false}));
}

// The month's computation goes out in the round trips of its work, as the
// window runs it (its operator read again, enough records to be streamed):
// the operator's account with the unit's opening; the record table's lock,
// every ticked exam's lock, the guards, the rates, the units and the fees
// together; the bulk write's catalog read (once a connection); the records'
// COPY (two); the exams marked; the commit. The floor of the same reads and
// writes takes 6: at most 2 more.
TEST_P(TaxWindowTest, TheMonthsComputationTakesTheRoundTripsOfItsWork)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips are a server's";
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1, jtdh) "
                             "SELECT '丙' || g, '430102001', '430102196501011234', '1', '1', '0', '00', '13800000000' "
                             "FROM generate_series(1, 100) g"));
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, lwfsh) "
                             "SELECT 12, xh, '430102002', '01', 300, 5, '2' FROM t_gzry WHERE xm LIKE '丙%'"));
    ASSERT_TRUE(db().commit());
    login(Role::Administrator);
    testsupport::LinkedConnection linked(db());
    linked.tripsSinceLast();
    EXPECT_TRUE(fees::computeMonth(linked.sqlca(), {QStringLiteral("2026"), QStringLiteral("03")}, {12, 13}).done())
        << linked.sqlca().errorMessage().toStdString();
    EXPECT_LE(linked.tripsSinceLast(), 6u + 2u);
    EXPECT_EQ(records(QStringLiteral("1=1")), 102);
    EXPECT_EQ(examMark(12), QStringLiteral("1/2026/03"));
}

// 计算个税 and the payment window's pay, print and export are waited for:
// the wait cursor shows from the press while the database works, and is
// given back before the outcome is told.
TEST_P(TaxWindowTest, TheComputationAndThePaymentsShowTheWaitCursor)
{
    {
        testsupport::WaitCursorWatch watch({QStringLiteral("t_kgs")});
        computed();
        EXPECT_EQ(lastText(), QStringLiteral("核算完成!"));
        EXPECT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.bare(), std::vector<std::string>{});
    }
    EXPECT_FALSE(platform::BusyCursor::showing());
    platform::Settings::setValue(fees::AgreementSetting, QStringLiteral("XY0000001"));
    auto *w = openWindow<w_lwf_sh>();
    setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
    QTemporaryDir dir;
    rpt::ScriptedPrinting printing;
    const QString path = dir.filePath(QStringLiteral("bank.txt"));
    files.answer(path);
    for (core::uo_picbutton *button : {w->uo_4, w->uo_1, w->uo_3}) {
        SCOPED_TRACE(button->objectName().toStdString());
        testsupport::WaitCursorWatch watch({QStringLiteral("t_kgs")});
        press(button);
        EXPECT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.bare(), std::vector<std::string>{});
        EXPECT_FALSE(platform::BusyCursor::showing());
    }
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 2);
    EXPECT_EQ(printing.jobs().size(), 1u);
    EXPECT_TRUE(QFile::exists(path));
}

// 计算个税 has steps: from the press the pointer shows the wait, and the
// progress dialog (shown at once here, as after a longer wait) tells the
// fees read, the tax computed and the records written, before the commit;
// it is gone before the outcome is told. Stopped at a step, the month
// stores nothing and nothing is said.
TEST_P(TaxWindowTest, TheComputationShowsTheWaitAndReportsItsSteps)
{
    struct Seen {
        int value;
        bool waitShown; // the wait cursor, or the open dialog in its place
        QString title;
    };
    const QString title = QStringLiteral("核算税后劳务费");
    for (const int stopAt : {-1, 33, 66, 100}) {
        SCOPED_TRACE(stopAt);
        login(Role::Administrator);
        auto *w = openWindow<w_kgs>();
        setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            w->grid()->setItem(r, u"hs", QVariant(QStringLiteral("1")));
        platform::ScriptedProgress progress;
        progress.showAtOnce();
        if (stopAt >= 0)
            progress.cancelAt(stopAt);
        std::vector<Seen> seen;
        bool busyInUnit = false;
        progress.atStep = [&](platform::Progress &p) {
            QDialog *dialog = p.dialog();
            seen.push_back({p.value(), platform::BusyCursor::showing() || (dialog && dialog->isVisible()),
                            dialog ? dialog->windowTitle() : QString()});
        };
        {
            testsupport::WaitCursorWatch watch({QStringLiteral("t_kgs")});
            messages.clear();
            press(w->uo_1);
            busyInUnit = !watch.seen.empty() && watch.bare().empty();
        }
        EXPECT_TRUE(busyInUnit);
        EXPECT_EQ(progress.labels, QStringList{QStringLiteral("正在核算税费……")});
        const std::vector<int> all{33, 66, 100};
        EXPECT_EQ(progress.values, stopAt < 0 ? all : std::vector<int>(all.begin(), std::find(all.begin(), all.end(), stopAt) + 1));
        for (const Seen &s : seen) {
            EXPECT_TRUE(s.waitShown) << s.value;
            EXPECT_EQ(s.title, title) << s.value;
        }
        EXPECT_FALSE(platform::BusyCursor::showing());
        EXPECT_EQ(w->findChild<QDialog *>(QStringLiteral("dlg_progress")), nullptr);
        EXPECT_FALSE(sqlca().inTransaction());
        if (stopAt < 0) {
            EXPECT_EQ(lastText(), QStringLiteral("核算完成!"));
            EXPECT_EQ(records(), 2);
            // Cleared again for the next round.
            ASSERT_TRUE(fees::clearMonth(sqlca(), {QStringLiteral("2026"), QStringLiteral("03")}).done());
        } else {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(records(), 0);
            EXPECT_EQ(examMark(12), QStringLiteral("0/0000/00"));
            EXPECT_TRUE(w->uo_1->isEnabled());
        }
        w->close();
    }
}

TEST_P(TaxWindowTest, ClearsTheLoadedMonthUnlessItIsPaid)
{
    auto *w = computed();
    otherClient(QStringLiteral("UPDATE t_kgs SET zt = '1' WHERE xh = ?"), {p2});
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("已发放劳务费，不能清除！"));
    EXPECT_EQ(records(), 2);

    otherClient(QStringLiteral("UPDATE t_kgs SET zt = '0'"));
    emit w->dw_2->clicked(1, QStringLiteral("xm"));
    w->sle_nd->setText(QStringLiteral("2027")); // typed, not chosen: the loaded month is cleared
    press(w->uo_3);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(examMark(12), QStringLiteral("0/0000/00"));
    EXPECT_EQ(numbers(*w->grid(), u"ks_id"), (QList<qint64>{12, 13}));
    EXPECT_EQ(w->taxList().rowCount(), 0);
    EXPECT_EQ(w->feeLines().rowCount(), 0);
    EXPECT_EQ(enabled({w->uo_1, w->uo_2, w->uo_3, w->uo_5}), (QList<bool>{true, false, false, false}));
}

TEST_P(TaxWindowTest, ExportsTheFilingInFieldOrderByScope)
{
    auto *w = computed();
    db().exec(QStringLiteral("INSERT INTO t_kgs (ksnd, ksyf, xh, yflwf, sflwf) VALUES ('2026', '03', 999, 0, 0)"));
    db().commit();
    QTemporaryDir dir;
    struct Case {
        int option;
        QList<qint64> xhs;
    };
    // The month's record says who had tax withheld: the person missing from
    // the register had none, and is in the file of those without.
    for (const Case &c : {Case{0, {p1, p2, 999}}, Case{1, {p1}}, Case{2, {p2, 999}}}) {
        choose(w->ddlb_2, c.option);
        const QString path = dir.filePath(QStringLiteral("bs%1.txt").arg(c.option));
        files.answer(path);
        press(w->uo_5);
        const auto lines = tabLines(path);
        QList<qint64> xhs;
        for (const QStringList &l : lines)
            xhs << l.value(0).toLongLong();
        EXPECT_EQ(xhs, c.xhs) << c.option;
    }
    const auto all = tabLines(dir.filePath(QStringLiteral("bs0.txt")));
    ASSERT_EQ(all.size(), 3);
    // xh, xm, sex, ID number, telephone, after-tax fee, fee total, income tax, unit.
    EXPECT_EQ(all[0].mid(0, 5), (QStringList{QString::number(p1), QStringLiteral("甲"), QStringLiteral("男"),
                                             QStringLiteral("430102196501011234"), QStringLiteral("13800000000")}));
    EXPECT_EQ(db::Decimal::parse(all[0][5]), db::Decimal::parse(u"1080"));
    EXPECT_EQ(db::Decimal::parse(all[0][6]), db::Decimal::parse(u"1200"));
    EXPECT_EQ(db::Decimal::parse(all[0][7]), db::Decimal::parse(u"80"));
    EXPECT_EQ(all[0][8], QStringLiteral("430102001"));
    EXPECT_EQ(all[1][2], QStringLiteral("女"));
    EXPECT_EQ(all[2][2], QStringLiteral("女")); // missing from the register
}

// The two filing files split the month by what it withheld: a person who
// changed unit after the computation, and one left without a unit, are each
// in exactly one of them, the one that matches the tax the month withheld.
// The computation stops at a fee without a state, and at a month beyond
// what a record holds, naming the person; nothing is stored.
TEST_P(TaxWindowTest, TheComputationNamesThePersonItStopsAt)
{
    const struct {
        const char *what;
        QString sql;
        QString refusal;
    } cases[] = {
        {"no state", QStringLiteral("UPDATE t_ksry SET lwfsh = NULL WHERE ks_id = 13 AND xh = ?"), fees::NoFeeStateText},
        {"beyond a record", QStringLiteral("UPDATE t_ksry SET lwf = 110000000 WHERE ks_id = 13 AND xh = ?"),
         fees::TooLargeText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2', lwf = 900 WHERE ks_id = 13"));
        otherClient(c.sql, {p2});
        messages.clear();
        computed();
        EXPECT_EQ(lastText(), QStringLiteral("乙（编号 %1）").arg(p2) + c.refusal);
        EXPECT_EQ(records(), 0);
        EXPECT_EQ(examMark(12), QStringLiteral("0/0000/00"));
    }
}

TEST_P(TaxWindowTest, TheTwoFilingFilesHoldEveryPersonOfTheMonthOnce)
{
    auto *w = computed();
    // p1 had tax withheld (80.00); p2's unit withholds none.
    otherClient(QStringLiteral("UPDATE t_gzry SET gzdwdm = '430102003' WHERE xh = ?"), {p1});
    otherClient(QStringLiteral("UPDATE t_gzry SET gzdwdm = NULL WHERE xh = ?"), {p2});
    QTemporaryDir dir;
    QList<QList<qint64>> files3;
    for (int option = 0; option < 3; ++option) {
        choose(w->ddlb_2, option);
        const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(option));
        files.answer(path);
        press(w->uo_5);
        QList<qint64> xhs;
        for (const QStringList &l : tabLines(path))
            xhs << l.value(0).toLongLong();
        files3 << xhs;
    }
    EXPECT_EQ(files3[0], (QList<qint64>{p1, p2}));
    EXPECT_EQ(files3[1], QList<qint64>{p1});
    EXPECT_EQ(files3[2], QList<qint64>{p2});
}

// Both windows shown, then another client changes a record: the invoice
// rosters and the filing carry the record stored at the press.
TEST_P(TaxWindowTest, RostersAndTheFilingCarryTheRecordsStoredAtThePress)
{
    auto *tax = computed();
    auto *pay = openWindow<w_lwf_sh>();
    setMonth(pay->sle_nd, pay->ddlb_1, QStringLiteral("2026"), 3);
    press(pay->uo_4);
    const auto dec = [](int v) { return QVariant::fromValue(db::Decimal(v)); };
    otherClient(QStringLiteral("UPDATE t_kgs SET yflwf = ?, ks2 = ?, sflwf = ? WHERE xh = ?"),
                {dec(1300), dec(100), dec(1160), p1});
    rpt::ScriptedPrinting printing;
    const struct {
        const char *name;
        fees::TaxMonthWindow *window;
        core::uo_picbutton *roster;
        dw::Grid &rows;
    } rosters[] = {{"accounting", tax, tax->uo_2, tax->roster()}, {"payment", pay, pay->uo_2, pay->roster()}};
    for (const auto &r : rosters) {
        SCOPED_TRACE(r.name);
        press(r.window->uo_6);
        press(r.roster);
        const int row = rowOf(r.rows, p1);
        ASSERT_GT(row, 0);
        EXPECT_EQ(r.rows.item(row, u"lwf").toDecimal(), db::Decimal(1300));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("filing.txt"));
    choose(tax->ddlb_2, 0);
    files.answer(path);
    press(tax->uo_5);
    const auto lines = tabLines(path);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0].value(0), QString::number(p1));
    EXPECT_EQ(db::Decimal::parse(lines[0].value(5)), db::Decimal::parse(u"1160"));
    EXPECT_EQ(db::Decimal::parse(lines[0].value(6)), db::Decimal::parse(u"1300"));
    EXPECT_EQ(db::Decimal::parse(lines[0].value(7)), db::Decimal::parse(u"100"));
}

TEST_P(TaxWindowTest, FilingScopeHoldsForAUnitCodeWithAQuote)
{
    auto *w = computed();
    // p2's unit, which does not withhold, gets a code with a quote in it.
    const QString code = QStringLiteral("4301'03");
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, ms) VALUES (?, 'q', '0')"), {code});
    db().exec(QStringLiteral("UPDATE t_gzdw SET ms = '1' WHERE gzdwdm = '430102003'"));
    db().exec(QStringLiteral("UPDATE t_gzry SET gzdwdm = ? WHERE xh = ?"), {code, p2});
    db().commit();
    QTemporaryDir dir;
    for (const auto &[option, xhs] : {std::pair{1, QList<qint64>{p1}}, std::pair{2, QList<qint64>{p2}}}) {
        choose(w->ddlb_2, option);
        const QString path = dir.filePath(QStringLiteral("q%1.txt").arg(option));
        files.answer(path);
        press(w->uo_5);
        QList<qint64> got;
        for (const QStringList &l : tabLines(path))
            got << l.value(0).toLongLong();
        EXPECT_EQ(got, xhs) << option;
    }
}

TEST_P(TaxWindowTest, TicksAndTheInvoiceRosterWithItsImages)
{
    auto *w = computed();
    rpt::ScriptedPrinting printing;
    messages.clear();
    press(w->uo_2);
    EXPECT_EQ(lastText(), fees::NoTicks);
    EXPECT_TRUE(printing.jobs().empty());

    press(w->uo_6);
    EXPECT_EQ(w->taxList().summaryValue(u"kp_zrs").toString(), QStringLiteral("2"));
    press(w->uo_7);
    EXPECT_EQ(w->taxList().summaryValue(u"kp_zrs").toString(), QStringLiteral("0"));
    w->taxList().setItem(1, u"kp", QVariant(QStringLiteral("1")));
    messages.clear();
    press(w->uo_2);
    EXPECT_TRUE(texts().isEmpty());
    ASSERT_EQ(printing.jobs().size(), 1u);
    ASSERT_EQ(w->roster().rowCount(), 1);
    EXPECT_EQ(w->roster().itemInteger(1, u"xh"), p1);
    // The front was written and printed, the back has no image; the copies
    // are gone after the print.
    EXPECT_EQ(w->st_zp->text(), QChar(13) + fees::ImageNotice + QChar(13) + QStringLiteral("成功:1"));
    EXPECT_FALSE(w->st_zp->isVisible());
    const QString front = w->roster().itemText(1, u"sfz_z_zp");
    EXPECT_TRUE(front.endsWith(QStringLiteral("_z.jpg"))) << front.toStdString();
    EXPECT_FALSE(QFile::exists(front));
    EXPECT_TRUE(w->roster().itemText(1, u"sfz_f_zp").isEmpty());
    EXPECT_TRUE(w->isEnabled());
}

TEST(InvoiceRoster, SideNamesThatAreNoPlainFileNameTakeThePlaceholder)
{
    QTemporaryDir dir;
    db::Sqlca unused(QStringLiteral("unused"));
    QString file;
    EXPECT_EQ(fees::copySide(unused, dir.path(), 1, QString(), QStringLiteral("sfz_z"), &file), fees::SideOutcome::Skipped);
    EXPECT_EQ(fees::copySide(unused, dir.path(), 1, QStringLiteral("tx\\无"), QStringLiteral("sfz_z"), &file),
              fees::SideOutcome::Skipped);
    for (const char *name : {"tx\\..", "tx\\a/b.jpg", "tx\\..\\x.jpg", "tx\\c:x.jpg", "tx\\"})
        EXPECT_EQ(fees::copySide(unused, dir.path(), 1, QString::fromLatin1(name), QStringLiteral("sfz_z"), &file),
                  fees::SideOutcome::Placeholder)
            << name;
}

// Another client holds the month's records or the rates (on SQLite the
// database) a little longer than the bound, then lets go: the pay and the
// rates' save end busy, store nothing, leave the connection idle, and the
// client's next save is stored.
TEST_P(TaxWindowTest, PayAndRatesHeldJustPastTheBoundEndBusyAndTheNextSaveIsStored)
{
    computed();
    auto *rates = openWindow<w_sl>();
    ASSERT_TRUE(type(rates, 1, "msje", QStringLiteral("900")));
    auto *pay = openWindow<w_lwf_sh>();
    setMonth(pay->sle_nd, pay->ddlb_1, QStringLiteral("2026"), 3);
    ASSERT_GT(pay->grid()->rowCount(), 0);
    const fees::TaxMonth march{QStringLiteral("2026"), QStringLiteral("03")};
    const fees::SheetFigures shown = fees::sheetFigures(pay->sheet());
    const auto holdingRecords = testsupport::holdingTables({QStringLiteral("t_kgs")});
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"paying the month", holdingRecords,
             [&] { return testsupport::told(fees::payMonth(sqlca(), march, shown), sqlca()); }},
            {"tax rates", testsupport::holdingRows(QStringLiteral("UPDATE t_sl SET je = je WHERE ksbh = '1'")),
             [&] { return testsupport::told(fees::saveTaxRates(*rates->grid()), sqlca()); }},
        });
    rates->set_x_g(0);
}

// 发放劳务费 is one unit that takes the month's lock and checks the audited
// fees once, without a savepoint: the record table's lock, the month's
// exams' locks (one statement), the operator's account, the check of the
// records against the audited fees and the fee rows to move, together with
// the unit's opening; the two writes together; the commit. The server gets
// those seven statements and no others but the unit's own (as the link
// sees what the driver sends, savepoints included).
TEST_P(TaxWindowTest, ThePayTakesTheRoundTripsAndStatementsOfItsWork)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips are a server's";
    computed();
    testsupport::LinkedConnection linked(db());
    const fees::TaxMonth march{QStringLiteral("2026"), QStringLiteral("03")};
    dw::Grid sheet(fees::d_lwf_sh(linked.sqlca().sql()));
    sheet.setTransObject(&linked.sqlca());
    fees::retrieveSheet(sheet, march);
    const fees::SheetFigures shown = fees::sheetFigures(sheet);
    QStringList statements;
    db::setStatementWatch([&](const QString &sql) { statements << sql; });
    linked.tripsSinceLast();
    linked.link().recordStatements();
    linked.link().takeStatements();
    const db::WriteOutcome paid = fees::payMonth(linked.sqlca(), march, shown);
    const std::uint64_t trips = linked.tripsSinceLast();
    db::setStatementWatch({});
    QStringList onTheServer;
    for (const std::string &sql : linked.link().takeStatements())
        onTheServer << QString::fromStdString(sql);
    ASSERT_TRUE(paid.done()) << linked.sqlca().errorMessage().toStdString();
    EXPECT_EQ(paid.rows, 2);
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 2);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '3'")), 2);
    EXPECT_LE(trips, 3u);
    EXPECT_LE(statements.size(), 7) << statements.join(u'\n').toStdString();
    const auto count = [&](const QString &pattern) {
        return statements.filter(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)).size();
    };
    EXPECT_EQ(count(QStringLiteral("^LOCK TABLE t_kgs")), 1);
    EXPECT_EQ(count(QStringLiteral("pg_advisory_xact_lock\\(")), 1);
    EXPECT_EQ(count(QStringLiteral("\\bSAVEPOINT\\b")), 0);
    // What the server got: the unit's own statements aside, the seven.
    const QRegularExpression unitsOwn(QStringLiteral("^(BEGIN|COMMIT)$|^SELECT set_config\\('[^']*', '[^']*', true\\)"
                                                     "(, set_config\\('[^']*', '[^']*', true\\))*$"),
                                      QRegularExpression::CaseInsensitiveOption);
    QStringList work;
    for (const QString &sql : onTheServer)
        if (!unitsOwn.match(sql.trimmed()).hasMatch())
            work << sql.simplified();
    const QString sent = onTheServer.join(u'\n');
    const auto on = [&](const QString &pattern) {
        return work.filter(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)).size();
    };
    EXPECT_EQ(work.size(), 7) << sent.toStdString();
    EXPECT_EQ(onTheServer.filter(QRegularExpression(QStringLiteral("SAVEPOINT"))).size(), 0) << sent.toStdString();
    EXPECT_EQ(on(QStringLiteral("^LOCK TABLE t_kgs")), 1) << sent.toStdString();
    EXPECT_EQ(on(QStringLiteral("pg_advisory_xact_lock\\(")), 1) << sent.toStdString();
    EXPECT_EQ(on(QStringLiteral("\\bt_xskq_gly\\b")), 1) << sent.toStdString();
    EXPECT_EQ(on(QStringLiteral("^UPDATE t_kgs\\b")), 1) << sent.toStdString();
    EXPECT_EQ(on(QStringLiteral("^UPDATE t_ksry\\b")), 1) << sent.toStdString();
}

TEST_P(TaxWindowTest, PaymentWindowPaysSuspendsPrintsAndExportsTheBankSheet)
{
    computed();
    platform::Settings::setValue(fees::AgreementSetting, QStringLiteral("XY0000001"));
    core::app().my_xskqmc = QStringLiteral("澄溪考区");
    auto *w = openWindow<w_lwf_sh>();
    EXPECT_FALSE(w->uo_4->isVisibleTo(w));
    EXPECT_FALSE(w->uo_5->isVisibleTo(w));
    setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
    EXPECT_EQ(w->grid()->rowCount(), 2);
    EXPECT_EQ(numbers(w->exams(), u"ks_id"), (QList<qint64>{12, 13}));
    EXPECT_EQ(w->sheetTitle(), QStringLiteral("澄溪考区2026年03月考试劳务费汇总表"));
    EXPECT_TRUE(w->uo_4->isVisibleTo(w));
    EXPECT_FALSE(w->uo_5->isVisibleTo(w));
    EXPECT_EQ(enabled({w->uo_1, w->uo_2, w->uo_3}), (QList<bool>{false, false, false}));

    press(w->uo_4);
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 2);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '3'")), 2);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 14 AND lwfsh = '1'")), 1);
    EXPECT_FALSE(w->uo_4->isVisibleTo(w));
    EXPECT_TRUE(w->uo_5->isVisibleTo(w));
    EXPECT_EQ(enabled({w->uo_1, w->uo_2, w->uo_3}), (QList<bool>{true, true, true}));

    rpt::ScriptedPrinting printing;
    press(w->uo_1);
    ASSERT_EQ(printing.jobs().size(), 1u);
    EXPECT_EQ(w->sheet().itemInteger(2, u"x_h"), 2);

    // The roster leaves out the staff of the excluded unit.
    platform::Settings::setValue(fees::ExcludedUnitSetting, QStringLiteral("430102001"));
    press(w->uo_6);
    press(w->uo_2);
    EXPECT_EQ(numbers(w->roster()), (QList<qint64>{p2}));
    EXPECT_EQ(printing.jobs().size(), 2u);
    platform::Settings::remove(fees::ExcludedUnitSetting);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank.txt"));
    files.answer(path);
    press(w->uo_3);
    const auto lines = tabLines(path);
    ASSERT_EQ(lines.size(), 2);
    ASSERT_EQ(lines[0].size(), 15);
    EXPECT_EQ(lines[0].mid(0, 9), (QStringList{QStringLiteral("1"), QString::number(p1), QStringLiteral("甲"),
                                               QStringLiteral("6222000011112222333"), QStringLiteral("1"),
                                               QStringLiteral("102000000001"), QStringLiteral("05100"),
                                               QStringLiteral("XY0000001"), QStringLiteral("工商银行澄溪分行城东支行")}));
    // No branch: "1" and "05100" stay; the short account loses the agreement number.
    EXPECT_EQ(lines[1].mid(0, 9), (QStringList{QStringLiteral("2"), QString::number(p2), QStringLiteral("乙"),
                                               QStringLiteral("62220000"), QStringLiteral("1"), QString(),
                                               QStringLiteral("05100"), QString(), QString()}));

    press(w->uo_5);
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '2'")), 2);
    EXPECT_TRUE(w->uo_4->isVisibleTo(w));
    EXPECT_EQ(enabled({w->uo_1, w->uo_2, w->uo_3}), (QList<bool>{false, false, false}));
    platform::Settings::remove(fees::AgreementSetting);
}

// The payment window shows the month; then another client (or the same user
// in another sheet) changes what the month hands out, and a button is
// pressed. What leaves the system is what is stored at the press, or the
// press is refused with a sentence and the month is shown again as stored;
// the bank file, the records marked paid and the printed summary always name
// the same people with the same amounts.
TEST_P(TaxWindowTest, EveryPaymentButtonHandsOutTheFiguresStoredAtThePress)
{
    computed();
    enum class Button { Pay, Print, Export };
    const QString month = QStringLiteral(" WHERE ksnd = '2026' AND ksyf = '03'");
    // p1's deduction raised by 100, as clearing, correcting and computing
    // the month again leaves it.
    const QString corrected = QStringLiteral("UPDATE t_kgs SET kk = ?, sflwf = ?%1 AND xh = %2").arg(month).arg(p1);
    // The fee row the corrected record was computed from.
    const QString correctedFee = QStringLiteral("UPDATE t_ksry SET kk = ? WHERE ks_id = 12 AND xh = %1").arg(p1);
    const auto deduction = [](int kk) { return db::Params{QVariant::fromValue(db::Decimal(kk))}; };
    const QString suspended = QStringLiteral("UPDATE t_kgs SET zt = '0'") + month;
    const QString repaid = QStringLiteral("UPDATE t_kgs SET zt = '1'") + month;
    const auto amounts = [](int kk, int sflwf) {
        return db::Params{QVariant::fromValue(db::Decimal(kk)), QVariant::fromValue(db::Decimal(sflwf))};
    };
    const struct Case {
        const char *what;
        Button button;
        bool paidFirst, sameUser;
        QStringList change;
        QString refusal;
        bool paidAfter; // the month as stored after the change
    } cases[] = {
        {"pay, a record corrected", Button::Pay, false, false, {corrected}, fees::FiguresChangedText, false},
        {"pay, corrected in another sheet", Button::Pay, false, true, {corrected}, fees::FiguresChangedText, false},
        {"print, a record corrected", Button::Print, true, false, {corrected}, fees::FiguresChangedText, true},
        {"export, a record corrected", Button::Export, true, false, {corrected}, fees::FiguresChangedText, true},
        {"print, suspended, corrected and paid again", Button::Print, true, false, {suspended, corrected, repaid},
         fees::FiguresChangedText, true},
        {"export, suspended, corrected and paid again", Button::Export, true, true, {suspended, corrected, repaid},
         fees::FiguresChangedText, true},
        {"print, suspended", Button::Print, true, false, {suspended}, fees::NotPaidText, false},
        {"export, suspended", Button::Export, true, false, {suspended}, fees::NotPaidText, false},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        otherClient(corrected, amounts(40, 1080));
        otherClient(correctedFee, deduction(40));
        otherClient(QStringLiteral("UPDATE t_kgs SET zt = '0'") + month);
        otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id IN (12, 13)"));
        auto *w = openWindow<w_lwf_sh>();
        setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
        if (c.paidFirst)
            press(w->uo_4);
        for (const QString &sql : c.change) {
            const db::Params args = sql == corrected ? amounts(140, 980) : db::Params{};
            if (c.sameUser) {
                db().exec(sql, args);
                if (sql == corrected)
                    db().exec(correctedFee, deduction(140));
                ASSERT_TRUE(db().commit());
            } else {
                otherClient(sql, args);
                if (sql == corrected)
                    otherClient(correctedFee, deduction(140));
            }
        }
        rpt::ScriptedPrinting printing;
        const QString path = dir.filePath(QStringLiteral("bank%1.txt").arg(++n));
        if (c.button == Button::Export)
            files.answer(path);
        messages.clear();
        core::uo_picbutton *button = c.button == Button::Pay ? w->uo_4 : c.button == Button::Print ? w->uo_1 : w->uo_3;
        press(button);
        EXPECT_EQ(texts(), QStringList{c.refusal});
        EXPECT_TRUE(printing.jobs().empty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(records(QStringLiteral("zt = '1'")), c.paidAfter ? 2 : 0);
        // Shown again as stored, with the buttons of the stored state.
        const int r = rowOf(*w->grid(), p1);
        ASSERT_GT(r, 0);
        EXPECT_EQ(w->grid()->item(r, u"sflwf").toDecimal(), db::Decimal(c.change.contains(corrected) ? 980 : 1080));
        EXPECT_EQ(w->uo_5->isVisibleTo(w), c.paidAfter);
        EXPECT_EQ(w->uo_1->isEnabled(), c.paidAfter);
        if (!button->isVisibleTo(w) || !button->isEnabled())
            continue;

        // Pressed again, the button hands out the stored figures.
        messages.clear();
        press(button);
        EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
        switch (c.button) {
        case Button::Pay:
            EXPECT_EQ(records(QStringLiteral("zt = '1'")), 2);
            EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '3'")), 2);
            break;
        case Button::Print: {
            ASSERT_EQ(printing.jobs().size(), 1u);
            const QString printed = pdftest::text(printing.jobs()[0].file, true);
            EXPECT_TRUE(printed.contains(QStringLiteral("980.00"))) << printed.toStdString();
            EXPECT_FALSE(printed.contains(QStringLiteral("1,080.00"))) << printed.toStdString();
            break;
        }
        case Button::Export: {
            const auto lines = tabLines(path);
            ASSERT_EQ(lines.size(), 2);
            EXPECT_EQ(lines[0].value(1), QString::number(p1));
            EXPECT_EQ(db::Decimal::parse(lines[0].value(9)), db::Decimal::parse(u"980"));
            EXPECT_EQ(db::Decimal::parse(lines[0].value(11)), db::Decimal::parse(u"140"));
            break;
        }
        }
        w->close();
    }
}

// A person whose fee row left the audited state after the month was
// computed is on neither the bank file nor the printed summary: the month is
// then neither paid nor handed out, and the refusal names the person.
TEST_P(TaxWindowTest, NoPaymentButtonHandsOutAMonthWithAFeeThatLeftTheAuditedState)
{
    computed();
    auto *w = openWindow<w_lwf_sh>();
    setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
    const QString refusal = QStringLiteral("乙（编号 %1）").arg(p2) + fees::LeftAuditText;
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '1' WHERE ks_id = 13 AND xh = ?"), {p2});
    messages.clear();
    press(w->uo_4);
    EXPECT_EQ(texts(), QStringList{refusal});
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
    EXPECT_EQ(dutyCount(QStringLiteral("lwfsh = '3'")), 0);
    EXPECT_TRUE(w->uo_4->isVisibleTo(w));

    // Paid once the row is audited again; then the row leaves the state once
    // more (as a client that does not check the month could do it).
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 13 AND xh = ?"), {p2});
    // The sheet shown since the refusal left the person out: a change too.
    messages.clear();
    press(w->uo_4);
    EXPECT_EQ(texts(), QStringList{fees::FiguresChangedText});
    messages.clear();
    press(w->uo_4);
    ASSERT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
    ASSERT_EQ(records(QStringLiteral("zt = '1'")), 2);
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '0' WHERE ks_id = 13 AND xh = ?"), {p2});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank.txt"));
    files.answer(path);
    rpt::ScriptedPrinting printing;
    for (core::uo_picbutton *b : {w->uo_1, w->uo_3}) {
        SCOPED_TRACE(b->objectName().toStdString());
        messages.clear();
        press(b);
        EXPECT_EQ(texts(), QStringList{refusal});
    }
    EXPECT_TRUE(printing.jobs().empty());
    EXPECT_FALSE(QFile::exists(path));
}

// After the month was computed and shown, its fee rows change underneath it
// by means that skip the month's guards: an audited fee for a person without
// a record, a fee raised and audited again. The pay is refused naming the
// person (with the record's figures and the audited ones now); once put
// right, the people marked paid, the bank file's lines and the records
// marked paid are the same set with the same amounts. The month: 甲 1200
// with 40 deducted and 80 of tax, 1080 paid; 乙 900, nothing withheld.
TEST_P(TaxWindowTest, APayMarksPaidExactlyThePeopleAndAmountsOfItsBankFile)
{
    computed();
    const qint64 late = person(QStringLiteral("后补"), QStringLiteral("430102001"), QStringLiteral("1"));
    auto *w = openWindow<w_lwf_sh>();
    setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
    ASSERT_EQ(w->sheet().rowCount(), 2);
    const struct Case {
        const char *how;
        QStringList change, undo;
        QString refusal;
    } cases[] = {
        {"an audited fee of a person without a record",
         {QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, lwfsh) "
                         "VALUES (12, %1, '430102002', '02', 500, 0, '2')")
              .arg(late)},
         {QStringLiteral("DELETE FROM t_ksry WHERE xh = %1").arg(late)},
         QStringLiteral("后补（编号 %1）").arg(late) + fees::FeeWithoutRecordText},
        {"a fee sent back, raised and audited again",
         {QStringLiteral("UPDATE t_ksry SET lwfsh = '1' WHERE ks_id = 12 AND xh = %1").arg(p1),
          QStringLiteral("UPDATE t_ksry SET lwf = 1300 WHERE ks_id = 12 AND xh = %1").arg(p1),
          QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12 AND xh = %1").arg(p1)},
         {QStringLiteral("UPDATE t_ksry SET lwf = 1200 WHERE ks_id = 12 AND xh = %1").arg(p1)},
         QStringLiteral("甲（编号 %1）").arg(p1)
             + fees::FeesChangedText.arg(QStringLiteral("1200.00"), QStringLiteral("40.00"), QStringLiteral("1300.00"),
                                         QStringLiteral("40.00"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        for (const QString &sql : c.change)
            otherClient(sql);
        messages.clear();
        press(w->uo_4);
        EXPECT_EQ(texts(), QStringList{c.refusal});
        EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
        EXPECT_EQ(dutyCount(QStringLiteral("lwfsh = '3'")), 0);
        EXPECT_TRUE(w->uo_4->isVisibleTo(w));
        EXPECT_FALSE(w->uo_3->isEnabled());
        for (const QString &sql : c.undo)
            otherClient(sql);
    }
    messages.clear();
    press(w->uo_4);
    ASSERT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank.txt"));
    files.answer(path);
    press(w->uo_3);
    const auto lines = tabLines(path);
    ASSERT_EQ(lines.size(), 2);
    QMap<qint64, QString> onBankFile, recordsPaid, peoplePaid;
    for (const QStringList &line : lines)
        onBankFile[line.value(1).toLongLong()] = db::Decimal::parse(line.value(9))->toString(2);
    db::Rows stored = sqlca().exec(QStringLiteral("SELECT xh, sflwf FROM t_kgs WHERE zt = '1'"));
    while (stored.next())
        recordsPaid[stored.value(0).toLongLong()] = sqlca().values().readDecimal(stored.value(1))->toString(2);
    db::Rows rows = sqlca().exec(QStringLiteral("SELECT DISTINCT xh FROM t_ksry WHERE lwfsh = '3'"));
    while (rows.next())
        peoplePaid[rows.value(0).toLongLong()] = recordsPaid.value(rows.value(0).toLongLong());
    const QMap<qint64, QString> expected{{p1, QStringLiteral("1080.00")}, {p2, QStringLiteral("900.00")}};
    EXPECT_EQ(onBankFile, expected);
    EXPECT_EQ(recordsPaid, expected);
    EXPECT_EQ(peoplePaid, expected);
}

TEST_P(TaxWindowTest, PaymentBarKeepsEveryCaptionWholeWhenThePayButtonsShow)
{
    computed();
    auto *w = openWindow<w_lwf_sh>();
    // As a sheet of the main frame opens: at the size the window asks for.
    w->resize(w->sizeHint());
    QCoreApplication::processEvents();
    const auto whole = [w](const char *when) {
        QCoreApplication::processEvents();
        for (QWidget *b : std::initializer_list<QWidget *>{w->uo_4, w->uo_5, w->uo_2, w->uo_1, w->uo_3, w->cb_6})
            if (b->isVisibleTo(w))
                EXPECT_GE(b->width(), b->sizeHint().width()) << when << " " << b->objectName().toStdString();
    };
    whole("opened");
    setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
    ASSERT_TRUE(w->uo_4->isVisibleTo(w));
    whole("month chosen");
    press(w->uo_4);
    ASSERT_TRUE(w->uo_5->isVisibleTo(w));
    whole("paid");
}

TEST_P(TaxWindowTest, APaymentRecordWithAnEmptyDeductionPaysTheFee)
{
    computed();
    // A record stored while the deduction was empty: no after-tax fee.
    otherClient(QStringLiteral("UPDATE t_kgs SET kk = NULL, sflwf = NULL WHERE xh = ?"), {p2});
    auto *w = openWindow<w_lwf_sh>();
    setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
    const int r = rowOf(w->sheet(), p2);
    ASSERT_GT(r, 0);
    EXPECT_EQ(w->sheet().item(r, u"kk").toDecimal(), db::Decimal(0));
    EXPECT_FALSE(w->sheet().item(r, u"sflwf").isNull());
    EXPECT_EQ(w->sheet().item(r, u"sflwf").toDecimal(), db::Decimal(900));
}

TEST_P(TaxWindowTest, TheMonthsListsShowARecordWithAnEmptyDeductionPaid)
{
    computed();
    // A record stored while the deduction was empty, and the fee row itself
    // without a deduction.
    otherClient(QStringLiteral("UPDATE t_kgs SET kk = NULL, sflwf = NULL WHERE xh = ?"), {p2});
    otherClient(QStringLiteral("UPDATE t_ksry SET kk = NULL WHERE xh = ?"), {p2});
    auto *w = openWindow<w_kgs>();
    setMonth(w->sle_nd, w->ddlb_1, QStringLiteral("2026"), 3);
    for (dw::Grid *list : {&w->taxList(), &w->filing()}) {
        const int r = rowOf(*list, p2);
        ASSERT_GT(r, 0) << list->def().name.toStdString();
        EXPECT_FALSE(list->item(r, u"sflwf").isNull()) << list->def().name.toStdString();
        EXPECT_EQ(list->item(r, u"sflwf").toDecimal(), db::Decimal(900)) << list->def().name.toStdString();
    }
    const int r = rowOf(w->taxList(), p2);
    EXPECT_FALSE(w->taxList().item(r, u"kk").isNull());
    EXPECT_EQ(w->taxList().item(r, u"kk").toDecimal(), db::Decimal(0));
    EXPECT_EQ(w->taxList().summaryValue(u"sum_sflwf").toDecimal(), db::Decimal(1980));
    // The person's fee lines read the deduction never entered as none.
    emit w->dw_2->clicked(r, QStringLiteral("xm"));
    ASSERT_EQ(w->feeLines().rowCount(), 1);
    EXPECT_FALSE(w->feeLines().item(1, u"kk").isNull());
    EXPECT_EQ(w->feeLines().item(1, u"kk").toDecimal(), db::Decimal(0));
    EXPECT_EQ(w->feeLines().summaryValue(u"compute_2").toDecimal(), db::Decimal(0));

    // The payment window lists the record as its sheet pays it.
    auto *pay = openWindow<w_lwf_sh>();
    setMonth(pay->sle_nd, pay->ddlb_1, QStringLiteral("2026"), 3);
    const int p = rowOf(*pay->grid(), p2);
    ASSERT_GT(p, 0);
    EXPECT_EQ(pay->grid()->item(p, u"sflwf").toDecimal(), db::Decimal(900));
}

TEST(BankColumns, ABlankClearingNumberAndAShortAccount)
{
    dw::Grid sheet(fees::d_lwf_sh(db::sqlTextOf(db::Engine::Sqlite)));
    sheet.appendRows(2, [](int i, std::vector<dw::Value> &v) {
        v[1] = dw::Value::integer(i + 1);
        v[3] = dw::Value::string(i == 0 ? QStringLiteral(" 6222000011112222333 ") : QStringLiteral("622200001111222233"));
        v[4] = dw::Value::string(QStringLiteral("1"));
        v[5] = dw::Value::string(QStringLiteral("  "));
        v[6] = dw::Value::string(QStringLiteral("05100"));
        v[7] = dw::Value::string(QStringLiteral("XY1"));
        v[8] = dw::Value::string(QStringLiteral("银行"));
    });
    fees::bankColumns(sheet);
    fees::bankColumns(sheet); // twice: the same
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(sheet.itemInteger(r, u"x_h"), r);
        EXPECT_EQ(sheet.itemText(r, u"hb"), QStringLiteral("2"));
        EXPECT_EQ(sheet.itemText(r, u"ywzl"), QString());
        EXPECT_EQ(sheet.itemText(r, u"xysh"), QString());
        EXPECT_EQ(sheet.itemText(r, u"khh"), QString());
    }
}

RUVO_DB_TEST_SUITE(TaxWindowTest);

} // namespace
