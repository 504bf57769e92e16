#pragma once
// A test's (or benchmark's) own rows written in one unit of work, as the
// system writes: the first write begins a db::Transaction unless a unit is
// live on the connection already, commit() makes what was written stay.
// Nothing here begins a transaction behind the unit's back.
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <optional>

namespace testsupport {

class Writes {
public:
    explicit Writes(db::Sqlca &sqlca) : m_sqlca(sqlca) {}
    Writes(const Writes &) = delete;
    Writes &operator=(const Writes &) = delete;

    // Runs a statement; one that writes begins the unit first when none is
    // live. False when it failed (the Sqlca's status says why).
    bool run(const QString &sql, const db::Params &params = {})
    {
        // (A text beginning WITH may write: it runs inside the unit too.)
        const bool mayWrite = !db::Sqlca::isReadOnly(sql) ||
                              sql.trimmed().startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
        if (mayWrite && !begin())
            return false;
        return m_sqlca.run(sql, params);
    }
    // Begins the unit now, unless one is live; false when it did not begin.
    bool begin()
    {
        if (m_sqlca.inTransaction())
            return true;
        m_unit.reset();
        m_unit.emplace(m_sqlca);
        return m_unit->ok();
    }
    // The unit begun here, begun now unless one is live (for what takes a
    // unit, the locks); one that did not begin fails what runs in it.
    db::Transaction &begun()
    {
        begin();
        if (!m_unit)
            m_unit.emplace(m_sqlca);
        return *m_unit;
    }
    // The unit begun here, if one is.
    db::Transaction *unit() { return m_unit ? &*m_unit : nullptr; }
    // Makes the unit begun here stay; true when there is none.
    bool commit()
    {
        if (!m_unit)
            return true;
        const bool ok = m_unit->commit();
        m_unit.reset();
        return ok;
    }
    // Undoes the unit begun here.
    void rollback() { m_unit.reset(); }

    // One statement in a unit of its own, made to stay.
    static bool once(db::Sqlca &sqlca, const QString &sql, const db::Params &params = {})
    {
        Writes writes(sqlca);
        return writes.run(sql, params) && writes.commit();
    }

private:
    db::Sqlca &m_sqlca;
    std::optional<db::Transaction> m_unit;
};

} // namespace testsupport
