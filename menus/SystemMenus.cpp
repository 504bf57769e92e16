// 系统管理 and 基础档案管理.
#include "menus/MenuParts.h"

#include "core/login/Passwords.h"

namespace menus {

// A separator is an item whose text is "-"; its command and window keep their defaults.
MenuItem separator(const char16_t *name)
{
    MenuItem item;
    item.name = QString::fromUtf16(name);
    item.text = QStringLiteral("-");
    return item;
}

// The common base of opens and submenu, which call it and then add their own field. The strings
// are copied into the item, so the arguments need not outlive the call.
MenuItem command(const char16_t *name, const char16_t *text, const char16_t *microhelp, Command command)
{
    MenuItem item;
    item.name = QString::fromUtf16(name);
    item.text = QString::fromUtf16(text);
    item.microhelp = QString::fromUtf16(microhelp);
    item.command = command;
    return item;
}

// The window is given by class name, which must match the name it is registered under: "w_dxqf"
// below is the one registerWindows adds.
MenuItem opens(const char16_t *name, const char16_t *text, const char16_t *microhelp, const char16_t *window)
{
    MenuItem item = command(name, text, microhelp, Command::OpenWindow);
    item.window = QString::fromUtf16(window);
    return item;
}

// The item itself does nothing (Command::None); it only holds its children, which are moved in and
// keep the order given.
MenuItem submenu(const char16_t *name, const char16_t *text, const char16_t *microhelp, std::vector<MenuItem> children)
{
    MenuItem item = command(name, text, microhelp, Command::None);
    item.children = std::move(children);
    return item;
}

namespace {

// Clearing, backup and restore; only the administrator's menu holds it.
MenuItem databaseMenu()
{
    // The entry that clears data stands apart from backup and restore, with a separator between
    // them.
    MenuItem clear = opens(u"m_清空数据库", u"清除数据库", u"删除数据库中的指定数据", u"w_csh");
    clear.menuImage = QStringLiteral("Clear!");
    MenuItem backup = opens(u"m_6", u"备份数据库",
                            u"以指定的文件名在数据库服务器端备份数据库(连接数据库的帐户为sa时，可以进行本操作)", u"w_bf");
    backup.menuImage = QStringLiteral("Copy!");
    MenuItem restore = opens(u"m_恢复数据库", u"恢复数据库",
                             u"使用数据库服务器端指定的备份文件恢复数据库(连接数据库的帐户为sa时，可以进行本操作)", u"w_hf");
    restore.menuImage = QStringLiteral("Update5!");
    return submenu(u"m_数据库", u"数据库管理", u"清空测试数据或备份、恢复数据库",
                   {clear, separator(u"m_9"), backup, restore});
}

// The Unit variant keeps the plain hint. For the others the default password is read from
// core::passwords, so the hint follows a change there.
MenuItem changePassword(SystemVariant variant)
{
    MenuItem item = opens(u"m_修改密码", u"修改密码", u"修改用户进入本系统的密码", u"w_xgmm");
    if (variant != SystemVariant::Unit)
        item.microhelp += QStringLiteral("，默认密码为“%1”").arg(core::passwords::defaultPassword());
    item.menuImage = QStringLiteral("Custom016!");
    item.toolbarPicture = QStringLiteral("tx\\mm.bmp");
    item.toolbarText = QStringLiteral("修改密码");
    // Written out again instead of copied from microhelp, which may have had the default password
    // added by now.
    item.tag = QStringLiteral("修改用户进入本系统的密码");
    return item;
}

MenuItem printerSetup()
{
    MenuItem item = command(u"m_设置打印机", u"设置打印机\tCtrl+P", u"选择打印机及纸张等属性", Command::PrinterSetup);
    // The shortcut is stated twice, as text after the tab and as a code, and the two must agree:
    // 336 is 256 (Ctrl) + 80 ('P').
    item.shortcut = 336;
    item.menuImage = QStringLiteral("Print!");
    return item;
}

MenuItem exitItem()
{
    MenuItem item = command(u"m_退出系统", u"退出系统\tAlt+F4", u"退出本系统", Command::CloseFrame);
    // 627 is 512 (Alt) + 115 (F4), matching the text after the tab.
    item.shortcut = 627;
    item.menuImage = QStringLiteral("exit!");
    item.toolbarPicture = QStringLiteral("exit!");
    item.toolbarText = QStringLiteral("退出系统");
    // The other toolbar items built here leave toolbarOrder at its default.
    item.toolbarOrder = 99;
    return item;
}

} // namespace

// Builds three layouts. Unit gets messaging, its own password, the printer and exit; Authority
// adds the organisation, its staff and the password reset; Administrator has all of that with the
// database menu in front.
MenuItem systemMenu(SystemVariant variant)
{
    const MenuItem sms = opens(u"m_短信群发管理", u"短信群发管理", u"", u"w_dxqf");
    if (variant == SystemVariant::Unit)
        return submenu(u"m_系统管理", u"系统管理(&S)", u"",
                       {sms, separator(u"m_5"), changePassword(variant), separator(u"m_2"), printerSetup(),
                        separator(u"m_0"), exitItem()});

    MenuItem reset = opens(u"m_密码初始化", u"密码初始化", u"", u"w_cshmm");
    // opens takes only fixed strings, so it gets an empty hint and the text with the current
    // default password is set afterwards.
    reset.microhelp = QStringLiteral("将下级考区或学校（单位）的密码初始化为“%1”").arg(core::passwords::defaultPassword());
    reset.menuImage = QStringLiteral("WinLogo!");
    std::vector<MenuItem> items;
    // The separator is added together with the database menu, so the Authority layout does not
    // begin with one.
    if (variant == SystemVariant::Administrator)
        items = {databaseMenu(), separator(u"m_12")};
    // The elements of a braced list are const, so the loop copies each into item and moves that
    // copy into the vector.
    for (MenuItem item : {opens(u"m_考试管理机构", u"考试管理机构信息", u"修改考试管理机构的代码、名称和电话", u"w_xskq"),
                          opens(u"m_业务科室或人员管理", u"业务科室(或人员)管理",
                                u"添加或修改考试管理机构中可以使用本系统的人员信息", u"w_xskq_gly"),
                          sms, separator(u"m_5"), changePassword(variant), reset, separator(u"m_2"), printerSetup(),
                          separator(u"m_0"), exitItem()})
        items.push_back(std::move(item));
    return submenu(u"m_系统管理", u"系统管理(&S)", u"", std::move(items));
}

// Takes no variant: makeTable puts this same menu into the table of every role.
MenuItem baseRecordsMenu()
{
    MenuItem codes = opens(u"m_代码管理", u"代码管理", u"管理民族、政治面貌、职称、工作岗位等的代码", u"w_jcsj");
    codes.menuImage = QStringLiteral("ComputeSum!");
    MenuItem staff = opens(u"m_1", u"工作人员管理", u"添加或修改各学校(单位)参与考试工作的人员基本信息", u"w_gzry");
    staff.menuImage = QStringLiteral("tx\\zy.ico");
    staff.toolbarPicture = QStringLiteral("tx\\zy.ico");
    staff.toolbarText = QStringLiteral("人员管理");
    // The tag repeats the hint, so this must come after opens has filled microhelp.
    staff.tag = staff.microhelp;
    MenuItem blacklist =
        opens(u"m_14", u"黑名单管理", u"记录因失职、渎职等情况被禁止参与教育考试工作的人员名单", u"w_hmd");
    blacklist.menuImage = QStringLiteral("Custom076!");
    return submenu(u"m_机构管理", u"基础档案管理(&R)", u"",
                   {codes, separator(u"m_22"),
                    opens(u"m_学校单位管理", u"学校(单位)管理", u"添加或修改学校(单位)的代码、负责人、联系电话等信息",
                          u"w_gzdw"),
                    staff, separator(u"m_13"), blacklist});
}

} // namespace menus
