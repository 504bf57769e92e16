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
#include <QString>

namespace rpt {

// False when the file cannot be read or written.
bool repairTextMap(const QString &pdfPath);

} // namespace rpt
