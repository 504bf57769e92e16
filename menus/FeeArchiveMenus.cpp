// 劳务费管理 and 履职档案管理.
#include "menus/MenuParts.h"

namespace menus {

namespace {

// The query items keep their help text in their tag as well.
MenuItem query(const char16_t *name, const char16_t *text, const char16_t *microhelp, const char16_t *window)
{
    MenuItem item = opens(name, text, microhelp, window);
    item.tag = item.microhelp;
    return item;
}

// The guard neither hides nor disables the item: runCommand tests it when the item is chosen, so a
// refused item still shows in the menu.
MenuItem guarded(MenuItem item, Guard guard)
{
    item.guard = guard;
    return item;
}

} // namespace

// Unit gets four entries, Authority six and AfterTax eight, separators included. The shared items
// are built once and copied into the list that the variant needs.
MenuItem feeMenu(FeeVariant variant)
{
    const MenuItem compute = opens(u"m_核算劳务费", u"核算劳务费",
                                   u"考点核算（或查询）每位考试工作人员的劳务费(考试管理机构已审核的劳务费不允许修改)",
                                   u"w_lwf_kd");
    const MenuItem queryFees = query(u"m_24", u"查询劳务费", u"查看各次考试发放的劳务费明细", u"w_lwf_ck");
    const MenuItem perPerson = query(u"m_统计个人劳务费", u"统计个人劳务费", u"分年度统计选定人员的劳务费", u"w_tjgrlwf");

    // The children start empty and each path below fills them; FrameMenu::addItems would take an
    // item without children for a plain command.
    MenuItem menu = submenu(u"m_考试劳务费管理", u"劳务费管理(&M)", u"核算考试工作人员劳务费，导出带银行账号的发放表", {});
    if (variant == FeeVariant::Unit) {
        menu.children = {compute, separator(u"m_23"), queryFees, perPerson};
        return menu;
    }
    menu.children = {compute, opens(u"m_审核劳务费", u"审核劳务费",
                                    u"考区或发布考试的学校(单位)审核劳务费，导出或打印带银行账号的劳务费发放明细表",
                                    u"w_lwf_kq")};
    // These two have to be appended before the loop below adds the separator and the queries, or
    // they would land under the query items.
    if (variant == FeeVariant::AfterTax) {
        menu.children.push_back(guarded(opens(u"m_发放税后劳务费", u"核算税后劳务费",
                                              u"考区按月汇总核算劳务费总额和税费，按税后金额制作劳务费发放名册", u"w_kgs"),
                                        Guard::AfterTax));
        menu.children.push_back(guarded(opens(u"m_发放税后劳务费0", u"发放税后劳务费",
                                              u"打印税后劳务费发放名册，导出税后劳务费数据，交银行代发", u"w_lwf_sh"),
                                        Guard::AfterTax));
    }
    for (MenuItem item : {separator(u"m_23"), queryFees,
                          query(u"m_查询个人劳务费", u"统计考试劳务费", u"统计指定年度各项考试的劳务费", u"w_tjkslwf"),
                          perPerson})
        menu.children.push_back(std::move(item));
    return menu;
}

// Administrator gets eight entries, Authority seven and Unit just the five views.
MenuItem archiveMenu(ArchiveVariant variant)
{
    MenuItem menu = submenu(u"m_文档管理", u"履职档案管理(&D)", u"", {});
    // A reference to the list inside menu, so each push fills the item that is returned.
    auto &items = menu.children;
    if (variant != ArchiveVariant::Unit) {
        items.push_back(opens(u"m_历史数据归档", u"数据归档", u"将已经审核通过的履职情况归档，归档后的数据无法更改！",
                              u"w_ksry_gd"));
        if (variant == ArchiveVariant::Administrator)
            items.push_back(guarded(
                opens(u"m_取消归档", u"取消归档", u"取消考试项目的归档状态，允许修改相关数据", u"w_ksjh_qxgd"),
                Guard::CancelArchive));
        // The line closes the archiving items. Unit has none above the views, so it gets no
        // separator either.
        items.push_back(separator(u"m_29"));
    }
    for (MenuItem item :
         {opens(u"m_查看人员去向表", u"查看人员去向表", u"查看某项考试中各学校(单位)人员在哪个考点工作", u"w_ryqx_gd"),
          opens(u"m_查看工作人员表", u"查看考点人员名册", u"查看某项考试中各考点工作人员名册", u"w_ryly_gd"),
          opens(u"m_8", u"查看抽签结果", u"查看考试实施期间监考员每场监考的考场号", u"w_jky_ckcq"),
          opens(u"m_查看历史文档", u"查看履职档案", u"查看工作人员参与考试工作的履职档案", u"w_da"),
          opens(u"m_批量打印履职档案", u"批量打印履职档案", u"批量打印工作人员参与考试工作的履职档案", u"w_dyda")})
        items.push_back(std::move(item));
    return menu;
}

} // namespace menus
