#include "platform/report/PdfText.h"

#include <QFile>
#include <QFont>
#include <QHash>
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
    static const QHash<char32_t, char32_t> map = [] {
        QHash<char32_t, char32_t> m;
        // Kangxi radicals decompose to their ideographs.
        for (char32_t r = 0x2F00; r <= 0x2FD5; ++r) {
            const QString d = QChar::decomposition(r);
            if (d.size() == 1)
                m.insert(r, d.at(0).unicode());
        }
        // The rest, and any the font draws otherwise, from the CJK font itself.
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            return m;
        QHash<quint32, char32_t> radicalOfGlyph;
        for (char32_t r = RadicalsFirst; r <= RadicalsLast; ++r) {
            const quint32 g = raw.glyphIndexesForString(QString::fromUcs4(&r, 1)).value(0);
            if (g != 0)
                radicalOfGlyph.insert(g, r);
        }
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
    const QByteArray hex = QByteArray::number(quint32(r), 16).toUpper().rightJustified(4, '0');
    std::copy(hex.begin(), hex.end(), data.begin() + pos + 1);
    return true;
}

bool isHex4(const QByteArray &d, qsizetype pos)
{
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
                for (int i = 2; i < t.size(); ++i)
                    if (isHex4(d, t[i]) && rewrite(d, t[i]))
                        ++changed;
            } else if (isHex4(d, t[0]) && isHex4(d, t[1]) && isHex4(d, t[2])
                       && d.mid(t[0], 6) == d.mid(t[1], 6)) {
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
        const QByteArray buf = f.read(Chunk + 16);
        for (int k = 0; k < 2; ++k) {
            for (qsizetype i = buf.indexOf(opens[k]); i >= 0 && i < Chunk; i = buf.indexOf(opens[k], i + 1)) {
                // One section of a character map: read it whole, repair, write back in place.
                const qint64 at = pos + i;
                QByteArray section;
                qsizetype end = -1;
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
                if (repairSection(section, opens[k].size(), end, k == 0) > 0) {
                    if (!f.seek(at) || f.write(section) != section.size())
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace rpt
