// The print buttons of the register windows print their grids whole: every
// shown cell filled to the column's size (names read through the drop-downs
// as long as their lists hold them, masks with the widest digit), through the
// layout check.
#include "registers/blacklist/Blacklist.h"
#include "registers/plans/PlanRegister.h"
#include "registers/sites/SiteGrid.h"
#include "registers/staff/StaffGrid.h"
#include "registers/units/UnitRegister.h"

#include "tests/support/PaperRows.h"
#include "platform/grid/Grid.h"
#include "platform/report/PrintGrid.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// A text of `n` ideographs, told apart by the last one.
QString ideographs(int n, int i)
{
    QString s;
    for (int k = 0; k < n - 1; ++k)
        s += QChar(char16_t(0x6E56 + k % 40));
    return s + QChar(char16_t(0x4E00 + i % 100));
}

// A value at the limit of the column (its size; 0: 40 characters; numbers
// of 9 digits for a key, of 4 for counts).
dw::Value widest(const dw::ColumnDef &c, int i)
{
    const int size = c.size > 0 ? c.size : 40;
    switch (c.type) {
    case dw::ColumnType::Long:
        return dw::Value::integer(c.isKey ? 999999999 : 9999);
    case dw::ColumnType::Decimal:
        return dw::Value::decimal(db::Decimal::fromRaw(99999999999LL));
    case dw::ColumnType::Real:
        return dw::Value::real(9999999.99);
    case dw::ColumnType::Date:
    case dw::ColumnType::DateTime:
        return dw::Value::dateTime(QDateTime(QDate(2024, 12, 28), QTime(23, 59, 59)));
    case dw::ColumnType::String:
        break;
    }
    if (c.edit.kind == dw::EditKind::CheckBox)
        return dw::Value::string(c.edit.onValue);
    if (!c.edit.codes.empty())
        return dw::Value::string(c.edit.codes.front().code);
    if (c.edit.kind == dw::EditKind::DropDownGrid)
        return dw::Value::string(QString(size, QLatin1Char('1')));
    if (c.edit.kind == dw::EditKind::Mask)
        return dw::Value::string(QString(size, papertest::widestDigit()));
    return dw::Value::string(ideographs(size, i));
}

class RegisterGridPrint : public papertest::PaperTest {};

TEST_F(RegisterGridPrint, EveryCellPrintsWhole)
{
    const std::pair<const char *, dw::GridDef> grids[] = {
        {"units (w_gzdw)", registers::d_gzdw()},      {"staff (w_gzry)", registers::d_gzry_yh()},
        {"blacklist (w_hmd)", registers::d_hmd()},    {"exam plans (w_ksjh)", registers::d_ksjh()},
        {"exam sites (w_kcsz)", registers::d_kskc()},
    };
    for (const auto &[what, def] : grids) {
        SCOPED_TRACE(what);
        dw::Grid grid(def);
        // Each drop-down's list names its code with a name at its length.
        for (const dw::ColumnDef &c : def.columns) {
            if (c.edit.kind != dw::EditKind::DropDownGrid || !c.isVisible)
                continue;
            dw::Grid *list = grid.getChild(c.name);
            ASSERT_NE(list, nullptr);
            const int row = list->insertRow(0);
            const dw::ColumnDef *shown = list->def().column(c.edit.displayColumn);
            ASSERT_NE(shown, nullptr) << c.name.toStdString();
            list->setItem(row, c.edit.dataColumn, widest(c, 0));
            list->setItem(row, c.edit.displayColumn, dw::Value::string(ideographs(shown->size > 0 ? shown->size : 50, 0)));
        }
        for (int i = 0; i < 30; ++i) {
            const int row = grid.insertRow(0);
            for (int k = 0; k < int(def.columns.size()); ++k)
                if (def.columns[size_t(k)].isVisible)
                    grid.setItem(row, k, widest(def.columns[size_t(k)], i));
        }
        grid.setRow(1);
        const rpt::Report r = rpt::gridReport(grid);
        const std::string faults = papertest::faultsOf(r);
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

} // namespace
