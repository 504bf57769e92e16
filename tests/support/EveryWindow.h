#pragma once
// Every window of every role's menu, over names, numbers and phones as long
// as their columns hold: the data, the roles' logins, the lists a window
// offers first, the loop that opens each window in turn and the buttons a
// user could press in it, for the tests and pictures that go through all of
// them (a test program using it links the client's windows and menus).
#include "app/ClientWindows.h"
#include "core/AppState.h"
#include "core/controls/uo_picbutton.h"
#include "core/registry/WindowRegistry.h"
#include "menus/RoleMenus.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/Progress.h"
#include "platform/report/PrintService.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/TestDb.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>

namespace everywindow {

inline void collect(const std::vector<menus::MenuItem> &items, QStringList &out)
{
    for (const menus::MenuItem &item : items) {
        if (item.command == menus::Command::OpenWindow && !out.contains(item.window))
            out << item.window;
        collect(item.children, out);
    }
}

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Names at the limits of their columns: 16-character people with a
// character beyond the basic plane, 50-character units, 20-digit phones.
inline void fill(testsupport::ScratchDb &db)
{
    const QString unit2 = QStringLiteral("湖南省长沙市岳麓区湖南大学附属中学梅溪湖实验学校𠀀初中部暨国际部教育教学研究中心办公室四五");
    const QString phone(20, u'8');
    db.exec(QStringLiteral("INSERT INTO t_dwlx (dwlxdm, dwlx) VALUES ('1', ?), ('2', '小学')"), {testsupport::LongestUnitType});
    db.exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, lxdh, ms, kd, zt, gzdw_password) VALUES "
                           "('430102001', ?, '1', ?, '1', '1', '1', 'PW1'), ('430102002', ?, '1', ?, '1', '1', '1', 'PW2'), "
                           "('430102003', '实验小学', '2', '333', '0', '0', '1', 'PW3')"),
            {testsupport::LongestUnit, phone, unit2, phone});
    db.exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '考点主考巡视员𠀀二组')"));
    db.exec(QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc, kq_lxdh) VALUES ('430102', ?, ?)"),
            {QStringLiteral("湖南省长沙市开福区招生考试院𠀀考务科室"), phone});
    db.exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw) VALUES ('00', '系统管理员', '1', '0'), "
                           "('01', '普通高校招生考试处𠀀', '1', '1')"));
    db.exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES ('01', ?, '102000000001')"),
            {QStringLiteral("中国建设银行股份有限公司湖南省分行长沙市芙蓉区五一大道支行营业部第一分理处𠀀二三")});
    db.exec(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, kksj, cc, sq, dm, gd, kgs) VALUES (1, ?, ?, 3, '1', '00', '0', '0')"),
            {QStringLiteral("2026年普通高等学校招生全国统一考试湖南考区暨高中学业水平合格性考试𠀀"),
             QDateTime(QDate(2026, 12, 28), QTime(0, 0))});
    db.exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3) VALUES "
                           "(1, '430102001', 3, 1, 998, 998, 998), (1, '430102002', 3, 1, 12, 11, 10)"));
    db.exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2, rs_l, rs_n) VALUES (1, '430102002', '430102001', 2, 1)"));
    const QString names[] = {QStringLiteral("阿卜杜热合曼·买买提明·艾𠀀力"), QStringLiteral("欧阳𪚥明月欧阳明月欧阳明月欧阳明"),
                             QStringLiteral("司马相如司马相如司马相如司马相如"), QStringLiteral("诸葛孔明诸葛孔明诸葛孔明诸葛孔𠀀")};
    for (int i = 0; i < 12; ++i) {
        const QString unit = i % 2 ? QStringLiteral("430102002") : QStringLiteral("430102001");
        db.exec(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz, khh_xh, khh, yhzh) "
                               "VALUES (?, ?, '43010219650101123X', ?, ?, '1', '01', '02', '1', ?, '01', ?, ?)"),
                {names[i % 4], i % 3 ? QStringLiteral("1") : QStringLiteral("2"), unit, phone,
                 QStringLiteral("长期担任监考员𠀀熟悉考务工作流程认真负责多次被评为优秀考试工作人员一二三四五六七八九十"),
                 QStringLiteral("长沙市芙蓉区五一大道支行营业部第一分理处𠀀二三四五六七八九十一二三四五六七"),
                 QStringLiteral("6227001234567890123")});
        const qint64 xh = db.sqlca().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).value_or(QVariant()).toLongLong();
        db.exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm, fz, y_e_s) VALUES (1, ?, '01', ?, ?, ?, ?)"),
                {xh, i < 9 ? QStringLiteral("1") : QStringLiteral("0"), i < 9 ? QVariant(QStringLiteral("430102001")) : QVariant(),
                 i < 9 ? i / 3 + 1 : 0, i < 9 ? i % 3 + 1 : 0});
        if (i < 9)
            db.exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, kc1, kc2, kc3, lwf, kk, "
                                   "sflwf, lwfsh, bz, pjdm, sh) VALUES (1, ?, '430102001', '01', ?, ?, '0', ?, 999, 0, "
                                   "9999999.99, 999999.99, 9999999.99, '1', ?, '1', '1')"),
                    {xh, i / 3 + 1, i % 3 + 1, i / 3 + 1,
                     QStringLiteral("考试期间表现突出𠀀")});
        if (i == 11)
            db.exec(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, ?)"),
                    {xh, QStringLiteral("在二〇二六年普通高等学校招生全国统一考试中组织考生集体作弊并泄露试题答案𠀀经查属实记入黑名单")});
    }
    ASSERT_TRUE(db.commit());
}

