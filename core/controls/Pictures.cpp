/*
 * Turns picture names into pixmaps and icons. A name is first reduced to a key, which decides
 * whether it is looked up among the resources, the drawings made here, the style's icons or the
 * files on disk. Results for keyed names, except the banner, go into one cache that lives as long
 * as the application; plain files bypass it. The size query and the drawing routine walk the same
 * lookup order separately, so a change to one has to be made in the other.
 */
#include "core/controls/Pictures.h"

#include "core/AppState.h"

#include <QApplication>
#include <QCache>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <cmath>

namespace core {

namespace {

// Key of a name: "tx:add" for the client's own pictures, "!find" for the
// built-in ones, empty when the name is neither.
QString keyOf(const QString &name)
{
    // "Find!" gives "!find" and "tx\add.jpg" gives "tx:add". The exclamation mark is tested first,
    // so a name ending in it counts as built-in even when it starts with "tx\".
    QString n = name.trimmed();
    if (n.endsWith(QLatin1Char('!')))
        return QLatin1Char('!') + n.chopped(1).toLower();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1String("tx/"), Qt::CaseInsensitive)) {
        // Folder and last extension are dropped, so "tx\add.jpg" and "tx\add.bmp" share a key and
        // therefore a drawing.
        const QString base = QFileInfo(n.mid(3)).completeBaseName().toLower();
        return QLatin1String("tx:") + base;
    }
    return {};
}

// The drawn picture that stands for a key (several names share a drawing).
QString drawingOf(const QString &key)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("tx:add"), QStringLiteral("add")},
        {QStringLiteral("tx:del"), QStringLiteral("del")},
        {QStringLiteral("tx:refresh"), QStringLiteral("refresh")},
        {QStringLiteral("tx:print"), QStringLiteral("print")},
        {QStringLiteral("tx:save"), QStringLiteral("save")},
        {QStringLiteral("tx:exit"), QStringLiteral("exit")},
        {QStringLiteral("tx:ok"), QStringLiteral("ok")},
        {QStringLiteral("tx:mm"), QStringLiteral("key")},
        {QStringLiteral("tx:ruvo"), QStringLiteral("logo")},
        {QStringLiteral("tx:zy"), QStringLiteral("user")},
        {QStringLiteral("tx:server"), QStringLiteral("server")},
        {QStringLiteral("tx:connect"), QStringLiteral("connect")},
        {QStringLiteral("tx:tnsoft"), QStringLiteral("logo")},
        {QStringLiteral("tx:photo"), QStringLiteral("photo")},
        {QStringLiteral("!find"), QStringLiteral("find")},
        {QStringLiteral("!print"), QStringLiteral("print")},
        {QStringLiteral("!save"), QStringLiteral("save")},
        {QStringLiteral("!exit"), QStringLiteral("exit")},
        {QStringLiteral("!stepout"), QStringLiteral("exit")},
        {QStringLiteral("!stepin"), QStringLiteral("ok")},
        {QStringLiteral("!clear"), QStringLiteral("del")},
        {QStringLiteral("!sort"), QStringLiteral("sort")},
        {QStringLiteral("!computesum"), QStringLiteral("sum")},
        {QStringLiteral("!count"), QStringLiteral("sum")},
        {QStringLiteral("!winlogo"), QStringLiteral("logo")},
        {QStringLiteral("!userobject"), QStringLiteral("user")},
        {QStringLiteral("!inkedit"), QStringLiteral("pen")},
        {QStringLiteral("!inkpicture"), QStringLiteral("pen")},
        {QStringLiteral("!custom058"), QStringLiteral("archive")},
    };
    // An unknown key yields an empty string, which the callers take as "no drawing".
    return map.value(key);
}

