#pragma once
// A free-form layout of a grid's rows: a header band, a detail band repeated
// once per row, and a summary band under the rows, each holding objects at
// fixed places. Places are in layout units (1/438.857 inch across, 1/392
// inch down, the unit the window designs of this system were drawn in);
// BandView scales them to the screen.
//
//   dw::BandLayout b;
//   b.detailHeight = 260;
//   b.detail = {dw::bandColumn("fz", 795, 4, 174, 248).centred(), ...};
//   b.summary = {dw::bandLine("l_1", 0, 3355, 4), dw::bandSummary("compute_1", 475, 8, 302, 76).boldText()};
#include <QRect>
#include <QString>
#include <Qt>
#include <vector>

namespace dw {

struct BandObject {
    enum class Kind : quint8 {
        Column,  // a column of the grid: its display text in the row
        Text,    // fixed text
        Summary, // a summary field of the grid: its formatted value
        Line,    // a horizontal line from x to x + width at y
    };
    Kind kind = Kind::Text;
    QString name; // the object's name; a Column's and a Summary's name is the grid's field
    QString text; // Text
    QRect rect;   // layout units within the band
    Qt::Alignment align; // none: numbers right, text left; vertically centred
    bool bold = false;
    bool raised = false; // a heading: raised border on the button face
    qint64 colour = -1;  // text colour (colour number); -1: the grid's or the window's
    bool visible = true;
    QString tip; // none: a Column's own tip

    BandObject &centred() { align = Qt::AlignCenter; return *this; }
    BandObject &aligned(Qt::Alignment a) { align = a; return *this; }
    BandObject &boldText() { bold = true; return *this; }
    BandObject &heading() { bold = true; raised = true; align = Qt::AlignCenter; return *this; }
    BandObject &textColour(qint64 c) { colour = c; return *this; }
    BandObject &hidden() { visible = false; return *this; }
    BandObject &tipText(const QString &t) { tip = t; return *this; }
};

BandObject bandColumn(const QString &column, int x, int y, int width, int height);
BandObject bandText(const QString &name, const QString &text, int x, int y, int width, int height);
BandObject bandSummary(const QString &summary, int x, int y, int width, int height);
BandObject bandLine(const QString &name, int x1, int x2, int y);

struct BandLayout {
    int headerHeight = 0, detailHeight = 0, summaryHeight = 0;
    std::vector<BandObject> header, detail, summary;
    // How much wider than its own size a view with the room draws the
    // layout (its columns and their texts with it): by default half as wide
    // again, so that a short layout keeps its look.
    double mostWidening = 1.5;
};

} // namespace dw
