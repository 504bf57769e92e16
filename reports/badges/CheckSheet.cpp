/*
 * Builds the check sheet in three parts that must agree on column names: the SQL statement, the
 * grid definition and the printed layout. Each group is one row, and the three members lie side by
 * side in it as columns numbered 1 to 3. After a retrieve, pointPhotos turns the photo cells into
 * file names, which the layout's picture fields then read. refreshPhotos works on the same cells,
 * but copies the photos into the folder first and records in each cell how its copy went.
 */
#include "reports/badges/CheckSheet.h"

#include "core/text/AccountPhone.h"
#include "reports/common/ReportLook.h"

#include "platform/grid/Grid.h"

#include <algorithm>
#include <vector>


namespace reports {

namespace {

// The on-duty members of one position with their own unit's name (empty for
// a person without a registered unit).
QString member(int n)
{
    // One arg call replaces every %1, so member(2) joins the alias t_jk2, keeps rows with y_e_s =
    // 2 and returns xm2, xb2 and so on. The outer LEFT JOIN matches on exam, site and group
    // together; a group without that position keeps its row and gets nulls in these columns.
    return QStringLiteral(
               " LEFT JOIN (SELECT r.ks_id, r.gzdwdm, r.fz, p.xm AS xm%1, p.xbdm AS xb%1, u.gzdwmc AS gzdw%1,"
               " p.jtdh AS dh%1, p.zp AS zp%1, p.xh AS xh%1 FROM t_ksry r JOIN t_gzry p ON r.xh = p.xh"
               " LEFT JOIN t_gzdw u ON p.gzdwdm = u.gzdwdm WHERE r.y_e_s = %1 AND r.gzzt = '0') t_jk%1"
               " ON t_ksry.ks_id = t_jk%1.ks_id AND t_ksry.gzdwdm = t_jk%1.gzdwdm AND t_ksry.fz = t_jk%1.fz")
        .arg(n);
}

QString position(int n, const char *column)
{
    // Gives the numbered names that the SQL aliases use: position(2, "xm") is "xm2". Grid, layout
    // and photo code all build their column names here, so a renamed alias in member() has to be
    // followed in each of them.
    return QLatin1String(column) + QString::number(n);
}

} // namespace

dw::GridDef d_ryly_jky_zp()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ryly_jky_zp");
    // The columns stand in the order of the select list in checkSheetStatement, where the second
    // one is called gzdwdm and here kddm. Keep both lists in step when adding a column.
    d.columns = {examColumn(QStringLiteral("ks_id"), QStringLiteral("考试编号")),
                 unitColumn(QStringLiteral("kddm"), QStringLiteral("考点名称")),
                 dw::number(QStringLiteral("fz")).header(QStringLiteral("组别"))};
    const QStringList who{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1;
        d.columns.push_back(dw::text(position(n, "xm"), 16).header(who[i] + QStringLiteral("姓名")));
        d.columns.push_back(dw::text(position(n, "xb"), 1).header(who[i] + QStringLiteral("性别")).codeTable(sexCodes()));
        d.columns.push_back(dw::text(position(n, "gzdw"), 50).header(who[i] + QStringLiteral("工作单位")));
        d.columns.push_back(dw::text(position(n, "dh"), 20).header(who[i] + QStringLiteral("电话")));
        d.columns.push_back(dw::text(position(n, "zp")).header(who[i] + QStringLiteral("照片")).hidden());
    }
    // The staff numbers follow after all three member blocks, as they do in the select list. They
    // are hidden because only the photo code needs them.
    for (int n = 1; n <= 3; ++n)
        d.columns.push_back(dw::number(position(n, "xh")).hidden());
    return d;
}

