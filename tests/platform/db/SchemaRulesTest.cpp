// What the database itself does for the system: column defaults, identity
// numbering and its reseed, the blacklist cascade and the image file names.
#include "platform/db/Schema.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using testsupport::DbTest;

namespace {

// Runs plain inserts, updates and deletes and checks what the database does about them on its own:
// filling in defaults, numbering rows, refusing duplicate keys, cascading a delete and deriving
// image names. The tests write through db() and read back through db() or sqlca(). readRow turns a
// row into "name=value" text for the defaults test; addRow, reseed and removeRows serve the
// identity test and commit their work, so the one step there that must be rolled back runs its
// statements without them.
class SchemaRulesTest : public DbTest {
protected:
    // The value of each column of the first row, as text; NULL as "NULL".
    QStringList readRow(const QString &sql, const QStringList &decimals = {})
    {
        QStringList out;
        auto rows = sqlca().exec(sql);
        // ADD_FAILURE records the failure and still lets the function return a value, which FAIL
        // cannot do here; the caller gets an empty list.
        if (!rows.next()) {
            ADD_FAILURE() << "no row: " << sql.toStdString();
            return out;
        }
        for (int i = 0; i < rows.columnCount(); ++i) {
            const QString name = rows.columnName(i);
            const QVariant v = rows.value(i);
            QString text = v.isNull() ? QStringLiteral("NULL")
                           : decimals.contains(name) ? sqlca().values().readDecimal(v)->toString()
                                                     : v.toString();
            out << name + u'=' + text;
        }
        return out;
    }

    // Inserts a row with the identity left to the database; returns the number.
    int addRow(const QString &table)
    {
        // Only two tables are catered for: a name other than t_gzry takes the t_ksjh insert.
        const bool staff = table == QLatin1String("t_gzry");
        db().exec(staff ? QStringLiteral("INSERT INTO t_gzry (xm) VALUES (?)")
                        : QStringLiteral("INSERT INTO t_ksjh (ksmc) VALUES (?)"),
                  {QStringLiteral("x")});
        EXPECT_TRUE(db().commit());
        // The highest number is the new row's as long as numbering only goes up; after a reseed
        // that restarts it the table was empty, so it holds there too.
        return db().scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(db::identityColumn(table), table)).toInt();
    }
    // The system's reseed: after its save, when the table is empty.
    void reseed(const QString &table)
    {
        // Does not look whether the table is empty: the statements must leave a table with rows
        // alone, which IdentityReseed checks by reseeding with one row left.
        for (const QString &statement : sqlca().sql().reseedIdentity(table))
            db().exec(statement);
        EXPECT_TRUE(db().commit());
    }
    void removeRows(const QString &table, int from)
    {
        // Names cannot be bound as parameters, so they are put into the text. With rows 1, 2 and 3
        // a from of 2 leaves row 1; 0 empties the table, as numbering starts at 1.
        db().exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= ?").arg(table, db::identityColumn(table)), {from});
        EXPECT_TRUE(db().commit());
    }
};

