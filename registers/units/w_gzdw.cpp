/*
 * Puts the unit register's grid, its save and its rights into a window. The constructor sets up
 * the grid and adds the export button and a hidden notice. After that, open sets the operator's
 * query, locks the editing controls for those without the right, and reads the rows. Saving is
 * left to saveUnits.
 */
#include "registers/units/w_gzdw.h"

#include "registers/common/Buttons.h"
#include "registers/common/References.h"
#include "registers/common/Rights.h"
#include "registers/units/UnitRegister.h"

#include "core/base/Sheet.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/GridExport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace registers {

using core::app;

w_gzdw::w_gzdw(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("学校(单位)管理"));
    // Its list is wider than any screen: the sheet takes the whole area.
    core::opensAtAreaSize(this);
    setDataObject(d_gzdw());
    dw_1->setTitle(grid()->def().title);
    pb_output = picButton(this, "pb_output", QStringLiteral("导出(&O)"), QStringLiteral("导出学校(单位)信息"),
                          QStringLiteral("StepOut!"));
    buttonRow()->insertWidget(buttonRow()->indexOf(cb_5) + 1, pb_output);
    setTabOrder(cb_5, pb_output);
    setTabOrder(pb_output, cb_2);
    connect(pb_output, &core::uo_picbutton::clicked, this, [this] { dw::saveGridAs(*grid(), this); });

    st_dwlx = new QLabel(QStringLiteral("还没有单位类型代码：请先在“基础档案管理”的“代码管理”中添加单位类型代码，再为学校(单位)选择类型。"), this);
    st_dwlx->setObjectName(QStringLiteral("st_dwlx"));
    st_dwlx->setWordWrap(true);
    st_dwlx->setStyleSheet(QStringLiteral("color: #b00000;"));
    st_dwlx->hide();
    windowLayout()->insertWidget(0, st_dwlx);
}

void w_gzdw::showTypeHint()
{
    dw::Grid *types = grid()->getChild(u"dwlxdm");
    // Reading the drop-down's own grid also brings its list of types up to date. The notice shows
    // at a count of exactly 0; a column without a child grid hides it.
    st_dwlx->setVisible(types && types->retrieve() == 0);
}

void w_gzdw::open()
{
    // The query is set before the first read, so a refresh reads the same rows.
    setUnitScope(*grid(), app());
    // This only shapes the window; unitSaveRefusal tests the same right again at the save.
    if (!mayEditUnits(app())) {
        cb_1->setEnabled(false);
        cb_3->setEnabled(false);
        dw_1->setReadOnly(true);
    }
    grid()->retrieve();
    showTypeHint();
}

void w_gzdw::cb_1_clicked()
{
    showTypeHint();
    // Rows count from 1, so rowCount() is the last row; an empty grid has none to preset.
    if (grid()->rowCount() > 0)
        presetNewUnit(*grid(), grid()->rowCount());
}

core::WriteOutcome w_gzdw::writeChanges()
{
    return saveUnits(*grid(), app());
}

} // namespace registers
