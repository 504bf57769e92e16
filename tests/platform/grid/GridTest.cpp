#include "GridFixture.h"

#include "tests/support/EngineAtEachBox.h"

#include "platform/Progress.h"
#include "platform/db/Bulk.h"
#include "platform/db/pg/PgPipeline.h"
#include "platform/db/UnitBatch.h"

using dw::Buffer;
using dw::Grid;
using dw::RowStatus;
using dw::Value;
using gridtest::dec;
using gridtest::GridTest;

namespace {

TEST_P(GridTest, RetrievesTypedRowsWithArguments)
{
    dw::GridDef def = gridtest::staffDef();
    def.select = QStringLiteral("SELECT xh, xm, xbdm, je, kksj, bz FROM t_grid_ry WHERE xbdm = :xb ORDER BY xh");
    def.arguments = {QStringLiteral("xb")};
    Grid g(def);
    EXPECT_EQ(g.retrieve({QStringLiteral("2")}), 2);
    EXPECT_EQ(names(g), (QStringList{QStringLiteral("李四"), QStringLiteral("张小红")}));
    EXPECT_EQ(g.item(1, u"je"), dec("20"));
    EXPECT_TRUE(g.item(2, u"je").isNull());
    EXPECT_EQ(g.item(1, u"kksj").toDateTime(), QDateTime(QDate(2023, 12, 31), QTime(9, 30)));
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"kksj")), QStringLiteral("2023-12-31"));
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"xbdm")), QStringLiteral("女")); // the drop-down's name
    EXPECT_EQ(g.currentRow(), 1);
    EXPECT_EQ(g.rowStatus(1), RowStatus::NotModified);

    // Refresh reads with the same arguments.
    addPerson(QStringLiteral("王五"), QStringLiteral("2"), "1", {}, {});
    db().commit();
    EXPECT_EQ(g.retrieve(), 3);

    // A replaced SELECT keeps bound values and refuses anything that writes.
    EXPECT_TRUE(g.setSelect(QStringLiteral("SELECT xh, xm, xbdm, je, kksj, bz FROM t_grid_ry WHERE xm LIKE ? ORDER BY xh"),
                            {QStringLiteral("%张%")}));
    EXPECT_EQ(g.retrieve(), 2);
    EXPECT_FALSE(g.setSelect(QStringLiteral("DELETE FROM t_grid_ry")));
    EXPECT_FALSE(g.setSelect(QStringLiteral("SELECT xh FROM t_grid_ry; DELETE FROM t_grid_ry")));
    EXPECT_FALSE(g.setSelect(QStringLiteral("SELECT xh FROM t_grid_ry -- ")));
    EXPECT_EQ(g.retrieve(), 2); // still the LIKE statement
    EXPECT_TRUE(messages.shown().empty());
}

// A save writes in the unit it is given, as one group of it: undone when
// that unit is, refused once it has ended (nothing written, the changes
// still pending), stored when it commits.
TEST_P(GridTest, ASaveWritesInTheUnitItIsGiven)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    g.setItem(1, u"bz", QVariant(QStringLiteral("单元内")));
    const auto stored = [&] { return count(QStringLiteral("bz='单元内'")); };
    {
        db::Transaction tx(sqlca());
        ASSERT_TRUE(tx.ok());
        ASSERT_EQ(g.update(tx, true, false), 1) << messages.texts().join(u'|').toStdString();
        tx.rollback();
        EXPECT_EQ(stored(), 0);
        EXPECT_EQ(g.update(tx, true, false), -1); // the unit has ended
        EXPECT_EQ(stored(), 0);
        EXPECT_EQ(g.modifiedCount(), 1);
    }
    EXPECT_FALSE(sqlca().engineInTransaction());
    messages.clear();
    db::Transaction tx(sqlca());
    ASSERT_TRUE(tx.ok());
    ASSERT_EQ(g.update(tx, true, false), 1) << messages.texts().join(u'|').toStdString();
    ASSERT_TRUE(dw::commitChanges(tx, {&g}));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(g.modifiedCount(), 0);
}

TEST_P(GridTest, RetrieveFailureShowsTheDatabaseErrorAndEmptiesTheGrid)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    ASSERT_TRUE(g.setSelect(QStringLiteral("SELECT xh, xm, xbdm, je, kksj, bz FROM no_such_table")));
    EXPECT_EQ(g.retrieve(), -1);
    EXPECT_EQ(g.rowCount(), 0);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("错误号：")));
    EXPECT_TRUE(messages.last()->text.contains(u'\n'));
}

TEST_P(GridTest, ThePointerShowsTheWaitWhileRowsAreRead)
{
    Grid g(gridtest::staffDef());
    std::vector<bool> waiting;
    QObject::connect(&g, &Grid::reloaded, [&] { waiting.push_back(platform::BusyCursor::showing()); });
    ASSERT_EQ(g.retrieve(), 3);
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), false), 0) << "the rows are read and shown under the wait";
    EXPECT_FALSE(platform::BusyCursor::showing()) << "and the pointer is back after";
    // A failed read gives the pointer back too.
    ASSERT_TRUE(g.setSelect(QStringLiteral("SELECT xh, xm, xbdm, je, kksj, bz FROM no_such_table")));
    EXPECT_EQ(g.retrieve(), -1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_FALSE(platform::BusyCursor::showing());
}

