/*
 * Runs the common part of a window that works on one tax month: the year field, the month list,
 * the tick buttons and the notice laid over the list during printing. A finished year edit or a
 * picked month goes through checkedMonth() into m_loaded, and showMonth() then fills the lists.
 * Printing reads m_loaded, not the input fields, so it needs a month accepted earlier.
 */
#include "fees/tax/TaxMonthWindow.h"

#include "fees/tax/InvoiceRoster.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/AppClock.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/GridView.h"
#include "platform/TextLimit.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace fees {

TaxMonthWindow::TaxMonthWindow(const QString &yearLabel, const QString &monthLabel, QWidget *parent)
    : w_base(parent)
{
    const QString font = QStringLiteral("Arial");
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), yearLabel, font, 12);
    sle_nd = new QLineEdit(this);
    sle_nd->setObjectName(QStringLiteral("sle_nd"));
    platform::limitCharacters(sle_nd, 4);
    sle_nd->setMaximumWidth(80);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), monthLabel, font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QString(), 6);
    // Two digits with a leading zero, so 3 becomes "03": the form TaxMonth::month holds and the
    // length checkedMonth() tests for.
    for (int m = 1; m <= 12; ++m)
        ddlb_1->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    // Adding items to an empty combo box selects the first one; without this reset "01" would pass
    // for a choice the user never made.
    ddlb_1->setCurrentIndex(-1);
    uo_6 = core::uo_picbutton::make(this, QStringLiteral("uo_6"), QStringLiteral("全选"), QString());
    uo_7 = core::uo_picbutton::make(this, QStringLiteral("uo_7"), QStringLiteral("取消"), QString());
    st_zp = new QLabel(ImageNotice, this);
    st_zp->setObjectName(QStringLiteral("st_zp"));
    st_zp->setAlignment(Qt::AlignCenter);
    st_zp->setStyleSheet(QStringLiteral("background: white; font-size: 16pt;"));
    st_zp->setVisible(false);

    // The inherited record buttons give way to the window's own; close stays.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5, cb_6})
        b->setVisible(b == cb_6);

    // textEdited fires for typing but not for setText(), so the year preset by openMonthWindow()
    // does not count as an edit. editingFinished also comes when the field merely loses focus; the
    // flag keeps that from reloading the month.
    connect(sle_nd, &QLineEdit::textEdited, this, [this] { m_yearEdited = true; });
    connect(sle_nd, &QLineEdit::editingFinished, this, [this] {
        if (!m_yearEdited)
            return;
        m_yearEdited = false;
        // The month's lists follow once the edit's own event is over.
        QTimer::singleShot(0, this, &TaxMonthWindow::chooseMonth);
    });
    connect(ddlb_1, &QComboBox::activated, this, &TaxMonthWindow::chooseMonth);
    connect(uo_6, &core::uo_picbutton::clicked, this, [this] { tickAll(true); });
    connect(uo_7, &core::uo_picbutton::clicked, this, [this] { tickAll(false); });
}

// Widens the hint by what the columns need beyond the view's own hint, up to 1340, and never below
// the base width. With a base of 900, a view hint of 600 and columns of 800 it gives 1100; columns
// of 1200 would want 1500 and get 1340.
QSize TaxMonthWindow::sizeHint() const
{
    QSize hint = w_base::sizeHint();
    if (const auto *view = qobject_cast<const dw::GridView *>(monthView())) {
        const int wanted = hint.width() - view->sizeHint().width() + view->columnsWidth();
        hint.setWidth(std::max(hint.width(), std::min(wanted, 1340)));
    }
    return hint;
}

// The caller owns the list, which works on the same connection as the window's own grid.
std::unique_ptr<dw::Grid> TaxMonthWindow::makeList(dw::GridDef def) const
{
    auto list = std::make_unique<dw::Grid>(std::move(def));
    list->setTransObject(&grid()->sqlca());
    return list;
}

void TaxMonthWindow::note(const QString &text, bool stop)
{
    platform::messageBox(core::app().sys_ts, text, stop ? platform::Icon::StopSign : platform::Icon::Information,
                         platform::Buttons::Ok, 1, this);
}

bool TaxMonthWindow::openMonthWindow()
{
    if (!allowed()) {
        core::closeLater(this);
        return false;
    }
    sle_nd->setText(QString::number(platform::AppClock::today().year()));
    return true;
}

// The year is checked first, and the focus goes to the field at fault. "202 " is refused, as only
// three characters remain after trimming.
std::optional<TaxMonth> TaxMonthWindow::checkedMonth()
{
    const auto year = taxYear(sle_nd->text());
    if (!year) {
        note(BadYear);
        sle_nd->setFocus();
        return std::nullopt;
    }
    if (ddlb_1->currentText().size() < 2) {
        note(NoMonth);
        ddlb_1->setFocus();
        return std::nullopt;
    }
    return TaxMonth{*year, ddlb_1->currentText()};
}

// A refused entry leaves m_loaded at the month accepted before.
void TaxMonthWindow::chooseMonth()
{
    const auto month = checkedMonth();
    if (!month)
        return;
    m_loaded = month;
    showMonth();
}

bool TaxMonthWindow::allowed()
{
    if (mayHandleTax())
        return true;
    note(NoTaxRight, true);
    return false;
}

void TaxMonthWindow::failAndClose()
{
    // A busy month leaves the window open to try again.
    db::Sqlca &sqlca = grid()->sqlca();
    core::showDbFailure(this, sqlca);
    if (!db::isExamBusy(sqlca))
        core::closeLater(this);
}

// Grid rows count from 1. Only the tick column kp of the list changes; nothing is saved here.
void TaxMonthWindow::tickAll(bool on)
{
    dw::Grid &list = monthList();
    for (int r = 1; r <= list.rowCount(); ++r)
        list.setItem(r, u"kp", QVariant(on ? QStringLiteral("1") : QStringLiteral("0")));
}

void TaxMonthWindow::printRoster(dw::Grid &roster, const QString &excludedUnit)
{
    if (!m_loaded)
        return;
    printInvoiceRoster(this, monthList(), roster, RosterScope{*m_loaded, excludedUnit},
                       [this](bool running, const QString &notice) {
                           // An empty notice keeps the text shown last.
                           if (!notice.isEmpty())
                               st_zp->setText(notice);
                           QWidget *view = monthView();
                           // The label is a child of the window, so the view's corner is mapped to
                           // window coordinates; a view of 800 by 500 gets a label of 720 by 420.
                           st_zp->setGeometry(QRect(view->mapTo(this, QPoint(0, 0)), view->size())
                                                  .adjusted(40, 40, -40, -40));
                           st_zp->setVisible(running);
                           st_zp->raise();
                       });
}

} // namespace fees
