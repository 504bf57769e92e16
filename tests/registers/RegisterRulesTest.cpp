// Window-free rules of the registers: references that keep a person or unit,
// images, password reset, reseed, blacklist checks, unit lists, rights and the
// look shared by the register grids.
#include "platform/grid/Grid.h"
#include "platform/grid/GridModel.h"
#include "registers/authority/AuthorityGrids.h"
#include "registers/blacklist/BarRules.h"
#include "registers/blacklist/Blacklist.h"
#include "registers/codes/CodeTables.h"
#include "registers/common/References.h"
#include "registers/common/Rights.h"
#include "registers/common/UnitList.h"
#include "registers/staff/StaffActions.h"
#include "registers/staff/StaffGrid.h"
#include "registers/staff/StaffImages.h"
#include "registers/units/UnitRegister.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>

using namespace registers;

namespace {

// Fixture for the rules that read or write the registers. Tests put rows in through db() and
// commit them before calling the functions that take sqlca(), so a new test should commit too
// before it hands over.
class RegisterRulesTest : public testsupport::DbTest {
protected:
    // Returns the new person's number by reading back the highest xh, which is right only while
    // the database gives rising numbers and nobody else inserts. Nothing is committed here; the
    // caller commits. Without a second argument the person belongs to unit 430102001, a default
    // the staff count below relies on.
    qint64 addPerson(const QString &xm, const QString &unit = QStringLiteral("430102001"))
    {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, cjks) VALUES (?, ?, '1')"), {xm, unit});
        return db().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).toLongLong();
    }
    // The authority user "01" at work (the blacklist is theirs to change).
    const core::AppState &barOperator()
    {
        // The operator's own row goes in uncommitted, like addPerson's, so the caller commits both
        // together. Call this once per test, since a second call would insert '01' again.
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt) VALUES ('01', '考务科', '1')"));
        // Clears what is left in the shared state before the two fields are set. The reference
        // returned is to that same shared object, so a later reset changes what the caller holds.
        core::app().reset();
        core::app().yh_lx = core::AuthorityUserType;
        core::app().cz_bh = QStringLiteral("01");
        return core::app();
    }
    void TearDown() override
    {
        // The application state outlives a single test, so the operator is cleared here; otherwise
        // the next test would start logged in as '01'.
        core::app().reset();
        DbTest::TearDown();
    }
};

// Every planted row gives one person or one unit a single reason to be kept, so each expected list
// has exactly one entry and a reason reported for the wrong key shows at once. The units are known
// here by code alone; no t_gzdw rows are added for them.
TEST_P(RegisterRulesTest, DutyFeeTaxAndSiteRowsKeepAPersonOrUnit)
{
    const qint64 free = addPerson(QStringLiteral("甲"));
    const qint64 onDuty = addPerson(QStringLiteral("乙"));
    const qint64 taxed = addPerson(QStringLiteral("丙"));
    const qint64 proposed = addPerson(QStringLiteral("丁"));
    // One row serves two checks: it holds the person by xh and, separately, unit 430102009 as the
    // site worked at. The person's own unit stays 430102001, so that unit gains no duty reason.
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm) VALUES (1, ?, '430102009')"), {onDuty});
    db().exec(QStringLiteral("INSERT INTO t_kgs (ksnd, ksyf, xh) VALUES ('2024', '06', ?)"), {taxed});
    db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (1, ?, '01')"), {proposed});
    // Two unit columns are filled with different codes, because a unit named in either of them
    // must be kept. 430102007 and 430102008 are checked separately below.
    db().exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2, rs_l, rs_n) VALUES (1, '430102007', '430102008', 1, 1)"));
    db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky) VALUES (1, '430102006', 2)"));
    db().commit();

    EXPECT_EQ(personReferences(sqlca(), free), QStringList());
    EXPECT_EQ(personReferences(sqlca(), onDuty), QStringList{QStringLiteral("考试工作及劳务费记录")});
    EXPECT_EQ(personReferences(sqlca(), taxed), QStringList{QStringLiteral("个人所得税记录")});
    EXPECT_EQ(personReferences(sqlca(), proposed), QStringList{QStringLiteral("考试人员推荐或安排记录")});

    EXPECT_EQ(unitReferences(sqlca(), QStringLiteral("430102003")), QStringList());
    // All four people above were added with the default unit, hence the 4 in the sentence. Adding
    // another person to this test changes the expected text.
    EXPECT_EQ(unitReferences(sqlca(), QStringLiteral("430102001")), QStringList{QStringLiteral("4名工作人员")});
    EXPECT_EQ(unitReferences(sqlca(), QStringLiteral("430102006")), QStringList{QStringLiteral("考点设置")});
    EXPECT_EQ(unitReferences(sqlca(), QStringLiteral("430102009")), QStringList{QStringLiteral("考点的考试工作及劳务费记录")});
    EXPECT_EQ(unitReferences(sqlca(), QStringLiteral("430102007")), QStringList{QStringLiteral("监考员分配计划")});
    EXPECT_EQ(unitReferences(sqlca(), QStringLiteral("430102008")), QStringList{QStringLiteral("监考员分配计划")});
    // The name is passed with a trailing blank and must appear trimmed between the quotation
    // marks. The reasons are taken from the argument, not looked up: this person's row is a duty
    // record, yet the sentence names the tax record it was given.
    EXPECT_EQ(personRefusal(onDuty, QStringLiteral("乙 "), {QStringLiteral("个人所得税记录")}),
              QStringLiteral("编号为%1的人员“乙”还有个人所得税记录，不能删除！").arg(onDuty));
}