// Built-in names drawn by the style.
QStyle::StandardPixmap standardOf(const QString &key, bool *found)
{
    static const QHash<QString, QStyle::StandardPixmap> map = {
        {QStringLiteral("!help"), QStyle::SP_DialogHelpButton},
        {QStringLiteral("!error"), QStyle::SP_MessageBoxCritical},
        {QStringLiteral("!copy"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("!next"), QStyle::SP_ArrowForward},
        {QStringLiteral("!prior"), QStyle::SP_ArrowBack},
        {QStringLiteral("!tile"), QStyle::SP_TitleBarNormalButton},
        {QStringLiteral("!horizontal"), QStyle::SP_ToolBarHorizontalExtensionButton},
        {QStringLiteral("!cascade"), QStyle::SP_TitleBarNormalButton},
        {QStringLiteral("!arrangeicons"), QStyle::SP_FileDialogListView},
        {QStringLiteral("!arrangetables"), QStyle::SP_FileDialogDetailedView},
    };
    *found = map.contains(key);
    // For an unknown key this is the enum's zero value, itself a valid style picture, so callers
    // must go by `found` and not by the result.
    return map.value(key);
}

// Round caps and joins make separately drawn strokes meet without notches, as in the tick and the
// arrows. The width is in canvas units and scales with the painter: 6 becomes 3 pixels on a 16
// pixel icon.
QPen pen(const QColor &c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws one icon on a 32 × 32 canvas.
void drawIcon(QPainter &p, const QString &what)
{
    // The caller scales the painter to the wanted size first; coordinates here stay within the 32
    // unit design. A drawing name without a branch below paints nothing, so a new entry in
    // drawingOf() needs a branch here as well.
    p.setRenderHint(QPainter::Antialiasing);
    if (what == QLatin1String("add")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x9e, 0x44));
        p.drawRoundedRect(QRectF(12, 3, 8, 26), 2, 2);
        p.drawRoundedRect(QRectF(3, 12, 26, 8), 2, 2);
    } else if (what == QLatin1String("del")) {
        p.setPen(pen(QColor(0xd0, 0x2a, 0x2a), 6));
        p.drawLine(QPointF(7, 7), QPointF(25, 25));
        p.drawLine(QPointF(25, 7), QPointF(7, 25));
    } else if (what == QLatin1String("refresh")) {
        p.setPen(pen(QColor(0x1f, 0x6f, 0xc5), 4));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60° to 350°, and the arrow head below sits at the gap left at the upper
        // right.
        p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x6f, 0xc5));
        QPolygonF head;
        head << QPointF(19, 2) << QPointF(29, 8) << QPointF(19, 14);
        p.drawPolygon(head);
    } else if (what == QLatin1String("print")) {
        p.setPen(pen(QColor(0x40, 0x40, 0x40), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));
        p.setBrush(QColor(0x7a, 0x86, 0x94));
        p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 19, 14, 10));
        p.drawLine(QPointF(12, 23), QPointF(20, 23));
        p.drawLine(QPointF(12, 26), QPointF(20, 26));
    } else if (what == QLatin1String("save")) {
        p.setPen(pen(QColor(0x1c, 0x3f, 0x7a), 1.5));
        p.setBrush(QColor(0x2f, 0x5f, 0xb3));
        p.drawRoundedRect(QRectF(3, 3, 26, 26), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 3, 16, 10));
        p.setBrush(QColor(0xdd, 0xdd, 0xdd));
        p.drawRect(QRectF(9, 18, 14, 11));
    } else if (what == QLatin1String("exit")) {
        p.setPen(pen(QColor(0x6b, 0x4a, 0x2b), 2));
        p.setBrush(QColor(0xb8, 0x86, 0x4b));
        p.drawRect(QRectF(4, 3, 14, 26));
        // Drawn after the door so that the arrow lies over it.
        p.setPen(pen(QColor(0xd0, 0x2a, 0x2a), 3.5));
        p.drawLine(QPointF(14, 16), QPointF(28, 16));
        p.drawLine(QPointF(23, 11), QPointF(28, 16));
        p.drawLine(QPointF(23, 21), QPointF(28, 16));
    } else if (what == QLatin1String("ok")) {
        p.setPen(pen(QColor(0x2e, 0x9e, 0x44), 5));
        p.drawLine(QPointF(5, 17), QPointF(13, 25));
        p.drawLine(QPointF(13, 25), QPointF(27, 7));
    } else if (what == QLatin1String("key")) {
        p.setPen(pen(QColor(0x8a, 0x6d, 0x00), 3));
        p.setBrush(QColor(0xe8, 0xc3, 0x2e));
        p.drawEllipse(QRectF(3, 9, 12, 12));
        p.drawLine(QPointF(15, 15), QPointF(29, 15));
        p.drawLine(QPointF(24, 15), QPointF(24, 21));
        p.drawLine(QPointF(28, 15), QPointF(28, 20));
    } else if (what == QLatin1String("logo")) {
        QLinearGradient g(0, 0, 32, 32);
        g.setColorAt(0, QColor(0x2f, 0x7f, 0xd6));
        g.setColorAt(1, QColor(0x12, 0x3f, 0x85));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        p.setBrush(QColor(0xff, 0xd4, 0x3b));
        QPolygonF star;
        // Ten corners, 36° apart, alternate between radius 12 and 5 to give five points. The first
        // is at 90°, and the sine is subtracted because y grows downwards, so it lands at (16, 5),
        // the top.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2) ? 5.0 : 12.0;
            const double a = M_PI / 2 + i * M_PI / 5;
            star << QPointF(16 + r * std::cos(a), 17 - r * std::sin(a));
        }
        p.drawPolygon(star);
    } else if (what == QLatin1String("user")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3b, 0x6e, 0xa5));
        p.drawEllipse(QRectF(10, 3, 12, 12));
        p.drawRoundedRect(QRectF(4, 17, 24, 13), 6, 6);
    } else if (what == QLatin1String("server") || what == QLatin1String("connect")) {
        p.setPen(pen(QColor(0x33, 0x33, 0x33), 1.5));
        p.setBrush(QColor(0x9a, 0xa8, 0xb8));
        // Three boxes at y = 3, 12 and 21; each lamp is centred 4 units below the top of its box,
        // at half its height.
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(5, 3 + i * 9, 22, 8), 2, 2);
        p.setBrush(QColor(0x2e, 0xd0, 0x44));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(8, 5.5 + i * 9, 3, 3));
        // "connect" is the server drawing with a cable added, so changes to the boxes show in
        // both.
        if (what == QLatin1String("connect")) {
            p.setPen(pen(QColor(0xd0, 0x8a, 0x00), 3));
            p.drawLine(QPointF(22, 18), QPointF(30, 30));
        }
    } else if (what == QLatin1String("find")) {
        p.setPen(pen(QColor(0x33, 0x33, 0x33), 3));
        p.setBrush(QColor(0xcf, 0xe8, 0xff));
        p.drawEllipse(QRectF(4, 4, 17, 17));
        p.setPen(pen(QColor(0x6b, 0x4a, 0x2b), 5));
        p.drawLine(QPointF(19, 19), QPointF(28, 28));
    } else if (what == QLatin1String("sort")) {
        p.setPen(pen(QColor(0x1f, 0x6f, 0xc5), 3));
        p.drawLine(QPointF(9, 4), QPointF(9, 28));
        p.drawLine(QPointF(4, 23), QPointF(9, 28));
        p.drawLine(QPointF(14, 23), QPointF(9, 28));
        p.setPen(pen(QColor(0x40, 0x40, 0x40), 3));
        p.drawLine(QPointF(18, 8), QPointF(29, 8));
        p.drawLine(QPointF(18, 16), QPointF(26, 16));
        p.drawLine(QPointF(18, 24), QPointF(23, 24));
    } else if (what == QLatin1String("archive")) {
        // A filing box with its lid and label: records put away.
        p.setPen(pen(QColor(0x6b, 0x4a, 0x2b), 1.5));
        p.setBrush(QColor(0xd9, 0xa8, 0x5f));
        p.drawRect(QRectF(5, 12, 22, 17));
        p.setBrush(QColor(0xb8, 0x86, 0x4b));
        p.drawRect(QRectF(3, 6, 26, 7));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 17, 8, 5));
    } else if (what == QLatin1String("sum")) {
        p.setPen(pen(QColor(0x40, 0x40, 0x40), 3.5));
        QPolygonF sigma;
        sigma << QPointF(25, 5) << QPointF(7, 5) << QPointF(17, 16) << QPointF(7, 27) << QPointF(25, 27);
        p.drawPolyline(sigma);
    } else if (what == QLatin1String("photo")) {
        // A person without a photo: a grey head and shoulders on a pale card.
        p.setPen(pen(QColor(0xb0, 0xb6, 0xbe), 1));
        p.setBrush(QColor(0xee, 0xf1, 0xf4));
        // The half-unit offset puts the 1 unit outline exactly on the outermost row and column of
        // a 32 pixel icon.
        p.drawRect(QRectF(0.5, 0.5, 31, 31));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xa4, 0xac, 0xb6));
        p.drawEllipse(QRectF(10, 5, 12, 13));
        // Reaches down to y = 34, past the canvas, so the lower edge of the shoulders is cut off.
        p.drawRoundedRect(QRectF(5, 20, 22, 14), 8, 8);
    } else if (what == QLatin1String("pen")) {
        p.setPen(pen(QColor(0x33, 0x33, 0x33), 1.5));
        p.setBrush(QColor(0xe8, 0xc3, 0x2e));
        QPolygonF body;
        body << QPointF(22, 3) << QPointF(29, 10) << QPointF(11, 28) << QPointF(4, 28) << QPointF(4, 21);
        p.drawPolygon(body);
    }
}

