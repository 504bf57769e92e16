#pragma once
// Draws the pages of a layout with QPainter: on a printer, a PDF writer or a
// preview image alike. The painter's device must have (0, 0) at the top-left
// corner of the paper; its resolution maps the report's units to the device.
#include "platform/report/Layout.h"
#include "platform/report/PdfText.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;

namespace rpt {

// The smallest size (in points) a fitted text is set at (Object::fit): below
// it print is hard to read.
constexpr double LegiblePoints = 7.0;
// The least a definition may let a fitted text go in a box a rule keeps
// small (Object::leastPoints): print still read, as the small print of forms.
constexpr double SmallestPoints = 6.0;

// The least size a fitted text of `o` is set at.
double leastPoints(const Object &o);

// One object as a page shows it, in the report's unit from the top-left
// corner of the paper (for checks of a layout). A text object is told line by
// line.
struct ShownObject {
    const Object *object = nullptr;
    int page = 0;    // in the document, from 0
    QRectF box;      // the object's box; a line's from end to end
    QString text;    // the line of text drawn (texts, columns, computed fields)
    QRectF ink;      // where the line's glyphs stand, within the box when cut
    bool cut = false; // the line is wider than its box and is cut at its edges
    double points = 0; // the size the line is set at
    QString missing;   // characters of the line no installed font draws (each once)
};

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

    // Tells `watcher` of every object drawn from now on.
    void setWatcher(std::function<void(const ShownObject &)> watcher);

    // The text a column or computed object shows on `row` of `flow` (for tests
    // and exports of what a report shows).
    QString shownText(const Object &object, const Flow &flow, int row, const PageInfo &page = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace rpt
