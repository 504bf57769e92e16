/*
 * Connects the layout data with the database on one side and the report on the other. loadGroups()
 * reads the groups that arrange() works on; applyDisplay() then puts the resulting Display onto a
 * definition from d_jky_cq(), and displayRows() supplies its cells. The parts agree by name and
 * position: query columns are read by index, and row names must equal the names of the report's
 * column objects. applyDisplay() may settle on fewer newspaper columns than the Display asks for,
 * leaving that number in the definition.
 */
#include "draw/display/DisplayReport.h"

#include "draw/common/GroupStatement.h"

#include "platform/db/Sqlca.h"
#include "platform/report/Renderer.h"

#include <QSizeF>
#include <algorithm>

namespace draw::display {

namespace {

// Evaluated for each row: odd rows take get_dhbj() with get_dhqj(), even rows get_shbj() with
// get_shqj(). Fill and ink must keep the same condition, or the pairs come apart.
const QString Stripes = QStringLiteral("if(mod(getrow(),2)=1, get_dhbj() , get_shbj())");
const QString Ink = QStringLiteral("if(mod(getrow(),2)=1, get_dhqj() , get_shqj())");
const QColor ButtonFace(240, 240, 240);

QVariant markValue(const marks::Mark &m)
{
    // A typed null keeps a missing mark distinct from a mark of 0 while the cell remains a 64-bit
    // number.
    return m ? QVariant(*m) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant textValue(const QString &s)
{
    // Only a null string becomes a null cell; an empty but non-null one stays a text value.
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

} // namespace

rpt::ReportDef d_jky_cq()
{
    rpt::ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Landscape;
    d.marginLeft = d.marginRight = 110;
    d.marginTop = d.marginBottom = 96;
    const rpt::Font heading{QStringLiteral("Tahoma"), 12, 700};
    d.header.height = 116;
    d.detail.height = 88;
    // Creates header and cell with the same x and width. The "_t" suffix is the one movedObjects()
    // uses, so applyDisplay() finds both parts by name and moves them together.
    const auto both = [&](const QString &column, const QString &title, int x, int width) {
        d.header.text(column + QStringLiteral("_t"), title, x, 4, width, 76).withFont(heading).center().fill(ButtonFace);
        d.detail.column(column, x, 4, width, 76).fillIf(Stripes).colourIf(Ink);
    };
    both(QStringLiteral("fz"), QStringLiteral("组别"), 5, 192);
    both(QStringLiteral("y_xm"), QStringLiteral("监考员甲"), 206, 320);
    both(QStringLiteral("y_xm2"), QStringLiteral("监考员乙"), 535, 320);
    both(QStringLiteral("y_xm3"), QStringLiteral("监考员丙"), designX(QStringLiteral("y_xm3")), 320);
    for (int s = 1; s <= marks::Sessions; ++s) {
        const QString c = marks::column(s);
        both(c, QStringLiteral("第%1场").arg(s), designX(c), 251);
        // The format demands no digit, which lets a mark of 0 appear as an empty cell.
        d.object(c).right().withFormat(QStringLiteral("#### ")).withTip(QStringLiteral("第%1场监考的考场号").arg(s));
    }
    // Each column names its content while the mouse rests on it.
    d.object(QStringLiteral("fz")).withTip(QStringLiteral("第几组监考员"));
    d.object(QStringLiteral("y_xm")).withTip(QStringLiteral("监考员甲的姓名"));
    d.object(QStringLiteral("y_xm2")).withTip(QStringLiteral("监考员乙的姓名"));
    d.object(QStringLiteral("y_xm3")).withTip(QStringLiteral("监考员丙的姓名"));
    // Rows keep their height (the rows per column follow from it): a name
    // longer than the cell holds at 12 points goes smaller on its line, and
    // one as long as the register holds (16) onto two lines of small print.
    for (const char *name : {"y_xm", "y_xm2", "y_xm3"})
        d.object(QString::fromLatin1(name)).fittedDownTo(rpt::SmallestPoints);
    rpt::Object &fz = d.object(QStringLiteral("fz"));
    // both() gave this column the row-dependent ink; that expression is removed so that the fixed
    // blue applies.
    fz.colorExpr.clear();
    fz.colour(QColor(0, 0, 255)).center();
    return d;
}

void applyDisplay(rpt::ReportDef &def, const Display &d)
{
    for (auto it = d.x.constBegin(); it != d.x.constEnd(); ++it)
        def.object(it.key()).x = it.value();
    // Removing the ink expression is not undone here. A definition that has had a red column must
    // therefore be built anew by d_jky_cq() before it serves another session.
    for (int s = 1; s <= marks::Sessions; ++s) {
        rpt::Object &o = def.object(marks::column(s));
        if (s == d.redSession) {
            o.colorExpr.clear();
            o.colour(Qt::red);
        }
    }
    def.columns = d.columns;
    def.columnWidth = d.columnWidth;
    def.marginTop = d.marginTop;
    def.marginBottom = d.marginBottom;

    // Every newspaper column on the paper: as many of the chosen columns as
    // fit across the page, the last ending at its last shown object.
    const QSizeF paper = def.pageSize->size(QPageSize::Millimeter);
    // The page size is given in portrait terms, so for landscape the paper's height is the
    // distance across. The result is in report units, less both side margins.
    const double across = (def.orientation == QPageLayout::Landscape ? paper.height() : paper.width())
                          * rpt::unitsPerMmX(def.unit) - def.marginLeft - def.marginRight;
    // Finds the right edge of the rightmost object in view; those moved to x -1000 are left out by
    // the x >= 0 test.
    int used = 0;
    for (const rpt::Band *band : {&def.header, &def.detail})
        for (const rpt::Object &o : band->objects)
            if (o.visible && o.x >= 0)
                used = std::max(used, o.x + o.width);
    // Without a set width the columns share the page evenly, based on the number first asked for.
    const double pitch = def.columnWidth > 0 ? def.columnWidth : across / std::max(1, def.columns);
    // The last column needs only its used part, not a full pitch. With pitch 1520, used 1445 and
    // 4000 units across, four columns need 6005 and three need 4485, while two need 2965 and fit.
    // One column is kept even if it is too wide.
    while (def.columns > 1 && (def.columns - 1) * pitch + used > across)
        --def.columns;
}

std::shared_ptr<rpt::TableRows> displayRows(const Display &d)
{
    // addRow() gets its values by position, so the list built for each group below must follow
    // this order exactly.
    QStringList names{QStringLiteral("ks_id"), QStringLiteral("gzdwdm"), QStringLiteral("fz"), QStringLiteral("y_xm"),
                      QStringLiteral("y_xm2"), QStringLiteral("y_xm3")};
    for (int s = 1; s <= marks::Sessions; ++s)
        names << marks::column(s);
    auto rows = std::make_shared<rpt::TableRows>(names);
    rows->reserve(int(d.rows.size()));
    for (const Group &g : d.rows) {
        QVariantList values{g.ksId, g.gzdwdm, g.fz ? QVariant(*g.fz) : QVariant(QMetaType(QMetaType::LongLong)),
                            textValue(g.y_xm), textValue(g.y_xm2), textValue(g.y_xm3)};
        for (const marks::Mark &m : g.kc)
            values << markValue(m);
        rows->addRow(values);
    }
    return rows;
}

std::optional<std::vector<Group>> loadGroups(db::Sqlca &sqlca, const DisplayRequest &request)
{
    bool ok = false;
    // When the text is not a number the query is skipped and an empty list returned, which the
    // caller can tell apart from the nullopt of a database error.
    const qint64 ksId = request.ksbh.trimmed().toLongLong(&ok);
    std::vector<Group> groups;
    if (!ok)
        return groups;
    db::Rows r = sqlca.exec(groupStatement(GroupMarks::Found), groupParams(ksId, request.kddm.trimmed()));
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    while (r.next()) {
        Group g;
        g.ksId = r.value(0).toLongLong();
        g.gzdwdm = r.value(1).toString();
        if (!r.isNull(2))
            g.fz = r.value(2).toLongLong();
        g.y_xm = r.isNull(3) ? QString() : r.value(3).toString();
        g.y_xm2 = r.isNull(4) ? QString() : r.value(4).toString();
        g.y_xm3 = r.isNull(5) ? QString() : r.value(5).toString();
        // Columns 0 to 5 hold keys and names, so session s + 1 is at 6 + s, and session 10 at
        // column 15. Only found is filled; kc keeps its -1 defaults until arrange() merges the
        // two.
        for (int s = 0; s < marks::Sessions; ++s)
            if (!r.isNull(6 + s))
                g.found[size_t(s)] = r.value(6 + s).toLongLong();
        groups.push_back(std::move(g));
    }
    return groups;
}

} // namespace draw::display
