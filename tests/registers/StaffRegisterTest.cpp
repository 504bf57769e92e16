// The staff register's grid work without widgets: scope, add, import and
// export round trip, retirement marking, delete refusal, save and reseed.
#include "Fixtures.h"
#include "registers/staff/StaffRegister.h"
#include "tests/support/TestDb.h"
#include "tests/support/Writes.h"
#include "registers/common/References.h"

#include "platform/MessageService.h"
#include "platform/db/Bulk.h"
#include "platform/grid/GridExport.h"

#include <QTemporaryDir>

using namespace registers;

namespace {

class StaffRegisterTest : public testsupport::DbTest {
protected:
    // A person of one of the fixture's units, with an ID number of their own.
    static QStringList staffRowOf(int i)
    {
        return fixtures::staffRow(QStringLiteral("𠮷员%1").arg(i), i % 2 ? QStringLiteral("430102001") : QStringLiteral("430102002"),
                                  QStringLiteral("4301021960%1").arg(i, 8, 10, QLatin1Char('0')));
    }
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102001', '一中', '1'), "
                                 "('430102002', '二中', '1')"));
        db().commit();
    }
    qint64 addPerson(const QString &xm, const QString &unit, const QString &sfzh = QStringLiteral("430102196001011234"),
                     const QString &cjks = QStringLiteral("1"))
    {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, cjks, xbdm) VALUES (?, ?, ?, ?, '1')"),
                  {xm, unit, sfzh, cjks});
        db().commit();
        return db().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).toLongLong();
    }
    static const StaffScope &authority()
    {
        static const StaffScope s{false, {}};
        return s;
    }
    static const StaffScope &unit1()
    {
        static const StaffScope s{true, QStringLiteral("430102001")};
        return s;
    }
    platform::ScriptedMessages messages;
};

TEST_P(StaffRegisterTest, ScopeDecidesRowsAndUnitList)
{
    addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102002"));
    StaffRegister all(sqlca(), authority());
    ASSERT_TRUE(all.open());
    EXPECT_EQ(all.grid().rowCount(), 2);
    ASSERT_EQ(all.unitEntries().size(), 3);
    EXPECT_EQ(all.unitEntries().at(0).text, QStringLiteral("--------- 全部"));
    EXPECT_EQ(all.chooseUnit(2), QStringLiteral("gzdwdm='430102002'"));
    EXPECT_EQ(all.grid().rowCount(), 1);
    EXPECT_EQ(all.grid().summaryValue(QStringLiteral("zrs")).toInteger(), 1);
    EXPECT_EQ(all.chooseUnit(0), QStringLiteral("1=1"));
    EXPECT_EQ(all.grid().rowCount(), 2);

    StaffRegister own(sqlca(), unit1());
    ASSERT_TRUE(own.open());
    EXPECT_EQ(own.grid().rowCount(), 1);
    ASSERT_EQ(own.unitEntries().size(), 1);
    EXPECT_EQ(own.unitEntries().at(0).code, QStringLiteral("430102001"));
}

