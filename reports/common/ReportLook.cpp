/*
 * Supplies the stripe expression, page bands and code-backed columns that the report layouts and
 * grids have in common. A layout calls pageBands on a new ReportDef and then adds its own groups
 * and detail. The exam line in the header reads the column ks_id, so the grid behind such a layout
 * must have one.
 */
#include "reports/common/ReportLook.h"

#include "core/dddw/DropDowns.h"

namespace reports {

const QString Stripes = QStringLiteral("if(mod(getrow(),2)=1, get_dhbj() , get_shbj())");

void pageBands(rpt::ReportDef &d, const QString &title, int width)
{
    const rpt::Font big{QStringLiteral("Tahoma"), 24, 700};
    d.header.height = 290;
    d.header.text(QStringLiteral("t_bt"), title, 0, 16, width, 150).withFont(big).center();
    // The exam name in brackets that stand beside it however long it is.
    d.header.column(QStringLiteral("ks_id"), 0, 190, width, 76).center().around(QStringLiteral("("), QStringLiteral(")"));
    d.footer.height = 100;
    d.footer.compute(QStringLiteral("date_1"),
                     QStringLiteral("'打印时间:' + string(today(),'yyyy-mm-dd') + ' ' + string(now(),'hh:mm:ss')"), 0,
                     12, 1500, 76);
    // The box starts 1090 units before the right edge and its text is right-aligned: for a width
    // of 3390 it runs from 2300 to 3390.
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第' + page() + '页,共 ' + pageCount() + '页'"),
                     width - 1090, 12, 1090, 76)
        .right();
}

std::vector<dw::CodeEntry> sexCodes()
{
    // The shown text comes first, the stored code second.
    return {{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}};
}

dw::ColumnDef unitColumn(const QString &name, const QString &header)
{
    return dw::text(name, 9).header(header).dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"),
                                                     QStringLiteral("gzdwmc"));
}

dw::ColumnDef examColumn(const QString &name, const QString &header)
{
    return dw::number(name).header(header).dropDown(core::dddw::d_ksjh_lb(), QStringLiteral("ks_id"),
                                                    QStringLiteral("ksmc"));
}

} // namespace reports
