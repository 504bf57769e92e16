/*
 * Supplies the badge windows with their choice lists, staff grid, card layout and photo files.
 * Exam, site and post entries narrow the staff list, and the ticked numbers go into
 * badgeStatement(), whose rows loadBadges() turns into report rows. loadBadges() hands the people
 * to copyPhotos() in batches, which reads the stored bytes and writes one file per person. The
 * column order of each SELECT is a contract with the code that reads it, so the two must change
 * together.
 */
#include "reports/badges/Badges.h"

#include "reports/common/Lists.h"

#include "platform/Paths.h"
#include "platform/db/BlobReader.h"
#include "platform/grid/Grid.h"

#include <QDir>
#include <QHash>
#include <QSizeF>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <optional>

namespace reports {

// Starts with "--", which postFilter() recognises by the first two characters as no narrowing.
const QString AllPosts = QStringLiteral("-- 全部");

namespace {

// Pairs the stored y_e_s code with the text printed on the badge. The code stands first here,
// while the code table of the grid in d_ksry_dy() puts the text first.
std::vector<std::pair<QString, QString>> positions()
{
    return {{QStringLiteral("1"), QStringLiteral("甲")}, {QStringLiteral("2"), QStringLiteral("乙")},
            {QStringLiteral("3"), QStringLiteral("丙")}};
}

} // namespace

// Yields one of two fixed names. This matters because the name is spliced into the SQL text, where
// a parameter cannot stand.
QString badgeTable(BadgeSource source)
{
    return source == BadgeSource::Allocated ? QStringLiteral("t_ksry_tj") : QStringLiteral("t_ksry");
}

// Only the first two scopes require staff in the source table; a unit is matched through its sites
// in t_kdsz instead. Each condition with a question mark adds its parameter in the same branch,
// which keeps text and values in step.
std::optional<QStringList> loadBadgeExams(db::Sqlca &sqlca, BadgeSource source, const ReportScope &scope)
{
    const QString staff = QStringLiteral(" AND ks_id IN (SELECT ks_id FROM %1)").arg(badgeTable(source));
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0'");
    db::Params params;
    switch (scope.kind) {
    case ScopeKind::Everything:
        sql += staff;
        break;
    case ScopeKind::Department:
        sql += QStringLiteral(" AND dm = ?") + staff;
        params << scope.code;
        break;
    case ScopeKind::Unit:
        sql += QStringLiteral(" AND ks_id IN (SELECT ks_id FROM t_kdsz WHERE gzdwdm = ?)");
        params << scope.code;
        break;
    }
    return entries(sqlca, sql + QStringLiteral(" ORDER BY ks_id"), params);
}

std::optional<QStringList> loadPostEntries(db::Sqlca &sqlca)
{
    auto posts = entries(sqlca,
                         QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw WHERE gzgwdm <> '00' ORDER BY gzgwdm"), {});
    // The entry for all posts is added only to a list that was read; a database error stays an
    // empty optional.
    if (posts)
        posts->prepend(AllPosts);
    return posts;
}

std::optional<QStringList> loadBadgeSites(db::Sqlca &sqlca, const ReportScope &scope, int ksId)
{
    QString sql = QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN"
                                 " (SELECT gzdwdm FROM t_kdsz WHERE ks_id = ?)");
    // The exam number fills the mark in the subquery, so it must come before the unit code
    // appended below.
    db::Params params{ksId};
    if (!scope.isAuthority()) {
        sql += QStringLiteral(" AND gzdwdm = ?");
        params << scope.code;
    }
    return entries(sqlca, sql + QStringLiteral(" ORDER BY gzdwdm"), params);
}

// The columns stand in the order of the SELECT in retrieveStaff(). The hidden gzgwdm is there for
// the filter that postFilter() builds.
dw::GridDef d_ksry_dy()
{
    // The current row has its own colours; other rows alternate by row number, odd rows taking
    // get_dhbj() and even rows get_shbj(). The text colours below follow the same pattern.
    const QString back = QStringLiteral(
        "if(currentrow()=getrow(),get_xzbj(),if(mod(getrow(),2)=1, get_dhbj() , get_shbj()))");
    const QString text = QStringLiteral(
        "if(currentrow()=getrow(),get_xzqj(),if(mod(getrow(),2)=1, get_dhqj() , get_shqj()))");
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_dy");
    d.columns = {
        dw::text(QStringLiteral("dy"), 1).header(QStringLiteral("打印")).checkBox().align(Qt::AlignHCenter)
            .colors(QStringLiteral("255"), back),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).readOnly().align(Qt::AlignLeft).colors(text, back),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).readOnly().colors(text, back).fitRowsWithinView(),
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("考点名称")).readOnly().colors(text, back)
            .fitRowsWithinView(),
        dw::text(QStringLiteral("gzgwmc"), 10).header(QStringLiteral("工作岗位")).readOnly().colors(text, back),
        dw::number(QStringLiteral("fz")).header(QStringLiteral("组别")).readOnly().align(Qt::AlignHCenter)
            .colors(text, back),
        dw::number(QStringLiteral("y_e_s")).header(QStringLiteral("甲乙丙")).readOnly().align(Qt::AlignHCenter)
            .codeTable({{QStringLiteral("甲"), QStringLiteral("1")}, {QStringLiteral("乙"), QStringLiteral("2")},
                        {QStringLiteral("丙"), QStringLiteral("3")}})
            .colors(text, back),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("Gzgwdm")).readOnly().hidden(),
    };
    // dy is a text column, so the sum compares it with '1' in quotes and counts 1 for each ticked
    // row.
    d.summary = {dw::summary(QStringLiteral("zs"), QStringLiteral("sum(if(dy='1',1,0) for all)"))
                     .under(QStringLiteral("xh"))
                     .label(QStringLiteral("合计:"))};
    return d;
}

