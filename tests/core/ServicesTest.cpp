// The service classes: bits and numbers, sizes, the timer service, the menu
// text helper and the colour chooser.
#include "TimerListener.h"
#include "core/services/n_cst_menu.h"
#include "core/services/n_cst_numerical.h"
#include "core/services/n_cst_tmgsingle.h"
#include "core/services/n_tmg.h"
#include "core/services/nvo_choosecolor.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace core;
using Long = n_cst_numerical::Long;
using Int = n_cst_numerical::Int;

// ---------------------------------------------------------------- bits

TEST(Numerical, SingleBits)
{
    // Bit positions run from 1 at the low end to 32, the sign bit. That is why 2147483647 has
    // every bit but 32, and -2 every bit but 1. A null number has no bit set.
    const n_cst_numerical n;
    EXPECT_TRUE(n.of_getbit(Long(-1), 1));
    EXPECT_TRUE(n.of_getbit(Long(-1), 32));
    EXPECT_FALSE(n.of_getbit(Long(2147483647), 32));
    EXPECT_FALSE(n.of_getbit(Long(-2), 1));
    EXPECT_FALSE(n.of_getbit(std::nullopt, 5));
    EXPECT_FALSE(n.of_getbit(Long(-1), 0)); // out of range: false, no stop

    // Bit 32 alone is the lowest long, -2147483648. It is written as a subtraction because
    // 2147483648 does not fit an int literal before the minus is applied. Setting a bit that is
    // already set changes nothing: 5 is binary 101, so bit 1 leaves it at 5, while 4 becomes 5.
    EXPECT_EQ(n.of_setbit(Long(0), 32), Long(-2147483647 - 1));
    EXPECT_EQ(n.of_clearbit(Long(-1), 32), Long(2147483647));
    EXPECT_EQ(n.of_flipbit(Long(-2147483647 - 1), 32), Long(0));
    EXPECT_EQ(n.of_setbit(Long(5), 1), Long(5));
    EXPECT_EQ(n.of_setbit(Long(4), 1), Long(5));

    // An Int has 16 bits, so bit 16 is its sign and turns 0 into -32768. Positions 17 and 20 lie
    // beyond it and return the value unchanged, although a Long would accept them.
    EXPECT_EQ(n.of_setbit(Int(0), 16), Int(-32768));
    EXPECT_EQ(n.of_setbit(Int(5), 20), Int(5));
    EXPECT_EQ(n.of_clearbit(Int(-1), 17), Int(-1));
    EXPECT_EQ(n.of_flipbit(Int(-1), 1), Int(-2));

    // Null stays null instead of turning into a number with one bit set. A position past the end,
    // such as 40, hands the value back as it came.
    EXPECT_EQ(n.of_setbit(Long(), 3), Long());
    EXPECT_EQ(n.of_clearbit(Int(), 3), Int());
    EXPECT_EQ(n.of_flipbit(Long(), 3), Long());
    EXPECT_EQ(n.of_setbit(Long(7), 40), Long(7));
}

TEST(Numerical, WholeValues)
{
    const n_cst_numerical n;
    // Here null counts as 0 rather than passing through as it does in the single-bit methods, so
    // its complement is -1, and OR or XOR with 7 gives 7.
    EXPECT_EQ(n.of_bitwisenot(Long(0)), -1);
    EXPECT_EQ(n.of_bitwisenot(Int(0)), -1);
    EXPECT_EQ(n.of_bitwisenot(Long()), -1);
    EXPECT_EQ(n.of_bitwiseand(Long(), Long(7)), 0);
    EXPECT_EQ(n.of_bitwiseor(Long(), Long(7)), 7);
    EXPECT_EQ(n.of_bitwisexor(Long(), Long(7)), 7);
    EXPECT_EQ(n.of_bitwisexor(Long(5), Long(3)), 6);
    EXPECT_EQ(n.of_bitwiseand(Int(-1), Int(255)), 255);
    // This is the usual flag test: 8192 is one of the sixteen bits in 65535 and comes back whole,
    // while 4096 is a different single bit and leaves 0.
    EXPECT_EQ(n.of_bitwiseand(Long(65535), Long(8192)), 8192);
    EXPECT_EQ(n.of_bitwiseand(Long(4096), Long(8192)), 0);

    using U = std::optional<quint32>;
    // The values 3, 5 and 6 share bits, so a true OR gives 7 where adding them would give 14. The
    // list 1, 2, 4 alone could not tell the two apart.
    EXPECT_EQ(n.of_bitwiseor(QList<U>{1, 2, 4}), 7u);
    EXPECT_EQ(n.of_bitwiseor(QList<U>{3, 5, 6}), 7u);
    EXPECT_EQ(n.of_bitwiseor(QList<U>{4294967295u, 0}), 4294967295u);
    // A list of fewer than two entries yields 4294967295. The line before shows the same number as
    // a genuine result, so a caller has to check the list length and not the return value.
    EXPECT_EQ(n.of_bitwiseor(QList<U>{5}), 4294967295u);
    EXPECT_EQ(n.of_bitwiseor(QList<U>{}), 4294967295u);
    EXPECT_EQ(n.of_bitwiseor(QList<U>{U(), 6}), 6u);
}

