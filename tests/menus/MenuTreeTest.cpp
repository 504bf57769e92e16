// The menu bar and toolbar each role sees, compared with the menus as they
// are meant to be: texts with access keys and shortcut labels, order,
// separators, what each item opens or does, shortcuts, toolbar buttons.
#include "FrameFixture.h"

#include "menus/FrameMenu.h"
#include "menus/MenuTable.h"
#include "menus/Pictures.h"

#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <functional>

using namespace menus;
using menustest::FrameTest;

namespace {

// Writes the built menu bar and toolbar out as plain text and compares them with expected texts
// for each role. dumpMenu walks the actions and asks commandWord what a plain item does, which it
// reads from properties stored on the action. The expected menus are joined from shared pieces, so
// an edit to one piece changes the expectation for each role that uses it. Two further tests read
// the menu tables directly and check item names and pictures without building a menu.
QString commandWord(const QAction *action)
{
    switch (static_cast<Command>(action->property("command").toInt())) {
    case Command::OpenWindow:
        return action->property("window").toString();
    case Command::PrinterSetup:
        return QStringLiteral("printer-setup");
    case Command::CloseFrame:
        return QStringLiteral("close-frame");
    case Command::TileSideBySide:
        return QStringLiteral("tile-side-by-side");
    case Command::TileStacked:
        return QStringLiteral("tile-stacked");
    case Command::Cascade:
        return QStringLiteral("cascade");
    case Command::CloseAll:
        return QStringLiteral("close-all");
    case Command::Help:
        return QStringLiteral("help");
    case Command::None:
        break;
    }
    return QStringLiteral("nothing");
}

// Appends one line for each action: "-" for a separator, "text >" for a submenu followed by its
// entries, and "text = word [shortcut]" for a plain item. It calls itself for submenus, adding two
// spaces of indent per level, so entries at depth 2 start with four.
void dumpMenu(const QList<QAction *> &actions, int depth, QStringList &lines)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    for (QAction *action : actions) {
        if (action->isSeparator()) {
            lines << indent + QLatin1Char('-');
            continue;
        }
        QString text = action->text();
        // The tab before a shortcut label becomes a backslash and a t, because the expected texts
        // are raw strings in which \t stands as those two characters.
        text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
        if (QMenu *sub = action->menu()) {
            lines << indent + text + QStringLiteral(" >");
            dumpMenu(sub->actions(), depth + 1, lines);
            continue;
        }
        QString line = indent + text + QStringLiteral(" = ") + commandWord(action);
        // The label inside the text and the shortcut that really works are separate things;
        // writing both lets the comparison catch an item that shows Ctrl+P but does not react to
        // it.
        if (!action->shortcut().isEmpty())
            line += QStringLiteral(" [%1]").arg(action->shortcut().toString());
        lines << line;
    }
}

QString dumpMenuBar(QMainWindow &frame)
{
    QStringList lines;
    dumpMenu(frame.menuBar()->actions(), 0, lines);
    return lines.join(QLatin1Char('\n'));
}

QString dumpToolBar(const QToolBar *bar)
{
    QStringList buttons;
    for (QAction *action : bar->actions())
        buttons << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return buttons.join(QLatin1Char(' '));
}

// The pieces the role menus share, as the menus are meant to show them.
const char *const authoritySystem = R"(  考试管理机构信息 = w_xskq
  业务科室(或人员)管理 = w_xskq_gly
  短信群发管理 = w_dxqf
  -
  修改密码 = w_xgmm
  密码初始化 = w_cshmm
  -
  设置打印机\tCtrl+P = printer-setup [Ctrl+P]
  -
  退出系统\tAlt+F4 = close-frame [Alt+F4]
)";

const char *const baseRecords = R"(基础档案管理(&R) >
  代码管理 = w_jcsj
  -
  学校(单位)管理 = w_gzdw
  工作人员管理 = w_gzry
  -
  黑名单管理 = w_hmd
)";

const char *const examManagement = R"(考试管理(&K) >
  管理考试任务 = w_ksjh
  设置考点和考场 = w_kcsz
  -
  选聘工作人员 >
    推荐工作人员 = w_ksry_tj
    随机选聘监考员 = w_sjxp
    -
    审核(导出)选聘人员名单 = w_ksry_sh
  调配工作人员 >
    随机调配监考员 = w_rydp_jk
    手工调配监考员 = w_sgdp_jk
    -
    调配其他工作人员 = w_rydp_fjk
    -
    打印工作证 = w_ksry_gzz_tq
    -
    公布人员调配结果 = w_gbap
  -
  考试实施 >
    打印人员去向表 = w_ryqx
    打印考点人员名册 = w_ryly
    打印监考员核对表 = w_jky_zp
    打印工作证 = w_ksry_gzz
    -
    人员替换和增减 = w_ksry_tz
    勾选参加抽签的监考员 = w_jky_gx
    -
    抽签定考场 = w_jky_cq
    -
    履职情况记载 = w_ksry_pj
    履职情况审核 = w_ksry_pjsh
)";

