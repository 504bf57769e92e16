// The working-window base, through a sample working window over the staff
// register: its grid, the six record buttons, the unsaved-changes flag and
// guard, the refresh question, header sorting, the keys, the menu of the role,
// and the find and sort dialogs opened from it.
#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/base/SheetMenu.h"
#include "core/base/w_base.h"
#include "core/base/w_base_logic.h"
#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "core/dddw/DropDowns.h"
#include "core/dialogs/w_px.h"
#include "platform/MessageService.h"
#include "core/base/IdleConnection.h"
#include "platform/grid/GridModel.h"
#include "platform/report/PrintService.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QSqlQuery>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace core;

namespace {

dw::GridDef d_sample_gzry()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_sample_gzry");
    d.title = QStringLiteral("工作人员");
    d.select = QStringLiteral("SELECT xh, xm, xbdm, gzdwdm, sfzh, cjks, kpgw1, kpgw2, ms, bz, khh_xh, khh, yhzh, jtdh "
                              "FROM t_gzry ORDER BY xh");
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).key().identity().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).updatable(),
        dw::text(QStringLiteral("xbdm"), 1)
            .header(QStringLiteral("性别"))
            .dropDown(dddw::d_xb_lb(), QStringLiteral("xbdm"), QStringLiteral("dmsm"))
            .updatable(),
        dw::text(QStringLiteral("gzdwdm"), 9)
            .header(QStringLiteral("工作单位"))
            .dropDown(dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"))
            .updatable(),
        dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("身份证号")).updatable(),
        dw::text(QStringLiteral("cjks"), 1).updatable(),
        dw::text(QStringLiteral("kpgw1"), 2).updatable(),
        dw::text(QStringLiteral("kpgw2"), 2).updatable(),
        dw::text(QStringLiteral("ms"), 1).updatable(),
        dw::text(QStringLiteral("bz"), 50).updatable(),
        dw::text(QStringLiteral("khh_xh"), 2).updatable(),
        dw::text(QStringLiteral("khh"), 40).updatable(),
        dw::text(QStringLiteral("yhzh"), 19).updatable(),
        dw::text(QStringLiteral("jtdh"), 20).updatable(),
    };
    d.update = {QStringLiteral("t_gzry"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// A working window as the registers build them: the grid of the staff, a find
// and a sort button, and extensions that record what they saw.
class w_sample : public w_base {
public:
    explicit w_sample(const QString &title = QStringLiteral("工作人员"))
    {
        setWindowTitle(title);
        setDataObject(d_sample_gzry());
        cb_7 = new uo_picbutton(this);
        cb_7->setObjectName(QStringLiteral("cb_7"));
        cb_7->buttontext = QStringLiteral("查找(&F)");
        cb_8 = new uo_picbutton(this);
        cb_8->setObjectName(QStringLiteral("cb_8"));
        cb_8->buttontext = QStringLiteral("排序(&O)");
        buttonRow()->insertWidget(4, cb_7);
        buttonRow()->insertWidget(5, cb_8);
        connect(cb_7, &uo_picbutton::clicked, this, [this] {
            w_cz::openModal(this);
            if (app().sx_cg == 1) {
                grid()->setFilter(app().sx_tj);
                grid()->filter();
            }
        });
        connect(cb_8, &uo_picbutton::clicked, this, [this] {
            if (const auto criteria = w_px::ask(QStringLiteral("d_gzry_px"), this)) {
                grid()->setSort(*criteria);
                grid()->sort();
            }
        });
    }

    uo_picbutton *cb_7;
    uo_picbutton *cb_8;
    QStringList events;
    int refuseItem = 0;
    std::optional<SheetMenu> menuAtOpen;

protected:
    void open() override
    {
        menuAtOpen = menuOf(this);
        events << QStringLiteral("open");
        grid()->retrieve();
    }
    void cb_1_clicked() override { events << QStringLiteral("add x_g=%1").arg(x_g()); }
    void cb_2_clicked() override { events << QStringLiteral("save x_g=%1").arg(x_g()); }
    void cb_3_clicked() override { events << QStringLiteral("delete x_g=%1").arg(x_g()); }
    void cb_4_clicked(int result) override { events << QStringLiteral("refresh %1 x_g=%2").arg(result).arg(x_g()); }
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override
    {
        events << QStringLiteral("itemchanged %1 %2 %3 x_g=%4").arg(row).arg(column, data).arg(x_g());
        return refuseItem;
    }
    void dw_1_clicked(int row, const QString &object) override
    {
        events << QStringLiteral("clicked %1 %2").arg(row).arg(object);
    }
};

// Acts on the modal dialog once it is open (the handler that opens it is
// still running).
template <class Dialog> void whenOpen(std::function<void(Dialog *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto *dlg = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dlg);
        }
    });
    poll->start();
}

} // namespace

class WBaseTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        app().reset();
        app().yh_lx = 1;
        app().cz_bh = QStringLiteral("00");
        // The operator's account, which every save reads again.
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt) VALUES ('00', '系统管理员', '1')"));
        db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('510100001', '第一中学', '2'), "
                                 "('510100002', '第二中学', '2')"));
        addPerson(QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("510100001"));
        addPerson(QStringLiteral("李四"), QStringLiteral("2"), QStringLiteral("510100002"));
        addPerson(QStringLiteral("王五"), QStringLiteral("1"), QStringLiteral("510100002"));
        ASSERT_TRUE(db().commit());
        area.resize(1200, 800);
        area.show();
        QApplication::setActiveWindow(&area);
    }
    void TearDown() override
    {
        for (QMdiSubWindow *sub : area.subWindowList()) {
            if (auto *w = qobject_cast<w_base *>(sub->widget()))
                w->set_x_g(0);
            delete sub;
        }
        app().reset();
        DbTest::TearDown();
    }
    void addPerson(const QString &xm, const QString &xbdm, const QString &gzdwdm)
    {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, gzdwdm, cjks) VALUES (?, ?, ?, '1')"),
                  {xm, xbdm, gzdwdm});
    }
    w_sample *openSheet(const QString &title = QStringLiteral("工作人员"))
    {
        auto *w = new w_sample(title);
        w->setAttribute(Qt::WA_DeleteOnClose);
        core::openSheet(&area, w);
        return w;
    }
    static void press(uo_picbutton *b)
    {
        b->click();
        QCoreApplication::processEvents(); // the posted clicked
    }
    qint64 staffCount() { return db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toLongLong(); }
    QStringList names(w_base *w)
    {
        QStringList out;
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            out << w->grid()->itemText(r, u"xm");
        return out;
    }

    QMdiArea area;
    platform::ScriptedMessages messages;
};

TEST_P(WBaseTest, OpensAsSheetWithGridButtonsAndRoleMenu)
{
    w_sample *w = openSheet();
    EXPECT_EQ(w->events, QStringList{QStringLiteral("open")});
    EXPECT_EQ(w->menuAtOpen, SheetMenu::m_ruvo);
    EXPECT_EQ(w->grid()->rowCount(), 3);
    EXPECT_EQ(w->dw_1->title(), QStringLiteral("工作人员"));
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"gzdwdm")), QStringLiteral("第一中学"));
    EXPECT_EQ(w->x_g(), 0);

    struct Expect {
        const char *name, *text, *tip, *icon;
        bool enabled;
    };
    const Expect buttons[] = {
        {"cb_1", "添加(&I)", "添加一条新记录", "tx\\add.jpg", true},
        {"cb_2", "保存(&S)", "保存修改的记录", "tx\\save.jpg", false},
        {"cb_3", "删除(&D)", "删除选中的记录", "tx\\del.jpg", true},
        {"cb_4", "刷新(&R)", "放弃修改，重新读取记录信息", "tx\\refresh.jpg", true},
        {"cb_5", "打印(&P)", "打印报表", "tx\\print.jpg", true},
        {"cb_6", "关闭(&E)", "关闭本窗口", "tx\\exit.jpg", true},
    };
    for (const Expect &e : buttons) {
        auto *b = w->findChild<uo_picbutton *>(QString::fromLatin1(e.name));
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b->pb_1()->text(), QString::fromUtf8(e.text)) << e.name;
        EXPECT_EQ(b->pb_1()->toolTip(), QString::fromUtf8(e.tip)) << e.name;
        EXPECT_EQ(b->moveout_iconname, QString::fromUtf8(e.icon)) << e.name;
        EXPECT_TRUE(b->p_1()->isVisible()) << e.name;
        EXPECT_TRUE(b->movein_bold) << e.name;
        EXPECT_EQ(b->isEnabled(), e.enabled) << e.name;
    }
    EXPECT_TRUE(w->cb_6->cancel);

    // The three dialog windows carry the empty menu whatever the role.
    app().yh_lx = 2;
    w_sample *clear = openSheet(QStringLiteral("清除数据库"));
    EXPECT_EQ(clear->menuAtOpen, SheetMenu::m_null);
    w_sample *unit = openSheet(QStringLiteral("清除数据库 "));
    EXPECT_EQ(unit->menuAtOpen, SheetMenu::m_ruvo_kd);
}

