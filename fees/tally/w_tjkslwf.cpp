#include "fees/tally/w_tjkslwf.h"

#include "fees/common/Rights.h"

#include "core/base/GridPrint.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace fees {

using core::app;

namespace {

const QString Money = QStringLiteral("#,##0;[RED]($#,##0)");
const QString NoTitleYet = QStringLiteral("XX年考试劳务费统计表");
// The report keeps the order of its exams.
const QString Order = QStringLiteral("ks_id A");
const QString TallyColumns = QStringLiteral(
    "SELECT t_ksry.ks_id, t_ksjh.ksmc, t_ksjh.kksj, count(t_ksry.xh) AS rs, SUM(t_ksry.lwf) AS lwf, "
    "SUM(t_ksry.kk) AS kk, SUM(t_ksry.sflwf) AS swlwf FROM t_ksry INNER JOIN t_ksjh ON t_ksry.ks_id = t_ksjh.ks_id");
const QString TallyGroups =
    QStringLiteral(" GROUP BY t_ksry.ks_id, t_ksjh.ksmc, t_ksjh.kksj ORDER BY t_ksry.ks_id");

} // namespace

dw::GridDef d_lwf_kstj()
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_kstj");
    d.select = TallyColumns + TallyGroups;
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("\n编号")).align(Qt::AlignCenter).readOnly(),
        dw::text(QStringLiteral("ksmc"), 40).header(QStringLiteral("\n考试名称")).readOnly(),
        dw::dateTime(QStringLiteral("kksj")).header(QStringLiteral("\n开考日期")).displayFormat(QStringLiteral("yyyy-mm-dd"))
            .widthPx(100)
            .align(Qt::AlignCenter).readOnly(),
        dw::number(QStringLiteral("rs")).header(QStringLiteral("工作人员\n(人)")).displayFormat(QStringLiteral("###0"))
            .align(right).readOnly(),
        dw::number(QStringLiteral("lwf")).header(QStringLiteral("应发劳务费\n(元)")).displayFormat(Money).align(right)
            .readOnly(),
        // Sums of two-place amounts, shown in whole yuan.
        dw::decimal(QStringLiteral("kk"), 2).header(QStringLiteral("扣餐费\n(元)")).displayFormat(Money).align(right)
            .readOnly(),
        dw::decimal(QStringLiteral("swlwf"), 2).header(QStringLiteral("实发劳务费\n(元)")).displayFormat(Money)
            .align(right).readOnly(),
    };
    d.summary = {
        dw::summary(QStringLiteral("zje_t"), QString()).under(QStringLiteral("ks_id")).label(QStringLiteral("合    计")),
        dw::summary(QStringLiteral("compute_4"), QStringLiteral("sum(rs for all)")).under(QStringLiteral("rs"))
            .displayFormat(QStringLiteral("###0")),
        dw::summary(QStringLiteral("compute_1"), QStringLiteral("sum(lwf for all)")).under(QStringLiteral("lwf"))
            .displayFormat(Money),
        dw::summary(QStringLiteral("compute_2"), QStringLiteral("sum(kk for all)")).under(QStringLiteral("kk"))
            .displayFormat(Money),
        dw::summary(QStringLiteral("compute_3"), QStringLiteral("sum(swlwf for all)")).under(QStringLiteral("swlwf"))
            .displayFormat(Money),
    };
    return d;
}

QString yearTallySelect(const db::Dialect &dialect, bool ownDepartment)
{
    return TallyColumns + QStringLiteral(" WHERE ") + dialect.yearOf(QStringLiteral("t_ksjh.kksj"))
           + QStringLiteral(" = ?") + (ownDepartment ? QStringLiteral(" AND t_ksjh.dm = ?") : QString()) + TallyGroups;
}