TEST(Numerical, BinaryTexts)
{
    const n_cst_numerical n;
    // The text runs from the low bit to the high bit, the reverse of the usual notation: -2 starts
    // with its one clear bit, followed by 31 ones. The text for 5 begins 101 either way round, so
    // only the position of its zeros shows the direction.
    EXPECT_EQ(n.of_binary(Long(0)), QString(32, QLatin1Char('0')));
    EXPECT_EQ(n.of_binary(Long(-2)), QLatin1Char('0') + QString(31, QLatin1Char('1')));
    EXPECT_EQ(n.of_binary(Long(5)), QStringLiteral("101") + QString(29, QLatin1Char('0')));
    EXPECT_TRUE(n.of_binary(Long()).isNull());

    // Empty and null texts differ: the empty one is the number 0, the null one gives a null
    // number.
    EXPECT_EQ(n.of_decimal(QStringLiteral("")), Long(0));
    EXPECT_EQ(n.of_decimal(QString()), Long());
    // A text shorter than 32 characters is filled up with its last character, which therefore acts
    // as the sign. "10" is 1 followed by zeros, so 1; "01" has only the lowest bit clear, so -2;
    // "101" lacks only the bit worth 2, so -3. A positive 5 needs the closing zero of "1010".
    EXPECT_EQ(n.of_decimal(QStringLiteral("1")), Long(-1));
    EXPECT_EQ(n.of_decimal(QStringLiteral("10")), Long(1));
    EXPECT_EQ(n.of_decimal(QStringLiteral("01")), Long(-2));
    EXPECT_EQ(n.of_decimal(QStringLiteral("101")), Long(-3));
    EXPECT_EQ(n.of_decimal(QStringLiteral("1010")), Long(5));
    // Only the first 32 characters count. They spell 5 with a zero in the sign place, and the
    // eight ones after them must not turn the result negative.
    const QString forty = QStringLiteral("1010") + QString(28, QLatin1Char('0')) + QString(8, QLatin1Char('1'));
    EXPECT_EQ(n.of_decimal(forty), Long(5));
    // Writing and reading back must agree over the whole range, so both ends of it are in the list
    // along with 0 and -1, the all-clear and all-set patterns.
    for (qint32 v : {0, 1, -1, 5, -2, 2147483647, -2147483647 - 1, 123456789})
        EXPECT_EQ(n.of_decimal(n.of_binary(v)), Long(v)) << v;
}

// ---------------------------------------------------------------- sizes

namespace {
// Bounds make the member an array, and inner holds the members of an embedded structure, with a
// leading entry of its own.
VariableDefinition member(const char *type, QList<qint32> bounds = {}, QList<VariableDefinition> inner = {})
{
    return {QString::fromLatin1(type), bounds, inner};
}
// Each definition list below starts with this entry, which adds nothing to the size: a list
// holding it alone measures 0.
const VariableDefinition lead = member("leading");
} // namespace

