#pragma once
// The entries of the report windows' lists. An exam entry is its number, one
// blank and its trimmed name ("12 2021年高考"); a unit or site entry is the
// 9-character code, one blank and the trimmed name; the all-units entry is
// "--------- 全部". Every value reaches the database as a bound parameter.
#include "reports/common/Rights.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace db {
class Sqlca;
}

namespace reports {

// The entries "code name" of the two columns the statement returns, both
// trimmed; nullopt after a database error (sqlca holds it).
std::optional<QStringList> entries(db::Sqlca &sqlca, const QString &sql, const QList<QVariant> &params);

// The entry that stands for every unit or site.
extern const QString AllEntry;

// Which exams a window lists for a unit user: those in which one of the
// unit's own staff serves (whereabouts), or those in which the unit is the
// exam site of a staff row (site roster).
enum class UnitExams { OwnStaff, OwnSite };

// The published exams (at least one row in t_ksry) of the archive state that
// the scope may see: ascending numbers, but the administrator's archived list
// runs from the newest down. nullopt after a database error (sqlca holds it).
std::optional<QStringList> loadExamEntries(db::Sqlca &sqlca, const ReportScope &scope, bool archived,
                                           UnitExams unitExams);

// The units with at least one person on duty in the exam (by the persons'
// own units), ascending code.
std::optional<QStringList> loadStaffUnitEntries(db::Sqlca &sqlca, int ksId);
// The sites set up for the exam (t_kdsz) that are units, ascending code.
std::optional<QStringList> loadSiteEntries(db::Sqlca &sqlca, int ksId);
// The one entry of a unit; nullopt after a database error. A code without a
// unit gives the code and a blank.
std::optional<QString> loadUnitEntry(db::Sqlca &sqlca, const QString &code);

// The exam number of an entry: the text before the first blank; 0 when it is
// no number.
int examIdOf(const QString &entry);
// The unit or site code an entry narrows to; empty for the all entry.
QString codeOf(const QString &entry);

} // namespace reports
