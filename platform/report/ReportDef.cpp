/*
 * Fills the bands of a report definition with objects and finds them again by name. Each adder
 * sets the fields its kind of object needs, appends the object through add() and returns it for
 * chained setters. Lookups by name all end in the const find(), which walks the bands in the order
 * of forEachBand(), so that order decides which of two objects with the same name is found.
 */
#include "platform/report/ReportDef.h"

#include <algorithm>
#include <stdexcept>

namespace rpt {

Object &Object::at(int nx, int ny, int w, int h)
{
    x = nx;
    y = ny;
    width = w;
    height = h;
    return *this;
}

int Object::top() const
{
    // A line may run upwards: with y = 40 and y2 = 10 its top is 10 and its bottom 40.
    return type == ObjectType::Line ? std::min(y, y2) : y;
}

int Object::bottom() const
{
    return type == ObjectType::Line ? std::max(y, y2) : y + height;
}

Object &Band::add(Object o)
{
    objects.push_back(std::move(o));
    return objects.back();
}

Object &Band::text(const QString &name, const QString &t, int x, int y, int w, int h)
{
    Object o;
    o.type = ObjectType::Text;
    o.name = name;
    o.text = t;
    return add(std::move(o)).at(x, y, w, h);
}

Object &Band::column(const QString &column, int x, int y, int w, int h)
{
    Object o;
    o.type = ObjectType::Column;
    o.name = column;
    o.column = column;
    return add(std::move(o)).at(x, y, w, h);
}

Object &Band::compute(const QString &name, const QString &expression, int x, int y, int w, int h)
{
    Object o;
    o.type = ObjectType::Compute;
    o.name = name;
    o.expression = expression;
    return add(std::move(o)).at(x, y, w, h);
}

Object &Band::line(const QString &name, int x1, int y1, int x2, int y2, int penWidth)
{
    Object o;
    o.type = ObjectType::Line;
    o.name = name;
    o.x = x1;
    o.y = y1;
    o.x2 = x2;
    o.y2 = y2;
    // The size is the distance between the ends, so a line from x 300 to 100 is 200 wide while x
    // stays 300.
    o.width = std::abs(x2 - x1);
    o.height = std::abs(y2 - y1);
    o.penWidth = penWidth;
    return add(std::move(o));
}

Object &Band::rect(const QString &name, int x, int y, int w, int h)
{
    Object o;
    o.type = ObjectType::Rectangle;
    o.name = name;
    o.border = Border::Box;
    return add(std::move(o)).at(x, y, w, h);
}

Object &Band::picture(const QString &name, const QString &column, int x, int y, int w, int h)
{
    Object o;
    o.type = ObjectType::Picture;
    o.name = name;
    o.column = column;
    return add(std::move(o)).at(x, y, w, h);
}

Object &Band::report(const QString &name, std::shared_ptr<const ReportDef> def, const QStringList &arguments,
                     NestedRows rows, int x, int y, int w, int h)
{
    Object o;
    o.type = ObjectType::Report;
    o.name = name;
    o.nested = {std::move(def), arguments, std::move(rows)};
    return add(std::move(o)).at(x, y, w, h);
}

bool Band::hasNested() const
{
    return std::any_of(objects.begin(), objects.end(),
                       [](const Object &o) { return o.type == ObjectType::Report && o.nested.def; });
}

Group &ReportDef::group(const QStringList &cols)
{
    groups.push_back({});
    groups.back().columns = cols;
    // The reference holds only until the next group() call, which may move the groups.
    return groups.back();
}

void ReportDef::forEachBand(const std::function<void(const Band &, BandKind, int)> &f) const
{
    f(header, BandKind::Header, 0);
    for (size_t i = 0; i < groups.size(); ++i)
        f(groups[i].header, BandKind::GroupHeader, int(i) + 1);
    f(detail, BandKind::Detail, 0);
    // Trailers go from the innermost group outwards: with two groups i is 1, then 0, and the
    // levels are 2, then 1. The test reads i before the decrement because an unsigned i never
    // falls below 0.
    for (size_t i = groups.size(); i-- > 0;)
        f(groups[i].trailer, BandKind::GroupTrailer, int(i) + 1);
    f(summary, BandKind::Summary, 0);
    f(footer, BandKind::Footer, 0);
}

const Object *ReportDef::find(const QString &name) const
{
    const Object *found = nullptr;
    forEachBand([&](const Band &b, BandKind, int) {
        // The walk cannot be stopped, so the bands after the first match are passed over here.
        if (found)
            return;
        for (const Object &o : b.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0) {
                // Points into the band's own vector: a later add to that band may leave it
                // dangling.
                found = &o;
                return;
            }
    });
    return found;
}

Object *ReportDef::find(const QString &name)
{
    // Without as_const this overload would call itself without end.
    return const_cast<Object *>(std::as_const(*this).find(name));
}

const Object &ReportDef::object(const QString &name) const
{
    if (const Object *o = find(name))
        return *o;
    throw std::out_of_range("report object not found: " + name.toStdString());
}

Object &ReportDef::object(const QString &name)
{
    return const_cast<Object &>(std::as_const(*this).object(name));
}

} // namespace rpt
