#include "core/base/Sheet.h"

#include <QGuiApplication>
#include <algorithm>
#include <QKeyEvent>
#include <QScreen>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace core {

namespace {

const char *const PageName = "sheet_page";
const char *const AreaSize = "ruvo_opens_at_area_size";

// The scroller over a window's page: as large as the page would like to be,
// and no stop of the keys: the presses the controls leave go on to the
// window (Enter and the arrows move the focus there).
class PageScroller : public QScrollArea {
public:
    explicit PageScroller(QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("sheet_scroller"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        const QWidget *page = widget();
        return page ? page->sizeHint().expandedTo(page->minimumSizeHint()) : QScrollArea::sizeHint();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override { event->ignore(); }
};

} // namespace

bool closeWindow(QWidget *window)
{
    if (!window)
        return true;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()); sub && sub->widget() == window)
        return sub->close();
    return window->close();
}

void scrollWhenShort(QWidget *window)
{
    QLayout *layout = window ? window->layout() : nullptr;
    if (!layout || sheetPage(window))
        return;
    const QList<QWidget *> controls = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    auto *scroller = new PageScroller(window);
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(PageName));
    // The page takes the window's layout and the controls in it ...
    page->setLayout(layout);
    // ... and the controls the window places itself, at their places.
    for (QWidget *c : controls) {
        if (c->isWindow() || c->parentWidget() != window)
            continue;
        const bool shown = !c->isHidden();
        const QRect at = c->geometry();
        c->setParent(page);
        c->setGeometry(at);
        if (shown)
            c->show();
    }
    scroller->setWidget(page);
    auto *frame = new QVBoxLayout(window);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(scroller);
}

QWidget *sheetPage(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (auto *scroller : window->findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly))
        if (scroller->widget() && scroller->widget()->objectName() == QLatin1String(PageName))
            return scroller->widget();
    return nullptr;
}

void fitToScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The title bar and borders the window system adds.
    constexpr int FrameWidth = 16, FrameHeight = 40;
    const QRect room = screen->availableGeometry();
    const QSize most(room.width() - FrameWidth, room.height() - FrameHeight);
    const QSize own = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    if (own.width() <= most.width() && own.height() <= most.height())
        return;
    scrollWhenShort(window);
    window->resize(own.boundedTo(most));
}

void keepOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || !window->isWindow())
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    QPoint at = frame.topLeft();
    // The right and bottom edges first, then the left and top: a window
    // larger than the room keeps its title bar on the screen.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - frame.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - frame.height())));
    if (at != frame.topLeft())
        window->move(window->pos() + (at - frame.topLeft()));
}

void opensAtAreaSize(QWidget *window)
{
    window->setProperty(AreaSize, true);
}

QMdiSubWindow *openSheet(QMdiArea *area, QWidget *window)
{
    scrollWhenShort(window);
    QMdiSubWindow *sub = area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // At the window's own size, within the area: the page scrolls where
    // the area is the smaller.
    const QSize room = area->viewport()->size();
    const QSize own = window->property(AreaSize).toBool() ? room : sub->sizeHint();
    sub->resize(std::min(own.width(), room.width()), std::min(own.height(), room.height()));
    window->show();
    area->setActiveSubWindow(sub);
    return sub;
}

} // namespace core