// The open reads the unit list, the rows and the drop-downs' code lists
// (two columns naming the posts read them once) together: on PostgreSQL
// in at most 3 round trips, not one each. A read that fails says what it
// said before, and the reads that do not depend on it still fill their
// lists: a table gone from the drop-downs' leaves its lists empty with its
// database error shown for each; the rows' table gone leaves the rows and the
// lists unread with its error; the unit list's table gone fails the open
// (the window shows the error kept in sqlca).
TEST_P(StaffRegisterTest, TheOpenReadsItsListsAndRowsTogetherAndFailsAsEachReadFails)
{
    addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102002"));
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('01', '工商银行'), ('02', '农业银行')"));
    db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('71', '岗位甲'), ('72', '岗位乙')"));
    db().commit();
    const int sexes = db().scalar(QStringLiteral("SELECT count(*) FROM t_dmlb WHERE dmlx = 'xb'")).toInt();
    const int posts = db().scalar(QStringLiteral("SELECT count(*) FROM t_gzgw")).toInt();
    ASSERT_GE(posts, 2);
    struct Case {
        const char *gone; // a table renamed away for the open; nullptr: none
        bool ownUnit;
        bool opens;
        int rows, banks, units; // -1: the list not read
        bool postsRead;
        size_t errors; // database errors shown
    };
    const Case cases[] = {
        {nullptr, false, true, 2, 2, 2, true, 0},   {nullptr, true, true, 1, 2, 1, true, 0},
        {"t_khh", false, true, 2, 0, 2, true, 1},    {"t_gzgw", true, true, 1, 2, 1, false, 2},
        {"t_gzry", false, true, 0, -1, -1, false, 1}, {"t_gzdw", false, false, 0, -1, -1, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.gone ? c.gone : "none") + (c.ownUnit ? ", a unit's user" : ", authority"));
        if (c.gone) {
            db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO gone_for_now").arg(QLatin1String(c.gone)));
            db().commit();
        }
        std::unique_ptr<testsupport::LinkedConnection> linked;
        if (isPostgres())
            linked = std::make_unique<testsupport::LinkedConnection>(db());
        db::Sqlca &client = linked ? linked->sqlca() : sqlca();
        messages.clear();
        if (linked)
            linked->tripsSinceLast();
        StaffRegister reg(client, c.ownUnit ? unit1() : authority());
        EXPECT_EQ(reg.open(), c.opens);
        if (linked && !c.gone)
            EXPECT_LE(linked->tripsSinceLast(), 3u);
        EXPECT_FALSE(client.inTransaction());
        EXPECT_FALSE(client.engineInTransaction());
        EXPECT_EQ(reg.grid().rowCount(), c.rows);
        const auto listed = [&](const char *column) {
            dw::Grid *child = reg.grid().getChild(QString::fromLatin1(column));
            return child ? child->rowCount() : -2;
        };
        if (c.opens) {
            EXPECT_EQ(reg.unitEntries().size(), c.ownUnit ? 1 : 3);
            EXPECT_EQ(listed("xbdm"), c.banks < 0 ? 0 : sexes);
            EXPECT_EQ(listed("khh_xh"), std::max(c.banks, 0));
            EXPECT_EQ(listed("gzdwdm"), std::max(c.units, 0));
            EXPECT_EQ(listed("kpgw1"), c.postsRead ? posts : 0);
            EXPECT_EQ(listed("kpgw2"), c.postsRead ? posts : 0);
        }
        // The failed read's own database error, once for each grid that reads it.
        EXPECT_EQ(messages.shown().size(), c.errors) << messages.texts().join(u'\n').toStdString();
        for (const platform::Message &m : messages.shown()) {
            EXPECT_EQ(m.title, db::Sqlca::ErrorTitle);
            EXPECT_TRUE(m.text.contains(QLatin1String(c.gone))) << m.text.toStdString();
        }
        if (!c.opens)
            EXPECT_TRUE(client.errorMessage().contains(QLatin1String(c.gone))) << client.errorMessage().toStdString();
        if (c.gone) {
            db().exec(QStringLiteral("ALTER TABLE gone_for_now RENAME TO %1").arg(QLatin1String(c.gone)));
            db().commit();
        }
    }
}

TEST_P(StaffRegisterTest, AddPresetsAndUnitUsersRowsBelongToTheUnit)
{
    StaffRegister own(sqlca(), unit1());
    ASSERT_TRUE(own.open());
    const int row = own.add();
    EXPECT_EQ(own.grid().itemText(row, QStringLiteral("cjks")), QStringLiteral("1"));
    EXPECT_EQ(own.grid().itemText(row, QStringLiteral("ms")), QStringLiteral("0"));
    EXPECT_EQ(own.grid().itemText(row, QStringLiteral("gzdwdm")), QStringLiteral("430102001"));
    own.grid().setItem(row, QStringLiteral("xm"), dw::Value::string(QStringLiteral("新人")));
    own.grid().setItem(row, QStringLiteral("sfzh"), dw::Value::string(QStringLiteral("430102196501011234")));
    ASSERT_EQ(own.save().result, core::WriteResult::Done);

    // Moving a person to another unit is refused for a unit's user.
    own.grid().setItem(1, QStringLiteral("gzdwdm"), dw::Value::string(QStringLiteral("430102002")));
    const core::WriteOutcome refused = own.save();
    EXPECT_EQ(refused.result, core::WriteResult::Refused);
    EXPECT_TRUE(refused.refusal.contains(QStringLiteral("只能保存本单位"))) << refused.refusal.toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT gzdwdm FROM t_gzry")).toString(), QStringLiteral("430102001"));

    StaffRegister all(sqlca(), authority());
    ASSERT_TRUE(all.open());
    EXPECT_TRUE(all.grid().itemText(all.add(), QStringLiteral("gzdwdm")).isEmpty());
}

