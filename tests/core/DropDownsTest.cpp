// The shared drop-down definitions show names for codes.
#include "core/dddw/DropDowns.h"
#include "platform/grid/Grid.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace core;

class DropDownsTest : public testsupport::DbTest {};

// Each column but xm holds a code, and its dropDown() names a list, the list's code column and the
// column to show. Codes and names are inserted first, then one staff row is retrieved and its
// shown texts are compared.
TEST_P(DropDownsTest, GridShowsNamesOfCodes)
{
    db().exec(QStringLiteral("INSERT INTO t_dwlx (dwlxdm, dwlx) VALUES ('1', '行政单位'), ('2', '学校')"));
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('510100001', '第一中学', '2'), "
                             "('510100009', '教育局', '1')"));
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('01', '东区分行')"));
    // No ks_id is given; the constant 1 in the query finds this row only because the table numbers
    // its first row 1.
    db().exec(QStringLiteral("INSERT INTO t_ksjh (ksmc, cc) VALUES ('高考', 4)"));
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, gzdwdm, kpgw1, khh_xh) VALUES "
                             "('张三', '2', '510100001', '01', '01')"));
    ASSERT_TRUE(db().commit());

    dw::GridDef d;
    d.name = QStringLiteral("d_test_ry");
    // The staff row has no unit type of its own. It comes through the join: unit 510100001 has
    // type 2, which the list shows as 学校.
    d.select = QStringLiteral("SELECT t_gzry.xm, t_gzry.xbdm, t_gzry.gzdwdm, t_gzry.kpgw1, t_gzry.khh_xh, "
                              "t_gzdw.dwlxdm, 1 AS ks_id FROM t_gzry JOIN t_gzdw ON t_gzdw.gzdwdm = t_gzry.gzdwdm");
    d.columns = {
        dw::text(QStringLiteral("xm"), 16),
        dw::text(QStringLiteral("xbdm"), 1).dropDown(dddw::d_xb_lb(), QStringLiteral("xbdm"), QStringLiteral("dmsm")),
        dw::text(QStringLiteral("gzdwdm"), 9)
            .dropDown(dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")),
        dw::text(QStringLiteral("kpgw1"), 2)
            .dropDown(dddw::d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")),
        dw::text(QStringLiteral("khh_xh"), 2)
            .dropDown(dddw::d_khhdm_lb(), QStringLiteral("khh_xh"), QStringLiteral("khh_mc")),
        dw::text(QStringLiteral("dwlxdm"), 1)
            .dropDown(dddw::d_dwlx_lb(), QStringLiteral("dwlxdm"), QStringLiteral("dwlx")),
        dw::number(QStringLiteral("ks_id")).dropDown(dddw::d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc")),
    };
    dw::Grid grid(d);
    grid.setTransObject(&sqlca());
    ASSERT_EQ(grid.retrieve(), 1);
    // Rows of the grid count from 1, and the column is looked up by name, so the order of the
    // column definitions does not matter.
    auto shown = [&](const char *column) { return grid.displayText(1, grid.columnIndex(QString::fromLatin1(column))); };
    EXPECT_EQ(shown("xbdm"), QStringLiteral("女"));
    EXPECT_EQ(shown("gzdwdm"), QStringLiteral("第一中学"));
    EXPECT_EQ(shown("kpgw1"), QStringLiteral("监考员"));
    EXPECT_EQ(shown("khh_xh"), QStringLiteral("东区分行"));
    EXPECT_EQ(shown("dwlxdm"), QStringLiteral("学校"));
    EXPECT_EQ(shown("ks_id"), QStringLiteral("高考"));
    // The unit list comes by unit type, then code.
    dw::Grid *units = grid.getChild(u"gzdwdm");
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->rowCount(), 2);
    // Unit 510100009 has the higher code and was inserted last, yet leads because its type 1 sorts
    // before type 2.
    EXPECT_EQ(units->itemText(1, u"gzdwdm"), QStringLiteral("510100009"));
}

RUVO_DB_TEST_SUITE(DropDownsTest);
