#pragma once
// Draws the pages of a layout with QPainter: on a printer, a PDF writer or a
// preview image alike. The painter's device must have (0, 0) at the top-left
// corner of the paper; its resolution maps the report's units to the device.
#include "platform/report/Layout.h"
#include "platform/report/PdfText.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>

class QPainter;

namespace rpt {

class Renderer {
public:
    Renderer(const Layout &layout, const QString &pictureFolder);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    void drawPage(QPainter &painter, int index);
    void drawPage(QPainter &painter, const Page &page);

    // The glyphs drawn so far for characters beyond the basic plane, per font
    // (for the text map of a PDF, PdfText.h).
    const DrawnGlyphs &drawnBeyondBasicPlane() const;

    // The text a column or computed object shows on `row` of `flow` (for tests
    // and exports of what a report shows).
    QString shownText(const Object &object, const Flow &flow, int row, const PageInfo &page = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace rpt