// The about-box picture: the system's emblem and title on a banner.
void drawBanner(QPainter &p, const QSize &size)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x1d, 0x5f, 0xb0));
    g.setColorAt(1, QColor(0x0b, 0x2a, 0x5c));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    // All measures follow the height: at 471 × 152 the emblem is 101 pixels high and starts at 25,
    // and the title is 38 pixels high in a field from x = 152, 309 wide.
    const int emblem = size.height() * 2 / 3;
    p.save();
    p.translate(size.height() / 6, size.height() / 6);
    p.scale(emblem / 32.0, emblem / 32.0);
    drawIcon(p, QStringLiteral("logo"));
    // Ends the emblem's shift and scale; without it the title would be placed and sized in emblem
    // units.
    p.restore();
    QFont f = p.font();
    f.setPixelSize(size.height() / 4);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRect text(size.height(), 0, size.width() - size.height() - 10, size.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, app().sys_ts);
}

const QSize kBannerSize(471, 152);
const QSize kIconSize(32, 32);

QString resourcePath(const QString &name)
{
    // "tx\add.jpg" becomes ":/tx/add.jpg". Unlike in keyOf(), letter case and extension are kept,
    // since they are part of the resource's name. An empty result means there is no such resource.
    QString n = name.trimmed();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = QStringLiteral(":/") + n;
    return QFile::exists(path) ? path : QString();
}

