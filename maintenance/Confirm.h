#pragma once
// What the maintenance windows share: the three questions before a clear or
// a restore, and the database error box.
#include <QString>

class QWidget;

namespace db {
class Sqlca;
}

namespace maintenance {

// Asks `text` three times ("提示(第1次)" … "提示(第3次)", Yes preselected);
// true only when every answer is Yes.
bool confirmThreeTimes(const QString &text, QWidget *parent);

// "数据库错误": `prefix` (may be empty), "错误号：", the database's error
// number, a carriage return and its error text.
void showDatabaseError(const db::Sqlca &sqlca, QWidget *parent, const QString &prefix = {});

// A notice titled with the system title.
void notice(const QString &text, QWidget *parent, bool stop = false);

} // namespace maintenance
