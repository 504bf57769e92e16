// 考试管理: the authority's menu with its three submenus, and the flat menu of
// units and sites.
#include "menus/MenuParts.h"

namespace menus {

namespace {

// The item is taken by value, so the caller's copy stays unchanged and the result can go straight
// into a submenu list. A non-empty toolbar picture is what makes FrameMenu give the item a button.
// The order value is left as it came.
MenuItem withButton(MenuItem item, const char *picture, const char16_t *text, bool space = false)
{
    item.toolbarPicture = QString::fromLatin1(picture);
    item.toolbarText = QString::fromUtf16(text);
    item.toolbarSpace = space;
    return item;
}

MenuItem recommend()
{
    return opens(u"m_tj", u"推荐工作人员",
                 u"推荐所属的工作人员参与指定的考试工作，或者修改被推荐人员的推荐岗位(只能为上级或自己发布的考试推荐人员)",
                 u"w_ksry_tj");
}

MenuItem randomRecruit()
{
    return opens(u"m_随机选聘工作人员", u"随机选聘监考员", u"在指定的学校(单位)内随机选聘监考员", u"w_sjxp");
}

MenuItem recruitmentMenu()
{
    MenuItem audit = withButton(opens(u"m_sh", u"审核(导出)选聘人员名单",
                                      u"审核或导出学校(单位)推荐或随机选聘的工作人员名单", u"w_ksry_sh"),
                                "custom038!", u"审核名单", true);
    // withButton fills only the toolbar fields; the picture beside the label is a separate field
    // and has to be set on its own.
    audit.menuImage = QStringLiteral("inkpicture!");
    return submenu(u"m_选聘", u"选聘工作人员", u"为某项考试选聘主考、副主考、监考员等工作人员",
                   {recommend(), randomRecruit(), separator(u"m_fg"), audit});
}

// Buttons with equal order values follow the order of this list, since FrameMenu collects them
// while it walks the items: 随机调配 comes before 公布名单.
MenuItem allocationMenu()
{
    return submenu(
        u"m_调配工作人员", u"调配工作人员", u"将选聘的工作人员分配到各个考点",
        {
            withButton(opens(u"m_随机调配监考员", u"随机调配监考员",
                             u"将审核合格的监考员按分配的名额或任意随机的方式调配到考点", u"w_rydp_jk"),
                       "custom059!", u"随机调配"),
            opens(u"m_18", u"手工调配监考员", u"手工将审核合格的监考员分配到各个考点，并分组", u"w_sgdp_jk"),
            separator(u"m_27"),
            opens(u"m_19", u"调配其他工作人员", u"将审核合格的考试工作人员(监考员除外)分配到各个考点", u"w_rydp_fjk"),
            separator(u"m_26"),
            opens(u"m_打印工作证0", u"打印工作证", u"未公布调配结果前，提前打印工作证", u"w_ksry_gzz_tq"),
            separator(u"m_4"),
            withButton(opens(u"m_发布调配方案", u"公布人员调配结果",
                             u"公布后学校(单位)或考点可以查询人员的具体安排情况", u"w_gbap"),
                       "custom023!", u"公布名单"),
        });
}

// The four printing items, shared by the exam-conduct submenu and the flat menu.
std::vector<MenuItem> printingItems()
{
    // Each call builds a new vector, so a caller may append to its list without changing the other
    // menu.
    return {opens(u"m_30", u"打印人员去向表", u"学校(单位)打印推荐人员调配到各考点的去向表", u"w_ryqx"),
            opens(u"m_31", u"打印考点人员名册", u"打印或导出考点工作人员名册", u"w_ryly"),
            opens(u"m_打印监考员核对表", u"打印监考员核对表", u"打印带照片的监考员核对表", u"w_jky_zp"),
            opens(u"m_打印工作证", u"打印工作证", u"打印带照片的考试工作人员工作证牌", u"w_ksry_gzz")};
}

MenuItem tickDraw()
{
    return opens(u"m_勾选参与抽签的监考员", u"勾选参加抽签的监考员",
                 u"用于自考、教师资格考试等各场考场数量不同时，勾选每场参加抽签的监考员组(系统可以根据参加监考的场数计算监考员的劳务费)",
                 u"w_jky_gx");
}

MenuItem draw()
{
    return withButton(opens(u"m_抽签定考场", u"抽签定考场", u"随机确定或查看每组监考员监考的考场", u"w_jky_cq"),
                      "userobject!", u"现场抽签", true);
}

MenuItem performance()
{
    return withButton(opens(u"m_履职情况记载", u"履职情况记载", u"记载考试工作人员履职情况，并对履职情况进行评价",
                            u"w_ksry_pj"),
                      "inkedit!", u"履职记载");
}

MenuItem conductMenu()
{
    // The four printing items come first and the loop adds eight entries behind them, which makes
    // twelve, three of them separators.
    std::vector<MenuItem> items = printingItems();
    // An initializer list hands out const elements, so the loop variable is a copy; only that copy
    // can be moved into the vector.
    for (MenuItem item :
         {separator(u"m_3"),
          opens(u"m_换人", u"人员替换和增减",
                u"考试期间，替换因疾病、履职不力等原因不能继续履职的人员或增加、删除工作人员", u"w_ksry_tz"),
          tickDraw(), separator(u"m_10"), draw(), separator(u"m_28"), performance(),
          opens(u"m_25", u"履职情况审核", u"考区或发布考试的学校(单位)审核考试工作人员履职情况和评价结果",
                u"w_ksry_pjsh")})
        items.push_back(std::move(item));
    // FrameMenu emits the empty help text like any other, so highlighting this submenu sends out
    // an empty help line.
    return submenu(u"m_考试实施", u"考试实施", u"", std::move(items));
}

} // namespace

MenuItem examMenu()
{
    MenuItem plans = withButton(opens(u"m_考试计划管理", u"管理考试任务",
                                      u"添加或修改考试计划(考试名称、开考时间、考场数等)", u"w_ksjh"),
                                "arrangeicons!", u"考试任务", true);
    plans.menuImage = QStringLiteral("arrangeicons!");
    MenuItem sites = withButton(opens(u"m_7", u"设置考点和考场",
                                      u"设置考点和每场考试的考场数、监考员数(每场有多少个考场，每个考场几名监考员)",
                                      u"w_kcsz"),
                                "arrangetables!", u"考点考场");
    sites.menuImage = QStringLiteral("arrangetables!");
    // Walked depth first, this tree yields seven toolbar buttons in this order: 考试任务, 考点考场, 审核名单,
    // 随机调配, 公布名单, 现场抽签, 履职记载.
    return submenu(u"m_考试管理", u"考试管理(&K)", u"",
                   {plans, sites, separator(u"m_11"), recruitmentMenu(), allocationMenu(), separator(u"m_16"),
                    conductMenu()});
}

// Puts the shared items on one level instead of in submenus. The menu keeps the name that examMenu
// uses, so FrameMenu::action finds the exam menu by the same name in either form.
MenuItem unitExamMenu()
{
    std::vector<MenuItem> items{recommend(), randomRecruit(), separator(u"m_16")};
    for (MenuItem item : printingItems())
        items.push_back(std::move(item));
    // The three entries at the start, the four printing items and these five make twelve. The
    // separator names match those in conductMenu where the same lines appear.
    for (MenuItem item : {separator(u"m_3"), tickDraw(), draw(), separator(u"m_28"), performance()})
        items.push_back(std::move(item));
    return submenu(u"m_考试管理", u"考试管理(&K)", u"", std::move(items));
}

} // namespace menus
