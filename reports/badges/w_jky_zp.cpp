/*
 * Shows the check sheet in a preview and keeps its photo names in step with the photo folder.
 * Choosing an exam runs the statement and then rewrites the photo cells; choosing a site only
 * filters and sorts the rows already in the grid. The photo refresh copies the files, changes the
 * cells as it goes and at the end loads the rows again. Preview and grid share the same rows, so
 * the order of these steps matters.
 */
#include "reports/badges/w_jky_zp.h"

#include "platform/Progress.h"

#include "reports/badges/CheckSheet.h"
#include "core/base/ReportPane.h"
#include "core/base/Sheet.h"

#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/grid/Expression.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace reports {

w_jky_zp::w_jky_zp(QWidget *parent)
    : ReportWindow({false, UnitExams::OwnSite, QStringLiteral("考点名称："), QStringLiteral("导出工作人员名册")},
                   d_ryly_jky_zp(), parent),
      m_photoFolder(photoFolder())
{
    setWindowTitle(QStringLiteral("打印监考员核对表"));
    core::opensAtAreaSize(this); // its list and preview want the room the screen has
    report_1 = new ReportPane(*grid(), checkSheetLayout(), windowTitle(), this);
    report_1->setObjectName(QStringLiteral("dw_1"));
    // The photo cells hold bare file names such as "17.jpg", which the report looks up in this
    // folder.
    report_1->report().setPictureFolder(m_photoFolder);
    st_zp = core::makeLabel(this, QStringLiteral("st_zp"), QStringLiteral("正在下载照片，请稍候......"),
                            QStringLiteral("宋体"), 20);
    st_zp->setAlignment(Qt::AlignCenter);
    st_zp->setAutoFillBackground(true);
    st_zp->setVisible(false);
    // The notice lies over the middle of the sheet.
    auto *stack = new QGridLayout;
    stack->addWidget(report_1, 0, 0);
    stack->addWidget(st_zp, 0, 0, Qt::AlignCenter);
    windowLayout()->insertLayout(1, stack, 1);

    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("更新照片"),
                                    QStringLiteral("重新下载登记照片"), QString());
    buttonRow()->insertWidget(0, uo_1);
    buttonRow()->insertWidget(buttonRow()->indexOf(cb_5) + 1, pb_output);
    pb_output->setEnabled(false);

    // The order follows the screen from the lists through the preview to the buttons; the loop
    // links each widget to the one before it.
    QWidget *order[] = {ddlb_1, ddlb_3, report_1, uo_1, cb_5, pb_output, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(uo_1, &core::uo_picbutton::clicked, this, &w_jky_zp::refresh);
    connect(pb_output, &core::uo_picbutton::clicked, this, [this] { report_1->exportRows(); });
    // The inherited print button prints the sheet as previewed.
    cb_5->disconnect(this);
    // The disconnect above drops the button's connections to this window, so that a click runs the
    // preview's print alone.
    connect(cb_5, &core::uo_picbutton::clicked, report_1, &ReportPane::print);
}

w_jky_zp::~w_jky_zp()
{
    // The preview was built on a reference to the grid, so it goes first, while the grid still
    // exists. Qt takes a deleted child off its parent's list, so it is not deleted a second time.
    delete report_1; // reads the grid
}

void w_jky_zp::setPhotoFolder(const QString &folder)
{
    m_photoFolder = folder;
    // The refresh writes to m_photoFolder and the report reads from its own setting, so both have
    // to change together.
    report_1->report().setPictureFolder(folder);
}

std::optional<QStringList> w_jky_zp::examEntries(db::Sqlca &sqlca, int ksId)
{
    return loadSiteEntries(sqlca, ksId);
}

void w_jky_zp::retrieve(int ksId)
{
    const BadgeStatement s = checkSheetStatement(ksId, scope());
    grid()->setSelect(s.sql, s.params);
    grid()->retrieve();
    // Has to follow every retrieve, because the rows come back with the photo names of the
    // register.
    pointPhotos(*grid());
}

void w_jky_zp::narrow(const QString &code)
{
    // An empty code clears the filter and shows every site.
    grid()->setFilter(code.isEmpty() ? QString() : QStringLiteral("kddm=") + dw::quote(code));
    grid()->filter();
    // The layout starts a page whenever kddm changes, so the rows of one site have to stand
    // together.
    grid()->setSort(QStringLiteral("kddm a,fz a"));
    grid()->sort();
}

void w_jky_zp::examChosen()
{
    m_examChosen = true;
    pb_output->setEnabled(true);
}

void w_jky_zp::refresh()
{
    if (!m_examChosen)
        return;
    setEnabled(false);
    // Every member's photo is read and written out while the user waits:
    // the pointer shows it from the press, the progress dialog how far the
    // rows are (取消 stops the copying), the notice the counts.
    platform::BusyCursor busy;
    platform::Progress progress(windowTitle(), QStringLiteral("正在下载照片，请稍候......"), this);
    st_zp->setVisible(true);
    st_zp->raise();
    m_counts = refreshPhotos(*grid(), m_photoFolder, [this, &progress](const PhotoCounts &c) {
        st_zp->setText(downloadNotice(c));
        st_zp->repaint();
        const int done = c.succeeded + c.failed;
        // The product is formed in 64 bits before the division: 45 of 180 gives 25. A total of 0
        // counts as 100 and avoids dividing by zero.
        return progress.step(c.total > 0 ? int(qint64(done) * 100 / c.total) : 100);
    });
    progress.finish();
    st_zp->setVisible(false);
    setEnabled(true);
    // The copying left blanks and placeholders in the cells. Loading again and renaming brings
    // every row back to the same state, also after a stop halfway.
    grid()->retrieve();
    pointPhotos(*grid());
}

} // namespace reports