// Covers reading an image file and storing its bytes. The size limit is inclusive: a file of
// exactly MaxImageBytes is read, one byte more is TooLarge.
TEST_P(RegisterRulesTest, ImageSizeBoundaryAndRoundTrip)
{
    QTemporaryDir dir;
    // Writes a file of the given size and returns its path. The QFile closes as the lambda
    // returns, so the bytes are on disk before readImageFile opens it.
    auto file = [&](const char *name, qint64 size) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(size, '\0');
        // Since 7 is odd, i * 7 modulo 256 runs through all byte values: byte 1 is 7, byte 37 is
        // 259 - 256 = 3. Zero bytes and values above 127 are therefore included, and a store that
        // cut at a zero or converted the bytes as text would fail the comparison.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i * 7);
        f.write(bytes);
        return f.fileName();
    };
    const auto exact = readImageFile(file("exact.jpg", MaxImageBytes));
    EXPECT_EQ(exact.status, ImageFile::Ok);
    EXPECT_EQ(exact.bytes.size(), MaxImageBytes);
    EXPECT_EQ(readImageFile(file("over.jpg", MaxImageBytes + 1)).status, ImageFile::TooLarge);
    EXPECT_EQ(readImageFile(dir.filePath(QStringLiteral("missing.jpg"))).status, ImageFile::OpenFailed);
    // An empty file is read successfully with no bytes, which keeps it distinct from the missing
    // file's OpenFailed.
    const auto empty = readImageFile(file("empty.png", 0));
    EXPECT_EQ(empty.status, ImageFile::Ok);
    EXPECT_TRUE(empty.bytes.isEmpty());

    const qint64 xh = addPerson(QStringLiteral("甲"));
    const core::AppState &app = barOperator();
    db().commit();
    const ShownPerson person{xh, QStringLiteral("甲"), {}};
    // Each kind is stored and read back in turn for the same person, with the same bytes.
    for (ImageKind kind : {ImageKind::Photo, ImageKind::IdFront, ImageKind::IdBack}) {
        ASSERT_EQ(storeImage(sqlca(), app, person, kind, exact.bytes).result, db::WriteResult::Done);
        EXPECT_EQ(loadImage(sqlca(), xh, kind), exact.bytes);
    }
    // Storing the photo also sets zp to a file name made from the number, such as 5.jpg for person
    // 5. The two identity images stored after it must leave that name alone.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zp FROM t_gzry WHERE xh = ?"), {xh}).toString(),
              QStringLiteral("%1.jpg").arg(xh));
    // An empty file stores an image of no bytes, which reads as missing.
    ASSERT_EQ(storeImage(sqlca(), app, person, ImageKind::Photo, empty.bytes).result, db::WriteResult::Done);
    EXPECT_TRUE(loadImage(sqlca(), xh, ImageKind::Photo).isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zp FROM t_gzry WHERE xh = ?"), {xh}).toString(), QStringLiteral("无"));
    // Emptying the photo must not touch the other images, so sfz_z still holds what the loop
    // stored.
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT sfz_z FROM t_gzry WHERE xh = ?"), {xh}).isNull());
    // A number nobody has gives an empty image, the same answer as a person without one.
    EXPECT_TRUE(loadImage(sqlca(), xh + 100, ImageKind::IdBack).isEmpty());
    EXPECT_FALSE(sqlca().inTransaction());
}

