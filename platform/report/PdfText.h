#pragma once
// Makes the text of a PDF written by Qt read back as it was drawn.
//
// Qt maps each glyph of an embedded font back to the lowest character that
// the font draws with it. CJK fonts draw the radical characters
// (U+2E80 ... U+2FDF) with the glyphs of the ideographs they stand for, so
// "页" reads back as the radical "⻚" and "黑" as "⿊", and the blank reads
// back as a tab. repairTextMap() rewrites those entries of the file's
// character maps to the ideographs and the blank, in place and at the same
// length, so that searching, copying and pdftotext see the real text.
//
// Characters beyond the basic plane (U+10000 and up, e.g. U+2C79F) get no
// entry in those maps at all. The renderer notes, per embedded font, the
// glyphs it drew for such characters in the order it first drew them;
// addTextMapEntries() adds them to the font's map: the font's glyphs without
// an entry, in the order the file numbers them, are exactly those glyphs.
// When the counts disagree the font's map is left as it is.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace rpt {

// False when the file cannot be read or written.
bool repairTextMap(const QString &pdfPath);

// PostScript name of a font -> (glyph, character) in first-drawn order.
using DrawnGlyphs = QHash<QByteArray, std::vector<std::pair<quint32, char32_t>>>;

// False when the file cannot be read or written.
bool addTextMapEntries(const QString &pdfPath, const DrawnGlyphs &drawn);

} // namespace rpt