TEST_P(StaffRegisterTest, ExportThenImportAddsEveryoneAgainUnderNewNumbers)
{
    addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102002"));
    StaffRegister reg(sqlca(), authority());
    ASSERT_TRUE(reg.open());
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("staff.xlsx"));
    const QString txt = dir.filePath(QStringLiteral("staff.txt"));
    ASSERT_TRUE(dw::saveGrid(reg.grid(), xlsx, dw::SaveFormat::Excel));
    ASSERT_TRUE(dw::saveGrid(reg.grid(), txt, dw::SaveFormat::Text));
    for (const QString &file : {xlsx, txt}) {
        SCOPED_TRACE(file.toStdString());
        const auto imported = importStaffFile(file, {});
        ASSERT_EQ(imported.status, StaffImportResult::Imported) << imported.message.toStdString();
        ASSERT_EQ(imported.rows.size(), 2u);
        EXPECT_EQ(imported.rows[1].cells[1], QStringLiteral("乙"));
        EXPECT_EQ(imported.rows[1].cells[7], QStringLiteral("430102002"));
    }
    const auto again = importStaffFile(xlsx, {});
    EXPECT_EQ(reg.append(again.rows), 2);
    // An imported row is no stored person, whatever its number cell holds.
    EXPECT_FALSE(reg.storedNumber(3));
    EXPECT_TRUE(reg.storedNumber(1));
    ASSERT_EQ(reg.save().result, core::WriteResult::Done);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 4);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).toInt(), 4);
}

// An import saved on PostgreSQL takes the round trips of its work: the
// registers' lock, the codes the rows name read together, the COPY of the
// rows (the identity's next value read in its round trip) with its data,
// and the commit. What the catalogue says of the table (its declared
// column sizes, the identity's sequence) is read once a connection, not at
// every save: they change only with the schema. Before, a save took 9.
TEST_P(StaffRegisterTest, AnImportIsSavedInTheRoundTripsOfItsWork)
{
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('01', '工商银行')"));
    db().commit();
    QList<QStringList> people;
    for (int i = 0; i < 300; ++i)
        people.append(staffRowOf(i));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("staff.txt"));
    ASSERT_TRUE(fixtures::writeText(file, people));
    std::unique_ptr<testsupport::LinkedConnection> linked;
    if (isPostgres())
        linked = std::make_unique<testsupport::LinkedConnection>(db());
    db::Sqlca &client = linked ? linked->sqlca() : sqlca();
    // Each time as the window does it: a register of its own, the file read
    // and appended, saved; then emptied (the numbers start again at 1).
    std::vector<std::uint64_t> trips;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        StaffRegister reg(client, authority());
        auto read = importStaffFile(file, {});
        ASSERT_EQ(read.status, StaffImportResult::Imported) << read.message.toStdString();
        EXPECT_EQ(reg.append(std::move(read.rows)), 300);
        if (linked)
            linked->tripsSinceLast();
        const auto saved = reg.save();
        ASSERT_EQ(saved.result, core::WriteResult::Done) << saved.refusal.toStdString();
        if (linked)
            trips.push_back(linked->tripsSinceLast());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 300);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT min(xh) FROM t_gzry")).toInt(), 1);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).toInt(), 300);
        EXPECT_EQ(reg.grid().itemInteger(300, QStringLiteral("xh")), 300);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT xm FROM t_gzry WHERE xh = 300")).toString(), people[299][1]);
        testsupport::Writes writes(client);
        ASSERT_TRUE(writes.run(QStringLiteral("DELETE FROM t_gzry")));
        ASSERT_TRUE(writes.commit());
        ASSERT_EQ(reg.reseedIfEmpty().result, db::WriteResult::Done);
    }
    // The first save of the connection reads the catalogue; the others
    // take the work's round trips (the floor, a COPY in one transaction,
    // takes 4).
    for (size_t i = 1; i < trips.size(); ++i)
        EXPECT_LE(trips[i], 6u) << "save " << i;
}

