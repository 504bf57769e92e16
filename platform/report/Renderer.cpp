/*
 * Draws the pages of a laid-out report through a QPainter, in the device's own pixels. A page
 * passes from drawPage() to drawBand() for the header, each placed item and the footer, then to
 * drawObject(), which works out colours and values from the flow's rows and ends in the text,
 * picture, border and fill routines. Fonts, glyphs, formats, column numbers and pictures are
 * cached in Renderer::Private, so one renderer should serve all pages of an output. The painter's
 * font, pen and brush are mirrored there too, and code that sets them directly must reset the
 * mirror. The layout is held by reference and must outlive the renderer. Along the way the glyphs
 * beyond the basic plane are collected, and a watcher, if set, is told of what is drawn.
 */
#include "platform/report/Renderer.h"

#include "platform/grid/DisplayFormat.h"
#include "platform/grid/WindowsColour.h"
#include "platform/report/Fonts.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QtEndian>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <list>

namespace rpt {

namespace {

// Sizes are hashed in hundredths of a point, so nearly equal ones may share a hash. font()
// therefore compares the whole Font within a bucket.
size_t hashFont(const Font &f)
{
    return qHashMulti(0, f.face, qRound(f.points * 100), f.weight, f.italic, f.underline);
}

struct Glyph {
    quint32 index = 0; // 0: not in the font's own glyphs (drawn through a fallback font)
    qreal advance = 0;
};

// Owned through unique_ptr, so its address stays the same while other fonts are added. The index,
// the mirrored current font and the glyph caches rely on that address.
struct FontEntry {
    Font font;
    QFont qfont;
    QRawFont raw; // the font's own glyphs: texts made of them are drawn as glyph runs
    qreal ascent = 0, height = 0, wide = 0; // wide: advance of a CJK character, the widest usual glyph
    QHash<char16_t, Glyph> glyphs;          // fonts are drawn without shaping: a text is as wide as its characters
};

constexpr double BoxInset = 14; // x units between a cell's rule and its text

// Group bands evaluate their expressions over the group of their level, other bands over
// everything.
dw::Scope scopeOf(const Placed &p)
{
    if (p.kind == BandKind::GroupHeader || p.kind == BandKind::GroupTrailer)
        return {dw::Scope::Group, p.level};
    return {dw::Scope::All, 0};
}

// The PostScript name in a font's naming table.
QByteArray postScriptName(const QRawFont &raw)
{
    const QByteArray t = raw.fontTable("name");
    if (t.size() < 6)
        return {};
    // Reads a big-endian number, giving 0 past the end of the table, so a cut-off table leads to
    // skipped records instead of a read out of bounds.
    const auto u16 = [&](qsizetype at) { return at + 2 <= t.size() ? qFromBigEndian<quint16>(t.constData() + at) : 0; };
    const int count = u16(2), strings = u16(4);
    for (int i = 0; i < count; ++i) {
        // Name records are 12 bytes each and follow a 6-byte header; name id 6 is the PostScript
        // name.
        const qsizetype r = 6 + 12 * i;
        const int platform = u16(r), id = u16(r + 6), length = u16(r + 8), offset = u16(r + 10);
        if (id != 6 || strings + offset + length > t.size())
            continue;
        const QByteArray raw = t.mid(strings + offset, length);
        if (platform == 1)
            return raw;
        // These platforms store UTF-16 in big-endian order. PostScript names are ASCII, so the low
        // byte of each unit is enough: 00 41 00 42 gives "AB".
        if (platform == 3 || platform == 0) {
            QByteArray out;
            for (qsizetype k = 1; k < raw.size(); k += 2)
                out += raw[k];
            return out;
        }
    }
    return {};
}

} // namespace

// Holds the state that lasts between pages. Several caches are keyed by the addresses of objects,
// bands and row sources, which have to stay valid and unchanged as long as the renderer is used.
struct Renderer::Private {
    const Layout &layout;
    QString pictureFolder;
    QPainter *painter = nullptr;
    double sx = 1, sy = 1; // device pixels per unit
    qreal dpi = 0;         // the device resolution the font caches were made for

    std::vector<std::unique_ptr<FontEntry>> fonts;
    QHash<size_t, std::vector<FontEntry *>> fontIndex;
    const FontEntry *currentFont = nullptr;
    QColor currentPen, currentBrush; // invalid: none
    bool penSet = false, brushSet = false;
    // What the band being drawn has painted so far: a white background over
    // blank paper paints nothing and is left out.
    std::vector<QRectF> painted;

    QHash<QString, dw::DisplayFormat> formats;
    // The row source is part of the key because the same column name may stand at another position
    // in another source.
    QHash<QPair<const Object *, const RowSource *>, int> columns;
    // Pictures by file, the last few kept: at most 32, and no more pixels
    // than PictureBudget beyond the last one (a run of photos, each drawn
    // once, keeps a few of them, not 32 full-size pictures).
    std::list<std::pair<QString, QImage>> pictures;
    qsizetype pictureBytes = 0;
    static constexpr qsizetype PictureBudget = 16 << 20;
    QHash<const Object *, QImage> fixedPictures;
    QList<quint32> glyphIndexes;          // of the glyph run being drawn
    QList<QPointF> glyphPositions;
    QHash<const Band *, bool> split;      // bands whose backgrounds go first
    std::vector<const Object *> visible; // objects of the band being drawn
    // Characters beyond the basic plane: the font and glyph each is drawn
    // with, and those drawn so far per font in first-drawn order.
    QHash<QPair<const FontEntry *, char32_t>, QPair<QByteArray, quint32>> planeGlyphs;
    DrawnGlyphs drawn;
    QSet<QPair<QByteArray, quint32>> drawnSeen;
    std::vector<int> shifts;             // of each visible object, by the panel
    const std::vector<Span> *panel = nullptr; // of the sheet being drawn; nullptr: every object
    std::function<void(const ShownObject &)> watcher;
    int pageIndex = 0;
    const Object *drawing = nullptr; // the object being drawn, for the watcher