TEST_P(WBaseTest, SaveFlagTransitions)
{
    w_sample *w = openSheet();
    // Add twice, then save: one update, one commit, one notice.
    press(w->cb_1);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->cb_2->isEnabled());
    EXPECT_EQ(w->grid()->currentRow(), 4);
    EXPECT_EQ(w->grid()->currentColumn(), 0);
    press(w->cb_1);
    w->grid()->setItem(4, u"xm", QVariant(QStringLiteral("新甲")));
    w->grid()->setItem(5, u"xm", QVariant(QStringLiteral("新乙")));
    press(w->cb_2);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_EQ(staffCount(), 5);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->title, app().sys_ts);
    EXPECT_EQ(messages.last()->text, QStringLiteral("保存成功!"));
    EXPECT_EQ(w->events.mid(1), (QStringList{QStringLiteral("add x_g=1"), QStringLiteral("add x_g=1"),
                                             QStringLiteral("save x_g=0")}));

    // Save with x_g 0 does nothing, even with the button enabled by a descendant.
    w->cb_2->setEnabled(true);
    messages.clear();
    press(w->cb_2);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(w->cb_2->isEnabled());

    // A typed value marks the window modified before it reaches the buffer.
    w->set_x_g(0);
    ASSERT_TRUE(w->grid()->setText(1, w->grid()->columnIndex(u"xm"), QStringLiteral("张三丰")));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->cb_2->isEnabled());
    EXPECT_EQ(w->events.back(), QStringLiteral("itemchanged 1 xm 张三丰 x_g=1"));
    // An extension that refuses the value: the flag is set all the same.
    w->set_x_g(0);
    w->refuseItem = 1;
    EXPECT_FALSE(w->grid()->setText(2, w->grid()->columnIndex(u"xm"), QStringLiteral("不要")));
    EXPECT_EQ(w->grid()->itemText(2, u"xm"), QStringLiteral("李四"));
    EXPECT_EQ(w->x_g(), 1);
}

TEST_P(WBaseTest, FailedSaveKeepsChangesAndCanBeRepeated)
{
    w_sample *w = openSheet();
    ASSERT_TRUE(w->grid()->setText(1, w->grid()->columnIndex(u"xm"), QStringLiteral("张三丰")));
    // Someone else changes the row meanwhile: the update finds it changed.
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '张三二' WHERE xm = '张三'"));
    ASSERT_TRUE(db().commit());
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->cb_2->isEnabled());
    EXPECT_FALSE(sqlca().inTransaction());
    for (const auto &m : messages.shown())
        EXPECT_NE(m.text, QStringLiteral("保存成功!"));
    EXPECT_EQ(w->grid()->itemText(1, u"xm"), QStringLiteral("张三丰"));
    EXPECT_EQ(w->events.back(), QStringLiteral("save x_g=1"));
}

