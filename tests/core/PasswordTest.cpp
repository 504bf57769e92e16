// Login passwords: the hashed form, old enciphered values, their upgrade at
// login, and the change-password rules.
#include "cipher/Cipher.h"
#include "core/dialogs/ChangePassword.h"
#include "core/login/Passwords.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/StoppedWrites.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

namespace pw = core::passwords;

namespace {

// Few iterations keep the tests quick; verification reads the count stored.
QString quickHash(const QString &plain)
{
    return pw::hash(plain, 1000);
}

QString legacy(const QString &plain)
{
    return *cipher::encipher(core::app().sys_mm, plain);
}

} // namespace

TEST(Passwords, HashedFormVerifiesOnlyTheExactText)
{
    testsupport::ScratchSettings settings;
    const QString stored = quickHash(QStringLiteral("Secret 密码1"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(pw::isHashed(stored));
    EXPECT_NE(stored, quickHash(QStringLiteral("Secret 密码1"))) << "every hash has its own salt";
    EXPECT_EQ(pw::verify(QStringLiteral("Secret 密码1"), stored), pw::Verdict::Match);
    EXPECT_EQ(pw::verify(QStringLiteral("Secret 密码1"), QStringLiteral("  ") + stored + QStringLiteral(" ")),
              pw::Verdict::Match);
    for (const char *wrong : {"secret 密码1", "Secret 密码1 ", " Secret 密码1", "Secret 密码", ""})
        EXPECT_EQ(pw::verify(QString::fromUtf8(wrong), stored), pw::Verdict::Mismatch) << wrong;
    // The default count is the slow one.
    EXPECT_TRUE(pw::hash(QStringLiteral("x")).startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
}

TEST(Passwords, NothingStoredNeverMatches)
{
    testsupport::ScratchSettings settings;
    for (const QString &typed : {QString(), QStringLiteral(""), QStringLiteral("90615273")}) {
        EXPECT_EQ(pw::verify(typed, QVariant()), pw::Verdict::Mismatch);
        EXPECT_EQ(pw::verify(typed, QVariant(QMetaType(QMetaType::QString))), pw::Verdict::Mismatch);
        EXPECT_EQ(pw::verify(typed, QStringLiteral("")), pw::Verdict::Mismatch);
        EXPECT_EQ(pw::verify(typed, QStringLiteral("   ")), pw::Verdict::Mismatch);
    }
}

TEST(Passwords, DamagedOrForeignValuesNeverMatch)
{
    testsupport::ScratchSettings settings;
    const QString good = quickHash(QStringLiteral("abcdefgh"));
    const QStringList parts = good.split(u'$');
    const QStringList damaged{
        QStringLiteral("pbkdf2-sha256$99999999999$") + parts[2] + u'$' + parts[3], // absurd count
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$!!$") + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2],
        QStringLiteral("pbkdf2-sha1$1000$") + parts[2] + u'$' + parts[3],
        QStringLiteral("abcdefgh"),          // plain text is not a stored form
        QStringLiteral("0123456789ABCDEZ"),  // not hexadecimal
        QStringLiteral("0123456789ABCDE"),   // not whole blocks
    };
    for (const QString &stored : damaged)
        EXPECT_EQ(pw::verify(QStringLiteral("abcdefgh"), stored), pw::Verdict::Mismatch) << stored.toStdString();
}

TEST(Passwords, OldEncipheredValueVerifiesAsLegacy)
{
    testsupport::ScratchSettings settings;
    const QString stored = legacy(QStringLiteral("Old密码 1"));
    EXPECT_EQ(pw::verify(QStringLiteral("Old密码 1"), stored), pw::Verdict::MatchLegacy);
    EXPECT_EQ(pw::verify(QStringLiteral("Old密码 1"), QStringLiteral(" ") + stored + QStringLiteral("  ")),
              pw::Verdict::MatchLegacy);
    EXPECT_EQ(pw::verify(QStringLiteral("Old密码 1"), stored.toLower()), pw::Verdict::MatchLegacy);
    EXPECT_EQ(pw::verify(QStringLiteral("old密码 1"), stored), pw::Verdict::Mismatch);
    EXPECT_EQ(pw::verify(QStringLiteral("Old密码 1 "), stored), pw::Verdict::Mismatch);
    // Enciphered under another key: no match.
    const QString other = *cipher::encipher(QStringLiteral("12345678"), QStringLiteral("Old密码 1"));
    EXPECT_EQ(pw::verify(QStringLiteral("Old密码 1"), other), pw::Verdict::Mismatch);
}

TEST(Passwords, DefaultPasswordIsASetting)
{
    testsupport::ScratchSettings settings;
    EXPECT_EQ(pw::defaultPassword(), QStringLiteral("90615273"));
    platform::Settings::setValue(platform::setting::DefaultPassword, QStringLiteral("another1"));
    EXPECT_EQ(pw::defaultPassword(), QStringLiteral("another1"));
}

// ---------------------------------------------------------------- stored passwords

class StoredPasswordTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw, ry_password) VALUES (?, ?, '1', '0', ?)"),
                  {QStringLiteral("01"), QStringLiteral("考务科"), legacy(QStringLiteral("kaowu123"))});
        db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, zt, gzdw_password) VALUES (?, ?, '1', '1', ?)"),
                  {QStringLiteral("430100001"), QStringLiteral("第一中学"), quickHash(QStringLiteral("school99"))});
        db().commit();
    }
    QString stored(const QString &dm)
    {
        return db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = ?"), {dm}).toString();
    }
    testsupport::ScratchSettings m_settings;
};

