#include "messaging/sms/SendRun.h"

#include "platform/grid/Grid.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace messaging::sms {

SendRun::SendRun(dw::Grid &list, RunValues values, Composer composer, RunOptions options, QObject *parent)
    : QObject(parent), m_list(list), m_values(std::move(values)), m_composer(std::move(composer)), m_options(options),
      m_net(new QNetworkAccessManager(this))
{
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer); // a coarse timer may fire a little early
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_stop) {
            finish(RunOutcome::Stopped);
            return;
        }
        // Never start the next request before the spacing is over.
        const qint64 since = m_lastStart.isValid() ? m_lastStart.elapsed() : m_options.spacingMs;
        if (since < m_options.spacingMs) {
            m_wait.start(int(m_options.spacingMs - since));
            return;
        }
        send(m_row, m_pendingUrl);
    });
}

SendRun::~SendRun()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void SendRun::start()
{
    m_running = true;
    m_row = 1;
    next();
}

void SendRun::stop()
{
    m_stop = true;
    if (m_running && m_wait.isActive()) {
        m_wait.stop();
        finish(RunOutcome::Stopped);
    }
}

void SendRun::setStatus(int row, const QString &status) { m_list.setItem(row, u"z_t", QVariant(status)); }

void SendRun::next()
{
    while (m_running) {
        if (m_stop) {
            finish(RunOutcome::Stopped);
            return;
        }
        const int rows = m_list.rowCount();
        if (m_row > rows) {
            finish(RunOutcome::Completed);
            return;
        }
        emit progress(m_row, rows);
        if (m_list.itemInteger(m_row, u"d_x") != 1 || m_list.item(m_row, u"d_x").isNull()) {
            ++m_row;
            continue;
        }
        const RowMessage message = m_composer(m_row);
        if (message.kind == RowMessage::DbError) {
            finish(RunOutcome::DbError);
            return;
        }
        if (message.kind == RowMessage::Mark) {
            setStatus(m_row, message.text);
            ++m_row;
            continue;
        }
        const QString phone = trimBlanks(m_list.itemText(m_row, u"jtdh"));
        if (phone.isEmpty()) {
            setStatus(m_row, NoPhone);
            ++m_row;
            continue;
        }
        if (message.text.isEmpty()) {
            setStatus(m_row, EmptyMessage);
            ++m_row;
            continue;
        }
        m_pendingUrl = requestUrl(m_values, phone, message.text);
        const qint64 since = m_lastStart.isValid() ? m_lastStart.elapsed() : m_options.spacingMs;
        if (since < m_options.spacingMs) {
            m_wait.start(int(m_options.spacingMs - since));
            return;
        }
        send(m_row, m_pendingUrl);
        return;
    }
}

void SendRun::send(int row, const QString &url)
{
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    request.setTransferTimeout(m_options.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_pendingUrl.clear();
    m_lastStart.start();
    ++m_sent;
    m_reply = m_net->get(request);
    m_reply->setProperty("row", row);
    connect(m_reply, &QNetworkReply::finished, this, &SendRun::replied);
}

void SendRun::replied()
{
    QNetworkReply *reply = m_reply;
    if (!reply || reply != sender())
        return;
    m_reply = nullptr;
    const int row = reply->property("row").toInt();
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString status = SendFailed;
    if (reply->error() == QNetworkReply::NoError && http >= 200 && http < 300)
        status = statusFromReply(reply->readAll());
    reply->deleteLater();
    if (row >= 1 && row <= m_list.rowCount()) {
        setStatus(row, status);
        m_list.setRow(row);
        m_list.scrollToRow(row);
    }
    m_row = row + 1;
    next();
}

void SendRun::finish(RunOutcome outcome)
{
    if (!m_running)
        return;
    m_running = false;
    emit finished(outcome);
}

} // namespace messaging::sms
