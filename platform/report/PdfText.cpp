/*
 * Patches the glyph-to-character tables inside a finished PDF, so that text taken from the file
 * matches what was drawn. One pass scans the raw bytes for table sections and overwrites
 * four-digit destinations at equal length, so no offset in the file moves. The other inserts
 * entries, which shifts what follows: it reads the cross-reference table, collects its changes as
 * Edit records and rewrites the file from the first changed object on. Both search plain bytes, so
 * a compressed table is left alone. They can run in either order, as the first keeps glyph numbers
 * and skips destinations of eight digits.
 */
#include "platform/report/PdfText.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QRawFont>
#include <algorithm>
#include <cctype>
#include <tuple>

namespace rpt {

namespace {

constexpr char32_t RadicalsFirst = 0x2E80, RadicalsLast = 0x2FDF;

// Radical character -> the ideograph drawn with the same glyph.
const QHash<char32_t, char32_t> &radicalIdeographs()
{
    // Built once, when the first radical is looked up, because the scans below ask the font for
    // some 27,000 characters.
    static const QHash<char32_t, char32_t> map = [] {
        QHash<char32_t, char32_t> m;
        // Kangxi radicals decompose to their ideographs.
        for (char32_t r = 0x2F00; r <= 0x2FD5; ++r) {
            const QString d = QChar::decomposition(r);
            // A single UTF-16 unit keeps the value within the four hex digits rewrite() has room
            // for. U+2FCA, for one, gives U+9ED1.
            if (d.size() == 1)
                m.insert(r, d.at(0).unicode());
        }
        // The rest, and any the font draws otherwise, from the CJK font itself.
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        const QRawFont raw = QRawFont::fromFont(font);
        // Without a usable font the decompositions alone serve.
        if (!raw.isValid())
            return m;
        QHash<quint32, char32_t> radicalOfGlyph;
        for (char32_t r = RadicalsFirst; r <= RadicalsLast; ++r) {
            const quint32 g = raw.glyphIndexesForString(QString::fromUcs4(&r, 1)).value(0);
            // Glyph 0 is what a font gives for a character it lacks. Kept here, it would pair a
            // radical with the first ideograph that is missing too.
            if (g != 0)
                radicalOfGlyph.insert(g, r);
        }
        // Both ranges lie in the basic plane, so each QChar yields one glyph and index i stands
        // for the character from + i. A match overrides the decomposition entered above and is
        // then erased, so a later ideograph with the same glyph can't replace it. The order of the
        // two calls below therefore matters: the main block wins over the extension.
        auto scan = [&](char32_t from, char32_t to) {
            QString chars;
            chars.reserve(int(to - from + 1));
            for (char32_t u = from; u <= to; ++u)
                chars += QChar(char16_t(u));
            const QList<quint32> glyphs = raw.glyphIndexesForString(chars);
            for (int i = 0; i < glyphs.size(); ++i) {
                auto it = radicalOfGlyph.find(glyphs[i]);
                if (it != radicalOfGlyph.end()) {
                    m.insert(it.value(), from + char32_t(i));
                    radicalOfGlyph.erase(it);
                }
            }
        };
        scan(0x4E00, 0x9FFF);
        scan(0x3400, 0x4DBF);
        return m;
    }();
    return map;
}

// The character an entry of a map should name instead of `c`, or 0.
char32_t replacement(char32_t c)
{
    if (c == 0x09 || c == 0x0A || c == 0x0D)
        return 0x20;
    // A radical with no known ideograph also gives 0, and rewrite() then leaves its entry as it
    // is.
    if (c >= RadicalsFirst && c <= RadicalsLast)
        return radicalIdeographs().value(c, 0);
    return 0;
}

// Rewrites the destination "<XXXX>" at `pos` (four hex digits) in place.
bool rewrite(QByteArray &data, qsizetype pos)
{
    bool ok = false;
    const char32_t c = QByteArray(data.constData() + pos + 1, 4).toUInt(&ok, 16);
    if (!ok)
        return false;
    const char32_t r = replacement(c);
    if (!r)
        return false;
    // The padding to four digits is what allows writing in place: "<0009>" becomes "<0020>". A
    // shorter or longer text would leave old digits behind or run over the closing bracket.
    const QByteArray hex = QByteArray::number(quint32(r), 16).toUpper().rightJustified(4, '0');
    std::copy(hex.begin(), hex.end(), data.begin() + pos + 1);
    return true;
}

bool isHex4(const QByteArray &d, qsizetype pos)
{
    // Checks the bounds before it reads, so a token cut off at the end of the data is refused.
    // Destinations of eight digits, a surrogate pair, fail at the closing bracket and are not
    // touched.
    if (pos + 5 >= d.size() || d[pos] != '<' || d[pos + 5] != '>')
        return false;
    for (int i = 1; i <= 4; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(d[pos + i])))
            return false;
    return true;
}

// Positions of the "<...>" tokens of one line.
QList<qsizetype> tokens(const QByteArray &d, qsizetype from, qsizetype to)
{
    QList<qsizetype> out;
    for (qsizetype p = from; p < to; ++p)
        if (d[p] == '<')
            out << p;
    return out;
}

// Goes through the section line by line and returns how many destinations changed, so that the
// caller writes only when needed. In a `ranges` line the first two tokens are glyph numbers and
// the destinations start at the third; in the other kind the second token is the destination.
// Lines of another shape are passed over.
int repairSection(QByteArray &d, qsizetype begin, qsizetype end, bool ranges)
{
    int changed = 0;
    qsizetype line = begin;
    while (line < end) {
        qsizetype eol = d.indexOf('\n', line);
        if (eol < 0 || eol > end)
            eol = end;
        const QList<qsizetype> t = tokens(d, line, eol);
        if (ranges && t.size() >= 3) {
            const bool array = d.indexOf('[', line) >= 0 && d.indexOf('[', line) < eol;
            if (array) {
                // In an array each glyph of the range has its own destination, so each can be
                // replaced by itself.
                for (int i = 2; i < t.size(); ++i)
                    if (isHex4(d, t[i]) && rewrite(d, t[i]))
                        ++changed;
            } else if (isHex4(d, t[0]) && isHex4(d, t[1]) && isHex4(d, t[2])
                       && d.mid(t[0], 6) == d.mid(t[1], 6)) {
                // Only a range of one glyph is changed. In "<0005> <0007> <0009>" the destinations
                // count up from the third token, so a new start would change the characters of
                // glyphs 6 and 7 as well.
                changed += rewrite(d, t[2]) ? 1 : 0;
            }
        } else if (!ranges && t.size() == 2 && isHex4(d, t[1])) {
            changed += rewrite(d, t[1]) ? 1 : 0;
        }
        line = eol + 1;
    }
    return changed;
}

} // namespace

