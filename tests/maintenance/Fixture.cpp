/*
 * Builds the small, fixed data set the maintenance tests run on, and gives them ways to act as an
 * operator, measure tables and make deletes go wrong. SetUp fills and commits the database, after
 * which a test picks a role through the shared core::app() state and calls the code under test.
 * Trigger helpers come after SetUp and before the action, and row counts are best taken before
 * nextId, which adds a row. TearDown removes windows first, then the state and the database.
 */
#include "Fixture.h"

#include "core/frame/RowColours.h"
#include "core/login/Passwords.h"
#include "platform/grid/Grid.h"

namespace mttest {

void MaintenanceTest::SetUp()
{
    DbTest::SetUp();
    core::app().reset();
    core::registerRowColourFunctions();
    // Users 00 and 02 share this hash, while 01 has its own password, so tests can tell whose
    // password was checked.
    const QString pw = core::passwords::hash(QStringLiteral("secret-00"), 1000);
    db().exec(QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc, kq_lxdh) VALUES ('430100', '澄溪市', '0731-1')"));
    db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw, ry_password) VALUES "
                             "('00', '系统管理员', '1', '0', ?), ('01', '考务科', '1', '0', ?), ('02', '财务科', '1', '1', ?)"),
              {pw, core::passwords::hash(QStringLiteral("secret-01"), 1000), pw});
    // X and Y are plain marks, not hashes, so a test can see at once whether a unit's password was
    // replaced.
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, kd, zt, gzdw_password) VALUES "
                             "('430102001', '一中', '1', '1', '1', 'X'), ('430102002', '二中', '1', '1', '1', 'Y')"));
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES ('01', '工商银行', '1020')"));
    // Insertion order gives these staff the ids 1, 2 and 3, which the rows below use as literals:
    // 1 in t_hmd, 2 in t_ksry_tj, 3 in t_ksry and t_kgs.
    for (const char *name : {"张一", "李二", "王三"})
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, xbdm) VALUES (?, '430102001', '1')"),
                  {QString::fromUtf8(name)});
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (1, 'x')"));
    db().exec(QStringLiteral("INSERT INTO t_ksjh (ksmc, cc) VALUES ('高考', 3), ('中考', 2)"));
    for (int exam : {1, 2}) {
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (?, '430102001')"), {exam});
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzdwdm) VALUES (?, 2, '430102001')"), {exam});
        db().exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2) VALUES (?, '430102001', '430102002')"),
                  {exam});
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s) "
                                 "VALUES (?, 3, '430102001', '01', 1, 1)"),
                  {exam});
    }
    db().exec(QStringLiteral("INSERT INTO t_kgs (ksnd, ksyf, xh) VALUES ('2026', '06', 3)"));
    ASSERT_TRUE(db().commit());
}

void MaintenanceTest::TearDown()
{
    // A window that was already destroyed has turned its QPointer null, and deleting null does
    // nothing.
    for (const QPointer<QWidget> &w : m_windows)
        delete w.data();
    m_windows.clear();
    QCoreApplication::processEvents();
    core::app().reset();
    DbTest::TearDown();
}

void MaintenanceTest::loginAdministrator()
{
    core::app().yh_lx = 1;
    core::app().cz_bh = QStringLiteral("00");
}

void MaintenanceTest::loginAuthority(const QString &code)
{
    core::app().yh_lx = 1;
    core::app().cz_bh = code;
}

QMap<QString, int> MaintenanceTest::counts()
{
    QMap<QString, int> out;
    for (const QString &t : kTables)
        out.insert(t, count(t));
    return out;
}

int MaintenanceTest::count(const QString &table, const QString &where)
{
    // Table and condition go into the SQL unescaped, so pass only fixed text from the tests.
    return db().scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

qint64 MaintenanceTest::nextId(const QString &table)
{
    // Any name other than t_gzry is treated as the exam table, so the helper serves just these
    // two.
    const bool staff = table == QLatin1String("t_gzry");
    db().exec(staff ? QStringLiteral("INSERT INTO t_gzry (xm) VALUES ('新')") : QStringLiteral("INSERT INTO t_ksjh (ksmc) VALUES ('新')"));
    EXPECT_TRUE(db().commit());
    // The highest id is the new row's as long as the numbering has not restarted below rows that
    // still exist.
    return db().scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(staff ? "xh" : "ks_id", table)).toLongLong();
}

void MaintenanceTest::failDeletesOf(const QString &table)
{
    // PostgreSQL needs a separate function for a trigger, while SQLite takes the body inline. Both
    // fire per row, so a delete that matches no rows would not fail.
    if (isPostgres()) {
        db().exec(QStringLiteral("CREATE FUNCTION injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$BEGIN RAISE EXCEPTION 'injected failure'; END$$"));
        db().exec(QStringLiteral("CREATE TRIGGER injected BEFORE DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION injected_failure()")
                      .arg(table));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER injected BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                      .arg(table));
    }
    ASSERT_TRUE(db().commit());
}

void MaintenanceTest::skipDeletesOf(const QString &table)
{
    // Returning NULL from a BEFORE row trigger and RAISE(IGNORE) both drop the row's delete
    // silently, and the statement still succeeds with fewer rows affected.
    if (isPostgres()) {
        db().exec(QStringLiteral("CREATE FUNCTION skipped_delete() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$BEGIN RETURN NULL; END$$"));
        db().exec(QStringLiteral("CREATE TRIGGER skipped BEFORE DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION skipped_delete()")
                      .arg(table));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER skipped BEFORE DELETE ON %1 BEGIN SELECT RAISE(IGNORE); END").arg(table));
    }
    ASSERT_TRUE(db().commit());
}

} // namespace mttest
