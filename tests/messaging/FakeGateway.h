#pragma once
// A stand-in SMS gateway on the loopback interface: records every request
// (path, decoded query, arrival time) and answers each as the test says:
// at once, after a delay, never, by dropping the connection, or one byte at a
// time.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <vector>

namespace smstest {

struct GatewayRequest {
    QString target;   // path and query as sent
    QUrlQuery query;  // decoded values: query.queryItemValue(k, QUrl::FullyDecoded)
    qint64 atMs = 0;  // arrival, from the gateway's start
    QString value(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
};

struct GatewayReply {
    int delayMs = 0;
    bool never = false;
    QByteArray body;
    bool drop = false;  // closes the connection after `delayMs` without a reply
    int trickleMs = 0;  // > 0: the body goes out one byte every trickleMs
    bool cutAfterHead = false; // the head "200 OK" goes out, then the connection closes
};

class FakeGateway : public QObject {
public:
    // Now, on the clock that stamps the requests.
    qint64 nowMs() const { return m_clock.elapsed(); }
    FakeGateway()
    {
        m_clock.start();
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        });
        // By default each reply names its own phone number: "R<phone>;ok".
        respond = [](const GatewayRequest &r) {
            return GatewayReply{0, false, "R" + r.value(QStringLiteral("aimcodes")).toUtf8() + ";ok"};
        };
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    std::vector<GatewayRequest> requests;
    // The requests that reached the gateway for one phone number.
    int requestsFor(const QString &phone) const
    {
        int n = 0;
        for (const GatewayRequest &r : requests)
            n += r.value(QStringLiteral("aimcodes")) == phone;
        return n;
    }
    std::function<GatewayReply(const GatewayRequest &)> respond;
    // The replies whose time has come (sent, dropped, or the connection
    // already gone); the ones that never answer are not counted.
    int repliesDue = 0;

private:
    void read(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        buffer.clear();
        GatewayRequest r;
        r.target = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
        r.query = QUrlQuery(QUrl(r.target).query(QUrl::FullyEncoded));
        r.atMs = m_clock.elapsed();
        requests.push_back(r);
        const GatewayReply reply = respond(r);
        if (reply.never)
            return;
        QPointer<QTcpSocket> socket(s);
        QTimer::singleShot(reply.delayMs, this, [this, socket, reply] {
            ++repliesDue;
            if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (reply.drop) {
                socket->disconnectFromHost();
                return;
            }
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
                                    "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
            if (reply.cutAfterHead) {
                socket->write(head);
                socket->disconnectFromHost();
                return;
            }
            if (reply.trickleMs <= 0) {
                socket->write(head + reply.body);
                socket->disconnectFromHost();
                return;
            }
            socket->write(head);
            auto *drip = new QTimer(this);
            connect(drip, &QTimer::timeout, this, [socket, drip, body = reply.body, sent = qsizetype(0)]() mutable {
                if (!socket || socket->state() != QAbstractSocket::ConnectedState || sent >= body.size()) {
                    if (socket)
                        socket->disconnectFromHost();
                    drip->deleteLater();
                    drip->stop();
                    return;
                }
                socket->write(body.mid(sent++, 1));
            });
            drip->start(reply.trickleMs);
        });
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace smstest
