#include "core/base/w_base.h"

#include "core/base/IdleConnection.h"

#include "core/base/GridPrint.h"
#include "core/base/KeyRouting.h"
#include "core/base/SaveGuards.h"
#include "core/base/Sheet.h"
#include "core/base/SheetMenu.h"
#include "core/base/w_base_logic.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace core {

w_base::w_base(QWidget *parent) : QWidget(parent)
{
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));

    dw_1 = new dw::GridView(this);
    dw_1->setObjectName(QStringLiteral("dw_1"));
    dw_1->setTitle(QStringLiteral("none"));
    dw_1->setTitleVisible(true);
    connect(dw_1, &dw::GridView::clicked, this, &w_base::onGridClicked);

    cb_1 = uo_picbutton::make(this, QStringLiteral("cb_1"), "添加(&I)", "添加一条新记录", "tx\\add.jpg");
    cb_3 = uo_picbutton::make(this, QStringLiteral("cb_3"), "删除(&D)", "删除选中的记录", "tx\\del.jpg");
    cb_4 = uo_picbutton::make(this, QStringLiteral("cb_4"), "刷新(&R)", "放弃修改，重新读取记录信息", "tx\\refresh.jpg");
    cb_5 = uo_picbutton::make(this, QStringLiteral("cb_5"), "打印(&P)", "打印报表", "tx\\print.jpg");
    cb_2 = uo_picbutton::make(this, QStringLiteral("cb_2"), "保存(&S)", "保存修改的记录", "tx\\save.jpg");
    cb_2->setEnabled(false);
    cb_6 = uo_picbutton::make(this, QStringLiteral("cb_6"), "关闭(&E)", "关闭本窗口", "tx\\exit.jpg");
    cb_6->cancel = true;
    connect(cb_1, &uo_picbutton::clicked, this, &w_base::onAdd);
    connect(cb_2, &uo_picbutton::clicked, this, &w_base::onSave);
    connect(cb_3, &uo_picbutton::clicked, this, &w_base::onDelete);
    connect(cb_4, &uo_picbutton::clicked, this, &w_base::onRefresh);
    connect(cb_5, &uo_picbutton::clicked, this, &w_base::onPrint);
    connect(cb_6, &uo_picbutton::clicked, this, &w_base::onClose);

    // Left to right: add, delete, refresh, print, then save and close at the right.
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(dw_1, 1);
    m_buttons = new QHBoxLayout;
    for (QWidget *b : {cb_1, cb_3, cb_4, cb_5})
        m_buttons->addWidget(b);
    m_buttons->addStretch(1);
    m_buttons->addWidget(cb_2);
    m_buttons->addWidget(cb_6);
    m_layout->addLayout(m_buttons);

    // Tab order: grid, add, delete, refresh, print, save, close.
    QWidget *order[] = {dw_1, cb_1, cb_3, cb_4, cb_5, cb_2, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

w_base::~w_base()
{
    // The view lets go of the grid before the grid goes.
    dw_1->setGrid(nullptr);
}

void w_base::moveButtonRow(QBoxLayout *layout, int stretch)
{
    m_layout->removeItem(m_buttons);
    layout->addLayout(m_buttons, stretch);
}

void w_base::removeButtonRow()
{
    // The row's items go with it; the buttons stay the window's children.
    delete m_buttons;
    m_buttons = nullptr;
}

void w_base::setDataObject(dw::GridDef definition, db::Sqlca *sqlca)
{
    dw_1->setGrid(nullptr);
    m_grid = std::make_unique<dw::Grid>(std::move(definition));
    m_grid->setTransObject(sqlca ? sqlca : &db::Sqlca::instance());
    m_grid->itemChanged = [this](int row, const QString &column, const QString &data) {
        return onItemChanged(row, column, data);
    };
    dw_1->setGrid(m_grid.get());
    if (m_grid->def().title.isEmpty())
        dw_1->setTitle(QStringLiteral("none"));
}

void w_base::set_x_g(int value)
{
    m_x_g = value;
    if (value == 1)
        cb_2->setEnabled(true);
    else if (value == 0)
        cb_2->setEnabled(false);
}

// The connection the window works on: its grid's, else the application's.
db::Sqlca &w_base::connection() const
{
    return m_grid ? m_grid->sqlca() : db::Sqlca::instance();
}

// ---------------------------------------------------------------- window events

void w_base::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        onOpen();
    }
}

