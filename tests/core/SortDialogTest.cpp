// The sort dialog: its expression, the dialog, and its result on a grid.
#include "core/dialogs/SortExpression.h"
#include "core/AppState.h"
#include "core/base/w_base_logic.h"
#include "core/controls/uo_ddlb.h"
#include "core/dialogs/d_gzry_px.h"
#include "core/dialogs/w_px.h"
#include "platform/MessageService.h"
#include "platform/grid/Grid.h"
#include "tests/core/LoginFixtures.h"

#include <QComboBox>

#include <gtest/gtest.h>

using namespace core::dialogs;

TEST(SortExpression, Table)
{
    // Sort keys refer to these columns by index from 0, and the expression uses the first text,
    // the column name, not the heading.
    const QList<SortColumn> columns{{QStringLiteral("xh"), QStringLiteral("编号")},
                                    {QStringLiteral("xm"), QStringLiteral("姓名")},
                                    {QStringLiteral("gzdwdm"), QStringLiteral("工作单位")}};
    struct Case {
        SortKey first, second;
        const char *expression;
    };
    // Each key is a column index and a flag that is true for ascending; -1 means nothing chosen.
    // {1, true} with {2, false} picks xm and gzdwdm and gives "xm a,gzdwdm d". Index 7 is past the
    // three columns, and the valid second key does not rescue the expression.
    const Case cases[] = {
        {{-1, true}, {-1, true}, ""},               // no first key
        {{-1, true}, {2, false}, ""},               // a second key alone is nothing
        {{1, true}, {-1, true}, "xm a"},
        {{1, false}, {-1, true}, "xm d"},
        {{1, true}, {2, false}, "xm a,gzdwdm d"},
        {{1, true}, {1, false}, "xm a"},            // the same column twice: the first alone
        {{0, false}, {1, true}, "xh d,xm a"},
        {{7, true}, {1, true}, ""},                 // out of range
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortExpression(columns, c.first, c.second), QString::fromLatin1(c.expression))
            << c.first.column << " " << c.second.column;
}

// ---------------------------------------------------------------- the dialog


namespace {

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A text that is not in the list gives index -1, which clears the selection without any complaint,
// so the headings must match exactly.
void pick(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text));
}

struct SortDialogFixture : ::testing::Test {
    SortDialogFixture()
    {
        // The shared state is filled with leftovers of an earlier sort, "old" and 1, so that a
        // test can tell whether opening the dialog clears them. The template name must be set
        // before a w_px is built, since the column lists come from it.
        core::app().reset();
        core::app().yl_data_name = QStringLiteral("d_gzry_px");
        core::app().px_tj = QStringLiteral("old");
        core::app().sx_cg = 1;
    }
    ~SortDialogFixture() override { core::app().reset(); }
    platform::ScriptedMessages messages;
};

} // namespace

TEST_F(SortDialogFixture, OpeningOffersTheTemplateColumnsInOrder)
{
    w_px w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("排序"));
    QStringList headers;
    for (const char *h : {"编号", "姓名", "性别", "身份证号", "开户银行地(市州)分行", "开户银行县(市区)支行或分理处", "银行账号", "工作单位", "手机号码", "聘为考试工作人员", "可聘岗位1", "可聘岗位2", "聘为面试考官", "备注"})
        headers << QString::fromUtf8(h);
    EXPECT_EQ(items(w.ddlb_1), headers);
    EXPECT_EQ(items(w.ddlb_2), headers);
    EXPECT_EQ(w.ddlb_1->currentIndex(), -1);
    EXPECT_EQ(w.ddlb_2->currentIndex(), -1);
    // The second key stays locked until a first one is chosen, as it means nothing alone.
    EXPECT_FALSE(w.ddlb_2->isEnabled());
    EXPECT_EQ(w.ddlb_3->currentText(), QStringLiteral("升序"));
    EXPECT_EQ(w.ddlb_4->currentText(), QStringLiteral("升序"));
    // Opening already discards the former result, so a dialog left without confirming cannot pass
    // on an old expression.
    EXPECT_EQ(core::app().sx_cg, 0);
    EXPECT_TRUE(core::app().px_tj.isEmpty());
}

TEST_F(SortDialogFixture, ConfirmTable)
{
    struct Case {
        const char *first, *firstDir, *second, *secondDir;
        int sx_cg;
        const char *px_tj;
    };
    // An empty text means that the box is left alone. In the fourth case 姓名 is chosen twice with
    // opposite directions, and the first, descending, is the one kept: "xm d".
    const Case cases[] = {
        {"", "升序", "", "升序", 0, ""},
        {"姓名", "升序", "", "升序", 1, "xm a"},
        {"姓名", "升序", "工作单位", "降序", 1, "xm a,gzdwdm d"},
        {"姓名", "降序", "姓名", "升序", 1, "xm d"},
        {"编号", "升序", "备注", "升序", 1, "xh a,bz a"},
    };
    for (const auto &c : cases) {
        // Each case gets a new dialog, because selections and the result would otherwise carry
        // over.
        w_px w;
        if (*c.first) {
            pick(w.ddlb_1, QString::fromUtf8(c.first));
            EXPECT_TRUE(w.ddlb_2->isEnabled()) << "a first key enables the second";
        }
        // ddlb_3 holds the direction of the first key and ddlb_4 that of the second.
        pick(w.ddlb_3, QString::fromUtf8(c.firstDir));
        if (*c.second)
            pick(w.ddlb_2, QString::fromUtf8(c.second));
        pick(w.ddlb_4, QString::fromUtf8(c.secondDir));
        testsupport::press(w.uo_1);
        EXPECT_EQ(core::app().sx_cg, c.sx_cg) << c.first << " " << c.second;
        EXPECT_EQ(core::app().px_tj, QString::fromUtf8(c.px_tj));
        // Confirming without a first key does not count as accepted; sx_cg stays 0 and no message
        // appears.
        EXPECT_EQ(w.result(), c.sx_cg == 1 ? QDialog::Accepted : QDialog::Rejected);
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(SortDialogFixture, CancelAndUnknownTemplate)
{
    {
        w_px w;
        // A key is chosen before cancelling, to show that the selection does not reach the shared
        // state.
        pick(w.ddlb_1, QStringLiteral("姓名"));
        testsupport::press(w.uo_2);
        EXPECT_EQ(core::app().sx_cg, 0);
        EXPECT_TRUE(core::app().px_tj.isEmpty());
    }
    // A template name that is not known leaves the lists empty, and confirming then ends like a
    // choice of nothing.
    core::app().yl_data_name = QStringLiteral("d_nothing");
    w_px w;
    EXPECT_EQ(w.ddlb_1->count(), 0);
    testsupport::press(w.uo_1);
    EXPECT_EQ(core::app().sx_cg, 0);
}

TEST(SortDialogResult, GridTakesItAndTheHeaderToggleStillTurns)
{
    // The grid is built from the template the dialog tests use, so the column names in the
    // expressions exist in it.
    dw::Grid grid(*core::dialogs::d_gzry_px());
    ASSERT_EQ(grid.setSort(QStringLiteral("xm a,gzdwdm d")), 1);
    ASSERT_EQ(grid.setSort(QStringLiteral("xm a")), 1);
    // Clicking the sorted column's heading reverses it, whatever case the
    // dialog wrote.
    EXPECT_EQ(core::toggledSort(QStringLiteral("xm_t"), grid.sortText()), QStringLiteral("xm D"));
}
