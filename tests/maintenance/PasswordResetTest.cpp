// Password reset: who may reset which account, the own-password check, the
// hashed write and the login with the default password afterwards.
#include "Fixture.h"

#include "maintenance/reset/PasswordReset.h"
#include "maintenance/reset/w_cshmm.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/login/Passwords.h"

#include <QElapsedTimer>

using namespace maintenance;
namespace pw = core::passwords;

namespace mttest {

class PasswordResetTest : public MaintenanceTest {
protected:
    // Reads the raw column, so tests can compare it before and after. Authority users and units
    // keep their passwords in different tables and columns.
    QVariant stored(AccountType type, const QString &code)
    {
        return type == AccountType::Authority
                   ? db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = ?"), {code})
                   : db().scalar(QStringLiteral("SELECT gzdw_password FROM t_gzdw WHERE gzdwdm = ?"), {code});
    }
    // The account's name as a list shows it now.
    QString name(AccountType type, const QString &code)
    {
        // An account that does not exist yields an empty name, which is what the unknown codes in
        // Rules pass on as the shown name.
        return (type == AccountType::Authority
                    ? db().scalar(QStringLiteral("SELECT mc FROM t_xskq_gly WHERE dm = ?"), {code})
                    : db().scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {code}))
            .toString();
    }
    // The authority user "01" with the unit list open, 二中 chosen and the
    // own password typed.
    w_cshmm *openOnSecondUnit()
    {
        loginAuthority();
        auto *w = openWindow<w_cshmm>();
        w->ddlb_1->setCurrentIndex(0);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand to make the window fill the second list.
        emit w->ddlb_1->activated(0);
        // Index 1 is 430102002, the second unit of the fixture, whose stored password is Y.
        w->ddlb_2->setCurrentIndex(1);
        w->sle_1->setText(QStringLiteral("secret-01"));
        return w;
    }
};

TEST_P(PasswordResetTest, Rules)
{
    // One attempt per row: who is logged in, whose account is reset, what is typed and how it must
    // end.
    struct Case {
        const char *operatorCode;
        int yh_lx;
        AccountType type;
        const char *account;
        const char *typed;
        int expected; // the refusal, Done for none
        const char *shownName = nullptr; // the list's name when it is not the stored one
    };
    // 0 means no refusal here. Other values in the expected column are refusal codes, passed to
    // refused().
    const int Done = 0;
    const auto A = AccountType::Authority;
    const auto U = AccountType::Unit;
    // The rows run in order on one database. The successful ones change the passwords of 02 and
    // the two units, but not those of operators 00 and 01, so the passwords typed in later rows
    // stay valid. Keep that in mind when adding a row that succeeds.
    const Case cases[] = {
        {"00", 1, A, "02", "secret-00", Done},
        {"00", 1, U, "430102001", "secret-00", Done},
        {"01", 1, U, "430102002", "secret-01", Done},
        {"01", 1, A, "02", "secret-01", NotAllowed},  // another authority user's account
        {"01", 1, A, "01", "secret-01", NotAllowed},  // the own one too
        {"00", 1, A, "00", "secret-00", NotAllowed},  // never the administrator's
        {"430102001", 2, U, "430102002", "secret-00", NotAllowed},
        {"00", 1, U, "430102001", "  short ", TooShort},
        {"00", 1, U, "430102001", " secret-00", WrongPassword}, // typed as is, blanks count
        {"00", 1, U, "430102001", "SECRET-00", WrongPassword},
        {"00", 1, U, "", "secret-00", NoAccount},
        {"00", 1, U, "999999999", "secret-00", AccountChanged},
        {"00", 1, U, "430102001", "secret-00", AccountChanged, "旧名"},
        {"09", 1, U, "430102001", "secret-00", OperatorGone}, // operator without a row
        {"03", 1, U, "430102001", "secret-03", OperatorDisabled},
    };
    // User 03 types the right password and differs from the fixture's users in having zt '0', so
    // the disabled state is what must stop the reset.
    db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw, ry_password) VALUES ('03', '停用', '0', '0', ?)"),
              {pw::hash(QStringLiteral("secret-03"), 1000)});
    ASSERT_TRUE(db().commit());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.operatorCode) + " -> " + c.account + " typed '" + c.typed + "'");
        core::app().yh_lx = c.yh_lx;
        core::app().cz_bh = QString::fromLatin1(c.operatorCode);
        const QString account = QString::fromLatin1(c.account);
        const QVariant before = stored(c.type, account);
        // The current name is passed unless the case supplies one, so an outdated name is tested
        // just where it is meant to be.
        const QString shown = c.shownName ? QString::fromUtf8(c.shownName) : name(c.type, account);
        const db::WriteOutcome outcome =
            resetPassword(sqlca(), core::app(), c.type, account, shown, QString::fromLatin1(c.typed));
        if (c.expected == Done) {
            EXPECT_EQ(outcome.result, db::WriteResult::Done);
            // A reset must touch exactly one row. A higher number would mean other accounts lost
            // their passwords too.
            EXPECT_EQ(outcome.rows, 1);
        } else {
            EXPECT_TRUE(outcome.refused(c.expected)) << int(outcome.result) << " code " << outcome.code;
            EXPECT_FALSE(outcome.refusal.isEmpty());
        }
        EXPECT_FALSE(sqlca().inTransaction());
        const QVariant after = stored(c.type, account);
        if (c.expected == Done) {
            EXPECT_TRUE(pw::isHashed(after.toString()));
            // The account logs in with the default password now.
            const auto kind = c.type == A ? pw::Account::AuthorityUser : pw::Account::Unit;
            // Checks the new password with checkStored instead of looking at the hash, which also
            // proves that it was written to the right table for this kind of account.
            EXPECT_EQ(pw::checkStored(sqlca(), kind, account, QStringLiteral("90615273")), pw::Check::Accepted);
            EXPECT_EQ(resetDoneMessage(), QStringLiteral("选定用户的密码已经初始化为：90615273！"));
        } else {
            // A refusal must leave the stored value alone. For accounts that do not exist, both
            // reads come back without a value and still match.
            EXPECT_EQ(after, before);
        }
    }
}

