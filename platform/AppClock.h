#pragma once
// The application's clock: the computer's clock moved by the offset to the
// database server's time, taken once after login. Everything that asks for
// "now" asks here.
#include <QDateTime>

namespace platform {

class AppClock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Sets the offset so that now() reads `serverTime` at this moment.
    static void syncTo(const QDateTime &serverTime);
    static qint64 offsetMs();
    static void reset();
};

} // namespace platform