void w_base::onOpen()
{
    // The title at this moment decides; a title set by the extension comes too late.
    changeMenu(this, sheetMenuFor(windowTitle()));
    open();
    endTransactionLeftOpen(connection(), this);
}

int w_base::closequery()
{
    if (m_x_g != 1)
        return 0;
    return platform::askYesNo(app().sys_ts, kCloseQuestion, 1, this) ? 0 : 1;
}

void w_base::closeEvent(QCloseEvent *event)
{
    if (closequery() == 1) {
        event->ignore();
        return;
    }
    // A value still being typed in a cell goes with the window, unaccepted,
    // as when the window is destroyed: it reaches no grid and no check.
    for (dw::GridView *view : findChildren<dw::GridView *>())
        view->dropEdit();
    QWidget::closeEvent(event);
}

void w_base::keyPressEvent(QKeyEvent *event)
{
    if (!routeEnterAsTab(this, event))
        QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- record buttons

void w_base::onAdd()
{
    if (m_grid) {
        const int row = m_grid->insertRow(0);
        m_grid->scrollToRow(row);
        m_grid->setColumn(0);
        dw_1->setFocus();
    }
    set_x_g(1);
    cb_1_clicked();
    endTransactionLeftOpen(connection(), this);
}

void w_base::onSave()
{
    if (m_x_g == 1 && m_grid) {
        // A typed text the column refuses has said so already and stops the
        // save there: the open cell keeps it for mending; nothing was written.
        if (m_grid->acceptText() == 1) {
            const WriteOutcome done = writeChanges();
            if (done.result == WriteResult::Done) {
                // (The save has cleared the change marks once its commit held;
                // after a failure they stay, so that it can be saved again.)
                platform::messageBox(app().sys_ts, kSaved, platform::Icon::Information, platform::Buttons::Ok, 1,
                                     this);
                set_x_g(0);
            } else {
                showWriteFailure(this, m_grid->sqlca(), done);
            }
        }
    }
    cb_2_clicked();
    endTransactionLeftOpen(connection(), this);
}

WriteOutcome w_base::writeChanges()
{
    return saveGrid(*m_grid);
}

void w_base::onDelete()
{
    if (m_grid && m_grid->currentRow() > 0) {
        m_grid->deleteRow(m_grid->currentRow());
        set_x_g(1);
    }
    cb_3_clicked();
    endTransactionLeftOpen(connection(), this);
}

void w_base::onRefresh()
{
    int result = 0;
    if (m_x_g == 1) {
        if (platform::askYesNo(app().sys_ts, kRefreshQuestion, 1, this)) {
            if (m_grid)
                m_grid->retrieve();
            set_x_g(0);
            result = 0;
        } else {
            result = 1;
        }
    } else if (m_grid) {
        m_grid->retrieve();
    }
    cb_4_clicked(result);
    endTransactionLeftOpen(connection(), this);
}

void w_base::onPrint()
{
    if (m_grid)
        printGrid(*m_grid, windowTitle(), this);
    cb_5_clicked();
    endTransactionLeftOpen(connection(), this);
}

void w_base::onClose()
{
    closeWindow(this);
}

// ---------------------------------------------------------------- grid events

int w_base::onItemChanged(int row, const QString &column, const QString &data)
{
    set_x_g(1);
    return dw_1_itemchanged(row, column, data);
}

namespace {
void sortByHeader(dw::Grid *grid, const QString &object)
{
    if (!grid)
        return;
    const QString criteria = toggledSort(object, grid->sortText());
    if (!criteria.isNull()) {
        grid->setSort(criteria);
        grid->sort();
    }
}
} // namespace

void w_base::onGridClicked(int row, const QString &object)
{
    sortByHeader(m_grid.get(), object);
    dw_1_clicked(row, object);
}

void sortByHeaderClicks(dw::GridView *view)
{
    QObject::connect(view, &dw::GridView::clicked, view,
                     [view](int, const QString &object) { sortByHeader(view->grid(), object); });
}

} // namespace core