TEST_P(SchemaRulesTest, DefaultsOfMinimalInserts)
{
    struct Case {
        const char *insert;
        const char *select;
        QStringList decimals;
        const char *expected;
    };
    // The cases share one transaction and one set of rows, and readRow takes the first row it
    // gets. That is why the second insert into t_ksry uses ks_id 2 and its select filters on it;
    // it leaves out fz and y_e_s, which the first one gives, to show their default 0.
    const Case cases[] = {
        {"INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (1, 1, '01')",
         "SELECT sh, fz, y_e_s, gzdwdm FROM t_ksry_tj", {}, "sh=0 fz=0 y_e_s=0 gzdwdm=NULL"},
        {"INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s) VALUES (1, 1, '510100001', '01', 1, 1)",
         "SELECT gzzt, lwfsh, sh, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10, pjdm, lzqk, gzcc, lwf, kk, "
         "sflwf, bz FROM t_ksry",
         {},
         "gzzt=0 lwfsh=0 sh=0 kc1=NULL kc2=NULL kc3=NULL kc4=NULL kc5=NULL kc6=NULL kc7=NULL kc8=NULL kc9=NULL "
         "kc10=NULL pjdm=NULL lzqk=NULL gzcc=NULL lwf=NULL kk=NULL sflwf=NULL bz=NULL"},
        {"INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (2, 1, '510100001', '02')",
         "SELECT fz, y_e_s FROM t_ksry WHERE ks_id=2", {}, "fz=0 y_e_s=0"},
        {"INSERT INTO t_ksjh (ksmc) VALUES ('期末考试')", "SELECT kgs, ksnd, ksyf, gd, sq FROM t_ksjh", {},
         "kgs=0 ksnd=0000 ksyf=00 gd=0 sq=0"},
        {"INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (1, '510100001')",
         "SELECT cqfs, jky, byjk, kc1 FROM t_kdsz", {}, "cqfs=0 jky=2 byjk=0 kc1=NULL"},
        {"INSERT INTO t_xskq_gly (dm, mc) VALUES ('00', '系统管理员')", "SELECT zt, cw FROM t_xskq_gly", {},
         "zt=1 cw=NULL"},
        {"INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2) VALUES (1, '510100001', '510100002')",
         "SELECT rs_l, rs_n FROM t_jky_dp", {}, "rs_l=0 rs_n=0"},
        {"INSERT INTO t_kgs (ksnd, ksyf, xh, yflwf, kk) VALUES ('2026', '05', 1, 0, 0)",
         "SELECT ks1, ks2, ks3, sflwf, zt FROM t_kgs",
         {QStringLiteral("ks1"), QStringLiteral("ks2"), QStringLiteral("ks3"), QStringLiteral("sflwf")},
         "ks1=0 ks2=0 ks3=0 sflwf=0 zt=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.insert);
        db().exec(QString::fromUtf8(c.insert));
        EXPECT_EQ(readRow(QString::fromUtf8(c.select), c.decimals).join(u' '), QString::fromUtf8(c.expected));
    }
    EXPECT_TRUE(db().commit());
}

TEST_P(SchemaRulesTest, KeysRefuseDuplicates)
{
    // The allocation plan is keyed by exam, site and supplying unit: rows of
    // one site differ only in the unit.
    const QString plan = QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2, rs_l, rs_n) VALUES (?,?,?,?,?)");
    const QString site = QStringLiteral("510100001");
    EXPECT_TRUE(db().run(plan, {1, site, QStringLiteral("510100002"), 1, 0}));
    EXPECT_TRUE(db().run(plan, {1, site, QStringLiteral("510100003"), 0, 1}));
    // Same three key columns as the row before; the different counts do not make it a new key.
    EXPECT_FALSE(db().run(plan, {1, site, QStringLiteral("510100003"), 2, 2}));
    const QString proposal = QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh) VALUES (?, ?)");
    EXPECT_TRUE(db().run(proposal, {1, 1}));
    EXPECT_FALSE(db().run(proposal, {1, 1}));
    // PostgreSQL gives up the whole transaction after a failed statement unless a savepoint guards
    // it, so the commit and the sum show that the accepted rows outlive the refusals: 1+0 and 0+1
    // make 2, while the refused row would add 4.
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT sum(rs_l + rs_n) FROM t_jky_dp")).toInt(), 2);
}

TEST_P(SchemaRulesTest, IdentityReseed)
{
    for (const QString &table : {QStringLiteral("t_gzry"), QStringLiteral("t_ksjh")}) {
        SCOPED_TRACE(table.toStdString());
        // A table that never held a row: the reseed keeps the first number 1.
        reseed(table);
        EXPECT_EQ(addRow(table), 1);
        EXPECT_EQ(addRow(table), 2);
        EXPECT_EQ(addRow(table), 3);
        // One row left: the reseed does nothing and numbers are not reused.
        removeRows(table, 2);
        reseed(table);
        // Rows 2 and 3 are gone and 1 is left: the answer is 4, not 2, so the number is not
        // derived from the rows present.
        EXPECT_EQ(addRow(table), 4);
        // Emptied and reseeded, then rolled back together: numbering goes on.
        db().exec(QStringLiteral("DELETE FROM %1").arg(table));
        // Run here and not through reseed(), which would commit.
        for (const QString &statement : sqlca().sql().reseedIdentity(table))
            db().exec(statement);
        // Rows 1 and 4 are back and the count stands at 4 again. A reseed that outlived the
        // rollback, as one by PostgreSQL's setval would, could hand out 1 and hit the existing
        // row.
        db().rollback();
        EXPECT_EQ(addRow(table), 5);
        // Emptied: the next number is 1 again, never 0.
        removeRows(table, 0);
        reseed(table);
        EXPECT_EQ(addRow(table), 1);
        // A number given explicitly moves the identity on, on both engines.
        db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, db::identityColumn(table)), {10});
        ASSERT_TRUE(db().commit());
        // The table holds 1 and 10. SQLite's AUTOINCREMENT goes on from the largest number by
        // itself; a PostgreSQL identity column does not notice an explicit value, so something
        // more has to move it on there.
        EXPECT_EQ(addRow(table), 11);
    }
}

