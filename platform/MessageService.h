#pragma once
// Message boxes and questions. Windows call messageBox(); the service behind it
// is replaceable: the real one shows Qt dialogs, tests install a scripted one.
#include <QString>
#include <QStringList>
#include <deque>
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

// The Qt dialog implementation.
class QtMessageService : public MessageService {
public:
    int show(const Message &message, QWidget *parent) override;
};

// Records every message and answers from a queue; with the queue empty it
// answers the default button. Tests install it with ScriptedMessages below.
class ScriptedMessageService : public MessageService {
public:
    int show(const Message &message, QWidget *parent) override;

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
    const std::vector<Message> &shown() const { return m_service->shown; }
    const Message *last() const { return m_service->shown.empty() ? nullptr : &m_service->shown.back(); }
    QStringList texts() const;
    void clear() { m_service->shown.clear(); }

private:
    ScriptedMessageService *m_service;
    std::unique_ptr<MessageService> m_previous;
};

} // namespace platform