// The constant '0' in the first column is what makes every row start unticked. The joins are inner
// joins, so a person without a matching row in t_gzry, t_gzdw or t_gzgw does not appear. Each %1
// takes the same table name, while exam and site are bound.
long retrieveStaff(dw::Grid &list, BadgeSource source, int ksId, const QString &site)
{
    const QString t = badgeTable(source);
    const QString sql =
        QStringLiteral("SELECT '0' AS dy, %1.xh, t_gzry.xm, t_gzdw.gzdwmc, t_gzgw.gzgwmc, %1.fz, %1.y_e_s, %1.gzgwdm"
                       " FROM %1, t_gzry, t_gzdw, t_gzgw WHERE %1.xh = t_gzry.xh AND %1.gzdwdm = t_gzdw.gzdwdm"
                       " AND %1.gzgwdm = t_gzgw.gzgwdm AND %1.ks_id = ? AND %1.gzdwdm = ?"
                       " ORDER BY %1.gzgwdm, %1.fz, %1.y_e_s, %1.xh")
            .arg(t);
    list.setSelect(sql, {ksId, site});
    return list.retrieve();
}

// The first two characters of an entry are its code: "01 监考员" gives gzgwdm='01', and the entry for
// all posts gives an empty filter.
QString postFilter(const QString &postEntry)
{
    const QString code = postEntry.left(2);
    if (code.isEmpty() || code == QLatin1String("--"))
        return {};
    // Post codes are two digits; anything else narrows to nothing.
    for (QChar c : code)
        if (!c.isDigit())
            return QStringLiteral("1=0");
    return QStringLiteral("gzgwdm='%1'").arg(code);
}

