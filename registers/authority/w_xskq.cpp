/*
 * Two windows over the grids of AuthorityGrids, both built on w_base: the constructor installs the
 * grid definition and arranges the buttons, open() settles the user's rights and then loads the
 * rows, and writeChanges() hands the grid to saveAuthorityGrid(). The right is thus tested twice,
 * once for what the window offers and again when saving.
 */
#include "registers/authority/w_xskq.h"

#include "registers/authority/AuthorityGrids.h"
#include "registers/common/Rights.h"

#include "core/base/ListSheetSize.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace registers {

using core::app;

// ---------------------------------------------------------------- w_xskq

w_xskq::w_xskq(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("考试管理机构信息"));
    setDataObject(d_xskq());
    dw_1->setTitle(grid()->def().title);
    // The record is edited, never added or deleted.
    cb_1->setVisible(false);
    cb_3->setVisible(false);
}

QSize w_xskq::sizeHint() const
{
    return core::listSheetSize(w_base::sizeHint(), *dw_1, 10);
}

void w_xskq::open()
{
    // Locked before the rows are loaded, so a user without the right is not shown an editable
    // record in between.
    if (!mayEditAuthority(app()))
        dw_1->setReadOnly(true);
    grid()->retrieve();
}

core::WriteOutcome w_xskq::writeChanges()
{
    return saveAuthorityGrid(*grid(), app());
}

// ---------------------------------------------------------------- w_xskq_gly

w_xskq_gly::w_xskq_gly(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("业务科室(或人员)管理"));
    setDataObject(d_xskq_gly());
    dw_1->setTitle(grid()->def().title);
    // The buttons stacked at the grid's right.
    windowLayout()->removeWidget(dw_1);
    // The grid has just left the window's layout, which does not delete it, and now shares a
    // horizontal row with the buttons. The stretch of 1 gives the grid the spare width. It has to
    // be added before moveButtonRow() for the buttons to end up on its right.
    buttonRow()->setDirection(QBoxLayout::TopToBottom);
    auto *row = new QHBoxLayout;
    row->addWidget(dw_1, 1);
    moveButtonRow(row);
    windowLayout()->addLayout(row, 1);
}

QSize w_xskq_gly::sizeHint() const
{
    return core::listSheetSize(w_base::sizeHint(), *dw_1, 10);
}

void w_xskq_gly::open()
{
    if (!mayEditAuthority(app())) {
        dw_1->setReadOnly(true);
        // Unlike in w_xskq, both buttons stay visible here, so they have to be disabled along with
        // the grid.
        cb_1->setEnabled(false);
        cb_3->setEnabled(false);
    }
    grid()->retrieve();
}

core::WriteOutcome w_xskq_gly::writeChanges()
{
    return saveAuthorityGrid(*grid(), app());
}

} // namespace registers