bool repairTextMap(const QString &pdfPath)
{
    // The file is read a chunk at a time: memory stays the same whatever its size.
    QFile f(pdfPath);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    constexpr qint64 Chunk = 1 << 20;
    const QByteArray opens[] = {QByteArrayLiteral("beginbfrange"), QByteArrayLiteral("beginbfchar")};
    const QByteArray closes[] = {QByteArrayLiteral("endbfrange"), QByteArrayLiteral("endbfchar")};
    const qint64 size = f.size();
    for (qint64 pos = 0; pos < size; pos += Chunk) {
        if (!f.seek(pos))
            return false;
        // The extra 16 bytes let a keyword that straddles two chunks be found whole. The test i <
        // Chunk below leaves a keyword that starts in the overlap to the next round, so no section
        // is handled twice.
        const QByteArray buf = f.read(Chunk + 16);
        for (int k = 0; k < 2; ++k) {
            for (qsizetype i = buf.indexOf(opens[k]); i >= 0 && i < Chunk; i = buf.indexOf(opens[k], i + 1)) {
                // One section of a character map: read it whole, repair, write back in place.
                const qint64 at = pos + i;
                QByteArray section;
                qsizetype end = -1;
                // Reads 64 KiB first and four times as much on each retry, up to 16 MiB, until the
                // closing keyword is in the buffer. A short read means the file has ended; a
                // section without an end is skipped.
                for (qint64 want = 1 << 16; end < 0 && want < (qint64(1) << 26); want *= 4) {
                    if (!f.seek(at))
                        return false;
                    section = f.read(want);
                    end = section.indexOf(closes[k]);
                    if (section.size() < want)
                        break;
                }
                if (end < 0)
                    continue;
                section.truncate(end);
                // The section starts at its opening keyword, which is stepped over here but
                // written back with the rest, so `at` serves for both reading and writing.
                if (repairSection(section, opens[k].size(), end, k == 0) > 0) {
                    if (!f.seek(at) || f.write(section) != section.size())
                        return false;
                }
            }
        }
    }
    return true;
}

