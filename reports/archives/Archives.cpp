/*
 * Supplies the duty archive with its lists, grid definitions, SQL, row filters and printed form.
 * Each statement function returns the text together with its bound values, and the grids list
 * their columns in the order of the matching select, so the two have to change together. Entries
 * picked from the lists go to the filter functions, which cut the code off the front and build an
 * expression for the grid. For printing, loadPersonArchive collects one person's data, d_gzryda
 * lays it out with those rows built in, and archiveRows gives the single outer row that carries
 * it.
 */
#include "reports/archives/Archives.h"

#include "core/Codes.h"
#include "reports/badges/Badges.h"
#include "reports/common/Lists.h"

#include "core/base/GridLook.h"
#include "core/dddw/DropDowns.h"
#include "platform/Paths.h"
#include "platform/grid/Expression.h"

#include <QDateTime>
#include <QDir>

namespace reports {

// dutyFilter knows this entry by its first five hyphens and then leaves the exam out of the
// filter.
const QString AllPersonExams = QStringLiteral("----- 全部");
// dutyFilter compares the leading 00 with core::post::Any to tell this entry from a real post.
const QString AllPersonPosts = QStringLiteral("00 全部");

namespace {

// The current row wins; of the others, row 3 gives mod 1 and takes get_dhbj(), row 4 gives 0 and
// takes get_shbj(). RowText has the same three branches, so that text and background change
// together.
const QString RowBack =
    QStringLiteral("if(currentrow()=getrow(),get_xzbj(),if(mod(getrow(),2)=1, get_dhbj() , get_shbj()))");
const QString RowText =
    QStringLiteral("if(currentrow()=getrow(),get_xzqj(),if(mod(getrow(),2)=1, get_dhqj() , get_shqj()))");
// The duty record stands out in red but on the current row.
const QString RecordText = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),255)");
using core::SortTip;

// Built on the first call and shared from then on. It is handed out as const because both duty
// grids refer to the same definition.
std::shared_ptr<const dw::GridDef> d_pjdm_lb()
{
    static const auto d = [] {
        auto def = std::make_shared<dw::GridDef>();
        def->name = QStringLiteral("d_pjdm_lb");
        def->select = QStringLiteral("SELECT pjdm, pjjg FROM t_pjdm ORDER BY pjdm");
        def->columns = {dw::text(QStringLiteral("pjdm"), 2), dw::text(QStringLiteral("pjjg"), 10)};
        return std::shared_ptr<const dw::GridDef>(def);
    }();
    return d;
}

// Gives a column the read-only look of these lists. The column comes in by value, so callers can
// pass a fresh one and go on chaining calls on the result.
dw::ColumnDef shown(dw::ColumnDef c, const QString &header, const QString &tip = {})
{
    c.header(header).headerTip(SortTip).readOnly().colors(RowText, RowBack);
    if (!tip.isEmpty())
        c.tip(tip);
    return c;
}

// The duty columns of both duty grids after the exam (hidden or shown).
std::vector<dw::ColumnDef> dutyColumns(bool byExam)
{
    using namespace core::dddw;
    // gzdwdm is the unit where the duty was done, while gzdw further down is the person's own
    // unit; both take their names from the same unit list.
    auto site = shown(dw::text(QStringLiteral("gzdwdm"), 9), QStringLiteral("考点名称"), byExam ? QStringLiteral("考点名称") : QString())
                    .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"));
    auto post = shown(dw::text(QStringLiteral("gzgwdm"), 2), QStringLiteral("工作岗位"), QStringLiteral("工作岗位名称"))
                    .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc"));
    auto xh = shown(dw::number(QStringLiteral("xh")), QStringLiteral("编号"), QStringLiteral("人员编号"))
                  .displayFormat(byExam ? QStringLiteral("######0 ") : QStringLiteral("######0"))
                  .align(Qt::AlignRight);
    auto xm = shown(dw::text(QStringLiteral("xm"), 16), QStringLiteral("姓名"), QStringLiteral("姓名"));
    auto unit = shown(dw::text(QStringLiteral("gzdw"), 9), QStringLiteral("工作单位"), QStringLiteral("工作单位"))
                    .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"));
    auto mark = shown(dw::text(QStringLiteral("pjdm"), 2), QStringLiteral("履职评价"), byExam ? QStringLiteral("履职评价") : QString())
                    .dropDown(d_pjdm_lb(), QStringLiteral("pjdm"), QStringLiteral("pjjg"));
    auto record = dw::text(QStringLiteral("lzqk"), 100)
                      .header(QStringLiteral("履职情况(突出表现或失职、渎职情况)"))
                      .headerTip(SortTip)
                      .tip(QStringLiteral("履职过程中的突出表现或迟到、考场管理混乱等失职、渎职情况"))
                      .readOnly()
                      .colors(RecordText, RowBack);
    // Both orders follow dutySelect after its leading ks_id. On the person's page the number, name
    // and unit stay in the grid as hidden columns, since the select still delivers them.
    if (byExam)
        return {unit, xh, xm, site, post, mark, record};
    return {site, post, mark, record, xh.hidden(), xm.hidden(), unit.hidden()};
}

