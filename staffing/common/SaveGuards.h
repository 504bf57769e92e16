#pragma once
// The guards of a save that changes who works where in an exam still being
// staffed: the exam's lock in the save's transaction and, under it, whether
// another client has published the exam since the window read it.
#include <QString>

class QWidget;

namespace db {
class Sqlca;
}

namespace staffing {

// What a save is told when the exam was published meanwhile.
inline const QString PublishedMeanwhile =
    QStringLiteral("这项考试的人员调配结果已经公布，本次修改没有保存！请关闭窗口后重新打开。");

enum class SaveGuard { Ok, Busy, Published, Failed };

// Takes the exam's lock inside sqlca's write transaction (opening it): Ok,
// Busy (another client holds it too long) or Failed. On anything but Ok the
// transaction is rolled back.
SaveGuard lockExamFor(db::Sqlca &sqlca, qint64 ksId);

// Takes the exam's lock as lockExamFor() does and, under it, reads whether the exam has staff on duty (published). On anything but Ok
// the transaction is rolled back.
SaveGuard lockUnpublishedExam(db::Sqlca &sqlca, qint64 ksId);

// Shows why a save was refused: the busy exam, the publication or the
// database error (sqlca holds it). Nothing for Ok.
void showRefusal(QWidget *parent, const db::Sqlca &sqlca, SaveGuard guard);

} // namespace staffing