namespace {

// The integer after `key` in `d` (from `from`), or -1.
qint64 numberAfter(const QByteArray &d, const QByteArray &key, qsizetype from = 0)
{
    qsizetype i = d.indexOf(key, from);
    if (i < 0)
        return -1;
    // For a reference this is the object number: "/ToUnicode 12 0 R" gives 12. If no digit follows
    // the key, the result is -1, like a missing key.
    i += key.size();
    while (i < d.size() && std::isspace(static_cast<unsigned char>(d[i])))
        ++i;
    qsizetype j = i;
    while (j < d.size() && std::isdigit(static_cast<unsigned char>(d[j])))
        ++j;
    return j > i ? d.mid(i, j - i).toLongLong() : -1;
}

// The glyph numbers a font's width array (/W) lists.
QList<quint32> glyphsOfWidths(const QByteArray &d)
{
    QList<quint32> out;
    qsizetype i = d.indexOf("/W");
    if (i < 0 || (i = d.indexOf('[', i)) < 0)
        return out;
    ++i;
    // The array is first cut into numbers and brackets, then read in its two forms: a first glyph
    // with a list of widths, or a first and last glyph with one width. So [1 [500 600] 5 7 250]
    // gives 1, 2, 5, 6 and 7.
    QList<QByteArray> tokens;
    int depth = 0;
    QByteArray tok;
    for (; i < d.size(); ++i) {
        const char c = d[i];
        if (c == '[' || c == ']' || std::isspace(static_cast<unsigned char>(c))) {
            if (!tok.isEmpty())
                tokens << tok;
            tok.clear();
            if (c == '[') {
                ++depth;
                tokens << "[";
            } else if (c == ']') {
                // At depth 0 this bracket closes the outer array, whose opening one was skipped
                // before the loop.
                if (depth-- == 0)
                    break;
                tokens << "]";
            }
        } else {
            tok += c;
        }
    }
    for (qsizetype k = 0; k + 1 < tokens.size();) {
        const quint32 first = tokens[k].toUInt();
        if (tokens[k + 1] == "[") {
            quint32 n = 0;
            for (k += 2; k < tokens.size() && tokens[k] != "]"; ++k)
                out << first + n++;
            ++k;
        } else if (k + 2 < tokens.size()) {
            for (quint32 g = first; g <= tokens[k + 1].toUInt(); ++g)
                out << g;
            k += 3;
        } else {
            break;
        }
    }
    return out;
}

// The glyph numbers a character map gives characters.
QSet<quint32> mappedGlyphs(const QByteArray &map)
{
    QSet<quint32> out;
    for (int k = 0; k < 2; ++k) {
        const QByteArray open = k == 0 ? "beginbfrange" : "beginbfchar", close = k == 0 ? "endbfrange" : "endbfchar";
        for (qsizetype i = map.indexOf(open); i >= 0; i = map.indexOf(open, i + 1)) {
            const qsizetype end = map.indexOf(close, i);
            if (end < 0)
                break;
            for (const QByteArray &line : map.mid(i + open.size(), end - i - open.size()).split('\n')) {
                // Brackets become blanks, so "<0003> <0005> <0041>" splits into three numbers, of
                // which the first two give glyphs 3, 4 and 5. The rest of the keyword's own line
                // is empty and drops out at the size test.
                const QList<QByteArray> t = line.simplified().replace("<", " ").replace(">", " ").simplified().split(' ');
                if (t.size() < 2 || t[0].isEmpty())
                    continue;
                const quint32 first = t[0].toUInt(nullptr, 16);
                const quint32 last = k == 0 ? t[1].toUInt(nullptr, 16) : first;
                // The limit of 65536 glyphs keeps a damaged range from running on for billions of
                // steps.
                for (quint32 g = first; g <= last && g - first < 0x10000; ++g)
                    out.insert(g);
            }
        }
    }
    return out;
}

// Characters above U+FFFF come out as a surrogate pair: U+2C79F gives "D871DF9F".
QByteArray utf16Hex(char32_t c)
{
    QByteArray out;
    for (const QChar u : QString::fromUcs4(&c, 1))
        out += QByteArray::number(u.unicode(), 16).toUpper().rightJustified(4, '0');
    return out;
}

// Replaces the `length` bytes at file offset `at` with `bytes`; the difference in size is what
// moves everything behind it.
struct Edit {
    qint64 at = 0, length = 0;
    QByteArray bytes;
};

} // namespace

