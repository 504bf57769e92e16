/*
 * Prints one block for each ticked person found in the month, with the fee and both ID-card
 * pictures. printInvoiceRoster() drives the run: it collects the ticks, fills the roster grid, has
 * copySide() write each picture to a temporary folder and prints the grid through d_kp_report().
 * The roster's two picture columns change meaning on the way, from the register's name to the path
 * of the copied file, so the copying must come between the read and the print. The folder has to
 * last until printing returns.
 */
#include "fees/tax/InvoiceRoster.h"

#include "core/AppState.h"
#include "core/controls/Pictures.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/grid/Grid.h"
#include "platform/report/GridRows.h"
#include "platform/report/Printing.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

namespace fees {

namespace {

// The register's word for a side without a picture; copySide() skips it instead of showing the
// placeholder.
const QString NoImage = QStringLiteral("无");
const QString PlaceholderName = QStringLiteral("photo.png");

// Ends inside the WHERE clause with a blank, so that retrieveRoster() can append further AND
// conditions. Its two marks, year and month, are therefore the first values bound. The inner join
// leaves out a record whose person has no register row.
const QString RosterColumns = QStringLiteral(
    "SELECT t_kgs.xh, t_gzry.xm, t_gzry.sfzh, t_kgs.yflwf AS lwf, t_gzry.sfz_f_zp, t_gzry.sfz_z_zp "
    "FROM t_kgs INNER JOIN t_gzry ON t_kgs.xh = t_gzry.xh WHERE t_kgs.ksnd = ? AND t_kgs.ksyf = ? ");

// The name is joined to the folder's path, so anything that could lead out of it is refused:
// "a.jpg" passes, "..\a.jpg" fails on the backslash. Both separators and the colon are tested
// whatever the platform.
bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(u'\\') && !name.contains(u'/') && !name.contains(u':') && platform::isPlainFileName(name);
}

} // namespace

// The columns stand in the order of the SELECT. Its marks have no values yet, so the grid is to be
// read through retrieveRoster(), which sets the statement together with them.
dw::GridDef d_kp()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_kp");
    d.select = RosterColumns;
    d.columns = {
        dw::number(QStringLiteral("xh")),
        dw::text(QStringLiteral("xm"), 16),
        dw::text(QStringLiteral("sfzh"), 18),
        dw::decimal(QStringLiteral("lwf"), 4),
        dw::text(QStringLiteral("sfz_f_zp"), 0),
        dw::text(QStringLiteral("sfz_z_zp"), 0),
    };
    return d;
}

QList<qint64> tickedPersons(const dw::Grid &list)
{
    QList<qint64> xhs;
    for (int r = 1; r <= list.rowCount(); ++r)
        if (list.itemText(r, u"kp") == QLatin1String("1"))
            xhs << list.itemInteger(r, u"xh");
    return xhs;
}

// The values must follow the order of the marks: year, month, the persons, then the excluded unit.
// Three persons give "?,?,?" and five values, or six with a unit. The list must not be empty, as
// "IN ()" is no valid condition; printInvoiceRoster() returns before that can happen.
long retrieveRoster(dw::Grid &roster, const QList<qint64> &xhs, const RosterScope &scope)
{
    db::Params args{scope.month.year, scope.month.month};
    QStringList marks;
    for (qint64 xh : xhs) {
        args << QVariant(qlonglong(xh));
        marks << QStringLiteral("?");
    }
    QString sql = RosterColumns + QStringLiteral("AND t_kgs.xh IN (%1) ").arg(marks.join(u','));
    // The unit is the one the person has in the register now, not one kept with the month's
    // record.
    if (!scope.excludedUnit.isEmpty()) {
        sql += QStringLiteral("AND t_kgs.xh NOT IN (SELECT xh FROM t_gzry WHERE gzdwdm = ?) ");
        args << scope.excludedUnit;
    }
    roster.setSelect(sql + QStringLiteral("ORDER BY t_kgs.xh"), args);
    // The paths of the pictures as the register names them.
    const long n = roster.retrieve();
    // "a.jpg" becomes "tx\a.jpg". A null stays null, because with the prefix it would no longer
    // count as "no path" in copySide().
    for (int r = 1; r <= roster.rowCount(); ++r)
        for (const char16_t *side : {u"sfz_z_zp", u"sfz_f_zp"})
            if (!roster.item(r, side).isNull())
                roster.setItem(r, side, QVariant(PictureFolderPrefix + roster.itemText(r, side)));
    return n;
}