dw::ColumnDef examColumn(bool shownColumn)
{
    auto c = shown(dw::number(QStringLiteral("ks_id")), QStringLiteral("考试名称"), QStringLiteral("参与的考试名称"))
                 .dropDown(core::dddw::d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc"));
    return shownColumn ? c : c.hidden();
}

// Joins each duty to its person and the person's unit; a duty for which either is absent falls
// out. The unit needs the alias gzdw because the duty has a gzdwdm too. The condition and the
// order are pasted in as they are, so values belong in question marks.
QString dutySelect(const QString &where, const QString &order, bool byExam)
{
    const QString columns = byExam
        ? QStringLiteral("t_ksry.ks_id, t_gzdw.gzdwdm AS gzdw, t_ksry.xh, t_gzry.xm, t_ksry.gzdwdm, t_ksry.gzgwdm,"
                         " t_ksry.pjdm, t_ksry.lzqk")
        : QStringLiteral("t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.gzgwdm, t_ksry.pjdm, t_ksry.lzqk, t_ksry.xh, t_gzry.xm,"
                         " t_gzdw.gzdwdm AS gzdw");
    return QStringLiteral("SELECT ") + columns
        + QStringLiteral(" FROM t_ksry INNER JOIN t_gzry ON t_ksry.xh = t_gzry.xh"
                         " INNER JOIN t_gzdw ON t_gzry.gzdwdm = t_gzdw.gzdwdm WHERE ")
        + where + QStringLiteral(" ORDER BY ") + order;
}

// Counts a person's duty rows in every exam, archived or not; two posts in one exam count as 2. It
// refers to t_gzry of the statement around it, which must therefore use that table without an
// alias.
const QString StaffCount = QStringLiteral("(SELECT count(xh) FROM t_ksry WHERE t_ksry.xh = t_gzry.xh)");

} // namespace

// ---------------------------------------------------------------- lists

