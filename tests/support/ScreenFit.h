#pragma once
// Checks that a window shows its usual content whole on the smallest screen
// the client is used on (1366×768):
//
//   testsupport::SheetArea area;
//   QMdiSubWindow *sheet = area.open(w);          // opened as the frame opens a sheet
//   EXPECT_TRUE(area.holds(sheet));               // its initial size fits the area
//   EXPECT_TRUE(testsupport::showsWhole(*w->dw_1, u"ks2", QStringLiteral("640.16 ")));
//   EXPECT_TRUE(testsupport::showsCaption(w->uo_1));
//   area.save("w_kgs");                           // a picture, when RUVO_TEST_SHOTS names a folder
#include "core/base/Sheet.h"
#include "core/controls/uo_picbutton.h"
#include "platform/grid/GridView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QDir>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTableView>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Names at the limits of their columns, for what a window shows of them:
// t_gzdw.gzdwmc holds 50 characters (𠮷 counts one), t_dwlx.dwlx 20.
inline const QString LongestUnit =
    QStringLiteral("湖南省长沙市开福区湖南师范大学附属中学博才实验中学𠮷洪山校区初中部暨国际部教育教学研究中心办公室二三");
inline const QString LongestUnitType = QStringLiteral("中等职业学校暨普通高中𠮷特色实验学校分部");

// The sheet area of the client's frame maximised on a 1366×768 screen: the
// window's title bar, the menu bar, the tool bar with texts under its icons
// and the status bar take the rest. At a display scale above 100 % the same
// screen gives the area fewer pixels of the windows' own size (at 150 %,
// two thirds of them), their texts keeping theirs.
class SheetArea {
public:
    static constexpr int Width = 1366, Height = 620;

    explicit SheetArea(double scale = 1.0)
    {
        m_area.resize(int(Width / scale), int(Height / scale));
        m_area.show();
    }

    QMdiArea &area() { return m_area; }

    // Opens `sheet` in the area as the frame does: at its own initial size.
    QMdiSubWindow *open(QWidget *sheet)
    {
        QMdiSubWindow *sub = core::openSheet(&m_area, sheet);
        QApplication::processEvents();
        return sub;
    }

    // The sheet lies inside the area, whole, and shows its controls without
    // scrolling: no smaller than its layout needs.
    bool holds(const QMdiSubWindow *sub) const
    {
        const QWidget *sheet = sub->widget();
        const QWidget *page = core::sheetPage(sheet);
        const QWidget *shown = page ? page->parentWidget() : sheet; // the scroller's viewport
        const QSize need = page ? page->minimumSizeHint() : sheet->minimumSizeHint();
        return QRect(QPoint(0, 0), m_area.viewport()->size()).contains(sub->geometry()) &&
               shown->width() >= need.width() && shown->height() >= need.height();
    }

    // The sheet takes the whole area, as a window that wants all the room
    // for its lists opens.
    bool fills(const QMdiSubWindow *sub) const { return sub->geometry() == QRect(QPoint(0, 0), m_area.viewport()->size()); }

    // Where an open sheet is not whole: outside the area ("outside the area:
    // WxH") or its first control shown smaller than its text needs
    // (firstShrunkControl()); empty when it is whole.
    std::string fault(const QMdiSubWindow *sub) const;

    // Opens each window in turn, expects it whole (fault() empty), saves its
    // picture as its name and `suffix`, and closes it.
    using Windows = std::vector<std::pair<const char *, std::function<QWidget *()>>>;
    void expectEachWhole(const Windows &windows, const QString &suffix);

    // Saves a picture of the area under `name`.png in the folder named by
    // RUVO_TEST_SHOTS, when it names one: for looking at, never compared.
    void save(const QString &name) { savePicture(m_area, name); }

    static void savePicture(QWidget &widget, const QString &name)
    {
        const QString dir = qEnvironmentVariable("RUVO_TEST_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QApplication::processEvents();
        widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

private:
    QMdiArea m_area;
};

// The first button or label of `sheet` shown (on the current page of its
// tabs) lower than its text needs, narrower than its whole text, or cut by a
// widget it lies in, as "name: fault"; empty when each shows whole. A sheet's
// scrolling page counts whole: what it scrolls out of sight is not cut.
inline QString firstShrunkControl(const QWidget *sheet)
{
    const QWidget *root = core::sheetPage(sheet);
    if (!root)
        root = sheet;
    const auto inner = [root](const QWidget *w) {
        // The parts of compound controls are theirs to place.
        for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<const core::uo_picbutton *>(p) || qobject_cast<const QAbstractItemView *>(p) ||
                qobject_cast<const QTabBar *>(p) || qobject_cast<const QComboBox *>(p) ||
                qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QScrollBar *>(p) ||
                qobject_cast<const QLineEdit *>(p))
                return true;
        return false;
    };
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<const QLabel *>(w);
        const bool button = qobject_cast<const core::uo_picbutton *>(w) || qobject_cast<const QAbstractButton *>(w);
        if ((!button && !(label && !label->text().isEmpty())) || !w->isVisibleTo(root) || inner(w))
            continue;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        // A picture button's own hint holds its design size; its caption needs less.
        const auto *picture = qobject_cast<const core::uo_picbutton *>(w);
        // A label of a height its window fixed (values placed on its blanks)
        // needs its lines.
        const bool fixed = label && w->minimumHeight() == w->maximumHeight();
        const int needHeight = picture ? picture->pb_1()->sizeHint().height()
                               : fixed ? w->fontMetrics().height() * int(label->text().count(u'\n') + 1)
                               : w->hasHeightForWidth() ? w->heightForWidth(w->width())
                                                        : w->sizeHint().height();
        if (w->height() < needHeight)
            return name + QStringLiteral(": %1 high of %2").arg(w->height()).arg(needHeight);
        const QLabel *icon = picture ? picture->p_1() : nullptr;
        const int needWidth = picture ? picture->pb_1()->sizeHint().width() +
                                            (icon->isVisibleTo(picture) ? icon->width() * 3 / 2 + 4 : 0)
                              : label && label->wordWrap() ? 0
                                                           : w->minimumSizeHint().width();
        if (w->width() < needWidth)
            return name + QStringLiteral(": %1 wide of %2").arg(w->width()).arg(needWidth);
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (!QRect(QPoint(0, 0), p->size()).contains(QRect(w->mapTo(p, QPoint(0, 0)), w->size())))
                return name + QStringLiteral(": cut by ") + p->objectName();
            if (p == root)
                break;
        }
    }
    return {};
}

