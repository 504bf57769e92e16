#include "registers/codes/w_jcsj.h"

#include "registers/codes/CodeTables.h"
#include "registers/common/References.h"
#include "registers/common/Rights.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace registers {

using core::app;

w_jcsj::w_jcsj(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("代码管理"));
    st_1 = new QLabel(QStringLiteral("类型："), this);
    st_1->setObjectName(QStringLiteral("st_1"));
    ddlb_1 = new core::uo_ddlb(this);
    ddlb_1->setObjectName(QStringLiteral("ddlb_1"));
    ddlb_1->tag = QStringLiteral("选择数据类型");
    for (const CodeTable &t : codeTables())
        ddlb_1->addItem(t.entry);

    // The table list on top; the grid with the buttons stacked at its right.
    auto *top = new QHBoxLayout;
    top->addWidget(st_1);
    top->addWidget(ddlb_1);
    top->addStretch(1);
    windowLayout()->removeWidget(dw_1);
    buttonRow()->setDirection(QBoxLayout::TopToBottom);
    auto *middle = new QHBoxLayout;
    middle->addWidget(dw_1, 1);
    moveButtonRow(middle);
    windowLayout()->addLayout(top);
    windowLayout()->addLayout(middle, 1);
    setTabOrder(cb_6, ddlb_1);

    // Each table shown in turn in a list like dw_1, for the room its
    // columns take.
    for (const CodeTable &t : codeTables()) {
        dw::Grid table(t.definition());
        dw::GridView list;
        list.setFont(dw_1->font());
        list.setGrid(&table);
        m_listWidth = std::max(m_listWidth, list.columnsWidth());
        list.setGrid(nullptr);
    }
    showTable(0);
    connect(ddlb_1, &QComboBox::activated, this, &w_jcsj::chooseTable);
}

QSize w_jcsj::sizeHint() const
{
    QSize hint = w_base::sizeHint();
    const int wanted = hint.width() - dw_1->sizeHint().width() + m_listWidth;
    hint.setWidth(std::max(hint.width(), std::min(wanted, 1340)));
    return hint;
}

bool w_jcsj::restricted() const
{
    return !mayEditCodeTables(app());
}

void w_jcsj::showTable(int table)
{
    const CodeTable &t = codeTables()[size_t(table)];
    setDataObject(t.definition());
    dw_1->setTitle(t.title);
    connect(grid(), &dw::Grid::currentRowChanged, this, &w_jcsj::updateDeleteButton);
}

void w_jcsj::open()
{
    ddlb_1->setCurrentIndex(0);
    if (restricted()) {
        cb_1->setEnabled(false);
        cb_3->setEnabled(false);
        dw_1->setReadOnly(true);
    }
    grid()->retrieve();
    updateDeleteButton();
}

void w_jcsj::chooseTable(int index)
{
    const int table = codeTableOf(ddlb_1->itemText(index));
    if (table < 0)
        return;
    showTable(table);
    // A new grid is editable again.
    if (restricted())
        dw_1->setReadOnly(true);
    grid()->retrieve();
    updateDeleteButton();
}

void w_jcsj::updateDeleteButton()
{
    // The fixed posts stay: delete is off while one of them is the current row.
    if (!restricted())
        cb_3->setEnabled(!isFixedPost(*grid(), grid()->currentRow()));
}

// ---------------------------------------------------------------- the lock of the table list

void w_jcsj::cb_1_clicked()
{
    ddlb_1->setEnabled(false);
}

void w_jcsj::cb_3_clicked()
{
    ddlb_1->setEnabled(false);
}

int w_jcsj::dw_1_itemchanged(int, const QString &, const QString &)
{
    ddlb_1->setEnabled(false);
    return 0;
}

// The list opens again only when no change is left unsaved, so that choosing
// another table never drops changes without a question.
void w_jcsj::cb_2_clicked()
{
    if (x_g() != 1)
        ddlb_1->setEnabled(true);
    updateDeleteButton(); // a saved '00' or '01' is a fixed post now
}

void w_jcsj::cb_4_clicked(int)
{
    if (x_g() != 1)
        ddlb_1->setEnabled(true);
    updateDeleteButton();
}

core::WriteOutcome w_jcsj::writeChanges()
{
    return saveCodeTable(*grid(), !restricted());
}

} // namespace registers
