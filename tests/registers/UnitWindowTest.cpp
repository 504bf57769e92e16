// The work-unit register w_gzdw: what each role sees and may change, the
// staff counts, the rules of the grid, the values of a new unit, the save
// with its optimistic WHERE, the refusal to delete a unit still in use, and
// the export.
#include "WindowFixture.h"
#include "tests/support/EngineAtEachBox.h"

#include "core/login/Passwords.h"
#include "registers/units/w_gzdw.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace regtest;
using registers::w_gzdw;

namespace {

class UnitWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // 一中: two men (one may be hired, one interview examiner), one woman,
        // one person of no sex given.
        addPerson(QStringLiteral("甲"), QStringLiteral("430102001"), {}, QStringLiteral("1"));
        addPerson(QStringLiteral("乙"), QStringLiteral("430102001"), {}, QStringLiteral("1"));
        addPerson(QStringLiteral("丙"), QStringLiteral("430102001"), {}, QStringLiteral("2"));
        addPerson(QStringLiteral("丁"), QStringLiteral("430102001"), {}, QString());
        db().exec(QStringLiteral("UPDATE t_gzry SET cjks = '0' WHERE xm = '乙'"));
        db().exec(QStringLiteral("UPDATE t_gzry SET ms = '1' WHERE xm IN ('乙', '丙')"));
        addPerson(QStringLiteral("戊"), QStringLiteral("430102002"), {}, QStringLiteral("2"));
        db().commit();
    }
    static QStringList codes(w_gzdw *w)
    {
        QStringList out;
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            out << w->grid()->itemText(r, u"gzdwdm");
        return out;
    }
};

TEST_P(UnitWindowTest, AuthorityUsersKeepEveryUnitWithItsStaffCounts)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("学校(单位)管理"));
    EXPECT_EQ(codes(w), (QStringList{QStringLiteral("430102001"), QStringLiteral("430102002"), QStringLiteral("430102003")}));
    EXPECT_TRUE(w->cb_1->isEnabled());
    EXPECT_TRUE(w->cb_3->isEnabled());
    EXPECT_TRUE(w->grid()->isEditable(1, w->grid()->columnIndex(u"gzdwmc")));
    struct Count {
        const char *column;
        qint64 value;
    };
    for (const Count &c : {Count{"rs1", 2}, {"rs2", 1}, {"rs", 4}, {"r_s1", 1}, {"r_s2", 1}, {"r_s", 3}, {"r_ms1", 1},
                           {"r_ms2", 1}, {"r_ms", 2}}) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(w->grid()->itemInteger(1, QString::fromLatin1(c.column)), c.value);
    }
    EXPECT_EQ(w->grid()->itemInteger(2, u"rs"), 1);
    EXPECT_EQ(w->grid()->summaryValue(u"sum_rs").toInteger(), 5);
    EXPECT_EQ(w->grid()->summaryValue(u"dws").toInteger(), 3);
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"dwlxdm")), QStringLiteral("中学"));
    // A new row without a name is not counted among the units.
    press(w->cb_1);
    EXPECT_EQ(w->grid()->summaryValue(u"dws").toInteger(), 3);
}

TEST_P(UnitWindowTest, AnEmptyUnitTypeTableSaysWhereItsCodesAreKept)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    EXPECT_TRUE(w->st_dwlx->isHidden());

    // A new database: no unit types. The hint names the window that keeps them.
    db().exec(QStringLiteral("DELETE FROM t_dwlx"));
    db().commit();
    auto *fresh = openWindow<w_gzdw>();
    EXPECT_FALSE(fresh->st_dwlx->isHidden());
    EXPECT_TRUE(fresh->st_dwlx->text().contains(QStringLiteral("“代码管理”")));
    EXPECT_EQ(fresh->grid()->getChild(u"dwlxdm")->rowCount(), 0);

    // Codes added meanwhile (in 代码管理 or by another client) are read at 添加:
    // the hint goes and the new row's list holds them.
    db().exec(QStringLiteral("INSERT INTO t_dwlx (dwlxdm, dwlx) VALUES ('3', '高等学校𠀀')"));
    db().commit();
    press(fresh->cb_1);
    EXPECT_TRUE(fresh->st_dwlx->isHidden());
    EXPECT_EQ(fresh->grid()->getChild(u"dwlxdm")->rowCount(), 1);
}

