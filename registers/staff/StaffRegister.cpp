/*
 * Drives the staff grid for one operator's scope, from the reading of the rows to their save.
 * open() sets the queries and loads units and rows; filters, new rows, imports and the retirement
 * marking then change the grid in memory only, and save() writes them in one transaction after its
 * checks. The unit picked in chooseUnit() is remembered in m_shownUnit, which presetNewRow() gives
 * to new rows. Checks on a single person go by the original values the grid read, not by text
 * typed since.
 */
#include "registers/staff/StaffRegister.h"

#include "registers/common/References.h"
#include "registers/common/SaveCheck.h"
#include "registers/staff/StaffGrid.h"

#include "platform/db/ReadAhead.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

namespace registers {

namespace {
// Ends before WHERE and ORDER BY so that open() can append either form.
const QString Columns = QStringLiteral("SELECT xh, xm, xbdm, sfzh, khh_xh, khh, yhzh, gzdwdm, jtdh, cjks, kpgw1, "
                                       "kpgw2, ms, bz FROM t_gzry");
}

// m_grid is initialised from m_owned, so m_owned has to stay declared before it in the class.
StaffRegister::StaffRegister(db::Sqlca &sqlca, const StaffScope &scope)
    : m_owned(std::make_unique<dw::Grid>(d_gzry_yh())), m_grid(m_owned.get()), m_sqlca(sqlca), m_scope(scope)
{
    m_grid->setTransObject(&m_sqlca);
}

// m_owned stays null here; the window's grid has to outlive this object.
StaffRegister::StaffRegister(dw::Grid &grid, const StaffScope &scope)
    : m_grid(&grid), m_sqlca(grid.sqlca()), m_scope(scope)
{
}

bool StaffRegister::open()
{
    dw::Grid *unitList = m_grid->getChild(u"gzdwdm");
    if (m_scope.ownUnitOnly) {
        m_grid->setSelect(Columns + QStringLiteral(" WHERE gzdwdm = ? ORDER BY xh"), {m_scope.unitCode});
        if (unitList)
            unitList->setSelect(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {m_scope.unitCode});
    } else {
        m_grid->setSelect(Columns + QStringLiteral(" ORDER BY xh"));
        if (unitList)
            unitList->setSelect(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY gzdwdm"));
    }
    // The unit list, the rows and the drop-downs' code lists need no answer
    // of one another: they go together (on PostgreSQL one round trip).
    db::ReadAhead ahead(m_sqlca);
    // The queries have to be set before this point, since the grid's read-ahead is queued from
    // them. The unit list is queued with the same scope arguments that loadUnitEntries() gets
    // below.
    readUnitEntriesAhead(ahead, m_scope.ownUnitOnly, m_scope.unitCode);
    m_grid->readAhead(ahead);
    ahead.send();
    auto units = loadUnitEntries(m_sqlca, m_scope.ownUnitOnly, m_scope.unitCode);
    // A failed unit list ends the opening before retrieve(), and m_units keeps its former entries.
    if (!units)
        return false;
    m_units = *units;
    m_grid->retrieve();
    return true;
}

// Reads all units whatever the operator's scope, unlike the unit list of open().
std::optional<QSet<QString>> StaffRegister::unitCodes()
{
    db::Rows rows = m_sqlca.exec(QStringLiteral("SELECT gzdwdm FROM t_gzdw"));
    if (!rows.ok())
        return std::nullopt;
    QSet<QString> codes;
    while (rows.next())
        codes.insert(rows.text(0));
    return codes;
}

// An index outside the list, such as -1 for no selection, and an entry without a code both mean
// all units: the filter is "1=1" and m_shownUnit is empty.
QString StaffRegister::chooseUnit(int index)
{
    QString filter = QStringLiteral("1=1");
    m_shownUnit.clear();
    if (index >= 0 && index < m_units.size() && !m_units.at(index).code.isEmpty()) {
        m_shownUnit = m_units.at(index).code;
        filter = QStringLiteral("gzdwdm=%1").arg(dw::quote(m_shownUnit));
    }
    m_grid->setFilter(filter);
    m_grid->filter();
    m_grid->sort();
    return filter;
}

int StaffRegister::add()
{
    const int row = m_grid->insertRow(0);
    presetNewRow(row);
    m_grid->scrollToRow(row);
    return row;
}

void StaffRegister::presetNewRow(int row)
{
    m_grid->setItem(row, QStringLiteral("cjks"), dw::Value::string(QStringLiteral("1")));
    m_grid->setItem(row, QStringLiteral("ms"), dw::Value::string(QStringLiteral("0")));
    // The own unit wins over the unit shown. With all units shown the field is left unset, and the
    // user has to choose, as the column is required.
    const QString unit = m_scope.ownUnitOnly ? m_scope.unitCode : m_shownUnit;
    if (!unit.isEmpty())
        m_grid->setItem(row, QStringLiteral("gzdwdm"), dw::Value::string(unit));
}

bool StaffRegister::applyFind(const QString &condition)
{
    // The filter is tried before anything else changes, so a refused condition leaves m_shownUnit
    // and the sort as they were.
    if (m_grid->setFilter(condition) != 1)
        return false;
    m_shownUnit.clear(); // the unit list back on its first entry
    m_grid->filter();
    m_grid->setSort(QStringLiteral("xh A"));
    m_grid->sort();
    return true;
}

// Cell c of an imported row goes to grid column c. Empty cells are skipped and leave the value the
// new row came with. Number cells have to be checked beforehand, because toLongLong() turns text
// that is no number into 0.
int StaffRegister::append(const std::vector<StaffImportRow> &rows)
{
    const auto &columns = staffColumns();
    m_grid->appendRows(int(rows.size()), [&](int i, std::vector<dw::Value> &values) {
        const StaffImportRow &r = rows[size_t(i)];
        for (int c = 0; c < StaffColumnCount && c < int(values.size()); ++c) {
            const QString &cell = r.cells[size_t(c)];
            if (!cell.isEmpty())
                values[size_t(c)] = columns[size_t(c)].number ? dw::Value::integer(cell.toLongLong()) : dw::Value::string(cell);
        }
    });
    return int(rows.size());
}

int StaffRegister::append(std::vector<StaffImportRow> &&rows)
{
    const auto &columns = staffColumns();
    // (Each cell is taken once, by whichever thread fills its column.)
    m_grid->appendColumns(int(rows.size()), [&](int i, int c) {
        if (c >= StaffColumnCount)
            return dw::Value();
        QString &cell = rows[size_t(i)].cells[size_t(c)];
        if (cell.isEmpty())
            return dw::Value();
        return columns[size_t(c)].number ? dw::Value::integer(cell.toLongLong()) : dw::Value::string(std::move(cell));
    });
    // The count is taken before the vector is emptied; the caller gets `rows` back empty, as its
    // texts have been moved out.
    const int count = int(rows.size());
    rows = {};
    return count;
}

// With year 2024, a birth year of 1963 gives 61 and is marked, while 1964 gives 60 and is not. The
// marks stay in the grid until save().
std::optional<QString> StaffRegister::markRetired(const QString &previous, int year)
{
    const QString filter = retirementFilter(previous, year);
    if (m_grid->setFilter(filter) != 1)
        return std::nullopt;
    m_grid->filter();
    m_grid->setSort(QStringLiteral("xh A"));
    m_grid->sort();
    // The filter must not be applied again inside this loop: a row set to '0' no longer meets
    // cjks='1' and would drop out of the list being walked, shifting the row numbers.
    for (int row = 1; row <= m_grid->rowCount(); ++row)
        m_grid->setItem(row, QStringLiteral("cjks"), dw::Value::string(QStringLiteral("0")));
    return filter;
}

std::optional<qint64> StaffRegister::storedNumber(int row) const
{
    if (row < 1 || row > m_grid->rowCount())
        return std::nullopt;
    const dw::RowStatus status = m_grid->rowStatus(row);
    // Inserted and imported rows have no record in the table yet, even when an import filled in a
    // number.
    if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
        return std::nullopt;
    const dw::Value xh = m_grid->originalItem(row, 0);
    if (xh.isNull())
        return std::nullopt;
    return m_grid->itemInteger(row, QStringLiteral("xh"));
}

ShownPerson StaffRegister::shownPerson(int row) const
{
    ShownPerson person;
    // Without a stored number xh is 0, which names nobody, as the staff are numbered from 1.
    person.xh = storedNumber(row).value_or(0);
    const auto column = [this](const char *name) { return m_grid->columnIndex(QString::fromLatin1(name)); };
    person.xm = m_grid->originalItem(row, column("xm")).toString();
    person.sfzh = m_grid->originalItem(row, column("sfzh")).toString();
    return person;
}

// An unsaved row may go at once, since no exam row can name it. The answer is only an early one
// for the user: saveRefusal() asks again for each stored person in the deleted buffer, because
// exam rows may be added in between.
QString StaffRegister::deleteRefusal(int row)
{
    const auto xh = storedNumber(row);
    if (!xh)
        return {};
    const auto kinds = personReferences(m_sqlca, *xh);
    if (!kinds)
        return m_sqlca.errorMessage();
    if (kinds->isEmpty())
        return {};
    return personRefusal(*xh, m_grid->itemText(row, QStringLiteral("xm")), *kinds);
}

QString StaffRegister::saveRefusal()
{
    if (m_scope.ownUnitOnly) {
        // A unit's user keeps only the own unit's staff.
        for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
            // Rows hidden by the filter are checked too, so a changed row of another unit cannot
            // slip past because it is out of sight.
            const int count = buffer == dw::Buffer::Primary ? m_grid->rowCount() : m_grid->filteredCount();
            for (int row = 1; row <= count; ++row) {
                // Rows in these two states carry no entered changes; DataModified and NewModified
                // rows go on to the unit check.
                if (m_grid->rowStatus(row, buffer) == dw::RowStatus::NotModified ||
                    m_grid->rowStatus(row, buffer) == dw::RowStatus::New)
                    continue;
                const dw::Value unit = m_grid->item(row, StaffUnitColumn, buffer);
                if (unit.isNull() || unit.toString() != m_scope.unitCode)
                    return QStringLiteral("只能保存本单位（%1）的工作人员，“%2”的工作单位不是本单位！")
                        .arg(m_scope.unitCode, m_grid->item(row, 1, buffer).toString());
            }
        }
    }
    // Persons that exam rows still name are not deleted.
    for (int row = 1; row <= m_grid->deletedCount(); ++row) {
        if (m_grid->rowStatus(row, dw::Buffer::Deleted) == dw::RowStatus::New ||
            m_grid->rowStatus(row, dw::Buffer::Deleted) == dw::RowStatus::NewModified)
            continue;
        // The original number is the one the table and the exam rows know.
        const qint64 xh = m_grid->originalItem(row, 0, dw::Buffer::Deleted).toInteger();
        const auto kinds = personReferences(m_sqlca, xh);
        if (!kinds)
            return m_sqlca.errorMessage();
        if (!kinds->isEmpty())
            return personRefusal(xh, m_grid->item(row, 1, dw::Buffer::Deleted).toString(), *kinds);
    }
    return {};
}

core::WriteOutcome StaffRegister::save()
{
    // Text still in the cell editor goes into the grid first, or the checks and the save would
    // miss it. If it is not accepted, no transaction is begun.
    if (m_grid->acceptText() != 1)
        return core::writeOutcome(core::WriteResult::Refused, {}, true);
    // The guards are read under the registers' lock, which every write of
    // exam rows naming a person holds too.
    return saveCheckedGrid(*m_grid, [this](db::Transaction &tx) {
        // The lock comes before the checks: read earlier, their answers could be out of date by
        // the time the rows are written.
        if (!lockRegistersFor(tx, *m_grid))
            return SaveCheck::failed();
        // A database error inside saveRefusal() also arrives as text and so ends as a refusal
        // showing that error, while a failed lock or code check ends as failed.
        const QString refusal = saveRefusal();
        if (!refusal.isEmpty())
            return SaveCheck::refused(refusal);
        // The codes and units the rows name are there still: a delete of
        // one waits for this unit, or came first and is seen here.
        const auto gone = missingCodeRefusal(m_sqlca, *m_grid,
                                             {{"gzdwdm", "t_gzdw", "gzdwdm", "工作单位"},
                                              {"khh_xh", "t_khh", "khh_xh", "开户银行"},
                                              {"kpgw1", "t_gzgw", "gzgwdm", "可聘岗位"},
                                              {"kpgw2", "t_gzgw", "gzgwdm", "可聘岗位"}},
                                             "xm");
        // No value means the lookup failed; an empty text means no code was missing.
        if (!gone)
            return SaveCheck::failed();
        return gone->isEmpty() ? SaveCheck::go() : SaveCheck::refused(*gone);
    });
}

// The reseed commits on its own, so it belongs after save() has ended its transaction, not inside
// it.
db::WriteOutcome StaffRegister::reseedIfEmpty()
{
    return reseedStaffWhenEmpty(m_sqlca);
}

} // namespace registers