inline void login(menus::Role role)
{
    core::AppState &a = core::app();
    a.reset();
    a.yh_lx = role == menus::Role::Unit ? 2 : 1;
    a.cz_bh = role == menus::Role::Unit        ? QStringLiteral("430102001")
              : role == menus::Role::Administrator ? QStringLiteral("00")
                                                   : QStringLiteral("01");
    a.cz_xm = role == menus::Role::Unit ? testsupport::LongestUnit : QStringLiteral("普通高校招生考试处𠀀");
    a.yh_lx_cw = role == menus::Role::Finance ? 1 : 0;
}

// Each list of the window chooses its first entry, as the operator would,
// so that the window shows the rows of the exam and site.
// (A choice may close the window: the rest is left.)
inline void chooseFirstEntries(const QPointer<QWidget> &window)
{
    for (int pass = 0; pass < 2 && window; ++pass) {
        // (A choice may replace other lists: each is held by a guarded
        // pointer before the first is chosen.)
        QList<QPointer<QComboBox>> lists;
        for (QComboBox *list : window->findChildren<QComboBox *>())
            lists << list;
        for (const QPointer<QComboBox> &list : std::as_const(lists)) {
            if (!window)
                return;
            if (!list || !list->isVisible() || !list->isEnabled() || list->count() == 0 || list->currentIndex() >= 0 ||
                qobject_cast<QAbstractItemView *>(list->parentWidget()->parentWidget()))
                continue;
            list->setCurrentIndex(0);
            emit list->activated(0);
            settle();
        }
    }
}

// A test over every window, on either engine: the client's windows
// registered, a scratch database holding the data of fill(), and the scripted
// stand-ins of message boxes, file dialogs, progress and printers.
class EveryWindowTest : public ::testing::TestWithParam<db::Engine> {
protected:
    static void SetUpTestSuite() { app::registerClientWindows(); }
    void SetUp() override
    {
        m_db = std::make_unique<testsupport::ScratchDb>(GetParam());
        fill(*m_db);
    }
    testsupport::ScratchDb &db() { return *m_db; }

    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;
    platform::ScriptedProgress progress;
    rpt::ScriptedPrinting printing;

private:
    std::unique_ptr<testsupport::ScratchDb> m_db;
};

// Opens every window of every role's menu in turn, each anew, the sheets in
// a sheet area of the frame on a 1366×768 screen at `scale` (see
// SheetArea), and runs `visit` on each that opens; `visit` may close it.
// What the window and its presses left open is closed before the next.
using Visit = std::function<void(const QString &name, menus::Role role, QPointer<QWidget> &window,
                                 testsupport::SheetArea &area)>;
