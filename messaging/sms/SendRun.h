#pragma once
// One send run over the rows a recipient list shows, top to bottom: each
// ticked row is composed (the caller says what it gets), then sent as one
// gateway request whose own reply, or its failure or timeout, becomes the
// row's status. Each row's request is sent once and never again (see
// OneRequest), and the time limit bounds the whole request. Requests start at
// least `spacingMs` apart and never overlap; the run is driven by the event
// loop (no waiting loops), so the window stays painted and the run can be
// stopped at any moment, a request under way included.
#include "messaging/sms/Gateway.h"
#include "messaging/sms/OneRequest.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace dw {
class Grid;
}

namespace messaging::sms {

// What a ticked row gets.
struct RowMessage {
    enum Kind {
        Send,    // `text` is the message
        Mark,    // no request; `text` becomes the row's status
        DbError, // the run ends; the caller reports the database error
    } kind = Send;
    QString text;
};

enum class RunOutcome { Completed, Stopped, DbError };

struct RunOptions {
    int spacingMs = 1000;  // least time between the starts of two requests
    int timeoutMs = 15000; // a request not fully answered by then failed
};

inline const QString NoPhone = QStringLiteral("没有手机号码，未发送！");
inline const QString EmptyMessage = QStringLiteral("短信内容为空，未发送！");

class SendRun : public QObject {
    Q_OBJECT
public:
    using Composer = std::function<RowMessage(int row)>;

    SendRun(dw::Grid &list, RunValues values, Composer composer, RunOptions options, QObject *parent = nullptr);
    ~SendRun() override;

    void start();
    // No further request is started; a request under way is cut off and its
    // row marked as failed (whether the gateway had it is not known).
    void stop();
    bool isRunning() const { return m_running; }
    int requestsSent() const { return m_sent; }

signals:
    // The row being handled and the rows shown.
    void progress(int row, int rows);
    void finished(messaging::sms::RunOutcome outcome);

private:
    void next();
    void send(int row, const QString &url);
    void replied(bool ok, const QByteArray &body);
    void finish(RunOutcome outcome);
    void setStatus(int row, const QString &status);

    dw::Grid &m_list;
    RunValues m_values;
    Composer m_composer;
    RunOptions m_options;
    OneRequest *m_request;
    int m_requestRow = 0; // the row of the request under way; 0: none
    QTimer m_wait;
    QElapsedTimer m_lastStart;
    QString m_pendingUrl;
    int m_row = 1;
    int m_sent = 0;
    bool m_running = false;
    bool m_stop = false;
};

} // namespace messaging::sms
