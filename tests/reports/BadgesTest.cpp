// The work-badge windows: exams, sites and posts by role, the staff list with
// its ticks and post filter, photo copies and the printed badges.
#include "ReportsFixture.h"
#include "tests/support/WaitCursor.h"

#include "reports/badges/w_jky_zp.h"
#include "reports/badges/w_ksry_gzz.h"
#include "reports/common/Lists.h"
#include "core/base/ReportPane.h"
#include "tests/platform/report/PdfTools.h"
#include "tests/support/ScreenFit.h"

#include "core/base/Sheet.h"
#include "core/controls/uo_ddlb.h"
#include "platform/Progress.h"
#include "platform/report/PrintService.h"

#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

namespace reptest {
namespace {

using regtest::Role;
using reports::BadgeWindow;
using reports::w_ksry_gzz;
using reports::w_ksry_gzz_tq;

QByteArray png(Qt::GlobalColor colour)
{
    QImage img(40, 50, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

class BadgesTest : public ReportsTest {
protected:
    // The advance badges' window on exam 5 at site U1, as the administrator.
    w_ksry_gzz_tq *advanceBadges()
    {
        login(Role::Administrator);
        auto *w = openBadges<w_ksry_gzz_tq>();
        chooseText(w->ddlb_1, "5 ");
        chooseText(w->ddlb_2, U1);
        return w;
    }
    void SetUp() override
    {
        ReportsTest::SetUp();
        // Allocated before publication: exam 5 at site 001, exam 2 at 002.
        allocated(5, zhang, U1, QStringLiteral("01"), 2, 1);
        allocated(5, li, U1, QStringLiteral("02"), 0, 0);
        allocated(2, wang, U2, QStringLiteral("01"), 1, 1);
        for (const auto &[ksId, site] : {std::pair{2, U2}, std::pair{5, U1}})
            db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (?, ?)"), {ksId, site});
        for (const auto &[xh, colour] : {std::pair{zhang, Qt::red}, std::pair{sun, Qt::blue}})
            db().exec(QStringLiteral("UPDATE t_gzry SET zp_data = ? WHERE xh = ?"),
                      {png(colour), QVariant(qlonglong(xh))});
        ASSERT_TRUE(db().commit());
    }

    void allocated(int ksId, qint64 xh, const QString &site, const QString &post, int fz, int position)
    {
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm, fz, y_e_s) VALUES (?, ?, ?, '1', ?, ?, ?)"),
                  {ksId, xh, post, site, fz, position});
    }

    template <class W> W *openBadges()
    {
        auto *w = openWindow<W>();
        w->setPhotoFolder(photos.filePath(QStringLiteral("tx")));
        return w;
    }

    static int ticked(BadgeWindow *w) { return int(w->grid()->summaryValue(u"zs").toInteger()); }

    QTemporaryDir photos;
};

TEST_P(BadgesTest, ExamsAndSitesFollowTheWindowAndTheRole)
{
    struct Case {
        Role role;
        bool allocated;
        QStringList exams;
        QStringList sitesOfFirst;
    };
    const QStringList allSites{"430102001 一中", "430102002 二中", "430102003 实验小学"};
    const Case cases[] = {
        {Role::Administrator, false, {"1 2021年高考", "2 会考"}, allSites},
        {Role::Authority, false, {"2 会考"}, {}},
        // A unit sees every exam it is a site of, published or not.
        {Role::Unit, false, {"1 2021年高考", "5 未发布"}, {"430102001 一中"}},
        {Role::Administrator, true, {"2 会考", "5 未发布"}, {}},
        {Role::Authority, true, {"2 会考"}, {}},
    };
    for (const Case &c : cases) {
        login(c.role);
        BadgeWindow *w = c.allocated ? static_cast<BadgeWindow *>(openBadges<w_ksry_gzz_tq>())
                                     : static_cast<BadgeWindow *>(openBadges<w_ksry_gzz>());
        SCOPED_TRACE(c.exams.join(u',').toStdString());
        EXPECT_EQ(w->windowTitle(), "打印工作证");
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
        EXPECT_EQ(entries(w->ddlb_3), (QStringList{"-- 全部", "01 监考员", "02 保卫"}));
        EXPECT_EQ(w->ddlb_3->currentText(), "-- 全部");
        EXPECT_FALSE(w->cb_5->isVisible());
        EXPECT_FALSE(w->st_zp->isVisible());
        choose(w->ddlb_1, 0);
        if (c.exams.first().startsWith(u'1'))
            EXPECT_EQ(entries(w->ddlb_2), c.sitesOfFirst);
        EXPECT_EQ(w->ddlb_2->currentIndex(), -1);
        EXPECT_EQ(w->grid()->rowCount(), 0);
        core::closeWindow(w);
    }
}

// Names and sites as long as their columns hold take the room the list leaves.
TEST_P(BadgesTest, LongNamesAndSitesTakeTheRoomBesideThem)
{
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = ? WHERE xh = ?"), {QStringLiteral("司马相如司马相如司马相如司马相𠮷"), zhang});
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = ?"), {testsupport::LongestUnit, U2});
    ASSERT_TRUE(db().commit());
    login(Role::Administrator);
    testsupport::SheetArea area;
    auto *w = new w_ksry_gzz;
    w->setPhotoFolder(photos.filePath(QStringLiteral("tx")));
    area.open(w);
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, U2);
    ASSERT_GT(w->grid()->rowCount(), 0);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_1).toStdString(), "");
    area.save(QStringLiteral("w_ksry_gzz_names"));
}

