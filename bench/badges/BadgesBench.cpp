// Work badges of one exam site printed to PDF: 5,000 people on duty, each
// with a photo of about 100 KB in the register, as the badge window prints
// them (the badge rows read, each photo copied from the register into the
// photo folder, the badge report laid out and written), against the floor:
// the same rows and photos read with bare QtSql and the same pictures and
// texts drawn with plain QPainter into a PDF of the same cards, in the same
// run. Prints the ratio of the best times badges / floor per engine and the
// memory held while printing 1,250 and 5,000 badges.
// SQLite always; PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_badges [--scale N] [--benchmark_filter=…]   (--scale multiplies the people)
#include "bench/common/Scale.h"
#include "bench/common/Memory.h"
#include "bench/common/BenchRuns.h"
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
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
            ok = sqlca.commit();
    }
    return ok && sqlca.commit();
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

// The floor: the same rows and photos read with bare QtSql, the same cards
// drawn with QPainter: the photo scaled into its box, name and site, and for
// invigilators group and position, at the badge's places.
bool handDrawn(db::Sqlca &sqlca, int count, const QString &path, QString *error)
{
    QSqlQuery q(sqlca.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT t_gzry.xm, t_gzdw.gzdwmc, t_ksry.gzgwdm, t_ksry.fz, t_ksry.y_e_s, t_gzry.zp_data"
                             " FROM t_ksry, t_gzry, t_gzdw WHERE t_ksry.ks_id = ? AND t_ksry.gzdwdm = ? AND t_ksry.xh <= ?"
                             " AND t_ksry.gzdwdm = t_gzdw.gzdwdm AND t_ksry.xh = t_gzry.xh"
                             " ORDER BY t_ksry.fz, t_ksry.y_e_s, t_ksry.xh"));
    q.addBindValue(Exam);
    q.addBindValue(Site);
    q.addBindValue(count);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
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
    while (q.next()) {
        if (!first)
            writer.newPage();
        first = false;
        const QImage img = QImage::fromData(q.value(5).toByteArray());
        const QRectF photo = box(2804, 3996, 2487, 3492);
        QSizeF size = img.size();
        size.scale(photo.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(photo.left() + (photo.width() - size.width()) / 2,
                                 photo.top() + (photo.height() - size.height()) / 2, size.width(), size.height()),
                          img);
        text(q.value(0).toString(), box(1587, 8202, 2989, 608), false);
        text(q.value(1).toString(), box(1587, 9129, 5900, 608), false);
        if (q.value(2).toString() == u"01") {
            text(QStringLiteral("组别："), box(1587, 10002, 1270, 476), true);
            text(q.value(3).toString(), box(2804, 10002, 687, 476), true);
            text(QStringLiteral("组"), box(3598, 10002, 582, 476), true);
            text(positions[std::clamp(q.value(4).toInt(), 0, 3)], box(4365, 10002, 1296, 476), false);
        }
    }
    return painter.end();
}

std::map<std::string, double> g_ratio;
std::map<std::string, double> g_peakMb; // by engine and count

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
    int round = 0;
    for (auto _ : state) {
        QString error;
        state.PauseTiming();
        // The floor and the badges take turns, round by round.
        const bool floorFirst = round % 2 == 0;
        auto runFloor = [&] {
            const auto start = bench::Clock::now();
            if (!handDrawn(sqlca, count, dir.filePath(QStringLiteral("plain.pdf")), &error))
                return false;
            floor = std::min(floor, bench::seconds(start));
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
        if (!printBadges(sqlca, count, folder, dir.filePath(QStringLiteral("badges.pdf")), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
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
        std::printf("ratio badges/hand-drawn, %s badges: %.2f (target <= 2.00)\n", key.c_str(), ratio);
    for (const auto &[key, mb] : g_peakMb)
        std::printf("memory held while printing %s badges: %.1f MiB\n", key.c_str(), mb);
    return 0;
}
