// The four views on small fixtures.
#include "platform/db/Schema.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using testsupport::DbTest;

namespace {

class SchemaViewTest : public DbTest {
protected:
    // Every row of a query, its columns joined with '|'; NULL as "NULL".
    QStringList rowsOf(const QString &sql, const db::Params &params = {})
    {
        QStringList out;
        auto rows = sqlca().exec(sql, params);
        EXPECT_TRUE(rows.ok()) << sqlca().errorMessage().toStdString();
        while (rows.next()) {
            QStringList cols;
            for (int i = 0; i < rows.columnCount(); ++i)
                cols << (rows.isNull(i) ? QStringLiteral("NULL") : rows.text(i));
            out << cols.join(u'|');
        }
        return out;
    }
    void person(int xh, const char *unit, const char *sex)
    {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xh, xm, gzdwdm, xbdm) VALUES (?, ?, ?, ?)"),
                  {xh, QStringLiteral("人员%1").arg(xh), QString::fromLatin1(unit), QString::fromLatin1(sex)});
    }
};

TEST_P(SchemaViewTest, BlacklistOfToday)
{
    const QDate today =
        QDateTime::fromString(sqlca().serverTimeText(), QStringLiteral("yyyy-MM-dd hh:mm:ss")).date();
    ASSERT_TRUE(today.isValid());
    const QTime late(23, 59, 59), midnight(0, 0);
    struct Bar {
        int xh;
        QDateTime from, to; // invalid: empty
        bool barred;
    } bars[] = {
        {1, QDateTime(today.addDays(1), midnight), {}, false},       // starts tomorrow
        {2, {}, QDateTime(today.addDays(-1), late), false},          // ended yesterday
        {3, QDateTime(today.addDays(-1), midnight), QDateTime(today, midnight), true}, // ends today
        {4, {}, QDateTime(today.addDays(10), midnight), true},       // no first day
        {5, QDateTime(today.addDays(-10), midnight), {}, true},      // no last day
        {6, QDateTime(today, late), {}, true},                       // starts later today: by day
        {7, QDateTime(today.addDays(-400), midnight), QDateTime(today.addDays(-30), midnight), false},
    };
    QStringList expected;
    for (const Bar &b : bars) {
        person(b.xh, "510100001", "1");
        db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy, ks_sj, js_sj) VALUES (?, ?, ?, ?)"),
                  {b.xh, QStringLiteral("原因"), b.from, b.to});
        if (b.barred)
            expected << QString::number(b.xh);
    }
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT xh FROM v_hmd ORDER BY xh")), expected);
    // The readers' form.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT xh FROM t_gzry WHERE xh NOT IN (SELECT xh FROM v_hmd) ORDER BY xh")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7")}));
}

TEST_P(SchemaViewTest, GroupsBeforeAndAfterPublication)
{
    // The same rows in the working table and in the duty table: groups are
    // the distinct (exam, site, group) with a group number above 0.
    const char *rows[][5] = {
        // ks_id, xh, gzdwdm, fz, y_e_s
        {"1", "1", "510100001", "1", "1"}, {"1", "2", "510100001", "1", "2"}, {"1", "3", "510100001", "2", "1"},
        {"1", "4", "510100002", "1", "1"}, {"1", "5", "510100001", "0", "0"}, {"2", "6", "510100001", "3", "1"},
    };
    for (const QString &table : {QStringLiteral("t_ksry_tj"), QStringLiteral("t_ksry")})
        for (const auto &r : rows)
            db().exec(QStringLiteral("INSERT INTO %1 (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s) VALUES (?, ?, ?, '01', ?, ?)")
                          .arg(table),
                      {QString::fromLatin1(r[0]).toInt(), QString::fromLatin1(r[1]).toInt(),
                       QString::fromLatin1(r[2]), QString::fromLatin1(r[3]).toInt(),
                       QString::fromLatin1(r[4]).toInt()});
    // A proposal that is not placed in a group.
    db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (1, 9, '01')"));
    ASSERT_TRUE(db().commit());
    const QStringList groups{QStringLiteral("1|510100001|1"), QStringLiteral("1|510100001|2"),
                             QStringLiteral("1|510100002|1"), QStringLiteral("2|510100001|3")};
    for (const QString &view : {QStringLiteral("v_jky_fz"), QStringLiteral("v_jky_kc")}) {
        SCOPED_TRACE(view.toStdString());
        EXPECT_EQ(rowsOf(QStringLiteral("SELECT * FROM %1 ORDER BY ks_id, gzdwdm, fz").arg(view)), groups);
    }
    // The readers join t_ksry and name kc1 and y_e_s without a prefix.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT v_jky_kc.fz, kc1, y_e_s FROM v_jky_kc JOIN t_ksry ON "
                                    "t_ksry.ks_id=v_jky_kc.ks_id AND t_ksry.gzdwdm=v_jky_kc.gzdwdm AND "
                                    "t_ksry.fz=v_jky_kc.fz WHERE v_jky_kc.ks_id=2")),
              QStringList{QStringLiteral("3|NULL|1")});
}

TEST_P(SchemaViewTest, UnitTallyOfProposals)
{
    const char *u1 = "510100001", *u2 = "510100002";
    person(1, u1, "1");
    person(2, u1, "2");
    person(3, u1, "1");
    person(4, u2, "2");
    person(5, u2, "1");
    person(6, u1, "1");
    const QString site = QStringLiteral("520000001");
    const QVariant none(QMetaType(QMetaType::QString));
    struct Proposal {
        int ks_id, xh;
        const char *post, *sh;
        QVariant gzdwdm;
    } proposals[] = {
        {1, 1, "01", "1", site},                  // audited man, placed
        {1, 2, "01", "1", none},                  // audited woman, not placed
        {1, 3, "01", "0", site},                  // not audited: not counted
        {1, 4, "01", "1", QStringLiteral("52")}, // a short code is no site
        {1, 5, "01", "0", none},                  // unit 2's man, not audited
        {1, 6, "02", "1", site},                  // another post
        {2, 1, "01", "0", none},                  // exam 2: nobody audited
    };
    for (const Proposal &p : proposals)
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm) VALUES (?, ?, ?, ?, ?)"),
                  {p.ks_id, p.xh, QString::fromLatin1(p.post), QString::fromLatin1(p.sh), p.gzdwdm});
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT ks_id, gzdwdm, gzgwdm, rs_l, rs_n, rs_y_l, rs_y_n FROM v_tjry_tjb "
                                    "ORDER BY ks_id, gzdwdm, gzgwdm")),
              (QStringList{QStringLiteral("1|510100001|01|1|1|1|0"), QStringLiteral("1|510100001|02|1|0|1|0"),
                           QStringLiteral("1|510100002|01|0|1|0|0"), QStringLiteral("2|510100001|01|0|0|0|0")}));
    // The window's sums over the counts are plain numbers.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT rs_l - rs_y_l, rs_n - rs_y_n FROM v_tjry_tjb WHERE ks_id=? AND "
                                    "gzgwdm='01' AND gzdwdm=?"),
                     {1, QString::fromLatin1(u1)}),
              QStringList{QStringLiteral("0|1")});
}

RUVO_DB_TEST_SUITE(SchemaViewTest);

} // namespace
