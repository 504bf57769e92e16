#pragma once
// The after-tax windows and the tax month: the fees fixture's units and staff
// with audited fees in exams made to measure; unit 430102003 does not
// withhold the income tax. The rate table keeps its set-up rows (800
// tax-free, 20% up to 4000, 16% above; no invoice or other tax) unless a test
// sets its own.
#include "FeesFixture.h"

#include "fees/payment/PayMonth.h"

#include "platform/db/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace feestest {

// What a write of a month came to, as the tests compare it: Done, Busy,
// Failed, or the code of its refusal (a TaxRefusal).
enum Came { Done = 0, Busy = -10, Failed = -11 };
inline int cameTo(const db::WriteOutcome &o)
{
    switch (o.result) {
    case db::WriteResult::Done: return Done;
    case db::WriteResult::Busy: return Busy;
    case db::WriteResult::Refused: return o.code;
    default: return Failed;
    }
}

class TaxTest : public FeesTest {
protected:
    void SetUp() override
    {
        FeesTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt) VALUES ('00', '系统管理员', '1')"));
        db().exec(QStringLiteral("UPDATE t_gzdw SET ms = '0' WHERE gzdwdm = '430102003'"));
        db().exec(QStringLiteral("UPDATE t_gzdw SET ms = '1' WHERE gzdwdm = '430102001'"));
        ASSERT_TRUE(db().commit());
    }
    // A staff row with its fee, meal deduction and fee state.
    void fee(int ksId, qint64 xh, const QVariant &lwf, const QString &kk, const QVariant &lwfsh = QStringLiteral("2"),
             const QString &site = QStringLiteral("430102002"), const QString &post = QStringLiteral("01"))
    {
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, lwfsh) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {ksId, xh, site, post, orNull<int>(lwf), QVariant::fromValue(*db::Decimal::parse(kk)),
                   orNull<QString>(lwfsh)});
        db().commit();
    }
    void setRate(int ksbh, const char *je, const char *msje, const char *sl)
    {
        auto dec = [](const char *t) { return QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(t))); };
        db().exec(QStringLiteral("UPDATE t_sl SET je = ?, msje = ?, sl = ? WHERE ksbh = ?"),
                  {dec(je), dec(msje), dec(sl), QString::number(ksbh)});
        db().commit();
    }
    // A column of a record of t_kgs as text ("1048" for 1048.0000); "null".
    QString record(const QString &year, const QString &month, qint64 xh, const QString &column)
    {
        const QVariant v = scalar(QStringLiteral("SELECT %1 FROM t_kgs WHERE ksnd = ? AND ksyf = ? AND xh = ?").arg(column),
                                  {year, month, xh});
        if (v.isNull())
            return QStringLiteral("null");
        if (column == QLatin1String("zt"))
            return v.toString();
        return sqlca().values().readDecimal(v)->toString();
    }
    int records(const QString &where = QStringLiteral("1=1"), const db::Params &params = {})
    {
        return scalar(QStringLiteral("SELECT count(*) FROM t_kgs WHERE ") + where, params).toInt();
    }
    // The month paid as the payment window pays it, with the sheet as it
    // is stored now shown.
    db::WriteOutcome payMonth(const fees::TaxMonth &month, const fees::BeforeCommit &beforeCommit = {})
    {
        dw::Grid sheet(fees::d_lwf_sh(sqlca().sql()));
        sheet.setTransObject(&sqlca());
        fees::retrieveSheet(sheet, month);
        return fees::payMonth(sqlca(), month, fees::sheetFigures(sheet), beforeCommit);
    }
    QString examMark(int ksId)
    {
        return scalar(QStringLiteral("SELECT kgs || '/' || ksnd || '/' || ksyf FROM t_ksjh WHERE ks_id = ?"), {ksId})
            .toString();
    }
    // The lines of a tab-separated export, each split into its fields.
    static QList<QStringList> tabLines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        QList<QStringList> out;
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
            out << line.split(u'\t');
        return out;
    }
};

} // namespace feestest