BadgeStatement checkSheetStatement(int ksId, const ReportScope &scope)
{
    BadgeStatement s;
    // DISTINCT removes the repeats that the joins produce. If two people hold position 1 in a
    // group, two outer rows each meet two t_jk1 rows, which makes four rows; DISTINCT leaves two,
    // one per person.
    s.sql = QStringLiteral("SELECT DISTINCT t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.fz");
    for (int n = 1; n <= 3; ++n)
        s.sql += QStringLiteral(", t_jk%1.xm%1, t_jk%1.xb%1, t_jk%1.gzdw%1, t_jk%1.dh%1, t_jk%1.zp%1").arg(n);
    // The outer t_ksry row is the one of position 1, and positions 2 and 3 only hang on to it. A
    // group whose position 1 is missing or has another gzzt therefore gives no row, even if the
    // other two are filled.
    s.sql += QStringLiteral(", t_jk1.xh1, t_jk2.xh2, t_jk3.xh3 FROM t_ksry") + member(1) + member(2) + member(3)
        + QStringLiteral(" WHERE t_ksry.y_e_s = 1 AND t_ksry.gzzt = '0' AND t_ksry.ks_id = ?");
    s.params << ksId;
    // The site condition comes after the exam condition, so its parameter has to be appended
    // second to meet its question mark.
    if (!scope.isAuthority()) {
        s.sql += QStringLiteral(" AND t_ksry.gzdwdm = ?");
        s.params << scope.code;
    }
    s.sql += QStringLiteral(" ORDER BY t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.fz");
    return s;
}

rpt::ReportDef checkSheetLayout()
{
    rpt::ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    const int width = 3392;
    const rpt::Font bold{QStringLiteral("Tahoma"), 12, 700};
    pageBands(d, QStringLiteral("监考员核对表"), width);

    rpt::Group &site = d.group({QStringLiteral("kddm")});
    site.newPage = true;
    site.header.height = 204;
    site.header.text(QStringLiteral("gzdwdm_t"), QStringLiteral("考点名称："), 133, 4, 425, 76).withFont(bold);
    site.header.column(QStringLiteral("kddm"), 507, 4, width - 507, 76).fitted(); // the width of the page
    site.header.text(QStringLiteral("fz_t"), QStringLiteral("组别"), 128, 112, 174, 76).withFont(bold).center();
    const QStringList heads{QStringLiteral("监考员甲"), QStringLiteral("监考员乙"), QStringLiteral("监考员丙")};
    // The three blocks repeat every 1024 units (315, 1339, 2363). A heading 1010 wide leaves a gap
    // of 14, and the last one ends at 3373, inside the width of 3392.
    const int blockX[] = {315, 1339, 2363};
    for (int i = 0; i < 3; ++i)
        site.header.text(i == 0 ? QStringLiteral("y_xh_t") : QStringLiteral("y_xh%1_t").arg(i + 1), heads[i], blockX[i],
                         112, 1010, 76)
            .withFont(bold).center();
    site.header.line(QStringLiteral("l_2"), 128, 196, width, 196, 9);
    site.trailer.height = 24;
    site.trailer.line(QStringLiteral("l_1"), 128, 8, width, 8, 9);

    // A member's name takes up to two lines of small print beside the sex,
    // the phone one line under it, the unit up to four lines under that.
    d.detail.height = 420;
    d.detail.column(QStringLiteral("fz"), 128, 4, 174, 164).center();
    // Photos and texts step by the same 1024 as the headings. In the first block the photo ends at
    // 325 + 338 = 663, before the text at 686, and the text ends at 1326, before the next photo at
    // 1349.
    const int photoX[] = {325, 1349, 2373}, textX[] = {686, 1710, 2734};
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1;
        d.detail.picture(position(n, "zp"), position(n, "zp"), photoX[i], 4, 338, 336);
        d.detail.column(position(n, "xm"), textX[i], 4, 460, 116).fitted().alignment |= Qt::AlignTop;
        d.detail.column(position(n, "xb"), textX[i] + 470, 4, 87, 76).center().alignment |= Qt::AlignTop;
        d.detail.column(position(n, "dh"), textX[i], 120, 640, 70).withLookup(core::printedDigits).fitted();
        // The fields stack without overlap: the name ends at 120, the phone at 190 and the unit at
        // 418, just inside the detail height of 420. A taller field needs the ones below it moved
        // and the band raised.
        d.detail.column(position(n, "gzdw"), textX[i], 190, 640, 228).fitted().alignment |= Qt::AlignTop;
    }
    return d;
}