TEST_P(GridTest, UpdateWritesEachRowStatusInBothWhereModes)
{
    for (auto where : {dw::WhereMode::Key, dw::WhereMode::KeyAndUpdatable, dw::WhereMode::KeyAndModified}) {
        SCOPED_TRACE(int(where));
        db().exec(QStringLiteral("DELETE FROM t_grid_ry"));
        addPerson(QStringLiteral("张三"), QStringLiteral("1"), "100.50", {}, QStringLiteral("甲"));
        addPerson(QStringLiteral("李四"), QStringLiteral("2"), "20", {}, {});
        addPerson(QStringLiteral("王五"), QStringLiteral("1"), "1", {}, {});
        db().commit();
        Grid g(gridtest::staffDef(where));
        ASSERT_EQ(g.retrieve(), 3);
        const qint64 firstId = g.itemInteger(1, u"xh");

        EXPECT_TRUE(g.setItem(1, u"je", dec("99.995"))); // rounded to the column's places
        EXPECT_EQ(g.item(1, u"je"), dec("100.00"));
        EXPECT_EQ(g.rowStatus(1), RowStatus::DataModified);
        EXPECT_TRUE(g.isItemModified(1, g.columnIndex(u"je")));
        EXPECT_FALSE(g.isItemModified(1, g.columnIndex(u"xm")));
        EXPECT_EQ(g.deleteRow(2), 1);
        const int fresh = g.insertRow(0);
        EXPECT_EQ(g.rowStatus(fresh), RowStatus::New);
        g.setItem(fresh, u"xm", QVariant(QStringLiteral("赵六")));
        g.setItem(fresh, u"kksj", QVariant(QDateTime(QDate(2024, 6, 7), QTime(8, 30))));
        EXPECT_EQ(g.rowStatus(fresh), RowStatus::NewModified);
        const int untouched = g.insertRow(1); // new and never modified: not inserted
        EXPECT_EQ(untouched, 1);
        EXPECT_EQ(g.modifiedCount(), 2);
        EXPECT_EQ(g.deletedCount(), 1);

        EXPECT_EQ(g.update(db().unit()), 1);
        EXPECT_TRUE(db().commit());
        EXPECT_TRUE(messages.shown().empty()) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(count(), 3);
        EXPECT_EQ(count(QStringLiteral("xm='李四'")), 0);
        const auto je = sqlca().values().readDecimal(scalar(QStringLiteral("SELECT je FROM t_grid_ry WHERE xh=?"), {firstId}));
        EXPECT_EQ(je, db::Decimal::parse(u"100"));
        // The identity comes back; a column left NULL took the database's default.
        const qint64 newId = g.itemInteger(g.rowCount(), u"xh");
        EXPECT_GT(newId, firstId);
        EXPECT_EQ(scalar(QStringLiteral("SELECT xm FROM t_grid_ry WHERE xh=?"), {newId}).toString(), QStringLiteral("赵六"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT bz FROM t_grid_ry WHERE xh=?"), {newId}).toString(), QStringLiteral("none"));
        EXPECT_EQ(sqlca().values().readDateTime(scalar(QStringLiteral("SELECT kksj FROM t_grid_ry WHERE xh=?"), {newId})),
                  QDateTime(QDate(2024, 6, 7), QTime(8, 30)));
        // Statuses were reset after success; the untouched new row stays new.
        EXPECT_EQ(g.modifiedCount(), 0);
        EXPECT_EQ(g.deletedCount(), 0);
        EXPECT_EQ(g.rowStatus(1), RowStatus::New);
        EXPECT_EQ(g.rowStatus(2), RowStatus::NotModified);
        EXPECT_EQ(g.update(db().unit()), 1); // nothing left to write
    }
}

TEST_P(GridTest, ConflictFailsTheSaveWhichCanBeRetried)
{
    Grid g(gridtest::staffDef(dw::WhereMode::KeyAndUpdatable));
    ASSERT_EQ(g.retrieve(), 3);
    // Another client changes the first person after our retrieve.
    db::Sqlca other(QStringLiteral("other"));
    ASSERT_TRUE(other.connect(db().settings()));
    ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("UPDATE t_grid_ry SET bz='外' WHERE xm='张三'")));
    other.disconnect();

    g.deleteRow(3);                                    // a good change in the same save
    g.setItem(1, u"xm", QVariant(QStringLiteral("张三丰"))); // the conflicting one
    EXPECT_EQ(g.update(db().unit()), -1);
    EXPECT_TRUE(messages.shown().empty()); // nothing shown while the unit lives
    db().rollback();
    EXPECT_TRUE(g.showKept());
    ASSERT_EQ(messages.shown().size(), 1u);
    // Another user's change, in the system's words: no database error.
    EXPECT_EQ(messages.last()->title, dw::messageTitle());
    EXPECT_EQ(messages.last()->text, db::Bulk::conflictText() + QStringLiteral("\n出错的行：第1行"));
    EXPECT_EQ(count(), 3); // nothing of the save stayed
    EXPECT_EQ(count(QStringLiteral("xm='张三丰'")), 0);
    EXPECT_EQ(g.rowStatus(1), RowStatus::DataModified);
    EXPECT_EQ(g.deletedCount(), 1);

    // With the key alone the same change goes through.
    Grid byKey(gridtest::staffDef(dw::WhereMode::Key));
    ASSERT_EQ(byKey.retrieve(), 3);
    db().exec(QStringLiteral("UPDATE t_grid_ry SET bz='再改' WHERE xm='张三'"));
    db().commit();
    byKey.setItem(1, u"xm", QVariant(QStringLiteral("张三丰")));
    EXPECT_EQ(byKey.update(db().unit()), 1);
    db().commit();
    EXPECT_EQ(count(QStringLiteral("xm='张三丰'")), 1);
}

// No message of the grid waits for the user inside a unit of work: a save's
// refusal, its database error and a read's error met while the unit lives
// are kept, and a KeptShown made before the unit shows them once it has
// ended, while the engine holds nothing; what a grid kept before the
// KeptShown was made is not shown by it.
TEST_P(GridTest, WhatTheGridWouldShowInsideAUnitIsShownOnceTheUnitHasEnded)
{
    const struct {
        const char *name;
        std::function<void(Grid &)> prepare; // before the unit
        std::function<long(Grid &, db::Transaction &)> fail; // inside it
        QString title;
        QString text; // the message starts so
    } cases[] = {
        {"a value its column cannot hold",
         [](Grid &g) { g.setItem(1, u"xm", QVariant(QString(17, u'长'))); },
         [](Grid &g, db::Transaction &tx) { return long(g.update(tx)); }, dw::messageTitle(),
         QStringLiteral("第1行“姓名”最多只能有16个字符")},
        {"a row another client changed",
         [this](Grid &g) {
             db::Sqlca other(QStringLiteral("other"));
             EXPECT_TRUE(other.connect(db().settings()));
             EXPECT_TRUE(testsupport::Writes::once(other, QStringLiteral("UPDATE t_grid_ry SET bz='外' WHERE xm='张三'")));
             other.disconnect();
             g.setItem(1, u"xm", QVariant(QStringLiteral("张三丰")));
         },
         // (another user's change, in the system's words: no database error)
         [](Grid &g, db::Transaction &tx) { return long(g.update(tx)); }, dw::messageTitle(), db::Bulk::conflictText()},
        {"a read that fails",
         [](Grid &g) { g.setSelect(QStringLiteral("SELECT xh, xm, xbdm, je, kksj, bz FROM no_such_table")); },
         [](Grid &g, db::Transaction &) { return g.retrieve(); }, db::Sqlca::ErrorTitle, QStringLiteral("错误号：")},
    };
    testsupport::EngineAtEachBox engine(messages, db());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Grid g(gridtest::staffDef());
        ASSERT_EQ(g.retrieve(), 3);
        c.prepare(g);
        {
            const dw::KeptShown told({&g});
            db::Transaction tx(sqlca());
            ASSERT_TRUE(tx.ok());
            EXPECT_EQ(c.fail(g, tx), -1);
            EXPECT_FALSE(g.showKept()); // not while the unit lives
            EXPECT_TRUE(messages.shown().empty());
            ASSERT_TRUE(g.kept());
        }
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last()->title, c.title);
        EXPECT_TRUE(messages.last()->text.startsWith(c.text)) << messages.last()->text.toStdString();
        EXPECT_FALSE(g.kept());
        EXPECT_EQ(count(QStringLiteral("xm='张三丰'")), 0);

        // Kept by a unit no KeptShown followed: a later one says nothing of it.
        {
            db::Transaction tx(sqlca());
            EXPECT_EQ(c.fail(g, tx), -1);
        }
        ASSERT_TRUE(g.kept());
        { const dw::KeptShown told({&g}); }
        EXPECT_EQ(messages.shown().size(), 1u);
    }
    EXPECT_EQ(engine.boxes(), 3);
    EXPECT_TRUE(engine.held().isEmpty()) << engine.held().join(u'\n').toStdString();
}

