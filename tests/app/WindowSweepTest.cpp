// Every window of every role's menu, on both engines, right after it opens:
// each button the window offers enabled is pressed once, and none of them
// shows the engine's own error (a read run before its arguments are chosen);
// each text box that limits its length counts characters as the columns do.
#include "tests/app/EveryWindow.h"

#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/Progress.h"
#include "platform/TextLimit.h"
#include "platform/report/PrintService.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSet>

namespace {

using namespace everywindow;

// A dialog or menu that a press opens is shut as soon as it shows, as a user
// pressing 取消 or Esc would: no press waits for a person.
class ShutWhatOpens : public QObject {
public:
    ShutWhatOpens() { qApp->installEventFilter(this); }
    ~ShutWhatOpens() override { qApp->removeEventFilter(this); }
    QPointer<QWidget> keep;
    bool active = false; // while a button's press runs

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!active || event->type() != QEvent::Show)
            return false;
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || widget == keep || !widget->isWindow())
            return false;
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        else if (qobject_cast<QMenu *>(widget) || widget->windowModality() != Qt::NonModal)
            QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
};

// The buttons of `window` a user could press now, by their path of names
// (a button inside a grid's editor is not the window's).
QList<QWidget *> pressable(QWidget *window)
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

void press(QWidget *button)
{
    if (auto *picture = qobject_cast<core::uo_picbutton *>(button))
        picture->click();
    else if (auto *plain = qobject_cast<QAbstractButton *>(button))
        plain->click();
    settle();
}

bool isEngineText(const platform::Message &m)
{
    return m.title == QStringLiteral("数据库错误") || m.text.contains(QStringLiteral("错误号"));
}

class WindowSweepTest : public ::testing::TestWithParam<db::Engine> {
protected:
    static void SetUpTestSuite() { app::registerClientWindows(); }

    // Runs `visit` on every window of every role, each opened anew; `visit`
    // may close it.
    void everyWindow(const std::function<void(const QString &name, menus::Role role, QPointer<QWidget> &window)> &visit)
    {
        core::WindowRegistry &registry = core::WindowRegistry::instance();
        for (menus::Role role : menus::allRoles) {
            login(role);
            QStringList windows;
            collect(menus::roleMenuTable(role).entries, windows);
            testsupport::SheetArea area;
            registry.setMdiArea(&area.area());
            for (const QString &name : std::as_const(windows)) {
                QPointer<QWidget> window = registry.open(name);
                settle();
                if (!window)
                    continue;
                visit(name, role, window);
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
};

TEST_P(WindowSweepTest, NoButtonRightAfterOpeningShowsTheEnginesError)
{
    testsupport::ScratchDb db(GetParam());
    fill(db);
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;
    platform::ScriptedProgress progress;
    rpt::ScriptedPrinting printing;
    ShutWhatOpens shut;
    QStringList faults;
    int pressed = 0;
    everyWindow([&](const QString &name, menus::Role role, QPointer<QWidget> &window) {
        shut.keep = window;
        QStringList names;
        for (QWidget *b : pressable(window))
            names << b->objectName();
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
            messages.clear();
            // A question asked by a press is answered 否: nothing the sweep
            // presses goes on to change the data.
            messages.answer({2, 2, 2, 2});
            shut.active = true;
            press(b);
            shut.active = false;
            ++pressed;
            for (const platform::Message &m : messages.shown())
                if (isEngineText(m))
                    faults << name + u' ' + menus::menuName(role) + u' ' + button + QStringLiteral(": ") + m.text;
            messages.service().answers.clear();
        }
    });
    EXPECT_GT(pressed, 100);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// A limited box keeps whole characters up to its limit, counted as the
// columns count them, whether typed or pasted; and every limited box is
// limited so (a box limited in halves of characters would cut 𠀀 in two).
TEST_P(WindowSweepTest, EveryLimitedBoxKeepsWholeCharacters)
{
    testsupport::ScratchDb db(GetParam());
    fill(db);
    platform::ScriptedMessages messages;
    QStringList faults;
    int boxes = 0;
    everyWindow([&](const QString &name, menus::Role, QPointer<QWidget> &window) {
        for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
            if (box->objectName().isEmpty() || qobject_cast<QComboBox *>(box->parentWidget()) ||
                qobject_cast<QAbstractSpinBox *>(box->parentWidget()) ||
                !box->inputMask().isEmpty() || box->validator())
                continue;
            const int limit = platform::characterLimit(box);
            const QString where = name + u' ' + box->objectName();
            if (limit == 0) {
                if (box->maxLength() != 32767)
                    faults << where + QStringLiteral(": limited in halves of characters");
                continue;
            }
            ++boxes;
            const QString full = QString(limit - 1, u'中') + QStringLiteral("𠀀");
            for (const QString &input : {full, full + QStringLiteral("𠀀"), QString(limit, u'中') + QStringLiteral("𠀀")}) {
                box->clear();
                box->insert(input);
                const QString kept = box->text();
                const QString expected = input.left(platform::characterBoundary(input, limit));
                if (kept != expected)
                    faults << where + QStringLiteral(": kept ") + QString::number(kept.size()) + QStringLiteral(" halves of ") +
                                  QString::number(input.size());
            }
            box->clear();
        }
    });
    EXPECT_GT(boxes, 3);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, WindowSweepTest, ::testing::ValuesIn(::testsupport::testEngines()),
                         ::testsupport::engineParamName);

} // namespace