// Pictures and icons drawn once, by name and size (a few hundred icons at
// most, of the sizes the controls ask for), emptied when the application goes.
struct Drawn {
    // A 32 × 32 picture costs 4096 bytes, so 2048 of them fit before QCache drops those least
    // recently used. The two icon tables below have no such limit.
    QCache<QString, QPixmap> pixmaps{8 * 1024 * 1024}; // cost: bytes
    QHash<QString, QIcon> icons;
    QHash<int, QIcon> styleIcons;
};

// Returns a reference to the pointer so that drawn() can fill the slot and the clean-up routine
// can empty it.
Drawn *&drawnSlot()
{
    static Drawn *slot = nullptr;
    return slot;
}

// Null without an application.
Drawn *drawn()
{
    Drawn *&slot = drawnSlot();
    if (!slot && qApp) {
        slot = new Drawn;
        // Pixmaps must not outlive the application object, and Qt runs these routines while that
        // is being destroyed. Clearing the slot lets a later application start with a fresh cache
        // and register its own clean-up.
        qAddPostRoutine([] {
            delete drawnSlot();
            drawnSlot() = nullptr;
        });
    }
    return slot;
}

// The about-box banner carries the system's title, which may change; it is
// drawn each time.
bool isBanner(const QString &key, const QString &name)
{
    // The extension matters: "tx\ruvo.gif" is the banner, while the same base name with another
    // extension is the ordinary logo drawing.
    return key == QLatin1String("tx:ruvo") && name.trimmed().endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
}

// The client's own and the built-in pictures are shared; files are read
// each time.
bool isShared(const QString &key, const QString &name)
{
    return !key.isEmpty() && !isBanner(key, name);
}