TEST_P(GridTest, FailedSaveKeepsStatusesAndSucceedsAfterTheFix)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    g.deleteRow(1);
    const int r = g.insertRow(0);
    g.setItem(r, u"bz", QVariant(QStringLiteral("无名"))); // xm is NOT NULL in the table
    EXPECT_EQ(g.update(db().unit()), -1);
    EXPECT_TRUE(messages.shown().empty()); // nothing shown while the unit lives
    db().rollback();
    EXPECT_TRUE(g.showKept());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.last()->text.endsWith(QStringLiteral("\n出错的行：第%1行").arg(r))) << messages.last()->text.toStdString();
    EXPECT_EQ(count(), 3); // the delete before the failing insert was undone too
    EXPECT_EQ(g.rowStatus(r), RowStatus::NewModified);
    EXPECT_TRUE(g.item(r, u"xh").isNull());
    EXPECT_EQ(g.deletedCount(), 1);

    g.setItem(r, u"xm", QVariant(QStringLiteral("补名")));
    EXPECT_EQ(g.update(db().unit()), 1);
    EXPECT_TRUE(db().commit());
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(count(QStringLiteral("xm='补名' AND bz='无名'")), 1);
    EXPECT_FALSE(g.item(r, u"xh").isNull());
}

TEST_P(GridTest, ManyAppendedRowsSaveChangeAndDeleteAcrossStatements)
{
    Grid g(gridtest::staffDef(dw::WhereMode::KeyAndModified));
    ASSERT_EQ(g.retrieve(), 3);
    // More rows than one PostgreSQL statement holds; rows 100-199 leave bz to its default.
    const int n = db::sqlTextOf(db::Engine::Postgres).bulkRows(5) + 3;
    const int first = g.appendRows(n, [](int i, std::vector<Value> &v) {
        v[1] = Value::string(QStringLiteral("批%1").arg(i));
        v[3] = Value::string(QStringLiteral("%1.5").arg(i)); // converted to the decimal column
        if (i < 100 || i >= 200)
            v[5] = Value::string(QStringLiteral("备%1").arg(i));
    });
    ASSERT_EQ(first, 4);
    EXPECT_EQ(g.rowCount(), n + 3);
    EXPECT_EQ(g.rowStatus(first), RowStatus::NewModified);
    EXPECT_EQ(g.item(first + 1, u"je"), dec("1.5"));
    ASSERT_EQ(g.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(count(), n + 3);
    EXPECT_EQ(count(QStringLiteral("bz='none'")), 100);
    for (int r : {first, first + 150, g.rowCount()})
        EXPECT_EQ(scalar(QStringLiteral("SELECT xm FROM t_grid_ry WHERE xh=?"), {g.itemInteger(r, u"xh")}).toString(),
                  g.itemText(r, u"xm"));

    for (int r = first; r <= g.rowCount(); ++r)
        g.setItem(r, u"je", dec("1.25"));
    ASSERT_EQ(g.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_grid_ry WHERE je=?"),
                     {sqlca().values().bindDecimal(db::Decimal::parse(u"1.25"))})
                  .toInt(),
              n);

    while (g.rowCount() >= first)
        g.deleteRow(g.rowCount());
    ASSERT_EQ(g.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(messages.shown().empty()) << messages.texts().join(u'|').toStdString();
}

// Rows appended column by column (the columns filled on several threads)
// hold what the same rows appended row by row hold, value for value, with
// the same marks of what was given, and save the same.
TEST_P(GridTest, RowsAppendedColumnByColumnMatchRowByRow)
{
    const int n = 20000;
    // Texts, a decimal given as text, one that does not convert (left NULL),
    // a whole number for the decimal column, cells not given at all.
    auto value = [](int i, int c) {
        switch (c) {
        case 1:
            return Value::string(QStringLiteral("列%1").arg(i));
        case 2:
            return i % 3 ? Value::string(QStringLiteral("%1").arg(1 + i % 2)) : Value();
        case 3:
            return i % 5 == 0 ? Value::string(QStringLiteral("不是数")) : i % 5 == 1 ? Value::integer(i)
                                                                                    : Value::string(QStringLiteral("%1.25").arg(i));
        case 5:
            return i % 7 ? Value::string(QStringLiteral("备\t%1𠮷").arg(i)) : Value();
        default:
            return Value();
        }
    };
    Grid rows(gridtest::staffDef(dw::WhereMode::KeyAndModified)), columns(gridtest::staffDef(dw::WhereMode::KeyAndModified));
    ASSERT_EQ(rows.retrieve(), 3);
    ASSERT_EQ(columns.retrieve(), 3);
    const int width = int(rows.def().columns.size());
    ASSERT_EQ(rows.appendRows(n, [&](int i, std::vector<Value> &v) {
        for (int c = 0; c < width; ++c)
            v[size_t(c)] = value(i, c);
    }), 4);
    ASSERT_EQ(columns.appendColumns(n, value), 4);
    ASSERT_EQ(columns.rowCount(), n + 3);
    for (int r = 1; r <= n + 3; ++r) {
        ASSERT_EQ(columns.rowStatus(r), rows.rowStatus(r)) << r;
        for (int c = 0; c < width; ++c) {
            ASSERT_EQ(columns.item(r, c), rows.item(r, c)) << r << " " << c;
            ASSERT_EQ(columns.isItemModified(r, c), rows.isItemModified(r, c)) << r << " " << c;
        }
    }
    EXPECT_TRUE(columns.item(4, 3).isNull());        // "不是数"
    EXPECT_EQ(columns.item(5, 3), dec("1"));          // a whole number
    EXPECT_EQ(columns.item(6, 3), dec("2.25"));       // converted from text
    ASSERT_EQ(columns.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(count(), n + 3);
    EXPECT_EQ(count(QStringLiteral("bz='none'")), (n + 6) / 7);
    EXPECT_EQ(scalar(QStringLiteral("SELECT bz FROM t_grid_ry WHERE xm=?"), {QStringLiteral("列19998")}).toString(),
              QStringLiteral("备\t19998𠮷"));
}

// A save large enough to stream its rows (on PostgreSQL through COPY and a
// temporary table): a row another client changed since the retrieve fails
// the whole save, and the error names that row.
TEST_P(GridTest, AStaleRowInALargeSaveIsNamedAndNothingStays)
{
    Grid g(gridtest::staffDef(dw::WhereMode::KeyAndUpdatable));
    ASSERT_EQ(g.retrieve(), 3);
    const int n = 1500;
    g.appendRows(n, [](int i, std::vector<Value> &v) {
        v[1] = Value::string(QStringLiteral("批%1").arg(i));
        v[5] = Value::string(QStringLiteral("备\t%1\\").arg(i));
    });
    ASSERT_EQ(g.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    ASSERT_EQ(g.retrieve(), n + 3);
    for (int r = 1; r <= g.rowCount(); ++r)
        g.setItem(r, u"je", dec("2.5"));

    const int stale = 1203;
    db::Sqlca other(QStringLiteral("other"));
    ASSERT_TRUE(other.connect(db().settings()));
    ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("UPDATE t_grid_ry SET bz='外' WHERE xh=?"), {g.itemInteger(stale, u"xh")}));
    other.disconnect();

    EXPECT_EQ(g.update(db().unit()), -1);
    EXPECT_TRUE(messages.shown().empty()); // nothing shown while the unit lives
    db().rollback();
    EXPECT_TRUE(g.showKept());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.last()->text.endsWith(QStringLiteral("\n出错的行：第%1行").arg(stale)))
        << messages.last()->text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_grid_ry WHERE je=?"),
                     {sqlca().values().bindDecimal(db::Decimal::parse(u"2.5"))})
                  .toInt(),
              0);
    EXPECT_EQ(g.rowStatus(stale), RowStatus::DataModified);

    // Read again, the same change goes through, texts compared exactly.
    ASSERT_EQ(g.retrieve(), n + 3);
    for (int r = 1; r <= g.rowCount(); ++r)
        g.setItem(r, u"je", dec("2.5"));
    ASSERT_EQ(g.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_grid_ry WHERE je=?"),
                     {sqlca().values().bindDecimal(db::Decimal::parse(u"2.5"))})
                  .toInt(),
              n + 3);
}

