#pragma once
// The lock of an exam (or of one site of an exam) for work that reads shared
// rows of the exam and then writes them: taken in the write function's unit
// (db::Transaction), never outside one, and held until that unit's
// transaction commits or rolls back. A second client asking for the same lock
// waits up to `waitMs`, then fails with a lock error (isExamBusy()).
#include <QList>
#include <QVariant>

#include <optional>
#include <utility>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace db {

class Sqlca;
class Transaction;
class UnitBatch;
using Params = QVariantList;

// What a client is told when the exam stays locked by another client.
inline const QString ExamBusyText = QStringLiteral("其他用户正在处理这项考试的数据，请稍后再试！");
// When the registers' lock is held by another client deleting a register
// row or changing its code (PostgreSQL).
inline const QString RegistersBusyText =
    QStringLiteral("其他用户正在删除或修改工作人员、学校(单位)或代码，请稍后再试！");
// When a delete or code change of a register finds exam work or register
// saves of other clients under way (PostgreSQL).
inline const QString RegisterUsersBusyText =
    QStringLiteral("其他用户正在处理考试或基础数据，暂时不能删除或修改代码，请稍后再试！");
// On SQLite every lock is the database's one write transaction: another
// client writing anything holds it.
inline const QString WritingBusyText = QStringLiteral("其他用户正在保存数据，请稍后再试！");
// What the administrator is told when work on the whole database (clearing,
// restoring) finds its tables held by other clients.
inline const QString DatabaseBusyText = QStringLiteral("其他用户正在使用数据库，请等其他用户退出本系统后再试！");

// The wait of a lock asked for without one of its own: 5 seconds on both
// engines (on SQLite the wait for the write transaction). Tests shorten it.
int examLockWait();
void setExamLockWait(int waitMs);

// Proofs that a unit holds a lock, for the parts that assume it and take
// one beside the unit (db::Transaction&): made only by the lock that takes
// it, naming what it locked, good for the unit the lock was had in.
class ExamHeld {
public:
    qint64 ksId() const { return m_ksId; }

private:
    friend class ExamsHeld;
    friend std::optional<ExamHeld> lockExam(Transaction &tx, qint64 ksId, int waitMs);
    explicit ExamHeld(qint64 ksId) : m_ksId(ksId) {}
    qint64 m_ksId;
};

class ExamSiteHeld {
public:
    qint64 ksId() const { return m_ksId; }
    const QString &site() const { return m_site; }

private:
    friend std::optional<ExamSiteHeld> lockExamSite(Transaction &tx, qint64 ksId, const QString &site, int waitMs);
    ExamSiteHeld(qint64 ksId, const QString &site) : m_ksId(ksId), m_site(site) {}
    qint64 m_ksId;
    QString m_site;
};

class ExamsHeld {
public:
    // The exams locked, in the order of their numbers; empty after
    // lockSelectedExams(), whose selection named them.
    const QList<qint64> &ksIds() const { return m_ksIds; }
    // The proof for one of the exams locked by number; nullopt for another.
    std::optional<ExamHeld> exam(qint64 ksId) const
    {
        return m_ksIds.contains(ksId) ? std::optional<ExamHeld>(ExamHeld(ksId)) : std::nullopt;
    }

private:
    friend std::optional<ExamsHeld> lockExams(Transaction &tx, QList<qint64> ksIds, int waitMs);
    friend std::optional<ExamsHeld> lockExams(Transaction &tx, const QStringList &tables, QList<qint64> ksIds,
                                              UnitBatch &reads, int waitMs);
    friend std::optional<ExamsHeld> lockSelectedExams(Transaction &tx, const QStringList &tables, const QString &exams,
                                                      const Params &params, UnitBatch &batch, int waitMs);
    explicit ExamsHeld(QList<qint64> ksIds) : m_ksIds(std::move(ksIds)) {}
    QList<qint64> m_ksIds;
};

class ExamUnitHeld {
public:
    qint64 ksId() const { return m_ksId; }
    const QString &unit() const { return m_unit; }

private:
    friend std::optional<ExamUnitHeld> lockExamUnit(Transaction &tx, qint64 ksId, const QString &unit, int waitMs);
    ExamUnitHeld(qint64 ksId, const QString &unit) : m_ksId(ksId), m_unit(unit) {}
    qint64 m_ksId;
    QString m_unit;
};