// The pixels a cell needs to show `text` whole in the grid's cell font.
inline int neededCellWidth(const dw::GridView &view, const QString &text)
{
    const QTableView *t = view.table();
    const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    return t->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// The column `column` of the grid shown is wide enough for `text`.
inline bool showsWhole(const dw::GridView &view, const QString &column, const QString &text)
{
    const int field = view.grid()->columnIndex(column);
    if (field < 0 || view.table()->isColumnHidden(field))
        return false;
    return view.table()->horizontalHeader()->sectionSize(field) >= neededCellWidth(view, text);
}

// The first cell of the grid shown whose text its column cuts, as
// "column: text"; empty when every cell shows whole.
inline QString firstCutCell(const dw::GridView &view)
{
    const QAbstractItemModel *model = view.table()->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view.table()->isColumnHidden(c))
            continue;
        const int width = view.table()->horizontalHeader()->sectionSize(c);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            if (width < neededCellWidth(view, text))
                return view.grid()->fieldName(c) + QStringLiteral(": ") + text;
        }
    }
    return {};
}

// A cut cell of the grid shown (as firstCutCell) that stands beside room the
// columns leave empty in the view; empty when every cut is forced by the
// view's width.
inline QString cutBesideRoom(const dw::GridView &view)
{
    const QString cut = firstCutCell(view);
    const QHeaderView *header = view.table()->horizontalHeader();
    int used = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            used += header->sectionSize(c);
    return used < view.table()->viewport()->width() ? cut : QString();
}

// A cut cell of the grid shown (as firstCutCell) beside the column `column`
// left wider than its header and its cells need: room standing empty inside
// the list. Empty when nothing is cut or the column holds no such room.
inline QString cutBesideEmptyColumn(const dw::GridView &view, const QString &column)
{
    const QString cut = firstCutCell(view);
    const int field = view.grid()->columnIndex(column);
    if (cut.isEmpty() || field < 0 || view.table()->isColumnHidden(field))
        return {};
    const QHeaderView *header = view.table()->horizontalHeader();
    const QAbstractItemModel *model = view.table()->model();
    int need = header->sectionSizeHint(field);
    for (int r = 0; r < model->rowCount(); ++r)
        need = std::max(need, neededCellWidth(view, model->index(r, field).data().toString()));
    // A margin's few pixels hold no name.
    const int spare = header->sectionSize(field) - need;
    return spare > 20 ? cut + QStringLiteral(" beside %1 px spare in %2").arg(spare).arg(column) : QString();
}

// The button is shown, at least as wide as its whole caption needs.
inline bool showsCaption(const core::uo_picbutton *button)
{
    return button->isVisible() && button->width() >= button->sizeHint().width();
}

// The button shows its whole caption and lies inside `window`, clear of the
// other buttons given.
inline QString buttonFault(const QWidget *window, const core::uo_picbutton *button,
                           std::initializer_list<const core::uo_picbutton *> others = {})
{
    if (!showsCaption(button))
        return button->objectName() + QStringLiteral(" is %1 wide of %2").arg(button->width()).arg(button->sizeHint().width());
    const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
    if (!window->rect().contains(at))
        return button->objectName() + QStringLiteral(" lies outside the window");
    for (const core::uo_picbutton *o : others)
        if (o != button && QRect(o->mapTo(window, QPoint(0, 0)), o->size()).intersects(at))
            return button->objectName() + QStringLiteral(" overlaps ") + o->objectName();
    return {};
}

inline std::string SheetArea::fault(const QMdiSubWindow *sub) const
{
    if (!QRect(QPoint(0, 0), m_area.viewport()->size()).contains(sub->geometry()))
        return QStringLiteral("outside the area: %1x%2").arg(sub->width()).arg(sub->height()).toStdString();
    return firstShrunkControl(sub->widget()).toStdString();
}

inline void SheetArea::expectEachWhole(const Windows &windows, const QString &suffix)
{
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QMdiSubWindow *sheet = open(make());
        EXPECT_EQ(fault(sheet), "");
        save(QString::fromLatin1(name) + suffix);
        sheet->close();
        QApplication::processEvents();
    }
}

} // namespace testsupport
