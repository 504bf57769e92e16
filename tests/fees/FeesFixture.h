#pragma once
// On-duty and performance windows driven headless: the staffing fixture's
// units, posts, exams and staff, with sites of an exam and rows on duty made
// to measure.
#include "tests/staffing/StaffingFixture.h"

namespace feestest {

class FeesTest : public stafftest::StaffingTest {
protected:
    void site(int ksId, const QString &gzdwdm)
    {
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (?, ?)"), {ksId, gzdwdm});
        db().commit();
    }
    // A row of t_ksry: site, post, group, position, duty state, evaluation
    // and audit state as given (NULL where the variant is null).
    void duty(int ksId, qint64 xh, const QString &site, const QString &post, const QVariant &fz = QVariant(),
              const QVariant &yes = QVariant(), const QVariant &gzzt = QStringLiteral("0"),
              const QVariant &pjdm = QVariant(), const QVariant &sh = QStringLiteral("0"))
    {
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, pjdm, sh) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {ksId, xh, site, post, orNull<int>(fz), orNull<int>(yes), orNull<QString>(gzzt),
                   orNull<QString>(pjdm), orNull<QString>(sh)});
        db().commit();
    }
    // A typed NULL for an unset value, so that it is stored as NULL.
    template <class T> static QVariant orNull(const QVariant &v)
    {
        return v.isValid() ? v : QVariant(QMetaType::fromType<T>());
    }
    QVariant dutyValue(int ksId, qint64 xh, const QString &column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM t_ksry WHERE ks_id = ? AND xh = ?").arg(column), {ksId, xh});
    }
    int dutyCount(const QString &where, const db::Params &params = {})
    {
        return scalar(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ") + where, params).toInt();
    }
    // The entries of a drop-down list.
    static QStringList items(const core::uo_ddlb *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
    // The enabled state of each control.
    static QList<bool> enabled(std::initializer_list<QWidget *> ws)
    {
        QList<bool> out;
        for (QWidget *w : ws)
            out << w->isEnabled();
        return out;
    }
    static int rowOf(const dw::Grid &grid, qint64 xh)
    {
        return grid.find(QStringLiteral("xh=%1").arg(xh), 1, grid.rowCount());
    }
};

} // namespace feestest
