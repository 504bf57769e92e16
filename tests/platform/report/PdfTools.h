#pragma once
// Reading back the PDFs the report engine writes, through poppler-utils.
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdftest {

// The text of the file (pdftotext; with `layout`, lines keep their columns).
QString text(const QString &path, bool layout = false);
// The text of one page, from 1.
QString pageText(const QString &path, int page, bool layout = false);

struct Word {
    int page = 0; // from 1
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the top-left corner
};
std::vector<Word> words(const QString &path);
// The first word equal to `text`, or nullptr. The word points into `words`,
// so a list that is about to go (a temporary) is refused when compiling.
const Word *find(const std::vector<Word> &words, const QString &text, int page = 0);
const Word *find(const std::vector<Word> &&words, const QString &text, int page = 0) = delete;

int pageCount(const QString &path);
// Page size in points of page 1.
QSizeF pageSize(const QString &path);
// Names of the embedded fonts.
QStringList fonts(const QString &path);
// Number of embedded images.
int imageCount(const QString &path);

// True when every item of `parts` occurs in `text`, in this order.
bool inOrder(const QString &text, const QStringList &parts);

} // namespace pdftest