void pointPhotos(dw::Grid &sheet)
{
    for (int r = 1; r <= sheet.rowCount(); ++r)
        for (int n = 1; n <= 3; ++n) {
            const QString zp = position(n, "zp");
            const QString name = sheet.itemText(r, zp).trimmed();
            // A null cell and the "无" mark are left alone. Any other text is replaced, whatever it
            // was, by a name built from the staff number.
            if (sheet.item(r, zp).isNull() || name == QStringLiteral("无"))
                continue;
            // Only a name made of the staff number reaches the picture folder.
            const qint64 xh = sheet.itemInteger(r, position(n, "xh"));
            sheet.setItem(r, zp, QVariant(xh > 0 ? QString::number(xh) + QStringLiteral(".jpg") : QString()));
        }
    // The new names serve the display only, so the grid's update state is reset after them.
    sheet.resetUpdate();
}

PhotoCounts refreshPhotos(dw::Grid &sheet, const QString &folder,
                          const std::function<bool(const PhotoCounts &)> &progress)
{
    // The total counts names, while the loop below copies for photo cells that are not null. With
    // three names and one null photo cell the total is 3, but succeeded and failed together reach
    // only 2.
    PhotoCounts c;
    const int rows = sheet.rowCount();
    for (int r = 1; r <= rows; ++r)
        for (int n = 1; n <= 3; ++n)
            if (!sheet.itemText(r, position(n, "xm")).trimmed().isEmpty())
                ++c.total;
    // The photos of this many sheet rows (three people each) come by one
    // statement, one photo in hand at a time.
    constexpr int RowsAtOnce = 64;
    // Rows count from 1 and both ends are included: 150 rows are worked as 1 to 64, 65 to 128 and
    // 129 to 150.
    for (int from = 1; from <= rows; from += RowsAtOnce) {
        const int to = std::min(rows, from + RowsAtOnce - 1);
        struct Place {
            int row;
            QString zp;
        };
        // The two lists run in parallel: places[i] says which cell the result in copies[i] belongs
        // to, so they must be filled together.
        std::vector<Place> places;
        std::vector<PhotoCopy> copies;
        for (int r = from; r <= to; ++r)
            for (int n = 1; n <= 3; ++n) {
                const QString zp = position(n, "zp");
                if (sheet.item(r, zp).isNull())
                    continue; // an empty position, or no photo name
                places.push_back({r, zp});
                copies.push_back({sheet.itemInteger(r, position(n, "xh")), namesPhoto(sheet.itemText(r, zp))});
            }
        copyPhotos(sheet.sqlca(), folder, copies);
        // The places were collected in row order, so one index moving forward finds the cells of
        // each row. A row without places leaves it where it is, and progress is still called for
        // that row.
        size_t next = 0;
        for (int r = from; r <= to; ++r) {
            for (; next < places.size() && places[next].row == r; ++next) {
                const PhotoCopy &copy = copies[next];
                if (copy.outcome == PhotoOutcome::Written) {
                    ++c.succeeded;
                    sheet.setItem(r, places[next].zp, QVariant(copy.file));
                } else {
                    // Both other outcomes count as failed but look different: NoPhoto blanks the
                    // cell, anything else shows the placeholder picture.
                    ++c.failed;
                    sheet.setItem(r, places[next].zp,
                                  QVariant(copy.outcome == PhotoOutcome::NoPhoto ? QString() : placeholderPicture()));
                }
            }
            // By now the photos of the whole batch have been copied, so a stop saves only the
            // later batches. The update state is reset on this way out as well.
            if (progress && !progress(c)) {
                sheet.resetUpdate();
                return c;
            }
        }
    }
    sheet.resetUpdate();
    return c;
}

} // namespace reports
