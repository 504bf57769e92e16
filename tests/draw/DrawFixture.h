#pragma once
// The draw windows driven headless: the staffing fixture's units and exams,
// plus invigilator group members seated with their session marks.
#include "tests/staffing/StaffingFixture.h"

namespace drawtest {

inline const QString Site1 = QStringLiteral("430102001");
inline const QString Site2 = QStringLiteral("430102002");
inline const QVariant Null = QVariant(QMetaType(QMetaType::LongLong));

class DrawTest : public stafftest::StaffingTest {
protected:
    // A member of group `fz` at position `yes` with the marks of sessions
    // 1 … n (the rest NULL); named "人<n>" unless a name is given.
    qint64 seat(int ksId, const QString &code, int fz, int yes, const QVariantList &marks,
                const QString &gzzt = QStringLiteral("0"), const QString &name = {})
    {
        const qint64 xh = addPerson(name.isEmpty() ? QStringLiteral("人%1").arg(++m_people) : name);
        db::Params p{ksId, xh, code, fz, yes, gzzt};
        for (int s = 0; s < 10; ++s)
            p << (s < marks.size() ? marks[s] : Null);
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, "
                                 "kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10) "
                                 "VALUES (?, ?, ?, '01', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  p);
        EXPECT_TRUE(db().commit());
        return xh;
    }

    int m_people = 0;
};

} // namespace drawtest