// Work outside the protocol left a transaction open on the connection (here
// begun by a statement of its own, with a row written in it): the next
// action of the window ends it, stores nothing of it, and tells the user;
// the connection is idle again and the window's own save is stored.
TEST_P(WBaseTest, ATransactionLeftOpenIsRolledBackAfterTheActionAndTheUserTold)
{
    w_sample *w = openSheet();
    const char *statements[] = {"BEGIN", "INSERT INTO t_gzry (xm, xbdm, gzdwdm, cjks) VALUES ('留下', '1', '510100001', '1')"};
    QSqlQuery raw(sqlca().database());
    for (const char *sql : statements)
        ASSERT_TRUE(raw.exec(QString::fromUtf8(sql))) << sql;
    ASSERT_TRUE(sqlca().engineInTransaction());
    messages.clear();
    press(w->cb_4);
    ASSERT_TRUE(messages.last());
    EXPECT_EQ(messages.last()->text, core::TransactionLeftOpenText);
    EXPECT_FALSE(sqlca().engineInTransaction());
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(staffCount(), 3);
    // Nothing is left to end: the next action says nothing of it.
    ASSERT_TRUE(w->grid()->setText(1, w->grid()->columnIndex(u"xm"), QStringLiteral("张三丰")));
    messages.clear();
    press(w->cb_2);
    ASSERT_TRUE(messages.last());
    EXPECT_EQ(messages.last()->text, QStringLiteral("保存成功!"));
    EXPECT_FALSE(sqlca().engineInTransaction());
    db::Sqlca reader(QStringLiteral("reader"));
    ASSERT_TRUE(reader.connect(db().settings()));
    EXPECT_EQ(reader.scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm = '张三丰'")).value_or(0).toInt(), 1);
    reader.disconnect();
}

TEST_P(WBaseTest, DeleteAndRefreshQuestion)
{
    w_sample *w = openSheet();
    w->grid()->setRow(2);
    press(w->cb_3);
    EXPECT_EQ(w->grid()->rowCount(), 2);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(staffCount(), 3); // nothing written before the save

    // No: the row stays removed.
    messages.answerNo();
    press(w->cb_4);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"));
    EXPECT_EQ(messages.last()->title, app().sys_ts);
    EXPECT_EQ(messages.last()->icon, platform::Icon::Question);
    EXPECT_EQ(messages.last()->buttons, platform::Buttons::YesNo);
    EXPECT_EQ(w->grid()->rowCount(), 2);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(w->events.back(), QStringLiteral("refresh 1 x_g=1"));

    // Yes: the row is back and the save button off.
    messages.answerYes();
    press(w->cb_4);
    EXPECT_EQ(w->grid()->rowCount(), 3);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_EQ(w->events.back(), QStringLiteral("refresh 0 x_g=0"));

    // With nothing unsaved a refresh re-reads without asking.
    addPerson(QStringLiteral("赵六"), QStringLiteral("2"), QStringLiteral("510100001"));
    ASSERT_TRUE(db().commit());
    messages.clear();
    press(w->cb_4);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(w->grid()->rowCount(), 4);

    // Delete without a current row does nothing.
    w->grid()->reset();
    press(w->cb_3);
    EXPECT_EQ(w->x_g(), 0);
}

TEST_P(WBaseTest, CloseGuard)
{
    // Unsaved changes, answered No: the sheet stays with its changes.
    w_sample *w = openSheet();
    QPointer<w_sample> alive = w;
    press(w->cb_3);
    messages.answerNo();
    press(w->cb_6);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("数据没有保存，真的要退出本窗口吗？"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::Question);
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->cb_2->isEnabled());
    EXPECT_EQ(w->grid()->rowCount(), 2);

    // The caption's close box asks the same; Yes closes without writing.
    messages.answerYes();
    area.subWindowList().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(staffCount(), 3);

    // Nothing unsaved (0, or any value but 1): no question.
    for (int flag : {0, 2}) {
        messages.clear();
        w_sample *other = openSheet();
        QPointer<w_sample> guard = other;
        other->set_x_g(flag);
        press(other->cb_6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()) << flag;
        EXPECT_TRUE(messages.shown().empty()) << flag;
    }
}

