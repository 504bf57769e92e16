// Reads on the engine's own handle: many small rows of numbers and texts as
// stored (characters beyond the basic plane, the largest numbers, NULL), and
// large binary values in the engine's binary form one row at a time (NUL and
// 0xff bytes, megabytes, empty and NULL), each row once, an early stop that
// leaves the connection usable, a failed read inside a write transaction
// that leaves the transaction as it was, and a "?" in quoted text read as text.
#include "platform/db/BlobReader.h"
#include "platform/db/HandleReads.h"
#include "platform/db/Sqlca.h"

#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <map>

using testsupport::DbTest;

namespace {

class HandleReadsTest : public DbTest {
protected:
    bool setUpSchema() const override { return false; }
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("CREATE TABLE t_b (id INTEGER PRIMARY KEY, data %1)")
                      .arg(isPostgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
        ASSERT_TRUE(db().commit());
    }
    std::map<qint64, QByteArray> read(const QList<qint64> &keys, bool *ok = nullptr, QString *error = nullptr,
                                      const QString &column = QStringLiteral("data"))
    {
        std::map<qint64, QByteArray> got;
        const bool done = db::readBlobs(sqlca(), QStringLiteral("t_b"), QStringLiteral("id"), column, keys,
                                        [&](qint64 key, QByteArrayView bytes) {
                                            EXPECT_FALSE(got.count(key)) << key;
                                            got[key] = bytes.toByteArray();
                                            return true;
                                        },
                                        error);
        if (ok)
            *ok = done;
        return got;
    }
};

TEST_P(HandleReadsTest, EveryByteAsStoredEachRowOnce)
{
    QByteArray large(8 * 1024 * 1024 + 3, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) & 0xff);
    const QList<std::pair<int, QVariant>> rows{{1, large},
                                               {2, QByteArray("", 0)},
                                               {3, QVariant(QMetaType(QMetaType::QByteArray))},
                                               {4, QByteArray("\0\xff\0", 3)},
                                               {2147483647, QByteArray("max")}};
    for (const auto &[id, value] : rows)
        ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_b (id, data) VALUES (?, ?)"), {id, value}));
    ASSERT_TRUE(db().commit());

    bool ok = false;
    const auto got = read({1, 2, 3, 4, 99, 1, 2147483647}, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(got.at(1) == large);
    EXPECT_TRUE(got.at(2).isEmpty());
    EXPECT_TRUE(got.at(3).isEmpty());
    EXPECT_EQ(got.at(4), QByteArray("\0\xff\0", 3));
    EXPECT_EQ(got.at(2147483647), QByteArray("max"));
    EXPECT_TRUE(read({}, &ok).empty());
    EXPECT_TRUE(ok);

    // A reader that stops after the first row: the connection goes on.
    int calls = 0;
    EXPECT_TRUE(db::readBlobs(sqlca(), QStringLiteral("t_b"), QStringLiteral("id"), QStringLiteral("data"),
                              {1, 2, 3, 4}, [&](qint64, QByteArrayView) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sqlca().scalar(QStringLiteral("SELECT count(*) FROM t_b"))->toInt(), 5);
}

TEST_P(HandleReadsTest, AFailedReadLeavesTheWriteTransactionAsItWas)
{
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_b (id, data) VALUES (1, ?)"), {QByteArray("new")}));
    ASSERT_TRUE(sqlca().inTransaction());
    // The transaction's own row is read.
    EXPECT_EQ(read({1}).at(1), QByteArray("new"));
    bool ok = true;
    QString error;
    EXPECT_TRUE(read({1}, &ok, &error, QStringLiteral("nope")).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.startsWith(QStringLiteral("错误号："))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("nope"))) << error.toStdString();
    // Names are the schema's own: anything else is refused unread.
    EXPECT_FALSE(db::readBlobs(sqlca(), QStringLiteral("t_b t; DROP TABLE t_b; --"), QStringLiteral("id"),
                               QStringLiteral("data"), {1}, [](qint64, QByteArrayView) { return true; }));
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_b (id, data) VALUES (2, ?)"), {QByteArray("more")}));
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(read({1, 2}).size(), 2u);
}

TEST_P(HandleReadsTest, NumbersAndTextsComeAsStored)
{
    db().exec(QStringLiteral("CREATE TABLE t_r (id BIGINT, code VARCHAR(9), name VARCHAR(20))"));
    const QString astral = QStringLiteral("𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷");
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_r (id, code, name) VALUES (?, ?, ?)"),
                            {Q_INT64_C(9223372036854775807), QStringLiteral("430102001"), astral}));
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_r (id, code, name) VALUES (?, ?, NULL)"),
                            {Q_INT64_C(-9223372036854775807), QStringLiteral("430102002")}));
    ASSERT_TRUE(db().commit());
    for (const db::HandleRead how : {db::HandleRead::Whole, db::HandleRead::RowByRow}) {
        QList<std::tuple<qint64, QString, bool>> rows;
        // A code bound with blanks at its end matches as the connection binds it: trimmed.
        ASSERT_TRUE(db::readOnHandle(sqlca(), QStringLiteral("SELECT id, name FROM t_r WHERE code IN (?, ?) OR code = ? ORDER BY id"),
                                     {QStringLiteral("430102001  "), QStringLiteral("430102002"), QVariant()}, how,
                                     [&](const db::HandleRow &row) {
                                         rows.append({row.integer(0), row.text(1), row.isNull(1)});
                                         return true;
                                     }));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0], std::make_tuple(Q_INT64_C(-9223372036854775807), QString(), true));
        EXPECT_EQ(rows[1], std::make_tuple(Q_INT64_C(9223372036854775807), astral, false));
    }
}

// A "?" inside quoted text is text, not a placeholder, on both engines.
TEST_P(HandleReadsTest, AQuestionMarkInQuotedTextIsText)
{
    db().exec(QStringLiteral("CREATE TABLE t_q (id BIGINT, name VARCHAR(20))"));
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_q (id, name) VALUES (1, '?'), (2, 'x'), (3, 'y')")));
    ASSERT_TRUE(db().commit());
    for (const db::HandleRead how : {db::HandleRead::Whole, db::HandleRead::RowByRow}) {
        QList<qint64> ids;
        QString error;
        ASSERT_TRUE(db::readOnHandle(sqlca(), QStringLiteral("SELECT id FROM t_q WHERE name = '?' OR id = ? ORDER BY id"),
                                     {2}, how,
                                     [&](const db::HandleRow &row) {
                                         ids.append(row.integer(0));
                                         return true;
                                     },
                                     &error))
            << qPrintable(error);
        EXPECT_EQ(ids, (QList<qint64>{1, 2}));
    }
}

RUVO_DB_TEST_SUITE(HandleReadsTest);

} // namespace
