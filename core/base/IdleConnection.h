#pragma once
// After each user action the connection holds no transaction: every write
// is a unit that ends before control returns to the user. Should one be
// found open all the same (work outside the protocol), it is rolled back
// and the user told, so that no later save is taken into it and no other
// client waits for it.
#include <QString>

class QWidget;

namespace db {
class Sqlca;
}

namespace core {

// What the user is told then.
inline const QString TransactionLeftOpenText =
    QStringLiteral("上一操作没有结束它的数据库事务，其中未保存的修改已经撤销，请检查数据后重新操作！");

// Rolls back a transaction of `sqlca` that no unit owns and tells the user;
// true when there was one.
bool endTransactionLeftOpen(db::Sqlca &sqlca, QWidget *parent = nullptr);

// Checks the application's connection each time the client has handled what
// the user did (its event loop goes idle).
void watchTransactionsLeftOpen();

} // namespace core
