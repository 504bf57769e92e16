/*
 * Reads a site's invigilator groups with their drawn rooms and turns them into a printable or
 * previewed report. The path runs through prepare: it checks the user's right to the site, has
 * load fill and sort the grid, has plan work out from the marks which columns show and where, has
 * apply write that into a fresh layout, and has fitNames spread the spare width once the report
 * exists. printSheet and previewSheet both start from prepare and differ in where the finished
 * report goes. The report reads its rows from the grid, so the two travel together in Prepared,
 * and the grid has to live at least as long as the report.
 */
#include "draw/sheet/Sheet.h"

#include "draw/common/GroupStatement.h"
#include "draw/participation/Rights.h"

#include "core/AppState.h"
#include "core/dddw/DropDowns.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Grid.h"
#include "platform/report/GridRows.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/Report.h"

#include "core/controls/uo_picbutton.h"

#include <QDialog>
#include <QPageSize>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace draw::sheet {

namespace {

// Left edges of the session columns as designed. They overlap: session 3 at 978 lies inside the
// third member's column (859 to 1179), and session 4 at 1239 inside session 1. The columns stand
// apart once apply has moved the shown ones to the places plan gives them.
const int DesignX[marks::Sessions] = {1184, 1445, 978, 1239, 1499, 1755, 2016, 2277, 2537, 2798};
constexpr int SessionWidth = 251;
// Left edge given to a hidden session from the fourth on; hidden sessions 1 to 3 keep their
// designed place.
constexpr int Parked = 100;
constexpr int PageLabelWidth = 750;
constexpr int Margin = 110;
// Repeats the x and width of date_1 in cqdjbLayout. The page label is kept at or right of this
// edge, so a change to one needs the other.
constexpr int DateRight = 32 + 768; // the print date's right edge

// Room across A4 standing upright between the margins.
int uprightWidth()
{
    // Cut down to whole layout units. The result decides between portrait and landscape and is
    // also the least width the title block spans.
    return int(QPageSize(QPageSize::A4).size(QPageSize::Millimeter).width() * rpt::unitsPerMmX(rpt::Unit::Layout))
           - 2 * Margin;
}

// Forms the name of a session's heading from its column's name. cqdjbLayout creates the headings
// under these names, and apply and fitNames find them again by the same rule.
QString heading(int session)
{
    return marks::column(session) + QStringLiteral("_t");
}

// The order matters: fitNames shifts each column by its index here times the added width, and
// takes the last entry as the optional third member.
const QString Members[] = {QStringLiteral("y_xm"), QStringLiteral("y_xm2"), QStringLiteral("y_xm3")};
// Has to equal the width cqdjbLayout gives the three member columns. fitNames adds at most
// WholeName - NameWidth to them, so a widened column ends at WholeName at most.
constexpr int NameWidth = 320;
// A name of 16 ideographs at the body's 12 points.
constexpr int WholeName = int(16 * 12 * rpt::kLayoutPerInchX / 72.0) + 1;
// The size the rows are made tall enough for: names read at arm's length.
constexpr double ReadablePoints = 10.0;

// The title block, the rules and the page label over a sheet `width` wide.
void spanTitle(rpt::ReportDef &def, int width)
{
    // The title objects start at x 14, so taking 14 off puts their right end exactly at the larger
    // of the two widths. The site name starts further right and gets a width that ends at the same
    // edge.
    const int title = std::max(width, uprightWidth()) - 14;
    def.object(QStringLiteral("page_1")).x = std::max(width - PageLabelWidth, DateRight);
    def.object(QStringLiteral("t_bt")).width = title;
    def.object(QStringLiteral("ks_id")).width = title;
    rpt::Object &site = def.object(QStringLiteral("gzdwdm"));
    site.width = 14 + title - site.x;
    // The rule's right end also serves as the record of the sheet's width: fitNames reads it back
    // from here.
    def.object(QStringLiteral("l_1")).x2 = width;
    def.object(QStringLiteral("l_2")).x2 = width;
}

} // namespace

dw::GridDef d_jky_cqdjb()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_cqdjb");
    d.title = QStringLiteral("监考员抽签登记表");
    d.select = groupStatement(GroupMarks::Stored);
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("考试名称"))
            .dropDown(core::dddw::d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc")),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("考点名称"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")),
        dw::number(QStringLiteral("fz")).header(QStringLiteral("组别")),
        dw::text(QStringLiteral("y_xm"), 16).header(QStringLiteral("监考员甲")),
        dw::text(QStringLiteral("y_xm2"), 16).header(QStringLiteral("监考员乙")),
        dw::text(QStringLiteral("y_xm3"), 16).header(QStringLiteral("监考员丙")),
    };
    // load, prepare and the layout address the session columns by the names marks::column gives,
    // so the names have to come from there here too.
    for (int s = 1; s <= marks::Sessions; ++s)
        d.columns.push_back(dw::number(marks::column(s)).header(QStringLiteral("第%1场").arg(s)));
    return d;
}