TEST_P(RegisterRulesTest, PasswordResetWritesTheDefaultInPlainText)
{
    const qint64 xh = addPerson(QStringLiteral("甲"));
    // A second person is there to show that the reset is limited to the number given: their
    // password must still be NULL afterwards.
    const qint64 other = addPerson(QStringLiteral("乙"));
    const core::AppState &app = barOperator();
    db().commit();
    ASSERT_EQ(resetStaffPassword(sqlca(), app, {xh, QStringLiteral("甲"), {}}, QStringLiteral("90615273")).result,
              db::WriteResult::Done);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT ry_password FROM t_gzry WHERE xh = ?"), {xh}).toString(),
              QStringLiteral("90615273"));
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT ry_password FROM t_gzry WHERE xh = ?"), {other}).isNull());
    // No such person: nothing changes, and it is said.
    EXPECT_TRUE(resetStaffPassword(sqlca(), app, {999, QStringLiteral("甲"), {}}, QStringLiteral("90615273")).refused(PersonGone));
    // Storing an image for a number that is not in the register is refused with the same
    // PersonGone as the reset, and neither refusal may leave a transaction open.
    EXPECT_TRUE(storeImage(sqlca(), app, {999, QStringLiteral("甲"), {}}, ImageKind::IdBack, QByteArray("x")).refused(PersonGone));
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(passwordResetDone(xh, QStringLiteral("甲"), QStringLiteral("90615273")),
              QStringLiteral("已经将编号:%1,姓名:甲的密码初始化为90615273！").arg(xh));
}

// Numbering may restart only once no person is left. The highest number is deleted first, because
// that is where a premature restart would hand out a used number: with second at 2, the next
// person must get 3, not 2.
TEST_P(RegisterRulesTest, ReseedOnlyWhenTheRegisterIsEmpty)
{
    addPerson(QStringLiteral("甲"));
    const qint64 second = addPerson(QStringLiteral("乙"));
    db().commit();
    db().exec(QStringLiteral("DELETE FROM t_gzry WHERE xh = ?"), {second});
    db().commit();
    EXPECT_EQ(reseedStaffWhenEmpty(sqlca()).result, db::WriteResult::NothingToDo);
    EXPECT_EQ(addPerson(QStringLiteral("丙")), second + 1); // numbers are not reused
    db().exec(QStringLiteral("DELETE FROM t_gzry"));
    db().commit();
    // With the register empty the reseed is carried out, and the next person gets number 1.
    EXPECT_EQ(reseedStaffWhenEmpty(sqlca()).result, db::WriteResult::Done);
    EXPECT_EQ(addPerson(QStringLiteral("丁")), 1);
}

TEST_P(RegisterRulesTest, DeletingAPersonTakesTheBarAlong)
{
    const qint64 xh = addPerson(QStringLiteral("甲"));
    const core::AppState &op = barOperator();
    db().commit();
    // The reason is given with blanks around it and must be stored trimmed; the empty last day
    // must be stored as NULL, not as an empty text.
    ASSERT_EQ(recordBar(sqlca(), op, {QString::number(xh), QStringLiteral(" 作弊 "), QStringLiteral("2022-03-01"), QString(), QStringLiteral("甲")}).result,
              core::WriteResult::Done);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT yy FROM t_hmd WHERE xh = ?"), {xh}).toString(), QStringLiteral("作弊"));
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT js_sj FROM t_hmd WHERE xh = ?"), {xh}).isNull());
    // A plain DELETE on t_gzry, with no register function involved, so it is the database schema
    // itself that has to remove the bar.
    db().exec(QStringLiteral("DELETE FROM t_gzry WHERE xh = ?"), {xh});
    db().commit();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_hmd")).toInt(), 0);
}

