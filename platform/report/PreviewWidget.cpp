/*
 * Shows the pages of a report one below another in a scroll area, at a chosen zoom or fitted to
 * the width. refresh() lays the report out and sets up the renderer; painting then draws just the
 * pages in view and keeps their images in a small cache. Those images hold for one zoom only, so
 * whatever changes the zoom also clears the cache and sets the scroll ranges anew. Painting,
 * scrolling and the tooltips share one geometry: page i starts at Gap + i * (page height + Gap),
 * less the scroll position.
 */
#include "platform/report/PreviewWidget.h"

#include "platform/report/Renderer.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QToolTip>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace rpt {

namespace {
constexpr int Gap = 12;          // pixels around and between pages
constexpr double MinZoom = 0.1, MaxZoom = 8.0;
constexpr size_t CachedPages = 8;
} // namespace

PreviewWidget::PreviewWidget(QWidget *parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

PreviewWidget::~PreviewWidget() = default;

// Only the pointer is stored, and refresh() reads the report through it again, so the report has
// to stay alive while it is set here. Null empties the preview.
void PreviewWidget::setReport(const Report *report)
{
    m_report = report;
    refresh();
}

void PreviewWidget::refresh()
{
    m_cache.clear();
    // The renderer is built on the layout, so it goes first.
    m_renderer.reset();
    m_layout.reset();
    if (m_report) {
        m_layout = std::make_unique<Layout>(m_report->layout());
        m_renderer = std::make_unique<Renderer>(*m_layout, m_report->pictureFolder());
        m_pageMm = m_report->pageLayout().fullRect(QPageLayout::Millimeter).size();
    }
    if (m_fitWidth)
        m_zoom = fitZoom();
    updateScrollBars();
    viewport()->update();
    emit pagesChanged(pageCount());
}

int PreviewWidget::pageCount() const
{
    return m_layout ? m_layout->pageCount() : 0;
}

QSizeF PreviewWidget::pagePixels() const
{
    const double dpiX = logicalDpiX() * m_zoom, dpiY = logicalDpiY() * m_zoom;
    // An A4 page, 210 mm wide, takes 793.7 pixels at 96 dpi and zoom 1.
    return {m_pageMm.width() / 25.4 * dpiX, m_pageMm.height() / 25.4 * dpiY};
}

double PreviewWidget::fitZoom() const
{
    if (m_pageMm.width() <= 0)
        return 1.0;
    // With a viewport of 1024 pixels 1000 remain, which for that A4 page gives a zoom of 1.26. A
    // viewport narrower than the two gaps gives a negative value, which the clamp turns into
    // MinZoom.
    const double available = viewport()->width() - 2 * Gap;
    const double atOne = m_pageMm.width() / 25.4 * logicalDpiX();
    return std::clamp(available / atOne, MinZoom, MaxZoom);
}

void PreviewWidget::setZoom(double zoom)
{
    // Choosing a zoom ends fitting to the width, even if the zoom turns out to be the present one.
    m_fitWidth = false;
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-9)
        return;
    // Has to be read before m_zoom changes, as the page is derived from the scroll position and
    // the page height at the old zoom. Likewise showPage() comes after updateScrollBars(), or the
    // old range would cut its value.
    const int page = currentPage();
    m_zoom = zoom;
    m_cache.clear();
    updateScrollBars();
    showPage(page);
    viewport()->update();
    emit zoomChanged(m_zoom);
}

void PreviewWidget::setFitWidth(bool on)
{
    // Switching off keeps the zoom reached so far; it just no longer follows the width.
    m_fitWidth = on;
    if (on) {
        m_zoom = fitZoom();
        m_cache.clear();
        updateScrollBars();
        viewport()->update();
        emit zoomChanged(m_zoom);
    }
}

void PreviewWidget::zoomIn()
{
    setZoom(m_zoom * 1.25);
}

void PreviewWidget::zoomOut()
{
    setZoom(m_zoom / 1.25);
}

int PreviewWidget::currentPage() const
{
    const double step = pagePixels().height() + Gap;
    if (step <= 0 || pageCount() == 0)
        return 0;
    const QScrollBar *bar = verticalScrollBar();
    // The last page may be too short to reach the top of the viewport, so the division below would
    // never name it.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        return pageCount() - 1; // scrolled to the end: the last page
    return std::clamp(int((bar->value() + 1) / step), 0, pageCount() - 1);
}

void PreviewWidget::showPage(int index)
{
    const double step = pagePixels().height() + Gap;
    // Rounded up to agree with currentPage(): with a step of 1134.52, page 3 starts at 3403.56.
    // Cut to 3403 it would count as page 2, even with the 1 added there, if the fraction were
    // larger. The gap above the page stays visible.
    verticalScrollBar()->setValue(int(std::ceil(std::clamp(index, 0, std::max(0, pageCount() - 1)) * step)));
}

