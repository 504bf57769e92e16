#pragma once
// Fonts of report definitions on this system. Definitions name the faces the
// reports were designed with ("Tahoma", "宋体", "黑体", "Arial"); where a face
// is not installed, Chinese text and everything else is drawn with the Noto
// CJK faces (sans for the sans-serif and 黑体 faces, serif for 宋体), so that
// Chinese never falls back to a font without its glyphs.
#include "platform/report/ReportDef.h"

#include <QFont>

namespace rpt {

QFont toQFont(const Font &font);

} // namespace rpt