rpt::ReportDef cqdjbLayout()
{
    rpt::ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.marginLeft = d.marginRight = Margin;
    d.marginTop = d.marginBottom = 96;
    const rpt::Font title{QStringLiteral("Tahoma"), 20, 700};
    const rpt::Font bold{QStringLiteral("Tahoma"), 12, 700};
    const rpt::Font body{QStringLiteral("Tahoma"), 12, 400};

    d.header.height = 492;
    d.header.text(QStringLiteral("t_bt"), QStringLiteral("监考员抽签登记表"), 14, 16, 2958, 144).withFont(title).center();
    d.header.column(QStringLiteral("ks_id"), 14, 184, 2958, 76)
        .withFont(body)
        .center()
        .fitted()
        .around(QStringLiteral("("), QStringLiteral(")"));
    d.header.text(QStringLiteral("t_2"), QStringLiteral("考点名称："), 18, 292, 411, 88).withFont(bold).right();
    // The site's name runs to the title's right end.
    d.header.column(QStringLiteral("gzdwdm"), 443, 292, 14 + 2958 - 443, 88).withFont(body).left().fitted();
    const auto title4 = [&](const QString &name, const QString &text, int x, int w) {
        d.header.text(name, text, x, 392, w, 76).withFont(bold).center();
    };
    title4(QStringLiteral("fz_t"), QStringLiteral("组别"), 14, 192);
    title4(QStringLiteral("y_xm_t"), QStringLiteral("监考员甲"), 210, 320);
    title4(QStringLiteral("y_xm2_t"), QStringLiteral("监考员乙"), 535, 320);
    title4(QStringLiteral("y_xm3_t"), QStringLiteral("监考员丙"), 859, 320);
    for (int s = 1; s <= marks::Sessions; ++s)
        title4(heading(s), QStringLiteral("第%1场").arg(s), DesignX[s - 1], SessionWidth);
    // The right end 3086 holds for the design alone; spanTitle replaces it, and that of l_2, with
    // the width in use.
    d.header.line(QStringLiteral("l_1"), 14, 484, 3086, 484, 9);

    d.detail.height = 88;
    d.detail.column(QStringLiteral("fz"), 14, 4, 192, 76).withFont(body).center().withFormat(QStringLiteral("[general]"));
    d.detail.column(QStringLiteral("y_xm"), 210, 4, 320, 76).withFont(body).left();
    d.detail.column(QStringLiteral("y_xm2"), 535, 4, 320, 76).withFont(body).left();
    d.detail.column(QStringLiteral("y_xm3"), 859, 4, 320, 76).withFont(body).left();
    for (int s = 1; s <= marks::Sessions; ++s)
        d.detail.column(marks::column(s), DesignX[s - 1], 4, SessionWidth, 76)
            .withFont(body).right().withFormat(QStringLiteral("#### "));

    d.summary.height = 144;
    d.summary.line(QStringLiteral("l_2"), 14, 4, 3086, 4, 9);
    d.summary.compute(QStringLiteral("date_1"), QStringLiteral("'打印时间：' + string(today(),'yyyy-mm-dd')"), 32, 12, 768, 88)
        .withFont(body);
    d.summary.compute(QStringLiteral("page_1"), QStringLiteral("'第 ' + page() + '页，共 ' + pageCount() + '页'"), 2245, 12,
                      PageLabelWidth, 84)
        .withFont(body).right();
    return d;
}

// Packs the shown sessions from the left without gaps. With a third member and rooms in sessions 1
// and 4, these go to 1184 and 1440, the width becomes 1696 and the page label starts at 1696 - 750
// = 946. Without a third member and with one session, the width is 859 + 256 = 1115; the label
// would start at 365, so the date's edge, 800, wins. When no session has a room, the sheet ends
// after the members' columns.
Plan plan(const QString &firstThird, const std::vector<std::array<marks::Mark, marks::Sessions>> &rows)
{
    Plan p;
    p.third = !firstThird.isEmpty();
    int x1 = p.third ? StartWithThird : StartWithoutThird;
    for (int s = 1; s <= marks::Sessions; ++s) {
        const size_t i = size_t(s - 1);
        p.x[i] = s <= 3 ? DesignX[i] : Parked;
        for (const auto &r : rows)
            if (marks::roomForSheet(r[i])) {
                p.shown[i] = true;
                break;
            }
        if (p.shown[i]) {
            p.x[i] = x1;
            x1 += Pitch;
        }
    }
    p.width = x1;
    // This and the title width follow the same formulas as spanTitle. apply passes on just the
    // width and lets spanTitle work them out again, so both places have to change together.
    p.page_1 = std::max(p.width - PageLabelWidth, DateRight);
    p.landscape = p.width > uprightWidth();
    p.title = std::max(p.width, uprightWidth()) - 14;
    return p;
}