std::optional<QStringList> tallyYears(db::Sqlca &sqlca, const std::optional<QString> &department)
{
    const QString year = sqlca.dialect().yearOf(QStringLiteral("kksj"));
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT DISTINCT ") + year + QStringLiteral(" AS nd FROM t_ksjh WHERE kksj IS NOT NULL")
                                   + (department ? QStringLiteral(" AND dm = ?") : QString())
                                   + QStringLiteral(" ORDER BY nd"),
                               department ? db::Params{*department} : db::Params{});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QStringList out;
    while (rows.next())
        if (!rows.isNull(0))
            out << QString::number(rows.value(0).toLongLong());
    return out;
}

w_tjkslwf::w_tjkslwf(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("统计考试劳务费"));
    setDataObject(d_lwf_kstj());
    dw_1->setTitle(QStringLiteral("劳务费统计表"));
    dw_1->setTitleVisible(true);
    grid()->setReadOnly(true);

    st_5 = core::makeLabel(this, QStringLiteral("st_5"), QStringLiteral("年度："), QStringLiteral("宋体"), 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择统计的年度"), 8);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出劳务费统计表"), QStringLiteral("StepOut!"));
    cb_5->tiptext = QStringLiteral("打印劳务费统计表");
    bt1_t = new QLabel(NoTitleYet, this);
    bt1_t->setObjectName(QStringLiteral("bt1_t"));
    QFont title(QStringLiteral("Tahoma"), 22);
    title.setBold(true);
    bt1_t->setFont(title);
    bt1_t->setAlignment(Qt::AlignCenter);

    // The report is printed under its own title.
    disconnect(cb_5, &core::uo_picbutton::clicked, this, nullptr);
    connect(cb_5, &core::uo_picbutton::clicked, this, &w_tjkslwf::print);

    windowLayout()->removeWidget(dw_1);
    windowLayout()->removeItem(buttonRow());
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4}) {
        buttonRow()->removeWidget(b);
        b->setVisible(false);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(st_5);
    top->addWidget(ddlb_1);
    top->addStretch(1);
    for (QWidget *b : {static_cast<QWidget *>(cb_5), static_cast<QWidget *>(uo_1), static_cast<QWidget *>(cb_6)}) {
        buttonRow()->removeWidget(b);
        top->addWidget(b);
    }
    windowLayout()->addLayout(top);
    windowLayout()->addWidget(bt1_t);
    windowLayout()->addWidget(dw_1, 1);

    QWidget *order[] = {ddlb_1, cb_5, uo_1, cb_6, dw_1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(ddlb_1, &QComboBox::activated, this, &w_tjkslwf::chooseYear);
    connect(uo_1, &core::uo_picbutton::clicked, this, [this] { grid()->saveAs(this); });
}

std::optional<QString> w_tjkslwf::department() const
{
    if (app().cz_bh == QLatin1String("00") || app().yh_lx_cw == 1)
        return std::nullopt;
    return app().cz_bh;
}

void w_tjkslwf::open()
{
    if (!mayTallyFees(app())) {
        platform::messageBox(app().sys_ts, QStringLiteral("只有考试管理机构的用户才能统计考试劳务费！"),
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        setEnabled(false);
        QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
        return;
    }
    ddlb_1->clear();
    const auto years = tallyYears(grid()->sqlca(), department());
    if (!years) {
        grid()->sqlca().showError(this);
        QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
        return;
    }
    ddlb_1->addItems(*years);
    ddlb_1->setCurrentIndex(-1);
    set_x_g(0);
}

void w_tjkslwf::chooseYear()
{
    const QString year = ddlb_1->currentText();
    const std::optional<QString> own = department();
    db::Params args{year.toInt()};
    if (own)
        args << *own;
    grid()->setFilter(QString());
    grid()->setSelect(yearTallySelect(grid()->sqlca().dialect(), own.has_value()), args);
    grid()->retrieve();
    bt1_t->setText(year + QStringLiteral("年考试劳务费统计表"));
}

void w_tjkslwf::dw_1_clicked(int, const QString &)
{
    // The report's headings sort nothing: its exams stay in their order.
    if (grid()->sortText() != Order) {
        grid()->setSort(Order);
        grid()->sort();
    }
}

void w_tjkslwf::print()
{
    core::printGrid(*grid(), bt1_t->text(), this);
}

} // namespace fees
