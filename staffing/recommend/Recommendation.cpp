#include "staffing/recommend/Recommendation.h"

#include "core/base/ActionUnit.h"
#include "core/base/GridLook.h"
#include "core/base/SaveGuards.h"

#include "core/dddw/DropDowns.h"
#include "platform/db/ExamLock.h"
#include "platform/db/FirstRefusal.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "staffing/common/Colours.h"
#include "staffing/common/Entries.h"
#include "staffing/common/StaffGrids.h"

#include <QSet>

#include <algorithm>

namespace staffing {

namespace {

const QString CandidateColumns = QStringLiteral(
    "SELECT '1' AS tj, g.xh, g.xm, g.xbdm, g.gzdwdm, g.sfzh, g.jtdh, g.cjks, g.kpgw1, g.kpgw2, g.ms, g.bz, "
    "g.khh_xh, g.khh, g.yhzh FROM t_gzry g");

// A person who may still be recommended for the exam (the first value bound
// twice: the exam).
const QString StillCandidate = QStringLiteral(
    "g.cjks = '1' AND NOT EXISTS (SELECT 1 FROM v_hmd h WHERE h.xh = g.xh) "
    "AND NOT EXISTS (SELECT 1 FROM t_ksry_tj t WHERE t.ks_id = ? AND t.xh = g.xh) "
    "AND NOT EXISTS (SELECT 1 FROM t_ksry k WHERE k.ks_id = ? AND k.xh = g.xh)");

// The same but for an earlier row of the person for the exam, which the
// set-based insert leaves to the table's key (the first value bound: the
// exam). A NOT EXISTS on the table the statement fills would be planned as a
// scan of its rows per person, the rows just written included.
const QString Eligible = QStringLiteral(
    "g.cjks = '1' AND NOT EXISTS (SELECT 1 FROM v_hmd h WHERE h.xh = g.xh) "
    "AND NOT EXISTS (SELECT 1 FROM t_ksry k WHERE k.ks_id = ? AND k.xh = g.xh)");

} // namespace

dw::GridDef d_gzry_tjlb()
{
    using namespace core::dddw;
    const std::vector<dw::CodeEntry> may{{QStringLiteral("可以"), QStringLiteral("1")},
                                        {QStringLiteral("不可以"), QStringLiteral("0")}};
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry_tjlb");
    d.select = CandidateColumns + QStringLiteral(" WHERE g.cjks = '1' ORDER BY g.gzdwdm, g.xh");
    d.columns = {
        dw::text(QStringLiteral("tj"), 1).header(QStringLiteral("同意\n推荐")).tip(QStringLiteral("是否推荐"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0")).colors(QString::number(Red)),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("######### ")).align(Qt::AlignRight | Qt::AlignVCenter).readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("姓名")).fitRowsWithinView(),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).tip(QStringLiteral("性别"))
            .dropDownList({{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}})
            .align(Qt::AlignCenter).readOnly(),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作单位"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).readOnly().fitRowsWithinView(),
        dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("身份证号")).tip(QStringLiteral("身份证号")),
        dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("手机号码")).tip(QStringLiteral("手机号或家庭座机号")),
        dw::text(QStringLiteral("cjks"), 1).header(QStringLiteral("聘为考试\n工作人员")).codeTable(may).readOnly(),
        dw::text(QStringLiteral("kpgw1"), 2).header(QStringLiteral("可聘\n岗位1"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).readOnly(),
        dw::text(QStringLiteral("kpgw2"), 2).header(QStringLiteral("可聘\n岗位2"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).readOnly(),
        dw::text(QStringLiteral("ms"), 1).header(QStringLiteral("聘为\n面试考官")).codeTable(may).readOnly(),
        dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("备注")).narrowToRows(),
        dw::text(QStringLiteral("khh_xh"), 2).hidden(),
        dw::text(QStringLiteral("khh"), 40).hidden(),
        dw::text(QStringLiteral("yhzh"), 19).hidden(),
    };
    d.summary = {
        dw::summary(QStringLiteral("zrs"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xm"))
            .label(QStringLiteral("候选总人数：")).displayFormat(QStringLiteral("########0 ")).textColor(Red),
        dw::summary(QStringLiteral("nan"), QStringLiteral("sum(if(xbdm='1',1,0) for all)")).under(QStringLiteral("sfzh"))
            .label(QStringLiteral("男：")).displayFormat(QStringLiteral("###0 ")).textColor(Magenta),
        dw::summary(QStringLiteral("nv"), QStringLiteral("sum(if(xbdm='2',1,0) for all)")).under(QStringLiteral("jtdh"))
            .label(QStringLiteral("女：")).displayFormat(QStringLiteral("###0 ")).textColor(Blue),
    };
    core::standardLook(d);
    return d;
}

Recommendation::Recommendation(dw::Grid &recommended, const StaffScope &scope)
    : m_recommended(recommended),
      m_candidates(std::make_unique<dw::Grid>(d_gzry_tjlb())),
      m_tally(std::make_unique<dw::Grid>(d_ksry_tjtj())),
      m_scope(scope)
{
    m_candidates->setTransObject(&recommended.sqlca());
    m_tally->setTransObject(&recommended.sqlca());
    m_candidates->itemChanged = [this](int row, const QString &column, const QString &data) {
        return candidateChanged(row, column, data);
    };
    m_tally->setReadOnly(true);
    // Until an exam is chosen the statements name no exam: a re-read finds nothing.
    setStatements(0);
}

Recommendation::~Recommendation() = default;

void Recommendation::setStatements(int examId)
{
    m_examId = examId;
    const bool own = m_scope.ownUnitOnly;
    const QString unit = m_scope.unitCode;

    // The recommended staff not yet passed (a NULL mark is not listed either).
    QString sql = RecommendedColumns + QStringLiteral(" AND t_ksry_tj.sh <> '1' AND t_ksry_tj.ks_id = ?");
    db::Params args{examId};
    if (own) {
        sql += QStringLiteral(" AND t_gzry.gzdwdm = ?");
        args << unit;
    }
    m_recommended.setSelect(sql + RecommendedOrder, args);

    // The tally counts every audit state; a unit user's counts only the own
    // unit's people, under the posts of every unit's recommendations.
    const QString mine = own ? QStringLiteral(" AND g.gzdwdm = ?") : QString();
    db::Params tallyArgs;
    if (own)
        tallyArgs << unit << unit;
    tallyArgs << examId;
    m_tally->setSelect(QStringLiteral("SELECT t.ks_id, t.gzgwdm, "
                                      "SUM(CASE WHEN g.xbdm = '1'%1 THEN 1 ELSE 0 END) AS rs_l, "
                                      "SUM(CASE WHEN g.xbdm = '2'%1 THEN 1 ELSE 0 END) AS rs_n "
                                      "FROM t_ksry_tj t LEFT JOIN t_gzry g ON g.xh = t.xh WHERE t.ks_id = ? "
                                      "GROUP BY t.ks_id, t.gzgwdm ORDER BY t.ks_id, t.gzgwdm")
                           .arg(mine),
                       tallyArgs);

    db::Params candidateArgs{examId, examId};
    QString candidates = CandidateColumns + QStringLiteral(" WHERE ") + StillCandidate;
    if (own) {
        candidates += QStringLiteral(" AND g.gzdwdm = ?");
        candidateArgs << unit;
    }
    m_candidates->setSelect(candidates + QStringLiteral(" ORDER BY g.gzdwdm, g.xh"), candidateArgs);
}

void Recommendation::chooseExam(int examId, const QString &postCode)
{
    setStatements(examId);
    // The exam column's names: the chosen exam alone.
    if (dw::Grid *exams = m_recommended.getChild(u"ks_id")) {
        exams->setSelect(QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE ks_id = ?"), {examId});
        exams->retrieve();
    }
    if (!postCode.trimmed().isEmpty()) {
        // The post filter holds for the rows read next.
        m_candidates->setFilter(QStringLiteral("kpgw1=%1 or kpgw2=%1 or kpgw1='00' or kpgw2='00'")
                                    .arg(dw::quote(postCode)));
    }
    rereadAll();
}

void Recommendation::choosePost(const QString &postCode)
{
    if (postCode.trimmed().isEmpty())
        return;
    m_candidates->setFilter(
        QStringLiteral("kpgw1=%1 or kpgw2=%1 or kpgw1='00' or kpgw2='00'").arg(dw::quote(postCode)));
    m_candidates->filter();
    untickAll();
}

bool Recommendation::applyFind(const QString &condition)
{
    if (m_candidates->setFilter(condition) != 1)
        return false;
    m_candidates->filter();
    untickAll();
    m_candidates->setSort(QStringLiteral("xh A"));
    m_candidates->sort();
    return true;
}

void Recommendation::rereadAll()
{
    m_recommended.retrieve();
    m_candidates->retrieve();
    m_tally->retrieve();
    untickAll();
}

void Recommendation::rereadCandidatesAndTally()
{
    m_tally->retrieve();
    m_candidates->retrieve();
}

int Recommendation::candidateChanged(int row, const QString &column, const QString &data)
{
    if (column != QLatin1String("tj"))
        return 0;
    const bool was = m_candidates->itemText(row, u"tj") == QLatin1String("1");
    const bool now = data == QLatin1String("1");
    if (was == now)
        return 0;
    int &counter = isMan(m_candidates->itemText(row, u"xbdm")) ? m_men : m_women;
    counter += now ? 1 : -1;
    return 0;
}

void Recommendation::tickAll()
{
    m_men = m_women = 0;
    for (int row = 1; row <= m_candidates->rowCount(); ++row) {
        m_candidates->setItem(row, u"tj", dw::Value::string(QStringLiteral("1")));
        ++(isMan(m_candidates->itemText(row, u"xbdm")) ? m_men : m_women);
    }
}

void Recommendation::untickAll()
{
    for (int row = 1; row <= m_candidates->rowCount(); ++row)
        m_candidates->setItem(row, u"tj", dw::Value::string(QStringLiteral("0")));
    m_men = m_women = 0;
}

QList<Recommendation::Person> Recommendation::tickedPeople() const
{
    QList<Person> out;
    for (int row = 1; row <= m_candidates->rowCount(); ++row)
        if (m_candidates->itemText(row, u"tj") == QLatin1String("1"))
            out.append({m_candidates->itemInteger(row, u"xh"), m_candidates->itemText(row, u"xm").trimmed()});
    return out;
}

// ---------------------------------------------------------------- recommending

namespace {

// What the roads leave undone when a guard refuses.
const QString RecommendNotDone = QStringLiteral("本次勾选的人员均未推荐");
const QString ListNotSaved = QStringLiteral("推荐人员的修改没有保存");

// The guards both roads read, as counts that are 0 when they do not hold
// (the first value bound: the exam; the post).
const QString ExamCurrentCount = QStringLiteral("SELECT count(*) FROM t_ksjh WHERE ks_id = ? AND gd = '0'");
const QString PostCount = QStringLiteral("SELECT count(*) FROM t_gzgw WHERE gzgwdm = ? AND gzgwdm <> '00'");

// How a write ended, before it is told.
enum class Kind { Done, ExamClosed, BadPost, PersonRefused, DatabaseError };

// The outcome told for `kind` (not Done), naming `person` where there is one;
// for a database error the connection's error as it is now (with what was
// not stored after it, where the write says it itself).
db::WriteOutcome toldOutcome(Kind kind, const Recommendation::Person &person, const db::Sqlca &sqlca,
                             const QString &notDone, bool saysFailure = true)
{
    const QString who = QStringLiteral("编号为 %1 的%2").arg(person.xh).arg(person.xm);
    switch (kind) {
    case Kind::ExamClosed:
        return db::refusedOutcome(RecommendExamClosed,
                                  QStringLiteral("所选考试已经归档或已被删除，") + notDone + u'！');
    case Kind::BadPost:
        return db::refusedOutcome(RecommendBadPost, QStringLiteral("所选岗位不能推荐工作人员，请重新选择推荐岗位！"));
    case Kind::PersonRefused:
        return db::refusedOutcome(
            RecommendPersonRefused,
            who + QStringLiteral("已不能被推荐（不再聘为考试工作人员、已列入黑名单、已在本考试中任职或不属于本单位），") +
                notDone + u'！');
    case Kind::Done:
    case Kind::DatabaseError:
        break;
    }
    db::WriteOutcome failed = db::failureOutcome(sqlca);
    if (saysFailure)
        failed.refusal = sqlca.errorMessage() + u'\n' +
                         (person.xh == 0 ? notDone + u'！'
                                         : QStringLiteral("推荐") + who + QStringLiteral("时出错，") + notDone + u'！');
    return failed;
}

// PostgreSQL's answer to a guard that does not hold (it divides by its count).
constexpr char DivisionByZero[] = "22012";

// The first person of `people` named a second time (their second row would
// meet the first), or -1.
qsizetype firstRepeat(const QList<Recommendation::Person> &people)
{
    QSet<qint64> seen;
    seen.reserve(people.size());
    for (qsizetype i = 0; i < people.size(); ++i) {
        if (seen.contains(people[i].xh))
            return i;
        seen.insert(people[i].xh);
    }
    return -1;
}

QList<qint64> numbersOf(const QList<Recommendation::Person> &people)
{
    QList<qint64> numbers;
    numbers.reserve(people.size());
    for (const Recommendation::Person &person : people)
        numbers.append(person.xh);
    return numbers;
}

// The people of the list's rows with another post (`moved`) and of its
// removed rows, and the posts they are given.
struct ListChanges {
    QList<Recommendation::Person> moved, removed;
    QStringList posts;
};

ListChanges listChanges(const dw::Grid &list)
{
    ListChanges out;
    auto person = [&](int row, dw::Buffer buffer) {
        return Recommendation::Person{list.item(row, u"xh", buffer).toInteger(),
                                      list.item(row, u"xm", buffer).toString().trimmed()};
    };
    for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int count = buffer == dw::Buffer::Primary ? list.rowCount() : list.filteredCount();
        for (int row = 1; row <= count; ++row) {
            if (list.rowStatus(row, buffer) != dw::RowStatus::DataModified)
                continue;
            out.moved.append(person(row, buffer));
            const QString post = list.item(row, u"gzgwdm", buffer).toString();
            if (!out.posts.contains(post))
                out.posts.append(post);
        }
    }
    for (int row = 1; row <= list.deletedCount(); ++row)
        out.removed.append(person(row, dw::Buffer::Deleted));
    return out;
}

// The scope's condition on the person g (a unit user's own unit), and its value.
QString unitCondition(const StaffScope &scope)
{
    return scope.ownUnitOnly ? QStringLiteral(" AND g.gzdwdm = ?") : QString();
}

db::Params withScope(db::Params args, const StaffScope &scope)
{
    if (scope.ownUnitOnly)
        args << scope.unitCode;
    return args;
}

// People of a write who must each meet `condition` on their staff row g
// (its values `args`), and the scope.
struct PeopleCheck {
    const QList<Recommendation::Person> *people;
    QString condition;
    db::Params args;
};

// The guards read: how they went and, for a person refused, who.
struct Guarded {
    Kind kind = Kind::DatabaseError;
    Recommendation::Person person;
    qsizetype at = -1; // the person's place in their list
};

// The guards of both roads under the lock, in one read: the exam current,
// each of `posts` one that may be recommended, and of each check the first
// person in the list's order who does not meet it.
Guarded readGuards(db::Sqlca &sqlca, qint64 examId, const QStringList &posts, const std::vector<PeopleCheck> &checks,
                   const StaffScope &scope)
{
    QString sql = QStringLiteral("SELECT (") + ExamCurrentCount + u')';
    db::Params params{examId};
    for (const QString &post : posts) {
        sql += QStringLiteral(", (") + PostCount + u')';
        params << post;
    }
    for (const PeopleCheck &check : checks) {
        if (check.people->isEmpty()) {
            sql += QStringLiteral(", NULL");
            continue;
        }
        sql += QStringLiteral(", (SELECT p.n FROM ") + sqlca.sql().integerList(QStringLiteral("p")) +
               QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM t_gzry g WHERE g.xh = p.v AND ") + check.condition +
               unitCondition(scope) + QStringLiteral(") ORDER BY p.n") + sqlca.sql().limit(1) + u')';
        params << sqlca.values().bindIntegerList(numbersOf(*check.people)) << check.args;
        params = withScope(params, scope);
    }
    db::Rows guards = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0 || !guards.next())
        return {};
    if (guards.value(0).toInt() == 0)
        return {Kind::ExamClosed, {}, -1};
    for (int i = 1; i <= posts.size(); ++i)
        if (guards.value(i).toInt() == 0)
            return {Kind::BadPost, {}, -1};
    for (size_t c = 0; c < checks.size(); ++c) {
        const QVariant at = guards.value(int(posts.size() + 1 + c));
        if (!at.isNull()) {
            const qsizetype place = qsizetype(at.toLongLong() - 1);
            return {Kind::PersonRefused, checks[c].people->value(place), place};
        }
    }
    return {Kind::Done, {}, -1};
}

// The statement that adds the rows of parts of `people` (exam, post, the
// part as a bound list, the scope's values) and the values of a part. With
// `checked` each person must still be a candidate, save for an earlier row
// for the exam, which the key passes over; without, the guards have read
// that every one is under the lock.
struct RowsInsert {
    QString sql;
    db::PartValues values;
};

RowsInsert rowsInsert(const db::Sqlca &sqlca, qint64 examId, const QString &postCode,
                      const QList<Recommendation::Person> &people, const StaffScope &scope, bool checked)
{
    const QList<qint64> numbers = numbersOf(people);
    return {QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) "
                           "SELECT CAST(? AS INTEGER), g.xh, CAST(? AS VARCHAR(2)) FROM ") +
                sqlca.sql().integerList(QStringLiteral("p")) + QStringLiteral(" JOIN t_gzry g ON g.xh = p.v WHERE ") +
                (checked ? Eligible : QStringLiteral("1 = 1")) + unitCondition(scope) +
                QStringLiteral(" ON CONFLICT (ks_id, xh) DO NOTHING"),
            [&sqlca, examId, postCode, numbers, scope, checked](qsizetype from, qsizetype to) {
                db::Params args{examId, postCode, sqlca.values().bindIntegerList(numbers.mid(from, to - from))};
                if (checked)
                    args << examId;
                return withScope(args, scope);
            }};
}

// The new rows of writeRecommended(), the guards read: every row in one
// statement. (A statement that fails is undone alone.)
db::WriteOutcome addRows(db::Transaction &tx, qint64 examId, const RecommendWrite &write)
{
    db::Sqlca &sqlca = tx.sqlca();
    const QList<Recommendation::Person> &people = write.people;
    auto told = [&](Kind kind, const Recommendation::Person &person = {}) {
        return toldOutcome(kind, person, sqlca, write.notDone);
    };
    const RowsInsert insert = rowsInsert(sqlca, examId, write.postCode, people, write.scope, false);
    if (sqlca.run(insert.sql, insert.values(0, people.size()))) {
        if (sqlca.sqlnrows == people.size())
            return db::doneOutcome(int(people.size()));
        // Every person was a candidate under the lock: the database passed
        // over a row without a word. The first person without a row is named.
        const auto missing = sqlca.scalar(
            QStringLiteral("SELECT p.n FROM ") + sqlca.sql().integerList(QStringLiteral("p")) +
                QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM t_ksry_tj t WHERE t.ks_id = ? AND t.xh = p.v) "
                               "ORDER BY p.n") +
                sqlca.sql().limit(1),
            {sqlca.values().bindIntegerList(numbersOf(people)), examId});
        if (!missing)
            return told(Kind::DatabaseError);
        return told(Kind::PersonRefused, people.value(qsizetype(missing->toLongLong() - 1)));
    }
    // The statement failed as a whole. A failure that another statement
    // cannot mend (a lock wait that ran out, a lost connection, a
    // transaction the engine ended) is told as it is; otherwise the person
    // whose row the database refuses (a value it does not take) is found by
    // parts of the list. When every row goes in part by part after all, the
    // write stands.
    if (db::failureEndsAction(sqlca))
        return told(Kind::DatabaseError);
    const db::FirstRefusal refusal = tx.tryInParts(people.size(), insert.sql, insert.values);
    if (refusal.stopped)
        return told(Kind::DatabaseError);
    if (refusal.at >= 0)
        return told(sqlca.sqlcode < 0 ? Kind::DatabaseError : Kind::PersonRefused, people[refusal.at]);
    return db::doneOutcome(int(people.size()));
}

} // namespace

