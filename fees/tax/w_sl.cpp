/*
 * Edits the rate table in the base window's frame, cut down to saving and closing. openModal()
 * shows the dialog and waits in its own event loop until it is destroyed; open() reads the rates
 * only for an operator with the tax right, and writeChanges() hands the edited grid to
 * saveTaxRates.
 */
#include "fees/tax/w_sl.h"

#include "fees/tax/TaxLists.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"

#include <QEventLoop>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace fees {

w_sl::w_sl(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("设置各项税费代扣标准"));
    setDataObject(d_sl());
    dw_1->setTitle(QStringLiteral("税费代扣明细表"));
    dw_1->setTitleVisible(true);
    st_1 = new QLabel(QStringLiteral("计算公式：（劳务费－免税金额）×税率＝应扣金额"), this);
    st_1->setObjectName(QStringLiteral("st_1"));
    st_1->setStyleSheet(QStringLiteral("color: red;"));
    windowLayout()->insertWidget(1, st_1);
    // Refresh, print, save and close in one row; no adding or deleting.
    for (QWidget *b : {static_cast<QWidget *>(cb_1), static_cast<QWidget *>(cb_3), static_cast<QWidget *>(cb_2),
                       static_cast<QWidget *>(cb_6)}) {
        buttonRow()->removeWidget(b);
    }
    // Leaving the layout does not hide a button, since it remains a child of the window.
    cb_1->setVisible(false);
    cb_3->setVisible(false);
    buttonRow()->addWidget(cb_2);
    buttonRow()->addWidget(cb_6);
    // Wide enough for every column of the five rates.
    const QMargins m = windowLayout()->contentsMargins();
    // At least 620 wide: columns of 700 with margins of 9 each side give 718.
    resize(std::max(620, dw_1->columnsWidth() + m.left() + m.right()), 360);
}

void w_sl::openModal(QWidget *parent)
{
    QPointer<w_sl> dialog = new w_sl(parent);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QEventLoop loop;
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    // If the dialog were already gone after show(), its destroyed signal would have passed and the
    // loop would never quit.
    if (dialog)
        loop.exec();
}

void w_sl::open()
{
    if (!mayHandleTax()) {
        core::refuseAndClose(this, NoTaxRight);
        return;
    }
    grid()->retrieve();
}

core::WriteOutcome w_sl::writeChanges()
{
    return saveTaxRates(*grid());
}

} // namespace fees
