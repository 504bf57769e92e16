#pragma once
// The print preview of a report inside a window: its pages one below the
// other, scrolled, zoomed (Ctrl + wheel, zoomIn/zoomOut, or fitted to the
// width as the window is resized, the default). The window keeps the Report;
// after it changes the rows or the definition it calls refresh().
#include "platform/report/Report.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <list>
#include <memory>

namespace rpt {

class Renderer;

class PreviewWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PreviewWidget(QWidget *parent = nullptr);
    ~PreviewWidget() override;

    // The report shown; not owned. nullptr shows nothing.
    void setReport(const Report *report);
    const Report *report() const { return m_report; }
    // Lays the report out again as it stands now.
    void refresh();

    int pageCount() const;
    const Layout *layout() const { return m_layout.get(); }

    // 1.0 shows the paper at its real size on the screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    bool fitsWidth() const { return m_fitWidth; }
    void setFitWidth(bool on);
    void zoomIn();
    void zoomOut();

    // The page at the top of the view (the last one when scrolled to the end),
    // from 0; showPage() scrolls `index` to the top.
    int currentPage() const;
    void showPage(int index);

    // The tip of the object of a row drawn at `point` of the viewport (empty
    // where there is none).
    QString tipAt(const QPoint &point) const;

signals:
    void pagesChanged(int pageCount);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QSizeF pagePixels() const; // one page at the current zoom
    double fitZoom() const;
    void updateScrollBars();
    QImage pageImage(int index);

    const Report *m_report = nullptr;
    std::unique_ptr<Layout> m_layout;
    std::unique_ptr<Renderer> m_renderer;
    QSizeF m_pageMm;
    double m_zoom = 1.0;
    bool m_fitWidth = true;
    std::list<std::pair<int, QImage>> m_cache;
};

} // namespace rpt
