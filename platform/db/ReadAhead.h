#pragma once
// Reads an action is about to make one after another, none of them waiting
// for another's answer (a window's rows and its drop-down lists), sent
// ahead together: on PostgreSQL, outside a unit, in one round trip, in one
// transaction that only reads, as each of them would run alone. Each
// result is held on the connection until the same statement with the same
// values runs through Sqlca::exec as a read alone, which takes it without a
// round trip; a statement added twice is sent once and taken twice. A read
// that failed, or that a failure before it left unread, is not held: it
// runs as it always would, and so fails as it always would. What is left
// when the scope ends is dropped, and so is everything held once the
// connection runs anything else (a unit, a write), so that nothing read
// ahead outlives the action. On SQLite, and inside a unit, nothing is sent
// ahead: every read runs as it is.
//
//     db::ReadAhead ahead(sqlca);
//     ahead.add(QStringLiteral("SELECT … FROM t_gzdw …"));
//     grid.readAhead(ahead);      // the grid's rows and its drop-downs
//     ahead.send();
//     … the reads, as before …
#include "platform/db/Sqlca.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

typedef struct pg_result PGresult;

namespace db {

class ReadAhead {
public:
    explicit ReadAhead(Sqlca &sqlca);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    Sqlca &sqlca() const { return m_sqlca; }
    // A read with "?" placeholders and its values, as it will be run by
    // Sqlca::exec. A statement that does not read by its first word is left
    // out (it runs as it is).
    void add(const QString &sql, const Params &params = {});
    // Sends what was added and is not held already, when that is more than
    // one read; the number of reads sent (0: nothing sent, each runs alone).
    int send();
    // True when a result read ahead is held on `sqlca` for `sql` with
    // `params` (for the paths that read on the handle themselves: they run
    // such a read through Sqlca::exec, which takes it).
    static bool holds(Sqlca &sqlca, const QString &sql, const Params &params);

private:
    struct Read {
        QByteArray text;
        std::vector<std::optional<QByteArray>> values;
        QByteArray key;
        int takers = 0;
    };
    // The read as Sqlca::exec sends it; nullopt when it is none to send ahead.
    static std::optional<Read> readOf(Sqlca &sqlca, const QString &sql, const Params &params);
    Sqlca &m_sqlca;
    std::vector<Read> m_reads;
    quint64 m_owner;
};

// The results of reads sent ahead, held on a PostgreSQL connection's driver
// by the statement's text (placeholders numbered) and the texts of its
// values, each for the runs that will take it.
class PgHeldReads {
public:
    PgHeldReads() = default;
    ~PgHeldReads() { clear(); }
    PgHeldReads(const PgHeldReads &) = delete;
    PgHeldReads &operator=(const PgHeldReads &) = delete;

    static QByteArray key(const QByteArray &text, const std::vector<const char *> &values);
    bool empty() const { return m_held.isEmpty(); }
    bool holds(const QByteArray &key) const { return m_held.contains(key); }
    // Holds `result` (owned from now) for `takers` runs; each run but the
    // last takes a copy.
    void hold(const QByteArray &key, PGresult *result, int takers, quint64 owner);
    // The result for a run of the statement `key` names (the caller's to
    // clear); null when none is held.
    PGresult *take(const QByteArray &key);
    // Drops what `owner` sent and is still held; clear(): all.
    void drop(quint64 owner);
    void clear();

private:
    struct Held {
        PGresult *result = nullptr;
        int takers = 0;
        quint64 owner = 0;
    };
    QHash<QByteArray, Held> m_held;
};

} // namespace db
