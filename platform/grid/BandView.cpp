/*
 * Draws a grid's rows inside a band layout and turns clicks and keys into row and column moves.
 * Layout units become pixels through two scales, which rescale() recomputes when the bands, an
 * object's visibility, the font or the size change; painting, hit testing and the scroll ranges
 * read them. The grid keeps the data and the current row, and its signals bring repaints and
 * scrolling back here, while the current column is kept here by name. Header and summary stay put
 * while the rows scroll between them; sideways the three bands shift together.
 */
#include "platform/grid/BandView.h"

#include "platform/grid/DisplayFormat.h"
#include "platform/grid/WindowsColour.h"

#include <QGuiApplication>
#include <algorithm>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyleOptionFocusRect>
#include <QStyleOptionHeader>
#include <QToolTip>

namespace dw {

namespace {

BandObject object(BandObject::Kind kind, const QString &name, const QRect &rect)
{
    BandObject o;
    o.kind = kind;
    o.name = name;
    o.rect = rect;
    return o;
}

} // namespace

BandObject bandColumn(const QString &column, int x, int y, int width, int height)
{
    return object(BandObject::Kind::Column, column, QRect(x, y, width, height));
}

BandObject bandText(const QString &name, const QString &text, int x, int y, int width, int height)
{
    BandObject o = object(BandObject::Kind::Text, name, QRect(x, y, width, height));
    o.text = text;
    return o;
}

BandObject bandSummary(const QString &summary, int x, int y, int width, int height)
{
    return object(BandObject::Kind::Summary, summary, QRect(x, y, width, height));
}

BandObject bandLine(const QString &name, int x1, int x2, int y)
{
    return object(BandObject::Kind::Line, name, QRect(x1, y, x2 - x1, 0));
}

namespace {

// Layout units per inch across and down.
constexpr double UnitsPerInchX = 3072.0 / 7.0;
constexpr double UnitsPerInchY = 392.0;
// The smallest line of text a layout gives a row of cells.
constexpr int TextLineUnits = 76;

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

BandView::BandView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The label is a child of the view, not of the viewport: it sits in the viewport's top margin
    // and stays put when the rows scroll.
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAutoFillBackground(true);
    m_title->setContentsMargins(4, 2, 4, 2);
    m_title->hide();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    horizontalScrollBar()->setSingleStep(20);
    rescale();
}

BandView::~BandView() = default;

// Replaces the whole layout. Pointers from find() and focusable() lead into m_bands and must not
// be kept across this call; the current column is dropped because the new layout may not have it.
void BandView::setBands(BandLayout bands)
{
    m_bands = std::move(bands);
    m_current.clear();
    rescale();
}

// Shows another grid, or no rows for null. The title is overwritten from the grid's definition, so
// a caller with a title of its own sets it afterwards.
void BandView::setGrid(Grid *grid)
{
    // Without this a replaced grid would go on driving the view, and setting the same grid twice
    // would run the handlers twice per signal.
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = grid;
    if (grid) {
        setTitle(grid->def().title);
        auto refresh = [this] {
            updateScrollBars();
            viewport()->update();
        };
        connect(grid, &Grid::reloaded, this, refresh);
        connect(grid, &Grid::rowInserted, this, refresh);
        connect(grid, &Grid::rowRemoved, this, refresh);
        connect(grid, &Grid::itemSet, this, [this] { viewport()->update(); });
        connect(grid, &Grid::currentRowChanged, this, [this](int row) {
            viewport()->update();
            emit rowFocusChanged(row);
        });
        connect(grid, &Grid::scrollRequested, this, [this](int row) { ensureRowVisible(row); });
        connect(grid, &QObject::destroyed, this, [this] { viewport()->update(); });
    }
    updateScrollBars();
    viewport()->update();
}

// ---------------------------------------------------------------- title, objects

void BandView::setTitle(const QString &title)
{
    m_title->setText(title);
    setTitleVisible(!title.isEmpty());
}

QString BandView::title() const
{
    return m_title->text();
}

void BandView::setTitleVisible(bool on)
{
    m_title->setVisible(on);
    setViewportMargins(0, on ? m_title->sizeHint().height() : 0, 0, 0);
    // Called by hand because showing or hiding the label may bring no resize event; the null event
    // makes it skip the base class, place the title and rescale.
    resizeEvent(nullptr);
}

// Searches the header, the detail band, then the summary, and the first match wins: a name in both
// header and detail yields the header object. `band` is written just on a match.
const BandObject *BandView::find(const QString &name, Band *band) const
{
    const std::pair<Band, const std::vector<BandObject> *> bands[] = {
        {Band::Header, &m_bands.header}, {Band::Detail, &m_bands.detail}, {Band::Summary, &m_bands.summary}};
    for (const auto &[b, objects] : bands)
        for (const BandObject &o : *objects)
            if (sameName(o.name, name)) {
                if (band)
                    *band = b;
                return &o;
            }
    return nullptr;
}

void BandView::setObjectVisible(const QString &name, bool visible)
{
    for (auto *objects : {&m_bands.header, &m_bands.detail, &m_bands.summary})
        for (BandObject &o : *objects)
            if (sameName(o.name, name))
                o.visible = visible;
    // The current column must be a visible one: when it is hidden, the first visible column takes
    // over, or "" if none is left.
    if (!visible && sameName(m_current, name)) {
        const auto list = focusable();
        m_current = list.empty() ? QString() : list.front()->name;
    }
    rescale(); // the layout's width changed
}

bool BandView::isObjectVisible(const QString &name) const
{
    const BandObject *o = find(name);
    return o && o->visible;
}

// Moves the right end and leaves the start: a line starting at 100 with x2 700 gets width 600.
// Lines are looked for in the summary and header bands.
void BandView::setLineEnd(const QString &name, int x2)
{
    for (BandObject &o : m_bands.summary)
        if (o.kind == BandObject::Kind::Line && sameName(o.name, name))
            o.rect.setWidth(x2 - o.rect.x());
    for (BandObject &o : m_bands.header)
        if (o.kind == BandObject::Kind::Line && sameName(o.name, name))
            o.rect.setWidth(x2 - o.rect.x());
    viewport()->update();
}

int BandView::lineEnd(const QString &name) const
{
    const BandObject *o = find(name);
    return o && o->kind == BandObject::Kind::Line ? o->rect.x() + o->rect.width() : 0;
}

void BandView::setReadOnly(bool on)
{
    if (m_grid)
        m_grid->setReadOnly(on);
}

std::vector<const BandObject *> BandView::focusable() const
{
    std::vector<const BandObject *> out;
    for (const BandObject &o : m_bands.detail)
        if (o.kind == BandObject::Kind::Column && o.visible)
            out.push_back(&o);
    return out;
}

// A name that is not a visible detail column changes nothing, which lets mousePressEvent() pass on
// whatever was clicked, "" included. The layout's spelling of the name is stored, not the
// caller's.
void BandView::setCurrentObject(const QString &name)
{
    for (const BandObject *o : focusable())
        if (sameName(o->name, name)) {
            m_current = o->name;
            viewport()->update();
            return;
        }
}

// ---------------------------------------------------------------- geometry

void BandView::rescale()
{
    // The layout's own scale, enlarged when the font needs taller lines.
    const double baseX = logicalDpiX() / UnitsPerInchX;
    const double baseY = logicalDpiY() / UnitsPerInchY;
    // A text line must hold the font's height plus 4 pixels. At 96 dpi 76 units are about 18.6
    // pixels; a font 20 high needs 24, so both scales grow by about 1.29. A small font does not
    // shrink the layout, as the factor stays at 1 or more.
    const double needed = (fontMetrics().height() + 4) / (TextLineUnits * baseY);
    const double factor = std::max(1.0, needed);
    m_scaleX = baseX * factor;
    m_scaleY = baseY * factor;
    // Room the view has beyond the layout's width widens its columns (up to
    // the layout's most widening): a name or telephone cut at its object's
    // edge gets it.
    int right = 0;
    for (auto *objects : {&m_bands.header, &m_bands.detail, &m_bands.summary})
        for (const BandObject &o : *objects)
            if (o.visible)
                right = std::max(right, o.rect.x() + o.rect.width());
    if (right > 0) {
        // Two pixels are held back so that contentWidth(), which adds one, still fits and the
        // widening causes no sideways scrolling. If the layout takes 400 pixels and the viewport
        // has 602, wide is 1.5; a mostWidening of 1.2 limits it to 1.2. Heights are not touched.
        const double wide = (viewport()->width() - 2) / (right * m_scaleX);
        if (wide > 1.0)
            m_scaleX *= std::min(wide, std::max(1.0, m_bands.mostWidening));
    }
    updateScrollBars();
    viewport()->update();
}

int BandView::px(int unitsX) const
{
    return int(unitsX * m_scaleX + 0.5);
}

int BandView::py(int unitsY) const
{
    return int(unitsY * m_scaleY + 0.5);
}

// Scales the edges, not the width: an object ending at unit 300 and one starting there both use
// px(300), so rounding leaves no gap or overlap. The -1 is there because QRect's corners are
// inclusive. A line's zero height gives an empty rectangle whose left and top still hold.
QRect BandView::toPixels(const QRect &u) const
{
    return QRect(QPoint(px(u.x()), py(u.y())), QPoint(px(u.x() + u.width()) - 1, py(u.y() + u.height()) - 1));
}

int BandView::headerPx() const
{
    return py(m_bands.headerHeight);
}

// At least one pixel, since objectAt(), paintEvent() and keyPressEvent() divide by it.
int BandView::rowPx() const
{
    return std::max(1, py(m_bands.detailHeight));
}

int BandView::summaryPx() const
{
    return py(m_bands.summaryHeight);
}

int BandView::contentWidth() const
{
    int right = 0;
    for (auto *objects : {&m_bands.header, &m_bands.detail, &m_bands.summary})
        for (const BandObject &o : *objects)
            if (o.visible)
                right = std::max(right, o.rect.x() + o.rect.width());
    return px(right) + 1;
}

QRect BandView::rowsArea() const
{
    const int h = viewport()->height();
    return QRect(0, headerPx(), viewport()->width(), std::max(0, h - headerPx() - summaryPx()));
}

void BandView::updateScrollBars()
{
    const int rows = m_grid ? m_grid->rowCount() : 0;
    const QRect area = rowsArea();
    verticalScrollBar()->setSingleStep(rowPx());
    verticalScrollBar()->setPageStep(std::max(rowPx(), area.height()));
    // The end of the range puts the last row's bottom edge at the bottom of the area: 50 rows of
    // 24 pixels in an area of 400 scroll to 800. A value beyond the new end is pulled back by
    // setRange().
    verticalScrollBar()->setRange(0, std::max(0, rows * rowPx() - area.height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
}

void BandView::resizeEvent(QResizeEvent *event)
{
    if (event)
        QAbstractScrollArea::resizeEvent(event);
    const QRect cr = contentsRect();
    // isHidden() and not isVisible(): before the view itself is shown its children are not
    // visible, yet a title that is switched on needs its height.
    m_title->setGeometry(cr.left(), cr.top(), cr.width(), m_title->isHidden() ? 0 : m_title->sizeHint().height());
    rescale();
}

void BandView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        rescale();
}

// Scrolls by the least that brings the row in; a row already in full view causes no scrolling.
// With rows of 24 and an area of 400, row 20 spans 456 to 480, so the bar goes from 0 to 80.
void BandView::ensureRowVisible(int row)
{
    if (!m_grid || row < 1 || row > m_grid->rowCount())
        return;
    const int top = (row - 1) * rowPx();
    const int height = rowsArea().height();
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + rowPx() > bar->value() + height)
        bar->setValue(top + rowPx() - height);
    viewport()->update();
}

// A detail row scrolled out of sight still gets its rectangle, with coordinates outside the
// viewport; moveCurrentObject() uses them to tell how far to scroll sideways.
QRect BandView::objectRect(int row, const QString &name) const
{
    Band band = Band::Detail;
    const BandObject *o = find(name, &band);
    if (!o || !o->visible)
        return {};
    const int dx = -horizontalScrollBar()->value();
    switch (band) {
    case Band::Header:
        return row == 0 ? toPixels(o->rect).translated(dx, 0) : QRect();
    case Band::Summary:
        return row == 0 ? toPixels(o->rect).translated(dx, viewport()->height() - summaryPx()) : QRect();
    case Band::Detail:
        if (!m_grid || row < 1 || row > m_grid->rowCount())
            return {};
        return toPixels(o->rect).translated(dx, headerPx() + (row - 1) * rowPx() - verticalScrollBar()->value());
    }
    return {};
}

std::pair<int, QString> BandView::objectAt(const QPoint &point) const
{
    const int dx = horizontalScrollBar()->value();
    auto hit = [&](const std::vector<BandObject> &objects, const QPoint &at) -> QString {
        // Lines are passed over, and where objects overlap the first in the band's list is
        // reported.
        for (const BandObject &o : objects)
            if (o.visible && o.kind != BandObject::Kind::Line && toPixels(o.rect).contains(at))
                return o.name;
        return {};
    };
    if (point.y() < headerPx())
        return {0, hit(m_bands.header, QPoint(point.x() + dx, point.y()))};
    const int summaryTop = viewport()->height() - summaryPx();
    if (point.y() >= summaryTop)
        return {0, hit(m_bands.summary, QPoint(point.x() + dx, point.y() - summaryTop))};
    // Goes over to coordinates within the scrolled rows. With a header of 30, a scroll of 50 and
    // rows of 24, y 40 becomes 60: row 60 / 24 + 1 = 3, at 12 pixels into it.
    const int y = point.y() - headerPx() + verticalScrollBar()->value();
    const int row = y / rowPx() + 1;
    if (!m_grid || row > m_grid->rowCount())
        return {0, {}};
    return {row, hit(m_bands.detail, QPoint(point.x() + dx, y - (row - 1) * rowPx()))};
}

// Text and summary objects ignore `row`. A column needs a grid that knows it and a row from 1 to
// the row count; otherwise the text is empty.
QString BandView::objectText(int row, const QString &name) const
{
    const BandObject *o = find(name);
    if (!o)
        return {};
    switch (o->kind) {
    case BandObject::Kind::Text:
        return o->text;
    case BandObject::Kind::Line:
        return {};
    case BandObject::Kind::Summary:
        if (!m_grid)
            return {};
        for (const SummaryDef &s : m_grid->def().summary)
            if (sameName(s.name, o->name))
                return DisplayFormat(s.format).text(m_grid->summaryValue(s.name));
        return {};
    case BandObject::Kind::Column: {
        const int field = m_grid ? m_grid->columnIndex(o->name) : -1;
        if (field < 0 || row < 1 || row > m_grid->rowCount())
            return {};
        return m_grid->displayText(row, field);
    }
    }
    return {};
}

// ---------------------------------------------------------------- painting

void BandView::paintObject(QPainter &p, const BandObject &o, const QRect &r, int row, Band band)
{
    QFont font = this->font();
    font.setBold(o.bold);
    p.setFont(font);
    // A negative colour in the layout leaves the choice open: a column then asks the grid for a
    // text colour before it falls back on the palette.
    QColor colour = o.colour >= 0 ? colourFromNumber(o.colour) : palette().color(QPalette::WindowText);
    Qt::Alignment align = o.align;
    switch (o.kind) {
    case BandObject::Kind::Line: {
        p.setPen(QPen(colour, std::max(1, py(9))));
        p.drawLine(r.left(), r.top(), r.left() + px(o.rect.width()), r.top());
        return;
    }
    case BandObject::Kind::Text:
        if (o.raised) {
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = r;
            opt.state |= QStyle::State_Raised;
            style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        }
        break;
    case BandObject::Kind::Summary:
        break;
    case BandObject::Kind::Column: {
        const int field = m_grid->columnIndex(o.name);
        if (field < 0)
            return;
        if (o.colour < 0) {
            const auto c = m_grid->textColor(row, field);
            colour = c ? colourFromNumber(*c) : palette().color(QPalette::Text);
        }
        // Alignment is settled in steps: the layout object's own, then the column's, then right
        // for numbers and left for the rest. A number column with codes or a drop-down grid goes
        // left as well.
        if (!(align & Qt::AlignHorizontal_Mask) && field < int(m_grid->def().columns.size())) {
            const ColumnDef &c = m_grid->def().columns[size_t(field)];
            align = c.alignment;
            if (!(align & Qt::AlignHorizontal_Mask))
                align |= c.isNumber() && c.edit.codes.empty() && c.edit.kind != EditKind::DropDownGrid
                             ? Qt::AlignRight
                             : Qt::AlignLeft;
        }
        break;
    }
    }
    if (!(align & Qt::AlignHorizontal_Mask))
        align |= Qt::AlignLeft;
    if (!(align & Qt::AlignVertical_Mask))
        align |= Qt::AlignVCenter;
    const QString text = objectText(band == Band::Detail ? row : 0, o.name);
    p.save();
    // Intersects rather than replaces: while rows are painted the clip is already the rows area,
    // and a partly scrolled row must not draw outside it.
    p.setClipRect(r, Qt::IntersectClip);
    p.setPen(colour);
    const QRect inner = r.adjusted(2, 0, -2, 0);
    // A line its object cannot hold ends in "…": never a clipped glyph that
    // reads as the whole.
    const bool oneLine = !text.contains(u'\n');
    const QString shown = oneLine && p.fontMetrics().horizontalAdvance(text) > inner.width()
                              ? p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width())
                              : text;
    p.drawText(inner, int(align), shown);
    p.restore();
}