TEST_P(StoredPasswordTest, LegacyValueIsReplacedAtTheFirstSuccessfulCheck)
{
    const QString before = stored(QStringLiteral("01"));
    // A wrong password changes nothing.
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::AuthorityUser, QStringLiteral("01"), QStringLiteral("kaowu124")),
              pw::Check::Refused);
    EXPECT_EQ(stored(QStringLiteral("01")), before);

    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::AuthorityUser, QStringLiteral("01"), QStringLiteral("kaowu123")),
              pw::Check::Accepted);
    EXPECT_FALSE(sqlca().inTransaction());
    const QString after = stored(QStringLiteral("01"));
    EXPECT_TRUE(pw::isHashed(after)) << after.toStdString();
    EXPECT_EQ(pw::verify(QStringLiteral("kaowu123"), after), pw::Verdict::Match);
    // Committed: a second connection sees it.
    db::Sqlca other(QStringLiteral("password_other"));
    ASSERT_TRUE(other.connect(db().settings()));
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '01'"))->toString(), after);
    other.disconnect();

    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::AuthorityUser, QStringLiteral("01"), QStringLiteral("kaowu123")),
              pw::Check::Accepted);
}

// Another client resets the password while a check replaces the old value
// (its write is waited for): the reset stays, the check still accepts the
// password it read.
TEST_P(StoredPasswordTest, APasswordReplacedMeanwhileIsNotOverwritten)
{
    const QString reset = quickHash(QStringLiteral("newpass1"));
    testsupport::OtherClientTransaction other(
        db().settings(), {QStringLiteral("UPDATE t_xskq_gly SET ry_password = '%1' WHERE dm = '01'").arg(reset)}, 500,
        true);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::AuthorityUser, QStringLiteral("01"), QStringLiteral("kaowu123")),
              pw::Check::Accepted);
    EXPECT_TRUE(other.ended());
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(stored(QStringLiteral("01")), reset);
}

TEST_P(StoredPasswordTest, UnitsMissingRowsAndErrors)
{
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::Unit, QStringLiteral("430100001"), QStringLiteral("school99")),
              pw::Check::Accepted);
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::Unit, QStringLiteral("430100001"), QStringLiteral("School99")),
              pw::Check::Refused);
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::Unit, QStringLiteral("430100002"), QStringLiteral("school99")),
              pw::Check::Refused);
    // The unit's code is not an authority user's code.
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::AuthorityUser, QStringLiteral("430100001"), QStringLiteral("school99")),
              pw::Check::Refused);

    db().exec(QStringLiteral("DROP TABLE t_gzdw"));
    db().commit();
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::Unit, QStringLiteral("430100001"), QStringLiteral("school99")),
              pw::Check::DbError);
    EXPECT_LT(sqlca().sqlcode, 0);
}

TEST_P(StoredPasswordTest, StoreWritesTheHashedForm)
{
    ASSERT_TRUE(db().begin());
    ASSERT_TRUE(pw::store(sqlca(), pw::Account::AuthorityUser, QStringLiteral("01"), QStringLiteral("  new pass")));
    db().commit();
    const QString value = stored(QStringLiteral("01"));
    EXPECT_TRUE(pw::isHashed(value));
    EXPECT_FALSE(value.contains(QStringLiteral("new pass")));
    EXPECT_EQ(pw::verify(QStringLiteral("  new pass"), value), pw::Verdict::Match);
    EXPECT_EQ(pw::verify(QStringLiteral("new pass"), value), pw::Verdict::Mismatch);
}

RUVO_DB_TEST_SUITE(StoredPasswordTest);

// ---------------------------------------------------------------- change password

