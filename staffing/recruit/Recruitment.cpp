#include "staffing/recruit/Recruitment.h"

#include "core/Codes.h"
#include "staffing/common/Entries.h"
#include "core/base/ActionUnit.h"
#include "platform/db/DuplicateKey.h"

#include "platform/Random.h"
#include "platform/db/ExamLock.h"
#include "platform/db/HandleReads.h"
#include "platform/db/Sqlca.h"

#include <QHash>
#include <array>
#include <vector>

namespace staffing {

namespace {

const QString Man = QStringLiteral("1");
const QString Woman = QStringLiteral("2");

// Takes `count` numbers at random out of `bucket` (each taken one is removed).
void pick(std::vector<qint64> &bucket, int count, platform::RandomSource &random, QList<qint64> &out)
{
    for (int i = 0; i < count && !bucket.empty(); ++i) {
        const size_t r = size_t(random.oneTo(int(bucket.size()))) - 1;
        out.append(bucket[r]);
        bucket[r] = bucket.back();
        bucket.pop_back();
    }
}

} // namespace

int RecruitRequest::totalMen() const
{
    if (!quotaMode)
        return men;
    int sum = 0;
    for (const UnitQuota &q : quotas)
        sum += q.men;
    return sum;
}

int RecruitRequest::totalWomen() const
{
    if (!quotaMode)
        return women;
    int sum = 0;
    for (const UnitQuota &q : quotas)
        sum += q.women;
    return sum;
}

QStringList RecruitRequest::poolUnits() const
{
    if (!quotaMode)
        return units;
    QStringList out;
    for (const UnitQuota &q : quotas)
        if (q.total() > 0)
            out << q.gzdwdm;
    return out;
}

std::optional<Refusal> checkRequest(const RecruitRequest &request)
{
    if (request.quotaMode) {
        if (request.total() == 0)
            return Refusal{QStringLiteral("选聘总人数应>0！"), Refusal::Men};
        return std::nullopt;
    }
    if (request.total() == 0)
        return Refusal{QStringLiteral("请先填写需要选聘的人数！"), Refusal::Men};
    if (request.units.isEmpty())
        return Refusal{QStringLiteral("请先选择参加随机选聘的学校(单位)！"), Refusal::Units};
    return std::nullopt;
}

std::optional<Refusal> checkScope(const RecruitRequest &request, const StaffScope &scope)
{
    if (!scope.ownUnitOnly)
        return std::nullopt;
    for (const QString &unit : request.poolUnits())
        if (unit != scope.unitCode)
            return Refusal{QStringLiteral("只能从本单位随机选聘监考员！"), Refusal::None};
    return std::nullopt;
}

PoolCheck checkPool(const RecruitRequest &request, const QList<PoolRow> &pool, const UnitNames &unitNames)
{
    PoolCheck out;
    int men = 0;
    int women = 0;
    QHash<QString, std::array<int, 2>> perUnit;
    for (const PoolRow &row : pool) {
        const bool man = row.xbdm == Man;
        const bool woman = row.xbdm == Woman;
        men += man;
        women += woman;
        if (man || woman)
            ++perUnit[row.gzdwdm][man ? 0 : 1];
    }
    const QString more = QStringLiteral("请增加学校(单位)或重新分配名额！");
    const QString moreOf = QStringLiteral("请增加学校(单位))或重新分配名额！");
    if (pool.size() < request.total()) {
        out.refusal = Refusal{QStringLiteral("需要选聘%1人，但候选总人数仅有%2人，无法进行随机选聘，")
                                      .arg(request.total()).arg(pool.size()) + more,
                              Refusal::Units};
        return out;
    }
    if (request.totalMen() > 0 && men < request.totalMen()) {
        out.refusal = Refusal{QStringLiteral("需要选聘男性工作人员%1人，但候选男性人数仅有%2人，无法进行随机选聘，")
                                      .arg(request.totalMen()).arg(men) + moreOf,
                              Refusal::Units};
        return out;
    }
    if (request.totalWomen() > 0 && women < request.totalWomen()) {
        out.refusal = Refusal{QStringLiteral("需要选聘女性工作人员%1人，但候选女性人数仅有%2人，无法进行随机选聘，")
                                      .arg(request.totalWomen()).arg(women) + moreOf,
                              Refusal::Units};
        return out;
    }
    if (!request.quotaMode)
        return out;
    for (const UnitQuota &q : request.quotas) {
        if (q.total() <= 0)
            continue;
        const auto name = unitNames(q.gzdwdm);
        if (!name) {
            out.databaseError = true;
            return out;
        }
        const std::array<int, 2> have = perUnit.value(q.gzdwdm, {0, 0});
        const auto unitShort = [&](const QString &sex, int wanted, int candidates) {
            return Refusal{QStringLiteral("需要从%1选聘%2工作人员%3人，但候选%2人数仅有%4人，无法进行随机选聘，请重新分配名额！")
                               .arg(*name, sex).arg(wanted).arg(candidates),
                           Refusal::Quotas};
        };
        if (q.men > 0 && have[0] < q.men) {
            out.refusal = unitShort(QStringLiteral("男性"), q.men, have[0]);
            return out;
        }
        if (q.women > 0 && have[1] < q.women) {
            out.refusal = unitShort(QStringLiteral("女性"), q.women, have[1]);
            return out;
        }
    }
    return out;
}

namespace {
// A person g of the register who may be recruited for the exam (the exam
// bound twice): an invigilator, neither recommended nor on duty in the exam,
// not barred; `xh` the person's number (g.xh, or the same number taken from
// a list, so that the engine may leave out the people of the list before
// reading the register).
QString candidate(const QString &xh)
{
    return QStringLiteral("(g.kpgw1 = '01' OR g.kpgw2 = '01' OR g.kpgw1 = '00' OR g.kpgw2 = '00') "
                          "AND NOT EXISTS (SELECT 1 FROM t_ksry_tj t WHERE t.ks_id = ? AND t.xh = %1) "
                          "AND NOT EXISTS (SELECT 1 FROM t_ksry k WHERE k.ks_id = ? AND k.xh = %1) "
                          "AND NOT EXISTS (SELECT 1 FROM v_hmd h WHERE h.xh = %1)")
        .arg(xh);
}

// The place in `people` of the first one who is no longer a candidate of
// the exam (deleted, barred, recommended or put on duty since the pool was
// read): people.size() when all still are; nullopt when reading failed.
// Only the people drawn are looked up, as one bound list.
std::optional<int> firstNoLongerCandidate(db::Sqlca &sqlca, int examId, const QList<qint64> &people)
{
    const auto first = sqlca.scalar(QStringLiteral("SELECT min(p.n) FROM ") +
                                        sqlca.sql().integerList(QStringLiteral("p")) +
                                        QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM t_gzry g WHERE g.xh = p.v AND ") +
                                        candidate(QStringLiteral("g.xh")) + u')',
                                    {sqlca.values().bindIntegerList(people), examId, examId});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    const int at = first && !first->isNull() ? int(first->toLongLong() - 1) : int(people.size());
    return at >= 0 && at < people.size() ? at : int(people.size());
}

// The refusal naming the person at `at` of `people`, no longer a candidate;
// nullopt when reading the name failed.
std::optional<QString> notCandidateRefusal(db::Sqlca &sqlca, const QList<qint64> &people, int at)
{
    const qint64 xh = people[at];
    const auto name = sqlca.scalar(QStringLiteral("SELECT xm FROM t_gzry WHERE xh = ?"), {xh});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    if (!name)
        return QStringLiteral("编号为%1的人员已从工作人员库中删除，没有选聘任何人员，请重新选聘！").arg(xh);
    return QStringLiteral("编号为%1的人员“%2”已不再是候选人（已列入黑名单，或已被推荐、安排），没有选聘任何人员，请重新选聘！")
        .arg(xh)
        .arg(name->toString().trimmed());
}
} // namespace

QString poolSelect(int unitCount)
{
    QStringList marks;
    for (int i = 0; i < unitCount; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("SELECT g.xh, g.xm, g.xbdm, g.gzdwdm FROM t_gzry g WHERE ") + candidate(QStringLiteral("g.xh")) +
           QStringLiteral(" AND g.gzdwdm IN (%1) ORDER BY g.xh").arg(marks.join(u','));
}

std::optional<QList<PoolRow>> loadPool(db::Sqlca &sqlca, int examId, const QStringList &units)
{
    QList<PoolRow> out;
    if (units.isEmpty())
        return out;
    db::Params args{examId, examId};
    for (const QString &unit : units)
        args << unit;
    // The pool is read on the engine's handle: a hundred thousand small rows
    // cost QtSql more than the read itself. Should that read fail, the
    // connection reads it again, and then holds the status of the failure.
    const QString sql = poolSelect(int(units.size()));
    if (db::readOnHandle(sqlca, sql, args, db::HandleRead::Whole, [&](const db::HandleRow &row) {
            out.append({row.integer(0), row.text(1), row.text(2).trimmed(), row.text(3).trimmed()});
            return true;
        }))
        return out;
    out.clear();
    db::Rows rows = sqlca.exec(sql, args);
    if (!rows.ok())
        return std::nullopt;
    while (rows.next())
        out.append({rows.value(0).toLongLong(), rows.text(1), rows.text(2).trimmed(), rows.text(3).trimmed()});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return out;
}

QList<qint64> draw(const RecruitRequest &request, const QList<PoolRow> &pool, platform::RandomSource &random)
{
    QList<qint64> out;
    out.reserve(request.total());
    if (!request.quotaMode) {
        std::array<std::vector<qint64>, 2> bySex;
        for (const PoolRow &row : pool) {
            if (row.xbdm == Man)
                bySex[0].push_back(row.xh);
            else if (row.xbdm == Woman)
                bySex[1].push_back(row.xh);
        }
        pick(bySex[0], request.men, random, out);
        pick(bySex[1], request.women, random, out);
        return out;
    }
    // Each unit's men and women apart; a unit named twice draws from what
    // its first row left.
    QHash<QString, std::array<std::vector<qint64>, 2>> byUnit;
    for (const PoolRow &row : pool) {
        if (row.xbdm == Man)
            byUnit[row.gzdwdm][0].push_back(row.xh);
        else if (row.xbdm == Woman)
            byUnit[row.gzdwdm][1].push_back(row.xh);
    }
    for (const UnitQuota &q : request.quotas) {
        if (q.total() <= 0)
            continue;
        auto &buckets = byUnit[q.gzdwdm];
        pick(buckets[0], q.men, random, out);
        pick(buckets[1], q.women, random, out);
    }
    return out;
}

db::WriteOutcome storeRecruits(db::Sqlca &sqlca, int examId, const QList<qint64> &people,
                               const std::function<void(int)> &progress)
{
    core::ActionUnit tx(sqlca, QStringLiteral("没有选聘任何人员"));
    auto failed = [&] {
        db::WriteOutcome out = db::failureOutcome(sqlca);
        out.refusal = sqlca.errorMessage();
        tx.rollback();
        return out;
    };
    // Under the exam's lock, as every write of the exam's staff rows (on
    // SQLite the unit's own write transaction).
    if (tx.operatorStopped())
        return tx.stop();
    if (!tx.ok()) {
        if (db::isExamBusy(sqlca))
            sqlca.explain(db::busyText(sqlca));
        return failed();
    }
    const std::optional<db::ExamHeld> exam = db::lockExam(tx, examId);
    if (!exam)
        return failed();
    // The exam is still current, as the window listed it.
    const auto current = examStillCurrent(tx, *exam, false);
    if (!current)
        return failed();
    if (!*current)
        return db::refusedOutcome(RecruitExamGone, QStringLiteral("所选考试已经归档或已被删除，没有选聘任何人员！"));
    // The rows of everyone drawn who is still a candidate, read again under
    // the lock, in one statement as one group: a person who no longer is
    // leaves the count short, the group is undone, and only then is the
    // first such person looked for.
    const QString insertRows = QStringLiteral("INSERT INTO t_ksry_tj (xh, ks_id, gzgwdm) "
                                              "SELECT g.xh, CAST(? AS INTEGER), CAST(? AS VARCHAR(2)) FROM ") +
                               sqlca.sql().integerList(QStringLiteral("p")) +
                               QStringLiteral(" JOIN t_gzry g ON g.xh = p.v WHERE ") + candidate(QStringLiteral("p.v"));
    bool insertFailed = false;
    const bool stored = tx.tx().allOrNone([&] {
        if (!sqlca.run(insertRows, {examId, QVariant(core::post::Invigilator), sqlca.values().bindIntegerList(people),
                                    examId, examId})) {
            insertFailed = true;
            return false;
        }
        return sqlca.sqlnrows == people.size();
    });
    if (!sqlca.inTransaction() || (insertFailed && !db::isDuplicateKey(sqlca)))
        return failed();
    if (!stored) {
        // A key already taken is a row of the exam that another client added
        // meanwhile: the person is named with the database's error.
        const QString detail =
            insertFailed ? QStringLiteral("错误号：") + sqlca.sqldbcode + u'\n' + sqlca.sqlerrtext : QString();
        const QString keyError = insertFailed ? sqlca.errorMessage() : QString();
        const auto at = firstNoLongerCandidate(sqlca, examId, people);
        if (!at)
            return failed();
        if (*at >= people.size()) {
            // Everyone is still a candidate: a person drawn twice.
            db::WriteOutcome out = failed();
            out.refusal = insertFailed ? keyError : QStringLiteral("没有选聘任何人员，请重新选聘！");
            return out;
        }
        if (progress)
            progress(*at);
        if (insertFailed) {
            const qint64 xh = people[*at];
            const auto name = sqlca.scalar(QStringLiteral("SELECT xm FROM t_gzry WHERE xh = ?"), {xh});
            tx.rollback();
            return db::refusedOutcome(
                RecruitTakenMeanwhile,
                QStringLiteral("编号为%1的人员“%2”已经被其他用户推荐或选聘，没有选聘任何人员，请重新选聘！")
                        .arg(xh)
                        .arg(name ? name->toString().trimmed() : QString()) +
                    u'\n' + detail);
        }
        const auto refusal = notCandidateRefusal(sqlca, people, *at);
        if (!refusal)
            return failed();
        tx.rollback();
        return db::refusedOutcome(RecruitNotCandidate, *refusal);
    }
    if (progress)
        progress(int(people.size()));
    if (!tx.commit())
        return failed();
    return db::doneOutcome(int(people.size()));
}

QString recruitedMessage(int count)
{
    return QStringLiteral("成功选聘") + QString::number(count) + QStringLiteral("名监考员!");
}

} // namespace staffing