void apply(rpt::ReportDef &def, const Plan &p)
{
    def.object(QStringLiteral("y_xm3")).visible = p.third;
    def.object(QStringLiteral("y_xm3_t")).visible = p.third;
    for (int s = 1; s <= marks::Sessions; ++s) {
        const size_t i = size_t(s - 1);
        // A column and its heading get the same x and visibility, which keeps the heading above
        // its figures.
        for (const QString &name : {marks::column(s), heading(s)}) {
            rpt::Object &o = def.object(name);
            o.x = p.x[i];
            o.visible = p.shown[i];
        }
    }
    def.orientation = p.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    spanTitle(def, p.width);
}

// Needs a definition that apply has been through, since it relies on the visible flags, the width
// held in l_1 and the chosen orientation.
void fitNames(rpt::Report &sheet)
{
    rpt::ReportDef &def = sheet.def();
    // A hidden third column takes no share, so the spare room is then split between two members.
    const int members = def.object(Members[2]).visible ? 3 : 2;
    const int width = def.object(QStringLiteral("l_1")).x2;
    const int room = int(sheet.pageSizeInUnits().width()) - def.marginLeft - def.marginRight;
    // The room the page leaves right of the sheet goes to the members'
    // columns, up to a whole name at full size each.
    const int extra = std::clamp((room - width) / members, 0, WholeName - NameWidth);
    // With 500 units to spare, three members and a cap that allows it, each column gains 166: the
    // columns move by 0, 166 and 332 and the sessions by 498. Integer division rounds down, so the
    // sheet stays within the page. A sheet as wide as the page or wider gets nothing.
    if (extra > 0) {
        for (int m = 0; m < 3; ++m)
            for (const QString &name : {Members[m], Members[m] + QStringLiteral("_t")}) {
                rpt::Object &o = def.object(name);
                o.x += m * extra;
                o.width += extra;
            }
        for (int s = 1; s <= marks::Sessions; ++s)
            for (const QString &name : {marks::column(s), heading(s)}) {
                rpt::Object &o = def.object(name);
                if (o.visible)
                    o.x += members * extra;
            }
        spanTitle(def, width + members * extra);
    }
    // Comes after the widening because the row height depends on how much of a name fits across
    // its column. It runs even when no width was added.
    rpt::growRowsToFit(sheet, {Members[0], Members[1], Members[2]}, ReadablePoints);
}

bool load(dw::Grid &grid, qint64 ksId, const QString &site, Marks kind)
{
    grid.setSelect(groupStatement(GroupMarks::Stored));
    if (grid.retrieve(groupParams(ksId, site.trimmed())) < 0)
        return false;
    // Null marks are skipped and stay null. An archived exam's marks skip this step altogether.
    if (kind == Marks::Current) {
        for (int r = 1; r <= grid.rowCount(); ++r)
            for (int s = 1; s <= marks::Sessions; ++s) {
                const dw::Value v = grid.item(r, marks::column(s));
                if (!v.isNull() && grid.itemInteger(r, marks::column(s)) == marks::NotTaking)
                    grid.setItem(r, marks::column(s), QVariant(qint64(marks::NoRoom)));
            }
    }
    // The order counts beyond the looks of the print: prepare takes the third name from row 1, so
    // the lowest group number decides whether that column shows.
    grid.setSort(QStringLiteral("fz"));
    grid.sort();
    return true;
}