// Texts stored with blanks at their end (older rows, another program):
// every save that finds its rows by their values as read finds them, in a
// statement of one row, of a few and of many (COPY on PostgreSQL), and the
// blanks of texts not written stay.
TEST_P(GridTest, TextsEndingInBlanksAreFoundAsRead)
{
    for (const int n : {1, 5, 1200}) {
        SCOPED_TRACE(n);
        db().exec(QStringLiteral("DELETE FROM t_grid_ry"));
        // Literal texts: a bound text would lose its blanks.
        db().exec(QStringLiteral("INSERT INTO t_grid_ry (xm, xbdm, bz) WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL "
                                 "SELECT i + 1 FROM s WHERE i < %1) SELECT '𠮷' || i || '  ', '1', '尾 \t ' FROM s")
                      .arg(n));
        ASSERT_TRUE(db().commit());
        for (dw::WhereMode where : {dw::WhereMode::KeyAndUpdatable, dw::WhereMode::KeyAndModified}) {
            Grid g(gridtest::staffDef(where));
            ASSERT_EQ(g.retrieve(), n);
            ASSERT_TRUE(g.itemText(1, u"xm").endsWith(QStringLiteral("  ")));
            for (int r = 1; r <= n; ++r) {
                g.setItem(r, u"je", dec("3.5"));
                if (where == dw::WhereMode::KeyAndModified)
                    g.setItem(r, u"xm", QVariant(QStringLiteral("改%1").arg(r)));
            }
            ASSERT_EQ(g.update(db().unit()), 1) << messages.texts().join(u'|').toStdString();
            ASSERT_TRUE(db().commit());
        }
        EXPECT_EQ(count(QStringLiteral("xm LIKE '改%' AND bz = '尾 \t '")), n);
        Grid g(gridtest::staffDef(dw::WhereMode::KeyAndUpdatable));
        ASSERT_EQ(g.retrieve(), n);
        while (g.rowCount() > 0)
            g.deleteRow(1);
        ASSERT_EQ(g.update(db().unit()), 1) << messages.texts().join(u'|').toStdString();
        ASSERT_TRUE(db().commit());
        EXPECT_EQ(count(), 0);
    }
    EXPECT_TRUE(messages.shown().empty()) << messages.texts().join(u'|').toStdString();
}

// Two clients add the same key: the save of the second names the row and
// its value in the key in a sentence, the database's code and text below
// it, and stores nothing; in a statement of a few rows and of many.
TEST_P(GridTest, AKeyAnotherClientAddedIsNamedWithItsRow)
{
    db().exec(QStringLiteral("CREATE TABLE t_grid_kd (ks_id INTEGER NOT NULL, kddm VARCHAR(12) NOT NULL, "
                             "kdmc VARCHAR(20), PRIMARY KEY (ks_id, kddm))"));
    ASSERT_TRUE(db().commit());
    dw::GridDef d;
    d.name = QStringLiteral("d_grid_kd");
    d.select = QStringLiteral("SELECT ks_id, kddm, kdmc FROM t_grid_kd ORDER BY kddm");
    d.columns = {dw::number(QStringLiteral("ks_id")).key().hidden(),
                 dw::text(QStringLiteral("kddm"), 12).header(QStringLiteral("考点\n代码")).key(),
                 dw::text(QStringLiteral("kdmc"), 20).header(QStringLiteral("考点名称")).updatable()};
    d.update = {QStringLiteral("t_grid_kd"), dw::WhereMode::KeyAndUpdatable};
    for (const int n : {3, 100}) {
        SCOPED_TRACE(n);
        db().exec(QStringLiteral("DELETE FROM t_grid_kd"));
        ASSERT_TRUE(db().commit());
        messages.clear();
        Grid g(d);
        ASSERT_EQ(g.retrieve(), 0);
        g.appendRows(n, [](int i, std::vector<Value> &v) {
            v[0] = Value::integer(12);
            v[1] = Value::string(QStringLiteral("4301020%1").arg(i + 1, 2, 10, QLatin1Char('0')));
            v[2] = Value::string(QStringLiteral("考点𠮷%1").arg(i));
        });
        const QString taken = g.itemText(n - 1, u"kddm");
        db::Sqlca other(QStringLiteral("other"));
        ASSERT_TRUE(other.connect(db().settings()));
        ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("INSERT INTO t_grid_kd (ks_id, kddm) VALUES (12, ?)"), {taken}));
        other.disconnect();

        EXPECT_EQ(g.update(db().unit()), -1);
        EXPECT_TRUE(messages.shown().empty()); // nothing shown while the unit lives
        db().rollback();
        EXPECT_TRUE(g.showKept());
        ASSERT_EQ(messages.shown().size(), 1u);
        const QString text = messages.last()->text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("第%1行的考点代码 %2 已经存在（可能刚被其他用户添加），请刷新后再试！\n错误号：%3\n")
                                        .arg(n - 1)
                                        .arg(taken, sqlca().sqldbcode)))
            << text.toStdString();
        EXPECT_TRUE(db::isDuplicateKey(sqlca().engine(), sqlca().sqldbcode)) << sqlca().sqldbcode.toStdString();
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_grid_kd")).toInt(), 1);
    }
}