db::WriteOutcome writeRecommended(db::Transaction &tx, const RecommendHeld &held, const RecommendWrite &write)
{
    db::Sqlca &sqlca = tx.sqlca();
    const qint64 examId = std::visit([](const auto &h) { return h.ksId(); }, held);
    auto told = [&](const Guarded &guarded) {
        return toldOutcome(guarded.kind, guarded.person, sqlca, write.notDone, !write.list);
    };
    if (!write.list) {
        // Each person still a candidate (no row for the exam yet, named once).
        const qsizetype repeated = firstRepeat(write.people);
        Guarded guarded = readGuards(sqlca, examId, {write.postCode},
                                     {{&write.people, StillCandidate, {examId, examId}}}, write.scope);
        if (repeated >= 0 &&
            (guarded.kind == Kind::Done || (guarded.kind == Kind::PersonRefused && guarded.at > repeated)))
            guarded = {Kind::PersonRefused, write.people[repeated], repeated};
        if (guarded.kind != Kind::Done)
            return told(guarded);
        return addRows(tx, examId, write);
    }
    // Each person given another post still a candidate (their own row
    // aside), each removed one of a unit user's own unit.
    const ListChanges changes = listChanges(*write.list);
    const QList<Recommendation::Person> anyRemoved;
    if (const Guarded guarded = readGuards(
            sqlca, examId, changes.posts,
            {{&changes.moved, Eligible, {examId}},
             {write.scope.ownUnitOnly ? &changes.removed : &anyRemoved, QStringLiteral("1 = 1"), {}}},
            write.scope);
        guarded.kind != Kind::Done)
        return told(guarded);
    if (write.list->update(tx, true, false) != 1)
        return db::shownFailureOutcome(sqlca); // the grid shows it after the unit
    return db::writeOutcome(db::WriteResult::Done);
}

