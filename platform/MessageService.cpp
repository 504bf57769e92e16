/*
 * Sends message boxes and yes/no questions through one replaceable service for the whole process.
 * messageBox() cleans the text, packs a Message and hands it to the installed service. The Qt
 * service runs a modal dialog, or while a unit of work is alive answers at once and puts an
 * OK-only message off; the scripted one records the message and answers from a queue. Answers are
 * button positions counted from 1, so the button order in show() and the numbers in
 * refusingButton() must change together.
 */
#include "platform/MessageService.h"

#include "platform/UnitWatch.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace platform {

namespace {
std::unique_ptr<MessageService> &current()
{
    static std::unique_ptr<MessageService> service = std::make_unique<QtMessageService>();
    return service;
}

QString withLineBreaks(QString text)
{
    // CR LF goes first: were lone CRs replaced before it, "a\r\nb" would become "a\n\nb", with two
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

MessageService::~MessageService() = default;

MessageService &MessageService::instance()
{
    return *current();
}

// The caller owns the returned service, and dropping it destroys it. `service` must not be null,
// since instance() dereferences it unchecked.
std::unique_ptr<MessageService> MessageService::install(std::unique_ptr<MessageService> service)
{
    auto previous = std::move(current());
    current() = std::move(service);
    return previous;
}

int messageBox(const QString &title, const QString &text, Icon icon, Buttons buttons, int defaultButton,
               QWidget *parent)
{
    Message m{title, withLineBreaks(text), icon, buttons, defaultButton};
    return MessageService::instance().show(m, parent);
}

bool askYesNo(const QString &title, const QString &text, int defaultButton, QWidget *parent)
{
    return messageBox(title, text, Icon::Question, Buttons::YesNo, defaultButton, parent) == 1;
}

int refusingButton(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::AbortRetryIgnore:
        return 1;
    case Buttons::OkCancel:
    case Buttons::YesNo:
    case Buttons::RetryCancel:
        return 2;
    case Buttons::YesNoCancel:
        return 3;
    }
    return 1;
}

QString describe(const Message &message)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the title is not
    // replaced by the text.
    return QStringLiteral("消息框“%1”：%2").arg(message.title, message.text);
}

namespace {
// Shows `message` once the event loop runs with no unit of work alive.
void showWhenIdle(const Message &message, QPointer<QWidget> parent)
{
    if (!QCoreApplication::instance())
        return;
    // While a unit is alive this looks again every 100 ms; otherwise it fires on the next pass of
    // the event loop. The message is copied because the caller's is gone by then, and a parent
    // deleted meanwhile reads as null.
    QTimer::singleShot(unitAlive() ? 100 : 0, QCoreApplication::instance(), [message, parent] {
        // Tested again on firing, as a unit may have begun since the timer was set.
        if (unitAlive()) {
            showWhenIdle(message, parent);
            return;
        }
        MessageService::instance().show(message, parent.data());
    });
}
} // namespace

int QtMessageService::show(const Message &message, QWidget *parent)
{
    if (insideUnit(describe(message))) {
        if (message.buttons == Buttons::Ok)
            showWhenIdle(message, parent);
        return refusingButton(message.buttons);
    }
    QMessageBox box(parent);
    box.setWindowTitle(message.title);
    box.setText(message.text);
    switch (message.icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::StopSign: box.setIcon(QMessageBox::Critical); break;
    }
    QList<QMessageBox::StandardButton> order;
    switch (message.buttons) {
    case Buttons::Ok: order = {QMessageBox::Ok}; break;
    case Buttons::OkCancel: order = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case Buttons::YesNo: order = {QMessageBox::Yes, QMessageBox::No}; break;
    case Buttons::YesNoCancel: order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case Buttons::RetryCancel: order = {QMessageBox::Retry, QMessageBox::Cancel}; break;
    case Buttons::AbortRetryIgnore: order = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}; break;
    }
    for (auto b : order)
        box.addButton(b);
    // A number outside the list leaves the choice of default to QMessageBox.
    if (message.defaultButton >= 1 && message.defaultButton <= order.size())
        box.setDefaultButton(order[message.defaultButton - 1]);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    // Position in `order` plus one is the answer: Cancel of YesNoCancel has index 2 and returns 3.
    const int index = int(order.indexOf(clicked));
    if (index >= 0)
        return index + 1;
    // Closed with Escape or the title bar: the last button (No / Cancel / Ok).
    return int(order.size());
}

int ScriptedMessageService::show(const Message &message, QWidget *)
{
    insideUnit(describe(message));
    // Runs before the queue is read, so the callback can still queue the answer to this very
    // message.
    if (atShow)
        atShow(message);
    shown.push_back(message);
    // An OK-only message takes nothing from `answers`; queued numbers are kept for real questions.
    if (message.buttons == Buttons::Ok)
        return 1;
    if (answers.empty()) {
        ++unanswered;
        return message.defaultButton;
    }
    const int a = answers.front();
    answers.pop_front();
    return a;
}

ScriptedMessages::ScriptedMessages()
{
    auto service = std::make_unique<ScriptedMessageService>();
    // The raw pointer is taken before ownership moves into install(); it stays valid while this
    // service is installed.
    m_service = service.get();
    m_previous = MessageService::install(std::move(service));
}

ScriptedMessages::~ScriptedMessages()
{
    // The scripted service comes back as a temporary and dies here with its records. Nested
    // instances must end in reverse order.
    MessageService::install(std::move(m_previous));
}

void ScriptedMessages::answer(std::initializer_list<int> buttons)
{
    for (int b : buttons)
        m_service->answers.push_back(b);
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const auto &m : m_service->shown)
        out << m.text;
    return out;
}

} // namespace platform