const char *const feesWithAfterTax = R"(劳务费管理(&M) >
  核算劳务费 = w_lwf_kd
  审核劳务费 = w_lwf_kq
  核算税后劳务费 = w_kgs
  发放税后劳务费 = w_lwf_sh
  -
  查询劳务费 = w_lwf_ck
  统计考试劳务费 = w_tjkslwf
  统计个人劳务费 = w_tjgrlwf
)";

// Has no heading of its own, because the roles put different entries between the 履职档案管理 heading
// and these lines.
const char *const archiveViews = R"(  查看人员去向表 = w_ryqx_gd
  查看考点人员名册 = w_ryly_gd
  查看抽签结果 = w_jky_ckcq
  查看履职档案 = w_da
  批量打印履职档案 = w_dyda
)";

// Must come last in each menu: it ends without a line break, as the joined dump does, while the
// other pieces end with one so that the next starts on a new line.
const char *const windowAndAbout = R"(窗口(&W) >
  水平排列 = tile-side-by-side
  垂直排列 = tile-stacked
  层叠排列 = cascade
  -
  关闭全部 = close-all
关于(&A) >
  系统帮助\tF1 = help [F1]
  关于本系统\tCtrl+A = w_about [Ctrl+A])";

QString administratorMenu()
{
    return QString::fromUtf8(R"(系统管理(&S) >
  数据库管理 >
    清除数据库 = w_csh
    -
    备份数据库 = w_bf
    恢复数据库 = w_hf
  -
)") + QString::fromUtf8(authoritySystem) + QString::fromUtf8(baseRecords) + QString::fromUtf8(examManagement) +
           QString::fromUtf8(feesWithAfterTax) + QString::fromUtf8(R"(履职档案管理(&D) >
  数据归档 = w_ksry_gd
  取消归档 = w_ksjh_qxgd
  -
)") + QString::fromUtf8(archiveViews) +
           QString::fromUtf8(windowAndAbout);
}

// With afterTax false, the fees menu lacks the two after-tax entries; the rest is the same for
// both values. The Authority role uses false and Finance uses true.
QString authorityMenu(bool afterTax)
{
    return QString::fromUtf8("系统管理(&S) >\n") + QString::fromUtf8(authoritySystem) + QString::fromUtf8(baseRecords) +
           QString::fromUtf8(examManagement) +
           (afterTax ? QString::fromUtf8(feesWithAfterTax) : QString::fromUtf8(R"(劳务费管理(&M) >
  核算劳务费 = w_lwf_kd
  审核劳务费 = w_lwf_kq
  -
  查询劳务费 = w_lwf_ck
  统计考试劳务费 = w_tjkslwf
  统计个人劳务费 = w_tjgrlwf
)")) + QString::fromUtf8(R"(履职档案管理(&D) >
  数据归档 = w_ksry_gd
  -
)") + QString::fromUtf8(archiveViews) +
           QString::fromUtf8(windowAndAbout);
}

// The exam entries stand directly under their heading here, without the three submenus, so the
// shared examManagement piece cannot be used.
QString unitMenu()
{
    return QString::fromUtf8(R"(系统管理(&S) >
  短信群发管理 = w_dxqf
  -
  修改密码 = w_xgmm
  -
  设置打印机\tCtrl+P = printer-setup [Ctrl+P]
  -
  退出系统\tAlt+F4 = close-frame [Alt+F4]
)") + QString::fromUtf8(baseRecords) +
           QString::fromUtf8(R"(考试管理(&K) >
  推荐工作人员 = w_ksry_tj
  随机选聘监考员 = w_sjxp
  -
  打印人员去向表 = w_ryqx
  打印考点人员名册 = w_ryly
  打印监考员核对表 = w_jky_zp
  打印工作证 = w_ksry_gzz
  -
  勾选参加抽签的监考员 = w_jky_gx
  抽签定考场 = w_jky_cq
  -
  履职情况记载 = w_ksry_pj
劳务费管理(&M) >
  核算劳务费 = w_lwf_kd
  -
  查询劳务费 = w_lwf_ck
  统计个人劳务费 = w_tjgrlwf
履职档案管理(&D) >
)") + QString::fromUtf8(archiveViews) +
           QString::fromUtf8(windowAndAbout);
}

// Spacing matters: dumpToolBar joins the buttons with single spaces and writes a separator as "|".
const QString authorityToolBar =
    QStringLiteral("修改密码 人员管理 | 考试任务 考点考场 | 审核名单 随机调配 公布名单 | 现场抽签 履职记载 | 系统帮助 退出系统");

// The menu is held as a function so that a lambda can fix the afterTax argument of authorityMenu
// and fit beside the functions that take none.
struct RoleCase {
    Role role;
    const char *menuName;
    std::function<QString()> menu;
    QString toolBar;
};

} // namespace