TEST_P(UnitWindowTest, UnitUserSeesTheOwnUnitReadOnly)
{
    login(Role::Unit);
    auto *w = openWindow<w_gzdw>();
    EXPECT_EQ(codes(w), QStringList{QStringLiteral("430102001")});
    EXPECT_EQ(w->grid()->itemInteger(1, u"rs"), 4);
    EXPECT_FALSE(w->cb_1->isEnabled());
    EXPECT_FALSE(w->cb_3->isEnabled());
    EXPECT_FALSE(type(w, 1, "gzdwmc", QStringLiteral("改名")));
    press(w->cb_4);
    EXPECT_EQ(codes(w), QStringList{QStringLiteral("430102001")});
    // Were a change to reach the save, it would be refused.
    w->grid()->setItem(1, u"lxdh", QVariant(QStringLiteral("999")));
    w->set_x_g(1);
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT lxdh FROM t_gzdw WHERE gzdwdm = '430102001'")).toString(), QStringLiteral("111"));
    EXPECT_EQ(lastText(), QStringLiteral("您没有修改学校(单位)信息的权限！"));
}

TEST_P(UnitWindowTest, RulesRefuseShortCodesAndEmptyNames)
{
    login(Role::Administrator);
    auto *w = openWindow<w_gzdw>();
    struct Case {
        const char *column;
        QString text;
        QString message; // empty: accepted
    };
    const std::vector<Case> cases{
        {"gzdwdm", QStringLiteral("43010200"), QStringLiteral("请输入9位的学校（单位）代码！")},
        {"gzdwdm", QStringLiteral(" 43010200"), QStringLiteral("请输入9位的学校（单位）代码！")},
        {"gzdwdm", QStringLiteral("430102009"), {}},
        {"gzdwmc", QStringLiteral("   "), QStringLiteral("请输入学校（单位）的名称！")},
        {"gzdwmc", QStringLiteral("新名"), {}},
        {"lxdh", QString(), QStringLiteral("请输入学校（单位）的值班电话！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " '" + c.text.toStdString() + "'");
        messages.clear();
        EXPECT_EQ(type(w, 3, c.column, c.text), c.message.isEmpty());
        EXPECT_EQ(lastText(), c.message);
        if (!c.message.isEmpty())
            EXPECT_EQ(messages.last()->title, QStringLiteral("星衡 V3.22"));
    }
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->cb_2->isEnabled());
}

TEST_P(UnitWindowTest, NewUnitsLogInAndHostSitesAndEveryFlagIsSaved)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    press(w->cb_1);
    const int row = w->grid()->rowCount();
    EXPECT_EQ(row, 4);
    EXPECT_EQ(w->grid()->itemText(row, u"kd"), QStringLiteral("1"));
    EXPECT_EQ(w->grid()->itemText(row, u"zt"), QStringLiteral("1"));
    EXPECT_TRUE(w->grid()->item(row, u"ms").isNull());
    EXPECT_TRUE(w->grid()->item(row, u"zc").isNull());
    ASSERT_TRUE(type(w, row, "gzdwdm", QStringLiteral("430102004")));
    ASSERT_TRUE(type(w, row, "gzdwmc", QStringLiteral("四中")));
    ASSERT_TRUE(type(w, row, "lxdh", QStringLiteral("０７３１－８８８８")));
    ASSERT_TRUE(type(w, row, "dwlxdm", QStringLiteral("2")));
    ASSERT_TRUE(type(w, row, "zc", QStringLiteral("1")));
    // The self-registration flag of a saved unit is kept too.
    ASSERT_TRUE(type(w, 2, "zc", QStringLiteral("1")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT kd || zt || zc FROM t_gzdw WHERE gzdwdm = '430102004'")).toString(),
              QStringLiteral("111"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ms FROM t_gzdw WHERE gzdwdm = '430102004'")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT lxdh FROM t_gzdw WHERE gzdwdm = '430102004'")).toString(),
              QStringLiteral("0731－8888")) << "digits as a person's phone keeps them";
    EXPECT_EQ(scalar(QStringLiteral("SELECT zc FROM t_gzdw WHERE gzdwdm = '430102002'")).toString(), QStringLiteral("1"));
    // The new unit logs in with the default password, and with nothing else.
    namespace pw = core::passwords;
    EXPECT_TRUE(pw::isHashed(scalar(QStringLiteral("SELECT gzdw_password FROM t_gzdw WHERE gzdwdm = '430102004'")).toString()));
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::Unit, QStringLiteral("430102004"), pw::defaultPassword()), pw::Check::Accepted);
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::Unit, QStringLiteral("430102004"), QStringLiteral("PW3")), pw::Check::Refused);
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdw_password FROM t_gzdw WHERE gzdwdm = '430102002'")).toString(),
              QStringLiteral("PW2")) << "a saved unit keeps its own";
    press(w->cb_4);
    EXPECT_EQ(w->grid()->itemText(2, u"zc"), QStringLiteral("1"));

    // A changed code is written in place: the unit keeps its password.
    ASSERT_EQ(w->grid()->itemText(3, u"gzdwdm"), QStringLiteral("430102003"));
    ASSERT_TRUE(type(w, 3, "gzdwdm", QStringLiteral("430102030")));
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdw_password FROM t_gzdw WHERE gzdwdm = '430102030'")).toString(),
              QStringLiteral("PW3"));
}

