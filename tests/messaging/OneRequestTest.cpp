// One gateway request against raw replies on the loopback: what counts as a
// complete reply (length, chunks, the close), and what fails its row.
#include "messaging/sms/OneRequest.h"
#include "tests/support/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <optional>

using messaging::sms::OneRequest;

namespace {

// What the finished signal reported. Held in an optional, so that "no signal yet" stays distinct
// from "failed".
struct Outcome {
    bool ok = false;
    QByteArray body;
};

// Answers the one request it gets with `reply` as it stands, then closes the
// connection or keeps it open. The request's time limit is one no machine
// reaches unless the reply never completes.
std::optional<Outcome> requestAgainst(const QByteArray &reply, bool close, int *requests = nullptr, int limitMs = 60000)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, which the request URL then reads back from the
    // server.
    server.listen(QHostAddress::LocalHost, 0);
    int seen = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, reply, close, &seen] {
                // The blank line ends the request head; nothing is written before it has been
                // seen.
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                // Counts requests over all connections, so a request repeated on a new connection
                // would show up too.
                ++seen;
                s->write(reply);
                // disconnectFromHost() first sends what is still waiting to be written, so the
                // client gets the whole reply before the close.
                if (close)
                    s->disconnectFromHost();
            });
        }
    });
    OneRequest request;
    std::optional<Outcome> outcome;
    QObject::connect(&request, &OneRequest::finished, [&](bool ok, const QByteArray &body) { outcome = Outcome{ok, body}; });
    request.start(QUrl(QStringLiteral("http://127.0.0.1:%1/sdk/send?a=1").arg(server.serverPort())), limitMs);
    // Server and request both live on this thread, so events must keep running while waiting; a
    // blocking wait would stall both sides.
    testsupport::processEventsUntil([&] { return outcome.has_value(); });
    if (requests)
        *requests = seen;
    return outcome;
}

// A complete reply, head and body together `total` bytes long.
QByteArray replyOf(qint64 total)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: ";
    // Takes off the 4 bytes of the blank line and the 5 digits of the length. For a total of 1000
    // the head is 33 bytes, so the body is 958, written as 00958: 33 + 5 + 4 + 958 = 1000. The
    // padding keeps the head's size fixed, which holds while the body has at most five digits.
    const qint64 body = total - head.size() - 4 - 5;
    return head + QByteArray::number(body).rightJustified(5, '0') + "\r\n\r\n" + QByteArray(body, 'r');
}

