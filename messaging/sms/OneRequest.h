#pragma once
// One HTTP GET to the SMS gateway, sent exactly once on a connection of its
// own: whatever happens to the connection, the request is never sent again
// (a gateway that sent the message and then dropped the connection must not
// send, and charge for, it twice). The whole request, from the connection to
// the last byte of the reply, is bounded by one time limit, and abort() ends
// it at any moment. http and https (the certificate checked as usual). A
// gateway's reply is a status of a few dozen bytes: a reply longer than
// MostReplyBytes fails its request as soon as it gets that long, so that
// nothing a gateway sends grows the client without bound.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

namespace messaging::sms {

// The most a reply (status line, headers and body) may hold.
inline constexpr qint64 MostReplyBytes = 16 * 1024;

class OneRequest : public QObject {
    Q_OBJECT
public:
    explicit OneRequest(QObject *parent = nullptr);
    ~OneRequest() override;

    // Starts the request; finished() follows exactly once (never from inside
    // this call), unless abort() comes first.
    void start(const QUrl &url, int timeoutMs);
    // Ends the request under way without finished().
    void abort();
    bool isRunning() const { return m_running; }
    // Why the last request failed, when the client knows it beyond "failed"
    // (the gateway's certificate was refused); empty otherwise.
    QString failureReason() const { return m_reason; }
    // The whole request went out on the connection: the gateway may have it.
    bool requestWritten() const { return !m_request.isEmpty() && m_written >= m_request.size(); }
    // The gateway began a reply (its status line arrived), whatever followed.
    bool answered() const { return m_answered; }
    // A request that failed after it was written: the gateway has it, and
    // whether it sent the message is not known, whatever part of a reply
    // came (a head "200 OK" cut off by a stop, the time limit or a drop, a
    // reply that is no reply). Only a request that never left failed for
    // certain.
    bool outcomeUnknown() const { return requestWritten(); }

signals:
    // `ok`: a complete reply with a 2xx status arrived in time; `body` is its
    // content. Otherwise the request failed (refused, dropped, cut short,
    // late or not 2xx).
    void finished(bool ok, const QByteArray &body);

private:
    void connected();
    void readMore();
    void closed();
    // Adds what has arrived to the reply; false (the request failed) when
    // the reply has grown longer than a reply may be.
    bool takeReply();
    // True when the reply is complete; sets `m_body` and `m_status`.
    bool parse(bool atClose);
    void end(bool ok);
    // Lets go of the connection, if any, without a word to the caller.
    void dropSocket();

    QPointer<QTcpSocket> m_socket;
    QTimer m_deadline;
    QByteArray m_request;
    QByteArray m_buffer;
    QByteArray m_body;
    int m_status = 0;
    bool m_running = false;
    bool m_answered = false;
    qint64 m_written = 0;
    QString m_reason;
};

} // namespace messaging::sms