TEST_P(RegisterRulesTest, BarIsRecordedOnceAndRemoved)
{
    const qint64 xh = addPerson(QStringLiteral("甲"));
    const core::AppState &op = barOperator();
    db().commit();
    // First and last day are the same, so a bar of a single day counts as valid.
    const BarInput bar{QString::number(xh), QStringLiteral("作弊"), QStringLiteral("2022-03-01"), QStringLiteral("2022-03-01"),
                       QStringLiteral("甲")};
    ASSERT_EQ(recordBar(sqlca(), op, bar).result, core::WriteResult::Done);
    // A second bar for the person is refused with a sentence, rolled back.
    const core::WriteOutcome second = recordBar(sqlca(), op, bar);
    EXPECT_EQ(second.result, core::WriteResult::Refused);
    EXPECT_EQ(second.refusal, QStringLiteral("编号为%1的工作人员“甲”已被其他用户记入黑名单，请刷新后再试！").arg(xh));
    EXPECT_FALSE(sqlca().inTransaction());
    // Removal is given the bar as the user saw it, with the days as dates rather than the text
    // that was typed. They must agree with the stored row for the first removal to count one row.
    const ShownBar shown{xh, QStringLiteral("甲"), QStringLiteral("作弊"), QDate(2022, 3, 1), QDate(2022, 3, 1)};
    EXPECT_EQ(removeBar(sqlca(), op, shown).rows, 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_hmd")).toInt(), 0);
    // A bar already gone is not reported removed.
    const core::WriteOutcome gone = removeBar(sqlca(), op, shown);
    EXPECT_EQ(gone.result, core::WriteResult::Refused);
    EXPECT_EQ(gone.refusal, QStringLiteral("编号为%1的“甲”的黑名单记录已被其他用户修改或删除，没有删除任何记录，请刷新后再试！").arg(xh));
    EXPECT_FALSE(sqlca().inTransaction());
}

// The rows go in out of order on purpose. The expected list is sorted by unit type and then by
// code, so 430102009 of type 1 comes before 430102001 and 430102002 of type 2, and the blanks
// around a name are trimmed.
TEST_P(RegisterRulesTest, UnitEntriesByRole)
{
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102002', ' 二中 ', '2'), "
                             "('430102001', '一中', '2'), ('430102009', '教育局', '1')"));
    db().commit();
    const auto all = loadUnitEntries(sqlca(), false, {});
    ASSERT_TRUE(all);
    QStringList texts;
    for (const auto &e : *all)
        texts << e.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("--------- 全部"), QStringLiteral("430102009 教育局"),
                                  QStringLiteral("430102001 一中"), QStringLiteral("430102002 二中")}));
    // Restricted to the own unit, the list has that one entry only, without the leading entry for
    // all units.
    const auto own = loadUnitEntries(sqlca(), true, QStringLiteral("430102002"));
    ASSERT_TRUE(own);
    ASSERT_EQ(own->size(), 1);
    EXPECT_EQ(own->at(0).code, QStringLiteral("430102002"));
    // A code with a quote is only a value.
    const auto odd = loadUnitEntries(sqlca(), true, QStringLiteral("' OR '1'='1"));
    // The result must be present and empty: the query ran and matched nothing, which differs from
    // a failed read.
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->isEmpty());
}

RUVO_DB_TEST_SUITE(RegisterRulesTest);

// ---- without a database ----

TEST(BarChecks, RunInTheirOrder)
{
    // checkBar asks a function whether a person is already listed, so a lambda can take the place
    // of the database. Under listed only number 7 is barred; under none nobody is.
    auto none = [](qint64) { return false; };
    auto listed = [](qint64 xh) { return xh == 7; };
    struct Case {
        BarInput input;
        QString message;
        BarField focus;
    };
    // Several inputs have more than one fault, so the message shows which check comes first. The
    // first case lacks a person and has an impossible day, and the person is asked for; the third
    // has two wrong days, and the first day is named. Blanks, 0000-00-00 and -- count as no date,
    // and a bar with neither day is refused. Number 7 has valid input and is stopped only by the
    // last check, which has no field to focus.
    const std::vector<Case> cases{
        {{"", "作弊", "2022-30-01", ""}, QStringLiteral("请选择记入黑名单的工作人员！"), BarField::StaffList},
        {{"5", "  ", "", ""}, QStringLiteral("请输入该名工作人员被记入黑名单的原因！"), BarField::Reason},
        {{"5", "作弊", "2022-02-30", "2022-13-01"}, QStringLiteral("请输入正确的起始日期！"), BarField::FirstDay},
        {{"5", "作弊", "2022-03-01", "2022-13-01"}, QStringLiteral("请输入正确的结束日期！"), BarField::LastDay},
        {{"5", "作弊", "", "  "}, QStringLiteral("请输入该名工作人员禁止参与教育考试工作的起止日期！"), BarField::FirstDay},
        {{"5", "作弊", "0000-00-00", "--"}, QStringLiteral("请输入该名工作人员禁止参与教育考试工作的起止日期！"), BarField::FirstDay},
        {{"5", "作弊", "2022-03-01", "2022-02-28"}, QStringLiteral("请输入正确的起止日期，结束日期应大于起始日期！"), BarField::FirstDay},
        {{"7", "作弊", "2022-03-01", ""}, QStringLiteral("请名工作人员已经记入了黑名单，如需要修改黑名单记录，请先删除原有的记录，再添加新记录！"), BarField::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const auto r = checkBar(c.input, listed);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->message, c.message);
        EXPECT_EQ(r->focus, c.focus);
    }
    // Inputs that must pass: equal days, a last day alone (a real leap day), and a first day whose
    // last day is all zeros and so counts as open.
    for (const BarInput &ok : {BarInput{"5", "作弊", "2022-03-01", "2022-03-01"}, BarInput{"5", "作弊", "", "2024-02-29"},
                               BarInput{"5", "作弊", "2022-03-01", "0000-00-00"}, BarInput{"7", "作弊", "2022-03-01", ""}}) {
        // Number 7 gave this same input above and was refused as already listed; it passes only
        // when nobody is listed.
        if (ok.xh == QLatin1String("7"))
            EXPECT_TRUE(checkBar(ok, none) == std::nullopt);
        else
            EXPECT_TRUE(checkBar(ok, listed) == std::nullopt) << ok.firstDay.toStdString() << " " << ok.lastDay.toStdString();
    }
}