// A unit type another client deleted after the window read its list is not
// stored on a unit: the save is refused, the unit named, nothing stored.
TEST_P(UnitWindowTest, ASaveNamingAUnitTypeDeletedMeanwhileStoresNothing)
{
    db().exec(QStringLiteral("INSERT INTO t_dwlx (dwlxdm, dwlx) VALUES ('3', '职业学校')"));
    db().commit();
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    press(w->cb_1);
    const int row = w->grid()->rowCount();
    ASSERT_TRUE(type(w, row, "gzdwdm", QStringLiteral("430102004")));
    ASSERT_TRUE(type(w, row, "gzdwmc", QStringLiteral("四中")));
    ASSERT_TRUE(type(w, row, "lxdh", QStringLiteral("444")));
    ASSERT_TRUE(type(w, row, "dwlxdm", QStringLiteral("3")));
    ASSERT_TRUE(type(w, 1, "dwlxdm", QStringLiteral("3")));
    otherClient(QStringLiteral("DELETE FROM t_dwlx WHERE dwlxdm = '3'"));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("“一中”的单位类型（代码3）已被其他用户删除，请刷新后再试！"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE gzdwdm = '430102004' OR dwlxdm = '3'")).toInt(), 0);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    w->set_x_g(0);
}

TEST_P(UnitWindowTest, AConcurrentChangeFailsTheWholeSave)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    ASSERT_TRUE(type(w, 1, "lxdh", QStringLiteral("1111")));
    ASSERT_TRUE(type(w, 2, "lxdh", QStringLiteral("2222")));
    otherClient(QStringLiteral("UPDATE t_gzdw SET kd = '0' WHERE gzdwdm = '430102002'"));
    press(w->cb_2);
    ASSERT_TRUE(messages.last());
    EXPECT_TRUE(lastToldChangedMeanwhile()) << lastText().toStdString();
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE lxdh IN ('1111', '2222')")).toInt(), 0);
    EXPECT_FALSE(sqlca().inTransaction());
    // After a refresh the other client's value shows and the save goes through.
    messages.answerYes();
    press(w->cb_4);
    EXPECT_EQ(w->grid()->itemText(2, u"kd"), QStringLiteral("0"));
    ASSERT_TRUE(type(w, 2, "lxdh", QStringLiteral("2222")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
}

// The change marks go with the commit that stored the changes: a commit the
// database refuses keeps them, so that the next press saves them all.
TEST_P(UnitWindowTest, ASaveWhoseCommitFailsKeepsItsChangesToSaveAgain)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    ASSERT_TRUE(type(w, 1, "lxdh", QStringLiteral("1111")));
    ASSERT_TRUE(type(w, 2, "lxdh", QStringLiteral("2222")));
    const auto stored = [&] {
        return scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE lxdh IN ('1111', '2222')")).toInt();
    };
    {
        const testsupport::FailingCommits failing(db(), QStringLiteral("t_gzdw"));
        messages.clear();
        press(w->cb_2);
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!"))) << texts().join(u'|').toStdString();
        EXPECT_TRUE(lastText().contains(QStringLiteral("commit refused")) || lastText().contains(QStringLiteral("FOREIGN KEY")))
            << lastText().toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_EQ(w->grid()->modifiedCount(), 2);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(stored(), 0);
    }
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(w->grid()->modifiedCount(), 0);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_EQ(stored(), 2);
}

// A statement the database refuses in the middle of the save (another
// program's trigger: an error, on SQLite also RAISE(FAIL), which keeps the
// rows before it) undoes the whole save, and the message says that nothing
// was saved above the database's error and the row.
TEST_P(UnitWindowTest, ASaveTheDatabaseRefusesMidwaySaysNothingWasSaved)
{
    QStringList triggers;
    if (isPostgres()) {
        otherClient(QStringLiteral("CREATE FUNCTION refuse_9() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN IF NEW.lxdh = '9999' THEN RAISE EXCEPTION 'refused by trigger'; END IF; "
                                   "RETURN NEW; END$$"));
        triggers << QStringLiteral("CREATE TRIGGER refuse_9 BEFORE UPDATE ON t_gzdw FOR EACH ROW EXECUTE FUNCTION refuse_9()");
    } else {
        for (const char *how : {"ABORT", "FAIL"})
            triggers << QStringLiteral("CREATE TRIGGER refuse_9 BEFORE UPDATE ON t_gzdw WHEN NEW.lxdh = '9999' "
                                       "BEGIN SELECT RAISE(%1, 'refused by trigger'); END")
                            .arg(QLatin1String(how));
    }
    login(Role::Authority);
    for (const QString &trigger : triggers) {
        SCOPED_TRACE(trigger.toStdString());
        otherClient(trigger);
        auto *w = openWindow<w_gzdw>();
        ASSERT_TRUE(type(w, 1, "lxdh", QStringLiteral("1111")));
        ASSERT_TRUE(type(w, 2, "lxdh", QStringLiteral("9999")));
        // The box comes once the save's unit has ended: the engine holds
        // nothing of this client while it is up.
        const testsupport::EngineAtEachBox engine(messages, db());
        press(w->cb_2);
        EXPECT_TRUE(engine.idleAtEveryBox());
        EXPECT_TRUE(lastText().startsWith(QStringLiteral("数据库拒绝了本次保存，所有修改均未保存！请按下面的提示修改后重新保存。\n")))
            << lastText().toStdString();
        EXPECT_TRUE(lastText().contains(QStringLiteral("refused by trigger"))) << lastText().toStdString();
        EXPECT_TRUE(lastText().contains(QStringLiteral("出错的行："))) << lastText().toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE lxdh IN ('1111', '9999')")).toInt(), 0);
        EXPECT_FALSE(sqlca().inTransaction());
        w->set_x_g(0);
        w->close();
        otherClient(QStringLiteral("DROP TRIGGER refuse_9") + (isPostgres() ? QStringLiteral(" ON t_gzdw") : QString()));
    }
}

TEST_P(UnitWindowTest, DeletingTheRowWhoseCellIsOpenLeavesTheNextRowAlone)
{
    // (一中 without its staff, which would keep it.)
    db().exec(QStringLiteral("DELETE FROM t_gzry WHERE gzdwdm = '430102001'"));
    db().commit();
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    ASSERT_TRUE(w->dw_1->openEditor()); // the current cell is open for typing
    press(w->cb_3);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE gzdwdm IN ('430102002', '430102003')")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw")).toInt(), 2);
}