TEST_P(GridTest, FilteredRowsAreStillSaved)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    g.setItem(2, u"bz", QVariant(QStringLiteral("改过")));
    ASSERT_EQ(g.setFilter(QStringLiteral("xbdm='1'")), 1);
    g.filter();
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(g.filteredCount(), 2);
    EXPECT_EQ(g.modifiedCount(), 1);
    EXPECT_EQ(g.summaryValue(u"zrs"), Value::integer(1)); // totals follow the rows in view
    EXPECT_EQ(g.summaryText(u"zrs"), QStringLiteral("总人数: 1"));
    EXPECT_EQ(g.update(db().unit()), 1);
    db().commit();
    EXPECT_EQ(count(QStringLiteral("bz='改过'")), 1);

    // A bad filter changes nothing; an empty one shows every row again, in the original order.
    EXPECT_EQ(g.setFilter(QStringLiteral("xbdm = = '1'")), -1);
    EXPECT_EQ(g.filterText(), QStringLiteral("xbdm='1'"));
    EXPECT_EQ(g.setFilter(QStringLiteral("nosuch='1'")), -1);
    EXPECT_EQ(g.setFilter({}), 1);
    g.filter();
    EXPECT_EQ(names(g), (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("张小红")}));
    EXPECT_EQ(g.summaryValue(u"nan"), Value::integer(1));
    EXPECT_EQ(g.summaryText(u"je_hj"), QStringLiteral("120.50"));
    // "1>2" hides everything.
    g.setFilter(QStringLiteral("1>2"));
    g.filter();
    EXPECT_EQ(g.rowCount(), 0);
    EXPECT_EQ(g.currentRow(), 0);
    EXPECT_EQ(g.summaryValue(u"zrs"), Value::integer(0));
}

TEST_P(GridTest, SortTextRoundTripsAndDrivesTheHeaderToggle)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    EXPECT_EQ(g.sortText(), QString());
    EXPECT_EQ(g.setSort(QStringLiteral("xbdm a,xh d")), 1);
    EXPECT_EQ(g.sortText(), QStringLiteral("xbdm A,xh D"));
    g.sort();
    EXPECT_EQ(names(g), (QStringList{QStringLiteral("张三"), QStringLiteral("张小红"), QStringLiteral("李四")}));
    EXPECT_EQ(g.setSort(QStringLiteral("gzzt D,nosuch A")), -1);
    EXPECT_EQ(g.sortText(), QStringLiteral("xbdm A,xh D"));

    // The ancestor window's header click: same column alone toggles, any other sorts ascending.
    auto headerClick = [&](const QString &objectName) {
        if (!objectName.endsWith(QStringLiteral("_t")))
            return;
        const QString column = objectName.left(objectName.size() - 2);
        const QString old = g.sortText();
        QString criteria = column + QStringLiteral(" A");
        if (column == old.left(old.size() - 2))
            criteria = column + (old.endsWith(u'A') ? QStringLiteral(" D") : QStringLiteral(" A"));
        g.setSort(criteria);
        g.sort();
    };
    headerClick(QStringLiteral("je_t"));
    EXPECT_EQ(g.sortText(), QStringLiteral("je A"));
    EXPECT_EQ(names(g).first(), QStringLiteral("张小红")); // NULL first
    headerClick(QStringLiteral("je_t"));
    EXPECT_EQ(g.sortText(), QStringLiteral("je D"));
    EXPECT_EQ(names(g).first(), QStringLiteral("张三"));
    headerClick(QStringLiteral("je_t"));
    EXPECT_EQ(g.sortText(), QStringLiteral("je A"));
    headerClick(QStringLiteral("xm_T"));
    EXPECT_EQ(g.sortText(), QStringLiteral("je A"));
    headerClick(QStringLiteral("xm_t"));
    EXPECT_EQ(names(g), (QStringList{QStringLiteral("张三"), QStringLiteral("张小红"), QStringLiteral("李四")}));

    // Sorting reorders the filtered rows too: they come back in sorted order.
    g.setFilter(QStringLiteral("xbdm='2'"));
    g.filter();
    g.setSort(QStringLiteral("xh D"));
    g.sort();
    g.setFilter({});
    g.filter();
    EXPECT_EQ(names(g), (QStringList{QStringLiteral("张小红"), QStringLiteral("李四"), QStringLiteral("张三")}));
}

TEST_P(GridTest, FindSearchesForwardAndBackward)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    EXPECT_EQ(g.find(QStringLiteral("xbdm='2'"), 1, g.rowCount() + 1), 2);
    EXPECT_EQ(g.find(QStringLiteral("xbdm='2'"), 3, 1), 3);
    EXPECT_EQ(g.find(QStringLiteral("xm like '%王%'"), 1, 3), 0);
    EXPECT_EQ(g.find(QStringLiteral("xm like"), 1, 3), -1);
    EXPECT_EQ(g.find(QStringLiteral("pos(xm, ") + dw::quote(u"小") + QStringLiteral(")>0"), 1, 99), 3);
}

TEST_P(GridTest, NumbersBeyondTheRangeAreRefusedInADecimalCell)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    const int je = g.columnIndex(u"je");
    for (const char *text : {"922337203685477.5808", "-922337203685477.5808", " 922337203685477.99999 ",
                             "922337203685478", "99999999999999999999", "1000000000000000.25"}) {
        messages.clear();
        EXPECT_FALSE(g.setText(1, je, QString::fromLatin1(text))) << text;
        ASSERT_EQ(messages.shown().size(), 1u) << text;
        EXPECT_EQ(messages.last()->text, QStringLiteral("输入的数值超出范围！"));
        EXPECT_EQ(g.item(1, je), gridtest::dec("100.5")) << text;
        EXPECT_FALSE(g.setItem(1, je, Value::string(QString::fromLatin1(text)))) << text;
        EXPECT_EQ(g.item(1, je), gridtest::dec("100.5")) << text;
    }
    EXPECT_EQ(g.modifiedCount(), 0);
    // The largest value of a decimal(2) column still goes in, rounded to its
    // places, where no table column bounds it.
    dw::GridDef unbound = gridtest::staffDef();
    unbound.update = {};
    Grid free(unbound);
    ASSERT_EQ(free.retrieve(), 3);
    EXPECT_TRUE(free.setText(1, je, QStringLiteral("922337203685477.5807")));
    EXPECT_EQ(free.item(1, je), gridtest::dec("922337203685477.58"));
}

