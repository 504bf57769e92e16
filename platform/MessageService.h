#pragma once
// Message boxes and questions. Windows call messageBox(); the service behind it
// is replaceable: the real one shows Qt dialogs, tests install a scripted one.
// Neither opens a box while a unit of work is alive (UnitWatch.h): the unit
// ends first, then the window tells.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace platform {

enum class Icon { None, Information, Question, Exclamation, StopSign };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

struct Message {
    QString title;
    QString text; // line breaks as '\n'
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    int defaultButton = 1;
};

class MessageService {
public:
    virtual ~MessageService();
    // Shows the message and returns the number of the button pressed, 1 for the
    // first button of `buttons` (Yes of YesNo, Ok of OkCancel ...).
    virtual int show(const Message &message, QWidget *parent) = 0;

    static MessageService &instance();
    // Installs a service for the whole application; the previous one is returned.
    static std::unique_ptr<MessageService> install(std::unique_ptr<MessageService> service);
};

// Shows a message through the installed service. Carriage returns in `text`
// (CR LF, CR) become line breaks.
int messageBox(const QString &title, const QString &text, Icon icon = Icon::Information,
               Buttons buttons = Buttons::Ok, int defaultButton = 1, QWidget *parent = nullptr);

// Yes/No question with the question icon; true when the answer is Yes.
bool askYesNo(const QString &title, const QString &text, int defaultButton = 1, QWidget *parent = nullptr);

// The button that answers a question the user was not asked: No, Cancel or
// Abort (1 for a message with OK alone).
int refusingButton(Buttons buttons);

// The text that names a message in a report of it ("消息框“标题”：正文").
QString describe(const Message &message);

// The Qt dialog implementation. Asked while a unit of work is alive it
// reports it (insideUnit()) and waits for no one: a message with OK alone
// is shown later, once the event loop runs with no unit alive, and answers
// 1 now; a question is answered at once with its refusing button, so that
// the action it would have let go on stops.
class QtMessageService : public MessageService {
public:
    int show(const Message &message, QWidget *parent) override;
};

// Records every message and answers from a queue; with the queue empty it
// answers the default button. Tests install it with ScriptedMessages below.
// A message asked for while a unit of work is alive is reported as the Qt
// service reports it (so the test fails), then recorded and answered as
// any other.
class ScriptedMessageService : public MessageService {
public:
    int show(const Message &message, QWidget *parent) override;

    // Called as each message is shown, before it is answered: what a test
    // looks at while the box would be open.
    std::function<void(const Message &)> atShow;
    std::vector<Message> shown;
    std::deque<int> answers;
    int unanswered = 0; // questions answered by default because the queue was empty
};

// Installs a ScriptedMessageService for its lifetime and restores the previous
// service afterwards.
class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    ScriptedMessageService &service() { return *m_service; }
    // Queues the answers of the next questions (button numbers, 1 = Yes/Ok).
    void answer(std::initializer_list<int> buttons);
    void answerYes() { answer({1}); }
    void answerNo() { answer({2}); }
    // Called as each message is shown (ScriptedMessageService::atShow).
    void atShow(std::function<void(const Message &)> look) { m_service->atShow = std::move(look); }
    const std::vector<Message> &shown() const { return m_service->shown; }
    const Message *last() const { return m_service->shown.empty() ? nullptr : &m_service->shown.back(); }
    QStringList texts() const;
    void clear() { m_service->shown.clear(); }

private:
    ScriptedMessageService *m_service;
    std::unique_ptr<MessageService> m_previous;
};

} // namespace platform