TEST_P(UnitWindowTest, UnitsThatExamRowsNameAreNotDeleted)
{
    login(Role::Authority);
    db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky) VALUES (1, '430102002', 2)"));
    db().commit();
    auto *w = openWindow<w_gzdw>();
    w->grid()->setRow(2);
    press(w->cb_3);
    press(w->cb_2);
    EXPECT_TRUE(lastText().contains(QStringLiteral("考点设置"))) << lastText().toStdString();
    EXPECT_TRUE(lastText().endsWith(QStringLiteral("不能删除！")));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw")).toInt(), 3);

    // Staff keep their unit: a unit is not deleted while its register holds
    // anyone of it, counted when the save runs (another client added the
    // person to 实验小学 after the window read it), and nothing is deleted.
    messages.answerYes();
    press(w->cb_4);
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, cjks) VALUES ('己', '430102003', '1')"));
    db().commit();
    struct Case {
        int row;
        const char *message;
    };
    const Case cases[] = {
        {1, "学校(单位)“430102001 一中”还有4名工作人员，不能删除！"},
        {3, "学校(单位)“430102003 实验小学”还有1名工作人员，不能删除！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        w->grid()->setRow(c.row);
        press(w->cb_3);
        press(w->cb_2);
        EXPECT_EQ(lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw")).toInt(), 3);
        messages.answerYes();
        press(w->cb_4);
    }
    // Once its last person has gone, the unit goes.
    db().exec(QStringLiteral("DELETE FROM t_gzry WHERE gzdwdm = '430102003'"));
    db().commit();
    messages.answerYes();
    press(w->cb_4);
    w->grid()->setRow(3);
    press(w->cb_3);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE gzdwdm = '430102003'")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE gzdwdm = '430102001'")).toInt(), 4);
}