TEST(Rights, PerRole)
{
    // Each authority user is a copy of the one before with one field changed, so a difference in
    // rights can be traced to that field: cz_bh 00 makes the administrator, and yh_lx_cw adds none
    // of the rights checked here.
    core::AppState admin;
    admin.yh_lx = 1;
    admin.cz_bh = QStringLiteral("00");
    core::AppState staff = admin;
    staff.cz_bh = QStringLiteral("03");
    core::AppState finance = staff;
    finance.yh_lx_cw = 1;
    core::AppState unit;
    unit.yh_lx = 2;
    unit.cz_bh = QStringLiteral("00"); // a unit user is never the administrator
    struct Case {
        const core::AppState *who;
        bool units, blacklist, codes, authority, ownUnitOnly;
    };
    for (const Case &c : {Case{&admin, true, true, true, true, false}, Case{&staff, true, true, false, false, false},
                          Case{&finance, true, true, false, false, false}, Case{&unit, false, false, false, false, true}}) {
        EXPECT_EQ(mayEditUnits(*c.who), c.units);
        EXPECT_EQ(mayChangeBlacklist(*c.who), c.blacklist);
        EXPECT_EQ(mayEditCodeTables(*c.who), c.codes);
        EXPECT_EQ(mayEditAuthority(*c.who), c.authority);
        EXPECT_EQ(staffScope(*c.who).ownUnitOnly, c.ownUnitOnly);
    }
    // For a unit user the scope takes its unit code from cz_bh, so the 00 that marks an
    // administrator elsewhere is here just a unit code.
    EXPECT_EQ(staffScope(unit).unitCode, QStringLiteral("00"));
}

// Checks the text of the filter only; no grid evaluates it. A blank earlier filter is dropped, so
// the text does not begin with "and". The age is the given year less the four characters of sfzh
// from the seventh on: for 2025, a birth year of 1964 gives 61 and is kept, 1965 gives 60 and is
// not.
TEST(Retirement, FilterTextExtendsTheEarlierFilter)
{
    EXPECT_EQ(retirementFilter(QStringLiteral("  "), 2025), QStringLiteral("cjks='1' and 2025-integer(mid(sfzh,7,4))>=61"));
    EXPECT_EQ(retirementFilter(QStringLiteral("gzdwdm='430102001'"), 2021),
              QStringLiteral("gzdwdm='430102001' and cjks='1' and 2021-integer(mid(sfzh,7,4))>=61"));
}

} // namespace

TEST(RegisterGrids, EveryHeadingCarriesTheSortTip)
{
    // Grids are listed by hand, so a new register grid is covered only once it is added here. The
    // name is used only in the failure message.
    const std::vector<std::pair<const char *, dw::GridDef (*)()>> grids{
        {"d_gzdw", registers::d_gzdw},     {"d_gzry_yh", registers::d_gzry_yh}, {"d_gzry", registers::d_gzry},
        {"d_hmd", registers::d_hmd},       {"d_dwlx", registers::d_dwlx},       {"d_gwdm", registers::d_gwdm},
        {"d_khhdm", registers::d_khhdm},   {"d_xskq", registers::d_xskq},       {"d_xskq_gly", registers::d_xskq_gly},
    };
    for (const auto &[name, make] : grids) {
        // The grid is built from its definition alone, without rows or a database, which is enough
        // because the tip belongs to the heading. Model sections follow the order of the
        // definition's columns.
        dw::Grid grid(make());
        dw::GridModel model(&grid);
        for (int c = 0; c < int(grid.def().columns.size()); ++c)
            EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                      QStringLiteral("单击标题栏可以对列表进行排序"))
                << name << " column " << c;
    }
}
