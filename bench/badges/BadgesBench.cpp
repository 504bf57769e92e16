// Work badges of one exam site printed to PDF: 5,000 people on duty, each
// with a photo of about 100 KB in the register, as the badge window prints
// them (the badge rows read, each photo copied from the register into the
// photo folder, the badge report laid out and written), against the floor:
// the same rows and photos read bare and the same pictures and
// texts drawn with plain QPainter into a PDF of the same cards, in the same
// run; the floor reads the rows the engine's fastest way (libpq's binary
// results on PostgreSQL, a raw sqlite3 statement on SQLite), one photo in
// hand at a time as the badges do. Prints the ratio of the best times badges / floor per engine and the
// memory held while printing 1,250 and 5,000 badges.
// SQLite always; PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_badges [--scale N] [--benchmark_filter=…]   (--scale multiplies the people)
#include "tests/support/Writes.h"
#include "bench/common/Scale.h"
#include "bench/common/Memory.h"
#include "bench/common/BenchRuns.h"
#include "bench/common/RawDb.h"
#include "reports/badges/Badges.h"

#include "platform/report/Fonts.h"
#include "platform/report/Printing.h"
#include "platform/report/PrintService.h"
#include "platform/report/Report.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <random>
#include <string>

namespace {

int Badges = 5000; // times --scale
constexpr int Photos = 16, Exam = 1;
const QString Site = QStringLiteral("430100001");

// Photos of about 100 KB: a face-sized picture of smooth shades and grain,
// saved as JPEG at the quality that brings it nearest to 100 KB.
std::vector<QByteArray> makePhotos()
{
    std::vector<QByteArray> photos;
    std::mt19937 g(7);
    for (int p = 0; p < Photos; ++p) {
        QImage img(480, 640, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const int n = int(g() % 24);
                line[x] = qRgb((x / 3 + p * 13 + n) & 255, (y / 3 + n) & 255, ((x + y) / 5 + p * 7 + n) & 255);
            }
        }
        QByteArray best;
        for (int quality = 98; quality >= 20; --quality) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "JPEG", quality);
            if (best.isEmpty() || std::abs(bytes.size() - 100 * 1024) < std::abs(best.size() - 100 * 1024))
                best = bytes;
            if (bytes.size() < 100 * 1024)
                break;
        }
        photos.push_back(best);
    }
    return photos;
}

const std::vector<QByteArray> &photos()
{
    static const std::vector<QByteArray> p = makePhotos();
    return p;
}

bool fill(db::Sqlca &sqlca)
{
    testsupport::Writes writes(sqlca);
    writes.begin();
    bool ok = sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd) VALUES (?, '2026年高考', 2, '00', '0')"),
                        {Exam})
        && sqlca.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES (?, '长沙市第一中学考点', '1')"),
                     {Site})
        && sqlca.run(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (?, ?)"), {Exam, Site});
    for (int i = 0; i < Badges && ok; ++i) {
        ok = sqlca.run(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, xbdm, cjks, zp_data) VALUES (?, ?, '1', '1', ?)"),
                       {QStringLiteral("监考员%1").arg(i + 1), Site, photos()[i % Photos]});
        // Two in three invigilators (group and position printed), the rest other posts.
        ok = ok
            && sqlca.run(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s) VALUES (?, ?, ?, ?, ?, ?)"),
                         {Exam, i + 1, Site, i % 3 == 2 ? QStringLiteral("02") : QStringLiteral("01"), i / 3 + 1, i % 3 + 1});
        if (ok && i % 500 == 499)
            ok = writes.commit() && writes.begin();
    }
    return ok && writes.commit();
}

double g_loadSeconds = 0; // the rows and photos of the last print

// The badge window's print, to a PDF file: badge rows, photo copies, report.
bool printBadges(db::Sqlca &sqlca, int count, const QString &folder, const QString &path, QString *error)
{
    QList<qint64> xhs;
    for (int i = 1; i <= count; ++i)
        xhs << i;
    const reports::BadgeStatement s = reports::badgeStatement(reports::BadgeSource::OnDuty, Exam, Site, xhs);
    reports::PhotoCounts counts;
    const auto start = bench::Clock::now();
    const auto rows = reports::loadBadges(sqlca, s, folder, &counts);
    g_loadSeconds = bench::seconds(start);
    if (!rows || counts.succeeded != count) {
        *error = QStringLiteral("badges: %1 photos of %2").arg(counts.succeeded).arg(count) + sqlca.errorMessage();
        return false;
    }
    rpt::Report report(reports::d_ksry_zj(), *rows);
    return rpt::writePdf(report, path, error);
}

// One card's values as the floor reads them: texts, numbers and the photo's
// bytes, valid while the card is drawn.
struct Card {
    QString xm, gzdwmc, gzgwdm;
    qint64 fz = 0, yes = 0;
    QByteArrayView photo;
};

