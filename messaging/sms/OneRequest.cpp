/*
 * Writes one GET by hand onto a fresh socket and gathers the reply in m_buffer until a whole one
 * can be read from it. start() arms the deadline and connects, connected() writes the request, and
 * readMore() and closed() pass what arrives through takeReply() to parse(). Success, failure and
 * timeout meet in end(), while abort() leaves silently. Both clear m_running before dropping the
 * socket, and the slots test that flag, so a late signal changes nothing.
 */
#include "messaging/sms/OneRequest.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace messaging::sms {

namespace {

// Hexadecimal chunk size before any extension; -1 when it is not a number.
qint64 chunkSize(const QByteArray &line)
{
    // Cuts at the first semicolon, so "1A;x=1" reads as 26. An empty line or a number beyond 64
    // bits also gives -1, so the caller tests only for a negative.
    bool ok = false;
    const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
    return ok && size >= 0 ? size : -1;
}

} // namespace

OneRequest::OneRequest(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { end(false); });
}

OneRequest::~OneRequest()
{
    // Disconnects first, because abort() can emit disconnected at once and closed() would then run
    // in an object being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket.data();
    }
}

namespace {

// A refused certificate in a sentence the administrator can act on.
QString certificateProblem(const QSslError &error)
{
    // The different ways a chain can lack a trusted root share one sentence, since the remedy on
    // this machine is the same.
    switch (error.error()) {
    case QSslError::CertificateExpired:
        return QStringLiteral("短信平台的证书已过期");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("短信平台的证书尚未生效");
    case QSslError::HostNameMismatch:
        return QStringLiteral("短信平台的证书与平台地址不符");
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("短信平台的证书不受本机信任");
    default:
        return QStringLiteral("短信平台的证书未通过验证");
    }
}

} // namespace

