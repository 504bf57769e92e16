// A long session, measured: every window of the administrator's menu opened
// and closed, round after round, on each engine, with the heap in use
// (glibc's mallinfo2) printed after every round. The heap must stay flat
// once the first rounds have filled what Qt keeps for good (fonts, styles,
// the drawn pictures). Not one of the suite's tests: it takes a minute, and a
// sanitizer's allocator is not glibc's. Run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/session_heap [--rounds=30] [--hold]
// With --hold the program ends at once after its last round, without freeing
// anything, so that a heap profiler (heaptrack) lists what the session holds.
#include "app/ClientWindows.h"
#include "core/AppState.h"
#include "core/registry/WindowRegistry.h"
#include "menus/RoleMenus.h"
#include "platform/MessageService.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

int rounds()
{
    for (const QString &a : QCoreApplication::arguments())
        if (a.startsWith(QLatin1String("--rounds=")))
            return std::max(3, a.mid(9).toInt());
    return 30;
}

void collect(const std::vector<menus::MenuItem> &items, QStringList &out)
{
    for (const menus::MenuItem &item : items) {
        if (item.command == menus::Command::OpenWindow && !out.contains(item.window))
            out << item.window;
        collect(item.children, out);
    }
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class SessionHeap : public ::testing::TestWithParam<db::Engine> {
protected:
    static void SetUpTestSuite() { app::registerClientWindows(); }
};

TEST_P(SessionHeap, EveryAdministratorWindowOpenedAndClosedKeepsTheHeapFlat)
{
    testsupport::ScratchDb db(GetParam());
    core::app().reset();
    core::app().cz_bh = QStringLiteral("00");
    core::app().cz_xm = QStringLiteral("系统管理员");
    core::app().yh_lx = 1;
    platform::ScriptedMessages messages;
    QStringList windows;
    collect(menus::roleMenuTable(menus::Role::Administrator).entries, windows);
    ASSERT_GT(windows.size(), 20);

    QMainWindow frame;
    auto *area = new QMdiArea;
    frame.setCentralWidget(area);
    frame.resize(1280, 900);
    frame.show();
    core::WindowRegistry &registry = core::WindowRegistry::instance();
    registry.setMdiArea(area);

    const int n = rounds();
    std::vector<size_t> heap;
    for (int round = 1; round <= n; ++round) {
        for (const QString &name : std::as_const(windows)) {
            QPointer<QWidget> window = registry.open(name);
            settle();
            if (window)
                window->close();
            settle();
            // A window that asked before closing (unsaved changes) is told yes.
            if (window && window->isVisible())
                window->close();
            settle();
        }
        area->closeAllSubWindows();
        settle();
        messages.clear(); // the stand-in's record of what was said is the tool's, not the session's
        malloc_trim(0);
        heap.push_back(heapInUse());
        std::printf("%s round %2d: %zu bytes in use (%+lld)\n", db::engineName(GetParam()).toUtf8().constData(),
                    round, heap.back(), round > 1 ? (long long)heap.back() - (long long)heap[heap.size() - 2] : 0LL);
        std::fflush(stdout);
    }
    if (QCoreApplication::arguments().contains(QLatin1String("--hold")))
        _exit(0);
    registry.setMdiArea(nullptr);
    // Rounds from the third on; Qt empties its font and glyph caches now and
    // then, so the median round tells the steady growth.
    std::vector<long long> growth;
    for (size_t r = 3; r < heap.size(); ++r)
        growth.push_back((long long)heap[r] - (long long)heap[r - 1]);
    std::sort(growth.begin(), growth.end());
    const long long median = growth[growth.size() / 2];
    std::printf("%s: %zu windows, %+lld bytes a round (median of rounds 4 to %d), %+lld bytes from round 3 to %d\n",
                db::engineName(GetParam()).toUtf8().constData(), size_t(windows.size()), median, n,
                (long long)heap.back() - (long long)heap[2], n);
    EXPECT_LT(median, 10 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Engines, SessionHeap, ::testing::ValuesIn(::testsupport::testEngines()),
                         ::testsupport::engineParamName);

} // namespace