    // Tells the watcher of an object drawn over `box` (device pixels).
    void tell(const Object &o, const QRectF &box, const QString &text = {}, const QRectF &ink = {}, bool cut = false,
              double points = 0, const QString &missing = {})
    {
        // The watcher gets positions in report units, the reverse of the scaling done for drawing.
        // It is called without a check here, so callers must first test that one is set.
        const auto units = [this](const QRectF &r) {
            return QRectF(r.left() / sx, r.top() / sy, r.width() / sx, r.height() / sy);
        };
        watcher(ShownObject{&o, pageIndex, units(box), text, ink.isNull() ? QRectF() : units(ink), cut, points, missing});
    }

    // Whether some font of `f`'s families, or one the system falls back to,
    // draws `c` (by its layout, as drawLaidOut draws it).
    QHash<QPair<const FontEntry *, char32_t>, bool> drawable;
    bool isDrawable(FontEntry &f, char32_t c)
    {
        const QChar::Category kind = QChar::category(c);
        if (kind == QChar::Other_Format || kind == QChar::Other_Control || kind == QChar::Separator_Space
            || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
            return true; // nothing to see
        // Glyph index 0 is the font's "missing" glyph, so any other index settles the question
        // without a layout.
        if (c < 0x10000 && glyph(f, QChar(char16_t(c))).index != 0)
            return true;
        // The layout test is costly, so its answer is remembered for each font and character. One
        // glyph other than 0 in any run, from whichever font, counts as drawable.
        auto it = drawable.constFind(qMakePair(&f, c));
        if (it == drawable.constEnd()) {
            QTextLayout layout(QString::fromUcs4(&c, 1), f.qfont, painter->device());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            bool found = false;
            for (const QGlyphRun &run : layout.glyphRuns())
                for (const quint32 g : run.glyphIndexes())
                    found = found || g != 0;
            it = drawable.insert(qMakePair(&f, c), found);
        }
        return it.value();
    }

    // The characters of `s` no font draws, each once.
    QString undrawable(FontEntry &f, const QString &s)
    {
        QString out;
        // Going through UCS-4 keeps a surrogate pair together as one character.
        for (const char32_t c : s.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            if (!isDrawable(f, c) && !out.contains(one))
                out += one;
        }
        return out;
    }

    Private(const Layout &l, const QString &folder) : layout(l), pictureFolder(folder) {}

    // Must run before anything is measured or drawn, as the fonts are made for the painter's
    // device. At 600 dpi and 1000 units to the inch, sx would be 0.6, so a box 500 units wide
    // covers 300 pixels.
    void begin(QPainter &p)
    {
        painter = &p;
        const QPaintDevice *dev = p.device();
        const Unit unit = layout.def().unit;
        sx = dev->logicalDpiX() / unitsPerInchX(unit);
        sy = dev->logicalDpiY() / unitsPerInchY(unit);
        // Metrics and advances are in pixels of one resolution, so the fonts are dropped when the
        // device has another.
        if (dpi != dev->logicalDpiY()) {
            fonts.clear();
            fontIndex.clear();
            dpi = dev->logicalDpiY();
        }
        // The painter may be new or have been changed since the last page, so nothing is assumed
        // about its state.
        currentFont = nullptr;
        penSet = brushSet = false;
    }

    // Finds or makes the entry for a font. The returned reference stays valid when further fonts
    // are added, which drawLine() needs while drawFitted() tries smaller sizes.
    FontEntry &font(const Font &f)
    {
        const size_t h = hashFont(f);
        auto &bucket = fontIndex[h];
        for (FontEntry *e : bucket)
            if (e->font == f)
                return *e;
        auto e = std::make_unique<FontEntry>();
        e->font = f;
        e->qfont = QFont(toQFont(f), painter->device());
        const QFontMetricsF fm(e->qfont, painter->device());
        e->ascent = fm.ascent();
        e->height = fm.height();
        // The larger of a CJK character and "W", plus 5%, serves as a cautious width per
        // character. drawLine() multiplies it by the length to see whether a text needs measuring
        // at all.
        e->wide = std::max(fm.horizontalAdvance(QChar(0x4E2D)), fm.horizontalAdvance(QLatin1Char('W'))) * 1.05;
        e->raw = QRawFont::fromFont(e->qfont);
        bucket.push_back(e.get());
        fonts.push_back(std::move(e));
        return *fonts.back();
    }

    // Looks a UTF-16 unit up in the font and remembers the result. The reference points into a
    // hash and may become invalid at the next insertion, so callers read it before asking for
    // another glyph.
    const Glyph &glyph(FontEntry &f, QChar c)
    {
        auto it = f.glyphs.constFind(c.unicode());
        if (it == f.glyphs.constEnd()) {
            Glyph g;
            if (f.raw.isValid()) {
                quint32 index = 0;
                int n = 1;
                if (f.raw.glyphIndexesForChars(&c, 1, &index, &n) && n == 1 && index != 0) {
                    g.index = index;
                    QPointF advance;
                    f.raw.advancesForGlyphIndexes(&index, &advance, 1, QRawFont::SeparateAdvances);
                    g.advance = advance.x();
                }
            }
            // A character the font lacks keeps index 0 but still gets an advance, measured by Qt
            // with its fallback font, so that width() can count it.
            if (g.index == 0)
                g.advance = QFontMetricsF(f.qfont, painter->device()).horizontalAdvance(c);
            it = f.glyphs.insert(c.unicode(), g);
        }
        return it.value();
    }

    qreal width(FontEntry &f, const QString &text)
    {
        qreal w = 0;
        for (const QChar c : text) {
            // One half of a surrogate pair has no width of its own, so the whole text is measured
            // by Qt instead and the sum so far is dropped.
            if (c.isSurrogate())
                return QFontMetricsF(f.qfont, painter->device()).horizontalAdvance(text);
            w += glyph(f, c).advance;
        }
        return w;
    }

    // Draws a text of the font's own glyphs as one glyph run (no layout work);
    // false when some character needs another font.
    bool drawGlyphs(FontEntry &f, const QString &text, const QPointF &origin)
    {
        if (!f.raw.isValid())
            return false;
        // The member lists are reused to save allocations. Nothing is painted until every
        // character has its glyph, so after false the caller can draw the whole text another way
        // without doubling any part.
        glyphIndexes.resize(text.size());
        glyphPositions.resize(text.size());
        qreal x = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isSurrogate())
                return false;
            const Glyph &g = glyph(f, c);
            if (g.index == 0)
                return false;
            glyphIndexes[i] = g.index;
            // Positions are relative to the origin: advances of 10, 12 and 10 put the three glyphs
            // at 0, 10 and 22.
            glyphPositions[i] = QPointF(x, 0);
            x += g.advance;
        }
        QGlyphRun run;
        run.setRawFont(f.raw);
        run.setGlyphIndexes(glyphIndexes);
        run.setPositions(glyphPositions);
        painter->drawGlyphRun(origin, run);
        return true;
    }