// Where a case succeeds with the connection left open, the end must be found in the data itself.
// In "chunks", 3 bytes give "0;a" and 2 more give "bc", with the extension ";x" ignored, making
// "0;abc". "to the close" has no length, so there the close is the end; in "cut short" the same
// close is a failure, since 50 bytes were promised and 5 came.
TEST(OneRequest, CompleteRepliesAndFailures)
{
    // The size cases count head and body together against MostReplyBytes, so the largest allowed
    // reply passes and one byte more fails. The oversized chunk length is the largest signed
    // 64-bit number, which would overflow if anything were added to it.
    const struct Case {
        const char *name;
        QByteArray reply;
        bool close;
        bool ok;
        QByteArray body;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n0;abc", false, true, "0;abc"},
        {"length, closed", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n0;abc", true, true, "0;abc"},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n0;a\r\n2;x\r\nbc\r\n0\r\n\r\n", false, true,
         "0;abc"},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\n0;abc", true, true, "0;abc"},
        {"interim first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n7", false, true, "7"},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n0;abc", true, false, ""},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n0;a", true, false, ""},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-", true, false, ""},
        {"nothing", "", true, false, ""},
        {"server error", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbad", true, false, ""},
        {"redirect", "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n", true, false, ""},
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", true, false, ""},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\nabcd", true, false, ""},
        {"chunk larger than any reply", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nab\r\n0\r\n\r\n",
         true, false, ""},
        {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", true, false, ""},
        {"as long as a reply may be", replyOf(messaging::sms::MostReplyBytes), false, true,
         replyOf(messaging::sms::MostReplyBytes).mid(replyOf(messaging::sms::MostReplyBytes).indexOf("\r\n\r\n") + 4)},
        {"a byte longer", replyOf(messaging::sms::MostReplyBytes + 1), false, false, ""},
        {"a huge body", "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n" + QByteArray(32 << 20, 'h'), false, false, ""},
        {"huge to the close", "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(32 << 20, 'h'), true, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        const std::optional<Outcome> o = requestAgainst(c.reply, c.close, &requests);
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(o->ok, c.ok);
        // A failed request must hand over an empty body, never the part that had arrived.
        EXPECT_EQ(o->body, c.body);
        // Holds for the failures as well, even where the server closed without sending a byte: a
        // repeated request could send a message twice.
        EXPECT_EQ(requests, 1);
    }
}

// A reply that never completes fails at the time limit; no server at all
// fails at once; an aborted request says nothing more.
TEST(OneRequest, LimitsAndAbort)
{
    // Nine bytes are promised, two arrive and the connection stays open, so only the 2000 ms limit
    // can end this request.
    const std::optional<Outcome> silent = requestAgainst("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n0;", false, nullptr, 2000);
    ASSERT_TRUE(silent.has_value());
    EXPECT_FALSE(silent->ok);

    QTcpServer closed;
    // Listening briefly and closing again yields a port number that nobody is listening on.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    OneRequest request;
    int finished = 0;
    // Starts as true, so that the check for false below proves the signal really delivered a
    // failure.
    bool ok = true;
    QObject::connect(&request, &OneRequest::finished, [&](bool result, const QByteArray &) {
        ++finished;
        ok = result;
    });
    request.start(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 60000);
    EXPECT_EQ(finished, 0) << "never from inside start()";
    testsupport::processEventsUntil([&] { return finished > 0; });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(ok);

    // The same object is started again after a finished run; the counter goes back to zero so that
    // each start is judged alone.
    finished = 0;
    request.start(QUrl(QStringLiteral("ftp://127.0.0.1/")), 60000);
    testsupport::processEventsUntil([&] { return finished > 0; });
    EXPECT_EQ(finished, 1) << "only http and https";
    EXPECT_FALSE(ok);

    finished = 0;
    // Connections to this server succeed but are never answered, so without the abort the request
    // would end at its 300 ms limit.
    QTcpServer mute;
    mute.listen(QHostAddress::LocalHost, 0);
    request.start(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(mute.serverPort())), 300);
    request.abort();
    EXPECT_FALSE(request.isRunning());
    QElapsedTimer t; // past the time limit: nothing more is said
    t.start();
    // Waiting 500 ms outlasts the 300 ms limit, so a timer that survived abort() would have fired
    // and been counted.
    while (t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(finished, 0);
}

} // namespace

// An https gateway whose certificate this machine does not trust: the
// request fails, and says why in Chinese.
TEST(OneRequestTls, UntrustedCertificateIsNamed)
{
    QTemporaryDir dir;
    QProcess openssl;
    // The certificate is self-signed, so no authority this machine knows vouches for it. It is
    // valid for two days, so expiry plays no part, and -nodes leaves the key unencrypted, so it
    // can be read without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem"))});
    // waitForFinished() also returns false when the program could not be started, so a machine
    // without openssl skips the test instead of failing it.
    if (!openssl.waitForFinished(testsupport::WaitGuardMs) || openssl.exitCode() != 0 || !QSslSocket::supportsSsl())
        GTEST_SKIP() << "no openssl to make a certificate with";
    QFile keyFile(dir.filePath(QStringLiteral("key.pem"))), certFile(dir.filePath(QStringLiteral("cert.pem")));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(config);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    OneRequest request;
    std::optional<Outcome> outcome;
    QObject::connect(&request, &OneRequest::finished, [&](bool ok, const QByteArray &body) { outcome = Outcome{ok, body}; });
    request.start(QUrl(QStringLiteral("https://127.0.0.1:%1/sdk/send?a=1").arg(server.serverPort())), 60000);
    testsupport::processEventsUntil([&] { return outcome.has_value(); });
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->ok);
    // The failed outcome alone would look the same for a timeout or a refused connection; the
    // reason text shows that the certificate was the cause.
    EXPECT_EQ(request.failureReason(), QStringLiteral("短信平台的证书不受本机信任"));
}
