/*
 * Seeds exam data through db(): SetUp adds three t_xskq_gly rows, addPlan returns the ks_id that
 * the other helpers take, and each helper commits before it returns, so its rows outlive a later
 * rollback.
 */
#include "ExamFixture.h"

namespace regtest {

void ExamTest::SetUp()
{
    WindowTest::SetUp();
    db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc) VALUES ('00', '系统管理员'), ('01', '考务科'), ('02', '招生科')"));
    ASSERT_TRUE(db().commit());
}

qint64 ExamTest::addPlan(const QString &ksmc, const QString &dm, const QVariant &cc, const QString &gd)
{
    db().exec(QStringLiteral("INSERT INTO t_ksjh (ksmc, kksj, cc, dm, gd, sq) VALUES (?, ?, ?, ?, ?, '0')"),
              {ksmc, sqlca().values().bindDate(QDate(2026, 6, 7)), cc, dm, gd});
    db().commit();
    // The new number is read back as the highest ks_id, which holds only while numbers grow and no
    // other client adds plans.
    return scalar(QStringLiteral("SELECT max(ks_id) FROM t_ksjh")).toLongLong();
}

void ExamTest::addSite(qint64 ksId, const QString &site, const QVariantList &rooms)
{
    db::Params params{ksId, site};
    QString columns = QStringLiteral("ks_id, gzdwdm"), marks = QStringLiteral("?, ?");
    // Two rooms give the columns ks_id, gzdwdm, kc1, kc2 and four marks; columns, marks and params
    // must grow together.
    for (int i = 0; i < rooms.size(); ++i) {
        columns += QStringLiteral(", kc%1").arg(i + 1);
        marks += QStringLiteral(", ?");
        params << rooms[i];
    }
    db().exec(QStringLiteral("INSERT INTO t_kdsz (%1) VALUES (%2)").arg(columns, marks), params);
    db().commit();
}

void ExamTest::addOnDuty(qint64 ksId, qint64 xh, const QString &site, const QString &lwfsh, const QString &sh,
                         const QString &gzgwdm, const QString &pjdm)
{
    // A null lwfsh is stored as NULL, an empty one as text.
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwfsh, sh, pjdm) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {ksId, xh, site, gzgwdm, lwfsh.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(lwfsh), sh, pjdm});
    db().commit();
}

void ExamTest::addRecommended(qint64 ksId, qint64 xh, const QString &site)
{
    // Here an empty site becomes NULL as well.
    db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm) VALUES (?, ?, '01', '1', ?)"),
              {ksId, xh, site.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(site)});
    db().commit();
}

} // namespace regtest