// A value still being typed in a cell when the window goes reaches neither
// the grid nor the window's checks, and nothing asks about it: the same
// whether the window is closed (its caption's close box) or destroyed.
TEST_P(WBaseTest, AValueBeingTypedGoesWithTheWindow)
{
    for (const bool byClose : {true, false}) {
        messages.clear();
        w_sample *w = openSheet();
        QPointer<w_sample> alive = w;
        QStringList seen;
        w->grid()->itemChanged = [&seen, inner = w->grid()->itemChanged](int row, const QString &column,
                                                                          const QString &data) {
            seen << data;
            return inner(row, column, data);
        };
        const QModelIndex cell = w->dw_1->model()->index(0, w->grid()->columnIndex(u"xm"));
        w->dw_1->table()->setCurrentIndex(cell);
        if (!w->dw_1->openEditor())
            w->dw_1->table()->edit(cell);
        auto *line = qobject_cast<QLineEdit *>(w->dw_1->openEditor());
        ASSERT_NE(line, nullptr) << byClose;
        line->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(line->hasFocus()) << byClose;
        line->setText(QStringLiteral("打了一半"));
        if (byClose)
            area.subWindowList().first()->close();
        else
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(alive.isNull()) << byClose;
        EXPECT_TRUE(seen.isEmpty()) << byClose << " " << seen.join(u',').toStdString();
        EXPECT_TRUE(messages.shown().empty()) << byClose;
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm = '打了一半'")).toLongLong(), 0);
}

TEST_P(WBaseTest, HeaderClickSortsAndTurnsRound)
{
    w_sample *w = openSheet();
    dw::Grid *g = w->grid();
    QHeaderView *header = w->dw_1->table()->horizontalHeader();
    const int xmSection = g->columnIndex(u"xm");
    auto clickHeader = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickHeader(xmSection);
    EXPECT_EQ(g->sortText(), QStringLiteral("xm A"));
    clickHeader(xmSection);
    EXPECT_EQ(g->sortText(), QStringLiteral("xm D"));
    EXPECT_EQ(names(w).first(), QStringLiteral("王五"));
    clickHeader(xmSection);
    EXPECT_EQ(g->sortText(), QStringLiteral("xm A"));
    EXPECT_EQ(w->events.back(), QStringLiteral("clicked 0 xm_t"));

    // The toggle as a table, the criteria read back from the grid at each click.
    struct Case {
        const char *before, *clicked, *after;
    };
    const Case cases[] = {
        {"xm D", "xh_t", "xh A"},       // another column: ascending by it alone
        {"xm A,xh D", "xh_t", "xh A"},  // two criteria: ascending by the clicked one alone
        {"", "xm_t", "xm A"},           // no criteria: ascending
        {"xm d", "xm_t", "xm A"},       // the sort dialog's lower case reads back in capitals
        {"xm A", "xm_T", "xm A"},       // not a header object: nothing
        {"xm A", "xm", "xm A"},         // a cell: nothing
        {"xm A", "", "xm A"},           // empty space: nothing
    };
    for (const Case &c : cases) {
        g->setSort(QString::fromLatin1(c.before));
        g->sort();
        emit w->dw_1->clicked(0, QString::fromLatin1(c.clicked));
        EXPECT_EQ(g->sortText(), QString::fromLatin1(c.after)) << c.before << " + " << c.clicked;
    }
    EXPECT_EQ(toggledSort(QStringLiteral("bz_t"), QStringLiteral("bz A")), QStringLiteral("bz D"));
    EXPECT_EQ(toggledSort(QStringLiteral("bz_t"), QStringLiteral("bz D")), QStringLiteral("bz A"));
    EXPECT_TRUE(toggledSort(QStringLiteral("bz"), QStringLiteral("bz A")).isNull());

    // A click on a row changes nothing.
    g->setSort(QStringLiteral("xm A"));
    g->sort();
    const QStringList before = names(w);
    QTableView *table = w->dw_1->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 1)).center());
    EXPECT_EQ(names(w), before);
    EXPECT_EQ(g->sortText(), QStringLiteral("xm A"));
}

