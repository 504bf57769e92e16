#pragma once
// The same write functions as HeldWrites.h runs under a hold, run after
// another client disabled (or deleted) the logged-in operator's own
// account: each is refused with the account's sentence ("您的账号已被停用，
// …！", "您的账号已被删除，…！"), stores nothing and leaves no transaction
// open on the connection. The lists of
// writes are the held ones, so that a write added there is checked here too.
#include "HeldWrites.h"

#include "core/AppState.h"

namespace testsupport {

// The operator's account a write reads again: a unit's (t_gzdw) or an
// authority user's (t_xskq_gly).
struct OperatorAccount {
    bool unit = false;
    QString code;
};

// The account of the operator logged in now.
inline OperatorAccount loggedInOperator()
{
    return {core::app().isUnitUser(), core::app().cz_bh};
}

// The account's row as it stands, to be put back after it was deleted: the
// INSERT of its columns and their values.
inline std::pair<QString, db::Params> accountRow(db::Sqlca &reader, const QString &table, const QString &key,
                                                 const QString &code)
{
    db::Rows row = reader.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), {code});
    if (!row.next())
        return {};
    QStringList names, marks;
    db::Params values;
    for (int c = 0; c < row.columnCount(); ++c) {
        names << row.columnName(c);
        marks << QStringLiteral("?");
        values << row.value(c);
    }
    return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')), values};
}

// Each write after another client disabled the account and, for an
// authority user (a unit's account is named by its staff and sites), after
// it deleted the account: refused with the account's sentence, nothing
// stored, no transaction left open.
inline void expectEachStoppedByADisabledOperator(ScratchDb &db, db::Sqlca &sqlca, const std::vector<HeldWrite> &writes,
                                                 const OperatorAccount &account)
{
    db::Sqlca other(QStringLiteral("stopped_writes_other"));
    ASSERT_TRUE(other.connect(db.settings())) << other.errorMessage().toStdString();
    const QString table = account.unit ? QStringLiteral("t_gzdw") : QStringLiteral("t_xskq_gly");
    const QString key = account.unit ? QStringLiteral("gzdwdm") : QStringLiteral("dm");
    const auto was = other.scalar(QStringLiteral("SELECT zt FROM %1 WHERE %2 = ?").arg(table, key), {account.code});
    ASSERT_TRUE(was) << "the operator's account " << account.code.toStdString() << " is not there";
    const auto [restore, restoreValues] = accountRow(other, table, key, account.code);
    ASSERT_FALSE(restore.isEmpty());
    struct Stop {
        const char *how;
        QString sql;
        QString sentence; // how the refusal begins
        bool authorityOnly;
    };
    const Stop stops[] = {
        {"disabled", QStringLiteral("UPDATE %1 SET zt = '0' WHERE %2 = ?").arg(table, key),
         QStringLiteral("您的账号已被停用，"), false},
        {"deleted", QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), QStringLiteral("您的账号已被删除，"),
         true},
    };
    for (const Stop &stop : stops) {
        if (stop.authorityOnly && account.unit)
            continue;
        SCOPED_TRACE(stop.how);
        for (const HeldWrite &w : writes) {
            if (w.silent)
                continue;
            SCOPED_TRACE(w.name);
            ASSERT_TRUE(Writes::once(other, stop.sql, {account.code})) << other.errorMessage().toStdString();
            const QString before = storedState(other);
            const Told told = w.write();
            EXPECT_EQ(told.result, db::WriteResult::Refused) << told.said.toStdString();
            const bool own = stop.authorityOnly && !w.goneRefusal.isEmpty();
            EXPECT_TRUE(own ? told.said == w.goneRefusal
                            : told.said.startsWith(stop.sentence) && told.said.endsWith(u'！'))
                << told.said.toStdString();
            EXPECT_FALSE(sqlca.inTransaction());
            EXPECT_FALSE(sqlca.engineInTransaction());
            EXPECT_EQ(storedState(other).toStdString(), before.toStdString());
            // The account back as it was.
            ASSERT_TRUE(Writes::once(other, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {account.code}));
            ASSERT_TRUE(Writes::once(other, restore, restoreValues)) << other.errorMessage().toStdString();
        }
    }
    other.disconnect();
}

// Each write held past the bound (expectEachHeldPastTheBoundEndsBusy()),
// then each with the operator's account disabled or deleted meanwhile.
inline void expectEachHeldOrStoppedStoresNothing(ScratchDb &db, db::Sqlca &sqlca, const std::vector<HeldWrite> &writes,
                                                 int boundMs = 600)
{
    const OperatorAccount account = loggedInOperator();
    expectEachHeldPastTheBoundEndsBusy(db, sqlca, writes, boundMs);
    expectEachStoppedByADisabledOperator(db, sqlca, writes, account);
}

} // namespace testsupport
