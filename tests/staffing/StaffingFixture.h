/*
 * Puts exams, staff, recommendations, duties and site settings into the test's database and reads
 * back what a window made of them. Each inserting helper commits at once, so its rows are visible
 * to other connections. The ks_id given to exam() and the xh returned by person() tie the rows of
 * the other helpers together.
 */
#pragma once
// Staffing windows driven headless: the register fixture's units, a third
// post, exams and staff made to measure, rows of t_ksry_tj and t_ksry.
#include "tests/registers/WindowFixture.h"

#include "core/controls/uo_ddlb.h"

namespace stafftest {

class StaffingTest : public regtest::WindowTest {
protected:
    void SetUp() override
    {
        // The base goes first, as the insert below already needs db().
        WindowTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '保卫')"));
        db().commit();
    }

    // The caller chooses ksId so that later calls can name the exam; cc is always 2.
    void exam(int ksId, const QString &ksmc, const QString &dm = QStringLiteral("00"),
              const QString &gd = QStringLiteral("0"), const QString &kgs = QStringLiteral("0"))
    {
        db().exec(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, ?, 2, ?, ?, ?)"),
                  {ksId, ksmc, dm, gd, kgs});
        db().commit();
    }

    // Everyone gets the same sfzh and phone, so only xh tells two people of one name apart. The
    // QVariant arguments let a test store NULL.
    qint64 person(const QString &xm, const QString &unit, const QVariant &xbdm, const QVariant &kpgw1 = QStringLiteral("00"),
                  const QVariant &kpgw2 = QVariant(), const QString &cjks = QStringLiteral("1"))
    {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1, kpgw2, jtdh) "
                                 "VALUES (?, ?, '430102196501011234', ?, ?, '0', ?, ?, '13800000000')"),
                  {xm, unit, xbdm, cjks, kpgw1, kpgw2});
        db().commit();
        // The highest xh is the new row's as long as keys grow and no other client inserts in
        // between.
        return db().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).toLongLong();
    }

    // Without a site, gzdwdm is stored as NULL, not as an empty string.
    void recommended(int ksId, qint64 xh, const QString &post, const QVariant &sh = QStringLiteral("0"),
                     const QVariant &site = QVariant())
    {
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm) VALUES (?, ?, ?, ?, ?)"),
                  {ksId, xh, post, sh, site});
        db().commit();
    }

    // Unit and post are fixed here, whatever unit the person belongs to.
    void onDuty(int ksId, qint64 xh)
    {
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (?, ?, '430102002', '01')"),
                  {ksId, xh});
        db().commit();
    }

    // The site settings of an exam: room counts of the first sessions (the
    // rest 0), reserve groups and invigilators per room.
    void site(int ksId, const QString &code, const QVariantList &rooms, const QVariant &byjk, const QVariant &jky)
    {
        // Rooms {3, 2} become 3, 2 and eight zeros; more than ten would outnumber the 14
        // placeholders.
        QVariantList kc = rooms;
        while (kc.size() < 10)
            kc << 0;
        // The order follows the column list, so jky comes before byjk, the reverse of the
        // arguments.
        db::Params params{ksId, code, jky, byjk};
        params << kc;
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, "
                                 "kc9, kc10) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  params);
        db().commit();
    }

    // Picks the entry as the user would (the list's selectionchanged).
    static void choose(core::uo_ddlb *list, int index)
    {
        // Setting the index alone does not emit activated, which Qt keeps for user choices, so it
        // is emitted by hand.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    static void chooseText(core::uo_ddlb *list, const QString &prefix)
    {
        // The first match wins, so the prefix must be long enough to single out the entry.
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i).startsWith(prefix)) {
                choose(list, i);
                return;
            }
        // This records a failure but does not stop the test, which goes on with the list
        // unchanged.
        ADD_FAILURE() << "no entry " << prefix.toStdString();
    }
    static QStringList entries(const core::uo_ddlb *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
    // A column of the grid's shown rows.
    static QList<qint64> numbers(const dw::Grid &grid, const char16_t *column = u"xh")
    {
        QList<qint64> out;
        // Grid rows count from 1, so the last is rowCount() itself.
        for (int r = 1; r <= grid.rowCount(); ++r)
            out << grid.itemInteger(r, column);
        return out;
    }
    int countRows(const QString &where, const db::Params &params = {})
    {
        return scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE ") + where, params).toInt();
    }
};

} // namespace stafftest
