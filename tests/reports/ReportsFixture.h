#pragma once
// The report windows driven headless over published exams made to measure.
//
// Units (from the register fixture): 430102001 一中, 430102002 二中,
// 430102003 实验小学. Posts (from the staffing fixture) 01 监考员 and 02 保卫.
// Exams: 1 "2021年高考" (current, dept 00, sites 001, 002 and 003 set up),
// 2 "会考" (current, dept 01), 3 "旧考试" (archived, 00), 4 "旧会考"
// (archived, 01), 5 "未发布" (current, no staff on duty).
// Exam 1 on duty:
//   site 001: li (一中, 保卫), zhao (实验小学, 监考员, group 1 甲)
//   site 002: zhang (一中, 监考员, group 1 甲), wang (二中, group 1 乙),
//             qian (二中, group 1 丙, not on duty), sun (一中, 保卫)
// Exam 2: wang at site 002. Exam 3: zhang at 002. Exam 4: zhang at 001 (group 1 甲).
#include "tests/staffing/StaffingFixture.h"

#include "platform/grid/Grid.h"

namespace reptest {

class ReportsTest : public stafftest::StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(1, QStringLiteral("  2021年高考    "), QStringLiteral("00"), QStringLiteral("0"));
        exam(2, QStringLiteral("会考"), QStringLiteral("01"), QStringLiteral("0"));
        exam(3, QStringLiteral("旧考试"), QStringLiteral("00"), QStringLiteral("1"));
        exam(4, QStringLiteral("旧会考"), QStringLiteral("01"), QStringLiteral("1"));
        exam(5, QStringLiteral("未发布"), QStringLiteral("00"), QStringLiteral("0"));
        for (const char *site : {"430102001", "430102002", "430102003"})
            db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (1, ?)"), {QString::fromLatin1(site)});
        zhang = person(QStringLiteral("张一"), U1, QStringLiteral("1"));
        li = person(QStringLiteral("李二"), U1, QStringLiteral("2"));
        wang = person(QStringLiteral("王三"), U2, QStringLiteral("1"));
        zhao = person(QStringLiteral("赵四"), U3, QStringLiteral("2"));
        qian = person(QStringLiteral("钱五"), U2, QStringLiteral("1"));
        sun = person(QStringLiteral("孙六"), U1, QStringLiteral("1"));
        onDuty(1, li, U1, QStringLiteral("02"), 0, 0);
        onDuty(1, zhao, U1, QStringLiteral("01"), 1, 1);
        onDuty(1, zhang, U2, QStringLiteral("01"), 1, 1);
        onDuty(1, wang, U2, QStringLiteral("01"), 1, 2);
        onDuty(1, qian, U2, QStringLiteral("01"), 1, 3, QStringLiteral("1"));
        onDuty(1, sun, U2, QStringLiteral("02"), 0, 0);
        onDuty(2, wang, U2, QStringLiteral("01"), 1, 1);
        onDuty(3, zhang, U2, QStringLiteral("01"), 1, 1);
        onDuty(4, zhang, U1, QStringLiteral("01"), 1, 1);
        ASSERT_TRUE(db().commit());
    }

    void exam(int ksId, const QString &ksmc, const QString &dm, const QString &gd)
    {
        db().exec(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd) VALUES (?, ?, 2, ?, ?)"),
                  {ksId, ksmc, dm, gd});
    }

    qint64 person(const QString &xm, const QVariant &unit, const QString &xbdm)
    {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, jtdh) "
                                 "VALUES (?, ?, '430102196501011234', ?, '1', '0', '13800000000')"),
                  {xm, unit, xbdm});
        return db().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).toLongLong();
    }

    void onDuty(int ksId, qint64 xh, const QString &site, const QString &post, int fz, int position,
                const QString &gzzt = QStringLiteral("0"))
    {
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {ksId, xh, site, post, fz, position, gzzt});
    }

    // Group `fz` of site U1 in exam 1, its three members' persons without a
    // unit of record: none, an empty code, a unit no longer registered (rows
    // stored before the registers checked it). Their names, in position order.
    QStringList groupWithoutUnits(int fz)
    {
        const QVariant units[] = {QVariant(), QString(QLatin1String("")), QStringLiteral("430199999")};
        const QStringList names{QStringLiteral("周七"), QStringLiteral("吴八"), QStringLiteral("郑九𠀀")};
        for (int k = 0; k < 3; ++k)
            onDuty(1, person(names[k], units[k], QStringLiteral("1")), U1, QStringLiteral("01"), fz, k + 1);
        return names;
    }

    static QStringList cells(const dw::Grid &grid, const char16_t *column)
    {
        QStringList out;
        for (int r = 1; r <= grid.rowCount(); ++r)
            out << grid.item(r, column).toString();
        return out;
    }

    const QString U1 = QStringLiteral("430102001"), U2 = QStringLiteral("430102002"), U3 = QStringLiteral("430102003");
    qint64 zhang = 0, li = 0, wang = 0, zhao = 0, qian = 0, sun = 0;
};

} // namespace reptest