const char *const CardSql =
    "SELECT t_gzry.xm, t_gzdw.gzdwmc, t_ksry.gzgwdm, CAST(t_ksry.fz AS bigint), CAST(t_ksry.y_e_s AS bigint), "
    "t_gzry.zp_data FROM t_ksry, t_gzry, t_gzdw WHERE t_ksry.ks_id = %1 AND t_ksry.gzdwdm = %2 AND t_ksry.xh <= %3"
    " AND t_ksry.gzdwdm = t_gzdw.gzdwdm AND t_ksry.xh = t_gzry.xh ORDER BY t_ksry.fz, t_ksry.y_e_s, t_ksry.xh";

// The floor's read, the engine's fastest way that holds one photo at a time:
// on PostgreSQL libpq's binary result format row by row (single-row mode), on
// SQLite one raw statement whose photos are read where they lie.
bool readCards(db::Sqlca &sqlca, int count, const std::function<void(const Card &)> &draw, QString *error)
{
    const QByteArray site = Site.toUtf8(), exam = QByteArray::number(Exam), n = QByteArray::number(count);
    if (PGconn *c = bench::pgHandle(sqlca)) {
        const QByteArray sql = QString::fromLatin1(CardSql)
                                   .arg(QStringLiteral("CAST($1 AS integer)"), QStringLiteral("$2"),
                                        QStringLiteral("CAST($3 AS integer)"))
                                   .toUtf8();
        const char *values[] = {exam.constData(), site.constData(), n.constData()};
        bool ok = PQsendQueryParams(c, sql.constData(), 3, nullptr, values, nullptr, nullptr, 1) == 1 &&
                  PQsetSingleRowMode(c) == 1;
        Card card;
        while (PGresult *r = PQgetResult(c)) {
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
                auto text = [r](int i) { return QString::fromUtf8(PQgetvalue(r, 0, i), PQgetlength(r, 0, i)); };
                card.xm = text(0);
                card.gzdwmc = text(1);
                card.gzgwdm = text(2);
                card.fz = qFromBigEndian<qint64>(PQgetvalue(r, 0, 3));
                card.yes = qFromBigEndian<qint64>(PQgetvalue(r, 0, 4));
                card.photo = QByteArrayView(PQgetvalue(r, 0, 5), PQgetlength(r, 0, 5));
                draw(card);
            } else if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                *error = QString::fromUtf8(PQresultErrorMessage(r));
                ok = false;
            }
            PQclear(r);
        }
        return ok;
    }
    sqlite3 *db = bench::sqliteHandle(sqlca);
    const QByteArray sql = QString::fromLatin1(CardSql).arg(QStringLiteral("?1"), QStringLiteral("?2"), QStringLiteral("?3")).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no handle");
        return false;
    }
    sqlite3_bind_int64(st, 1, Exam);
    sqlite3_bind_text(st, 2, site.constData(), int(site.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, count);
    Card card;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto text = [st](int i) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        };
        card.xm = text(0);
        card.gzdwmc = text(1);
        card.gzgwdm = text(2);
        card.fz = sqlite3_column_int64(st, 3);
        card.yes = sqlite3_column_int64(st, 4);
        const void *blob = sqlite3_column_blob(st, 5);
        card.photo = QByteArrayView(static_cast<const char *>(blob), sqlite3_column_bytes(st, 5));
        draw(card);
    }
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// The floor: the same rows and photos read the engine's fastest way (above),
// the same cards drawn with QPainter: the photo scaled into its box, name and
// site, and for invigilators group and position, at the badge's places.
bool handDrawn(db::Sqlca &sqlca, int count, const QString &path, QString *error)
{
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(95, 125), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    const double scale = writer.resolution() / 2540.0; // thousandths of a centimetre
    const auto box = [scale](double x, double y, double w, double h) {
        return QRectF((635 + x) * scale, (635 + y) * scale, w * scale, h * scale);
    };
    const QFont font = rpt::toQFont(rpt::Font{QStringLiteral("黑体"), 12, 400});
    painter.setFont(font);
    const QFontMetricsF metrics(font, &writer);
    const auto text = [&](const QString &t, const QRectF &r, bool centre) {
        const qreal left = centre ? r.left() + (r.width() - metrics.horizontalAdvance(t)) / 2 : r.left();
        painter.drawText(QPointF(left, r.top() + (r.height() - metrics.height()) / 2 + metrics.ascent()), t);
    };
    static const QString positions[] = {QString(), QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    bool first = true;
    const bool read = readCards(sqlca, count, [&](const Card &card) {
        if (!first)
            writer.newPage();
        first = false;
        const QImage img = QImage::fromData(card.photo);
        const QRectF photo = box(2804, 3996, 2487, 3492);
        QSizeF size = img.size();
        size.scale(photo.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(photo.left() + (photo.width() - size.width()) / 2,
                                 photo.top() + (photo.height() - size.height()) / 2, size.width(), size.height()),
                          img);
        text(card.xm, box(1587, 8202, 2989, 608), false);
        text(card.gzdwmc, box(1587, 9129, 5900, 608), false);
        if (card.gzgwdm == u"01") {
            text(QStringLiteral("组别："), box(1587, 10002, 1270, 476), true);
            text(QString::number(card.fz), box(2804, 10002, 687, 476), true);
            text(QStringLiteral("组"), box(3598, 10002, 582, 476), true);
            text(positions[std::clamp<qint64>(card.yes, 0, 3)], box(4365, 10002, 1296, 476), false);
        }
    }, error);
    if (!read) {
        painter.end();
        return false;
    }
    return painter.end();
}

std::map<std::string, double> g_ratio;
std::map<std::string, std::pair<double, double>> g_times; // badges, rows and photos (s), by engine and count
std::map<std::string, double> g_peakMb; // by engine and count
// Round trips of one round of the badges and of the floor, by engine and
// count, across the delayed link (bench/common/Link.h).
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> g_trips;

void BM_Badges(benchmark::State &state)
{
    const auto engine = state.range(0) == 0 ? db::Engine::Sqlite : db::Engine::Postgres;
    const int count = int(state.range(1));
    bench::BenchDb *bdb = bench::dbFor(engine, state, fill);
    if (!bdb)
        return;
    db::Sqlca &sqlca = bdb->sqlca();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("tx"));
    rpt::ScriptedPrinting printing;
    double best = 1e9, floor = 1e9, load = 0;
    std::uint64_t badgeTrips = 0, floorTrips = 0;
    int round = 0;
    for (auto _ : state) {
        QString error;
        state.PauseTiming();
        // The floor and the badges take turns, round by round.
        const bool floorFirst = round % 2 == 0;
        auto runFloor = [&] {
            const auto start = bench::Clock::now();
            const std::uint64_t trips = bench::tripsNow();
            if (!handDrawn(sqlca, count, dir.filePath(QStringLiteral("plain.pdf")), &error))
                return false;
            floor = std::min(floor, bench::seconds(start));
            floorTrips = bench::tripsNow() - trips;
            return true;
        };
        if (floorFirst && !runFloor()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        QDir(folder).removeRecursively();
        malloc_trim(0);
        const long before = bench::statusKb("VmRSS:");
        bench::resetPeak();
        state.ResumeTiming();
        const auto start = bench::Clock::now();
        const std::uint64_t trips = bench::tripsNow();
        if (!printBadges(sqlca, count, folder, dir.filePath(QStringLiteral("badges.pdf")), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        badgeTrips = bench::tripsNow() - trips;
        if (bench::seconds(start) < best) {
            best = bench::seconds(start);
            load = g_loadSeconds;
        }
        state.PauseTiming();
        const std::string key = std::string(db::engineName(engine).toStdString()) + " " + std::to_string(count);
        g_peakMb[key] = std::max(g_peakMb[key], double(bench::statusKb("VmHWM:") - before) / 1024.0);
        if (!floorFirst && !runFloor()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        ++round;
        state.ResumeTiming();
    }
    const std::string key = db::engineName(engine).toStdString() + " " + std::to_string(count);
    g_ratio[key] = best / floor;
    g_times[key] = {best, load};
    g_trips[key] = {badgeTrips, floorTrips};
    state.counters["badges_s"] = best;
    state.counters["rows_photos_s"] = load;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = best / floor;
    state.counters["pdf_mb"] = double(QFileInfo(dir.filePath(QStringLiteral("badges.pdf"))).size()) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    Badges = bench::scaled(Badges, bench::takeScale(argc, argv));
    benchmark::RegisterBenchmark("BM_Badges", BM_Badges)
        ->Args({0, Badges})
        ->Args({0, std::max(1, Badges / 4)})
        ->Args({1, Badges})
        ->Args({1, std::max(1, Badges / 4)})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 bytes = 0;
    for (const QByteArray &p : photos())
        bytes += p.size();
    std::printf("photos: %d of %.1f KB on average\n", Photos, double(bytes) / Photos / 1024.0);
    if (!bench::BenchDb::pgServer())
        std::printf("RUVO_TEST_PG is not set: PostgreSQL is skipped\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::databases().clear();
    for (const auto &[key, ratio] : g_ratio)
        std::printf("ratio badges/hand-drawn, %s badges: %.2f (target <= 2.00)%s\n", key.c_str(), ratio,
                    ratio <= 2.0 ? "" : "  MISSED");
    // PostgreSQL against SQLite for the same badges.
    for (const auto &[key, times] : g_times) {
        if (key.rfind("postgres ", 0) != 0)
            continue;
        const auto lite = g_times.find("sqlite " + key.substr(9));
        if (lite == g_times.end())
            continue;
        const double ratio = times.first / lite->second.first;
        std::printf("postgres / sqlite, %s badges: %.2f s / %.2f s = %.2f (target <= 1.50)%s; rows and photos "
                    "%.2f s / %.2f s\n",
                    key.substr(9).c_str(), times.first, lite->second.first, ratio, ratio <= 1.5 ? "" : "  MISSED",
                    times.second, lite->second.second);
    }
    for (const auto &[key, times] : g_times)
        if (key.rfind("postgres ", 0) == 0)
            bench::printTrips("postgres", (key.substr(9) + " badges / floor").c_str(), times.first * 1000,
                              double(g_trips[key].first), double(g_trips[key].second));
    for (const auto &[key, mb] : g_peakMb)
        std::printf("memory held while printing %s badges: %.1f MiB\n", key.c_str(), mb);
    return 0;
}