TEST(Sizeof, StructuresAndValues)
{
    platform::ScriptedMessages messages;
    const n_cst_numerical n;
    // Sizes are packed without alignment: 4 for the long, 2 for the integer and 1 for the char
    // make 7.
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("long"), member("integer"), member("char")}), 7);
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("long", {10})}), 40);
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("long", {9})}), 36); // bounds 0 to 9
    // Three integers of 2 bytes make 6; the second bound does not enter the result.
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("integer", {3, 4})}), 6);
    // The embedded structure measures 4 + 1 = 5, and an array of three of them 15, so no padding
    // appears between elements either.
    const QList<VariableDefinition> longChar{lead, member("long"), member("char")};
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("structure", {}, longChar)}), 5);
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("structure", {3}, longChar)}), 15);
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("string"), member("ulong")}), 8);
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead}), 0);
    EXPECT_TRUE(messages.shown().empty());

    // A boolean member: one message and -1, also from inside an embedded structure.
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("long"), member("boolean")}), -1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->title, QStringLiteral("of_SizeOf Error"));
    EXPECT_EQ(messages.last()->text, QStringLiteral("Type is not supported, possibly variable sized or object type."));
    const QList<VariableDefinition> withBool{lead, member("boolean")};
    // The inner failure is passed up as it is. The count goes from 1 to 2, so the outer level adds
    // no message of its own.
    EXPECT_EQ(n.of_sizeof(QList<VariableDefinition>{lead, member("structure", {}, withBool), member("long")}), -1);
    EXPECT_EQ(messages.shown().size(), 2u);

    // Objects and lists of objects.
    const ClassDefinition onlyLead{{lead}};
    const ClassDefinition good{{lead, member("long"), member("char")}};
    const ClassDefinition bad{{lead, member("double")}};
    EXPECT_EQ(n.of_sizeof(&onlyLead), 0);
    EXPECT_EQ(n.of_sizeof(static_cast<const ClassDefinition *>(nullptr)), 0);
    EXPECT_EQ(n.of_sizeof(QList<const ClassDefinition *>{&good, &good}), 10);
    // Two bad classes but only one more message: the walk over the list ends at the first failure.
    EXPECT_EQ(n.of_sizeof(QList<const ClassDefinition *>{&good, &bad, &bad}), -1);
    EXPECT_EQ(messages.shown().size(), 3u);

    // Lists of values count by type; other types count nothing.
    EXPECT_EQ(n.of_sizeof(QVariantList{QVariant(qint32(7)), QVariant(QStringLiteral("abc")), QVariant(true),
                                       QVariant(2.5)}),
              9);
    // The four entries count 2, 2, 4 and 1, which makes 9.
    EXPECT_EQ(n.of_sizeof(QVariantList{QVariant::fromValue(qint16(1)), QVariant::fromValue(quint16(1)),
                                       QVariant::fromValue(quint32(1)), QVariant(QChar(u'a'))}),
              9);
    // A null string and an empty one measure the same.
    EXPECT_EQ(n.of_sizeof(QString()), 4);
    EXPECT_EQ(n.of_sizeof(QStringLiteral("")), 4);
    EXPECT_EQ(messages.shown().size(), 3u);
}

// ---------------------------------------------------------------- timer