TEST_P(WBaseTest, EnterAndArrowsMoveTheFocus)
{
    // In a sheet that shows its controls whole, and in one so small that
    // they scroll: the arrows stay the window's.
    for (const QSize size : {QSize(1200, 800), QSize(320, 200)}) {
        SCOPED_TRACE(size.width());
        area.resize(size);
        w_sample *w = openSheet();
        ASSERT_NE(core::sheetPage(w), nullptr);
        EXPECT_EQ(core::sheetPage(w)->width() > w->width(), size.width() < 1000);
        w->cb_1->setFocus();
        ASSERT_TRUE(w->cb_1->pb_1()->hasFocus());
        QTest::keyClick(w->cb_1->pb_1(), Qt::Key_Return);
        EXPECT_TRUE(w->cb_3->pb_1()->hasFocus());
        QTest::keyClick(w->cb_3->pb_1(), Qt::Key_Down);
        EXPECT_TRUE(w->cb_4->pb_1()->hasFocus());
        QTest::keyClick(w->cb_4->pb_1(), Qt::Key_Up);
        EXPECT_TRUE(w->cb_3->pb_1()->hasFocus());
        QTest::keyClick(w->cb_3->pb_1(), Qt::Key_Up);
        EXPECT_TRUE(w->cb_1->pb_1()->hasFocus());
        // Other keys do nothing special.
        QTest::keyClick(w->cb_1->pb_1(), Qt::Key_Right);
        QTest::keyClick(w->cb_1->pb_1(), Qt::Key_PageDown);
        EXPECT_TRUE(w->cb_1->pb_1()->hasFocus());
        // Enter pressed nothing: no row was added.
        QCoreApplication::processEvents();
        EXPECT_EQ(w->grid()->rowCount(), 3);
        // Escape presses the close button.
        QPointer<w_sample> alive = w;
        QTest::keyClick(w->cb_1->pb_1(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }
}

TEST_P(WBaseTest, FindAndSortDialogsFilterAndOrderTheGrid)
{
    w_sample *w = openSheet();
    // The find dialog: name contains 王.
    whenOpen<w_cz>([](w_cz *dlg) {
        dlg->sle_1->setText(QStringLiteral("王"));
        dlg->uo_1->click();
    });
    press(w->cb_7);
    EXPECT_EQ(app().sx_cg, 1);
    EXPECT_EQ(names(w), QStringList{QStringLiteral("王五")});
    EXPECT_EQ(w->grid()->filteredCount(), 2);

    // Cancelled: the grid stays as it was.
    whenOpen<w_cz>([](w_cz *dlg) { dlg->uo_2->click(); });
    press(w->cb_7);
    EXPECT_EQ(app().sx_cg, 0);
    EXPECT_EQ(w->grid()->rowCount(), 1);

    // Show everyone again, then the sort dialog: name descending.
    w->grid()->setFilter(QString());
    w->grid()->filter();
    whenOpen<w_px>([](w_px *dlg) {
        const int xm = dlg->ddlb_1->findText(QStringLiteral("姓名"), Qt::MatchContains);
        EXPECT_GE(xm, 0);
        dlg->ddlb_1->setCurrentIndex(xm);
        dlg->ddlb_3->setCurrentIndex(1); // descending
        dlg->uo_1->click();
    });
    press(w->cb_8);
    EXPECT_EQ(w->grid()->sortText(), QStringLiteral("xm D"));
    EXPECT_EQ(names(w).first(), QStringLiteral("王五"));
    // The header toggle carries on from the dialog's order.
    emit w->dw_1->clicked(0, QStringLiteral("xm_t"));
    EXPECT_EQ(w->grid()->sortText(), QStringLiteral("xm A"));
}

TEST_P(WBaseTest, PrintButtonPrintsTheGrid)
{
    rpt::ScriptedPrinting printing;
    w_sample *w = openSheet();
    press(w->cb_5);
    ASSERT_EQ(printing.jobs().size(), 1u);
    EXPECT_TRUE(printing.jobs()[0].finished);
    EXPECT_GE(printing.jobs()[0].pages, 1);
}

RUVO_DB_TEST_SUITE(WBaseTest);