TEST_P(GridTest, TypingIsValidatedAndAskedBeforeTheBufferChanges)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    const int xm = g.columnIndex(u"xm"), je = g.columnIndex(u"je");
    QStringList calls;
    QString seenInHook;
    int answer = 0;
    g.itemChanged = [&](int row, const QString &column, const QString &data) {
        calls << QStringLiteral("%1:%2=%3").arg(row).arg(column, data);
        seenInHook = g.itemText(row, column);
        return answer;
    };
    // A refused value never reaches the buffer and the hook is not asked.
    EXPECT_FALSE(g.setText(1, xm, QStringLiteral("   ")));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->title, QStringLiteral("星衡 V3.22"));
    EXPECT_EQ(messages.last()->text, QStringLiteral("请输入姓名！"));
    EXPECT_EQ(g.itemText(1, u"xm"), QStringLiteral("张三"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(g.setText(1, je, QStringLiteral("abc"))); // not a number
    EXPECT_EQ(messages.shown().size(), 2u);

    dw::setMessageTitle(QStringLiteral("测试标题"));
    EXPECT_FALSE(g.setText(2, xm, QString()));
    EXPECT_EQ(messages.last()->title, QStringLiteral("测试标题"));
    dw::setMessageTitle(QStringLiteral("星衡 V3.22"));

    // The hook sees the old value and may refuse.
    answer = 1;
    EXPECT_FALSE(g.setText(1, xm, QStringLiteral("张三丰")));
    EXPECT_EQ(seenInHook, QStringLiteral("张三"));
    EXPECT_EQ(g.itemText(1, u"xm"), QStringLiteral("张三"));
    EXPECT_EQ(g.rowStatus(1), RowStatus::NotModified);
    answer = 0;
    EXPECT_TRUE(g.setText(1, xm, QStringLiteral("张三丰")));
    EXPECT_EQ(g.itemText(1, u"xm"), QStringLiteral("张三丰"));
    EXPECT_EQ(g.rowStatus(1), RowStatus::DataModified);
    EXPECT_EQ(calls.size(), 2);

    // acceptText() inside the hook puts the new value in at once.
    g.itemChanged = [&](int row, const QString &column, const QString &) {
        g.acceptText();
        seenInHook = g.itemText(row, column);
        g.setItem(row, u"bz", QVariant(QStringLiteral("由钩子写")));
        return 0;
    };
    EXPECT_TRUE(g.setText(2, je, QStringLiteral("35.5")));
    EXPECT_EQ(seenInHook, QStringLiteral("35.5"));
    EXPECT_EQ(g.item(2, u"je"), dec("35.50"));
    EXPECT_EQ(g.itemText(2, u"bz"), QStringLiteral("由钩子写"));

    // Program writes raise no hook; read-only columns, the read-only grid and protected cells take no typing.
    calls.clear();
    g.itemChanged = [&](int, const QString &, const QString &) {
        calls << QStringLiteral("x");
        return 0;
    };
    g.setItem(3, u"xm", QVariant(QStringLiteral("程序写")));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(g.setText(1, g.columnIndex(u"xh"), QStringLiteral("9")));
    g.setReadOnly(true);
    EXPECT_FALSE(g.setText(1, xm, QStringLiteral("只读")));
    g.setReadOnly(false);
}

TEST_P(GridTest, ProtectAndColourExpressionsFollowTheRow)
{
    dw::GridDef def = gridtest::staffDef();
    def.columns[3].protectWhen(QStringLiteral("xbdm='2'"));
    def.columns[1].colors(QStringLiteral("if(currentrow()=getrow(),rgb(255,255,255),rgb(255,0,0))"));
    def.background = QStringLiteral("if(mod(getrow(),2)=1, rgb(255,255,255), rgb(220,220,220))");
    Grid g(def);
    ASSERT_EQ(g.retrieve(), 3);
    const int je = g.columnIndex(u"je"), xm = g.columnIndex(u"xm");
    EXPECT_FALSE(g.isProtected(1, je));
    EXPECT_TRUE(g.isProtected(2, je));
    EXPECT_FALSE(g.setText(2, je, QStringLiteral("1")));
    EXPECT_EQ(g.textColor(1, xm), std::optional<qint64>(16777215));
    EXPECT_EQ(g.textColor(2, xm), std::optional<qint64>(255));
    EXPECT_EQ(g.background(2, je), std::optional<qint64>(14474460));
    g.setRow(2);
    EXPECT_EQ(g.textColor(2, xm), std::optional<qint64>(16777215));
    // After a sort the first row shown takes the odd-row colour.
    g.setSort(QStringLiteral("xh D"));
    g.sort();
    EXPECT_EQ(g.background(1, je), std::optional<qint64>(16777215));
}

TEST_P(GridTest, ChildDropDownsAndComputedFields)
{
    dw::GridDef def = gridtest::staffDef();
    def.computedFields = {dw::computed(QStringLiteral("je2"), QStringLiteral("je * 2")).displayFormat(QStringLiteral("#,##0.00"))};
    Grid g(def);
    ASSERT_EQ(g.retrieve(), 3);
    Grid *child = g.getChild(u"xbdm");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->rowCount(), 2); // read with the grid
    EXPECT_EQ(g.getChild(u"xm"), nullptr);
    EXPECT_EQ(g.item(1, u"je2"), dec("201"));
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"je2")), QStringLiteral("201.00"));
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"je")), QStringLiteral("100.50"));

    // The drop-down's SELECT can be replaced; the grid's next retrieve keeps its rows.
    ASSERT_TRUE(child->setSelect(QStringLiteral("SELECT dm, dmsm FROM t_grid_dm WHERE dmlx='xb' AND dm=?"),
                                 {QStringLiteral("1")}));
    EXPECT_EQ(child->retrieve(), 1);
    EXPECT_EQ(g.retrieve(), 3);
    EXPECT_EQ(child->rowCount(), 1);
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"xbdm")), QStringLiteral("男"));
    EXPECT_EQ(g.displayText(2, g.columnIndex(u"xbdm")), QStringLiteral("2")); // not in the list: the code
}