// Makes one question mark per staff number: three numbers give "?,?,?" and five parameters, exam
// and site first. The list must not be empty, because IN () is not valid standard SQL.
// loadBadges() reads the result by position, with zp at 5 and xh at 6.
BadgeStatement badgeStatement(BadgeSource source, int ksId, const QString &site, const QList<qint64> &xhs)
{
    const QString t = badgeTable(source);
    QStringList marks;
    BadgeStatement s;
    s.params << ksId << site;
    for (qint64 xh : xhs) {
        marks << QStringLiteral("?");
        s.params << QVariant(qlonglong(xh));
    }
    s.sql = QStringLiteral("SELECT t_gzry.xm, t_gzdw.gzdwmc, %1.gzgwdm, %1.fz, %1.y_e_s, t_gzry.zp, t_gzry.xh"
                           " FROM %1, t_gzry, t_gzdw WHERE %1.ks_id = ? AND %1.gzdwdm = ? AND %1.xh IN (%2)"
                           " AND %1.gzdwdm = t_gzdw.gzdwdm AND %1.xh = t_gzry.xh ORDER BY %1.fz, %1.y_e_s, %1.xh")
                .arg(t, marks.join(u','));
    return s;
}

rpt::ReportDef d_ksry_zj()
{
    rpt::ReportDef d;
    d.unit = rpt::Unit::Metric;
    // Sizes here are in millimetres, while the positions below are in thousandths of a centimetre,
    // so the card is 9500 wide and 12500 high.
    d.pageSize = QPageSize(QSizeF(95, 125), QPageSize::Millimeter, QStringLiteral("badge"), QPageSize::ExactMatch);
    d.orientation = QPageLayout::Portrait;
    d.marginLeft = d.marginRight = d.marginTop = d.marginBottom = 635;
    // With margins of 635 at top and bottom, 12500 - 1270 = 11230 remain. One detail of 10609 fits
    // and a second does not, so each row gets its own card.
    d.detail.height = 10609;
    const rpt::Font font{QStringLiteral("黑体"), 12, 400};
    // Gives 1 for post 01 and 0 for others; the whole line with group and position shows only for
    // that post.
    const QString invigilator = QStringLiteral("if( gzgwdm ='01',1,0)");
    // A name of 16 reaches the right margin and goes a little smaller.
    d.detail.column(QStringLiteral("xm"), 1587, 8202, 6643, 608).withFont(font).fitted();
    // A long unit name goes smaller, over up to three lines, in a box that
    // reaches the right margin and is centred where a one-line name stands.
    d.detail.column(QStringLiteral("gzdwmc"), 1587, 8873, 6643, 1120).withFont(font).fitted();
    d.detail.picture(QStringLiteral("zp"), QStringLiteral("zp"), 2804, 3996, 2487, 3492);
    d.detail.text(QStringLiteral("t_1"), QStringLiteral("组别："), 1587, 10002, 1270, 476)
        .withFont(font).center().visibleIf(invigilator);
    d.detail.column(QStringLiteral("fz"), 2804, 10002, 687, 476).withFont(font).center().visibleIf(invigilator);
    d.detail.column(QStringLiteral("y_e_s"), 4365, 10002, 1296, 476)
        .withFont(font).withCodes(positions()).visibleIf(invigilator);
    d.detail.text(QStringLiteral("t_2"), QStringLiteral("组"), 3598, 10002, 582, 476)
        .withFont(font).center().visibleIf(invigilator);
    return d;
}

QString photoFolder()
{
    return QDir(platform::dataDir()).filePath(QStringLiteral("tx"));
}

// Taken from the client folder and not from the data folder, so it is never one of the copies
// written by a print run.
QString placeholderPicture()
{
    return QDir(platform::clientDir()).filePath(QStringLiteral("tx/photo.png"));
}