// One rule set for a new person however it came: a row read from a file
// meets at the save every rule a typed one meets (required columns, the
// columns' rules, the code lists of drop-downs and check boxes), with the
// same sentence, and nothing of the save is stored.
TEST_P(StaffRegisterTest, ImportedRowsMeetTheRulesOfTypedOnes)
{
    struct Case {
        const char *what;
        int column;
        const char *value;
        const char *sentence;
    };
    const Case cases[] = {
        {"no name", 1, "", "请输入姓名！"},
        {"a blank name", 1, "   ", "请输入姓名！"},
        {"no ID-card number", 3, "", "请输入18位的身份证号！"},
        {"a 5-character ID-card number", 3, "43010", "请输入18位的身份证号！"},
        {"a gender not in its list", 2, "X", "“性别”的代码“X”不在可选的代码中"},
        {"a post not in its list", 10, "99", "“可聘岗位1”的代码“99”不在可选的代码中"},
        {"a check box value of neither", 9, "2", "“聘为考试工作人员”是“2”，只能是“1”或“0”"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList person = fixtures::staffRow(QStringLiteral("乙"), QStringLiteral("430102001"),
                                                QStringLiteral("430102196001015678"));
        person[c.column] = QString::fromUtf8(c.value);
        const QString file = dir.filePath(QStringLiteral("staff.txt"));
        ASSERT_TRUE(fixtures::writeText(file,
                                        {fixtures::staffRow(QStringLiteral("甲"), QStringLiteral("430102001")), person}));
        const StaffImportResult imported = importStaffFile(file, {});
        ASSERT_EQ(imported.status, StaffImportResult::Imported) << imported.message.toStdString();
        ASSERT_EQ(imported.rows.size(), 2u);

        StaffRegister reg(sqlca(), authority());
        ASSERT_TRUE(reg.open());
        ASSERT_EQ(reg.append(imported.rows), 2);
        const core::WriteOutcome fromFile = reg.save();
        EXPECT_EQ(fromFile.result, core::WriteResult::Refused);
        EXPECT_TRUE(fromFile.refusal.startsWith(QStringLiteral("第2行："))) << fromFile.refusal.toStdString();
        EXPECT_TRUE(fromFile.refusal.contains(QString::fromUtf8(c.sentence))) << fromFile.refusal.toStdString();
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 0);

        // Typed (set into a row the window added), the same is refused alike.
        StaffRegister typed(sqlca(), authority());
        ASSERT_TRUE(typed.open());
        const int row = typed.add();
        for (int col = 1; col < StaffColumnCount; ++col) {
            const QString name = QString::fromLatin1(staffColumns()[size_t(col)].name);
            typed.grid().setItem(row, name, person[col].isEmpty() ? dw::Value() : dw::Value::string(person[col]));
        }
        const core::WriteOutcome fromTyping = typed.save();
        EXPECT_EQ(fromTyping.result, core::WriteResult::Refused);
        EXPECT_EQ(fromTyping.refusal.mid(fromTyping.refusal.indexOf(u'：')),
                  fromFile.refusal.mid(fromFile.refusal.indexOf(u'：')));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 0);
    }
}

