#pragma once
// Full-width to half-width: the full-width digits and Latin letters and a
// fixed set of full-width and Chinese punctuation marks become their ASCII
// counterparts (【 and 〔 become "[", … and ～ become "-", the ideographic
// space a blank); every other character is copied. A null text gives "".
#include <QString>

namespace messaging {

QString qj_bj(const QString &text);

} // namespace messaging
