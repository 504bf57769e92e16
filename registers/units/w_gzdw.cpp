#include "registers/units/w_gzdw.h"

#include "registers/common/Buttons.h"
#include "registers/common/References.h"
#include "registers/common/Rights.h"
#include "registers/units/UnitRegister.h"

#include "core/base/ListSheetSize.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/GridExport.h"

#include <QHBoxLayout>

namespace registers {

using core::app;

w_gzdw::w_gzdw(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("学校(单位)管理"));
    setDataObject(d_gzdw());
    dw_1->setTitle(grid()->def().title);
    pb_output = picButton(this, "pb_output", QStringLiteral("导出(&O)"), QStringLiteral("导出学校(单位)信息"),
                          QStringLiteral("StepOut!"));
    buttonRow()->insertWidget(buttonRow()->indexOf(cb_5) + 1, pb_output);
    setTabOrder(cb_5, pb_output);
    setTabOrder(pb_output, cb_2);
    connect(pb_output, &core::uo_picbutton::clicked, this, [this] { dw::saveGridAs(*grid(), this); });
}

QSize w_gzdw::sizeHint() const
{
    return core::listSheetSize(w_base::sizeHint(), *dw_1, 20);
}

void w_gzdw::open()
{
    // The query is set before the first read, so a refresh reads the same rows.
    setUnitScope(*grid(), app());
    if (!mayEditUnits(app())) {
        cb_1->setEnabled(false);
        cb_3->setEnabled(false);
        dw_1->setReadOnly(true);
    }
    grid()->retrieve();
}

void w_gzdw::cb_1_clicked()
{
    if (grid()->rowCount() > 0)
        presetNewUnit(*grid(), grid()->rowCount());
}

core::WriteOutcome w_gzdw::writeChanges()
{
    return saveUnits(*grid(), app());
}

} // namespace registers
