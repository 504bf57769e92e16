#pragma once
// The random recruitment of invigilators without widgets: the request (a
// number of men and women from chosen units, or per-unit quotas), its checks,
// the pool of eligible staff, the draw with an injected random source and
// storing the people drawn as invigilator rows of t_ksry_tj in one
// transaction.
#include "staffing/common/Rights.h"

#include "platform/db/WriteOutcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace db {
class Sqlca;
}
namespace platform {
class RandomSource;
}

namespace staffing {

// One unit's quota of men and women.
struct UnitQuota {
    QString gzdwdm;
    int men = 0;
    int women = 0;
    int total() const { return men + women; }
};

struct RecruitRequest {
    bool quotaMode = false;
    // Count mode: the men and women to draw from the ticked units together.
    int men = 0;
    int women = 0;
    QStringList units;
    // Quota mode: the quota table's rows in their order.
    QList<UnitQuota> quotas;

    int totalMen() const;
    int totalWomen() const;
    int total() const { return totalMen() + totalWomen(); }
    // The units whose staff make the pool: the ticked ones, or those with a
    // quota above 0.
    QStringList poolUnits() const;
};

// A candidate: staff number, name, sex ('1' man, '2' woman) and unit.
struct PoolRow {
    qint64 xh = 0;
    QString xm;
    QString xbdm;
    QString gzdwdm;
};

// Why a run did not start; the control the user corrects.
struct Refusal {
    enum Focus { Men, Units, Quotas, None };
    QString text;
    Focus focus = None;
};

// The checks before the pool is read: something to recruit, a unit ticked.
std::optional<Refusal> checkRequest(const RecruitRequest &request);

// A unit user recruits only from the own unit.
std::optional<Refusal> checkScope(const RecruitRequest &request, const StaffScope &scope);

// The unit's name for a message; nullopt after a database error.
using UnitNames = std::function<std::optional<QString>(const QString &gzdwdm)>;

struct PoolCheck {
    std::optional<Refusal> refusal;
    bool databaseError = false; // a unit name could not be read
};

// Enough candidates in total, per sex and, with quotas, per unit and sex. A
// pool smaller than what is asked is refused; a sex of which nothing is asked
// is not looked at.
PoolCheck checkPool(const RecruitRequest &request, const QList<PoolRow> &pool, const UnitNames &unitNames);

// The staff of the units who may be invigilators (either wished post '01' or
// '00'), have no row of the exam in t_ksry_tj or t_ksry and are not barred
// today, by number; nullopt after a database error (sqlca holds it).
std::optional<QList<PoolRow>> loadPool(db::Sqlca &sqlca, int examId, const QStringList &units);
// Its statement: the exam bound twice, then one value per unit.
QString poolSelect(int unitCount);

// The staff numbers drawn, in the order drawn: count mode the men, then the
// women, from the whole pool; quota mode per quota row (in order) the unit's
// men, then its women. Each pick is uniform among the candidates still
// undrawn of that phase; nobody is drawn twice. The pool must have passed
// checkPool().
QList<qint64> draw(const RecruitRequest &request, const QList<PoolRow> &pool, platform::RandomSource &random);

// The refusals of storing the recruits.
enum RecruitRefusal {
    RecruitExamGone = 1,    // the exam is archived or deleted
    RecruitNotCandidate,    // a person drawn is no longer a candidate (the sentence names the person)
    RecruitTakenMeanwhile,  // another client added a row of a person drawn (named, with the database's error)
};

// Stores each number as an invigilator row (xh, ks_id, '01') of the exam, in
// one transaction: all rows or none. Done with the rows stored; Refused with
// a RecruitRefusal and its sentence; Busy or Failed after a database error,
// `refusal` then holding the connection's error text as it was (the
// transaction is undone by then). `progress` is told the rows stored once
// they are written (after an error, those before the failing one).
db::WriteOutcome storeRecruits(db::Sqlca &sqlca, int examId, const QList<qint64> &people,
                               const std::function<void(int)> &progress = {});

// The success message of a run.
QString recruitedMessage(int count);

} // namespace staffing
