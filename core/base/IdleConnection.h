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

// What a client is told when another client has restored the database
// since: the rows its windows show are no longer in the database.
inline const QString RestoredByAnotherText =
    QStringLiteral("系统管理员已经用备份恢复了数据库，本机各窗口中显示的数据已经过时，这些窗口将被关闭。请重新打开需要的窗口后再操作！");

// When another client has restored the database since `sqlca` was last
// asked (db/RestoreNotice.h): tells the user and closes every sheet of the
// frame (one with unsaved changes asks first, as any close does), so that
// no window goes on showing, or saving, rows the restore replaced. True
// when told.
bool tellWhenRestoredByAnother(db::Sqlca &sqlca, QWidget *parent = nullptr);

// Checks the application's connection each time the client has handled what
// the user did (its event loop goes idle): a transaction left open, and a
// restore of another client since the last look (at most a few times a
// second).
void watchTransactionsLeftOpen();

} // namespace core