TEST_P(BadgesTest, TicksFollowThePostFilterAndANewExamStartsAfresh)
{
    login(Role::Administrator);
    auto *w = openBadges<w_ksry_gzz>();
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, U2);
    const dw::Grid &g = *w->grid();
    EXPECT_EQ(numbers(g), (QList<qint64>{zhang, wang, qian, sun}));
    EXPECT_EQ(g.displayText(2, g.columnIndex(u"y_e_s")), "乙");
    EXPECT_EQ(ticked(w), 0);

    chooseText(w->ddlb_3, "01");
    EXPECT_EQ(numbers(g), (QList<qint64>{zhang, wang, qian}));
    press(w->uo_2);
    EXPECT_EQ(ticked(w), 3);
    ASSERT_TRUE(type(w, 2, "dy", "0"));
    EXPECT_EQ(ticked(w), 2);
    EXPECT_EQ(w->x_g(), 0); // a tick is no unsaved change
    chooseText(w->ddlb_3, "--");
    EXPECT_EQ(numbers(g), (QList<qint64>{zhang, wang, qian, sun}));
    EXPECT_EQ(ticked(w), 2);
    // The post filter stays across sites; a new site comes unticked.
    chooseText(w->ddlb_3, "02");
    chooseText(w->ddlb_2, U1);
    EXPECT_EQ(numbers(g), (QList<qint64>{li}));
    press(w->uo_2);
    press(w->uo_3);
    EXPECT_EQ(ticked(w), 0);
    press(w->uo_2);
    // A new exam: no rows, no filter, all posts, no site.
    choose(w->ddlb_1, 1);
    EXPECT_EQ(g.rowCount(), 0);
    EXPECT_TRUE(g.filterText().isEmpty());
    EXPECT_EQ(w->ddlb_3->currentText(), "-- 全部");
    chooseText(w->ddlb_2, U2);
    EXPECT_EQ(numbers(g), (QList<qint64>{wang}));
    EXPECT_EQ(ticked(w), 0);
}