std::optional<QStringList> loadArchivedExams(db::Sqlca &sqlca, const ReportScope &scope)
{
    if (scope.isAuthority())
        return entries(sqlca, QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '1' ORDER BY ks_id DESC"), {});
    // A unit's user gets just the archived exams in which staff of the own unit have a duty. The
    // unit compared is that of the person, not the exam site.
    return entries(sqlca,
                   QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '1' AND ks_id IN (SELECT t_ksry.ks_id"
                                  " FROM t_ksry, t_gzry WHERE t_ksry.xh = t_gzry.xh AND t_gzry.gzdwdm = ?)"
                                  " ORDER BY ks_id"),
                   {scope.code});
}

std::optional<QStringList> loadAllPosts(db::Sqlca &sqlca)
{
    return entries(sqlca, QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw ORDER BY gzgwdm"), {});
}

std::optional<QStringList> loadAllUnits(db::Sqlca &sqlca)
{
    return entries(sqlca, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY gzdwdm"), {});
}

std::optional<QStringList> loadPersonExams(db::Sqlca &sqlca, qint64 xh)
{
    return entries(sqlca,
                   QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '1' AND ks_id IN"
                                  " (SELECT ks_id FROM t_ksry WHERE xh = ?) ORDER BY ks_id DESC"),
                   {QVariant(qlonglong(xh))});
}

std::optional<QStringList> loadPersonPosts(db::Sqlca &sqlca, qint64 xh)
{
    // These posts come from the person's duties in any exam, without the test for archived ones
    // that loadPersonExams makes.
    return entries(sqlca,
                   QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw WHERE gzgwdm IN"
                                  " (SELECT gzgwdm FROM t_ksry WHERE xh = ?) ORDER BY gzgwdm"),
                   {QVariant(qlonglong(xh))});
}

// ---------------------------------------------------------------- grids

dw::GridDef d_da_gzry()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_da_gzry");
    d.title = QStringLiteral("工作人员一览表");
    d.columns = {
        shown(dw::number(QStringLiteral("xh")), QStringLiteral("编号"), QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("######### "))
            .align(Qt::AlignRight),
        shown(dw::text(QStringLiteral("xm"), 16), QStringLiteral("姓名"), QStringLiteral("姓名")).fitRowsWithinView(),
        shown(dw::text(QStringLiteral("xbdm"), 1), QStringLiteral("性别"), QStringLiteral("性别"))
            .codeTable({{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}})
            .align(Qt::AlignHCenter),
        shown(dw::number(QStringLiteral("c_s")), QStringLiteral("参与次数"), QStringLiteral("参加考试工作的次数"))
            .displayFormat(QStringLiteral("###0 "))
            .align(Qt::AlignRight),
        shown(dw::text(QStringLiteral("gzdwdm"), 9), QStringLiteral("工作单位"), QStringLiteral("所属的工作单位"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).fitRowsWithinView(),
        shown(dw::text(QStringLiteral("sfzh"), 18), QStringLiteral("身份证号"), QStringLiteral("身份证号")),
        shown(dw::text(QStringLiteral("jtdh"), 20), QStringLiteral("手机号码"), QStringLiteral("手机号或家庭座机号")),
    };
    d.select = staffListStatement({ScopeKind::Everything, {}}).sql;
    return d;
}

namespace {

// The duty grids of both pages: by exam with the exam hidden, by person with
// the person hidden; the total counts the rows shown.
dw::GridDef dutyGrid(bool byExam)
{
    dw::GridDef d;
    d.name = byExam ? QStringLiteral("d_da_ksjh") : QStringLiteral("d_da_ksry");
    d.title = QStringLiteral("考试工作人员履职档案");
    d.columns = {examColumn(!byExam)};
    for (dw::ColumnDef &c : dutyColumns(byExam))
        d.columns.push_back(std::move(c));
    // The count has to go under a column that is visible on the page: ks_id is hidden by exam, xh
    // by person.
    const QString under = byExam ? QStringLiteral("xh") : QStringLiteral("ks_id");
    d.summary = {dw::summary(QStringLiteral("compute_1"), QStringLiteral("count(%1 for all)").arg(under))
                     .under(under)
                     .label(QStringLiteral("合计："))
                     .displayFormat(byExam ? QStringLiteral("######0 ") : QStringLiteral("######0"))};
    // No select is set here, because the query needs an exam or a person; examDutiesStatement and
    // personDutiesStatement supply it with the same column order.
    return d;
}

} // namespace

dw::GridDef d_da_ksjh()
{
    return dutyGrid(true);
}

dw::GridDef d_da_ksry()
{
    return dutyGrid(false);
}

dw::GridDef d_dyda()
{
    using namespace core::dddw;
    const auto yes = [](dw::ColumnDef c) { return c.checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")); };
    dw::GridDef d;
    d.name = QStringLiteral("d_dyda");
    d.title = QStringLiteral("工作人员一览表");
    // d_y is the one column left editable. The select delivers 1 for it, so each row starts
    // ticked. khh and yhzh are read along but hidden.
    d.columns = {
        dw::number(QStringLiteral("d_y")).header(QStringLiteral("打印")).headerTip(SortTip).tip(QStringLiteral("是否推荐"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0")).align(Qt::AlignHCenter).colors(QStringLiteral("255"), RowBack),
        shown(dw::number(QStringLiteral("xh")), QStringLiteral("编号"), QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("#########")).readOnly(),
        shown(dw::text(QStringLiteral("xm"), 16), QStringLiteral("姓名"), QStringLiteral("姓名")).fitRowsWithinView(),
        shown(dw::text(QStringLiteral("xbdm"), 1), QStringLiteral("性\n别"), QStringLiteral("性别"))
            .codeTable({{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}}),
        shown(dw::number(QStringLiteral("cjks_cs")), QStringLiteral("已参与\n次数"), QStringLiteral("参加考试工作的次数"))
            .displayFormat(QStringLiteral("###0")),
        shown(dw::text(QStringLiteral("gzdwdm"), 9), QStringLiteral("工作单位"), QStringLiteral("所属的工作单位"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).fitRowsWithinView(),
        shown(dw::text(QStringLiteral("sfzh"), 18), QStringLiteral("身份证号"), QStringLiteral("身份证号")),
        shown(dw::text(QStringLiteral("jtdh"), 20), QStringLiteral("手机号码"), QStringLiteral("手机号或家庭座机号")),
        yes(shown(dw::text(QStringLiteral("cjks"), 1), QStringLiteral("聘为考试\n工作人员"), QStringLiteral("可否聘用为考试工作人员"))),
        dw::text(QStringLiteral("kpgw1"), 2).header(QStringLiteral("可聘\n岗位1")).readOnly().colors(RowText, RowBack)
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")),
        dw::text(QStringLiteral("kpgw2"), 2).header(QStringLiteral("可聘\n岗位2")).readOnly().colors(RowText, RowBack)
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")),
        yes(dw::text(QStringLiteral("ms"), 1).header(QStringLiteral("聘为\n面试考官")).readOnly().colors(RowText, RowBack)),
        dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("备注")).readOnly().colors(RowText, RowBack),
        dw::text(QStringLiteral("khh"), 40).readOnly().hidden(),
        dw::text(QStringLiteral("yhzh"), 19).readOnly().hidden(),
    };
    // Counts ticks rather than rows: d_y values of 1, 0 and 1 give 2.
    d.summary = {dw::summary(QStringLiteral("compute_1"), QStringLiteral("sum(if(d_y=1,1,0) for all)"))
                     .under(QStringLiteral("xh"))
                     .label(QStringLiteral("选中："))
                     .displayFormat(QStringLiteral("########0"))};
    d.select = batchListStatement({ScopeKind::Everything, {}}).sql;
    return d;
}

Statement staffListStatement(const ReportScope &scope)
{
    QString sql = QStringLiteral("SELECT xh, xm, xbdm, ") + StaffCount
        + QStringLiteral(" AS c_s, t_gzry.gzdwdm, sfzh, jtdh FROM t_gzry");
    db::Params params;
    if (!scope.isAuthority()) {
        sql += QStringLiteral(" WHERE gzdwdm = ?");
        params << scope.code;
    }
    return {sql + QStringLiteral(" ORDER BY xh"), params};
}

Statement examDutiesStatement(int ksId, const ReportScope &scope)
{
    // Values bind by position: the exam id first, then the unit if there is one. The unit
    // condition is on the person's unit, so a unit's user sees the own staff at whatever site they
    // served.
    QString where = QStringLiteral("t_ksry.ks_id = ?");
    db::Params params{ksId};
    if (!scope.isAuthority()) {
        where += QStringLiteral(" AND t_gzry.gzdwdm = ?");
        params << scope.code;
    }
    return {dutySelect(where, QStringLiteral("t_ksry.ks_id, t_ksry.xh"), true), params};
}

Statement personDutiesStatement(qint64 xh)
{
    return {dutySelect(QStringLiteral("t_ksry.xh = ? AND t_ksry.ks_id IN (SELECT ks_id FROM t_ksjh WHERE gd = '1')"),
                       QStringLiteral("t_ksry.ks_id, t_ksry.gzgwdm"), false),
            {QVariant(qlonglong(xh))}};
}

Statement batchListStatement(const ReportScope &scope)
{
    // The join on t_gzdw leaves out staff whose unit code is not in that table, whom
    // staffListStatement can still list. As t_gzdw also has gzdwdm and ms, these two need the
    // table name in front. A WHERE is there already, so the unit condition follows with AND.
    QString sql = QStringLiteral("SELECT 1 AS d_y, xh, xm, xbdm, ") + StaffCount
        + QStringLiteral(" AS cyks_cs, t_gzry.gzdwdm, sfzh, jtdh, cjks, kpgw1, kpgw2, t_gzry.ms, bz, khh, yhzh"
                         " FROM t_gzry, t_gzdw WHERE t_gzry.gzdwdm = t_gzdw.gzdwdm");
    db::Params params;
    if (!scope.isAuthority()) {
        sql += QStringLiteral(" AND t_gzry.gzdwdm = ?");
        params << scope.code;
    }
    return {sql + QStringLiteral(" ORDER BY xh ASC"), params};
}

// ---------------------------------------------------------------- filters

QString examPageFilter(const QString &postEntry, const QString &unitEntry)
{
    // The code takes a fixed width at the front of an entry: two characters for a post, nine for a
    // unit.
    const QString post = postEntry.left(2), unit = unitEntry.left(9);
    // A part left open becomes 1=1, so the "and" between the two has something on both sides: any
    // post with one unit gives "1=1 and gzdw=" and the quoted code. gzdw is the person's unit, not
    // the exam site.
    QString f = post == core::post::Any ? QStringLiteral("1=1 and ")
                                            : QStringLiteral("gzgwdm=") + dw::quote(post) + QStringLiteral(" and ");
    f += unit == QLatin1String("---------") ? QStringLiteral("1=1") : QStringLiteral("gzdw=") + dw::quote(unit);
    return f;
}

QString unitFilter(const QString &unitEntry)
{
    const QString unit = unitEntry.left(9);
    return unit == QLatin1String("---------") ? QStringLiteral("1=1") : QStringLiteral("gzdwdm=") + dw::quote(unit);
}

QString dutyFilter(const QString &examEntry, const QString &postEntry)
{
    const QString post = postEntry.left(2);
    const QString postPart = QStringLiteral("gzgwdm=") + dw::quote(post);
    if (examEntry.left(5) == QLatin1String("-----"))
        return post == core::post::Any ? QStringLiteral("1=1") : postPart;
    // The id is a number and stands without quotes, while the post code is text and is quoted.
    // Exam 12 with post 05 gives "ks_id=12 and gzgwdm=" and the quoted 05; with the entry for any
    // post it gives ks_id=12 alone.
    const QString exam = QStringLiteral("ks_id=") + QString::number(examIdOf(examEntry));
    return post == core::post::Any ? exam : exam + QStringLiteral(" and ") + postPart;
}

// ---------------------------------------------------------------- the printed archive

namespace {

QVariant dateOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    // A string can be converted to QDateTime as well, so it is ruled out here and parsed below.
    if (v.canConvert<QDateTime>() && v.typeId() != QMetaType::QString)
        return v.toDateTime().date();
    QString text = v.toString().trimmed();
    // The first ten characters are taken as the date: 2024-03-09 08:30:00 gives 2024-03-09. Text
    // that is no ISO date gives an empty value, which the form's isnull test leaves out.
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? QVariant(day) : QVariant();
}

} // namespace

// Reads the person first and the duties second; if either query fails there is no archive at all.
// An unknown xh is no error: the archive then simply has no person row.
std::optional<PersonArchive> loadPersonArchive(db::Sqlca &sqlca, qint64 xh, const QString &photoFolder)
{
    PersonArchive a;
    // addRow below fills these columns by position while the form finds them by name, so names and
    // values must keep the same order.
    a.person = std::make_shared<rpt::TableRows>(
        QStringList{"xh", "xm", "xbdm", "sfzh", "gzdwmc", "jtdh", "cs", "zp"});
    a.duties = std::make_shared<rpt::TableRows>(QStringList{"ks_id", "ksmc", "gzdwmc", "gzgwmc", "pjjg", "lzqk", "kksj"});
    const QVariant key = QVariant(qlonglong(xh));
    {
        // The inner block ends this result before the next query runs on the same connection. The
        // left join and coalesce keep a person whose unit is not in t_gzdw and print the bare code
        // instead.
        db::Rows rows = sqlca.exec(
            QStringLiteral("SELECT t_gzry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.sfzh,"
                           " coalesce(t_gzdw.gzdwmc, t_gzry.gzdwdm), t_gzry.jtdh, ")
                + StaffCount
                + QStringLiteral(", t_gzry.zp FROM t_gzry LEFT JOIN t_gzdw ON t_gzdw.gzdwdm = t_gzry.gzdwdm"
                                 " WHERE t_gzry.xh = ?"),
            {key});
        if (sqlca.sqlcode < 0)
            return std::nullopt;
        while (rows.next()) {
            // The photo is the file of the register's photo name; a person
            // without one ("无" or nothing) shows an empty box.
            const QString name = rows.text(7).trimmed();
            QVariant photo;
            // The value is a path, and nothing here checks that the file exists. A name that
            // isPlainFileName turns down is treated like no photo.
            if (!name.isEmpty() && name != QStringLiteral("无") && platform::isPlainFileName(name))
                photo = QDir(photoFolder).filePath(name);
            a.person->addRow({rows.value(0), rows.text(1).trimmed(), rows.value(2), rows.value(3), rows.text(4).trimmed(),
                              rows.value(5), rows.value(6), photo});
        }
    }
    // The inner join keeps just archived exams, so the list can be shorter than the printed count,
    // which comes from StaffCount. Site, post and mark fall back to their codes when the code
    // table has no row for them.
    db::Rows rows = sqlca.exec(
        QStringLiteral("SELECT t_ksry.ks_id, t_ksjh.ksmc, coalesce(t_gzdw.gzdwmc, t_ksry.gzdwdm),"
                       " coalesce(t_gzgw.gzgwmc, t_ksry.gzgwdm), coalesce(t_pjdm.pjjg, t_ksry.pjdm), t_ksry.lzqk,"
                       " t_ksjh.kksj FROM t_ksry INNER JOIN t_ksjh ON t_ksjh.ks_id = t_ksry.ks_id AND t_ksjh.gd = '1'"
                       " LEFT JOIN t_gzdw ON t_gzdw.gzdwdm = t_ksry.gzdwdm LEFT JOIN t_gzgw ON t_gzgw.gzgwdm = t_ksry.gzgwdm"
                       " LEFT JOIN t_pjdm ON t_pjdm.pjdm = t_ksry.pjdm WHERE t_ksry.xh = ?"
                       " ORDER BY t_ksry.ks_id, t_ksry.gzgwdm, t_ksry.xh"),
        {key});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    while (rows.next())
        a.duties->addRow({rows.value(0), rows.text(1).trimmed(), rows.text(2).trimmed(), rows.text(3).trimmed(),
                          rows.text(4).trimmed(), rows.text(5).trimmed(), dateOf(rows.value(6))});
    return a;
}

// Nests two reports in one outer row: the form with the person's data and the list of duties. Both
// frames run from x 229 to 3333, so that they line up as one form.
rpt::ReportDef d_gzryda(const PersonArchive &archive)
{
    using namespace rpt;
    const Font label{QStringLiteral("Tahoma"), 14, 700}, value{QStringLiteral("Tahoma"), 14, 400};

    auto person = std::make_shared<ReportDef>();
    person->header.height = 208;
    person->header.text(QStringLiteral("t_bt"), QStringLiteral("考试工作人员履职档案"), 229, 20, 3104, 160)
        .face(QStringLiteral("宋体")).points(24).bold().center();
    Band &form = person->detail;
    // The top and bottom rules close the whole form; the rules between its
    // rows end at the photo cell. The band reaches below the bottom rule so
    // that it is drawn.
    form.height = 532;
    for (int y : {4, 528})
        form.line(QStringLiteral("h%1").arg(y), 229, y, 3333, y, 5);
    // Rows are 132 high, counted from 4: 4 + 132 = 136, then 268 and 400. The last one ends at the
    // bottom rule, 528, and is 4 shorter.
    for (int y : {136, 268, 400})
        form.line(QStringLiteral("h%1").arg(y), 229, y, 2807, y, 5);
    for (int x : {229, 3333, 2807})
        form.line(QStringLiteral("v%1").arg(x), x, 4, x, 528, 5);
    for (int x : {640})
        form.line(QStringLiteral("v%1").arg(x), x, 4, x, 528, 5);
    for (int x : {965, 1262, 2139, 2514})
        form.line(QStringLiteral("r1_%1").arg(x), x, 4, x, 136, 5);
    for (int x : {1518, 2514})
        form.line(QStringLiteral("r4_%1").arg(x), x, 400, x, 528, 5);
    const auto labelAt = [&](const char *name, const QString &text, int x1, int x2, int row) {
        form.text(QString::fromLatin1(name), text, x1, 4 + row * 132 + 26, x2 - x1, 80).withFont(label).center();
    };
    // Values sit 16 inside the cell on both sides: xh between 640 and 965 starts at 656 and is 965
    // - 640 - 32 = 293 wide. The result is a reference to the object, so alignment and formats
    // chained on it apply to the one in the band.
    const auto valueAt = [&](const char *column, int x1, int x2, int row) -> Object & {
        // Values too long for their cell (a six-digit staff number) go
        // smaller, and over two lines where that is not enough (a unit name
        // of 50 characters).
        return form.column(QString::fromLatin1(column), x1 + 16, 4 + row * 132 + 8, x2 - x1 - 32, 116)
            .withFont(value)
            .fitted();
    };
    labelAt("t_bh", QStringLiteral("编      号"), 229, 640, 0);
    valueAt("xh", 640, 965, 0).right().withFormat(QStringLiteral("###### "));
    labelAt("t_xm", QStringLiteral("姓名"), 965, 1262, 0);
    valueAt("xm", 1262, 2139, 0);
    labelAt("t_xb", QStringLiteral("性别"), 2139, 2514, 0);
    valueAt("xbdm", 2514, 2807, 0).center().withCodes({{QStringLiteral("1"), QStringLiteral("男")},
                                                       {QStringLiteral("2"), QStringLiteral("女")}});
    labelAt("t_sfzh", QStringLiteral("身份证号"), 229, 640, 1);
    valueAt("sfzh", 640, 2807, 1);
    labelAt("t_dw", QStringLiteral("工作单位"), 229, 640, 2);
    valueAt("gzdwmc", 640, 2807, 2);
    labelAt("t_sj", QStringLiteral("手机号码"), 229, 640, 3);
    valueAt("jtdh", 640, 1518, 3);
    labelAt("t_cs", QStringLiteral("累计参与考试工作次数"), 1518, 2514, 3);
    valueAt("cs", 2514, 2807, 3).right().withFormat(QStringLiteral("###### "));
    // The photo stays inside its cell: 2839 + 466 = 3305 lies before the right side at 3333. The
    // column zp holds the path set by loadPersonArchive.
    form.picture(QStringLiteral("zp"), QStringLiteral("zp"), 2839, 24, 466, 480);

    auto duty = std::make_shared<ReportDef>();
    duty->header.height = 96;
    duty->header.text(QStringLiteral("t_lz"), QStringLiteral("履职情况"), 229, 10, 3104, 76).bold().center();
    duty->header.line(QStringLiteral("l_left"), 229, 0, 229, 96, 5);
    duty->header.line(QStringLiteral("l_right"), 3333, 0, 3333, 96, 5);
    // A duty's two lines each hold two lines of small print: the longest
    // exam, site and post names, and a record of 100 characters.
    duty->detail.height = 300;
    // Each duty draws its top rule, which also closes the one above it; the last is closed by
    // l_end in the summary.
    duty->detail.line(QStringLiteral("l_top"), 229, 0, 3333, 0, 5);
    duty->detail.line(QStringLiteral("l_left"), 229, 0, 229, 300, 5);
    duty->detail.line(QStringLiteral("l_right"), 3333, 0, 3333, 300, 5);
    duty->detail
        .compute(
            QStringLiteral("line1"),
            QStringLiteral("if(isnull(kksj), '', string(kksj,'yyyy年mm月dd日')) + '被聘为' + if(isnull(ksmc), '', ksmc)"
                           " + if(isnull(gzdwmc), '', gzdwmc) + '考点' + if(isnull(gzgwmc), '', gzgwmc)"),
            260, 10, 3040, 136)
        .fitted(); // long exam and site names go smaller rather than off the line
    // The brackets come with the record: 优秀 and 迟到 give 履职评价：优秀(迟到), while a null or empty record
    // ends the line after the mark.
    duty->detail
        .compute(QStringLiteral("line2"),
                 QStringLiteral("'履职评价：' + if(isnull(pjjg), '', pjjg)"
                                " + if(isnull(lzqk) or lzqk = '', '', '(' + lzqk + ')')"),
                 260, 154, 3040, 136)
        .fitted();
    duty->summary.height = 12;
    duty->summary.line(QStringLiteral("l_end"), 229, 4, 3333, 4, 5);

    ReportDef d;
    d.detail.height = 248;
    const auto personRows = archive.person, dutyRows = archive.duties;
    // The loader ignores the xh it is given and returns the rows read before, so this definition
    // belongs to one person. The lambda holds its own shared pointer, so the rows outlive the
    // archive passed in.
    d.detail.report(QStringLiteral("d_1"), person, {QStringLiteral("xh")},
                    [personRows](const std::vector<dw::Value> &) { return personRows; }, 18, 0, 3410, 120);
    d.detail.report(QStringLiteral("d_2"), duty, {QStringLiteral("xh")},
                    [dutyRows](const std::vector<dw::Value> &) { return dutyRows; }, 18, 120, 3410, 128);
    d.footer.height = 124;
    d.footer.compute(QStringLiteral("date_2"), QStringLiteral("'打印时间：'+string(today(),'yyyy-mm-dd')"), 247, 24, 763, 76)
        .center();
    d.footer.compute(QStringLiteral("date_1"), QStringLiteral("'第'+page()+'页，共'+pageCount()+'页'"), 2427, 24, 878, 76)
        .right();
    return d;
}

std::shared_ptr<rpt::TableRows> archiveRows(qint64 xh)
{
    // One row makes the outer detail print once; its xh is the argument that both nested reports
    // name.
    auto rows = std::make_shared<rpt::TableRows>(QStringList{QStringLiteral("xh")});
    rows->addRow({QVariant(qlonglong(xh))});
    return rows;
}

void fetchArchivePhoto(db::Sqlca &sqlca, const QString &folder, qint64 xh)
{
    // When no name comes back, copyPhoto is called with an empty one. Neither its result nor the
    // file name it fills in is passed on to the caller.
    const auto name = sqlca.scalar(QStringLiteral("SELECT zp FROM t_gzry WHERE xh = ?"), {QVariant(qlonglong(xh))});
    QString file;
    copyPhoto(sqlca, folder, xh, name ? name->toString() : QString(), &file);
}

std::optional<bool> mayPrintArchive(db::Sqlca &sqlca, const ReportScope &scope, qint64 xh)
{
    if (scope.isAuthority())
        return true;
    const auto unit = sqlca.scalar(QStringLiteral("SELECT gzdwdm FROM t_gzry WHERE xh = ?"), {QVariant(qlonglong(xh))});
    // No value means the check could not be made. The caller has to test for it apart from false,
    // because an optional holding false still counts as present. A person who is not found gives
    // false.
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return unit && unit->toString().trimmed() == scope.code;
}

} // namespace reports