core::WriteOutcome Recommendation::saveRecommended()
{
    db::Sqlca &sqlca = m_recommended.sqlca();
    const dw::KeptShown told({&m_recommended}); // the grid's error, once the unit has ended
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    const core::ExamGuarded had = core::lockExamFor(tx, m_examId);
    if (had.guard != core::SaveGuard::Ok)
        return core::guardOutcome(had.guard);
    const db::WriteOutcome written = writeRecommended(tx, *had.held, {m_scope, ListNotSaved, {}, {}, &m_recommended});
    if (!written.done())
        return written;
    if (!dw::commitChanges(tx, {&m_recommended}))
        return core::failureOutcome(sqlca);
    return core::writeOutcome(core::WriteResult::Done);
}

namespace {

// One try of recommendStaff(). With `operatorInBatch`, on PostgreSQL the
// operator's account goes in the first batch's round trip; a batch that
// failed at it sets `operatorFailed` and stores nothing, and the save is
// tried again as an ordinary unit, which reads the account first and says
// why.
db::WriteOutcome recommendOnce(db::Sqlca &sqlca, const StaffScope &scope, int examId, const QString &postCode,
                               const QList<Recommendation::Person> &people, bool operatorInBatch,
                               bool *operatorFailed)
{
    const qsizetype repeated = firstRepeat(people);
    core::ActionUnit tx(sqlca, RecommendNotDone,
                        operatorInBatch && repeated < 0 ? core::OperatorRead::WithTheFirstBatch
                                                        : core::OperatorRead::AtOnce);
    auto failed = [&](Kind kind, const Recommendation::Person &person = {}) {
        const db::WriteOutcome told = toldOutcome(kind, person, sqlca, RecommendNotDone); // before the rollback
        tx.rollback();
        return told;
    };
    auto ended = [&](const db::WriteOutcome &outcome) {
        tx.rollback();
        return outcome;
    };
    // Under the exam's lock: no archiving, allocation or publication of the
    // exam passes between the checks and the inserts. A unit user's rows are
    // the unit's own people: the exam is held shared and the unit alone
    // exclusively, so that the saves of two units pass each other (their
    // rows cannot meet: the table's key refuses a second row of a person);
    // a save of every unit's people holds the whole exam.
    if (tx.operatorStopped())
        return tx.stop();
    if (!tx.ok())
        return failed(Kind::DatabaseError);

    // On PostgreSQL the lock, the guards of writeRecommended() and the rows
    // go in one round trip, and a refused row is named in a few more
    // (db::writeListFindingRefusal). Each guard fails the batch unless it
    // holds, and nothing of the list runs then.
    if (repeated < 0) {
        std::vector<db::AheadStatement> ahead;
        const auto guard = tx.operatorGuard();
        if (guard)
            ahead.push_back({guard->first, guard->second});
        const int operatorAt = guard ? 0 : -1;
        for (const auto &[sql, params] :
             db::examLockStatements(tx, examId, scope.ownUnitOnly ? scope.unitCode : QString()))
            ahead.push_back({sql, params});
        const int locks = int(ahead.size());
        ahead.push_back({QStringLiteral("SELECT 1 / CAST((") + ExamCurrentCount + QStringLiteral(") AS integer)"),
                         {examId}});
        ahead.push_back(
            {QStringLiteral("SELECT 1 / CAST((") + PostCount + QStringLiteral(") AS integer)"), {postCode}});
        const RowsInsert insert = rowsInsert(sqlca, examId, postCode, people, scope, true);
        if (const auto written = db::writeListFindingRefusal(sqlca, people.size(), insert.sql, insert.values, ahead)) {
            if (written->aheadFailed == operatorAt && operatorAt >= 0 && !sqlca.isBusy()) {
                tx.rollback();
                *operatorFailed = true;
                return db::failureOutcome(sqlca);
            }
            if (written->aheadFailed >= 0 && written->aheadFailed < locks) {
                db::lockRefused(sqlca);
                return failed(Kind::DatabaseError);
            }
            if (written->aheadFailed >= 0) {
                if (sqlca.sqldbcode != QLatin1String(DivisionByZero))
                    return failed(Kind::DatabaseError);
                return failed(written->aheadFailed == locks ? Kind::ExamClosed : Kind::BadPost);
            }
            const db::FirstRefusal &refusal = written->refusal;
            if (refusal.stopped)
                return failed(Kind::DatabaseError);
            if (refusal.at >= 0 && refusal.at < people.size())
                return failed(sqlca.sqlcode < 0 ? Kind::DatabaseError : Kind::PersonRefused, people[refusal.at]);
            if (!tx.commit())
                return failed(Kind::DatabaseError);
            return db::doneOutcome(int(people.size()));
        }
    }

    if (!tx.readOperator())
        return tx.stop(); // (the batch was not sent after all)
    std::optional<RecommendHeld> held;
    if (scope.ownUnitOnly) {
        if (auto unit = db::lockExamUnit(tx, examId, scope.unitCode))
            held = *unit;
    } else if (auto exam = db::lockExam(tx, examId)) {
        held = *exam;
    }
    if (!held)
        return failed(Kind::DatabaseError);
    const db::WriteOutcome written = writeRecommended(tx, *held, {scope, RecommendNotDone, postCode, people});
    if (!written.done())
        return ended(written);
    if (!tx.commit())
        return failed(Kind::DatabaseError);
    return written;
}

} // namespace

db::WriteOutcome recommendStaff(db::Sqlca &sqlca, const StaffScope &scope, int examId, const QString &postCode,
                                const QList<Recommendation::Person> &people)
{
    bool operatorFailed = false;
    const db::WriteOutcome once = recommendOnce(sqlca, scope, examId, postCode, people, true, &operatorFailed);
    if (!operatorFailed)
        return once;
    return recommendOnce(sqlca, scope, examId, postCode, people, false, &operatorFailed);
}

} // namespace staffing