TEST_P(BadgesTest, PrintingNeedsATickAndPrintsOnlyTheChosenSitesBadges)
{
    rpt::ScriptedPrinting printing;
    login(Role::Administrator);
    auto *w = openBadges<w_ksry_gzz>();
    press(w->uo_1);
    EXPECT_EQ(lastText(), reports::NothingTicked);
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, U2);
    press(w->uo_1);
    EXPECT_EQ(texts().size(), 2);
    EXPECT_TRUE(printing.jobs().empty());
    // Ticked rows hidden by the post filter do not print.
    chooseText(w->ddlb_3, "02");
    press(w->uo_2);
    chooseText(w->ddlb_3, "01");
    press(w->uo_1);
    EXPECT_EQ(lastText(), reports::NothingTicked);
    EXPECT_TRUE(printing.jobs().empty());

    // wang (乙) and zhang (甲) of group 1, sun (保卫): by group, then position.
    chooseText(w->ddlb_3, "--");
    press(w->uo_3);
    for (int r : {4, 2, 1})
        ASSERT_TRUE(type(w, r, "dy", "1"));
    press(w->uo_1);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const auto rows = w->badgeRows();
    ASSERT_TRUE(rows);
    QStringList names;
    for (int r = 0; r < rows->rowCount(); ++r)
        names << rows->value(r, 0).toString();
    EXPECT_EQ(names, (QStringList{"孙六", "张一", "王三"}));
    const auto pictures = [](const rpt::RowSource &rows) {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, rows.column(u"zp")).toString();
        return out;
    };
    const QDir tx(photos.filePath("tx"));
    EXPECT_EQ(pictures(*rows), (QStringList{tx.filePath(QString::number(sun) + ".jpg"),
                                            tx.filePath(QString::number(zhang) + ".jpg"), QString()}));
    EXPECT_EQ(w->photoCounts().total, 3);
    EXPECT_EQ(w->photoCounts().succeeded, 2); // sun and zhang
    EXPECT_EQ(w->photoCounts().failed, 1);    // wang has no photo
    EXPECT_TRUE(QFile::exists(QDir(photos.filePath("tx")).filePath(QString::number(zhang) + ".jpg")));
    EXPECT_FALSE(w->st_zp->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(ticked(w), 3);

    const QString pdf = printing.jobs()[0].file;
    EXPECT_EQ(pdftest::pageCount(pdf), 3);
    EXPECT_EQ(pdftest::imageCount(pdf), 2);
    const QSizeF page = pdftest::pageSize(pdf);
    EXPECT_NEAR(page.width(), 95 / 25.4 * 72, 1);
    EXPECT_NEAR(page.height(), 125 / 25.4 * 72, 1);
    // Only invigilators carry the group line.
    EXPECT_FALSE(pdftest::pageText(pdf, 1).contains("组别"));
    EXPECT_TRUE(pdftest::inOrder(pdftest::pageText(pdf, 2), {"张一", "二中", "组别：", "1", "组", "甲"}));
    EXPECT_TRUE(pdftest::inOrder(pdftest::pageText(pdf, 3), {"王三", "二中", "组别：", "1", "组", "乙"}));
    // The name and the site stand where the cards expect them (mm from the page's corner).
    const auto words = pdftest::words(pdf);
    const auto mm = [](double pt) { return pt / 72 * 25.4; };
    const pdftest::Word *name = pdftest::find(words, "张一", 2);
    ASSERT_TRUE(name);
    EXPECT_NEAR(mm(name->xMin), 6.35 + 15.87, 0.8);
    EXPECT_NEAR(mm(name->yMin), 6.35 + 82.02, 2.5);
    const pdftest::Word *site = pdftest::find(words, "二中", 2);
    ASSERT_TRUE(site);
    EXPECT_NEAR(mm(site->xMin), 6.35 + 15.87, 0.8);
    EXPECT_NEAR(mm(site->yMin), 6.35 + 91.29, 2.5);

    // Copies that cannot be written show the placeholder and count as failed.
    QTemporaryDir blocked;
    QFile file(blocked.filePath("tx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the folder should be
    file.close();
    w->setPhotoFolder(blocked.filePath("tx"));
    press(w->uo_1);
    ASSERT_EQ(printing.jobs().size(), 2u);
    EXPECT_EQ(w->photoCounts().failed, 3);
    EXPECT_EQ(pictures(*w->badgeRows()),
              (QStringList{reports::placeholderPicture(), reports::placeholderPicture(), QString()}));
}

// The photos are read and copied while the user waits: the wait cursor
// shows from the press, the progress dialog steps with the photos, and the
// notice of their counts is painted as it changes, whole (sized to its
// text, over the list). 取消 in the progress dialog prints nothing.
TEST_P(BadgesTest, PrintingShowsTheWaitCursorTheProgressAndPaintsThePhotoNotice)
{
    rpt::ScriptedPrinting printing;
    auto *w = advanceBadges();
    w->resize(900, 600);
    w->show();
    press(w->uo_2);
    struct Paints : QObject {
        QLabel *notice = nullptr;
        int count = 0;
        bool whole = true; // every paint held the whole text inside the window
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                ++count;
                const QWidget *window = notice->parentWidget();
                whole = whole && notice->width() >= notice->sizeHint().width() &&
                        notice->height() >= notice->sizeHint().height() &&
                        window->rect().contains(notice->geometry());
            }
            return false;
        }
    } paints;
    paints.notice = w->st_zp;
    for (const int cancelAt : {-1, 1}) {
        SCOPED_TRACE(cancelAt);
        paints.count = 0;
        platform::ScriptedProgress progress;
        if (cancelAt >= 0)
            progress.cancelAt(cancelAt);
        std::vector<bool> busyAtStep;
        progress.atStep = [&busyAtStep](platform::Progress &) {
            busyAtStep.push_back(platform::BusyCursor::showing());
        };
        const size_t jobs = printing.jobs().size();
        const qsizetype shown = texts().size();
        w->st_zp->installEventFilter(&paints);
        testsupport::WaitCursorWatch watch({QStringLiteral("t_gzry.zp")});
        press(w->uo_1);
        w->st_zp->removeEventFilter(&paints);
        EXPECT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.bare(), std::vector<std::string>{});
        EXPECT_GT(paints.count, 0);
        EXPECT_TRUE(paints.whole);
        EXPECT_EQ(progress.labels, QStringList{QStringLiteral("正在下载登记照片")});
        ASSERT_FALSE(progress.values.empty());
        EXPECT_EQ(busyAtStep, std::vector<bool>(busyAtStep.size(), true));
        if (cancelAt < 0) {
            // A step a photo, up to the whole.
            EXPECT_EQ(int(progress.values.size()), w->photoCounts().total);
            EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
            EXPECT_EQ(progress.values.back(), 100);
            EXPECT_EQ(printing.jobs().size(), jobs + 1);
        } else {
            // Cancelled at the first photo: the others are not copied, nothing prints, nothing is said.
            EXPECT_EQ(progress.values.size(), 1u);
            EXPECT_LT(progress.values.front(), 100);
            EXPECT_EQ(w->photoCounts().succeeded + w->photoCounts().failed, 1);
            EXPECT_EQ(printing.jobs().size(), jobs);
            EXPECT_EQ(texts().size(), shown);
        }
        EXPECT_FALSE(platform::BusyCursor::showing());
        EXPECT_FALSE(w->st_zp->isVisible());
        EXPECT_TRUE(w->isEnabled());
    }
}

