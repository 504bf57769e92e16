// 添加 in the register windows opens the new row's first cell for typing
// and says nothing: an editor the user has not typed into holds no edit, so
// its empty text is not checked against the column's rule, and 保存 stays
// enabled.
#include "WindowFixture.h"

#include "registers/codes/w_jcsj.h"
#include "registers/plans/w_ksjh.h"
#include "registers/units/w_gzdw.h"

#include "registers/plans/PlanRegister.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

using namespace regtest;

namespace {

class AddWindowsTest : public WindowTest {
protected:
    template <class W> void addSaysNothing()
    {
        auto *w = openWindow<W>();
        const int before = w->grid()->rowCount();
        messages.clear();
        press(w->cb_1);
        QApplication::processEvents();
        EXPECT_EQ(w->grid()->rowCount(), before + 1);
        EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(w->cb_2->isEnabled());
        // Taking the open editor's text (a save, a row change) finds nothing typed.
        EXPECT_EQ(w->grid()->acceptText(), 1);
        EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('\n')).toStdString();
        w->close();
    }
};

TEST_P(AddWindowsTest, AddingARowSaysNothingBeforeAnythingIsTyped)
{
    login(Role::Administrator);
    {
        SCOPED_TRACE("exam plans");
        addSaysNothing<registers::w_ksjh>();
    }
    {
        SCOPED_TRACE("units");
        addSaysNothing<registers::w_gzdw>();
    }
    {
        SCOPED_TRACE("code tables");
        addSaysNothing<registers::w_jcsj>();
    }
}

// A blank exam name typed into the open cell is refused once as it is
// typed and once on 保存, which then stops: no second check says it again.
TEST_P(AddWindowsTest, ABlankPlanNameIsSaidOncePerAction)
{
    login(Role::Authority);
    auto *w = openWindow<registers::w_ksjh>();
    press(w->uo_3);
    QApplication::processEvents();
    const int ksmc = w->grid()->columnIndex(u"ksmc");
    w->grid()->setColumn(ksmc);
    w->dw_1->table()->edit(w->dw_1->table()->model()->index(0, ksmc));
    auto *line = qobject_cast<QLineEdit *>(w->dw_1->openEditor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("   "));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(texts(), QStringList{registers::PlanNameMessage});
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksjh")).toInt(), 0);
}

RUVO_DB_TEST_SUITE(AddWindowsTest);

} // namespace
