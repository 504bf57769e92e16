#pragma once
// The audit window without widgets: the free recommended staff of the chosen
// exam (not yet allocated to a site), the units they come from, the unit and
// post filters, the tally of passed men and women per post over the rows
// shown, the bulk marks, and the export list of the exam.
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QList>
#include <optional>
#include <memory>

namespace staffing {

// Passed men and women per post (every post but '00'); the counts are read as
// 0 and filled in the window.
dw::GridDef d_ksry_shtj();
// The exam's recommended staff for export: number, name, sex, ID number, unit
// name, telephone, duties served (cs) and post name.
dw::GridDef d_gzry_dc();

// The entry of the unit list that stands for every unit.
inline const QString AllUnits = QStringLiteral("--------- 全部");

class Audit {
public:
    // `list` is the window's grid of d_gzry_tj (not owned).
    explicit Audit(dw::Grid &list);
    ~Audit();

    dw::Grid &list() { return m_list; }
    dw::Grid &tally() { return *m_tally; }
    dw::Grid &exportList() { return *m_export; }
    int examId() const { return m_examId; }
    // The unit entries: AllUnits, then "<code> <name>" of every unit with
    // staff recommended for the exam (allocated or not), by code.
    const QStringList &unitEntries() const { return m_units; }

    // Reads the exam's units, drops the filters and reads the exam's free
    // rows, then recounts. False when the units could not be read (sqlca
    // holds the error; nothing else was done).
    bool chooseExam(int examId);

    // The filter text of a unit entry and a post entry ("00" and the all-units
    // entry filter nothing); the unit goes by its name.
    static QString filterText(const QString &unitEntry, const QString &postEntry);
    // Filters the list and recounts the tally over the rows shown.
    void applyFilter(const QString &unitEntry, const QString &postEntry);

    // Recounts the tally from the rows shown.
    void recount();
    // The same while an edit of `column` to `data` is about to reach `row`:
    // a new mark decides whether the row counts, a new post where it counts.
    void recountEdited(int row, const QString &column, const QString &data);
    // Sets the mark of every row shown and recounts.
    void markAll(const QString &mark);

    // The first changed row (shown or filtered) whose person has been
    // allocated to a site since the list was read: "<number> <name>", or
    // nullopt when there is none. Reads inside the caller's transaction.
    // False in `ok` after a database error.
    std::optional<QString> allocatedSinceRead(bool *ok);

    // Stores the changed marks and posts of the list. The marks decide whom
    // the allocation run may place: the save takes the exam's lock, which
    // the run and every other save of the exam hold, and reads under it that
    // the exam is still neither archived nor taxed and that nobody changed
    // has been allocated to a site since the list was read; the grid's
    // change marks stay (the window resets them once the save is Done).
    core::WriteOutcome save();

    // Reads the exam's whole recommended list into the export grid.
    long retrieveExport(int examId);

private:
    void count(int editedRow, const QString &column, const QString &data);

    dw::Grid &m_list;
    std::unique_ptr<dw::Grid> m_tally;
    std::unique_ptr<dw::Grid> m_export;
    QStringList m_units;
    int m_examId = 0;
};

} // namespace staffing