rpt::ReportDef d_kp_report()
{
    rpt::ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.detail.height = 2150;
    rpt::Font font;
    font.face = QStringLiteral("宋体");
    font.points = 12;
    d.detail.text(QStringLiteral("t_1"), QStringLiteral("序号："), 100, 20, 330, 90).withFont(font);
    d.detail.column(QStringLiteral("xh"), 430, 20, 500, 90).withFont(font);
    d.detail.text(QStringLiteral("t_2"), QStringLiteral("姓名："), 1000, 20, 330, 90).withFont(font);
    // A name of 16 whole at 12 points.
    d.detail.column(QStringLiteral("xm"), 1330, 20, 1400, 90).withFont(font).fitted();
    d.detail.text(QStringLiteral("t_3"), QStringLiteral("身份证号："), 100, 120, 520, 90).withFont(font);
    d.detail.column(QStringLiteral("sfzh"), 620, 120, 1300, 90).withFont(font);
    d.detail.text(QStringLiteral("t_4"), QStringLiteral("金      额："), 100, 220, 520, 90).withFont(font);
    d.detail.column(QStringLiteral("lwf"), 620, 220, 600, 90).withFont(font).withFormat(QStringLiteral("¥####0.00"));
    d.detail.text(QStringLiteral("t_5"), QStringLiteral("元"), 1220, 220, 120, 90).withFont(font);
    // The first picture ends at 340 + 840 = 1180 and the second runs from 1220 to 2060, inside the
    // band's height of 2150. Moving or enlarging either means checking these sums.
    d.detail.picture(QStringLiteral("p_z"), QStringLiteral("sfz_z_zp"), 100, 340, 1480, 840);
    d.detail.picture(QStringLiteral("p_f"), QStringLiteral("sfz_f_zp"), 100, 1220, 1480, 840);
    return d;
}

