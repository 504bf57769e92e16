#pragma once
// What the server keeps for a client that stops answering (its network
// dropped, its machine went to sleep, its process was stopped): on
// PostgreSQL a session whose transaction stays idle longer than the bound
// is ended by the server, which releases its locks and rows; keepalives on
// both ends of the connection find a peer that is gone. SQLite has no
// server: a client's locks on the file go when its process ends.
#include <QString>
#include <QStringList>

namespace db {

// The setting that bounds an idle transaction, in whole seconds.
inline constexpr const char *IdleTransactionSetting = "idle_transaction_timeout";
inline constexpr int DefaultIdleTransactionSeconds = 60;

// The bound in milliseconds as the settings store gives it: a whole number
// of seconds from 1 up; the default for anything else.
int idleTransactionTimeoutFromStore();

// libpq's options for a connection that notices a server gone silent
// (";"-separated, as the driver takes them), beginning with ";".
QString keepaliveOptions();

// The standing bound of every wait for another client's lock or row, on
// every connection: SQLite's busy wait and PostgreSQL's lock_timeout
// (DefaultStandingWaitMs). A statement that waits longer fails with a busy
// error (ErrorKind::Busy) and changes nothing. Tests shorten it; an open
// connection takes a new bound before its next transaction.
inline constexpr int DefaultStandingWaitMs = 10000;
int standingWait();
void setStandingWait(int waitMs);

} // namespace db