void PreviewWidget::updateScrollBars()
{
    const QSizeF page = pagePixels();
    const int n = pageCount();
    const int contentH = n == 0 ? 0 : int(std::ceil(n * (page.height() + Gap) + Gap));
    const int contentW = int(std::ceil(page.width() + 2 * Gap));
    verticalScrollBar()->setRange(0, std::max(0, contentH - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, contentW - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

// Needs a renderer and a valid index, which paintEvent() ensures. The cache is ordered by last
// use: a hit moves to the front, and the page unused for longest drops off the end.
QImage PreviewWidget::pageImage(int index)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (it->first == index) {
            m_cache.splice(m_cache.begin(), m_cache, it);
            return m_cache.front().second;
        }
    const QSizeF size = pagePixels();
    // At least one pixel each way, since a painter can't work on an empty image.
    QImage img(std::max(1, int(std::round(size.width()))), std::max(1, int(std::round(size.height()))),
               QImage::Format_RGB32);
    // The image carries the zoom as its resolution, so a renderer that goes by the device's dpi
    // draws at the right scale.
    img.setDotsPerMeterX(int(std::round(logicalDpiX() * m_zoom / 0.0254)));
    img.setDotsPerMeterY(int(std::round(logicalDpiY() * m_zoom / 0.0254)));
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        m_renderer->drawPage(p, index);
    }
    // The painter's block has ended by now, so the image is complete and no longer being drawn on
    // when it is copied.
    m_cache.emplace_front(index, img);
    if (m_cache.size() > CachedPages)
        m_cache.pop_back();
    return img;
}

void PreviewWidget::paintEvent(QPaintEvent *)
{
    if (!m_layout)
        return;
    QPainter p(viewport());
    const QSizeF page = pagePixels();
    const double step = page.height() + Gap;
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const double x = std::max<double>(Gap, (viewport()->width() - page.width()) / 2) - left;
    // May start one page early, when only the gap below that page is in view; this costs an image
    // but leaves nothing out.
    const int first = std::max(0, int((top - Gap) / step));
    for (int i = first; i < pageCount(); ++i) {
        const double y = Gap + i * step - top;
        if (y > viewport()->height())
            break;
        const QRectF target(x, y, page.width(), page.height());
        p.fillRect(target.translated(3, 3), QColor(0, 0, 0, 60));
        p.drawImage(target.topLeft(), pageImage(i));
    }
}

void PreviewWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fitWidth) {
        const double z = fitZoom();
        // A change of height alone keeps the zoom, and with it the cached images.
        if (std::abs(z - m_zoom) > 1e-6) {
            m_zoom = z;
            m_cache.clear();
            emit zoomChanged(m_zoom);
        }
    }
    updateScrollBars();
}

// Reverses the placement in paintEvent(), so the two have to change together.
QString PreviewWidget::tipAt(const QPoint &point) const
{
    if (!m_layout || pageCount() == 0)
        return {};
    const QSizeF page = pagePixels();
    const double step = page.height() + Gap;
    const double x0 = std::max<double>(Gap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    const double y = point.y() + verticalScrollBar()->value() - Gap;
    // floor() gives -1 above the first page, where a plain cast would give 0. The test of y
    // against the page height rules out the gap below a page.
    const int index = int(std::floor(y / step));
    if (index < 0 || index >= pageCount() || y - index * step > page.height() || point.x() < x0 ||
        point.x() > x0 + page.width())
        return {};
    // From pixels to the report's units on that page.
    const QSizeF units = m_layout->pageSize();
    const QPointF at((point.x() - x0) * units.width() / page.width(), (y - index * step) * units.height() / page.height());
    const Page laid = m_layout->page(index);
    for (const Placed &p : laid.items) {
        if (!p.band)
            continue;
        for (const Object &o : p.band->objects) {
            const int top = o.top();
            // A band may be placed in slices. An object counts only in the slice from p.from up
            // to, but not including, p.to that holds its top.
            if (o.tip.isEmpty() || !o.visible || top < p.from || top >= p.to || top >= p.band->height)
                continue;
            const QRectF box(p.x + o.x, p.y + (o.y - p.origin), o.width, o.height);
            if (box.contains(at))
                return o.tip;
        }
    }
    return {};
}

bool PreviewWidget::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = tipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Handled here even without a tip, so that an old one is hidden over empty places.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PreviewWidget::wheelEvent(QWheelEvent *event)
{
    // With Ctrl each event is one zoom step, however large its delta, and doesn't scroll as well.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

} // namespace rpt