inline void forEachWindow(const Visit &visit, double scale = 1.0)
{
    core::WindowRegistry &registry = core::WindowRegistry::instance();
    for (menus::Role role : menus::allRoles) {
        login(role);
        QStringList windows;
        collect(menus::roleMenuTable(role).entries, windows);
        testsupport::SheetArea area(scale);
        registry.setMdiArea(&area.area());
        for (const QString &name : std::as_const(windows)) {
            QPointer<QWidget> window = registry.open(name);
            settle();
            if (!window)
                continue;
            visit(name, role, window, area);
            if (window)
                window->close();
            settle();
            area.area().closeAllSubWindows();
            settle();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != area.area().window() && top->windowType() != Qt::Desktop)
                    top->close();
            settle();
        }
        registry.setMdiArea(nullptr);
    }
}

// The buttons of `window` a user could press now, by their path of names
// (a button inside a grid's editor is not the window's).
inline QList<QWidget *> pressable(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool button = qobject_cast<QAbstractButton *>(w) || qobject_cast<core::uo_picbutton *>(w);
        if (!button || !w->isVisibleTo(window) || !w->isEnabled() || w->objectName().isEmpty())
            continue;
        if (qobject_cast<core::uo_picbutton *>(w->parentWidget()))
            continue; // the picture button's own parts
        out << w;
    }
    return out;
}

inline void press(QWidget *button)
{
    if (auto *picture = qobject_cast<core::uo_picbutton *>(button))
        picture->click();
    else if (auto *plain = qobject_cast<QAbstractButton *>(button))
        plain->click();
    settle();
}

// A dialog or menu that a press opens is shut as soon as it shows, as a user
// pressing 取消 or Esc would: no press waits for a person. `seen`, when set,
// looks at each such window first, as it shows.
class ShutWhatOpens : public QObject {
public:
    ShutWhatOpens() { qApp->installEventFilter(this); }
    ~ShutWhatOpens() override { qApp->removeEventFilter(this); }
    QPointer<QWidget> keep;
    bool active = false; // while a button's press runs
    std::function<void(QWidget *shown)> seen;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!active || event->type() != QEvent::Show)
            return false;
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || widget == keep || !widget->isWindow())
            return false;
        QPointer<QWidget> shown(widget);
        const auto look = [this, shown] {
            if (shown && seen)
                seen(shown);
        };
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            QMetaObject::invokeMethod(dialog, [look, dialog] { look(); dialog->reject(); }, Qt::QueuedConnection);
        else if (qobject_cast<QMenu *>(widget) || widget->windowModality() != Qt::NonModal)
            QMetaObject::invokeMethod(widget, [look, widget] { look(); widget->close(); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(widget, look, Qt::QueuedConnection);
        return false;
    }
};

// Presses each button `window` offers right after it opened, once each, in
// turn: the window is opened again when a press closed it, and what a press
// opens is shut (see ShutWhatOpens). `before` runs before each press,
// `after` after it, each with the button's name. Returns the presses made.
inline int pressEachButton(const QString &name, QPointer<QWidget> &window, ShutWhatOpens &shut,
                           const std::function<void(const QString &button)> &before,
                           const std::function<void(const QString &button)> &after)
{
    shut.keep = window;
    QStringList names;
    if (!window)
        return 0;
    for (QWidget *b : pressable(window))
        names << b->objectName();
    int pressed = 0;
    for (const QString &button : std::as_const(names)) {
        if (!window) {
            window = core::WindowRegistry::instance().open(name);
            settle();
            shut.keep = window;
            if (!window)
                break;
        }
        QWidget *b = window->findChild<QWidget *>(button);
        if (!b || !b->isVisibleTo(window) || !b->isEnabled())
            continue;
        before(button);
        shut.active = true;
        press(b);
        shut.active = false;
        ++pressed;
        after(button);
    }
    return pressed;
}

} // namespace everywindow