TEST_P(StaffRegisterTest, ASaveReadsTheCodesItNamesTogetherAndNamesTheFirstRowOfOneGone)
{
    // 300 people, each of a unit of their own, read from a file as an
    // import brings them.
    constexpr int People = 300;
    QStringList units;
    {
        testsupport::Writes writes(sqlca());
        ASSERT_TRUE(writes.run(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('01', '工商银行')")));
        for (int u = 0; u < People; ++u) {
            units << QStringLiteral("4399%1").arg(u, 5, 10, QLatin1Char('0'));
            ASSERT_TRUE(writes.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES (?, ?, '1')"),
                                   {units.last(), QStringLiteral("单位%1").arg(u)}));
        }
        ASSERT_TRUE(writes.commit());
    }
    QTemporaryDir dir;
    auto importOf = [&](int count, bool shareUnits) {
        QList<QStringList> people;
        for (int i = 0; i < count; ++i)
            people << fixtures::staffRow(QStringLiteral("人员%1").arg(i), units[shareUnits ? i % 3 : i]);
        const QString file = dir.filePath(QStringLiteral("staff%1%2.txt").arg(count).arg(shareUnits));
        EXPECT_TRUE(fixtures::writeText(file, people));
        return importStaffFile(file, {});
    };

    // A unit another client deleted after the window read its lists:
    // the first row naming it is named, nothing is stored.
    {
        const StaffImportResult imported = importOf(People, false);
        ASSERT_EQ(imported.status, StaffImportResult::Imported) << imported.message.toStdString();
        StaffRegister reg(sqlca(), authority());
        ASSERT_TRUE(reg.open());
        ASSERT_EQ(reg.append(imported.rows), People);
        reg.grid().setItem(251, QStringLiteral("gzdwdm"), dw::Value::string(units[199]));
        db().exec(QStringLiteral("DELETE FROM t_gzdw WHERE gzdwdm = ?"), {units[199]});
        ASSERT_TRUE(db().commit());
        const core::WriteOutcome saved = reg.save();
        EXPECT_EQ(saved.result, core::WriteResult::Refused);
        EXPECT_EQ(saved.refusal.toStdString(),
                  codeGoneRefusal(QStringLiteral("人员199"), QStringLiteral("工作单位"), units[199]).toStdString());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 0);
        units.removeAt(199);
    }

    // The codes are read in one go: a save naming 299 units takes about the
    // round trips of one naming three (not one more for each unit).
    if (!isPostgres())
        return;
    std::uint64_t trips[2] = {};
    for (const bool shareUnits : {true, false}) {
        const StaffImportResult imported = importOf(People - 1, shareUnits);
        ASSERT_EQ(imported.status, StaffImportResult::Imported) << imported.message.toStdString();
        testsupport::LinkedConnection linked(db());
        StaffRegister reg(linked.sqlca(), authority());
        ASSERT_TRUE(reg.open());
        ASSERT_EQ(reg.append(imported.rows), People - 1);
        linked.tripsSinceLast();
        const core::WriteOutcome saved = reg.save();
        trips[shareUnits] = linked.tripsSinceLast();
        ASSERT_EQ(saved.result, core::WriteResult::Done) << saved.refusal.toStdString();
        db().exec(QStringLiteral("DELETE FROM t_gzry"));
        ASSERT_TRUE(db().commit());
    }
    EXPECT_LE(trips[false], trips[true] + 2);
}

TEST_P(StaffRegisterTest, RetirementMarkingUsesTheGivenYear)
{
    struct Person {
        const char *sfzh;
        const char *cjks;
        bool marked2021;
    };
    const std::vector<Person> people{
        {"430102196001011234", "1", true},   // born 1960
        {"430102196101011234", "1", false},  // born 1961
        {"430102195001011234", "0", false},  // already not to be hired
        {"43010219", "1", true},             // the year reads as 19
        {"4301021X6001011234", "1", true},   // a letter: counts as 0
        {"430102650301123", "1", false},     // old 15-digit number: "6503"
    };
    for (const auto &p : people)
        addPerson(QStringLiteral("人"), QStringLiteral("430102001"), QString::fromLatin1(p.sfzh), QString::fromLatin1(p.cjks));
    addPerson(QStringLiteral("无号"), QStringLiteral("430102001"), QString());

    StaffRegister reg(sqlca(), authority());
    ASSERT_TRUE(reg.open());
    const auto filter = reg.markRetired(QStringLiteral("1=1"), 2021);
    ASSERT_TRUE(filter);
    QStringList marked;
    for (int row = 1; row <= reg.grid().rowCount(); ++row) {
        marked << reg.grid().itemText(row, QStringLiteral("sfzh"));
        EXPECT_EQ(reg.grid().itemText(row, QStringLiteral("cjks")), QStringLiteral("0"));
    }
    QStringList expected;
    for (const auto &p : people)
        if (p.marked2021)
            expected << QString::fromLatin1(p.sfzh);
    EXPECT_EQ(marked, expected);
    // A second press finds nobody.
    EXPECT_TRUE(reg.markRetired(*filter, 2021));
    EXPECT_EQ(reg.grid().rowCount(), 0);

    // The current year counts: in 2022 a person born in 1961 has reached 61.
    StaffRegister later(sqlca(), authority());
    ASSERT_TRUE(later.open());
    ASSERT_TRUE(later.markRetired(QString(), 2022));
    EXPECT_EQ(later.grid().rowCount(), 4);
    // A filter left by another window that names no column of this grid
    // changes nothing.
    StaffRegister odd(sqlca(), authority());
    ASSERT_TRUE(odd.open());
    EXPECT_FALSE(odd.markRetired(QStringLiteral("ks_id=3"), 2021));
    EXPECT_EQ(odd.grid().rowCount(), 7);
    EXPECT_EQ(odd.grid().modifiedCount(), 0);
}

