/*
 * Declares SQLite's side of the statement texts that the rest of the database layer asks for
 * through SqlText. The methods work from their arguments alone and run nothing; the caller binds
 * the ? placeholders in the order they stand in the text. List and bulk texts go together with the
 * values ValueCodec makes for SQLite: JSON arrays for the lists, plain values of one row for the
 * bulk statements. An empty text or list means that SQLite has no statement for that purpose.
 */
#pragma once
// The statement texts of SQLite (see SqlText.h).
#include "platform/db/SqlText.h"

namespace db {

// Holds no state, so sqlTextOf() can hand the same const object to all its callers.
class SqliteSql final : public SqlText {
public:
    QString holdShared() const override;
    QString serverTimeQuery() const override;
    QString currentDate() const override;
    QString dayOf(const QString &expr) const override;
    QString yearOf(const QString &expr) const override;
    QString monthOf(const QString &expr) const override;
    QString dateTimeText(const QString &expr) const override;
    QString asText(const QString &expr) const override;
    QString ilike(const QString &expr, const QString &pattern) const override;
    QString insertReturning(const QString &identityColumn) const override;
    QString wholeAsDecimal(const QString &expr) const override;
    QString integerList(const QString &alias) const override;
    QString textList(const QString &alias) const override;
    // Gives 1 for any width, so a bulk write runs its statement once a row.
    int bulkRows(int valuesPerRow) const override;
    QString bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &types,
                       const QString &identity) const override;
    QString bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                       const QStringList &checks, const QHash<QString, QString> &types) const override;
    QString bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                       const QHash<QString, QString> &types) const override;
    QString bulkColumnTypes() const override;
    QString countedUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                          const QStringList &checks, const QHash<QString, QString> &types) const override;
    QStringList examLock(int waitMs) const override;
    QStringList examSiteLock(int waitMs) const override;
    QStringList selectedExamsLock(const QString &exams, int waitMs) const override;
    QStringList examUnitLock(int waitMs) const override;
    QStringList registerLock(bool exclusive, int waitMs) const override;
    QString registerLockAttempt(bool exclusive) const override;
    // The one wait setting that has a text here; lockWait() and lockWaitLeft() are empty.
    QString busyTimeout(int waitMs) const override;
    QString lockWaitLeft() const override;
    QString lockTables(const QStringList &tables) const override;
    QString lockWait(int waitMs) const override;
    QStringList reseedIdentity(const QString &table) const override;
    QString tableCount() const override;
    QString declaredColumns() const override;
    QString catalogueName(const QString &table) const override;
    // `row` is a row of declaredColumns(), its name first and its type second.
    ColumnSize declaredSize(const QVariantList &row) const override;
    QString indexColumns() const override;
};

} // namespace db
