#pragma once
// The statement texts of PostgreSQL (see SqlText.h), and those only its
// own paths run: the COPY statements of the bulk path, the identity
// sequences, the numbered placeholders libpq takes.
#include "platform/db/SqlText.h"

#include <QByteArray>
#include <optional>

namespace db {

class PgSql final : public SqlText {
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
    QString busyTimeout(int waitMs) const override;
    QString lockWaitLeft() const override;
    QString lockTables(const QStringList &tables) const override;
    QString lockWait(int waitMs) const override;
    QStringList reseedIdentity(const QString &table) const override;
    QString tableCount() const override;
    QString declaredColumns() const override;
    QString catalogueName(const QString &table) const override;
    ColumnSize declaredSize(const QVariantList &row) const override;
    QString indexColumns() const override;

    // The value of a default that bulkColumnTypes() gives as a constant
    // ('0'::character varying, 2, '00'::bpchar, -1.5), in COPY's text form;
    // nullopt for any other expression (a function call, a sequence).
    static std::optional<QByteArray> constantDefault(const QString &expression);

    // The statement with its "?" placeholders numbered as libpq takes them
    // ($1, $2, …); quoted texts (also E'…' and $tag$…$tag$), quoted names
    // and comments are left as they stand.
    static QByteArray numberedPlaceholders(const QString &sql);

    // ---- the COPY path of db::Bulk ----
    // Large writes stream their rows with COPY (text form): an insert into
    // the table itself, an update or delete into a temporary table `rows`
    // (c1, c2, … in the order set, keys, checks), then applied to the table
    // by one statement that joins it by key and check.
    QString copyInto(const QString &table, const QStringList &columns) const;
    QString copyRowsTable(const QString &rows, const QStringList &columns,
                          const QHash<QString, QString> &types) const;
    QString copyUpdate(const QString &table, const QString &rows, const QStringList &set, const QStringList &keys,
                       const QStringList &checks) const;
    QString copyDelete(const QString &table, const QString &rows, const QStringList &keys,
                       const QStringList &checks) const;
    // The COPY into the temporary table `rows` of copyRowsTable(), and the
    // statement that drops that table.
    QString copyIntoRows(const QString &rows) const;
    QString dropRowsTable(const QString &rows) const;
    // An insert's identity values come from the sequence behind the identity
    // `column` of `table`. The probe: a row of the value the sequence gives
    // next (read without taking it), its step, and whether the values go in
    // order to the rows by the column's default (the sequence's own
    // default, ascending, not cycling), and the sequence's name as an
    // identifier. A sequence that has given no value since it was made or
    // restarted has no value read that way: identityUntaken() gives the one
    // it gives first then (a row only while it still has given none), from
    // the sequence named by the probe. identityLast(): the value the
    // sequence gave last in this session. identityValues(): the next `rows`
    // values of the sequence, taken, one a row in order.
    QString identityProbe(const QString &table, const QString &column) const;
    QString identityUntaken(const QString &sequence) const;
    QString identityLast(const QString &table, const QString &column) const;
    QString identityValues(const QString &table, const QString &column, int rows) const;
};

} // namespace db