    // Draws a text through the painter's own layout (fallback fonts, characters
    // beyond the basic plane), noting the glyphs of the latter.
    void drawLaidOut(FontEntry &f, const QString &s, const QPointF &origin)
    {
        for (qsizetype i = 0; i + 1 < s.size(); ++i) {
            if (!s[i].isHighSurrogate() || !s[i + 1].isLowSurrogate())
                continue;
            const char32_t c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            auto it = planeGlyphs.constFind(qMakePair(&f, c));
            // The character is laid out alone to learn which font and glyph Qt picks for it.
            // Unless that gives exactly one glyph, an empty pair is stored, which marks it as not
            // recordable and saves a second try.
            if (it == planeGlyphs.constEnd()) {
                QPair<QByteArray, quint32> g;
                QTextLayout layout(QString::fromUcs4(&c, 1), f.qfont, painter->device());
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                const QList<QGlyphRun> runs = layout.glyphRuns();
                if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1)
                    g = qMakePair(postScriptName(runs[0].rawFont()), runs[0].glyphIndexes()[0]);
                it = planeGlyphs.insert(qMakePair(&f, c), g);
            }
            // Each pair of font name and glyph is recorded once, with the first character drawn
            // through it.
            if (it->second != 0 && !it->first.isEmpty() && !drawnSeen.contains(it.value())) {
                drawnSeen.insert(it.value());
                drawn[it->first].push_back({it->second, c});
            }
            // Steps over the low surrogate, which belongs to the pair just handled.
            ++i;
        }
        painter->drawText(origin, s);
    }

    // Passes a font on only when it differs from the one last set, which keeps needless state
    // changes out of the output.
    void setFont(const FontEntry &f)
    {
        if (currentFont != &f) {
            painter->setFont(f.qfont);
            currentFont = &f;
        }
    }

    // An invalid colour stands for no pen. The flag tells "no pen was set" from "state unknown",
    // so clearing it forces the next call through to the painter.
    void setPen(const QColor &c)
    {
        if (!penSet || c != currentPen) {
            if (c.isValid())
                painter->setPen(c);
            else
                painter->setPen(Qt::NoPen);
            currentPen = c;
            penSet = true;
        }
    }

    void setBrush(const QColor &c)
    {
        if (!brushSet || c != currentBrush) {
            if (c.isValid())
                painter->setBrush(c);
            else
                painter->setBrush(Qt::NoBrush);
            currentBrush = c;
            brushSet = true;
        }
    }

    // Fills a box without an outline. The white test looks only at what this band has painted, so
    // each routine that paints must add its area to the list, or a white background meant to cover
    // it would be left out.
    void fill(const QRectF &box, const QColor &c)
    {
        if (!c.isValid() || c.alpha() == 0 || box.isEmpty())
            return;
        if (c == Qt::white && std::none_of(painted.begin(), painted.end(),
                                           [&](const QRectF &r) { return r.intersects(box); }))
            return;
        setPen(QColor());
        setBrush(c);
        painter->drawRect(box);
        painted.push_back(box);
    }

    // Patterns are parsed once each. The reference points into the hash, so it is to be used
    // before the next pattern is looked up.
    const dw::DisplayFormat &format(const QString &pattern)
    {
        auto it = formats.constFind(pattern);
        if (it == formats.constEnd())
            it = formats.insert(pattern, pattern.isEmpty() ? dw::DisplayFormat() : dw::DisplayFormat(pattern));
        return it.value();
    }

    // A column that is not found gives a negative number, which is cached like any other and which
    // callers must test before reading a value.
    int columnOf(const Object &o, const Flow &flow)
    {
        const auto key = qMakePair(&o, &flow.rows());
        auto it = columns.constFind(key);
        if (it == columns.constEnd())
            it = columns.insert(key, flow.rows().column(o.column));
        return it.value();
    }

    // The text shown for a column or computed object; `colour` gets the
    // format's colour when it names one.
    QString text(const Object &o, const Flow &flow, int row, const PageInfo &page, const dw::Scope &scope,
                 std::optional<qint64> *colour)
    {
        dw::Value v;
        if (o.type == ObjectType::Column) {
            const int c = columnOf(o, flow);
            // Without a row or a matching column there is nothing to show, as in the header of a
            // page with no rows.
            if (c < 0 || row < 0)
                return {};
            v = flow.rows().value(row, c);
            // The sources of a column's text are tried in a fixed order: code table, lookup
            // function, the row source's own display text if no format is given, and the format
            // last. A value not in the code table is shown as it is.
            if (!o.codes.empty()) {
                const QString key = v.toString();
                for (const auto &[code, shown] : o.codes)
                    if (code == key)
                        return shown;
                return key;
            }
            if (o.lookup)
                return o.lookup(v);
            if (o.format.isEmpty())
                if (auto shown = flow.rows().displayText(row, c))
                    return *shown;
        } else if (o.type == ObjectType::Compute) {
            v = flow.evaluate(o.expression, row, page, scope);
        } else {
            return o.text;
        }
        const dw::DisplayFormat &f = format(o.format);
        // Only this last step can give a colour; texts from codes, lookup or display text leave it
        // unset.
        if (colour)
            *colour = f.colour(v);
        return f.text(v);
    }

    QImage picture(const Object &o, const Flow &flow, int row)
    {
        // An embedded image comes before any file. It is decoded once per object and, unlike file
        // pictures, never dropped from its cache.
        if (!o.image.isEmpty()) {
            auto it = fixedPictures.find(&o);
            if (it == fixedPictures.end())
                it = fixedPictures.insert(&o, QImage::fromData(o.image));
            return it.value();
        }
        QString path = o.file;
        // A column, when named, gives the file for the row and takes the place of the fixed path.
        if (!o.column.isEmpty()) {
            const int c = columnOf(o, flow);
            if (c < 0 || row < 0)
                return {};
            path = flow.rows().value(row, c).toString();
        }
        if (path.isEmpty())
            return {};
        // Backslashes are turned first, so that the relative path test and the cache key see one
        // form of the path.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QDir::isRelativePath(path))
            path = QDir(pictureFolder).filePath(path);
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            if (it->first == path) {
                // Moves the hit to the front without copying, which keeps the list in order of
                // last use and the oldest at the back.
                pictures.splice(pictures.begin(), pictures, it);
                return pictures.front().second;
            }
        QImage img(path);
        // A file that cannot be loaded is cached too, as a null image of 0 bytes, so it is not
        // read again while its entry lasts.
        pictures.emplace_front(path, img);
        pictureBytes += img.sizeInBytes();
        // The newest picture always stays, even if it exceeds the budget alone. With pictures of
        // 10 MiB each, the second makes 20 against a budget of 16, so the first is dropped.
        while (pictures.size() > 32 || (pictures.size() > 1 && pictureBytes > PictureBudget)) {
            pictureBytes -= pictures.back().second.sizeInBytes();
            pictures.pop_back();
        }
        return img;
    }

    // A negative x hides an object just as the visible flag does. An expression is evaluated only
    // after both, and a null result hides the object.
    bool shown(const Object &o, const Flow &flow, int row, const PageInfo &page, const dw::Scope &scope)
    {
        if (!o.visible || o.x < 0)
            return false;
        if (!o.visibleExpr.isEmpty()) {
            const dw::Value v = flow.evaluate(o.visibleExpr, row, page, scope);
            return v.isNull() ? false : v.toBool();
        }
        return true;
    }

    // Falls back to the fixed colour when there is no expression, or when its result is null or
    // not a valid colour.
    QColor colourOf(const QString &expr, const QColor &fixed, const Flow &flow, int row, const PageInfo &page,
                    const dw::Scope &scope)
    {
        if (expr.isEmpty())
            return fixed;
        const dw::Value v = flow.evaluate(expr, row, page, scope);
        if (v.isNull())
            return fixed;
        const QColor c = dw::colourFromNumber(v.toInteger());
        return c.isValid() ? c : fixed;
    }

    void drawText(const Object &o, const QString &s, const QRectF &box, const QColor &pen)
    {
        if (s.isEmpty())
            return;
        if (s.contains(QLatin1Char('\n'))) {
            // Lines one below the other, the block centred in the box.
            const QStringList lines = s.split(QLatin1Char('\n'));
            const qreal h = font(o.font).height;
            qreal top = box.top();
            // Three lines of 20 in a box of 100 start 20 below its top. When the block is taller
            // than the box it starts at the top, so the first lines are the ones kept in place.
            if (!(o.alignment & Qt::AlignTop))
                top += std::max<qreal>(0, (box.height() - h * lines.size()) / 2);
            for (const QString &line : lines) {
                drawLine(o, line, QRectF(box.left(), top, box.width(), h), pen);
                // An empty line draws nothing but still takes its height.
                top += h;
            }
            painted.push_back(box);
            return;
        }
        drawLine(o, s, box, pen);
        painted.push_back(box);
    }

    // Draws one line without breaks: measures it if needed, lets drawFitted() try when it is too
    // wide, and otherwise clips it to the box.
    void drawLine(const Object &o, const QString &s, const QRectF &box, const QColor &pen)
    {
        if (s.isEmpty())
            return;
        FontEntry &f = font(o.font);
        setFont(f);
        setPen(pen);
        const Qt::Alignment h = o.alignment & Qt::AlignHorizontal_Mask;
        // The width stays -1 while it is not needed. Centred and right-aligned text needs it for
        // its position; left-aligned text is measured only if the estimate exceeds the box: 10
        // characters at 12 in a box of 150 are not measured.
        qreal w = -1;
        bool overflow = false;
        if (h & (Qt::AlignHCenter | Qt::AlignRight)) {
            w = width(f, s);
            overflow = w > box.width();
        } else if (s.size() * f.wide > box.width()) {
            w = width(f, s);
            overflow = w > box.width();
        }
        // If no smaller size fits, nothing has been drawn or set by the attempt, and the line goes
        // on at its full size, clipped.
        if (overflow && o.fit && drawFitted(o, s, box, pen))
            return;
        // An overflowing line starts at the left edge whatever its alignment, so its beginning is
        // what remains readable.
        qreal x = box.left();
        if (!overflow && (h & Qt::AlignHCenter))
            x += (box.width() - w) / 2;
        else if (!overflow && (h & Qt::AlignRight))
            x += box.width() - w;
        // The line centred in its box, also when the font's line (with the
        // room it keeps above and below its glyphs) is taller than the box;
        // or at its top.
        const qreal baseline =
            box.top() + ((o.alignment & Qt::AlignTop) ? 0 : (box.height() - f.height) / 2) + f.ascent;
        // The object reported is the one set by drawObject(), not the parameter, which is a
        // temporary copy when drawFitted() calls. A fitted text is reported once for each of its
        // lines.
        if (watcher && drawing) {
            // The glyphs' own outline, cut at the box where the text is cut.
            QRectF ink = QFontMetricsF(f.qfont, painter->device()).tightBoundingRect(s).translated(x, baseline);
            if (overflow)
                ink = ink.intersected(box);
            tell(*drawing, box, s, ink, overflow, f.font.points, undrawable(f, s));
        }
        if (overflow) {
            painter->save();
            painter->setClipRect(box);
            if (!drawGlyphs(f, s, QPointF(x, baseline)))
                drawLaidOut(f, s, QPointF(x, baseline));
            painter->restore();
            // restore() puts back the painter's earlier state, so the mirror is cleared and the
            // next calls set font, pen and brush anew.
            currentFont = nullptr;
            penSet = brushSet = false;
        } else if (!drawGlyphs(f, s, QPointF(x, baseline))) {
            drawLaidOut(f, s, QPointF(x, baseline));
        }
    }

    // A text too wide for its box, set smaller over as many lines as the box
    // holds: in steps of 5% down to half its size, but not below a legible
    // size (or the object's own least); false when it does not fit even then.
    // Where no size fits its lines at the font's line spacing, they are set
    // closer, as close as their glyphs allow with a gap of a seventh of the
    // size, in finer steps. A character beyond the basic plane is one piece,
    // never split between lines. Lines are made about equally long.
    bool drawFitted(const Object &o, const QString &s, const QRectF &box, const QColor &pen)
    {
        // If leastPoints() gives 8, a font of 20 points may shrink to 10 and one of 12 points to
        // 8. A font of 6 stays at 6, since the outer minimum keeps the text from growing.
        const double least = std::min(o.font.points, std::max(o.font.points * 0.5, leastPoints(o)));
        std::vector<std::pair<QString, qreal>> pieces;
        // Fills lines piece by piece up to the limit. The test for an empty line puts at least one
        // piece on each, so a piece wider than the limit gets a line to itself.
        const auto wrap = [&](qreal limit) {
            QStringList lines;
            QString line;
            qreal w = 0;
            for (const auto &[piece, advance] : pieces) {
                if (w + advance > limit && !line.isEmpty()) {
                    lines << line;
                    line.clear();
                    w = 0;
                }
                line += piece;
                w += advance;
            }
            lines << line;
            return lines;
        };
        // The first round uses the font's line spacing in steps of 5%; only if it fails at every
        // size does the second start over near full size with tighter lines and steps of 2%.
        for (const bool close : {false, true}) {
            const double step = close ? 0.02 : 0.05;
            for (int n = 1;; ++n) {
                Object smaller = o;
                // Without this drawLine() would call back into drawFitted() for a line that still
                // overflows.
                smaller.fit = false;
                smaller.font.points = std::max(least, o.font.points * (1.0 - n * step));
                FontEntry &f = font(smaller.font);
                qreal pitch = f.height;
                if (close) {
                    // The size in pixels: 12 points at 600 dpi are 100, which makes the gap about
                    // 14. The glyph height is taken over the whole text, so all lines share one
                    // pitch, never wider than the font's own.
                    const qreal em = smaller.font.points * painter->device()->logicalDpiY() / 72.0;
                    const qreal ink = QFontMetricsF(f.qfont, painter->device()).tightBoundingRect(s).height();
                    pitch = std::min(f.height, ink + em / 7);
                }
                // At least one line is allowed even in a box lower than the pitch; the object's
                // own limit on lines can only reduce the number.
                int most = std::max(1, int(box.height() / pitch));
                if (o.fitLines > 0)
                    most = std::min(most, o.fitLines);
                // Advances depend on the size, so the pieces that wrap() reads are measured again
                // at each step.
                pieces.clear();
                qreal total = 0;
                for (qsizetype i = 0; i < s.size(); ++i) {
                    const bool pair = i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
                    const QString piece = s.mid(i, pair ? 2 : 1);
                    const qreal advance = pair ? QFontMetricsF(f.qfont, painter->device()).horizontalAdvance(piece)
                                               : glyph(f, s[i]).advance;
                    pieces.emplace_back(piece, advance);
                    total += advance;
                    if (pair)
                        ++i;
                }
                // Measured whole, as drawLine measures them (a text with
                // characters beyond the basic plane is measured by its layout).
                const auto fit = [&](const QStringList &lines, int count) {
                    return lines.size() <= count && std::all_of(lines.begin(), lines.end(), [&](const QString &l) {
                               // A line of at most two UTF-16 units passes even if too wide,
                               // because it may be a single surrogate pair, which cannot be broken
                               // further.
                               return width(f, l) <= box.width() || l.size() <= 2;
                           });
                };
                QStringList lines = wrap(box.width());
                if (fit(lines, most)) {
                    // As many lines, each about as long as the others.
                    const int count = int(lines.size());
                    // Looks for the narrowest limit that keeps the same number of lines. A total
                    // of 250 in a box of 100 takes 3 lines, so the search starts at about 83 and
                    // grows by 2% until the lines fit; if none do before 100, the first wrapping
                    // stands.
                    for (qreal limit = total / count; count > 1 && limit < box.width(); limit *= 1.02) {
                        const QStringList even = wrap(limit);
                        if (fit(even, count)) {
                            lines = even;
                            break;
                        }
                    }
                    qreal top = box.top();
                    if (!(o.alignment & Qt::AlignTop))
                        top += (box.height() - pitch * lines.size()) / 2;
                    for (const QString &l : lines) {
                        drawLine(smaller, l, QRectF(box.left(), top, box.width(), pitch), pen);
                        top += pitch;
                    }
                    return true;
                }
                // The size is held at the least one, so this test is met sooner or later and ends
                // the round after that size has been tried.
                if (smaller.font.points <= least)
                    break;
            }
        }
        return false;
    }

    void drawBorder(const Object &o, const QRectF &box, const QColor &colour)
    {
        if (o.border == Border::None)
            return;
        // Plain boxes and underlines take the object's colour, the remaining border kinds a fixed
        // grey.
        QPen pen(o.border == Border::Box || o.border == Border::Underline ? colour : QColor(128, 128, 128));
        // Half a pixel is the least width, so a thin rule does not vanish at a low resolution.
        pen.setWidthF(std::max(0.5, o.penWidth * sx));
        setBrush(QColor());
        painter->setPen(pen);
        // The pen was set past setPen(), so its mirror no longer holds. The brush went through
        // setBrush() and stays known.
        penSet = false;
        painted.push_back(box);
        if (o.border == Border::Underline)
            painter->drawLine(box.bottomLeft(), box.bottomRight());
        else
            painter->drawRect(box);
    }

    enum Phase { Whole, Backgrounds, Foregrounds };

    // An expression counts as a background even before its value is known, since
    // backgroundsFirst() decides for the band as a whole and not for a row.
    static bool hasBackground(const Object &o)
    {
        const bool filled = o.type == ObjectType::Text || o.type == ObjectType::Column
                            || o.type == ObjectType::Compute || o.type == ObjectType::Rectangle;
        return filled && ((o.background.isValid() && o.background.alpha() > 0) || !o.backgroundExpr.isEmpty());
    }

    static QRect areaOf(const Object &o)
    {
        // A QRect made from two corner points includes both, so a level or upright line still has
        // an area of 1 across and can intersect a background.
        if (o.type == ObjectType::Line)
            return QRect(QPoint(std::min(o.x, o.x2), std::min(o.y, o.y2)), QPoint(std::max(o.x, o.x2), std::max(o.y, o.y2)));
        return QRect(o.x, o.y, o.width, o.height);
    }

    // Backgrounds of a band may all be painted before its texts and lines when
    // no background lies over an object painted before it: the page looks the
    // same, and the output changes colour twice instead of at every object.
    bool backgroundsFirst(const Band &band)
    {
        auto it = split.constFind(&band);
        if (it != split.constEnd())
            return it.value();
        bool ok = true;
        for (size_t j = 0; ok && j < band.objects.size(); ++j) {
            if (!hasBackground(band.objects[j]))
                continue;
            const QRect area = areaOf(band.objects[j]);
            for (size_t i = 0; ok && i < j; ++i)
                if (band.objects[i].type != ObjectType::Report && areaOf(band.objects[i]).intersects(area))
                    ok = false;
        }
        split.insert(&band, ok);
        return ok;
    }

    // Draws one object at x and y in report units. Whole paints everything at once; the other two
    // phases divide the same work, so that the fill is painted exactly once either way.
    void drawObject(const Object &o, const Flow &flow, int row, const PageInfo &page, const dw::Scope &scope,
                    double x, double y, Phase phase = Whole)
    {
        const QRectF box(x * sx, y * sy, o.width * sx, o.height * sy);
        // Skipped in the background phase so that an object drawn in two passes is reported once.
        // Text itself is reported later, by drawLine().
        if (watcher && phase != Backgrounds) {
            if (o.type == ObjectType::Line)
                tell(o, QRectF(QPointF(x * sx, y * sy), QPointF((x + o.x2 - o.x) * sx, (y + o.y2 - o.y) * sy)).normalized());
            else if (o.type == ObjectType::Rectangle || o.type == ObjectType::Picture || o.border != Border::None)
                tell(o, box);
        }
        drawing = &o;
        if (phase == Backgrounds) {
            if (hasBackground(o))
                fill(box, colourOf(o.backgroundExpr, o.background, flow, row, page, scope));
            return;
        }
        switch (o.type) {
        case ObjectType::Line: {
            QPen pen(colourOf(o.colorExpr, o.color, flow, row, page, scope));
            pen.setWidthF(std::max(0.5, o.penWidth * sx));
            pen.setCapStyle(Qt::FlatCap);
            painter->setPen(pen);
            // The painter's pen was set directly, so the mirror must not be trusted for the next
            // object.
            penSet = false;
            // The end point keeps its distance from the start, so a line moves as a whole with its
            // band or panel.
            const QPointF a(x * sx, y * sy), b((x + o.x2 - o.x) * sx, (y + o.y2 - o.y) * sy);
            painter->drawLine(a, b);
            // Widened by the pen on all sides, because a level line would otherwise have an empty
            // rectangle that no later white fill could be found to intersect.
            painted.push_back(QRectF(a, b).normalized().adjusted(-pen.widthF(), -pen.widthF(), pen.widthF(), pen.widthF()));
            return;
        }
        case ObjectType::Rectangle: {
            if (phase == Whole)
                fill(box, colourOf(o.backgroundExpr, o.background, flow, row, page, scope));
            drawBorder(o, box, colourOf(o.colorExpr, o.color, flow, row, page, scope));
            return;
        }
        case ObjectType::Picture: {
            const QImage img = picture(o, flow, row);
            if (!img.isNull() && box.width() > 0 && box.height() > 0) {
                QSizeF size = img.size();
                // The picture keeps its proportions and is centred: 400 by 300 in a box of 100 by
                // 100 becomes 100 by 75, with 12.5 free above and below.
                size.scale(box.size(), Qt::KeepAspectRatio);
                const QRectF target(box.left() + (box.width() - size.width()) / 2,
                                    box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
                painter->drawImage(target, img);
                painted.push_back(target);
            }
            drawBorder(o, box, o.color);
            return;
        }
        case ObjectType::Report:
            return;
        case ObjectType::Text:
        case ObjectType::Column:
        case ObjectType::Compute:
            break;
        }
        if (phase == Whole)
            fill(box, colourOf(o.backgroundExpr, o.background, flow, row, page, scope));
        std::optional<qint64> formatColour;
        QString s = text(o, flow, row, page, scope, &formatColour);
        // Prefix and suffix are added even around an empty value; fixed texts have neither.
        if (o.type != ObjectType::Text && (!o.prefix.isEmpty() || !o.suffix.isEmpty()))
            s = o.prefix + s + o.suffix;
        QColor pen = colourOf(o.colorExpr, o.color, flow, row, page, scope);
        // A valid colour named by the format wins over the object's colour and expression, and
        // also colours the border drawn below.
        if (formatColour && dw::colourFromNumber(*formatColour).isValid())
            pen = dw::colourFromNumber(*formatColour);
        // Text in a ruled cell keeps off its lines.
        const double inset = o.border == Border::None || o.border == Border::Underline ? 0 : BoxInset * sx;
        drawText(o, s, box.adjusted(inset, 0, -inset, 0), pen);
        drawBorder(o, box, pen);
    }

    // The objects of a placed band; `only` limits a page header to the
    // objects repeated per newspaper column (1) or to the others (2).
    void drawBand(const Placed &p, const PageInfo &page, int only = 0)
    {
        const Band &band = *p.band;
        const dw::Scope scope = scopeOf(p);
        // The record of painted areas starts afresh here, so a white fill is judged only against
        // its own band.
        painted.clear();
        const double pitch = layout.columnPitch();
        // The band's x across the report, for the spans of a panel.
        const int across = int(std::lround(p.x - layout.def().marginLeft - p.column * pitch));
        visible.clear();
        shifts.clear();
        for (const Object &o : band.objects) {
            const int top = o.top();
            // A band may be placed in slices, and an object belongs to the one that holds its top,
            // from inclusive and to exclusive. That way it is drawn once even if it reaches into
            // the next slice.
            if (o.type == ObjectType::Report || top < p.from || top >= p.to || top >= band.height)
                continue;
            if (only) {
                // An object whose right edge stays within one column pitch repeats over every
                // column; a wider one is drawn once.
                const int right = o.type == ObjectType::Line ? std::max(o.x, o.x2) : o.x + o.width;
                const bool perColumn = right <= pitch;
                if ((only == 1) != perColumn)
                    continue;
            }
            int shift = 0;
            if (panel) {
                // Spans are half-open, so an object on a boundary belongs to the later one. One
                // whose left edge is in no span is left off this sheet; the others move left by
                // the span's shift.
                const int x = across + o.x;
                const auto span = std::find_if(panel->begin(), panel->end(),
                                               [x](const Span &s) { return x >= s.from && x < s.to; });
                if (span == panel->end())
                    continue;
                shift = span->shift;
            }
            // Tested last, because it may evaluate an expression. Both lists grow together, so one
            // index serves an object and its shift.
            if (shown(o, *p.flow, p.row, page, scope)) {
                visible.push_back(&o);
                shifts.push_back(shift);
            }
        }
        const bool twoPasses = backgroundsFirst(band);
        // Objects keep their order within each pass. Where the split is not allowed, a single pass
        // draws each object whole.
        for (const Phase phase : {Backgrounds, Foregrounds}) {
            if (!twoPasses && phase == Backgrounds)
                continue;
            for (size_t i = 0; i < visible.size(); ++i)
                drawObject(*visible[i], *p.flow, p.row, page, scope, p.x + visible[i]->x - shifts[i],
                           p.y + (visible[i]->y - p.origin), twoPasses ? phase : Whole);
        }
    }

    void drawPage(QPainter &painter, const Page &page)
    {
        begin(painter);
        pageIndex = page.info.index;
        const ReportDef &d = layout.def();
        const Flow &flow = layout.flow();
        // An index outside the panels means the page is not divided, and every object is drawn.
        panel = page.panel >= 0 && size_t(page.panel) < d.panels.size() ? &d.panels[size_t(page.panel)] : nullptr;
        // Header and footer show the page's first row.
        int row = page.info.firstRow;
        // Without a first row the first top-level item that has one is used. If there is none the
        // row stays negative, and column objects show nothing.
        if (row < 0)
            for (const Placed &p : page.items)
                if (p.depth == 0 && p.row >= 0) {
                    row = p.row;
                    break;
                }
        Placed header;
        header.kind = BandKind::Header;
        header.row = row;
        header.flow = &flow;
        header.band = &d.header;
        // The widest possible range, so that the slice test in drawBand() leaves out no header
        // object; the footer inherits it.
        header.from = INT_MIN;
        header.to = INT_MAX;
        header.x = d.marginLeft;
        header.y = d.marginTop;
        header.height = d.header.height;
        if (layout.columns() > 1) {
            for (int c = 0; c < layout.columns(); ++c) {
                header.x = d.marginLeft + c * layout.columnPitch();
                drawBand(header, page.info, 1);
            }
            // Put back to the margin for the objects drawn once, and for the footer, which is
            // copied from this header.
            header.x = d.marginLeft;
            drawBand(header, page.info, 2);
        } else {
            drawBand(header, page.info);
        }
        for (const Placed &p : page.items)
            if (p.height > 0 || p.from != p.to)
                drawBand(p, page.info);
        panel = nullptr; // the page footer stands as it is on every sheet
        Placed footer = header;
        footer.kind = BandKind::Footer;
        footer.band = &d.footer;
        // Placed up from the bottom edge of the page, so it does not depend on how far the items
        // reach.
        footer.y = layout.pageSize().height() - d.marginBottom - d.footer.height;
        footer.height = d.footer.height;
        drawBand(footer, page.info);
    }
};

