#pragma once
// Exam plans, sites and staff rows for the tests of the plan, archive and
// site windows: the authority's administrator "00" and department "01", and
// helpers that write plans and the rows that hang on them.
#include "WindowFixture.h"

#include <QDate>

namespace regtest {

class ExamTest : public WindowTest {
protected:
    void SetUp() override;

    // A plan; returns its number.
    qint64 addPlan(const QString &ksmc, const QString &dm = QStringLiteral("00"), const QVariant &cc = 3,
                   const QString &gd = QStringLiteral("0"));
    void addSite(qint64 ksId, const QString &site, const QVariantList &rooms = {});
    // A person on duty (t_ksry) and a recommended person (t_ksry_tj).
    void addOnDuty(qint64 ksId, qint64 xh, const QString &site, const QString &lwfsh = QStringLiteral("2"),
                   const QString &sh = QStringLiteral("1"), const QString &gzgwdm = QStringLiteral("01"),
                   const QString &pjdm = QStringLiteral("01"));
    void addRecommended(qint64 ksId, qint64 xh, const QString &site = {});
    QString gd(qint64 ksId) { return scalar(QStringLiteral("SELECT gd FROM t_ksjh WHERE ks_id = ?"), {ksId}).toString(); }
};

} // namespace regtest