// The outcome tells the caller what to put in the picture column, and `file` is filled only for
// Written. A null path is skipped, but an empty register name arrives as "tx\", leaves an empty
// name and gets the placeholder.
SideOutcome copySide(db::Sqlca &sqlca, const QString &folder, qint64 xh, const QString &path,
                     const QString &imageColumn, QString *file)
{
    file->clear();
    if (path.isNull() || path == PictureFolderPrefix + NoImage)
        return SideOutcome::Skipped;
    const QString name = path.startsWith(PictureFolderPrefix) ? path.mid(PictureFolderPrefix.size()) : path;
    if (!plainName(name))
        return SideOutcome::Placeholder;
    // A column name cannot be bound as a value, so it goes into the statement's text and must be a
    // fixed name from the code. The person's number is bound.
    const auto value = sqlca.scalar(QStringLiteral("SELECT %1 FROM t_gzry WHERE xh = ?").arg(imageColumn),
                                    {QVariant(qlonglong(xh))});
    if (sqlca.sqlcode != 0 || !value || value->isNull())
        return SideOutcome::Placeholder;
    const QByteArray bytes = value->toByteArray();
    if (bytes.isEmpty())
        return SideOutcome::Placeholder;
    QFile out(QDir(folder).filePath(name));
    if (!platform::makePrivateFile(out.fileName()) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return SideOutcome::Placeholder;
    // 70000 bytes go out as 32765, 32765 and 4470. A short write ends in the placeholder, and the
    // partial file stays until the folder is removed.
    for (qsizetype at = 0; at < bytes.size(); at += ImageChunk) {
        const qsizetype n = std::min<qsizetype>(ImageChunk, bytes.size() - at);
        if (out.write(bytes.constData() + at, n) != n)
            return SideOutcome::Placeholder;
    }
    out.close();
    *file = out.fileName();
    return SideOutcome::Written;
}

// A picture that cannot be copied does not stop the run; its column gets the placeholder instead.
// The result counts files, not persons: three persons with one side marked "无" give five when all
// else succeeds.
int printInvoiceRoster(QWidget *window, const dw::Grid &ticked, dw::Grid &roster, const RosterScope &scope,
                       const std::function<void(bool running, const QString &notice)> &progress)
{
    const QList<qint64> xhs = tickedPersons(ticked);
    if (xhs.isEmpty()) {
        platform::messageBox(core::app().sys_ts, NoTicks, platform::Icon::Information, platform::Buttons::Ok, 1,
                             window);
        return 0;
    }
    // The window takes no input while the roster is filled and the pictures are copied; it is
    // enabled again before printing.
    window->setEnabled(false);
    retrieveRoster(roster, xhs, scope);

    // The copies live in a private folder of the data folder for this run only.
    const QString base = QDir(platform::dataDir()).filePath(QStringLiteral("tx"));
    // The parent folder must exist first, as QTemporaryDir does not create missing parents. The
    // temporary folder and its files go when this function returns, so after the print call.
    QDir().mkpath(base);
    platform::restrictToOwner(base);
    QTemporaryDir folder(QDir(base).filePath(QStringLiteral("kp-XXXXXX")));
    QString placeholder;
    // The placeholder path stays empty if there is no folder or the picture cannot be drawn or
    // saved.
    if (folder.isValid()) {
        const QPixmap drawn = core::picturePixmap(PictureFolderPrefix + PlaceholderName, QSize(480, 300));
        const QString file = folder.filePath(PlaceholderName);
        if (!drawn.isNull() && drawn.save(file, "PNG"))
            placeholder = file;
    }
    int written = 0;
    db::Sqlca &sqlca = roster.sqlca();
    for (int r = 1; r <= roster.rowCount(); ++r) {
        progress(true, {});
        const qint64 xh = roster.itemInteger(r, u"xh");
        const std::pair<const char16_t *, QString> sides[] = {{u"sfz_z_zp", QStringLiteral("sfz_z")},
                                                              {u"sfz_f_zp", QStringLiteral("sfz_f")}};
        // Each pair joins the column that holds the picture's name with the register column that
        // holds its bytes.
        for (const auto &[column, image] : sides) {
            const dw::Value v = roster.item(r, column);
            const QString path = v.isNull() ? QString() : roster.itemText(r, column);
            QString file;
            const SideOutcome outcome =
                folder.isValid() ? copySide(sqlca, folder.path(), xh, path, image, &file)
                                 : (path.isNull() || path == PictureFolderPrefix + NoImage ? SideOutcome::Skipped
                                                                                            : SideOutcome::Placeholder);
            if (outcome == SideOutcome::Written) {
                ++written;
                roster.setItem(r, column, QVariant(file));
                const QChar cr(13);
                progress(true, cr + ImageNotice + cr + QStringLiteral("成功:") + QString::number(written));
            } else if (outcome == SideOutcome::Placeholder) {
                roster.setItem(r, column, QVariant(placeholder));
            } else {
                roster.setItem(r, column, QVariant(QString()));
            }
        }
    }
    window->setEnabled(true);
    progress(false, {});
    // The roster can be empty in spite of ticks, for instance when all the ticked persons belong
    // to the excluded unit.
    if (roster.rowCount() > 0) {
        rpt::Report report(d_kp_report(), std::make_shared<rpt::GridRows>(roster));
        report.setTitle(QStringLiteral("开票名册"));
        rpt::PrintOptions options;
        options.parent = window;
        rpt::print(report, options);
    }
    return written;
}

} // namespace fees