TEST_F(FrameTest, EachRoleSeesExactlyItsMenuBarAndToolbar)
{
    const RoleCase cases[] = {
        {Role::Administrator, "m_ruvo", administratorMenu, authorityToolBar},
        {Role::Authority, "m_ruvo_kq", [] { return authorityMenu(false); }, authorityToolBar},
        {Role::Finance, "m_ruvo_cw", [] { return authorityMenu(true); }, authorityToolBar},
        {Role::Unit, "m_ruvo_kd", unitMenu,
         QStringLiteral("修改密码 人员管理 | 现场抽签 履职记载 | 系统帮助 退出系统")},
    };
    for (const RoleCase &c : cases) {
        SCOPED_TRACE(c.menuName);
        // Builds by menu name, where most tests here pass a Role, so the lookup from name to menu
        // is checked as well. Each pass replaces the menu of the pass before on the same frame.
        FrameMenu *menu = buildMenu(QString::fromLatin1(c.menuName), &frame, area);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->name(), QString::fromLatin1(c.menuName));
        // Compared as std::string because GoogleTest prints a line-by-line difference for those,
        // which makes one wrong entry easy to find.
        EXPECT_EQ(dumpMenuBar(frame).toStdString(), c.menu().toStdString());
        EXPECT_EQ(dumpToolBar(menu->toolBar()).toStdString(), c.toolBar.toStdString());
    }
}

TEST_F(FrameTest, BuildingAgainReplacesTheMenuAndToolbar)
{
    buildMenu(Role::Administrator, &frame, area);
    buildMenu(Role::Unit, &frame, area);
    // Both menus have seven top-level entries, so adding to the old ones instead of replacing them
    // would give 14.
    EXPECT_EQ(frame.menuBar()->actions().size(), 7);
    EXPECT_EQ(frame.findChildren<QToolBar *>().size(), 1);
    // No event loop runs between the two builds, so the old menu must be gone at once; one merely
    // marked with deleteLater would still be found.
    EXPECT_EQ(frame.findChildren<FrameMenu *>().size(), 1);
    // m_null has no menu to build, and the caller gets a null pointer.
    EXPECT_EQ(buildMenu(QStringLiteral("m_null"), &frame, area), nullptr);
}

TEST_F(FrameTest, ItemNamesAreUniqueWithinEachMenu)
{
    for (Role role : {Role::Administrator, Role::Authority, Role::Finance, Role::Unit}) {
        // Starts empty for each role, since the same name may well occur in several menus. Within
        // one menu it must be unique, because items are looked up by name.
        QSet<QString> seen;
        // A std::function rather than a plain lambda, so that it can call itself for the children.
        std::function<void(const std::vector<MenuItem> &)> walk = [&](const std::vector<MenuItem> &items) {
            for (const MenuItem &item : items) {
                EXPECT_FALSE(seen.contains(item.name)) << qPrintable(menuName(role)) << ' ' << qPrintable(item.name);
                seen.insert(item.name);
                walk(item.children);
            }
        };
        walk(roleMenuTable(role).entries);
    }
}

TEST_F(FrameTest, ToolbarButtonsChooseTheirItems)
{
    FrameMenu *menu = buildMenu(Role::Administrator, &frame, area);
    registerSheet(QStringLiteral("w_gzry"), QStringLiteral("工作人员管理"));
    // The button says 人员管理 while its menu item says 工作人员管理, so the button is found by its own text
    // and judged by the window that opens.
    for (QAction *button : menu->toolBar()->actions())
        if (button->text() == QStringLiteral("人员管理"))
            button->trigger();
    EXPECT_EQ(openTitles(), QStringList{QStringLiteral("工作人员管理")});
    EXPECT_EQ(created.value(QStringLiteral("w_gzry")), 1);
}

TEST(MenuPictureTest, EveryPictureNamedInTheMenusIsThere)
{
    for (Role role : {Role::Administrator, Role::Authority, Role::Finance, Role::Unit}) {
        std::function<void(const std::vector<MenuItem> &)> walk = [&](const std::vector<MenuItem> &items) {
            for (const MenuItem &item : items) {
                // An item may name a picture for the menu, one for the toolbar, both or neither;
                // an empty name means no picture and is skipped.
                for (const QString &picture : {item.menuImage, item.toolbarPicture}) {
                    if (!picture.isEmpty()) {
                        EXPECT_FALSE(menuPicture(picture).isNull()) << qPrintable(picture);
                    }
                }
                walk(item.children);
            }
        };
        walk(roleMenuTable(role).entries);
    }
}
