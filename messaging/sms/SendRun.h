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

// What became of one row's message.
enum class Delivery {
    Answered, // the gateway answered; its answer is the row's status
    Failed,   // the request never left (no connection, the certificate refused)
    Unknown,  // written, but no whole answer came (cut, late, stopped)
    NotSent,  // no request, or stopped before it left: the row's status says why
};

// The counts of a run.
struct RunCounts {
    int answered = 0;
    int failed = 0;
    int unknown = 0;
    int notSent = 0;
    int skipped = 0; // ticked, but sent this message before and left out
};

inline const QString NoPhone = QStringLiteral("没有手机号码，未发送！");
// The status of a row whose request went out but got no answer.
inline const QString NotAnswered = QStringLiteral("未收到短信平台答复，可能已发送");
inline const QString EmptyMessage = QStringLiteral("短信内容为空，未发送！");

class SendRun : public QObject {
    Q_OBJECT
public:
    using Composer = std::function<RowMessage(int row)>;

    SendRun(dw::Grid &list, RunValues values, Composer composer, RunOptions options, QObject *parent = nullptr);
    ~SendRun() override;

    void start();
    // No further request is started; a request under way is cut off and its
    // row marked NotAnswered once it had gone out (whether the gateway sent
    // it is not known), else "未发送" (counted as not sent).
    void stop();
    bool isRunning() const { return m_running; }
    int requestsSent() const { return m_sent; }
    const RunCounts &counts() const { return m_counts; }
    // Rows for which `skip` says true are passed over, their status kept,
    // and counted as skipped.
    void setSkip(std::function<bool(int row)> skip) { m_skip = std::move(skip); }

signals:
    // The row being handled and the rows shown.
    void progress(int row, int rows);
    void finished(messaging::sms::RunOutcome outcome);
    // What became of the row's message (the list's row, as the run saw it).
    void delivered(int row, messaging::sms::Delivery delivery);

private:
    void next();
    void send(int row, const QString &url);
    void replied(bool ok, const QByteArray &body);
    void finish(RunOutcome outcome);
    void setStatus(int row, const QString &status);
    void mark(int row, const QString &status);
    // The outcome of the request of `row` that did not succeed; `stopped`:
    // the user cut it off.
    void notDelivered(int row, bool stopped = false);

    dw::Grid &m_list;
    RunValues m_values;
    Composer m_composer;
    std::function<bool(int row)> m_skip;
    RunOptions m_options;
    RunCounts m_counts;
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