// All changes are worked out in memory, and the file is touched only by the last statement. An
// exit with true before that means there was nothing to add, or the file has a structure this code
// doesn't handle, and leaves it as it was.
bool addTextMapEntries(const QString &pdfPath, const DrawnGlyphs &drawn)
{
    if (drawn.isEmpty())
        return true;
    QFile f(pdfPath);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    auto readAt = [&](qint64 at, qint64 n) {
        f.seek(at);
        return f.read(n);
    };
    // Reads from `at` up to and including "endobj", with a growing buffer. An object whose end
    // isn't found comes back empty, and numberAfter() then gives -1 for any key.
    auto objectAt = [&](qint64 at) {
        QByteArray d;
        for (qint64 n = 4096; n < (qint64(1) << 26); n *= 4) {
            d = readAt(at, n);
            const qsizetype end = d.indexOf("endobj");
            if (end >= 0)
                return d.left(end + 6);
            if (d.size() < n)
                break;
        }
        return QByteArray();
    };

    // The cross-reference table: where each object starts.
    const qint64 size = f.size();
    const QByteArray last = readAt(std::max<qint64>(0, size - 1024), 1024);
    const qint64 xref = numberAfter(last, "startxref", last.lastIndexOf("startxref"));
    if (xref <= 0 || xref >= size)
        return true;
    const QByteArray table = readAt(xref, size - xref);
    // Only the classic text table is handled. A cross-reference stream doesn't start with this
    // word.
    if (!table.startsWith("xref"))
        return true;
    std::vector<qint64> offsets;
    std::vector<qsizetype> entries; // where each entry stands in `table`
    qsizetype pos = table.indexOf('\n') + 1;
    while (pos > 0 && pos < table.size() && !table.mid(pos).startsWith("trailer")) {
        const qsizetype eol = table.indexOf('\n', pos);
        const QList<QByteArray> head = table.mid(pos, eol - pos).simplified().split(' ');
        if (head.size() != 2)
            return true;
        const qint64 first = head[0].toLongLong(), count = head[1].toLongLong();
        pos = eol + 1;
        // Entries have a fixed width of 20 bytes: ten digits of offset, a blank, five of
        // generation, a blank, then "n" at byte 17 for an object in use. Free entries keep -1 in
        // both vectors and are skipped later.
        for (qint64 k = 0; k < count; ++k, pos += 20) {
            if (offsets.size() <= size_t(first + k)) {
                offsets.resize(size_t(first + k + 1), -1);
                entries.resize(size_t(first + k + 1), -1);
            }
            if (table.mid(pos + 17, 1) == "n") {
                offsets[size_t(first + k)] = table.mid(pos, 10).toLongLong();
                entries[size_t(first + k)] = pos;
            }
        }
    }

    // Each composite font whose glyphs were noted: its map gets the glyphs
    // without an entry.
    std::vector<Edit> edits;
    for (size_t o = 1; o < offsets.size(); ++o) {
        if (offsets[o] < 0)
            continue;
        const QByteArray head = readAt(offsets[o], 512);
        if (!head.contains("/Type0") || !head.contains("/ToUnicode"))
            continue;
        const qsizetype nameAt = head.indexOf("/BaseFont /");
        if (nameAt < 0)
            continue;
        // The key in `drawn` is the name without its slash; 11 is the length of "/BaseFont /".
        qsizetype nameEnd = nameAt + 11;
        while (nameEnd < head.size() && !std::isspace(static_cast<unsigned char>(head[nameEnd])) && head[nameEnd] != '/'
               && head[nameEnd] != '>')
            ++nameEnd;
        const auto glyphs = drawn.constFind(head.mid(nameAt + 11, nameEnd - nameAt - 11));
        if (glyphs == drawn.constEnd())
            continue;
        const qint64 descendant = numberAfter(head, "/DescendantFonts [");
        const qint64 map = numberAfter(head, "/ToUnicode");
        if (descendant <= 0 || map <= 0 || size_t(descendant) >= offsets.size() || size_t(map) >= offsets.size())
            continue;
        const QByteArray object = objectAt(offsets[size_t(map)]);
        const qsizetype streamAt = object.indexOf("stream\n");
        const qsizetype cmapEnd = object.indexOf("endcmap");
        const qint64 length = numberAfter(object, "/Length");
        // The map must be readable as it stands. A " R" before the stream means that a value,
        // perhaps the length, is a reference, and then the number read is no byte count that could
        // be corrected below.
        if (streamAt < 0 || cmapEnd < 0 || length < 0 || object.left(streamAt).contains(" R"))
            continue;
        const QSet<quint32> mapped = mappedGlyphs(object.mid(streamAt, cmapEnd - streamAt));
        // The font's glyphs: from its glyph set when it has one, else from its widths.
        const QByteArray font = objectAt(offsets[size_t(descendant)]);
        QList<quint32> present = glyphsOfWidths(font);
        const qint64 descriptor = numberAfter(font, "/FontDescriptor");
        if (descriptor > 0 && size_t(descriptor) < offsets.size()) {
            const qint64 set = numberAfter(objectAt(offsets[size_t(descriptor)]), "/CIDSet");
            const QByteArray bits = set > 0 && size_t(set) < offsets.size() ? objectAt(offsets[size_t(set)]) : QByteArray();
            const qsizetype data = bits.indexOf("stream\n") + 7;
            const qint64 n = numberAfter(bits, "/Length");
            // A missing stream makes `data` 6, so the first test catches it. When any test fails,
            // the glyphs from the widths stay in use.
            if (data >= 7 && n > 0 && !bits.left(data).contains("/Filter") && data + n <= bits.size()) {
                present.clear();
                // One bit per glyph, the highest bit first: a first byte of C0 means glyphs 0 and
                // 1.
                for (qint64 k = 0; k < n * 8; ++k)
                    if (static_cast<unsigned char>(bits[data + k / 8]) & (0x80 >> (k % 8)))
                        present << quint32(k);
            }
        }
        QList<quint32> missing;
        for (quint32 g : present)
            if (g != 0 && !mapped.contains(g))
                missing << g;
        std::sort(missing.begin(), missing.end());
        // The k-th missing glyph, in ascending order, is paired with the k-th noted character.
        // With unequal counts the pairs would slip and give wrong text, so the font is passed
        // over.
        if (missing.isEmpty() || missing.size() != qsizetype(glyphs->size()))
            continue;
        QByteArray added = QByteArray::number(missing.size()) + " beginbfchar\n";
        for (qsizetype k = 0; k < missing.size(); ++k)
            added += '<' + QByteArray::number(missing[k], 16).toUpper().rightJustified(4, '0') + "> <"
                       + utf16Hex(glyphs->at(size_t(k)).second) + ">\n";
        added += "endbfchar\n";
        QByteArray rewritten = object;
        rewritten.insert(cmapEnd, added);
        const qsizetype lengthAt = rewritten.indexOf("/Length");
        // The stream's stated length has to grow with it. One entry for U+2C79F adds 42 bytes, so
        // 980 becomes 1022; that is a digit more, and the object grows by 43. The insertion came
        // after these digits, so their place is still right.
        const qsizetype digits = rewritten.indexOf(QByteArray::number(length), lengthAt);
        rewritten.replace(digits, QByteArray::number(length).size(), QByteArray::number(length + added.size()));
        edits.push_back({offsets[size_t(map)], object.size(), rewritten});
    }
    if (edits.empty())
        return true;

    // The file from the first change on is written again, with the table's
    // offsets moved by what was inserted before them.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });
    const qint64 from = edits.front().at;
    // The table is corrected inside the rewritten part, so it has to lie behind the first edit.
    if (xref < from)
        return true;
    // Only edits that start before `at` count. If the object at 5000 grows by 43, it stays at 5000
    // itself, while one at 6000 goes to 6043.
    auto moved = [&](qint64 at) {
        qint64 shift = 0;
        for (const Edit &e : edits)
            if (e.at < at)
                shift += e.bytes.size() - e.length;
        return at + shift;
    };
    QByteArray tail = readAt(from, size - from);
    // From the last edit to the first, so that the positions of those still to come stay valid.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e)
        tail.replace(e->at - from, e->length, e->bytes);
    const qint64 newXref = moved(xref);
    for (size_t o = 0; o < offsets.size(); ++o) {
        if (offsets[o] < from || entries[o] < 0)
            continue;
        const QByteArray at = QByteArray::number(moved(offsets[o])).rightJustified(10, '0');
        // `entries` is relative to the table, which now starts at newXref. Ten digits replace ten,
        // so the table keeps its size.
        std::copy(at.begin(), at.end(), tail.begin() + (newXref - from) + entries[o]);
    }
    const qsizetype start = tail.lastIndexOf("startxref");
    const qsizetype eof = tail.indexOf("%%EOF", start);
    if (start < 0 || eof < 0)
        return true;
    // Readers find the table through this number, so it has to follow the move.
    tail.replace(start, eof - start, "startxref\n" + QByteArray::number(newXref) + '\n');
    return f.resize(from) && f.seek(from) && f.write(tail) == tail.size();
}

} // namespace rpt
