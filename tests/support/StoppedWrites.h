#pragma once
// The same write functions as HeldWrites.h runs under a hold, run after
// another client disabled the logged-in operator's own account: each is
// refused with the account's sentence ("您的账号已被停用，…！"), stores
// nothing and leaves no transaction open on the connection. The lists of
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

inline void expectEachStoppedByADisabledOperator(ScratchDb &db, db::Sqlca &sqlca, const std::vector<HeldWrite> &writes,
                                                 const OperatorAccount &account)
{
    db::Sqlca other(QStringLiteral("stopped_writes_other"));
    ASSERT_TRUE(other.connect(db.settings())) << other.errorMessage().toStdString();
    const QString table = account.unit ? QStringLiteral("t_gzdw") : QStringLiteral("t_xskq_gly");
    const QString key = account.unit ? QStringLiteral("gzdwdm") : QStringLiteral("dm");
    const auto was = other.scalar(QStringLiteral("SELECT zt FROM %1 WHERE %2 = ?").arg(table, key), {account.code});
    ASSERT_TRUE(was) << "the operator's account " << account.code.toStdString() << " is not there";
    for (const HeldWrite &w : writes) {
        if (w.silent)
            continue;
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(Writes::once(other, QStringLiteral("UPDATE %1 SET zt = '0' WHERE %2 = ?").arg(table, key),
                                 {account.code}));
        const QString before = storedState(other);
        const Told told = w.write();
        EXPECT_EQ(told.result, db::WriteResult::Refused) << told.said.toStdString();
        EXPECT_TRUE(told.said.startsWith(QStringLiteral("您的账号已被停用，")) && told.said.endsWith(u'！'))
            << told.said.toStdString();
        EXPECT_FALSE(sqlca.inTransaction());
        EXPECT_FALSE(sqlca.engineInTransaction());
        EXPECT_EQ(storedState(other).toStdString(), before.toStdString());
        ASSERT_TRUE(Writes::once(other, QStringLiteral("UPDATE %1 SET zt = ? WHERE %2 = ?").arg(table, key),
                                 {*was, account.code}));
    }
    other.disconnect();
}

// Each write held past the bound (expectEachHeldPastTheBoundEndsBusy()),
// then each with the operator's account disabled meanwhile.
inline void expectEachHeldOrStoppedStoresNothing(ScratchDb &db, db::Sqlca &sqlca, const std::vector<HeldWrite> &writes,
                                                 int boundMs = 600)
{
    const OperatorAccount account = loggedInOperator();
    expectEachHeldPastTheBoundEndsBusy(db, sqlca, writes, boundMs);
    expectEachStoppedByADisabledOperator(db, sqlca, writes, account);
}

} // namespace testsupport
