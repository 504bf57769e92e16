/*
 * Runs the main window: an MDI area for the sheets, a menu that depends on the user's role, and a
 * status bar in three parts. The constructor builds the widgets with a placeholder menu; openEvent
 * then loads what depends on the login and the server and puts the real menu in place. The status
 * bar signals back when its size changes or a part needs refreshing, and the frame answers with
 * edges, texts and icons. Menu hovering is forwarded to the bar as help for its first part.
 */
#include "core/frame/w_main.h"

#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/controls/Pictures.h"
#include "core/controls/u_statusbar.h"
#include "core/frame/FrameStart.h"
#include "platform/db/Sqlca.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace core::frame {

namespace {

// A function-local static exists from its first use, so a builder can be registered during
// start-up regardless of initialisation order.
MenuBuilder &builder()
{
    static MenuBuilder b;
    return b;
}

// The QPointer turns null by itself when the frame is deleted, so instance() does not return a
// dangling frame.
QPointer<w_main> &current()
{
    static QPointer<w_main> frame;
    return frame;
}

} // namespace

void setMenuBuilder(MenuBuilder b)
{
    builder() = std::move(b);
}

void standInMenu(QMainWindow &frame, RoleMenu role)
{
    QMenuBar *bar = frame.menuBar();
    // Clearing first keeps menus from piling up when the role menu is applied again.
    bar->clear();
    QMenu *menu = bar->addMenu(roleMenuName(role));
    menu->setObjectName(roleMenuName(role));
    menu->setEnabled(false);
}

QString creditText()
{
    return QStringLiteral("星衡考试工作人员管理系统  技术支持：请见《操作手册》");
}

QString toolbarTitle()
{
    return app().sys_ts + QStringLiteral(" 工具栏");
}

QStringList toolbarPopupTexts()
{
    return QStringLiteral("左边,顶端,右边,底端,浮动,显示文本,显示提示").split(u',');
}

w_main::w_main(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("w_main"));
    setWindowTitle(QStringLiteral("朗途 V1.0"));
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));
    resize(1100, 700);

    mdi_1 = new QMdiArea(this);
    mdi_1->setObjectName(QStringLiteral("mdi_1"));
    mdi_1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_1);

    uo_statusbar = new u_statusbar(this);
    uo_statusbar->setObjectName(QStringLiteral("uo_statusbar"));
    setStatusBar(uo_statusbar);
    uo_statusbar->constructor();
    uo_statusbar->is_idletext = creditText();
    // The order matters: refreshStatusPart takes index 0 for the user, 1 for the server and 2 for
    // the credit line.
    uo_statusbar->il_hicons = {qint32(u_statusbar::of_loadicon(QStringLiteral("tx\\zy.ico"))),
                               qint32(u_statusbar::of_loadicon(QStringLiteral("tx\\server.ico"))),
                               qint32(u_statusbar::of_loadicon(QStringLiteral("tx\\tnsoft.ico")))};
    connect(uo_statusbar, &u_statusbar::sized, this, [this](int width, int) { layOutStatusBar(width); });
    connect(uo_statusbar, &u_statusbar::refreshPart, this, &w_main::refreshStatusPart);
    // Gives the parts their edges once now, without waiting for the first size signal.
    layOutStatusBar(uo_statusbar->width());

    standInMenu(*this, m_role);
}

w_main::~w_main() = default;

w_main *w_main::instance()
{
    return current();
}

// The finance right must be read before applyRoleMenu, because the role depends on it. A database
// error is shown but does not stop the opening; the steps after it still run. The status bar is
// refreshed last.
void w_main::openEvent()
{
    current() = this;
    uo_statusbar->of_settext(0, 0, idleText());
    setWindowTitle(app().sys_ts);
    auto &sqlca = db::Sqlca::instance();
    if (!syncClockToServer(sqlca))
        sqlca.showError(this);
    if (!readFinanceRight(sqlca))
        sqlca.showError(this);
    applyRoleMenu();
    uo_statusbar->ue_refresh();
}

