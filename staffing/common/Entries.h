#pragma once
// The entries of the staffing windows' exam and post lists: an exam as its
// number, a blank and its trimmed name ("12 春季高考"); a post as its
// two-character code, a blank and its trimmed name ("01 监考员"). The lists
// hold what the program read itself, and the number or code is read back from
// the entry text.
#include "core/base/WriteOutcome.h"
#include "platform/db/Transaction.h"

#include <QList>
#include <QString>
#include <optional>

namespace db {
class Sqlca;
class Transaction;
class ExamHeld;
}

namespace staffing {

struct ExamEntry {
    int ksId = 0;
    QString text;
};

struct ExamQuery {
    // Only exams whose fees are not yet in a tax computation (kgs '0').
    bool feesOpenOnly = false;
    // Only the exams published by this authority department (t_ksjh.dm).
    std::optional<QString> department;
    // Only exams with staff in t_ksry_tj and nobody on duty in t_ksry yet.
    bool readyForAllocation = false;
};

// The current exams (gd '0') by number; nullopt after a database error
// (sqlca holds it).
std::optional<QList<ExamEntry>> loadExamEntries(db::Sqlca &sqlca, const ExamQuery &query);
// Whether the exam is still current (gd '0') and, with `feesOpenOnly`, its
// fees not yet taxed: read again by a save in its unit `tx` under the
// exam's lock (`exam`). nullopt after a database error (the unit's Sqlca
// holds it).
std::optional<bool> examStillCurrent(db::Transaction &tx, const db::ExamHeld &exam, bool feesOpenOnly);
// The same as a save's guard: Done while the exam is current, Refused with
// `refusal` once it is not, the failure after a database error.
core::WriteOutcome examCurrentGuard(db::Transaction &tx, const db::ExamHeld &exam, bool feesOpenOnly,
                                    const QString &refusal);

struct PostEntry {
    QString code;
    QString text;
};

// The posts by code, with or without the code '00' (any post).
std::optional<QList<PostEntry>> loadPostEntries(db::Sqlca &sqlca, bool withAnyPost);

// The exam number of an entry: the text before the first blank; 0 when it is
// no number (no exam).
int examIdOf(const QString &entryText);
// The post code of an entry: its first two characters.
QString postCodeOf(const QString &entryText);

} // namespace staffing