TEST(TimerService, NewServiceAndRegistration)
{
    n_cst_tmgsingle lone;
    EXPECT_FALSE(lone.of_isdisabled());
    EXPECT_TRUE(lone.of_isautodisable());
    EXPECT_EQ(lone.of_getinterval(), std::optional<float>(0.0f));
    EXPECT_EQ(lone.of_getcount(), 0);
    // The four variables start with leftover values on purpose: with nothing registered the call
    // returns 0 but must still reset each of them.
    QObject *obj = &lone;
    QString name = QStringLiteral("x");
    std::optional<float> interval = 9.0f;
    std::optional<qint16> style = 9;
    EXPECT_EQ(lone.of_getregistered(obj, name, interval, style), 0);
    EXPECT_EQ(obj, nullptr);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(interval, std::optional<float>(0.0f));
    EXPECT_EQ(style, std::optional<qint16>(0));
    Listener l;
    EXPECT_EQ(lone.of_register(&l, QStringLiteral("ue_timer"), 1.0f), -1); // no requestor
    EXPECT_EQ(lone.of_getcount(), 0);

    n_tmg tmg;
    // Switching single mode on creates the service and ties it to this timing object. That link is
    // what registration needs and what the free-standing service above lacks.
    ASSERT_EQ(tmg.of_setsingle(true), 1);
    n_cst_tmgsingle *s = tmg.inv_single;
    // The event name is trimmed and put into lower case, and the interval of 0.01 is raised to the
    // lower limit of 0.055. Registering also starts the timing object.
    EXPECT_EQ(s->of_register(&l, QStringLiteral("  UE_Timer "), 0.01f), 1);
    EXPECT_EQ(s->of_getinterval(), std::optional<float>(0.055f));
    EXPECT_TRUE(tmg.isRunning());
    // The expected value is the float widened to double, since 0.055f and the double literal 0.055
    // are not the same number.
    EXPECT_DOUBLE_EQ(*tmg.interval(), double(0.055f));
    EXPECT_TRUE(s->of_isregistered(&l, QStringLiteral("ue_TIMER")));
    EXPECT_FALSE(s->of_isregistered(&l, QStringLiteral("other")));
    EXPECT_FALSE(s->of_isregistered(&l, QString()));
    EXPECT_FALSE(s->of_isregistered(nullptr));
    // The upper limit is 65, so 100 is cut down to it. Registering again replaces the entry; the
    // service holds one at a time.
    EXPECT_EQ(s->of_register(&l, QStringLiteral("ue_timer"), 100.0f), 1);
    EXPECT_EQ(s->of_getinterval(), std::optional<float>(65.0f));
    EXPECT_EQ(s->of_register(&l, QStringLiteral("ue_timer"), 65.0f, n_cst_tmgsingle::postevent), 1);
    EXPECT_EQ(s->of_register(&l, QStringLiteral("ue_timer"), 0.055f), 1); // keeps the queued style
    // The values read back show the result of the calls above: the name in its normalised form,
    // the latest interval, and style 1, which is postevent.
    QObject *ro = nullptr;
    QString rn;
    std::optional<float> ri;
    std::optional<qint16> rs;
    EXPECT_EQ(s->of_getregistered(ro, rn, ri, rs), 1);
    EXPECT_EQ(ro, &l);
    EXPECT_EQ(rn, QStringLiteral("ue_timer"));
    EXPECT_EQ(ri, std::optional<float>(0.055f));
    EXPECT_EQ(rs, std::optional<qint16>(1));
    // A refused registration must be turned down before the running timer is touched. An unchanged
    // stop count and interval show that the earlier registration goes on undisturbed.
    const int stopsBefore = tmg.stopCount();
    // Refusals change nothing.
    EXPECT_EQ(s->of_register(&l, QStringLiteral("   "), 2.0f), -1);
    EXPECT_EQ(s->of_register(&l, QStringLiteral("ue_timer"), 2.0f, qint16(2)), -1);
    EXPECT_EQ(s->of_register(nullptr, QStringLiteral("ue_timer"), 2.0f), -1);
    EXPECT_EQ(tmg.stopCount(), stopsBefore);
    EXPECT_EQ(s->of_getinterval(), std::optional<float>(0.055f));
    EXPECT_EQ(s->of_setdisabled(std::nullopt), -1);
    EXPECT_EQ(s->of_setautodisable(std::nullopt), -1);
}