// Rows go first, clipped to their area, then the header over a background of its own. The summary
// gets no such fill, so it relies on that clip to stay free of row contents.
void BandView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QRect all = viewport()->rect();
    p.fillRect(all, palette().color(QPalette::Base));
    const int dx = -horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const QRect area = rowsArea();

    // Rows.
    if (m_grid) {
        p.save();
        p.setClipRect(area);
        const int rows = m_grid->rowCount();
        // Just the rows in sight are drawn, partly shown ones included. With rows of 24, a scroll
        // of 50 and an area of 400, first is 50 / 24 + 1 = 3 and last is 450 / 24 + 1 = 19.
        const int first = dy / rowPx() + 1;
        const int last = std::min(rows, (dy + area.height()) / rowPx() + 1);
        // The background of a whole row is asked for through one column, the first in the detail
        // band that the grid knows.
        int colourField = -1;
        for (const BandObject &o : m_bands.detail)
            if (o.kind == BandObject::Kind::Column && colourField < 0)
                colourField = m_grid->columnIndex(o.name);
        for (int row = first; row <= last; ++row) {
            const int top = area.top() + (row - 1) * rowPx() - dy;
            const QRect band(dx, top, contentWidth(), rowPx());
            if (colourField >= 0)
                if (const auto c = m_grid->background(row, colourField))
                    p.fillRect(band, colourFromNumber(*c));
            for (const BandObject &o : m_bands.detail)
                if (o.visible)
                    paintObject(p, o, toPixels(o.rect).translated(dx, top), row, Band::Detail);
            // Drawn after the row's objects so that they do not cover it. It depends on the focus,
            // which is why the focus events repaint.
            if (row == m_grid->currentRow() && hasFocus() && !m_current.isEmpty()) {
                QStyleOptionFocusRect focus;
                focus.initFrom(this);
                focus.rect = objectRect(row, m_current);
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
            }
        }
        p.restore();
    }

    // Header and summary.
    const QRect header(0, 0, all.width(), headerPx());
    p.fillRect(header, palette().color(QPalette::Button));
    for (const BandObject &o : m_bands.header)
        if (o.visible)
            paintObject(p, o, toPixels(o.rect).translated(dx, 0), 0, Band::Header);
    const int summaryTop = all.height() - summaryPx();
    for (const BandObject &o : m_bands.summary)
        if (o.visible)
            paintObject(p, o, toPixels(o.rect).translated(dx, summaryTop), 0, Band::Summary);
}