class ChangePasswordTest : public StoredPasswordTest {
protected:
    void logIn(int type, const QString &code)
    {
        core::app().yh_lx = type;
        core::app().cz_bh = code;
    }
    // What a change gave: its refusal, Changed when it was stored, Failed
    // after a database error; `last` keeps the outcome.
    static constexpr int Changed = 0, Failed = -1;
    db::WriteOutcome last;
    int change(const QString &oldPw, const QString &newPw, const QString &repeat)
    {
        last = core::dialogs::changePassword(sqlca(), oldPw, newPw, repeat);
        if (last.result == db::WriteResult::Refused)
            return last.code;
        return last.result == db::WriteResult::Done ? Changed : Failed;
    }
};

TEST_P(ChangePasswordTest, RefusalsInOrderChangeNothing)
{
    logIn(1, QStringLiteral("01"));
    const QString before = stored(QStringLiteral("01"));
    struct Case {
        const char *oldPw, *newPw, *repeat;
        int result;
    };
    const Case cases[] = {
        {"kaowu12", "abcdefgh", "abcdefgh", core::dialogs::OldTooShort}, // seven characters
        {"  kaowu1  ", "abcdefgh", "abcdefgh", core::dialogs::OldTooShort}, // trimmed length counts
        {"", "", "", core::dialogs::OldTooShort},
        {"kaowu123", "abcdefg", "abcdefg", core::dialogs::NewTooShort},
        {"kaowu123", "        ", "        ", core::dialogs::NewTooShort}, // spaces only
        {"kaowu123", "abcdefgh", "abcdefg", core::dialogs::RepeatTooShort},
        {"kaowu123", "abcdefgh", "abcdefgH", core::dialogs::Differ},
        {"kaowu123", "abcdefgh ", "abcdefgh", core::dialogs::Differ},
        {"kaowu123 ", "abcdefgh", "abcdefgh", core::dialogs::OldWrong}, // untrimmed comparison
        {"Kaowu123", "abcdefgh", "abcdefgh", core::dialogs::OldWrong},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(change(QString::fromUtf8(c.oldPw), QString::fromUtf8(c.newPw), QString::fromUtf8(c.repeat)), c.result)
            << c.oldPw << " / " << c.newPw << " / " << c.repeat;
    }
    EXPECT_EQ(stored(QStringLiteral("01")), before);
    EXPECT_FALSE(sqlca().inTransaction());

    using core::dialogs::PasswordField;
    EXPECT_EQ(core::dialogs::focusOf(core::dialogs::changeRefusal(core::dialogs::OldTooShort)), PasswordField::Old);
    EXPECT_EQ(core::dialogs::focusOf(core::dialogs::changeRefusal(core::dialogs::NewTooShort)), PasswordField::New);
    EXPECT_EQ(core::dialogs::focusOf(core::dialogs::changeRefusal(core::dialogs::RepeatTooShort)), PasswordField::Repeat);
    EXPECT_EQ(core::dialogs::focusOf(core::dialogs::changeRefusal(core::dialogs::Differ)), PasswordField::New);
    EXPECT_EQ(core::dialogs::focusOf(core::dialogs::changeRefusal(core::dialogs::OldWrong)), PasswordField::Old);
    EXPECT_EQ(core::dialogs::changeRefusal(core::dialogs::NewTooShort).refusal, QStringLiteral("请输入 ≥8 位的新密码！"));
}

TEST_P(ChangePasswordTest, ChangeStoresAHashTheLoginAccepts)
{
    logIn(1, QStringLiteral("01"));
    // Chinese characters count one each: eight characters.
    const QString next = QStringLiteral("  考试密码考试密码");
    EXPECT_EQ(change(QStringLiteral("kaowu123"), next, next), Changed);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(pw::verify(next, stored(QStringLiteral("01"))), pw::Verdict::Match);
    // A second press with the same texts meets the new stored password.
    EXPECT_EQ(change(QStringLiteral("kaowu123"), next, next), core::dialogs::OldWrong);
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::AuthorityUser, QStringLiteral("01"), next), pw::Check::Accepted);

    // A unit changes its own row only.
    const QString authority = stored(QStringLiteral("01"));
    logIn(2, QStringLiteral("430100001"));
    EXPECT_EQ(change(QStringLiteral("school99"), QStringLiteral("school100"), QStringLiteral("school100")),
              Changed);
    EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::Unit, QStringLiteral("430100001"), QStringLiteral("school100")),
              pw::Check::Accepted);
    EXPECT_EQ(stored(QStringLiteral("01")), authority);
}

