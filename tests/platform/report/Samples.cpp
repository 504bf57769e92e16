/*
 * Builds report layouts and the rows that go with them, with values simple enough to work out the
 * printed counts and sums by hand. A layout and its rows meet only through column names, used both
 * by the objects and inside the expression strings, so a renamed column has to change in both
 * places. The values of a row follow the order of the column list given to TableRows. The archive
 * works in two steps: its outer rows carry just a key, and callbacks turn that key into the rows
 * of the nested reports while the report is being made.
 */
#include "Samples.h"

#include <QDate>
#include <QHash>
#include <QSizeF>

using namespace rpt;

namespace samples {

namespace {

// Odd rows get 16777215 (FFFFFF, white) and even rows 14474460 (DCDCDC, light grey). The three
// bytes of each are equal, so the colour is the same whether red or blue is read first.
const QString Stripes = QStringLiteral("if(mod(getrow(),2)=1, 16777215, 14474460)");
const QString PageLine = QStringLiteral("'第' + page() + '页,共 ' + pageCount() + '页'");

// `s` counts from 0 and the code from 1: 0 gives 100000001. The last two digits are what siteName
// reads back, so the pair agrees for up to 99 sites.
QString siteCode(int s)
{
    return QStringLiteral("1000000%1").arg(s + 1, 2, 10, QLatin1Char('0'));
}

// The last two digits go through toInt to lose their leading zero: 100000001 gives 01, then 1, and
// prints as 第1考点.
QString siteName(const dw::Value &code)
{
    return QStringLiteral("第%1考点").arg(code.toString().right(2).toInt());
}

} // namespace

ReportDef roster()
{
    ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    const Font title{QStringLiteral("Tahoma"), 24, 700};

    d.header.height = 300;
    d.header.text("t_bt", QStringLiteral("考点工作人员名册"), 0, 16, 3400, 150).withFont(title).center();
    // The brackets enclose 40 blanks, and the ks_id column lies over them on the same line, from
    // 1150 to 2250 inside 1100 to 2300. Move the two together.
    d.header.text("t_1", QStringLiteral("(%1)").arg(QString(40, QLatin1Char(' '))), 1100, 190, 1200, 76).center();
    d.header.column("ks_id", 1150, 190, 1100, 76).center().withLookup(
        [](const dw::Value &v) { return QStringLiteral("%1年高考").arg(v.toInteger()); });

    // The order of the group() calls sets the numbers used in the expressions: kddm is group 1 and
    // gzgw is group 2. Swapping the calls would swap what compute_2 and compute_1 count. `site` is
    // finished with before the next group() call.
    Group &site = d.group({QStringLiteral("kddm")});
    site.newPage = true;
    site.header.height = 100;
    site.header.text("t_kd", QStringLiteral("考点名称："), 0, 12, 400, 76).bold();
    site.header.column("kddm", 400, 12, 1200, 76).withLookup(siteName);
    site.trailer.height = 100;
    site.trailer.text("t_hj", QStringLiteral("合计："), 2300, 12, 300, 76).bold();
    site.trailer.compute("compute_2", QStringLiteral("count(xh for group 1)"), 2600, 12, 300, 76).bold().withFormat(QStringLiteral("#####0"));

    Group &post = d.group({QStringLiteral("gzgw")});
    post.header.height = 100;
    const QStringList heads{QStringLiteral("工作岗位"), QStringLiteral("编号"), QStringLiteral("姓名"),
                            QStringLiteral("性别"), QStringLiteral("工作单位"), QStringLiteral("手机号码")};
    // Headings and detail columns both take their place from these arrays, so they line up;
    // `heads` and `cols` must keep the same six entries in the same order. The last column ends at
    // 2550 + 600 = 3150, where the rules end too.
    const int xs[] = {0, 410, 720, 1130, 1340, 2550}, ws[] = {400, 300, 400, 200, 1200, 600};
    for (int i = 0; i < heads.size(); ++i)
        post.header.text(QStringLiteral("h%1").arg(i), heads[i], xs[i], 8, ws[i], 76).bold().center();
    post.header.line("l_h", 0, 92, 3150, 92, 9);
    post.trailer.height = 100;
    post.trailer.line("l_t", 0, 4, 3150, 4, 9);
    post.trailer.text("t_xj", QStringLiteral("小计："), 2300, 16, 300, 76).bold();
    post.trailer.compute("compute_1", QStringLiteral("count(xh for group 2)"), 2600, 16, 300, 76).bold().withFormat(QStringLiteral("#####0"));

    d.detail.height = 84;
    const QStringList cols{QStringLiteral("gzgw"), QStringLiteral("xh"), QStringLiteral("xm"),
                           QStringLiteral("xbdm"), QStringLiteral("gzdw"), QStringLiteral("jtdh")};
    for (int i = 0; i < cols.size(); ++i)
        d.detail.column(cols[i], xs[i], 4, ws[i], 76).fillIf(Stripes);
    // object() finds the column by name, so this has to come after the loop that creates it.
    d.object("xbdm").center().withCodes({{QStringLiteral("1"), QStringLiteral("男")}, {QStringLiteral("2"), QStringLiteral("女")}});

    d.summary.height = 100;
    d.summary.text("t_zj", QStringLiteral("总计："), 2300, 12, 300, 76).bold();
    d.summary.compute("compute_3", QStringLiteral("count(xh for all)"), 2600, 12, 300, 76).bold().withFormat(QStringLiteral("#####0"));

    d.footer.height = 100;
    d.footer.compute("date_1", QStringLiteral("'打印时间:' + string(today(),'yyyy-mm-dd')"), 0, 12, 1300, 76);
    d.footer.compute("page_1", PageLine, 2400, 12, 900, 76).right();
    return d;
}

// Rows are made site by site and post by post, so the rows of a group stand together. With more
// than five posts the names start again, and a site then has two separate runs of the same post.
std::shared_ptr<TableRows> rosterRows(int sites, int posts, int perPost)
{
    static const QStringList postNames{QStringLiteral("保密员"), QStringLiteral("监考员"), QStringLiteral("巡考员"),
                                       QStringLiteral("考务主任"), QStringLiteral("医务人员")};
    static const QStringList names{QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜"),
                                   QStringLiteral("刘洋"), QStringLiteral("陈静"), QStringLiteral("杨帆")};
    auto rows = std::make_shared<TableRows>(QStringList{"gzgw", "gzdw", "xh", "xm", "xbdm", "jtdh", "kddm", "ks_id"});
    rows->reserve(sites * posts * perPost);
    // The number runs on across posts and sites, and the other values derive from it. For 1000,
    // 1000 % 37 + 1 = 2 gives 第2中学, 1000 % 6 = 4 picks the fifth name, 1000 % 89 = 21 is added to
    // it, and 1000 % 2 + 1 = 1 is the code for 男.
    int xh = 1000;
    for (int s = 0; s < sites; ++s)
        for (int p = 0; p < posts; ++p)
            for (int i = 0; i < perPost; ++i, ++xh)
                rows->addRow({postNames[p % postNames.size()], QStringLiteral("第%1中学").arg(xh % 37 + 1), xh,
                              names[xh % names.size()] + QString::number(xh % 89), QString::number(xh % 2 + 1),
                              QStringLiteral("1380013%1").arg(xh % 10000, 4, 10, QLatin1Char('0')), siteCode(s), 2024});
    return rows;
}

ReportDef drawList()
{
    ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Landscape;
    d.marginBottom = 792;
    d.columns = 4;
    d.columnWidth = 1200;
    const Font bold{QStringLiteral("Tahoma"), 12, 700};

    d.header.height = 116;
    d.header.text("fz_t", QStringLiteral("组别"), 5, 4, 192, 76).withFont(bold).center();
    d.header.text("y_xm_t", QStringLiteral("监考员甲"), 206, 4, 320, 76).withFont(bold).center();
    d.header.text("y_xm2_t", QStringLiteral("监考员乙"), 535, 4, 320, 76).withFont(bold).center();
    d.header.text("y_xm3_t", QStringLiteral("监考员丙"), 864, 4, 320, 76).withFont(bold).center();
    // As declared, these objects do not fit a newspaper column 1200 wide: the first ends at 1193 +
    // 251 = 1444 and the last at 3785. The caller moves the ones in use into the column after
    // making the Report.
    const int kcx[] = {1193, 1454, 1714, 1975, 2235, 2491, 2752, 3013, 3273, 3534};
    for (int n = 1; n <= 10; ++n)
        d.header.text(QStringLiteral("kc%1_t").arg(n), QStringLiteral("第%1场").arg(n), kcx[n - 1], 4, 251, 76)
            .withFont(bold).center();

    d.detail.height = 88;
    d.detail.column("fz", 5, 4, 192, 76).center().colour(QColor(0, 0, 255));
    d.detail.column("y_xm", 206, 4, 320, 76).fillIf(Stripes);
    d.detail.column("y_xm2", 535, 4, 320, 76).fillIf(Stripes);
    d.detail.column("y_xm3", 864, 4, 320, 76).fillIf(Stripes);
    // Each kc column shares its x and width with the heading of the same number, kc1 with kc1_t,
    // so whoever moves one has to move the other.
    for (int n = 1; n <= 10; ++n)
        d.detail.column(QStringLiteral("kc%1").arg(n), kcx[n - 1], 4, 251, 76).right().withFormat(QStringLiteral("#### "));
    // These two start at y 116 while the band is only 88 high, so they belong to the layout and do
    // not show in print.
    d.detail.column("ks_id", 0, 116, 238, 76);
    d.detail.column("gzdwdm", 265, 116, 361, 76);
    return d;
}

std::shared_ptr<TableRows> drawRows(int groups)
{
    QStringList cols{"ks_id", "gzdwdm", "fz", "y_xm", "y_xm2", "y_xm3"};
    for (int n = 1; n <= 10; ++n)
        cols << QStringLiteral("kc%1").arg(n);
    auto rows = std::make_shared<TableRows>(cols);
    for (int g = 1; g <= groups; ++g) {
        // Six values here and ten from the loop match the 16 columns in order. The names carry the
        // group number, so a test can find one row by a single word. For group 1, kc1 is 101 and
        // kc2 to kc10 are -1; the third member is null.
        QVariantList r{7, QStringLiteral("100000001"), g, QStringLiteral("甲%1").arg(g), QStringLiteral("乙%1").arg(g), QVariant()};
        for (int n = 1; n <= 10; ++n)
            r << (n == 1 ? QVariant(100 + g) : QVariant(-1));
        rows->addRow(r);
    }
    return rows;
}

ReportDef badge()
{
    ReportDef d;
    d.unit = Unit::Metric;
    d.pageSize = QPageSize(QSizeF(95, 125), QPageSize::Millimeter, QStringLiteral("工作证"));
    d.orientation = QPageLayout::Portrait;
    d.marginLeft = d.marginRight = d.marginTop = d.marginBottom = 635;
    const Font hei{QStringLiteral("黑体"), 12, 400};
    const QString invigilator = QStringLiteral("if( gzgwdm ='01',1,0)");

    // The height leaves room for one badge a page: 12500 less two margins of 635 is 11230, which
    // holds one band of 10609 but not two.
    d.detail.height = 10609;
    d.detail.column("xm", 1587, 8202, 2989, 608).withFont(hei);
    d.detail.column("gzdwmc", 1587, 9129, 5900, 608).withFont(hei);
    d.detail.column("xh", 4048, 3017, 635, 476).withFont(hei).hidden();
    d.detail.picture("zp", "zp", 2804, 3996, 2487, 3492);
    d.detail.column("gzgwdm", 1243, 7594, 1878, 476).withFont(hei).hidden();
    // The four parts of the group line share one condition and stand at x 1587, 2804, 3598 and
    // 4365, so t_2, declared last, prints before y_e_s. A new part needs the same condition, or it
    // would show on badges of other posts.
    d.detail.text("t_1", QStringLiteral("组别："), 1587, 10002, 1270, 476).withFont(hei).center().visibleIf(invigilator);
    d.detail.column("fz", 2804, 10002, 687, 476).withFont(hei).center().visibleIf(invigilator);
    d.detail.column("y_e_s", 4365, 10002, 1296, 476).withFont(hei).visibleIf(invigilator)
        .withCodes({{"1", QStringLiteral("甲")}, {"2", QStringLiteral("乙")}, {"3", QStringLiteral("丙")}});
    d.detail.text("t_2", QStringLiteral("组"), 3598, 10002, 582, 476).withFont(hei).center().visibleIf(invigilator);
    return d;
}

std::shared_ptr<TableRows> badgeRows()
{
    auto rows = std::make_shared<TableRows>(QStringList{"xm", "gzdwmc", "gzgwdm", "fz", "y_e_s", "zp", "xh"});
    // Post 01 turns the group line on. The picture path is relative to the folder set on the
    // Report.
    rows->addRow({QStringLiteral("张伟"), QStringLiteral("第一中学考点"), QStringLiteral("01"), 3, 2,
                  QStringLiteral("tx\\1001.png"), 1001});
    // Post 03 hides the group line, so the zeros for fz and y_e_s do not appear; the null zp
    // leaves the badge without a picture.
    rows->addRow({QStringLiteral("王芳"), QStringLiteral("第一中学考点"), QStringLiteral("03"), 0, 0, QVariant(), 1002});
    return rows;
}

ReportDef feeTally()
{
    ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    // The part after the semicolon is for negative amounts. 1200 comes out as 1,200.
    const QString money = QStringLiteral("#,##0;[RED]($#,##0)");
    // Each column starts where the one before it ends, so the boxes join without gaps. The first
    // three take 300 + 1200 + 450 = 1950, the width of the label cell in both total rows.
    const int xs[] = {0, 300, 1500, 1950, 2400, 2850}, ws[] = {300, 1200, 450, 450, 450, 450};

    d.header.height = 420;
    d.header.text("t_bt", QStringLiteral("考试工作人员劳务费统计表"), 0, 10, 3300, 130).points(22).bold().center();
    d.header.text("t_bh", QStringLiteral("编号："), 0, 170, 200, 76).bold();
    d.header.column("xh", 200, 170, 400, 76);
    d.header.text("t_xm", QStringLiteral("姓名："), 700, 170, 200, 76).bold();
    d.header.column("xm", 900, 170, 500, 76);
    const QStringList top{{}, {}, {}, QStringLiteral("应发劳务费"), QStringLiteral("扣餐费"), QStringLiteral("实发劳务费")};
    const QStringList bottom{QStringLiteral("编号"), QStringLiteral("考试名称"), QStringLiteral("开考日期"),
                             QStringLiteral("(元)"), QStringLiteral("(元)"), QStringLiteral("(元)")};
    // Each heading is a frame with two lines of text. The frame runs from 260 to 420, the full
    // height of the header, and so meets the first row. The first three columns leave the upper
    // line empty.
    for (int i = 0; i < 6; ++i) {
        d.header.rect(QStringLiteral("r%1").arg(i), xs[i], 260, ws[i], 160);
        d.header.text(QStringLiteral("a%1").arg(i), top[i], xs[i], 264, ws[i], 76).bold().center();
        d.header.text(QStringLiteral("b%1").arg(i), bottom[i], xs[i], 340, ws[i], 76).bold().center();
    }

    d.detail.height = 84;
    const QStringList cols{"ks_id", "ksmc", "kksj", "lwf", "kk", "sflwf"};
    for (int i = 0; i < 6; ++i)
        d.detail.column(cols[i], xs[i], 0, ws[i], 84).box().withFormat(i >= 3 ? money : QString()).right();
    // The loop above right-aligns all six columns and gives the first three an empty format; these
    // lines then override it by name and have to stay after it.
    d.object("ks_id").center();
    d.object("ksmc").left();
    d.object("kksj").center().withFormat(QStringLiteral("yyyy-mm-dd"));

    Group &year = d.group({QStringLiteral("nd")});
    year.trailer.height = 84;
    year.trailer.compute("t_nd", QStringLiteral("string(nd) + '年小计'"), 0, 0, 1950, 84).bold().center().box();
    const char *groupSums[] = {"compute_4", "compute_5", "compute_6"};
    // cols[3 + i] picks the amount columns, so i = 0 gives sum(lwf for group 1), placed at x 1950
    // under that column.
    for (int i = 0; i < 3; ++i)
        year.trailer.compute(groupSums[i], QStringLiteral("sum(%1 for group 1)").arg(cols[3 + i]), xs[3 + i], 0, ws[3 + i], 84)
            .bold().right().box().withFormat(money);

    d.summary.height = 84;
    d.summary.text("t_hj", QStringLiteral("合    计"), 0, 0, 1950, 84).bold().center().box();
    const char *allSums[] = {"compute_1", "compute_2", "compute_3"};
    for (int i = 0; i < 3; ++i)
        d.summary.compute(allSums[i], QStringLiteral("sum(%1 for all)").arg(cols[3 + i]), xs[3 + i], 0, ws[3 + i], 84)
            .bold().right().box().withFormat(money);

    d.footer.height = 100;
    d.footer.compute("page_1", QStringLiteral("'第' + page() + '页，共 ' + pageCount() + '页'"), 1200, 12, 900, 76).center();
    return d;
}

std::shared_ptr<TableRows> feeRows()
{
    auto rows = std::make_shared<TableRows>(QStringList{"xh", "xm", "ks_id", "ksmc", "kksj", "lwf", "kk", "sflwf", "nd"});
    struct Fee { int ks; const char *name; QDate date; int lwf, kk; };
    // The entries are in year order, which keeps the rows of each nd group together. The net
    // amount and the year are computed below: 400 - 30 = 370 and 2022 for the first.
    const Fee fees[] = {
        {11, "2022年高考", {2022, 6, 7}, 400, 30}, {12, "2022年中考", {2022, 6, 20}, 300, 20},
        {15, "2023年高考", {2023, 6, 7}, 450, 30}, {16, "2023年自考", {2023, 10, 21}, 1200, 40},
        {17, "2023年成考", {2023, 10, 28}, 250, 0},
    };
    for (const Fee &f : fees)
        rows->addRow({1001, QStringLiteral("张伟"), f.ks, QString::fromUtf8(f.name), f.date, f.lwf, f.kk, f.lwf - f.kk,
                      f.date.year()});
    return rows;
}

ReportDef archive(std::function<int(qint64)> duties)
{
    const Font label{QStringLiteral("Tahoma"), 14, 700}, value{QStringLiteral("Tahoma"), 14, 400};

    // The nested layouts are on shared pointers because the returned definition still needs them
    // after this function has ended.
    auto person = std::make_shared<ReportDef>();
    person->header.height = 208;
    person->header.text("t_bt", QStringLiteral("考试工作人员履职档案"), 229, 20, 3104, 160).face(QStringLiteral("宋体")).points(24).bold().center();
    person->detail.height = 528;
    // The grid has four rows 132 apart, and each row's text starts 26 below its upper line: 30,
    // 162, 294, 426. The last line, at 528, is the band's own height. The coordinate in the object
    // name keeps the names distinct.
    for (int y : {4, 136, 268, 400, 528})
        person->detail.line(QStringLiteral("h%1").arg(y), 229, y, 3333, y, 5);
    for (int x : {229, 640, 2807, 3333})
        person->detail.line(QStringLiteral("v%1").arg(x), x, 4, x, 528, 5);
    person->detail.text("t_bh", QStringLiteral("编      号"), 229, 30, 411, 80).withFont(label).center();
    person->detail.column("xh", 640, 30, 325, 80).withFont(value).right().withFormat(QStringLiteral("###### "));
    person->detail.text("t_xm", QStringLiteral("姓名"), 965, 30, 297, 80).withFont(label).center();
    person->detail.column("xm", 1262, 30, 877, 80).withFont(value);
    person->detail.text("t_sfzh", QStringLiteral("身份证号"), 229, 162, 411, 80).withFont(label).center();
    person->detail.column("sfzh", 640, 162, 2167, 80).withFont(value);
    person->detail.text("t_dw", QStringLiteral("工作单位"), 229, 294, 411, 80).withFont(label).center();
    person->detail.column("gzdwmc", 640, 294, 2167, 80).withFont(value);
    person->detail.text("t_sj", QStringLiteral("手机号码"), 229, 426, 411, 80).withFont(label).center();
    person->detail.column("jtdh", 640, 426, 878, 80).withFont(value);
    person->detail.picture("zp", "zp", 2839, 24, 466, 480);

    auto duty = std::make_shared<ReportDef>();
    duty->header.height = 96;
    duty->header.text("t_lz", QStringLiteral("履职情况"), 229, 10, 3104, 76).bold().center();
    duty->header.line("l_left", 229, 0, 229, 96, 5);
    duty->header.line("l_right", 3333, 0, 3333, 96, 5);
    duty->detail.height = 200;
    // A duty draws its top and its sides but no bottom; the next duty's top closes it, and l_end
    // in the summary closes the last. The sides use x 229 and 3333, like the person form, so the
    // frame runs on.
    duty->detail.line("l_top", 229, 0, 3333, 0, 5);
    duty->detail.line("l_left", 229, 0, 229, 200, 5);
    duty->detail.line("l_right", 3333, 0, 3333, 200, 5);
    duty->detail.compute("line1", QStringLiteral("string(kksj,'yyyy年mm月dd日') + '被聘为' + ksmc + gzdwmc + '考点' + gzgwmc"),
                         260, 20, 3000, 76);
    duty->detail.compute("line2", QStringLiteral("'履职评价：' + pjjg + '(' + lzqk + ')'"), 260, 110, 3000, 76);
    duty->summary.height = 12;
    duty->summary.line("l_end", 229, 4, 3333, 4, 5);

    ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    // 120 + 128 = 248 are only the declared heights of the two nested reports. The person form
    // alone comes to 208 + 528 = 736 and the duties grow by 200 each, so the printed size depends
    // on the rows.
    d.detail.height = 248;
    d.detail.report("d_1", person, {QStringLiteral("xh")},
                    [](const std::vector<dw::Value> &args) {
                        auto rows = std::make_shared<TableRows>(QStringList{"xh", "xm", "sfzh", "gzdwmc", "jtdh", "zp"});
                        // The arguments arrive in the order of the names listed for the nested
                        // report, here xh alone.
                        const qint64 xh = args.at(0).toInteger();
                        rows->addRow({xh, QStringLiteral("人员%1").arg(xh), QStringLiteral("11010519800101%1").arg(xh % 10000, 4, 10, QLatin1Char('0')),
                                      QStringLiteral("第一中学"), QStringLiteral("13800138000"), QVariant()});
                        return rows;
                    },
                    18, 0, 3410, 120);
    // The callback runs after archive() has returned, so it holds its own copy of `duties`; a
    // reference would dangle. Both reports have the same x and width, which keeps their frames in
    // line.
    d.detail.report("d_2", duty, {QStringLiteral("xh")},
                    [duties](const std::vector<dw::Value> &args) {
                        auto rows = std::make_shared<TableRows>(QStringList{"ks_id", "ksmc", "gzdwmc", "gzgwmc", "pjjg", "lzqk", "kksj"});
                        const qint64 xh = args.at(0).toInteger();
                        // duties(xh) is asked once per person, and zero or less gives no rows.
                        // Duty 1 is dated 2020-02-01 and duty 30 falls 30 months after January
                        // 2020, on 2022-07-01.
                        for (int i = 1, n = duties(xh); i <= n; ++i)
                            rows->addRow({i, QStringLiteral("考试%1").arg(i), QStringLiteral("第二中学"), QStringLiteral("监考员"),
                                          QStringLiteral("优秀"), QStringLiteral("记录%1-%2").arg(xh).arg(i), QDate(2020, 1, 1).addMonths(i)});
                        return rows;
                    },
                    18, 120, 3410, 128);
    d.footer.height = 124;
    d.footer.compute("date_2", QStringLiteral("'打印时间：'+string(today(),'yyyy-mm-dd')"), 247, 24, 763, 76).center();
    d.footer.compute("date_1", QStringLiteral("'第'+page()+'页，共'+pageCount()+'页'"), 2427, 24, 878, 76).right();
    return d;
}

// The rows keep the order of the list, and a number given twice makes two rows. An empty list
// gives a source without rows.
std::shared_ptr<TableRows> archivePeople(const QList<qint64> &people)
{
    auto rows = std::make_shared<TableRows>(QStringList{"xh"});
    for (qint64 xh : people)
        rows->addRow({xh});
    return rows;
}

} // namespace samples