TEST(TimerService, TicksFireAtOnceOrQueued)
{
    n_tmg tmg;
    tmg.of_setsingle(true);
    n_cst_tmgsingle *s = tmg.inv_single;
    Listener l;
    l.service = s;
    s->of_register(&l, QStringLiteral("ue_timer"), 1.0f);
    // The tick is called directly, so the test does not wait for the clock. It returns 1 when it
    // was handled and 0 when the service is disabled.
    EXPECT_EQ(s->pfc_timer(), 1);
    EXPECT_EQ(l.fired, 1);
    EXPECT_TRUE(l.sawDisabled); // auto-disable: disabled while firing
    EXPECT_FALSE(s->of_isdisabled());

    // A handler that disables the service is overruled by auto-disable ...
    l.during = [s] { s->of_setdisabled(true); };
    tmg.timer();
    EXPECT_FALSE(s->of_isdisabled());
    // ... unless it switches auto-disable off: then the service stays disabled.
    l.during = [s] { s->of_setautodisable(false); };
    tmg.timer();
    // The service had disabled itself before calling the handler. With auto-disable off by the
    // time the handler returns, nothing clears that flag again.
    EXPECT_TRUE(s->of_isdisabled());
    EXPECT_EQ(s->pfc_timer(), 0);
    EXPECT_EQ(l.fired, 3);
    s->of_setdisabled(false);

    // Auto-disable off: a tick during a dispatch fires again inside it.
    int depth = 0;
    // The depth check lets only the first dispatch raise another tick. Without it the handler
    // would call itself endlessly, as nothing blocks nested ticks now. The count goes from 3 to 5:
    // one outer and one inner call.
    l.during = [&] {
        if (++depth == 1)
            tmg.timer();
    };
    tmg.timer();
    EXPECT_EQ(l.fired, 5);
    l.during = nullptr;

    // Queued style (and a null style) runs after the tick.
    s->of_register(&l, QStringLiteral("ue_timer"), 1.0f, std::optional<qint16>());
    // The style in force so far fired inside the tick. After the explicit null the count stays at
    // 5 until the event loop delivers the posted call.
    tmg.timer();
    EXPECT_EQ(l.fired, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(l.fired, 6);

    // A null event name registers and fires nothing.
    s->of_register(&l, QString(), 1.0f, n_cst_tmgsingle::triggerevent);
    // The queued style would otherwise carry over from the registration before. With the immediate
    // one set, an unchanged 6 means that nothing fired, not that a call is still waiting.
    EXPECT_EQ(s->pfc_timer(), 1);
    EXPECT_EQ(l.fired, 6);
}

TEST(TimerService, DestroyedObjectUnregisterAndSingleMode)
{
    n_tmg tmg;
    EXPECT_EQ(tmg.of_setsingle(std::nullopt), -1);
    EXPECT_EQ(tmg.of_setsingle(true), 1);
    // QPointer turns null when its object is destroyed, so the checks further down can ask about
    // the service without touching a dead pointer.
    QPointer<n_cst_tmgsingle> first = tmg.inv_single;
    EXPECT_EQ(tmg.of_setsingle(true), 0);
    EXPECT_EQ(tmg.inv_single, first);
    n_cst_tmgsingle *s = first;
    s->of_setautodisable(false);
    s->of_setdisabled(true);
    {
        // This listener dies at the end of the block while it is still registered, so the service
        // must cope with a target that no longer exists.
        Listener gone;
        s->of_register(&gone, QStringLiteral("ue_timer"), 1.0f, n_cst_tmgsingle::postevent);
    }
    EXPECT_EQ(s->pfc_timer(), 0); // disabled
    s->of_setdisabled(false);
    // A tick whose target is gone still returns 1, and afterwards no registration is left.
    EXPECT_EQ(s->pfc_timer(), 1);
    EXPECT_EQ(s->of_getcount(), 0);
    // Unregistering has nothing to remove here, so it returns 0 and leaves the timing object
    // running. Only removing a live entry, as below, stops it.
    const int stops = tmg.stopCount();
    EXPECT_EQ(s->of_unregister(), 0);
    EXPECT_EQ(tmg.stopCount(), stops);
    EXPECT_TRUE(tmg.isRunning());

    Listener l;
    s->of_register(&l, QStringLiteral("ue_timer"), 2.0f);
    EXPECT_EQ(s->of_unregister(), 1);
    EXPECT_FALSE(tmg.isRunning());
    EXPECT_FALSE(s->of_isautodisable()); // flags and style survive
    EXPECT_EQ(s->of_unregister(), 0);

    EXPECT_EQ(tmg.of_setsingle(false), 1);
    // The pointer is null without any event processing in between, so the service is deleted
    // within the call and not later. Pointers such as s are dangling from here on.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(tmg.of_setsingle(false), 0);
    {
        n_tmg owner;
        owner.of_setsingle(true);
        first = owner.inv_single;
    }
    EXPECT_TRUE(first.isNull()); // destroying the timing object destroys its service
}

// ---------------------------------------------------------------- menus

TEST(MenuHelper, FindsFirstItemDepthFirst)
{
    // The same text sits in two places: deep is two levels down in the first menu, shallow is
    // directly in the second. Which one comes back reveals the search order, and the status tips
    // tell them apart.
    QMenuBar bar;
    QMenu *file = bar.addMenu(QStringLiteral("系统(&S)"));
    QMenu *sub = file->addMenu(QStringLiteral("打印"));
    QAction *deep = sub->addAction(QStringLiteral("打印工作证"));
    deep->setStatusTip(QStringLiteral("第一个"));
    QMenu *second = bar.addMenu(QStringLiteral("报表"));
    QAction *shallow = second->addAction(QStringLiteral("打印工作证"));
    shallow->setStatusTip(QStringLiteral("第二个"));
    QAction *blank = second->addAction(QString());

    const n_cst_menu m;
    // The first menu is searched to its bottom before the second is looked at, so the deeper item
    // wins.
    EXPECT_EQ(m.of_findmenu(&bar, QStringLiteral("打印工作证")), deep);
    // The starting menu's own title takes part in the search, and the match is returned as its
    // menu action.
    EXPECT_EQ(m.of_findmenu(second, QStringLiteral("报表")), second->menuAction());
    EXPECT_EQ(m.of_findmenu(file->menuAction(), QStringLiteral("系统(&S)")), file->menuAction());
    EXPECT_EQ(m.of_findmenu(&bar, QStringLiteral("没有")), nullptr);
    // A null text finds nothing, even though the menu holds an item with an empty text.
    EXPECT_EQ(m.of_findmenu(&bar, QString()), nullptr);
    EXPECT_EQ(m.of_findmenu(static_cast<QWidget *>(nullptr), QStringLiteral("报表")), nullptr);
    Q_UNUSED(blank);

    // The text starts as a buffer of 255 blanks. The call must leave exactly the five characters
    // it reports, with no blanks behind them.
    QString text(255, QLatin1Char(' '));
    EXPECT_EQ(m.of_getmenustring(shallow, text, 255), 5);
    EXPECT_EQ(text, QStringLiteral("打印工作证"));
    EXPECT_EQ(m.of_getmenustring(static_cast<QAction *>(nullptr), text, 255), 0);
    // Positions count from 0. The menu has no item at 9, so the result is 0; at 0 the limit of 2
    // cuts the five characters down to the first two.
    EXPECT_EQ(m.of_getmenustring(second, 9, text, 255), 0);
    EXPECT_EQ(m.of_getmenustring(second, 0, text, 2), 2);
    EXPECT_EQ(text, QStringLiteral("打印"));
}

// ---------------------------------------------------------------- colour

TEST(ColourChooser, ConfirmAndCancel)
{
    // Each request is copied before the answer is written into it, so seen holds what the chooser
    // asked for. An empty answer plays the cancelled dialog.
    std::vector<nvo_choosecolor::Request> seen;
    std::optional<qint32> answer;
    nvo_choosecolor::setDialog([&](nvo_choosecolor::Request &r) {
        seen.push_back(r);
        if (!answer)
            return false;
        r.rgbresult = *answer;
        return true;
    });
    nvo_choosecolor chooser;
    qint32 colour = 255;
    EXPECT_FALSE(chooser.of_choosecolor(colour));
    EXPECT_EQ(colour, 255);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rgbresult, 255); // opens on the passed colour
    EXPECT_EQ(seen[0].flags, 1);
    for (qint32 c : seen[0].custcolors)
        EXPECT_EQ(c, 0); // custom colours black
    answer = 255;
    // The result tells whether the dialog was confirmed, not whether the colour changed: choosing
    // 255 again still returns true.
    EXPECT_TRUE(chooser.of_choosecolor(colour));
    EXPECT_EQ(colour, 255);
    answer = 65280;
    colour = 0;
    EXPECT_TRUE(chooser.of_choosecolor(colour));
    EXPECT_EQ(colour, 65280);
    EXPECT_EQ(seen.back().rgbresult, 0);
    // The replacement dialog is shared by all choosers and refers to local variables of this test,
    // so it must be removed before they go out of scope.
    nvo_choosecolor::resetDialog();
}

