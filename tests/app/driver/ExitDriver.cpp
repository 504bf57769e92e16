// A user at the client, for the tests that run `ruvo` as a process. Qt loads
// it into the client as a generic plugin (QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=ruvo_exit_driver:<how>/<old>/<new>, set by the test
// alone); the client itself has no hook. It works the windows through their
// named controls as a user would: it logs in as the authority's administrator
// with <old>, changes the password to <new> in the window the login opens,
// and leaves by <how>:
//   menu   the main menu's 退出系统
//   close  closing the main window (its title bar)
//   login  the login window's 退出, pressed once the login window is ready
//          (no login, no password change)
// Before the way out, a fourth part names sheets to open from the main menu
// and leave with an unsaved change (a row added): "plan" (管理考试任务),
// "site" (设置考点和考场), joined by '+'; a sheet named with '-' opens with no
// change. A fifth part answers the questions, one letter each in turn: Y (是),
// N (否), E (Escape). Every other message box is answered with its first
// button; each box and each step taken is written to standard error.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "driver: %s\n", qPrintable(text));
    std::fflush(stderr);
}

QWidget *shown(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

template <class T>
T *control(QWidget *window, const QString &name)
{
    return window ? window->findChild<T *>(name) : nullptr;
}

// A picture button: the push button inside the named control.
void press(QWidget *window, const QString &name)
{
    QWidget *button = control<QWidget>(window, name);
    auto *inner = qobject_cast<QAbstractButton *>(button);
    if (!inner && button)
        inner = button->findChild<QAbstractButton *>();
    say(QStringLiteral("press %1.%2").arg(window->objectName(), name));
    if (inner)
        inner->click();
    else
        say(QStringLiteral("no button %1").arg(name));
}

void type(QWidget *window, const QString &name, const QString &text)
{
    if (auto *edit = control<QLineEdit>(window, name))
        edit->setText(text);
    else
        say(QStringLiteral("no field %1").arg(name));
}

class Driver : public QObject {
public:
    explicit Driver(const QString &spec)
    {
        const QStringList parts = spec.split(u'/');
        const QString how = parts.value(0), oldPassword = parts.value(1), newPassword = parts.value(2);
        m_answers = parts.value(4);
        const auto loginReady = [] {
            QWidget *login = shown(QStringLiteral("w_login"));
            auto *users = control<QComboBox>(login, QStringLiteral("ddlb_3"));
            return users && users->isVisible() && users->count() > 0;
        };
        if (how == QLatin1String("login")) {
            m_steps.push_back({loginReady, [] { press(shown(QStringLiteral("w_login")), QStringLiteral("uo_3")); }});
        } else {
            m_steps.push_back({loginReady, [oldPassword] {
                                   QWidget *login = shown(QStringLiteral("w_login"));
                                   auto *users = control<QComboBox>(login, QStringLiteral("ddlb_3"));
                                   for (int i = 0; i < users->count(); ++i)
                                       if (users->itemText(i).startsWith(QLatin1String("00")))
                                           users->setCurrentIndex(i);
                                   type(login, QStringLiteral("sle_2"), oldPassword);
                                   press(login, QStringLiteral("uo_1"));
                               }});
            m_steps.push_back({[] { return shown(QStringLiteral("w_xgmm")) != nullptr; },
                               [oldPassword, newPassword] {
                                   QWidget *sheet = shown(QStringLiteral("w_xgmm"));
                                   type(sheet, QStringLiteral("sle_1"), oldPassword);
                                   type(sheet, QStringLiteral("sle_2"), newPassword);
                                   type(sheet, QStringLiteral("sle_3"), newPassword);
                                   press(sheet, QStringLiteral("uo_1"));
                               }});
            const auto frame = [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *main = qobject_cast<QMainWindow *>(w); main && main->isVisible())
                        return main;
                return static_cast<QMainWindow *>(nullptr);
            };
            for (QString sheet : parts.value(3).split(u'+', Qt::SkipEmptyParts)) {
                const bool change = !sheet.startsWith(u'-');
                if (!change)
                    sheet.remove(0, 1);
                const QString action = sheet == QLatin1String("plan") ? QStringLiteral("m_考试计划管理") : QStringLiteral("m_7");
                m_steps.push_back({[frame] { return frame() != nullptr; }, [frame, action] {
                                       QAction *open = frame()->findChild<QAction *>(action);
                                       say(QStringLiteral("menu ") + action);
                                       if (open)
                                           open->trigger();
                                   }});
                m_steps.push_back({[frame] {
                                       auto *area = frame() ? frame()->findChild<QMdiArea *>() : nullptr;
                                       return area && area->activeSubWindow() && area->activeSubWindow()->widget();
                                   },
                                   [frame, change] {
                                       QWidget *sheet = frame()->findChild<QMdiArea *>()->activeSubWindow()->widget();
                                       say(QStringLiteral("sheet ") + sheet->windowTitle());
                                       if (change)
                                           press(sheet, QStringLiteral("cb_1"));
                                   }});
            }
            if (how == QLatin1String("menu"))
                m_steps.push_back({[frame] { return frame() != nullptr; }, [frame] {
                                       QAction *exit = frame()->findChild<QAction *>(QStringLiteral("m_退出系统"));
                                       say(exit ? QStringLiteral("menu 退出系统") : QStringLiteral("no menu 退出系统"));
                                       if (exit)
                                           exit->trigger();
                                   }});
            else
                m_steps.push_back({[frame] { return frame() != nullptr; }, [frame] {
                                       say(QStringLiteral("close the main window"));
                                       frame()->close();
                                   }});
        }
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // A step acts from the event loop, not from the timer's own call: Qt
    // does not call a timer again while its call runs, and the boxes a step
    // brings up, with their own loops, are answered by the next calls.
    void tick()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || box->buttons().isEmpty())
                continue;
            say(QStringLiteral("message: ") + box->text());
            if (box->icon() == QMessageBox::Question && !m_answers.isEmpty()) {
                const QChar answer = m_answers.front();
                m_answers.remove(0, 1);
                say(QStringLiteral("answer ") + answer);
                if (answer == u'E')
                    box->reject();
                else if (QAbstractButton *b = box->button(answer == u'Y' ? QMessageBox::Yes : QMessageBox::No))
                    b->click();
                return;
            }
            box->buttons().constFirst()->click();
            return;
        }
        if (m_next < m_steps.size() && m_steps[m_next].ready()) {
            QTimer::singleShot(0, this, m_steps[m_next++].act);
        }
    }

    QTimer m_timer;
    QString m_answers;
    std::vector<Step> m_steps;
    size_t m_next = 0;
};

class ExitDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ExitDriver.json")
public:
    QObject *create(const QString &, const QString &spec) override { return new Driver(spec); }
};

} // namespace

#include "ExitDriver.moc"
