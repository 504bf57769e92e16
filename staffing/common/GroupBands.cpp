#include "staffing/common/GroupBands.h"

#include "core/text/AccountPhone.h"
#include "platform/grid/BandView.h"
#include "platform/report/PrintBands.h"

namespace staffing {

namespace {

constexpr qint64 Red = 255;
constexpr int BlockWidth = 786;
constexpr int BlockStart[] = {978, 1774, 2569};
constexpr int ThreePositionsEnd = 3355;
constexpr int TwoPositionsEnd = 2560;

} // namespace

dw::BandLayout groupBands()
{
    dw::BandLayout b;
    b.headerHeight = 88;
    b.detailHeight = 260;
    b.summaryHeight = 92;
    b.header = {
        dw::bandText(QStringLiteral("gzdwdm_t"), QStringLiteral("考点名称"), 0, 4, 786, 76).heading(),
        dw::bandText(QStringLiteral("fz_t"), QStringLiteral("组别"), 795, 4, 174, 76).heading(),
    };
    b.detail = {
        dw::bandColumn(QStringLiteral("gzdwdm"), 0, 4, 786, 248),
        dw::bandColumn(QStringLiteral("fz"), 795, 4, 174, 248).centred(),
    };
    const QString letters[] = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    for (int p = 0; p < 3; ++p) {
        const QString s = p == 0 ? QString() : QString::number(p + 1);
        const int x = BlockStart[p];
        b.header.push_back(dw::bandText(QStringLiteral("y_xh%1_t").arg(s), QStringLiteral("监考员") + letters[p], x, 4,
                                        BlockWidth, 76)
                               .heading());
        b.detail.push_back(dw::bandColumn(QStringLiteral("y_xh") + s, x, 4, 302, 76));
        b.detail.push_back(dw::bandColumn(QStringLiteral("y_xm") + s, x + 311, 4, 347, 76));
        b.detail.push_back(dw::bandColumn(QStringLiteral("y_xb") + s, x + 663, 4, 123, 76).centred());
        b.detail.push_back(dw::bandColumn(QStringLiteral("y_gzdwdm") + s, x, 84, BlockWidth, 88));
        b.detail.push_back(dw::bandColumn(QStringLiteral("y_dh") + s, x, 176, BlockWidth, 76));
    }
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    b.summary = {
        dw::bandLine(QStringLiteral("l_1"), 0, ThreePositionsEnd, 4),
        // Each count begins just after its label ends, never under its colon.
        dw::bandText(QStringLiteral("t_1"), QStringLiteral("已调配："), 187, 8, 311, 76).boldText().aligned(right),
        dw::bandSummary(QStringLiteral("compute_1"), 508, 8, 302, 76).boldText(),
        dw::bandText(QStringLiteral("t_2"), QStringLiteral("男："), 896, 8, 174, 76).boldText().aligned(right),
        dw::bandSummary(QStringLiteral("compute_2"), 1078, 8, 302, 76).boldText(),
        dw::bandText(QStringLiteral("t_3"), QStringLiteral("女："), 1449, 8, 174, 76).boldText().aligned(right),
        dw::bandSummary(QStringLiteral("compute_3"), 1631, 8, 302, 76).boldText(),
        dw::bandText(QStringLiteral("t_4"), QStringLiteral("缺："), 2181, 8, 174, 76).boldText().aligned(right)
            .textColour(Red),
        dw::bandSummary(QStringLiteral("q_2"), 2362, 8, 302, 76).boldText().textColour(Red).hidden(),
        dw::bandSummary(QStringLiteral("q_3"), 2362, 8, 302, 76).boldText().textColour(Red),
    };
    return b;
}

dw::BandLayout groupScreenBands()
{
    dw::BandLayout b = groupBands();
    // The groups take the view's whole width where it has the room, and
    // the name the line its number (six digits) and gender (one character)
    // leave: names as long as the register holds (16) show whole.
    b.mostWidening = 2.0;
    for (dw::BandObject &o : b.detail) {
        for (int p = 0; p < 3; ++p) {
            const QString s = p == 0 ? QString() : QString::number(p + 1);
            const int x = BlockStart[p];
            if (o.name == QStringLiteral("y_xh") + s)
                o.rect = QRect(x, 4, 200, 76);
            else if (o.name == QStringLiteral("y_xm") + s)
                o.rect = QRect(x + 209, 4, 502, 76);
            else if (o.name == QStringLiteral("y_xb") + s)
                o.rect = QRect(x + 716, 4, 70, 76);
        }
    }
    return b;
}

void showThirdPosition(dw::BandView &view, bool three)
{
    for (const char *name : {"y_xh3_t", "y_xh3", "y_xm3", "y_gzdwdm3", "y_dh3", "y_xb3"})
        view.setObjectVisible(QString::fromLatin1(name), three);
    view.setLineEnd(QStringLiteral("l_1"), three ? ThreePositionsEnd : TwoPositionsEnd);
    view.setObjectVisible(QStringLiteral("q_2"), !three);
    view.setObjectVisible(QStringLiteral("q_3"), three);
}

rpt::Report groupsReport(const dw::Grid &groups, const dw::BandLayout &bands, const QString &title)
{
    // The paper keeps the layout's own places for what the screen moved.
    dw::BandLayout paper = bands;
    const dw::BandLayout own = groupBands();
    for (dw::BandObject &o : paper.detail)
        for (const dw::BandObject &placed : own.detail)
            if (o.name == placed.name)
                o.rect = placed.rect;
    rpt::Report r = rpt::bandReport(groups, paper, title);
    // A phone stored in full-width digits prints in ASCII ones, as on every
    // other paper.
    for (const char *name : {"y_dh", "y_dh2", "y_dh3"})
        r.object(QString::fromLatin1(name)).withLookup(core::printedDigits);
    // A name as long as the register holds (16) takes two lines of its cell,
    // a unit of 50 three of its own; the lines below move down.
    rpt::growRowsToFit(r, {QStringLiteral("y_xm"), QStringLiteral("y_xm2"), QStringLiteral("y_xm3")});
    rpt::growRowsToFit(r, {QStringLiteral("y_gzdwdm"), QStringLiteral("y_gzdwdm2"), QStringLiteral("y_gzdwdm3")});
    return r;
}

} // namespace staffing