bool BandView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto [row, name] = objectAt(help->pos());
        QString tip;
        // The object's own tip comes first; a column without one falls back on the tip in the
        // grid's definition.
        if (const BandObject *o = name.isEmpty() ? nullptr : find(name)) {
            tip = o->tip;
            if (tip.isEmpty() && o->kind == BandObject::Kind::Column && m_grid)
                if (const ColumnDef *c = m_grid->def().column(o->name))
                    tip = c->tipText;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---------------------------------------------------------------- mouse and keys

void BandView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const auto [row, name] = objectAt(at);
    // The second press of a double-click is the double-click itself.
    const QStyleHints *hints = QGuiApplication::styleHints();
    // The times are unsigned: a timestamp earlier than the stored press wraps to a huge difference
    // and does not count as a second press.
    const bool second = m_pressValid && event->timestamp() - m_pressTime < quint64(hints->mouseDoubleClickInterval()) &&
                        (at - m_pressPoint).manhattanLength() <= hints->mouseDoubleClickDistance();
    if (second) {
        // Forgetting the press makes a third quick press a new click. m_doubleDone tells
        // mouseDoubleClickEvent() that this double-click has been reported.
        m_pressValid = false;
        m_doubleDone = true;
        emit doubleClicked(row, name);
        return;
    }
    m_pressValid = true;
    m_pressTime = event->timestamp();
    m_pressPoint = at;
    m_doubleDone = false;
    if (row > 0 && m_grid) {
        // Column and row are set before clicked() goes out, so its slots find the pressed cell
        // already current.
        setCurrentObject(name);
        m_grid->setRow(row);
        viewport()->update();
    }
    emit clicked(row, name);
}