TEST_P(BadgesTest, AdvanceBadgesComeFromTheAllocatedStaff)
{
    rpt::ScriptedPrinting printing;
    auto *w = advanceBadges();
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{zhang, li}));
    press(w->uo_2);
    press(w->uo_1);
    ASSERT_EQ(printing.jobs().size(), 1u);
    EXPECT_TRUE(pdftest::inOrder(pdftest::pageText(printing.jobs()[0].file, 2),
                                 {"张一", "一中", "组别：", "2", "组", "甲"}));
}

TEST_P(BadgesTest, PhotoCopiesAreNamedByStaffNumberAndCounted)
{
    QTemporaryDir blocked;
    QFile file(blocked.filePath("tx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the folder should be
    file.close();
    struct Case {
        QString folder;
        qint64 xh;
        QString name;
        reports::PhotoOutcome outcome;
    };
    const Case cases[] = {
        {photos.filePath("tx"), zhang, QString::number(zhang) + ".jpg", reports::PhotoOutcome::Written},
        // A stored name never steers the file: the staff number does.
        {photos.filePath("tx"), sun, "..\\..\\evil.jpg", reports::PhotoOutcome::Written},
        {photos.filePath("tx"), wang, "无", reports::PhotoOutcome::NoPhoto},
        {photos.filePath("tx"), wang, "", reports::PhotoOutcome::NoPhoto},
        {photos.filePath("tx"), wang, "3.jpg", reports::PhotoOutcome::NoData},
        {blocked.filePath("tx"), zhang, "1.jpg", reports::PhotoOutcome::WriteFailed},
    };
    for (const Case &c : cases) {
        QString written;
        EXPECT_EQ(reports::copyPhoto(sqlca(), c.folder, c.xh, c.name, &written), c.outcome) << c.name.toStdString();
        if (c.outcome == reports::PhotoOutcome::Written) {
            EXPECT_EQ(written, QDir(c.folder).filePath(QString::number(c.xh) + ".jpg"));
            QFile f(written);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), scalar("SELECT zp_data FROM t_gzry WHERE xh = ?", {QVariant(qlonglong(c.xh))}).toByteArray());
        } else {
            EXPECT_TRUE(written.isEmpty());
        }
    }
    EXPECT_EQ(QDir(photos.filePath("tx")).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(reports::downloadNotice({3, 2, 1}),
              QStringLiteral("\r正在下载登记照片\r\r总人数:3人\r成功:2人\r失败:1人"));
}

TEST_P(BadgesTest, CheckSheetShowsEachGroupsThreeMembersBySite)
{
    struct Case {
        Role role;
        QStringList sites;
        QStringList kddm, xm1, xm2, xm3;
    };
    const Case cases[] = {
        {Role::Administrator, {reports::AllEntry, "430102001 一中", "430102002 二中", "430102003 实验小学"},
         {U1, U2}, {"赵四", "张一"}, {"", "王三"}, {"", ""}},
        {Role::Unit, {"430102001 一中"}, {U1}, {"赵四"}, {""}, {""}},
    };
    for (const Case &c : cases) {
        login(c.role);
        auto *w = openWindow<reports::w_jky_zp>();
        EXPECT_EQ(w->windowTitle(), "打印监考员核对表");
        EXPECT_FALSE(w->cb_5->isEnabled());
        EXPECT_FALSE(w->pb_output->isEnabled());
        EXPECT_TRUE(w->uo_1->isEnabled());
        chooseText(w->ddlb_1, "1 ");
        EXPECT_EQ(entries(w->ddlb_3), c.sites);
        const dw::Grid &g = *w->grid();
        EXPECT_EQ(cells(g, u"kddm"), c.kddm);
        EXPECT_EQ(cells(g, u"xm1"), c.xm1);
        EXPECT_EQ(cells(g, u"xm2"), c.xm2);
        EXPECT_EQ(cells(g, u"xm3"), c.xm3); // qian is not on duty
        EXPECT_TRUE(w->cb_5->isEnabled());
        EXPECT_TRUE(w->pb_output->isEnabled());
        core::closeWindow(w);
    }
    login(Role::Administrator);
    auto *w = openWindow<reports::w_jky_zp>();
    chooseText(w->ddlb_1, "1 ");
    chooseText(w->ddlb_3, U2);
    EXPECT_EQ(cells(*w->grid(), u"xm1"), (QStringList{"张一"}));
    chooseText(w->ddlb_3, "---------");
    EXPECT_EQ(w->grid()->rowCount(), 2);
}

// A member whose person has no unit of record (none, an empty code, a unit
// no longer registered) stands in the check sheet with an empty unit.
TEST_P(BadgesTest, CheckSheetShowsAMemberWithoutAUnit)
{
    const QStringList names = groupWithoutUnits(7);
    ASSERT_TRUE(db().commit());
    login(Role::Administrator);
    auto *w = openWindow<reports::w_jky_zp>();
    chooseText(w->ddlb_1, "1 ");
    chooseText(w->ddlb_3, U1);
    const dw::Grid &g = *w->grid();
    const int row = cells(g, u"fz").indexOf(QStringLiteral("7"));
    ASSERT_GE(row, 0) << cells(g, u"fz").join(u',').toStdString();
    EXPECT_EQ(cells(g, u"xm1").value(row), names[0]);
    EXPECT_EQ(cells(g, u"xm2").value(row), names[1]);
    EXPECT_EQ(cells(g, u"xm3").value(row), names[2]);
    for (const char16_t *unit : {u"gzdw1", u"gzdw2", u"gzdw3"})
        EXPECT_EQ(cells(g, unit).value(row), QString());
}

TEST_P(BadgesTest, CheckSheetPhotoRefreshCopiesCountsAndShowsThePhotos)
{
    rpt::ScriptedPrinting printing;
    login(Role::Administrator);
    auto *w = openWindow<reports::w_jky_zp>();
    w->setPhotoFolder(photos.filePath("tx"));
    press(w->uo_1); // no exam yet: nothing happens
    EXPECT_FALSE(QDir(photos.filePath("tx")).exists());
    chooseText(w->ddlb_1, "1 ");
    {
        // The photos are read while the user waits: the wait cursor from
        // the press (up at every row's step), the progress dialog stepping
        // with the rows.
        platform::ScriptedProgress progress;
        std::vector<bool> busyAtStep;
        progress.atStep = [&busyAtStep](platform::Progress &) {
            busyAtStep.push_back(platform::BusyCursor::showing());
        };
        press(w->uo_1);
        EXPECT_EQ(progress.labels, QStringList{QStringLiteral("正在下载照片，请稍候......")});
        ASSERT_FALSE(progress.values.empty());
        EXPECT_EQ(progress.values.back(), 100);
        EXPECT_EQ(busyAtStep, std::vector<bool>(busyAtStep.size(), true));
        EXPECT_FALSE(platform::BusyCursor::showing());
    }
    // zhao, zhang and wang fill positions; only zhang has a photo.
    EXPECT_EQ(w->photoCounts().total, 3);
    EXPECT_EQ(w->photoCounts().succeeded, 1);
    EXPECT_EQ(w->photoCounts().failed, 2);
    EXPECT_FALSE(w->st_zp->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(QDir(photos.filePath("tx")).entryList(QDir::Files), (QStringList{QString::number(zhang) + ".jpg"}));
    // The sheet is read again and names the copies by staff number.
    EXPECT_EQ(cells(*w->grid(), u"zp1"), (QStringList{"无", QString::number(zhang) + ".jpg"}));
    press(w->cb_5);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString pdf = printing.jobs()[0].file;
    EXPECT_EQ(pdftest::pageCount(pdf), 2);
    EXPECT_EQ(pdftest::imageCount(pdf), 1);
    // Each member's name, sex, phone and unit stand in a column of their
    // own, which text extraction reads member by member around the heads.
    const QString page2 = pdftest::pageText(pdf, 2);
    EXPECT_TRUE(pdftest::inOrder(page2, {"监考员核对表", "考点名称：", "二中", "监考员甲", "张一", "一中", "王三", "二中"}))
        << page2.toStdString();
    EXPECT_TRUE(pdftest::inOrder(page2, {"监考员乙", "王三"})) << page2.toStdString();
    EXPECT_TRUE(page2.contains(QStringLiteral("监考员丙")));
    EXPECT_TRUE(page2.contains(QStringLiteral("男")));
    // With a site chosen only its rows are visited.
    chooseText(w->ddlb_3, U1);
    press(w->uo_1);
    EXPECT_EQ(w->photoCounts().total, 1);
    EXPECT_EQ(w->photoCounts().failed, 1);
}

TEST_P(BadgesTest, StaffListCarriesItsTitle)
{
    login(Role::Administrator);
    for (BadgeWindow *w : {static_cast<BadgeWindow *>(openBadges<w_ksry_gzz>()),
                           static_cast<BadgeWindow *>(openBadges<w_ksry_gzz_tq>())}) {
        EXPECT_EQ(w->dw_1->title(), QStringLiteral("工作人员列表"));
        const auto *bar = w->dw_1->findChild<QLabel *>(QStringLiteral("title"));
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->text(), QStringLiteral("工作人员列表"));
    }
}

RUVO_DB_TEST_SUITE(BadgesTest);

} // namespace
} // namespace reptest