// The proof when the lock is held; nullopt when it could not be had (the
// unit's Sqlca holds the error; the caller rolls back). Taken in the unit
// `tx`, the write function's own: nullopt, with why, when the unit did not
// begin or has ended (a lock never begins a transaction). A negative
// `waitMs` waits examLockWait().
std::optional<ExamHeld> lockExam(Transaction &tx, qint64 ksId, int waitMs = -1);
std::optional<ExamSiteHeld> lockExamSite(Transaction &tx, qint64 ksId, const QString &site, int waitMs = -1);
// The locks of several exams, in the order of their numbers, as one group
// of the unit: all had, or none (the transaction as it was). On PostgreSQL
// their statements go out together, in one round trip.
std::optional<ExamsHeld> lockExams(Transaction &tx, QList<qint64> ksIds, int waitMs = -1);
// The locks of lockExams() with the unit's first reads: `tables` locked
// against other writers first (SqlText::lockTables, as the tables' writers
// lock them), then the exams, then `reads`, which run under all of them. On
// PostgreSQL the locks and the reads go out as one batch, in one round trip
// (with what the unit held back); elsewhere one after the other. Nullopt
// when a lock was not had (the transaction as it was, as lockExams() leaves
// it) or a read failed (the Sqlca holds why).
std::optional<ExamsHeld> lockExams(Transaction &tx, const QStringList &tables, QList<qint64> ksIds, UnitBatch &reads,
                                   int waitMs = -1);
// The locks of the exams `exams` selects (a SELECT of exam numbers as
// ks_id, its "?" bound to `params`), each as lockExam() takes it and in the
// order of their numbers, with `tables` locked first (the selection read
// under their lock, which keeps it as it is) and `batch` after them: one
// statement for all the exams, without a savepoint; on PostgreSQL in one
// round trip with the batch. Nullopt when a lock was not had or a statement
// of the batch failed: the unit fails with it (the action ends, busy where
// a lock waited too long).
std::optional<ExamsHeld> lockSelectedExams(Transaction &tx, const QStringList &tables, const QString &exams,
                                           const Params &params, UnitBatch &batch, int waitMs = -1);
// The lock of one unit's rows of an exam (its recommendations): the exam
// shared, the unit exclusively. Saves of two units pass each other; two of
// one unit wait for each other; both wait for the exam's lock (archiving,
// allocation, publication) and it for them.
std::optional<ExamUnitHeld> lockExamUnit(Transaction &tx, qint64 ksId, const QString &unit, int waitMs = -1);
// Queues the statements of a site's lock (PostgreSQL) in `batch` of the
// unit `tx` as its next statements, their number; the wait what is left of
// the unit's bound (as lockExamSite() takes it); a batch that failed at one
// of them did not have the lock (lockRefused()).
int addExamSiteLock(UnitBatch &batch, Transaction &tx, qint64 ksId, const QString &site, int waitMs = -1);
// The statements of an exam's lock (PostgreSQL), or of one unit's rows of
// it (lockExamUnit), with their values, for a batch of the unit `tx` that
// sends them ahead of its next statements (db::writeListFindingRefusal);
// the wait is what is left of the unit's bound, as lockExam() takes it.
// After such a batch failed at one of them, lockRefused() notes what was
// busy (busyText()), as a lock not had does.
QList<std::pair<QString, QList<QVariant>>> examLockStatements(Transaction &tx, qint64 ksId, const QString &unit = {},
                                                              int waitMs = -1);
void lockRefused(Sqlca &sqlca);
// The lock of the registers (staff, units, code tables) for work that
// deletes a register row, or changes its code, after reading that no row
// names it: exclusive, it waits for every exam, site and unit lock (each
// holds it shared) and for the register saves that may add rows naming one
// (`exclusive` false); taken in the unit of the write (on SQLite the
// write transaction itself) before the guards are read. Those locks ask for
// it after their own key, so a client queued for a busy exam holds it not:
// the exclusive lock waits for the work under way alone. On PostgreSQL the
// exclusive lock queues in windows (the locks asked for meanwhile wait
// behind it) with pauses between them, in which long work holding it shared
// is not held up, until the wait is over.
bool lockRegisters(Transaction &tx, bool exclusive, int waitMs = -1);
// The last failure of sqlca was a lock that another client held too long.
bool isExamBusy(const Sqlca &sqlca);
// What was busy when the last lock of sqlca (lockExam, lockExamSite,
// lockRegisters on this thread) was not had: the sentence to show. The same
// sentence is sqlca's explanation of the failure (Sqlca::errorMessage).
// On SQLite always WritingBusyText; on PostgreSQL ExamBusyText when no lock
// of this connection was refused since its last lock was had.
QString busyText(const Sqlca &sqlca);

} // namespace db
