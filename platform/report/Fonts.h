#pragma once
// Fonts of report definitions on this system. Definitions name the faces the
// reports were designed with ("Tahoma", "宋体", "黑体", "Arial"); where a face
// is not installed, Chinese text and everything else is drawn with the Noto
// CJK faces (sans for the sans-serif and 黑体 faces, serif for 宋体), so that
// Chinese never falls back to a font without its glyphs. Rare ideographs
// beyond the basic plane (the CJK extensions B and later, common in names)
// that face lacks are drawn, character by character, with an installed font
// that has them (the set-up installs one, scripts/deps.sh).
#include "platform/report/ReportDef.h"

#include <QFont>
#include <QStringList>

namespace rpt {

QFont toQFont(const Font &font);

// The installed families that draw ideographs of the CJK extensions beyond
// the basic plane, tried in this order after a report's own faces.
const QStringList &extensionFamilies();

} // namespace rpt