// Does the lookup and drawing without touching the cache; a null pixmap means nothing was found.
// `key` must be keyOf(name), since the two are used side by side.
QPixmap drawPicture(const QString &name, const QString &key, const QSize &requested)
{
    auto loaded = [&](const QString &file) {
        QPixmap pm(file);
        // Keeps the proportions, so the result can be smaller than asked on one side: a 100 × 50
        // file asked for at 32 × 32 comes back as 32 × 16.
        if (!pm.isNull() && requested.isValid() && pm.size() != requested)
            pm = pm.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return pm;
    };
    if (key.startsWith(QLatin1String("tx:"))) {
        // A resource wins over the banner and the drawings, so adding a file to the resources
        // replaces the drawn picture without a change here.
        if (const QString res = resourcePath(name); !res.isEmpty())
            return loaded(res);
        if (isBanner(key, name)) {
            const QSize size = requested.isValid() ? requested : kBannerSize;
            QPixmap pm(size);
            QPainter p(&pm);
            drawBanner(p, size);
            return pm;
        }
    }
    if (key.startsWith(QLatin1String("tx:")) || key.startsWith(QLatin1Char('!'))) {
        const QSize size = requested.isValid() ? requested : kIconSize;
        const QString drawing = drawingOf(key);
        if (!drawing.isEmpty()) {
            QPixmap pm(size);
            // A new pixmap has undefined contents, and the drawings leave parts of it uncovered.
            // The banner needs no such step, as its gradient fills the whole area.
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            // Each axis is scaled on its own, so a drawing fills a size that is not square by
            // stretching, unlike a loaded file.
            p.scale(size.width() / 32.0, size.height() / 32.0);
            drawIcon(p, drawing);
            return pm;
        }
        bool standard = false;
        const auto sp = standardOf(key, &standard);
        // The style can be asked only while an application exists.
        if (standard && qApp)
            return QApplication::style()->standardIcon(sp).pixmap(size);
        // An unknown "tx" or "!" name ends here and is not tried as a file path.
        return {};
    }
    if (QFileInfo::exists(name))
        return loaded(name);
    return {};
}

} // namespace

bool isNoPicture(const QString &name)
{
    return name.trimmed().isEmpty();
}

// Follows the order of drawPicture() without drawing. pictureIcon() relies on it: an empty size
// here means no icon, even if drawPicture() could supply a picture.
QSize pictureSize(const QString &name)
{
    if (isNoPicture(name))
        return {};
    const QString key = keyOf(name);
    if (key.startsWith(QLatin1String("tx:"))) {
        if (const QString res = resourcePath(name); !res.isEmpty())
            return QPixmap(res).size();
        if (key == QLatin1String("tx:ruvo") && name.trimmed().endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
            return kBannerSize;
        return drawingOf(key).isEmpty() ? QSize() : kIconSize;
    }
    if (key.startsWith(QLatin1Char('!'))) {
        bool standard = false;
        // Called for the flag alone; the picture itself is not needed to know the size.
        standardOf(key, &standard);
        return (standard || !drawingOf(key).isEmpty()) ? kIconSize : QSize();
    }
    if (QFileInfo::exists(name))
        return QPixmap(name).size();
    return {};
}

QPixmap picturePixmap(const QString &name, const QSize &requested)
{
    if (isNoPicture(name))
        return {};
    const QString key = keyOf(name);
    Drawn *cache = isShared(key, name) ? drawn() : nullptr;
    // Uses the full name and not the key, because names with the same key can load different
    // resources. Without a requested size the entry ends in "@-1x-1", separate from an explicit
    // "@32x32".
    const QString at = name.trimmed() + QLatin1Char('@') + QString::number(requested.width()) + QLatin1Char('x') +
                       QString::number(requested.height());
    if (cache)
        if (const QPixmap *pm = cache->pixmaps.object(at))
            return *pm;
    QPixmap pm = drawPicture(name, key, requested);
    // QCache owns the inserted copy and may delete it at once if it costs more than the whole
    // limit, so the local pixmap is what gets returned. Widening the width first keeps the product
    // out of int range. Null results are not stored and are looked up again next time.
    if (cache && !pm.isNull())
        cache->pixmaps.insert(at, new QPixmap(pm), qsizetype(pm.width()) * pm.height() * 4);
    return pm;
}

QIcon pictureIcon(const QString &name)
{
    if (pictureSize(name).isEmpty())
        return {};
    // Icons are kept by name alone, since one icon holds all four sizes made below. A file path
    // gets no cache and is read anew on each call.
    Drawn *cache = isShared(keyOf(name), name) ? drawn() : nullptr;
    if (cache)
        if (auto it = cache->icons.constFind(name.trimmed()); it != cache->icons.constEnd())
            return *it;
    QIcon icon;
    for (int s : {16, 24, 32, 48})
        icon.addPixmap(picturePixmap(name, QSize(s, s)));
    if (cache)
        cache->icons.insert(name.trimmed(), icon);
    return icon;
}

QIcon styleIcon(QStyle::StandardPixmap which)
{
    if (!qApp)
        return {};
    // Cannot be null here: an application exists, and drawn() creates the cache in that case.
    Drawn *cache = drawn();
    auto it = cache->styleIcons.constFind(int(which));
    if (it == cache->styleIcons.constEnd())
        it = cache->styleIcons.insert(int(which), QApplication::style()->standardIcon(which));
    return *it;
}

} // namespace core