void w_main::applyRoleMenu()
{
    m_role = core::roleMenu();
    if (builder())
        builder()(*this, m_role);
    else
        standInMenu(*this, m_role);
    // Needed after each build, since new menus are not yet connected to the status bar.
    followMenus();
}

void w_main::followMenus()
{
    // The property marks a menu that is already connected. Without it, a menu that survives a
    // rebuild would report each hover twice.
    auto watch = [this](QMenu *menu) {
        if (menu->property("ruvo_followed").toBool())
            return;
        menu->setProperty("ruvo_followed", true);
        connect(menu, &QMenu::hovered, this,
                [this, menu](QAction *item) { uo_statusbar->ue_menuselect(item, 0, menu); });
        connect(menu, &QMenu::aboutToHide, this, [this] { uo_statusbar->ue_menuselect(nullptr, 0, nullptr); });
    };
    // findChildren searches recursively, so submenus below the bar's menus are found as well.
    for (QMenu *menu : menuBar()->findChildren<QMenu *>())
        watch(menu);
}

void w_main::layOutStatusBar(int width)
{
    // A part holds its icon, the gaps around it and its whole text.
    const QFontMetrics fm(uo_statusbar->font());
    const auto needs = [&fm](const QString &text) { return fm.horizontalAdvance(text) + 16 + 16; };
    const auto edges = statusPartEdges(width, needs(userPartText()), needs(serverPartText()));
    uo_statusbar->of_setparts({edges[0], edges[1], edges[2]});
}

void w_main::refreshStatusPart(int part)
{
    QString text;
    qint32 icon = 0;
    const auto &icons = uo_statusbar->il_hicons;
    switch (part) {
    // The first part keeps the text it already has, such as menu help, and falls back to the
    // credit line with its icon when that text is empty.
    case 0:
        text = uo_statusbar->of_gettext(0);
        if (text.isEmpty()) {
            text = creditText();
            icon = icons.value(2);
        }
        break;
    case 1:
        text = userPartText();
        icon = icons.value(0);
        break;
    case 2:
        text = serverPartText();
        icon = icons.value(1);
        break;
    default:
        break;
    }
    uo_statusbar->of_settext(qint16(part), 0, text);
    // The value 0 stands for no icon, as when the first part shows a help text.
    if (icon >= 1)
        uo_statusbar->of_seticon(qint16(part), icon);
}

QWidget *w_main::openSheet(QWidget *sheet)
{
    core::openSheet(mdi_1, sheet);
    return sheet;
}

QList<QWidget *> w_main::sheets() const
{
    QList<QWidget *> out;
    // A sub-window without an inner widget is skipped, so the list holds no null pointers.
    for (QMdiSubWindow *sub : mdi_1->subWindowList())
        if (sub->widget())
            out << sub->widget();
    return out;
}

bool w_main::event(QEvent *e)
{
    // The first status-bar part follows the menus through ue_menuselect, not
    // Qt's status tips.
    if (e->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(e);
}

void w_main::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    uo_statusbar->ue_refresh();
}

void w_main::closeEvent(QCloseEvent *e)
{
    // The sheets close first; one that refuses (unsaved changes) keeps the frame open.
    mdi_1->closeAllSubWindows();
    if (!mdi_1->subWindowList().isEmpty()) {
        // Sheets that did close before the refusal stay closed; only the frame and the remaining
        // ones are kept.
        e->ignore();
        return;
    }
    e->accept();
}

w_main *openMainFrame()
{
    auto *frame = new w_main;
    // Qt deletes the frame once a close is accepted, so callers must not delete it or keep the
    // pointer beyond that.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // Runs before the window is shown, so title and role menu are in place when it appears.
    frame->openEvent();
    frame->showMaximized();
    return frame;
}

} // namespace core::frame
