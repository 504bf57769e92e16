/*
 * Shows a draw request as a report preview and lets the user change its newspaper columns.
 * showDraw() checks the right to the site, loads and arranges the groups into m_display and starts
 * a fresh report definition. chooseColumns() and chooseRows() change m_display only. All three
 * finish in refresh(), which carries m_display into m_report and redraws, so a change made
 * elsewhere would not be seen. The number of columns that fit flows the other way, from the report
 * back into columnChoice and the list.
 */
#include "draw/display/w_jky_cq_xs.h"

#include "draw/display/DisplayReport.h"
#include "draw/participation/Rights.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/report/PreviewWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace draw {

using core::app;

namespace {

// A static text whose run of blanks leaves room for a control laid over it.
class GapLabel : public QLabel {
public:
    GapLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

    void setGap(int width)
    {
        // The text does not change with the gap, so the label has to be told itself:
        // updateGeometry() makes the layout ask for the new size, update() repaints.
        m_gap = width;
        updateGeometry();
        update();
    }
    // Where the gap starts.
    int gapLeft() const { return fontMetrics().horizontalAdvance(before()); }

    QSize sizeHint() const override
    {
        const QFontMetrics fm = fontMetrics();
        // The width is the two text parts plus the gap, with 2 pixels to spare. The minimum height
        // counts as well, so that a box taller than the text still fits.
        return {gapLeft() + m_gap + fm.horizontalAdvance(after()) + 2, std::max(fm.height(), minimumHeight())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Replaces QLabel's own painting and draws the two parts separately. The distance between
        // them thus follows m_gap and not the width of the blanks in the font.
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, before());
        p.drawText(r.adjusted(gapLeft() + m_gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, after());
    }

private:
    // The parts are the text before the first blank and after the last one, here "每列显示：" and "行".
    // A text without a blank would come back whole from both and be drawn twice.
    QString before() const { return text().section(u' ', 0, 0); }
    QString after() const { return text().section(u' ', -1, -1); }

    int m_gap = 0;
};

} // namespace

w_jky_cq_xs::w_jky_cq_xs(QWidget *parent) : w_base(parent), m_report(display::d_jky_cq())
{
    setWindowTitle(QStringLiteral("监考员抽签结果"));
    // Full screen, with a title bar but neither system menu nor close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowState(Qt::WindowMaximized);
    m_report.setTitle(windowTitle());

    const QString arial = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("分栏显示："), arial, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择分几栏显示"), 8);
    for (int n = 1; n <= 4; ++n)
        ddlb_1->addItem(QStringLiteral("%1栏").arg(n));
    // Index 3 is "4栏", matching the default columnChoice of an empty Display, as the 25 set below
    // matches rowsPerColumn.
    ddlb_1->setCurrentIndex(3);
    auto *rows = new GapLabel(QStringLiteral("每列显示：         行"), this);
    rows->setObjectName(QStringLiteral("st_1"));
    // The font must be set before gapLeft() is used further down, since the box position is
    // measured with it.
    rows->setFont(st_6->font());
    st_1 = rows;
    // The rows box stands over the blanks of the label.
    em_1 = new core::uo_editmask(st_1);
    em_1->setObjectName(QStringLiteral("em_1"));
    em_1->tag = QStringLiteral("每页显示多少行记录");
    em_1->setMask(QStringLiteral("##"));
    em_1->setSpin(true);
    em_1->setIncrement(1);
    // The same limits as RowsMin and RowsMax, to which display::chooseRows() clamps; a change to
    // one needs the other.
    em_1->setMinMax(QStringLiteral("10~33"));
    em_1->setReadOnly(true);
    em_1->setText(QStringLiteral("25"));
    QFont bold = em_1->font();
    bold.setBold(true);
    em_1->setFont(bold);
    QPalette red = em_1->palette();
    red.setColor(QPalette::Text, Qt::red);
    em_1->setPalette(red);
    const QFontMetrics digits(em_1->font());
    const int boxWidth = digits.horizontalAdvance(QStringLiteral("00")) + 2 * 24 + 16;
    const int boxHeight = std::max(digits.height() + 8, 26);
    rows->setMinimumHeight(boxHeight);
    // The gap is 8 pixels wider than the box, and the box starts 4 pixels into it, which leaves 4
    // pixels on either side.
    rows->setGap(boxWidth + 8);
    em_1->setGeometry(rows->gapLeft() + 4, 0, boxWidth, boxHeight);

    report_1 = new rpt::PreviewWidget(this);
    report_1->setObjectName(QStringLiteral("dw_1"));
    report_1->setReport(&m_report);

    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    // report_1 takes the place of the base's dw_1, which leaves the layout and stays hidden.
    windowLayout()->removeWidget(dw_1);
    dw_1->setVisible(false);
    removeButtonRow();
    auto *top = new QHBoxLayout;
    top->addWidget(st_6);
    top->addWidget(ddlb_1);
    top->addSpacing(40);
    top->addWidget(st_1);
    top->addStretch(1);
    top->addWidget(cb_6);
    windowLayout()->addLayout(top);
    windowLayout()->addWidget(report_1, 1);

    QWidget *order[] = {ddlb_1, em_1, cb_6, report_1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated reports user choices only, so the setCurrentIndex() calls in showDraw() and
    // refresh() do not lead back into chooseColumns().
    connect(ddlb_1, &QComboBox::activated, this, &w_jky_cq_xs::chooseColumns);
    connect(em_1, &core::uo_editmask::modified, this, &w_jky_cq_xs::chooseRows);
}

w_jky_cq_xs::~w_jky_cq_xs()
{
    // m_report is a member and is destroyed before the QWidget base deletes its child report_1.
    // The preview must let go of the report first, or it would hold a dangling pointer.
    report_1->setReport(nullptr);
}

void w_jky_cq_xs::showDraw(const DisplayRequest &request)
{
    // Checked before the query, so that no groups are read for a site the user may not work on.
    if (!mayWorkOnSite(app(), request.kddm)) {
        platform::messageBox(app().sys_ts, QStringLiteral("只能查看本考点的抽签结果！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
        core::closeLater(this);
        return;
    }
    db::Sqlca &sqlca = db::Sqlca::instance();
    auto groups = display::loadGroups(sqlca, request);
    if (!groups) {
        sqlca.showError(this);
        core::closeLater(this);
        return;
    }
    m_display = display::arrange(std::move(*groups), request.session);
    // Starts from a new definition because applyDisplay() removes the ink expression of the red
    // column for good; reusing the old one would leave an earlier session's column red.
    m_report.def() = display::d_jky_cq();
    ddlb_1->setCurrentIndex(m_display.columnChoice - 1);
    em_1->setText(QString::number(m_display.rowsPerColumn));
    refresh();
}

void w_jky_cq_xs::chooseColumns()
{
    // The list counts from 0, the column number from 1. With nothing selected this passes 0, which
    // display::chooseColumns() ignores.
    display::chooseColumns(m_display, ddlb_1->currentIndex() + 1);
    refresh();
}

void w_jky_cq_xs::chooseRows()
{
    // Text that is not a number converts to 0 and is then clamped to 10 rows.
    display::chooseRows(m_display, em_1->text().trimmed().toInt());
    refresh();
}

void w_jky_cq_xs::refresh()
{
    // Goes first because it decides how many columns fit, which the list below must show: if 4 are
    // asked for and 2 fit, the list changes to "2栏". m_display.columns keeps the 4, so the next
    // refresh fits the page from the requested number again.
    display::applyDisplay(m_report.def(), m_display);
    // The page holds only as many newspaper columns as fit across it: the
    // list names the columns shown.
    m_display.columnChoice = m_report.def().columns;
    ddlb_1->setCurrentIndex(m_report.def().columns - 1);
    // The rows are replaced before the preview redraws, so that positions and cells come from the
    // same m_display.
    m_report.setRows(display::displayRows(m_display));
    report_1->refresh();
}

} // namespace draw