TEST_P(UnitWindowTest, CodesInUseAreNotChanged)
{
    login(Role::Authority);
    db().exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2, rs_l) VALUES (1, '430102003', '430102002', 2)"));
    db().commit();
    auto *w = openWindow<w_gzdw>();
    struct Case {
        int row;
        const char *code;
        const char *message; // empty: saved
    };
    const Case cases[] = {
        {1, "430102011", "学校(单位)“430102001 一中”还有工作人员，不能修改代码！"},
        {2, "430102012", "学校(单位)“430102002 二中”还有工作人员、监考员分配计划，不能修改代码！"},
        {3, "430102013", "学校(单位)“430102003 实验小学”还有监考员分配计划，不能修改代码！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(type(w, c.row, "gzdwdm", QString::fromUtf8(c.code)));
        press(w->cb_2);
        EXPECT_EQ(lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE gzdwdm = ?"), {QString::fromUtf8(c.code)}).toInt(), 0);
        messages.answerYes();
        press(w->cb_4); // read again
    }
    // An unused unit takes a new code; a unit in use may change its name.
    db().exec(QStringLiteral("DELETE FROM t_jky_dp"));
    db().commit();
    messages.answerYes();
    press(w->cb_4);
    ASSERT_TRUE(type(w, 1, "gzdwmc", QStringLiteral("第一中学")));
    ASSERT_TRUE(type(w, 3, "gzdwdm", QStringLiteral("430102013")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = '430102013'")).toString(), QStringLiteral("实验小学"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = '430102001'")).toString(), QStringLiteral("第一中学"));
}

TEST_P(UnitWindowTest, ExportWritesEveryRowWithTheCounts)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzdw>();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("units.txt"));
    files.answer(path);
    press(w->pb_output);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("430102001\t一中\t1\t111\t")));
    EXPECT_EQ(lines.at(0).split(u'\t').size(), 17);
    EXPECT_EQ(w->x_g(), 0);
    // Cancelling writes nothing.
    files.cancel();
    press(w->pb_output);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

RUVO_DB_TEST_SUITE(UnitWindowTest);

} // namespace