// An object's own least size counts only together with fit and only when positive. The clamp lets
// it lower the legible limit, down to the smallest size allowed, but not raise it.
double leastPoints(const Object &o)
{
    return o.fit && o.leastPoints > 0 ? std::clamp(o.leastPoints, SmallestPoints, LegiblePoints) : LegiblePoints;
}

Renderer::Renderer(const Layout &layout, const QString &pictureFolder)
    : d(std::make_unique<Private>(layout, pictureFolder))
{
}

Renderer::~Renderer() = default;

void Renderer::drawPage(QPainter &painter, int index)
{
    d->drawPage(painter, d->layout.page(index));
}

void Renderer::drawPage(QPainter &painter, const Page &page)
{
    d->drawPage(painter, page);
}

// Replaces any earlier watcher; an empty function turns the reports off again.
void Renderer::setWatcher(std::function<void(const ShownObject &)> watcher)
{
    d->watcher = std::move(watcher);
}

// Grows over all pages drawn so far, so it is complete only after the last one. The reference
// belongs to the renderer and must be copied if it is to outlive it.
const DrawnGlyphs &Renderer::drawnBeyondBasicPlane() const
{
    return d->drawn;
}

// Gives the text as drawObject() would compose it, but with the scope fixed to everything and
// without the format's colour. It uses no painter, so it works before any page is drawn.
QString Renderer::shownText(const Object &object, const Flow &flow, int row, const PageInfo &page)
{
    const QString shown = d->text(object, flow, row, page, dw::Scope{dw::Scope::All, 0}, nullptr);
    return object.type == ObjectType::Text ? shown : object.prefix + shown + object.suffix;
}

} // namespace rpt
