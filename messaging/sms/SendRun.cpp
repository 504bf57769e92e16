/*
 * Walks the list from row 1 and sends one message at a time for the ticked rows. next() passes
 * over rows that need no request, then either sends or starts m_wait for the rest of the spacing;
 * the timer or replied() carries the run on. The row's outcome goes to its z_t cell, to m_counts
 * and out through delivered(). A run ends in finish(), whether completed, stopped or halted by a
 * database error.
 */
#include "messaging/sms/SendRun.h"

#include "messaging/sms/RecipientGrids.h"
#include "platform/grid/Grid.h"

#include <QUrl>

namespace messaging::sms {

SendRun::SendRun(dw::Grid &list, RunValues values, Composer composer, RunOptions options, QObject *parent)
    : QObject(parent), m_list(list), m_values(std::move(values)), m_composer(std::move(composer)), m_options(options),
      m_request(new OneRequest(this))
{
    connect(m_request, &OneRequest::finished, this, &SendRun::replied);
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer); // a coarse timer may fire a little early
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_stop) {
            finish(RunOutcome::Stopped);
            return;
        }
        // Never start the next request before the spacing is over.
        const qint64 since = m_lastStart.isValid() ? m_lastStart.elapsed() : m_options.spacingMs;
        // Waits again for the remainder: with a spacing of 1000 ms and 990 elapsed, 10 ms more.
        if (since < m_options.spacingMs) {
            m_wait.start(int(m_options.spacingMs - since));
            return;
        }
        send(m_row, m_pendingUrl);
    });
}

SendRun::~SendRun() { m_request->abort(); }

void SendRun::start()
{
    // m_stop is not cleared, so a stop() that came before start() ends the run at once in next().
    m_running = true;
    m_row = 1;
    next();
}

void SendRun::stop()
{
    // When neither the timer nor a request is active, the flag alone is left for next() or the
    // timer to find.
    m_stop = true;
    if (!m_running)
        return;
    if (m_wait.isActive()) {
        m_wait.stop();
        finish(RunOutcome::Stopped);
    } else if (m_request->isRunning()) {
        // Whether it went out is taken before the abort lets the socket go.
        const int row = m_requestRow;
        // Row 0 makes replied() ignore anything that might still come for this request.
        m_requestRow = 0;
        notDelivered(row, true);
        finish(RunOutcome::Stopped);
    }
}

void SendRun::setStatus(int row, const QString &status) { m_list.setItem(row, u"z_t", QVariant(status)); }

void SendRun::mark(int row, const QString &status)
{
    setStatus(row, status);
    ++m_counts.notSent;
    emit delivered(row, Delivery::NotSent);
}

void SendRun::notDelivered(int row, bool stopped)
{
    const bool unknown = m_request->outcomeUnknown();
    const QString reason = m_request->failureReason();
    m_request->abort();
    // The list may have shrunk while the request was out; the count is kept even when the row is
    // gone.
    const bool inList = row >= 1 && row <= m_list.rowCount();
    if (unknown) {
        ++m_counts.unknown;
        if (inList) {
            setStatus(row, NotAnswered);
            emit delivered(row, Delivery::Unknown);
        }
    } else if (stopped) {
        // Stopped before the request left: the gateway never had it.
        ++m_counts.notSent;
        if (inList) {
            setStatus(row, NotSent);
            emit delivered(row, Delivery::NotSent);
        }
    } else {
        ++m_counts.failed;
        if (inList) {
            setStatus(row, reason.isEmpty() ? SendFailed : SendFailed + QStringLiteral("：") + reason);
            emit delivered(row, Delivery::Failed);
        }
    }
}

void SendRun::next()
{
    while (m_running) {
        if (m_stop) {
            finish(RunOutcome::Stopped);
            return;
        }
        // Read anew for each row, since the list can change between requests.
        const int rows = m_list.rowCount();
        if (m_row > rows) {
            finish(RunOutcome::Completed);
            return;
        }
        emit progress(m_row, rows);
        // A null tick counts as not ticked.
        if (m_list.itemInteger(m_row, u"d_x") != 1 || m_list.item(m_row, u"d_x").isNull()) {
            ++m_row;
            continue;
        }
        // Asked before the composer, so a skipped row costs no lookup.
        if (m_skip && m_skip(m_row)) {
            ++m_counts.skipped;
            ++m_row;
            continue;
        }
        const RowMessage message = m_composer(m_row);
        // The row keeps its status and enters no count.
        if (message.kind == RowMessage::DbError) {
            finish(RunOutcome::DbError);
            return;
        }
        if (message.kind == RowMessage::Mark) {
            mark(m_row, message.text);
            ++m_row;
            continue;
        }
        // Checked after the composer, so a mark it gives takes precedence over a missing number.
        const QString phone = trimBlanks(m_list.itemText(m_row, u"jtdh"));
        if (phone.isEmpty()) {
            mark(m_row, NoPhone);
            ++m_row;
            continue;
        }
        if (message.text.isEmpty()) {
            mark(m_row, EmptyMessage);
            ++m_row;
            continue;
        }
        // The number as the gateway takes it; a stored text that is no
        // mobile number goes nowhere.
        const QString number = sendablePhone(phone);
        if (number.isEmpty()) {
            mark(m_row, BadPhone);
            ++m_row;
            continue;
        }
        m_pendingUrl = requestUrl(m_values, number, message.text);
        // The first request has no earlier start and goes at once. Later, with a spacing of 1000
        // ms and a start 400 ms ago, the wait is 600 ms.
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
    const QUrl target(url, QUrl::StrictMode); // `url` may be m_pendingUrl itself
    m_pendingUrl.clear();
    // The spacing runs from start to start, so a slow reply uses up part or all of it.
    m_lastStart.start();
    ++m_sent;
    m_requestRow = row;
    m_request->start(target, m_options.timeoutMs);
}

void SendRun::replied(bool ok, const QByteArray &body)
{
    const int row = m_requestRow;
    if (row == 0)
        return;
    m_requestRow = 0;
    if (!ok) {
        // A failed row does not end the run; it goes on below with the next row.
        notDelivered(row);
    } else {
        // Counts a complete 2xx reply whatever it says; the body only decides the status text.
        ++m_counts.answered;
        if (row >= 1 && row <= m_list.rowCount()) {
            setStatus(row, statusFromReply(body));
            emit delivered(row, Delivery::Answered);
        }
    }
    if (row >= 1 && row <= m_list.rowCount()) {
        m_list.setRow(row);
        m_list.scrollToRow(row);
    }
    m_row = row + 1;
    next();
}

void SendRun::finish(RunOutcome outcome)
{
    // Lets finished() go out only once per run.
    if (!m_running)
        return;
    m_running = false;
    emit finished(outcome);
}

} // namespace messaging::sms