namespace {

// The copy of a person's photo: named by the staff number, never by a
// stored text.
QString photoFile(const QString &folder, qint64 xh)
{
    return QDir(folder).filePath(QString::number(xh) + QStringLiteral(".jpg"));
}

// Makes the photo folder, readable by its owner alone.
bool photoFolderReady(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    platform::restrictToOwner(folder);
    return true;
}

// Writes the stored bytes of the person's photo into `folder` (made
// beforehand), replacing an older copy. The copy is rewritten on every run,
// so it is not synced to disk file by file: a print of thousands of badges
// would otherwise wait for the disk at every photo.
PhotoOutcome writePhoto(const QString &folder, bool folderReady, qint64 xh, QByteArrayView bytes, QString *file)
{
    // Tested before the folder, so a person without bytes is reported as NoData even when no
    // folder was made.
    if (bytes.isEmpty())
        return PhotoOutcome::NoData;
    const QString plain = QString::number(xh) + QStringLiteral(".jpg");
    if (xh <= 0 || !platform::isPlainFileName(plain) || !folderReady)
        return PhotoOutcome::WriteFailed;
    const QString path = photoFile(folder, xh);
    QFile out(path);
    // The private file is made before the first byte is written, so the photo never lies in a file
    // with wider access.
    if (!platform::makePrivateFile(path) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return PhotoOutcome::WriteFailed;
    // QFile buffers its writes, so a full disk may show only at flush(). The result is taken while
    // the file is open because close() ignores errors of its own flush.
    const bool written = out.write(bytes.data(), bytes.size()) == bytes.size() && out.flush();
    out.close();
    if (!written || out.error() != QFileDevice::NoError)
        return PhotoOutcome::WriteFailed;
    *file = path;
    return PhotoOutcome::Written;
}

// Photos are read this many people at a time, each batch one statement whose
// photos come one by one (db::readBlobs): few round trips to the server, one
// photo in hand at a time, and the progress moves on after each batch.
constexpr int PhotoBatch = 256;

} // namespace

// Blanks around the name do not count, so " 无 " and a name of spaces both mean that there is no
// photo.
bool namesPhoto(const QString &photoName)
{
    const QString name = photoName.trimmed();
    return !name.isEmpty() && name != QStringLiteral("无");
}

// Fills outcome and file of every entry, in place. People without a named photo are left out of
// the query, and if none is named the database is not asked at all.
void copyPhotos(db::Sqlca &sqlca, const QString &folder, std::vector<PhotoCopy> &copies)
{
    QList<qint64> numbers;
    for (const PhotoCopy &c : copies)
        if (c.named)
            numbers.append(c.xh);
    if (numbers.isEmpty()) {
        for (PhotoCopy &c : copies)
            c.outcome = PhotoOutcome::NoPhoto;
        return;
    }
    // The folder is made once the first photo with bytes comes.
    std::optional<bool> folderReady;
    // Results are kept by staff number and matched to the entries afterwards, so the photos may
    // arrive in any order.
    QHash<qint64, std::pair<PhotoOutcome, QString>> written;
    const bool read = db::readBlobs(sqlca, QStringLiteral("t_gzry"), QStringLiteral("xh"), QStringLiteral("zp_data"),
                                    numbers, [&](qint64 xh, QByteArrayView bytes) {
                                        // The optional remembers a failure too: once the folder
                                        // could not be made, it holds false and the later photos
                                        // become WriteFailed without another try.
                                        if (!bytes.isEmpty() && !folderReady)
                                            folderReady = photoFolderReady(folder);
                                        QString file;
                                        const PhotoOutcome o =
                                            writePhoto(folder, folderReady.value_or(false), xh, bytes, &file);
                                        written.insert(xh, {o, file});
                                        // True asks for the next photo; a file that could not be
                                        // written does not stop the others.
                                        return true;
                                    });
    for (PhotoCopy &c : copies) {
        // A number for which nothing arrived counts as NoData.
        const auto w = written.value(c.xh, {PhotoOutcome::NoData, QString()});
        // The order of the tests matters: an unnamed photo stays NoPhoto even if the read failed,
        // and a failed read turns every named entry of this call into LookupFailed, including
        // those already written.
        c.outcome = !c.named ? PhotoOutcome::NoPhoto : !read ? PhotoOutcome::LookupFailed : w.first;
        c.file = c.outcome == PhotoOutcome::Written ? w.second : QString();
    }
}

// Runs the batch path with a single entry. The file name is always assigned, and is empty unless
// the outcome is Written.
PhotoOutcome copyPhoto(db::Sqlca &sqlca, const QString &folder, qint64 xh, const QString &photoName, QString *file)
{
    std::vector<PhotoCopy> one{{xh, namesPhoto(photoName)}};
    copyPhotos(sqlca, folder, one);
    *file = one.front().file;
    return one.front().outcome;
}

std::optional<std::shared_ptr<rpt::TableRows>> loadBadges(db::Sqlca &sqlca, const BadgeStatement &statement,
                                                          const QString &folder, PhotoCounts *counts,
                                                          const std::function<bool(const PhotoCounts &)> &step)
{
    auto badges = std::make_shared<rpt::TableRows>(QStringList{
        QStringLiteral("xm"), QStringLiteral("gzdwmc"), QStringLiteral("gzgwdm"), QStringLiteral("fz"),
        QStringLiteral("y_e_s"), QStringLiteral("zp"), QStringLiteral("xh")});
    // The badge rows come first, each naming the copy its photo gets; the
    // photos then only change the rows whose copy fails. The rows are thus
    // made before the large photo buffers come and go, and no row's memory
    // lands between them: memory stays the rows plus one photo.
    struct Person {
        qint64 xh;
        bool photo; // the register names a photo
    };
    std::vector<Person> people;
    {
        // The rows and the text pool live only in this block, so both are released before the
        // photo statements start.
        db::Rows rows = sqlca.exec(statement.sql, statement.params);
        if (sqlca.sqlcode < 0)
            return std::nullopt;
        // Site names and post codes repeat from badge to badge: one copy each.
        QSet<QString> texts;
        // insert() returns the element already in the set when the text is known, and QString
        // copies share their data, so equal texts in many rows use one buffer. A null passes
        // through unchanged, so it does not become an empty text.
        const auto once = [&texts](const QVariant &v) {
            if (v.isNull())
                return v;
            return QVariant(*texts.insert(v.toString()));
        };
        while (rows.next()) {
            const qint64 xh = rows.value(6).toLongLong();
            const bool photo = namesPhoto(rows.text(5));
            // people and badges grow together, one entry each per row. The photo loop relies on
            // this when it uses the index in people as the row number.
            people.push_back({xh, photo});
            badges->addRow({rows.value(0), once(rows.value(1)), once(rows.value(2)), rows.value(3), rows.value(4),
                            photo ? photoFile(folder, xh) : QString(), rows.value(6)});
        }
    }
    *counts = {int(people.size()), 0, 0};
    const QString placeholder = placeholderPicture();
    for (size_t first = 0; first < people.size(); first += PhotoBatch) {
        // The last batch may be short: 600 people run as 0 to 255, 256 to 511 and 512 to 599.
        const size_t last = std::min(people.size(), first + PhotoBatch);
        std::vector<PhotoCopy> copies;
        copies.reserve(last - first);
        for (size_t i = first; i < last; ++i)
            copies.push_back({people[i].xh, people[i].photo});
        copyPhotos(sqlca, folder, copies);
        for (size_t i = first; i < last; ++i) {
            const PhotoOutcome outcome = copies[i - first].outcome;
            if (outcome == PhotoOutcome::Written) {
                ++counts->succeeded;
            } else {
                // A person without a photo counts as failed as well, so succeeded and failed add
                // up to the people handled so far. Only the picture differs: zp stays empty for
                // that person, while the other failures get the placeholder.
                ++counts->failed;
                if (outcome != PhotoOutcome::NoPhoto)
                    badges->setValue(int(i), 5, dw::Value::string(placeholder));
            }
            // Called per person, but only after the whole batch has been copied. Stopping at the
            // tenth person therefore leaves counts at 10 and skips the later batches, not the rest
            // of this one.
            if (step && !step(*counts))
                return badges;
        }
    }
    return badges;
}

// Lines are parted by a carriage return, character 13, and the text starts with one. Counts of 3,
// 2 and 1 give 3 in total, 2 succeeded and 1 failed.
QString downloadNotice(const PhotoCounts &c)
{
    const QChar cr(13);
    return cr + QStringLiteral("正在下载登记照片") + cr + cr + QStringLiteral("总人数:%1人").arg(c.total) + cr
        + QStringLiteral("成功:%1人").arg(c.succeeded) + cr + QStringLiteral("失败:%1人").arg(c.failed);
}

} // namespace reports
