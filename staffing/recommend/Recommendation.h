#pragma once
// The recommendation window without widgets: the three lists of the chosen
// exam (the recommended staff not yet passed, the candidates with their
// ticks, the tally per post), the post and find filters of the candidates,
// the tick counters, and recommending the ticked candidates.
#include "staffing/common/Rights.h"

#include "core/Codes.h"
#include "core/base/WriteOutcome.h"
#include "platform/db/ExamLock.h"
#include "platform/grid/Grid.h"

#include <memory>
#include <variant>

namespace staffing {

// Candidates: the tick tj, number, name, sex, unit, ID number, telephone,
// the hiring flags and posts, remark, bank (hidden). Nothing is saved.
dw::GridDef d_gzry_tjlb();

class Recommendation {
public:
    // `recommended` is the window's grid of d_gzry_tj (not owned).
    Recommendation(dw::Grid &recommended, const StaffScope &scope);
    ~Recommendation();

    dw::Grid &recommended() { return m_recommended; }
    dw::Grid &candidates() { return *m_candidates; }
    dw::Grid &tally() { return *m_tally; }
    const StaffScope &scope() const { return m_scope; }
    int examId() const { return m_examId; }

    // Points the three lists at the exam and reads them (recommended list,
    // candidates narrowed to the post when one is given, tally); no candidate
    // is ticked afterwards.
    void chooseExam(int examId, const QString &postCode);
    // Narrows the candidates to those who may hold the post (either wished
    // post is it or '00') and unticks the shown ones.
    void choosePost(const QString &postCode);
    // Replaces the candidate filter by a find condition (nothing changes for
    // a condition the grid cannot use), unticks the shown candidates and
    // sorts them by number.
    bool applyFind(const QString &condition);
    // Reads the lists again with the exam's statements.
    void rereadAll();                // recommended, candidates, tally
    void rereadCandidatesAndTally(); // tally, then candidates

    // ---- ticks of the shown candidates
    int men() const { return m_men; }
    int women() const { return m_women; }
    int ticked() const { return m_men + m_women; }
    // The candidates grid's itemchanged: only a change of the tick moves a
    // counter, and only when the tick really turns.
    int candidateChanged(int row, const QString &column, const QString &data);
    void tickAll();
    void untickAll();

    struct Person {
        qint64 xh = 0;
        QString xm;
    };
    // The ticked shown candidates, in the order shown.
    QList<Person> tickedPeople() const;

    // Stores the post changes and removals of the recommended list as one
    // action under the exam's lock, with the guards of writeRecommended();
    // the grid's change marks go once the commit has held.
    core::WriteOutcome saveRecommended();

private:
    void setStatements(int examId);
    static bool isMan(const QString &xbdm) { return xbdm == core::gender::Male; }

    dw::Grid &m_recommended;
    std::unique_ptr<dw::Grid> m_candidates;
    std::unique_ptr<dw::Grid> m_tally;
    StaffScope m_scope;
    int m_examId = 0;
    int m_men = 0;
    int m_women = 0;
};

// The refusals of recommending.
enum RecommendRefusal {
    RecommendExamClosed = 1, // the exam is archived or deleted
    RecommendBadPost,        // the post may not be recommended
    RecommendPersonRefused,  // a person is no candidate (any more), or named twice (the sentence names them)
};

// The lock a write of an exam's recommended rows holds in its unit: the
// whole exam (db::lockExam), or one unit's rows of it (db::lockExamUnit).
using RecommendHeld = std::variant<db::ExamHeld, db::ExamUnitHeld>;

// What one write of an exam's recommended rows stores: new rows of `people`
// for the post `postCode`, or (with `list`) the post changes and removals of
// the recommended list. `notDone` ends the sentence of a refusal, saying what
// was not stored ("本次勾选的人员均未推荐").
struct RecommendWrite {
    StaffScope scope;
    QString notDone;
    QString postCode;
    QList<Recommendation::Person> people;
    dw::Grid *list = nullptr;
};

// The one write of t_ksry_tj rows, in the caller's unit under the lock it
// holds (`held`), never opening a unit: reads the guards again under the
// lock and then writes. The guards: the exam still current (neither archived
// nor deleted); every post written one that may be recommended; every person
// whose row is added or given another post still a candidate (hired for
// exam work, not barred today, not on duty in the exam) and, for a unit
// user, of the operator's unit, as is every person whose row is removed; a
// new row of a person the exam has a row for already is refused. Done with
// the rows written; Refused with a RecommendRefusal and its sentence (the
// first person refused in the list's order named); Busy or Failed after a
// database error. The unit is the caller's to commit or undo.
db::WriteOutcome writeRecommended(db::Transaction &tx, const RecommendHeld &held, const RecommendWrite &write);

// Adds one t_ksry_tj row (exam, person, post) per person as one action: all
// rows or none, under the lock of the exam (of the operator's unit's rows for
// a unit user), with the guards of writeRecommended(). Busy or Failed after
// a database error, `refusal` then holding the whole message: the
// database's error ("错误号：…"), the person whose row it refused where it
// names one, and that nobody ticked was recommended.
db::WriteOutcome recommendStaff(db::Sqlca &sqlca, const StaffScope &scope, int examId, const QString &postCode,
                                const QList<Recommendation::Person> &people);

} // namespace staffing
