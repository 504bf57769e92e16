#pragma once
// The three clears of the clearing window, without widgets. Each clear is one
// transaction: every table, the identity restarts and the resets commit
// together or, on any failure, nothing changes (sqlca then holds the failing
// statement's status). Other clients are kept from writing the cleared tables
// until it ends; waiting for other clients' locks longer than the standing
// bound (db::standingWait()) fails the clear (db::isExamBusy() tells the
// caller), changing nothing.
#include "core/AppState.h"
#include "core/base/WriteOutcome.h"
#include "platform/db/Sqlca.h"
#include "platform/db/WriteOutcome.h"

#include <QDateTime>

#include <QString>
#include <array>

namespace maintenance {

// What a clear returns: Done; Refused NotAdministrator (the operator is not
// the administrator; nothing ran) or db::RowsDiffer (a delete left a row it
// was to delete: skipped underneath); Busy; Failed (a statement failed,
// sqlca holds the error). Anything but Done has rolled everything back.
// (StaleExam: the exam the list showed is gone or another one under its
// number; staleExamText(). TaxedExam: the exam's fees are in a tax month
// that is computed and not cleared; taxedExamText().)
enum ClearRefusal { NotAdministrator = 1, StaleExam, TaxedExam };

// What the authority record and the remaining users get back.
struct ResetValues {
    QString passwordHash; // stored form of the default password
    QString phone;        // default contact telephone
};
// The stored form of the default password and the configured telephone
// (setting "default_lxdh", empty unless set).
ResetValues defaultResetValues();
inline constexpr const char *DefaultPhoneSetting = "default_lxdh";

// Every exam, site, list, fee and tax total, the blacklist, the staff, the
// units, the bank branches and every authority user but "00"; numbering of
// exam plans and staff from 1; authority record and passwords reset.
db::WriteOutcome clearDatabase(db::Sqlca &sqlca, const core::AppState &app, const ResetValues &reset);

// The exam plan as the window's list showed it: its number and what tells it
// from another exam that gets the same number once the numbering restarts.
struct ShownExam {
    qint64 id = 0;
    QString name;     // ksmc
    QDateTime start;  // kksj (null: none)
    QString sq;       // individual applications
    qint64 cc = 0;    // most sessions
    QString dm;       // who published it
};

// One exam plan with its allocation plan, staff on duty, recommended staff and
// sites. Other exams and the numbering stay. Under the exam's lock the plan
// is read again: one that is gone, or whose own values differ from what was
// shown (another exam under the same number), is refused with
// staleExamText() and nothing is deleted. Busy when another client holds
// the exam or its rows longer than the bound. An exam whose fees were taxed
// into a month that still has its records is refused (TaxedExam): the
// records would go on paying for fees that are gone; the month's
// computation is cleared first.
db::WriteOutcome clearExam(db::Sqlca &sqlca, const core::AppState &app, const ShownExam &shown);
QString staleExamText(const ShownExam &shown);
QString taxedExamText(const QString &name, const QString &year, const QString &month);

// The ticked kinds, kinds[0] for the first box up to kinds[9].
using Kinds = std::array<bool, 10>;
db::WriteOutcome clearKinds(db::Sqlca &sqlca, const core::AppState &app, const Kinds &kinds, const ResetValues &reset);

// The exam number of the chosen exam's text; 0 when nothing usable is chosen.
qint64 examIdOfText(const QString &text);

} // namespace maintenance
