#pragma once
// Lengths as the columns count them: a character beyond the basic plane
// (𠀀, 𠮷) is one character, as the engines count it, never two.
#include <QString>

class QLineEdit;

namespace platform {

// The number of characters of `text`.
int characterCount(const QString &text);

// Where the first `limit` characters of `text` end: never between the two
// halves of a character beyond the basic plane.
qsizetype characterBoundary(const QString &text, int limit);

// The one limit of every text box whose text goes into a column of `limit`
// characters: typed or pasted, the box keeps at most `limit` whole
// characters. The limit is kept as the box's property "characterLimit".
void limitCharacters(QLineEdit *edit, int limit);

// The limit limitCharacters() gave `edit`; 0 when it has none.
int characterLimit(const QLineEdit *edit);

} // namespace platform
