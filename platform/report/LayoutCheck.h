#pragma once
// A check of what a report puts on paper, for tests. It lays the report out
// over its rows and draws every page as a PDF of it is drawn, texts measured
// in the fonts installed on this system, and tells
// - every object that lies outside the paper, wholly or in part (texts by
//   their glyphs, other objects by their box);
// - every line of text wider than its box, which the box cuts;
// - every two lines of text whose glyphs overlap;
// - every line of text set smaller than LegiblePoints (Renderer.h), or than
//   the least its object allows (Object::leastPoints);
// - every line of text a rule runs through (a line object, or the border of
//   a box);
// - every column object, shown, that names a column its rows lack (it
//   prints empty whatever the rows hold);
// - every line of text with a character no installed font draws (it prints
//   as an empty box).
//
//   const auto faults = rpt::checkLayout(report);
//   EXPECT_TRUE(faults.empty()) << rpt::describe(faults);
#include "platform/report/Report.h"

#include <QRectF>
#include <QString>
#include <vector>

namespace rpt {

struct LayoutFault {
    enum Kind { OffPaper, Cut, Overlap, Small, OverRule, NoColumn, NoGlyph };
    Kind kind = OffPaper;
    int page = 1;       // from 1
    QString object;     // the object's name (its column's for a column)
    QString text;       // the line of text, for texts
    QRectF where;       // in the report's unit from the paper's top-left corner
    double points = 0;  // Small: the size the text is set at
    QString other;      // Overlap, OverRule: the other object
    QString otherText;
    QRectF otherWhere;
    QString missing;    // NoGlyph: the characters no font draws
};

// `resolution`: the dots per inch the report is drawn at (texts are measured
// at the device's resolution, so a printer's may differ from the default).
std::vector<LayoutFault> checkLayout(const Report &report, int resolution = 1200);

// One line per fault (the first `most`), for test messages.
QString describe(const std::vector<LayoutFault> &faults, int most = 20);

} // namespace rpt