TEST_P(StaffRegisterTest, PeopleWithExamRowsAreNotDeleted)
{
    const qint64 busy = addPerson(QStringLiteral("忙"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("闲"), QStringLiteral("430102001"));
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm) VALUES (1, ?, '430102002')"), {busy});
    db().commit();
    StaffRegister reg(sqlca(), authority());
    ASSERT_TRUE(reg.open());
    EXPECT_TRUE(reg.deleteRefusal(1).contains(QStringLiteral("考试工作及劳务费记录")));
    EXPECT_TRUE(reg.deleteRefusal(2).isEmpty());
    // Even when the row left the grid, the save refuses it.
    reg.grid().deleteRow(1);
    EXPECT_EQ(reg.save().result, core::WriteResult::Refused);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 2);
}

TEST_P(StaffRegisterTest, EmptiedRegisterStartsAgainAtOne)
{
    addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102001"));
    StaffRegister reg(sqlca(), authority());
    ASSERT_TRUE(reg.open());
    reg.grid().deleteRow(1);
    ASSERT_EQ(reg.save().result, core::WriteResult::Done);
    EXPECT_EQ(reg.reseedIfEmpty().result, db::WriteResult::NothingToDo);
    reg.grid().deleteRow(1);
    ASSERT_EQ(reg.save().result, core::WriteResult::Done);
    EXPECT_EQ(reg.reseedIfEmpty().result, db::WriteResult::Done);
    const int row = reg.add();
    reg.grid().setItem(row, QStringLiteral("xm"), dw::Value::string(QStringLiteral("丙")));
    reg.grid().setItem(row, QStringLiteral("sfzh"), dw::Value::string(QStringLiteral("430102196501011234")));
    reg.grid().setItem(row, QStringLiteral("gzdwdm"), dw::Value::string(QStringLiteral("430102001")));
    ASSERT_EQ(reg.save().result, core::WriteResult::Done);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT xh FROM t_gzry")).toInt(), 1);
}

TEST_P(StaffRegisterTest, ConcurrentChangeMakesTheSaveFailWhole)
{
    addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102001"));
    StaffRegister reg(sqlca(), authority());
    ASSERT_TRUE(reg.open());
    reg.grid().setItem(1, QStringLiteral("xm"), dw::Value::string(QStringLiteral("甲改")));
    reg.grid().setItem(2, QStringLiteral("xm"), dw::Value::string(QStringLiteral("乙改")));
    // Another client changes the second person meanwhile.
    db::Sqlca other(QStringLiteral("other"));
    ASSERT_TRUE(other.connect(db().settings()));
    ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("UPDATE t_gzry SET bz = '别人' WHERE xm = '乙'")));
    other.disconnect();
    EXPECT_EQ(reg.save().result, core::WriteResult::Failed);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm LIKE '%改'")).toInt(), 0);
    // Told in the system's words, not as a database error.
    ASSERT_TRUE(messages.last());
    EXPECT_NE(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(messages.last()->text.startsWith(db::Bulk::conflictText())) << messages.last()->text.toStdString();
    EXPECT_FALSE(messages.last()->text.contains(QStringLiteral("错误号"))) << messages.last()->text.toStdString();
}

RUVO_DB_TEST_SUITE(StaffRegisterTest);

} // namespace