TEST_P(PasswordResetTest, FailedWriteKeepsTheOldPassword)
{
    loginAdministrator();
    // Updates are made to fail here because a reset changes an existing row. The fixture's
    // failDeletesOf() only stops deletes.
    if (isPostgres()) {
        db().exec(QStringLiteral("CREATE FUNCTION injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$BEGIN RAISE EXCEPTION 'injected failure'; END$$"));
        db().exec(QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE ON t_gzdw FOR EACH ROW EXECUTE FUNCTION injected_failure()"));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE ON t_gzdw BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    }
    ASSERT_TRUE(db().commit());
    // Operator, account, name and typed password are valid, so the reset gets as far as the write
    // and fails there.
    EXPECT_EQ(resetPassword(sqlca(), core::app(), AccountType::Unit, QStringLiteral("430102001"), QStringLiteral("一中"),
                            QStringLiteral("secret-00"))
                  .result,
              db::WriteResult::Failed);
    EXPECT_FALSE(sqlca().inTransaction());
    // X is the fixture's mark for this unit, so finding it again shows that the new hash was not
    // kept.
    EXPECT_EQ(stored(AccountType::Unit, QStringLiteral("430102001")).toString(), QStringLiteral("X"));
}

TEST_P(PasswordResetTest, WindowListsByRole)
{
    loginAuthority();
    auto *w = openWindow<w_cshmm>();
    // User 01 gets a single account type, in line with the rule that only the administrator may
    // reset authority users.
    ASSERT_EQ(w->ddlb_1->count(), 1) << "the authority's users are the administrator's to reset";
    EXPECT_EQ(w->ddlb_1->itemText(0), QStringLiteral("2-学校(单位)、考点"));
    // The account list stays empty until a type is activated, so a type has to be chosen before an
    // account.
    EXPECT_EQ(w->ddlb_2->count(), 0);
    w->ddlb_1->setCurrentIndex(0);
    emit w->ddlb_1->activated(0);
    ASSERT_EQ(w->ddlb_2->count(), 2);
    EXPECT_EQ(w->ddlb_2->itemText(0), QStringLiteral("430102001 一中"));
    // No account chosen: refused.
    w->sle_1->setText(QStringLiteral("secret-01"));
    // A valid password has already been typed, so the missing account is the one thing left to
    // refuse.
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要初始化密码的用户！"));
    w->ddlb_2->setCurrentIndex(1);
    // The password is not typed again, so the refused press must have left the field as it was.
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("选定用户的密码已经初始化为：90615273！"));
    EXPECT_TRUE(pw::isHashed(stored(AccountType::Unit, QStringLiteral("430102002")).toString()));

    // The login comes before the window is made because its lists depend on the operator's role.
    // The first window stays open until TearDown deletes it.
    auto *admin = [&] {
        loginAdministrator();
        return openWindow<w_cshmm>();
    }();
    ASSERT_EQ(admin->ddlb_1->count(), 2);
    admin->ddlb_1->setCurrentIndex(0);
    emit admin->ddlb_1->activated(0);
    // The fixture has users 00, 01 and 02. Leaving out the administrator gives two entries, with
    // 01 first.
    EXPECT_EQ(admin->ddlb_2->count(), 2) << "every authority user but 00";
    EXPECT_EQ(admin->ddlb_2->itemText(0), QStringLiteral("01 考务科"));
}

// The window was opened and the account chosen; then another client changes
// the operator or the account. The reset reads both again when it is pressed.
TEST_P(PasswordResetTest, TheResetReadsTheOperatorAndTheAccountAgain)
{
    // Each case holds a statement that another client runs between choosing the account and
    // pressing the button, and the message that must follow.
    struct Case {
        const char *what;
        const char *meanwhile;
        QString message;
    };
    const Case cases[] = {
        {"operator disabled", "UPDATE t_xskq_gly SET zt = '0' WHERE dm = '01'", QStringLiteral("您的账号已被停用，不能初始化密码！")},
        {"operator deleted", "DELETE FROM t_xskq_gly WHERE dm = '01'", QStringLiteral("您的账号已被删除，不能初始化密码！")},
        {"unit renamed", "UPDATE t_gzdw SET gzdwmc = '新二中' WHERE gzdwdm = '430102002'",
         QStringLiteral("选定的用户已被其他用户修改或删除，密码没有初始化，请刷新后再试！")},
        {"unit deleted", "DELETE FROM t_gzdw WHERE gzdwdm = '430102002'",
         QStringLiteral("选定的用户已被其他用户修改或删除，密码没有初始化，请刷新后再试！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases disable, delete or rename rows, so each one starts from rebuilt data.
        TearDown();
        SetUp();
        auto *w = openOnSecondUnit();
        ASSERT_EQ(w->ddlb_2->currentText(), QStringLiteral("430102002 二中"));
        {
            // A separate connection plays the other client. It is disconnected before the press,
            // so the reset meets changed data and not a held row.
            db::Sqlca other(QStringLiteral("other_client"));
            ASSERT_TRUE(other.connect(db().settings()));
            ASSERT_TRUE(testsupport::Writes::once(other, QString::fromUtf8(c.meanwhile)));
            other.disconnect();
        }
        press(w->uo_1);
        EXPECT_EQ(lastText(), c.message);
        EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
        const QVariant now = stored(AccountType::Unit, QStringLiteral("430102002"));
        // In the case that deletes the unit there is no value left to read. In the others the old
        // mark Y must still be stored.
        EXPECT_TRUE(now.isNull() || now.toString() == QStringLiteral("Y")) << "the password stays";
        EXPECT_FALSE(sqlca().inTransaction());
    }
}

// Another client holds the account's row: the reset waits one bound, then
// says the data is busy; nothing is written and the same press goes through
// once the other client is done.
TEST_P(PasswordResetTest, AResetAgainstAHeldRowIsBusyWithinOneBound)
{
    auto *w = openOnSecondUnit();
    constexpr int Bound = 1500;
    // Named so that it lives to the end of the test and covers both presses. An unnamed temporary
    // would be gone after this line.
    const testsupport::StandingWait bound(Bound);
    {
        // Setting the name to itself changes no data but still holds the row, so the second press
        // finds the unit exactly as it was shown.
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_gzdw SET gzdwmc = gzdwmc WHERE gzdwdm = '430102002'")}, 20000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        QElapsedTimer clock;
        clock.start();
        press(w->uo_1);
        // One wait of 1500 ms plus 1000 ms of slack gives 2500 ms. Two waits in a row would take
        // 3000 ms and fail here.
        EXPECT_LT(clock.elapsed(), Bound + 1000);
        EXPECT_EQ(lastText(), QStringLiteral("其他用户正在处理这些数据，请稍后再试！"));
        // Read while the other client is still active, to show that the busy answer came without a
        // write.
        EXPECT_EQ(stored(AccountType::Unit, QStringLiteral("430102002")).toString(), QStringLiteral("Y"));
        EXPECT_FALSE(sqlca().inTransaction());
    }
    // The other client went out of scope with the block above. The account and the typed password
    // are still in the window, so pressing again is enough.
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("选定用户的密码已经初始化为：90615273！"));
}

RUVO_DB_TEST_SUITE(PasswordResetTest);

} // namespace mttest
