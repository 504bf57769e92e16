// The status of the last statement and the sentences and message box that tell the user about a failure.
#include "platform/db/Sqlca.h"

#include "platform/MessageService.h"

#include <QSqlError>

namespace db {

// Takes the engine's own code and message first and the driver's text only where the database gave
// none; a failure without a code is recorded as -1. The other overload does the recording.
void Sqlca::setError(const QSqlError &e)
{
    QString code = e.nativeErrorCode();
    if (code.isEmpty())
        code = QStringLiteral("-1");
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    setError(code, text);
}

// Inside an atomic unit only the first failure is kept in m_atomicError; later ones change just
// the current status.
void Sqlca::setError(const QString &code, const QString &text)
{
    // Clears the sentence of an earlier failure, so explain() has to come after the error is set.
    m_explanation.clear();
    sqlcode = -1;
    sqldbcode = code;
    sqlerrtext = text;
    sqlnrows = 0;
    if (m_atomicDepth > 0 && !m_atomicFailed) {
        m_atomicFailed = true;
        m_atomicError = {sqlcode, sqldbcode, sqlerrtext};
    }
    checkEngine(false);
}

// Unlike setError(), replaces the kept error of the unit: after a first 19, fail("-3", …) leaves
// -3 in m_atomicError.
void Sqlca::fail(const QString &code, const QString &text)
{
    setError(code, text);
    if (m_atomicDepth > 0)
        m_atomicError = {sqlcode, sqldbcode, sqlerrtext};
}

// Leaves m_atomicFailed as it is: a later success does not undo a unit's failure.
void Sqlca::setOk(qint64 rows, bool noRow)
{
    m_explanation.clear();
    sqlcode = noRow ? 100 : 0;
    sqldbcode = QStringLiteral("0");
    sqlerrtext.clear();
    sqlnrows = rows;
}

const QString Sqlca::BusyText = QStringLiteral("其他用户正在处理这些数据，请稍后再试！");
const QString Sqlca::ConnectionLostText =
    QStringLiteral("与数据库的连接已断开，请检查网络和数据库服务器，然后重新启动本系统！");
const QString Sqlca::NestedUnitText =
    QStringLiteral("程序错误：连接上已有一个未结束的事务，不能在其中再开始一个，本次操作没有执行");
const QString Sqlca::NothingStoredText = QStringLiteral("数据库中止了本次操作，本次操作的数据均未保存！");
const QString Sqlca::CommitRefusedText =
    QStringLiteral("数据库在提交时拒绝了本次操作，本次操作的数据均未保存！请按下面的提示修改后重试。");
const QString Sqlca::ErrorTitle = QStringLiteral("数据库错误");

void Sqlca::explain(const QString &sentence)
{
    m_explanation = sentence;
}

QString Sqlca::errorMessage() const
{
    const QString detail =
        sqlerrtext.isEmpty() ? QString() : QStringLiteral("错误号：") + sqldbcode + u'\n' + sqlerrtext;
    // 0 and 100 (no row) are no failures and get no sentence.
    if (sqlcode >= 0)
        return detail;
    auto above = [&](const QString &sentence) { return detail.isEmpty() ? sentence : sentence + u'\n' + detail; };
    // A sentence given through explain() takes precedence over the busy and connection-lost ones.
    if (!m_explanation.isEmpty())
        return above(m_explanation);
    // A connection the driver has closed after a failure (the server ended
    // the session, the network dropped it) answers every later statement
    // with a bare -1.
    const bool gone = m_connected && !database().isOpen();
    // The closed connection is tested first, as -1 alone would not tell the kind.
    switch (gone ? ErrorKind::ConnectionLost : errorKind(m_engine, sqldbcode)) {
    case ErrorKind::Busy:
        return above(BusyText);
    case ErrorKind::ConnectionLost:
        return above(ConnectionLostText);
    case ErrorKind::Other:
        break;
    }
    return detail;
}

void Sqlca::showError(QWidget *parent) const
{
    platform::messageBox(ErrorTitle, errorMessage(), platform::Icon::StopSign,
                         platform::Buttons::Ok, 1, parent);
}

} // namespace db