TEST_P(ChangePasswordTest, ReadFailureIsReportedAndWritesNothing)
{
    logIn(2, QStringLiteral("430100001"));
    db().exec(QStringLiteral("DROP TABLE t_gzdw"));
    db().commit();
    EXPECT_EQ(change(QStringLiteral("school99"), QStringLiteral("school100"), QStringLiteral("school100")),
              Failed);
    EXPECT_LT(sqlca().sqlcode, 0);
    EXPECT_FALSE(sqlca().inTransaction());
}

// Another client holds the account's row (on SQLite the database) a little
// longer than the bound, then lets go: the change ends busy, the rehash at
// login is given up (the login counts), neither stores anything or leaves a
// transaction open, and the client's next save is stored.
TEST_P(ChangePasswordTest, HeldJustPastTheBoundTheyStoreNothingAndTheNextSaveIsStored)
{
    logIn(1, QStringLiteral("01"));
    const auto holdingAccount =
        testsupport::holdingRows(QStringLiteral("UPDATE t_xskq_gly SET zt = zt WHERE dm = '01'"));
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"password change", holdingAccount,
             [&] {
                 return testsupport::told(core::dialogs::changePassword(sqlca(), QStringLiteral("kaowu123"),
                                                                        QStringLiteral("abcdefgh"),
                                                                        QStringLiteral("abcdefgh")),
                                          sqlca());
             },
             // The new hash is worked out before the write asks for the row
             // (see the rehash below).
             false, 60000,
             // (no stored password the old one typed could match)
             core::dialogs::changeRefusal(core::dialogs::OldWrong).refusal},
            {"rehash at login", holdingAccount,
             [&] {
                 EXPECT_EQ(pw::checkStored(sqlca(), pw::Account::AuthorityUser, QStringLiteral("01"),
                                           QStringLiteral("kaowu123")),
                           pw::Check::Accepted);
                 return testsupport::Told{};
             },
             // The new hash (its 600000 rounds take a while on a busy
             // machine) is worked out before the write asks for the row:
             // held until the write has returned.
             true, 60000},
        });
}

// Another client deletes the account while its password is changed: before
// the press (no stored password to match: the old one is wrong), or while
// the press reads the row and writes (the delete committed while the write
// waits for it: the account is gone). Nothing is written and success is
// never reported.
TEST_P(ChangePasswordTest, AnAccountDeletedMeanwhileIsNotReportedChanged)
{
    struct Case {
        int type;
        const char *code, *oldPw, *deletion;
        bool inFlight;
        int result;
    };
    const Case cases[] = {
        {2, "430100001", "school99", "DELETE FROM t_gzdw WHERE gzdwdm = '430100001'", false, core::dialogs::OldWrong},
        {1, "01", "kaowu123", "DELETE FROM t_xskq_gly WHERE dm = '01'", true, core::dialogs::AccountGone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        logIn(c.type, QString::fromLatin1(c.code));
        std::unique_ptr<testsupport::OtherClientTransaction> other;
        if (c.inFlight) {
            // The delete commits while this client's write waits for it.
            other = std::make_unique<testsupport::OtherClientTransaction>(
                db().settings(), QStringList{QString::fromLatin1(c.deletion)}, 500, true);
            ASSERT_TRUE(other->ok()) << other->error().toStdString();
        } else {
            db().exec(QString::fromLatin1(c.deletion));
            db().commit();
        }
        const int result = change(QString::fromLatin1(c.oldPw), QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"));
        if (other) {
            EXPECT_TRUE(other->ended());
            other.reset();
        }
        EXPECT_EQ(result, c.result);
        if (c.result == core::dialogs::AccountGone)
            EXPECT_EQ(last.refusal, QStringLiteral("当前用户已经不存在（可能已被其他用户删除），密码没有修改！"));
        EXPECT_FALSE(sqlca().inTransaction());
    }
}

// Another client changes the password while this one changes it (its write
// is waited for): the other password stays, and the old one typed here is
// no longer right.
TEST_P(ChangePasswordTest, APasswordChangedMeanwhileIsNotOverwritten)
{
    logIn(1, QStringLiteral("01"));
    const QString other = quickHash(QStringLiteral("newpass1"));
    testsupport::OtherClientTransaction client(
        db().settings(), {QStringLiteral("UPDATE t_xskq_gly SET ry_password = '%1' WHERE dm = '01'").arg(other)}, 500,
        true);
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    EXPECT_EQ(change(QStringLiteral("kaowu123"), QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh")),
              core::dialogs::OldWrong);
    EXPECT_TRUE(client.ended());
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(stored(QStringLiteral("01")), other);
}

RUVO_DB_TEST_SUITE(ChangePasswordTest);
