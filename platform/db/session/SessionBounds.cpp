#include "platform/db/SessionBounds.h"

#include "platform/Settings.h"

#include <algorithm>

namespace db {

namespace {
// A silent peer is given up after about a minute: the first probe after
// 30 s without traffic, then three more 10 s apart.
constexpr int KeepaliveIdleSeconds = 30;
constexpr int KeepaliveIntervalSeconds = 10;
constexpr int KeepaliveCount = 3;
} // namespace

int idleTransactionTimeoutFromStore()
{
    bool ok = false;
    const int seconds = platform::Settings::text(QString::fromLatin1(IdleTransactionSetting)).trimmed().toInt(&ok);
    return (ok && seconds >= 1 && seconds <= 24 * 3600 ? seconds : DefaultIdleTransactionSeconds) * 1000;
}

QString keepaliveOptions()
{
    return QStringLiteral(";keepalives=1;keepalives_idle=%1;keepalives_interval=%2;keepalives_count=%3")
        .arg(KeepaliveIdleSeconds)
        .arg(KeepaliveIntervalSeconds)
        .arg(KeepaliveCount);
}

} // namespace db
