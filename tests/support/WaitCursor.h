#pragma once
// What the user sees while the database works: for each statement of this
// thread whose text holds one of the given fragments, whether the wait
// cursor was showing as it went to the engine.
#include "platform/Progress.h"
#include "platform/db/Sqlca.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace testsupport {

class WaitCursorWatch {
public:
    explicit WaitCursorWatch(QStringList fragments) : m_fragments(std::move(fragments))
    {
        db::setStatementWatch([this](const QString &sql) {
            for (const QString &fragment : m_fragments)
                if (sql.contains(fragment, Qt::CaseInsensitive)) {
                    seen.push_back({sql.left(80).toStdString(), platform::BusyCursor::showing()});
                    return;
                }
        });
    }
    ~WaitCursorWatch() { db::setStatementWatch({}); }
    WaitCursorWatch(const WaitCursorWatch &) = delete;
    WaitCursorWatch &operator=(const WaitCursorWatch &) = delete;

    struct Seen {
        std::string sql;
        bool busy;
    };
    std::vector<Seen> seen;
    // The statements seen without the wait cursor.
    std::vector<std::string> bare() const
    {
        std::vector<std::string> out;
        for (const Seen &s : seen)
            if (!s.busy)
                out.push_back(s.sql);
        return out;
    }
    void clear() { seen.clear(); }

private:
    QStringList m_fragments;
};

} // namespace testsupport