TEST_P(SchemaRulesTest, DeletingAPersonDeletesTheBar)
{
    // Two people, so that deleting the first also shows that the bar of the second stays.
    for (int xh : {1, 2}) {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xh, xm) VALUES (?, ?)"), {xh, QStringLiteral("人员")});
        db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy, js_sj) VALUES (?, ?, ?)"),
                  {xh, QStringLiteral("违纪"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))});
        // Rows of the other tables that name the person block nothing.
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (1, ?, '01')"), {xh});
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzgwdm) VALUES (1, ?, '01')"), {xh});
        db().exec(QStringLiteral("INSERT INTO t_kgs (ksnd, ksyf, xh) VALUES ('2026', '01', ?)"), {xh});
    }
    ASSERT_TRUE(db().commit());
    ASSERT_TRUE(db().run(QStringLiteral("DELETE FROM t_gzry WHERE xh=?"), {1}));
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_hmd WHERE xh=1")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_hmd WHERE xh=2")).toInt(), 1);
    // A bar for a staff number nobody holds is refused.
    EXPECT_FALSE(db().run(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, ?)"), {1, QStringLiteral("x")}));
    // Clearing the whole register also clears the blacklist.
    ASSERT_TRUE(db().run(QStringLiteral("DELETE FROM t_gzry")));
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_hmd")).toInt(), 0);
}

TEST_P(SchemaRulesTest, DeletesOfParentTablesAreNotBlocked)
{
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm) VALUES ('510100001')"));
    db().exec(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc) VALUES (1, '考试')"));
    db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (1, '510100001')"));
    db().exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2) VALUES (1, '510100001', '510100001')"));
    // Accepted although no t_gzry row has xh 5: t_ksry does not demand an existing person.
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm) VALUES (1, 5, '510100001')"));
    ASSERT_TRUE(db().commit());
    // Order matters: t_ksjh and t_gzdw are emptied while t_kdsz, t_jky_dp and t_ksry still name
    // their rows. Deleting those first would prove nothing.
    for (const char *sql : {"DELETE FROM t_ksjh", "DELETE FROM t_gzdw", "DELETE FROM t_gzgw", "DELETE FROM t_pjdm",
                            "DELETE FROM t_kdsz", "DELETE FROM t_ksry"})
        EXPECT_TRUE(db().run(QString::fromUtf8(sql))) << sql << ": " << sqlca().errorMessage().toStdString();
    db().rollback();
}

TEST_P(SchemaRulesTest, ImageFileNamesFollowTheImages)
{
    const QByteArray image("\x89PNG\r\n", 6);
    const QString insert = QStringLiteral("INSERT INTO t_gzry (xm, zp_data, sfz_z, sfz_f) VALUES (?, ?, ?, ?)");
    // A null of byte-array type, which is not the same value as the empty array used below, yet
    // both count as no image.
    const QVariant none(QMetaType(QMetaType::QByteArray));
    // No xh is given, but the expected file names contain it, so these must be the first two rows
    // the table ever numbers.
    db().exec(insert, {QStringLiteral("甲"), image, none, image});         // xh 1
    db().exec(insert, {QStringLiteral("乙"), none, image, QByteArray("")}); // xh 2; empty is no image
    ASSERT_TRUE(db().commit());
    auto names = [&](int xh) {
        auto rows = sqlca().exec(QStringLiteral("SELECT zp, sfz_z_zp, sfz_f_zp FROM t_gzry WHERE xh=?"), {xh});
        return rows.next() ? QStringList{rows.text(0), rows.text(1), rows.text(2)} : QStringList{};
    };
    EXPECT_EQ(names(1), (QStringList{QStringLiteral("1.jpg"), QStringLiteral("无"), QStringLiteral("1_f.jpg")}));
    EXPECT_EQ(names(2), (QStringList{QStringLiteral("无"), QStringLiteral("2_z.jpg"), QStringLiteral("无")}));

    // Storing or removing an image changes the name with it.
    db().exec(QStringLiteral("UPDATE t_gzry SET zp_data=?, sfz_f=? WHERE xh=?"), {none, none, 1});
    db().exec(QStringLiteral("UPDATE t_gzry SET zp_data=? WHERE xh=?"), {image, 2});
    ASSERT_TRUE(db().commit());
    // Row 1 had zp_data and sfz_f and loses both; sfz_z was never there.
    EXPECT_EQ(names(1), (QStringList{QStringLiteral("无"), QStringLiteral("无"), QStringLiteral("无")}));
    EXPECT_EQ(names(2).value(0), QStringLiteral("2.jpg"));
    // The names are the database's own.
    EXPECT_FALSE(db().run(QStringLiteral("UPDATE t_gzry SET zp=? WHERE xh=?"), {QStringLiteral("a.jpg"), 1}));
    db().rollback();
}

RUVO_DB_TEST_SUITE(SchemaRulesTest);

} // namespace