TEST_P(GridTest, InsertAndDeleteKeepTheRowsInPlace)
{
    Grid g(gridtest::staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    EXPECT_EQ(g.insertRow(2), 2);
    EXPECT_EQ(g.rowCount(), 4);
    EXPECT_TRUE(g.item(2, u"xm").isNull());
    EXPECT_EQ(g.itemText(3, u"xm"), QStringLiteral("李四"));
    EXPECT_EQ(g.deleteRow(2), 1);
    EXPECT_EQ(g.deletedCount(), 0); // a new row leaves no trace
    EXPECT_EQ(g.deleteRow(9), -1);
    EXPECT_EQ(g.deleteRow(3), 1);
    EXPECT_EQ(g.deletedCount(), 1);
    EXPECT_EQ(g.item(1, g.columnIndex(u"xm"), Buffer::Deleted).toString(), QStringLiteral("张小红"));
    EXPECT_EQ(g.rowCount(), 2);
    g.resetUpdate();
    EXPECT_EQ(g.deletedCount(), 0);
    g.reset();
    EXPECT_EQ(g.rowCount(), 0);
}

RUVO_DB_TEST_SUITE(GridTest);

} // namespace

// ---------------------------------------------------------------- a window's whole road

#include "platform/grid/GridExport.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The grid's changes queued into `pipeline` (Grid::queueUpdate); false, with
// nothing queued, where the grid leaves them to update().
// Queues the grid's changes into `batch` (a unit's batch or a pipeline).
template <class Batch>
bool queueInto(Grid &g, Batch &batch)
{
    std::vector<db::AheadStatement> changes;
    if (!g.queueUpdate(changes))
        return false;
    batch.add(changes);
    return true;
}