void OneRequest::start(const QUrl &url, int timeoutMs)
{
    // The old results are cleared here and not in end(), so failureReason(), requestWritten() and
    // answered() can still be read after finished().
    m_buffer.clear();
    m_body.clear();
    m_status = 0;
    m_reason.clear();
    m_request.clear();
    m_written = 0;
    m_answered = false;
    m_running = true;
    m_deadline.start(std::max(1, timeoutMs));
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!url.isValid() || url.host().isEmpty()
        || (!secure && url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        || (secure && !QSslSocket::supportsSsl())) {
        // The failure waits for the event loop; if abort() comes first, end() finds m_running
        // false and emits nothing.
        QTimer::singleShot(0, this, [this] { end(false); });
        return;
    }
    const int port = url.port(secure ? 443 : 80);
    // The encoded form keeps blanks and non-Latin text as percent escapes, so they cannot break
    // the request line or be lost in toLatin1().
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets; "::1" has to go out as "[::1]" to keep its colons
    // apart from the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() > 0)
        host += ':' + QByteArray::number(port);
    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nAccept: */*\r\nConnection: close\r\nUser-Agent: ruvo\r\n\r\n";

    dropSocket();
    QTcpSocket *socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket = socket;
    // The socket itself holds no more than a reply may.
    socket->setReadBufferSize(MostReplyBytes + 1);
    connect(socket, &QTcpSocket::readyRead, this, &OneRequest::readMore);
    // The sum is what requestWritten() compares with the request size, and so decides whether a
    // failure counts as unknown or certain.
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) { m_written += n; });
    connect(socket, &QTcpSocket::disconnected, this, &OneRequest::closed);
    // A close by the gateway may be the regular end of a reply without a length, so it goes to
    // closed() to be judged; other errors fail at once.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            end(false);
    });
    if (secure) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        connect(ssl, &QSslSocket::encrypted, this, &OneRequest::connected);
        // Only notes the reason. The errors are not ignored, so the handshake fails and
        // errorOccurred ends the request.
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            if (!errors.isEmpty())
                m_reason = certificateProblem(errors.first());
        });
        ssl->connectToHostEncrypted(url.host(), quint16(port));
    } else {
        connect(socket, &QTcpSocket::connected, this, &OneRequest::connected);
        socket->connectToHost(url.host(), quint16(port));
    }
}

void OneRequest::abort()
{
    if (!m_running)
        return;
    m_running = false;
    m_deadline.stop();
    dropSocket();
}

void OneRequest::dropSocket()
{
    // deleteLater() is needed because this can run inside a signal of the same socket.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
}

void OneRequest::connected()
{
    if (m_running && m_socket)
        m_socket->write(m_request);
}

void OneRequest::readMore()
{
    if (!m_running || !m_socket)
        return;
    if (!takeReply())
        return;
    // A redirect such as 302 is a complete reply but counts as failed; it is not followed.
    if (parse(false))
        end(m_status >= 200 && m_status < 300);
}

bool OneRequest::takeReply()
{
    // One byte beyond the limit tells a reply that is too long.
    m_buffer += m_socket->read(std::max<qint64>(0, MostReplyBytes + 1 - m_buffer.size()));
    // Tests the whole buffer, so a status line that arrives in pieces is still recognised.
    if (m_buffer.startsWith("HTTP/"))
        m_answered = true;
    if (m_buffer.size() <= MostReplyBytes)
        return true;
    end(false);
    return false;
}

void OneRequest::closed()
{
    // One close can raise both errorOccurred and disconnected; the second call stops here.
    if (!m_running)
        return;
    if (m_socket && !takeReply())
        return;
    // A reply cut short by the close is a failure.
    end(parse(true) && m_status >= 200 && m_status < 300);
}

bool OneRequest::parse(bool atClose)
{
    // Each call reads from the start of m_buffer. False means not complete yet; at the close, a
    // malformed or short reply with a full head gives true with status 0, which closed() turns
    // into a failure.
    for (;;) {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        if (!statusLine.value(0).startsWith("HTTP/1."))
            return atClose ? (m_status = 0, true) : false;
        m_status = statusLine.value(1).toInt();
        if (m_status >= 100 && m_status < 200) { // an interim reply: the real one follows
            m_buffer.remove(0, headEnd + 4);
            continue;
        }
        qint64 length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return atClose ? (m_status = 0, true) : false;
            } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                chunked = true;
            }
        }
        const QByteArray rest = m_buffer.mid(headEnd + 4);
        // These statuses have no body whatever the headers announce, so waiting for one would run
        // into the deadline.
        if (m_status == 204 || m_status == 304) {
            m_body.clear();
            return true;
        }
        // Chunked is tested before the length because HTTP lets it override Content-Length.
        if (chunked) {
            QByteArray body;
            qsizetype pos = 0;
            for (;;) {
                const qsizetype lineEnd = rest.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    return atClose ? (m_status = 0, true) : false;
                const qint64 size = chunkSize(rest.mid(pos, lineEnd - pos));
                if (size < 0)
                    return atClose ? (m_status = 0, true) : false;
                if (size == 0) {
                    m_body = body;
                    return true;
                }
                // Compared without adding the announced size, which may be
                // as large as the number can hold.
                if (size > rest.size() - (lineEnd + 4))
                    return atClose ? (m_status = 0, true) : false;
                body += rest.mid(lineEnd + 2, size);
                // Skips the size line's end, the data and the data's own line end. For
                // "3\r\nabc\r\n0\r\n", lineEnd is 1 and pos becomes 8, the "0".
                pos = lineEnd + 2 + size + 2;
            }
        }
        if (length >= 0) {
            if (rest.size() < length)
                return atClose ? (m_status = 0, true) : false;
            m_body = rest.left(length);
            return true;
        }
        // Neither length nor chunks: the reply ends with the connection.
        if (!atClose)
            return false;
        m_body = rest;
        return true;
    }
}

void OneRequest::end(bool ok)
{
    if (!m_running)
        return;
    m_running = false;
    m_deadline.stop();
    dropSocket();
    // A local copy, because a slot of finished() may call start(), which clears m_body while the
    // signal is still being delivered.
    const QByteArray body = ok ? m_body : QByteArray();
    emit finished(ok, body);
}

} // namespace messaging::sms