// A double-click event that follows a second press already reported is dropped; one that arrives
// without such a press reports the double-click itself.
void BandView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_doubleDone) {
        m_doubleDone = false;
        return;
    }
    m_pressValid = false;
    const auto [row, name] = objectAt(event->position().toPoint());
    emit doubleClicked(row, name);
}

// Clamps the row, so the key handler can pass numbers out of range: Up in row 1 asks for 0 and
// stays in 1.
void BandView::moveRow(int row)
{
    if (!m_grid || m_grid->rowCount() == 0)
        return;
    row = std::clamp(row, 1, m_grid->rowCount());
    if (m_current.isEmpty())
        moveCurrentObject(0);
    m_grid->setRow(row);
    ensureRowVisible(row);
}

// Step 0 settles the current column and scrolls it into view. With no current column the first one
// is taken whatever the step, so the first press of Right lands on the first column, not the
// second.
void BandView::moveCurrentObject(int step)
{
    const auto list = focusable();
    if (list.empty())
        return;
    int at = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (sameName(list[i]->name, m_current))
            at = int(i);
    at = at < 0 ? 0 : std::clamp(at + step, 0, int(list.size()) - 1);
    m_current = list[size_t(at)]->name;
    if (m_grid && m_grid->currentRow() < 1 && m_grid->rowCount() > 0)
        m_grid->setRow(1);
    const QRect r = objectRect(m_grid ? m_grid->currentRow() : 0, m_current);
    if (r.isValid()) {
        QScrollBar *bar = horizontalScrollBar();
        // Brings the right edge in, but not at the cost of the left: in a viewport 300 wide a
        // column from 200 to 350 scrolls by 50, while one from 20 to 400 scrolls by 20, not 100.
        if (r.left() < 0)
            bar->setValue(bar->value() + r.left());
        else if (r.right() > viewport()->width())
            bar->setValue(bar->value() + std::min(r.left(), r.right() - viewport()->width()));
    }
    viewport()->update();
}

void BandView::keyPressEvent(QKeyEvent *event)
{
    const int current = m_grid ? m_grid->currentRow() : 0;
    // The whole rows that fit, but at least one, so that the page keys still move in a very low
    // view.
    const int page = std::max(1, rowsArea().height() / rowPx());
    switch (event->key()) {
    case Qt::Key_Up:
        moveRow(current - 1);
        break;
    case Qt::Key_Down:
        moveRow(current + 1);
        break;
    case Qt::Key_PageUp:
        moveRow(current - page);
        break;
    case Qt::Key_PageDown:
        moveRow(current + page);
        break;
    case Qt::Key_Home:
        moveRow(1);
        break;
    case Qt::Key_End:
        moveRow(m_grid ? m_grid->rowCount() : 0);
        break;
    case Qt::Key_Left:
        moveCurrentObject(-1);
        break;
    case Qt::Key_Right:
        moveCurrentObject(1);
        break;
    default:
        // An ignored key event goes on to the parent widget; the return keeps accept() below from
        // claiming it.
        event->ignore();
        return;
    }
    event->accept();
}

void BandView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_current.isEmpty())
        moveCurrentObject(0);
    viewport()->update();
}

void BandView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace dw
