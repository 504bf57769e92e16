#include "platform/db/Bulk.h"
#include "platform/db/IntegerRows.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using testsupport::DbTest;

namespace {

class IntegerRowsTest : public DbTest {
protected:
    bool setUpSchema() const override { return false; }
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("CREATE TABLE t_nums (k INTEGER PRIMARY KEY, site VARCHAR(9), mark INTEGER)"));
        for (int k = 1; k <= 4; ++k)
            db().exec(QStringLiteral("INSERT INTO t_nums (k, site, mark) VALUES (%1, 'a', %2)")
                          .arg(k)
                          .arg(k == 3 ? QStringLiteral("NULL") : QString::number(k * 10)));
        ASSERT_TRUE(db().commit());
    }
    std::vector<std::optional<qint64>> marks()
    {
        db::IntegerRows rows;
        EXPECT_TRUE(rows.read(sqlca(), QStringLiteral("SELECT mark FROM t_nums ORDER BY k"), {}, 1));
        std::vector<std::optional<qint64>> out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out.push_back(rows.at(r, 0));
        return out;
    }
};

TEST_P(IntegerRowsTest, ReadsNumbersAndNullsInOrderWhateverTheParameters)
{
    // A text ending in a space is bound as the driver binds it (trimmed).
    for (const QString &site : {QStringLiteral("a"), QStringLiteral("a ")}) {
        db::IntegerRows rows;
        ASSERT_TRUE(rows.read(sqlca(), QStringLiteral("SELECT k, mark FROM t_nums WHERE site = ? AND k > ? ORDER BY k"),
                              {site, 1}, 2))
            << sqlca().errorMessage().toStdString();
        ASSERT_EQ(rows.rowCount(), 3) << site.toStdString();
        EXPECT_EQ(rows.at(0, 0), 2);
        EXPECT_EQ(rows.at(0, 1), 20);
        EXPECT_EQ(rows.at(1, 1), std::nullopt);
        EXPECT_EQ(rows.at(2, 0), 4);
    }
    db::IntegerRows bad;
    EXPECT_FALSE(bad.read(sqlca(), QStringLiteral("SELECT nothing FROM t_nums"), {}, 1));
    EXPECT_EQ(sqlca().sqlcode, -1);
}

TEST_P(IntegerRowsTest, EachRowWrittenByItsStateAsReadOrNoneAtAll)
{
    const QString sql = QStringLiteral("UPDATE t_nums SET mark = ? WHERE k = ? AND site = ? AND mark IS NOT DISTINCT FROM ?");
    const QString sqliteSql = QStringLiteral("UPDATE t_nums SET mark = ? WHERE k = ? AND site = ? AND mark IS ?");
    const QString &write = isPostgres() ? sql : sqliteSql;
    const QVariant none(QMetaType(QMetaType::LongLong));

    // Every row as read: all stored, the NULL matched as read.
    ASSERT_TRUE((db().begin(), sqlca().atomic([&] {
        return db::writeEachRow(sqlca(), write, {11, 1, QStringLiteral("a"), 10, 33, 3, QStringLiteral("a"), none}, 4);
    }))) << sqlca().errorMessage().toStdString();
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(marks(), (std::vector<std::optional<qint64>>{11, 20, 33, 40}));

    // The second row changed since it was read: the first is not kept either,
    // and the failure says why.
    EXPECT_FALSE((db().begin(), sqlca().atomic([&] {
        return db::writeEachRow(sqlca(), write, {12, 1, QStringLiteral("a"), 11, 22, 2, QStringLiteral("a"), 21}, 4);
    })));
    EXPECT_EQ(sqlca().sqlcode, -1);
    EXPECT_EQ(sqlca().sqlerrtext, db::Bulk::conflictText());
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(marks(), (std::vector<std::optional<qint64>>{11, 20, 33, 40}));

    // A database error is reported as such.
    EXPECT_FALSE((db().begin(), sqlca().atomic([&] {
        return db::writeEachRow(sqlca(), QStringLiteral("UPDATE t_nums SET nothing = ? WHERE k = ?"), {1, 1}, 2);
    })));
    EXPECT_EQ(sqlca().sqlcode, -1);
    EXPECT_NE(sqlca().sqlerrtext, db::Bulk::conflictText());
    db().rollback();
}

// A locked unit's rows go one way, the engine's: one kept statement a row in
// the process (SQLite), a few set-based statements across a link; only the
// way taken is asked for its statements, and both store the same rows.
TEST_P(IntegerRowsTest, StoredRowsGoTheEnginesOneWayAndEndAlike)
{
    int eachAsked = 0, setAsked = 0;
    const auto eachRow = [&] {
        ++eachAsked;
        return db::EachRow{QStringLiteral("UPDATE t_nums SET mark = ? WHERE k = ? AND mark IS ?"),
                           {11, 1, 10, 21, 2, 20}, 3};
    };
    const auto setBased = [&] {
        ++setAsked;
        return db::StoreStatements{{QStringLiteral("UPDATE t_nums SET mark = mark + 1 WHERE k IN (?, ?)"), {1, 2}}};
    };
    db().begin();
    ASSERT_TRUE(db::storeRows(sqlca(), eachRow, setBased)) << sqlca().errorMessage().toStdString();
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(std::pair(eachAsked, setAsked), isPostgres() ? std::pair(0, 1) : std::pair(1, 0));
    EXPECT_EQ(marks(), (std::vector<std::optional<qint64>>{11, 21, std::nullopt, 40}));
}

// A list of texts bound as one value comes back as rows, each text whole
// and in its place, whatever characters it holds: the quotes, backslashes,
// commas and braces of the engines' array and JSON forms, blanks, an
// astral character, an empty text and the word NULL.
TEST_P(IntegerRowsTest, ATextListComesBackWholeAndInOrder)
{
    const QStringList texts{QStringLiteral("430102001"), QStringLiteral("a\"b"), QStringLiteral("c\\d"),
                            QStringLiteral("{e,f}"), QStringLiteral(" g "), QStringLiteral("𠀀𪚥"),
                            QStringLiteral(""), QStringLiteral("NULL"), QStringLiteral("[\"h\"]"),
                            QStringLiteral("中\u3000文")};
    db::Rows rows = sqlca().exec(QStringLiteral("SELECT p.v, p.n FROM ") +
                                     sqlca().sql().textList(QStringLiteral("p")) +
                                     QStringLiteral(" ORDER BY p.n"),
                                 {sqlca().values().bindTextList(texts)});
    ASSERT_TRUE(rows.ok()) << sqlca().errorMessage().toStdString();
    QStringList back;
    while (rows.next()) {
        EXPECT_EQ(rows.value(1).toLongLong(), back.size() + 1);
        EXPECT_FALSE(rows.value(0).isNull()) << back.size();
        back << rows.value(0).toString();
    }
    EXPECT_EQ(back, texts);
}

RUVO_DB_TEST_SUITE(IntegerRowsTest);

} // namespace