TEST_P(GridTest, AWindowRetrievesEditsSavesFiltersSortsFindsAndExports)
{
    // What a window holds: its definition, its grid and the grid's view.
    Grid grid(gridtest::staffDef());
    dw::GridView dw_1;
    dw_1.setObjectName(QStringLiteral("dw_1"));
    dw_1.setGrid(&grid);
    dw_1.resize(800, 300);
    dw_1.show();
    ASSERT_EQ(grid.retrieve(), 3);
    EXPECT_EQ(dw_1.model()->rowCount(), 3);

    // The user types a new name into row 2 and presses Enter.
    const QModelIndex cell = dw_1.model()->index(1, grid.columnIndex(u"xm"));
    dw_1.table()->setCurrentIndex(cell);
    if (!dw_1.openEditor())
        dw_1.table()->edit(cell);
    auto *line = qobject_cast<QLineEdit *>(dw_1.openEditor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("李四海"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(grid.rowStatus(2), RowStatus::DataModified);

    // Save: accept, update, commit.
    EXPECT_EQ(grid.update(db().unit()), 1);
    EXPECT_TRUE(db().commit());
    EXPECT_EQ(count(QStringLiteral("xm='李四海'")), 1);

    // Filter, sort, find.
    grid.setFilter(QStringLiteral("xm like ") + dw::quote(u"%四%"));
    grid.filter();
    EXPECT_EQ(dw_1.model()->rowCount(), 1);
    grid.setFilter({});
    grid.filter();
    grid.setSort(QStringLiteral("xm D"));
    grid.sort();
    EXPECT_EQ(dw_1.model()->index(0, grid.columnIndex(u"xm")).data().toString(), QStringLiteral("李四海"));
    EXPECT_EQ(grid.find(QStringLiteral("xm='张三'"), 1, grid.rowCount()), 3);

    // Export the rows in view.
    QTemporaryDir dir;
    ASSERT_TRUE(dw::saveGrid(grid, dir.filePath(QStringLiteral("staff.csv")), dw::SaveFormat::Csv));
    QFile f(dir.filePath(QStringLiteral("staff.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll().mid(3));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("编号,姓名,性别,金额,开考时间,备注\r\n")));
    EXPECT_EQ(csv.count(QStringLiteral("\r\n")), 4);
    EXPECT_TRUE(messages.shown().empty());
}

// The changes queued into a unit's batch (PostgreSQL) store what the grid's own
// update stores, byte for byte: texts to store without their trailing blanks,
// texts as read with theirs, quotes, backslashes, astral characters, NULLs
// and decimals. A row changed since it was read fails the batch and nothing
// stays; a change of a type the statements do not carry is left to update().
TEST_P(GridTest, QueuedChangesStoreWhatTheUpdateStores)
{
    db().exec(QStringLiteral("UPDATE t_grid_ry SET bz = 'abc  ' WHERE xm = '李四'"));
    ASSERT_TRUE(db().commit());
    const QString stored = QStringLiteral(
        "SELECT xm || '|' || COALESCE(xbdm, '~') || '|' || COALESCE(CAST(je AS VARCHAR(30)), '~') || '|' || "
        "COALESCE(bz, '~') FROM t_grid_ry ORDER BY xh");
    auto snapshot = [&] {
        QStringList rows;
        db::Rows r = sqlca().exec(stored);
        while (r.next())
            rows << r.text(0);
        return rows;
    };
    const QStringList before = snapshot();
    auto edit = [](Grid &g) {
        g.setItem(1, u"xm", QVariant(QStringLiteral("王\\\"五\" 𠮷  ")));
        g.setItem(1, u"je", dec("7.25"));
        g.setItem(2, u"bz", QVariant(QStringLiteral("新{备,注}")));
        g.setItem(3, u"je", dec("-0.5"));
        g.setItem(3, u"bz", Value());
    };
    Grid g(gridtest::staffDef(dw::WhereMode::KeyAndModified));
    ASSERT_EQ(g.retrieve(), 3);
    edit(g);
    db::PgPipeline pipeline(sqlca());
    if (!isPostgres()) {
        EXPECT_FALSE(queueInto(g, pipeline));
        return;
    }
    {
        db::Transaction tx(sqlca());
        db::UnitBatch batch(tx);
        ASSERT_TRUE(batch.batched());
        ASSERT_TRUE(queueInto(g, batch));
        ASSERT_TRUE(batch.commit()) << sqlca().errorMessage().toStdString();
    }
    const QStringList queued = snapshot();

    // The same through update(), from the same stored rows.
    db().exec(QStringLiteral("DELETE FROM t_grid_ry"));
    for (const QString &row : before) {
        const QStringList f = row.split(u'|');
        auto orNull = [](const QString &v) { return v == u"~" ? QVariant(QMetaType(QMetaType::QString)) : QVariant(v); };
        db().exec(QStringLiteral("INSERT INTO t_grid_ry (xm, xbdm, je, bz) VALUES (?, ?, CAST(? AS NUMERIC), ?)"),
                  {f[0], orNull(f[1]), orNull(f[2]), orNull(f[3])});
    }
    db().exec(QStringLiteral("UPDATE t_grid_ry SET bz = 'abc  ' WHERE xm = '李四'"));
    ASSERT_TRUE(db().commit());
    ASSERT_EQ(snapshot(), before);
    Grid h(gridtest::staffDef(dw::WhereMode::KeyAndModified));
    ASSERT_EQ(h.retrieve(), 3);
    edit(h);
    ASSERT_EQ(h.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(snapshot(), queued);
    EXPECT_NE(queued, before);

    // Changed meanwhile by another client: the batch fails, nothing stays.
    Grid k(gridtest::staffDef(dw::WhereMode::KeyAndModified));
    ASSERT_EQ(k.retrieve(), 3);
    k.setItem(1, u"bz", QVariant(QStringLiteral("一")));
    k.setItem(2, u"je", dec("1"));
    db().exec(QStringLiteral("UPDATE t_grid_ry SET je = 2 WHERE xm = '李四'"));
    ASSERT_TRUE(db().commit());
    const QStringList meanwhile = snapshot();
    {
        db::Transaction tx(sqlca());
        db::UnitBatch again(tx);
        ASSERT_TRUE(queueInto(k, again));
        EXPECT_FALSE(again.commit());
        EXPECT_TRUE(db::isRowNotFound(sqlca().engine(), sqlca().sqldbcode)) << sqlca().sqldbcode.toStdString();
    }
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(snapshot(), meanwhile);
    EXPECT_EQ(k.modifiedCount(), 2);

    // A date-time is the grid's own update's.
    Grid d(gridtest::staffDef(dw::WhereMode::KeyAndModified));
    ASSERT_EQ(d.retrieve(), 3);
    d.setItem(1, u"kksj", QVariant(QDateTime(QDate(2025, 1, 2), QTime(3, 4))));
    db::PgPipeline dated(sqlca());
    EXPECT_FALSE(queueInto(d, dated));

    // So is a table or column name that is not a plain SQL name: the
    // statements write names as they are.
    for (const QString &name : {QStringLiteral("bz\n"), QStringLiteral("b\"z"), QStringLiteral("1bz"), QString(),
                                QStringLiteral("b z"), QStringLiteral("bé")}) {
        for (bool table : {false, true}) {
            dw::GridDef def = gridtest::staffDef(dw::WhereMode::KeyAndModified);
            if (table)
                def.update.table = name.isEmpty() ? QStringLiteral("t_grid_ry;") : name;
            else
                for (dw::ColumnDef &c : def.columns)
                    if (c.name == u"bz")
                        c.tableColumn(name.isEmpty() ? QStringLiteral("_") : name);
            Grid n(def);
            ASSERT_EQ(n.retrieve(), 3);
            n.setItem(2, u"je", dec("3"));
            db::PgPipeline named(sqlca());
            EXPECT_EQ(queueInto(n, named), !table && name.isEmpty()) << name.toStdString() << table;
        }
    }
}

// Every value reads as the database holds it, whichever way the engine
// sends it: texts repeated row after row, an empty text between NULLs, the
// widest characters, whole numbers at their range, decimals with more places
// than the cell shows (kept as stored, so that a save still finds the row).
TEST_P(GridTest, ValuesReadAsStoredAndASaveFindsThemAgain)
{
    db().exec(QStringLiteral("CREATE TABLE t_grid_sent (k INTEGER PRIMARY KEY, t VARCHAR(20), n BIGINT, "
                             "d NUMERIC(12,3), d0 NUMERIC(12,1))"));
    const QString astral = QStringLiteral("😀𠀀字𠀀😀");
    const struct {
        QVariant t;
        std::optional<qint64> n;
        const char *d, *d0; // as stored (a whole-yuan cell's column holds the number itself)
    } rows[] = {{QStringLiteral("a"), 9223372036854775807LL, "1.005", "2.5"},
                {QStringLiteral("a"), -9223372036854775807LL, nullptr, nullptr},
                {QStringLiteral("b"), 5, "5", "5"},
                {QStringLiteral(""), 0, "-0.004", "-2.5"},
                {QVariant(), -1, "999999999.999", "0.4"},
                {QStringLiteral(""), 2147483648LL, "0.125", "0"},
                {astral, std::nullopt, "-1.005", "9.9"},
                {QStringLiteral("a"), 1, "1", "1"}};
    const db::ValueCodec &codec = sqlca().values();
    auto decimal = [&](const char *text) {
        return codec.bindDecimal(text ? db::Decimal::parse(QString::fromLatin1(text)) : std::nullopt);
    };
    int k = 0;
    for (const auto &r : rows)
        db().exec(QStringLiteral("INSERT INTO t_grid_sent VALUES (?, ?, ?, ?, ?)"),
                  {++k, r.t.isNull() ? QVariant(QMetaType::fromType<QString>()) : r.t,
                   r.n ? QVariant(*r.n) : QVariant(QMetaType::fromType<qlonglong>()), decimal(r.d),
                   r.d0 ? QVariant(QString::fromLatin1(r.d0)) : QVariant(QMetaType::fromType<QString>())});
    ASSERT_TRUE(db().commit());
    dw::GridDef def;
    def.name = QStringLiteral("d_grid_sent");
    def.select = QStringLiteral("SELECT k, t, n, d, d0 FROM t_grid_sent ORDER BY k");
    def.columns = {dw::number(QStringLiteral("k")).key(), dw::text(QStringLiteral("t"), 20).updatable(),
                   dw::number(QStringLiteral("n")).updatable(), dw::decimal(QStringLiteral("d"), 2).updatable(),
                   dw::decimal(QStringLiteral("d0"), 0).updatable()};
    def.update = {QStringLiteral("t_grid_sent"), dw::WhereMode::KeyAndUpdatable};
    Grid g(def);
    ASSERT_EQ(g.retrieve(), 8);
    auto shown = [](const char *text, int places) {
        return text ? Value::decimal(db::Decimal::parse(QString::fromLatin1(text))->rounded(places)) : Value();
    };
    for (int r = 1; r <= 8; ++r) {
        const auto &w = rows[r - 1];
        SCOPED_TRACE(r);
        EXPECT_EQ(g.item(r, u"t").isNull(), w.t.isNull());
        EXPECT_EQ(g.item(r, u"t").toString(), w.t.toString());
        EXPECT_EQ(g.item(r, u"n").isNull(), !w.n);
        if (w.n)
            EXPECT_EQ(g.item(r, u"n").toInteger(), *w.n);
        EXPECT_EQ(g.item(r, u"d"), shown(w.d, 2));
        EXPECT_EQ(g.item(r, u"d0"), shown(w.d0, 0));
    }
    // Each row is found by the values it was read with, the decimals' own
    // places among them.
    for (int r = 1; r <= 8; ++r)
        g.setItem(r, u"t", QVariant(QStringLiteral("改%1").arg(r)));
    ASSERT_EQ(g.update(db().unit()), 1) << messages.texts().join(u'|').toStdString();
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(sqlca().scalar(QStringLiteral("SELECT count(*) FROM t_grid_sent WHERE t LIKE '改%'"))->toInt(), 8);
    EXPECT_TRUE(messages.shown().empty()) << messages.texts().join(u'|').toStdString();
}

} // namespace