namespace {

// The sheet of a site read and laid out: the report reads the grid.
struct Prepared {
    // Members are destroyed in reverse order, so the report goes before the grid it reads. Keep
    // the grid declared first.
    std::unique_ptr<dw::Grid> grid;
    std::unique_ptr<rpt::Report> report;
};

Outcome prepare(QWidget *parent, const QString &ksbh, const QString &kddm, Marks kind, Prepared &out)
{
    const core::AppState &app = core::app();
    if (!mayWorkOnSite(app, kddm)) {
        platform::messageBox(app.sys_ts, QStringLiteral("只能打印本考点的抽签登记表！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, parent);
        return Outcome::Refused;
    }
    // An exam number that is empty or not a number is treated like a site without groups: nothing
    // is read and no message appears.
    bool ok = false;
    const qint64 ksId = ksbh.trimmed().toLongLong(&ok);
    if (!ok)
        return Outcome::NoRows;
    auto grid = std::make_unique<dw::Grid>(d_jky_cqdjb());
    grid->setTransObject(&db::Sqlca::instance());
    if (!load(*grid, ksId, kddm, kind))
        return Outcome::DatabaseError; // the grid has shown the error
    if (grid->rowCount() <= 0)
        return Outcome::NoRows;

    // Copies the marks out of the grid so that plan can work on plain values; a null leaves the
    // entry at its default.
    std::vector<std::array<marks::Mark, marks::Sessions>> rows;
    rows.reserve(size_t(grid->rowCount()));
    for (int r = 1; r <= grid->rowCount(); ++r) {
        std::array<marks::Mark, marks::Sessions> m{};
        for (int s = 1; s <= marks::Sessions; ++s)
            if (!grid->item(r, marks::column(s)).isNull())
                m[size_t(s - 1)] = grid->itemInteger(r, marks::column(s));
        rows.push_back(m);
    }
    // The first line decides on the third member's column.
    rpt::ReportDef def = cqdjbLayout();
    apply(def, plan(grid->itemText(1, u"y_xm3"), rows));
    out.report = std::make_unique<rpt::Report>(std::move(def), std::make_shared<rpt::GridRows>(*grid));
    fitNames(*out.report);
    out.report->setTitle(QStringLiteral("监考员抽签登记表"));
    // Moving the pointer leaves the grid itself where it is, so the report's rows stay valid.
    out.grid = std::move(grid);
    // Here the value means that the report is ready; nothing has been printed yet. Callers test
    // out.report to tell success from the other outcomes.
    return Outcome::Printed;
}

Outcome outcomeOf(rpt::PrintResult result)
{
    switch (result) {
    case rpt::PrintResult::Printed:
        return Outcome::Printed;
    case rpt::PrintResult::SavedAsPdf:
        return Outcome::SavedAsPdf;
    case rpt::PrintResult::Cancelled:
        return Outcome::Cancelled;
    case rpt::PrintResult::Failed:
        break;
    }
    // Reached for Failed and for a result the switch does not list.
    return Outcome::Failed;
}

// The sheet in print preview with its print button.
class SheetPreview : public QDialog {
public:
    SheetPreview(Prepared prepared, QWidget *parent) : QDialog(parent), m_prepared(std::move(prepared))
    {
        setWindowTitle(QStringLiteral("监考员抽签登记表"));
        setAttribute(Qt::WA_DeleteOnClose);
        preview = new rpt::PreviewWidget(this);
        preview->setObjectName(QStringLiteral("dw_1"));
        preview->setReport(m_prepared.report.get());
        auto *print = core::uo_picbutton::make(this, QStringLiteral("cb_5"), QStringLiteral("打印(&P)"),
                                               QStringLiteral("打印报表"), QStringLiteral("tx\\print.jpg"));
        auto *close = core::uo_picbutton::make(this, QStringLiteral("cb_6"), QStringLiteral("关闭(&E)"),
                                               QStringLiteral("关闭本窗口"), QStringLiteral("tx\\exit.jpg"));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(print);
        buttons->addWidget(close);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(preview, 1);
        layout->addLayout(buttons);
        resize(1000, 700);
        // Prints the same report the preview shows, through the print dialog, and leaves the
        // window open so that it can be printed again.
        connect(print, &core::uo_picbutton::clicked, this, [this] {
            rpt::PrintOptions options;
            options.dialog = true;
            options.parent = this;
            rpt::print(*m_prepared.report, options);
        });
        connect(close, &core::uo_picbutton::clicked, this, &QDialog::close);
    }
    // The preview is a child widget, deleted by the base class after m_prepared is already gone.
    // Detaching the report first keeps the preview from holding a dangling pointer in between.
    ~SheetPreview() override { preview->setReport(nullptr); }

    rpt::PreviewWidget *preview;

private:
    Prepared m_prepared;
};

} // namespace

Outcome printSheet(QWidget *parent, const QString &ksbh, const QString &kddm, Marks kind)
{
    Prepared prepared;
    const Outcome outcome = prepare(parent, ksbh, kddm, kind, prepared);
    // Without a report the outcome from prepare says why; with one, the result of the printing
    // replaces it.
    if (!prepared.report)
        return outcome;
    rpt::PrintOptions options;
    options.parent = parent;
    return outcomeOf(rpt::print(*prepared.report, options));
}

QDialog *previewSheet(QWidget *parent, const QString &ksbh, const QString &kddm, Marks kind)
{
    Prepared prepared;
    prepare(parent, ksbh, kddm, kind, prepared);
    if (!prepared.report)
        return nullptr;
    auto *dialog = new SheetPreview(std::move(prepared), parent);
    // Has to be set before show, as a change of modality has no effect on a visible window. show
    // returns at once, and the dialog deletes itself when closed, so a caller must not delete it
    // again or use the pointer after that.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

} // namespace draw::sheet
