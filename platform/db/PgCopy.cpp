// A large bulk write on PostgreSQL, streamed with COPY.
#include "platform/db/PgCopy.h"

#include "platform/db/BulkValues.h"

#include <cstring>
#include <optional>

namespace db {

using bulk::nullValue;

namespace {
// Rows streamed to the server a piece at a time.
constexpr qsizetype CopyPiece = 256 * 1024;
const QByteArray CopySavepoint = QByteArrayLiteral("ruvo_copy");
const QString CopyRowsTable = QStringLiteral("ruvo_bulk_rows");

// The value `sequence` (a name as the probe gives it, with its `step`)
// gives next, without taking it: after its last value, or the one it has
// still to give since it was made or restarted (Dialect::identityProbe(),
// identityUntaken() in one read); NULL when that cannot be read so. Its
// column is named NextValueColumn.
constexpr char NextValueColumn[] = "ruvo_next";
QByteArray identityNext(const QString &sequence, qlonglong step)
{
    QString literal = sequence;
    literal.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("SELECT coalesce(pg_sequence_last_value(CAST('%1' AS regclass)) + %2, "
                          "(SELECT last_value FROM %3 WHERE NOT is_called)) AS ruvo_next")
        .arg(literal)
        .arg(step)
        .arg(sequence)
        .toUtf8();
}

// The sequence behind a table's identity column as the probe found it,
// kept for the connection (Sqlca::schemaFact): its name, its step, and
// whether the column takes its values from it by default.
struct IdentitySequence {
    QString sequence;
    qlonglong step = 0;
    bool byDefault = false;
};

// Appends `text` in COPY's text form: UTF-8, backslash, tab and line ends
// escaped. False for a text with NUL, which the server's texts cannot hold
// (the statements refuse it, naming it).
bool appendCopyText(QByteArray &out, QStringView text, QStringEncoder &encoder)
{
    const qsizetype at = out.size();
    out.resize(at + text.size() * 3);
    char *end = encoder.appendToBuffer(out.data() + at, text);
    out.truncate(end - out.constData());
    const char *p = out.constData() + at;
    const char *e = out.constData() + out.size();
    bool plain = true;
    for (; p < e && plain; ++p)
        plain = *p != '\\' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\0';
    if (plain)
        return true;
    const QByteArray raw = out.mid(at);
    out.truncate(at);
    for (const char c : raw) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': return false;
        default: out += c;
        }
    }
    return true;
}

// Appends one value, as Sqlca binds it, in COPY's text form (\N for NULL);
// the same texts the array elements of the statements take; false as
// appendCopyText().
bool appendCopyValue(QByteArray &out, const QVariant &v, QStringEncoder &encoder)
{
    if (!v.isValid() || nullValue(v)) {
        out += "\\N";
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        return appendCopyText(out, *static_cast<const QString *>(v.constData()), encoder);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out += QByteArray::number(v.toLongLong());
        return true;
    case QMetaType::Bool:
        out += v.toBool() ? 't' : 'f';
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        out += QByteArray::number(v.toDouble(), 'g', 17);
        return true;
    case QMetaType::QDateTime:
        out += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
        return true;
    case QMetaType::QDate:
        out += v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        return true;
    case QMetaType::QTime:
        out += v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
        return true;
    case QMetaType::QByteArray:
        out += "\\\\x";
        out += static_cast<const QByteArray *>(v.constData())->toHex();
        return true;
    default:
        return appendCopyText(out, v.toString(), encoder);
    }
}
} // namespace

Bulk::Copied Bulk::copy(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    PgCopy &pg = *m_copy;
    const Dialect &d = m_sqlca.dialect();
    const bool insert = shape.kind == Kind::Insert;
    const bool identify = insert && identities && !shape.identity.isEmpty();
    const int width = int(shape.columns.size());
    auto failed = [&] {
        m_sqlca.fail(pg.code, pg.text);
        return Copied::Failed;
    };
    pg.code.clear();
    pg.text.clear();
    m_sqlca.boundWait();
    bool savepoint = false;
    // Undone: the statements write the rows again (and name a failing one),
    // unless a wait for another client ran out: the write ends with it.
    auto again = [&] {
        while (PGresult *r = pg.next())
            PQclear(r);
        const bool busy = !pg.code.isEmpty() && d.errorKind(pg.code) == Dialect::ErrorKind::Busy;
        const QString code = pg.code, text = pg.text;
        if (savepoint && !pg.run("ROLLBACK TO SAVEPOINT " + CopySavepoint + "; RELEASE SAVEPOINT " + CopySavepoint))
            return failed();
        if (busy) {
            pg.code = code;
            pg.text = text;
            return failed();
        }
        return Copied::Again;
    };

    // An insert that stored fewer rows than it was given (a trigger skipped
    // some): the write fails, and with it the caller's unit.
    auto skipped = [&] {
        while (PGresult *r = pg.next())
            PQclear(r);
        m_sqlca.fail(QStringLiteral("-3"), skippedText());
        return Copied::Failed;
    };

    // Per column of an insert: the text of a cell left to its default (\N
    // where the column has none); null where the default is no constant.
    std::vector<const QByteArray *> byDefault(size_t(width), nullptr);
    static const QByteArray null = QByteArrayLiteral("\\N");
    if (insert) {
        for (int c = 0; c < width; ++c) {
            const QString &column = shape.columns[c];
            if (!shape.defaults.contains(column))
                byDefault[size_t(c)] = &null;
            else if (shape.columnsKnown) {
                auto it = shape.columnsKnown->constantDefaults.constFind(column);
                if (it != shape.columnsKnown->constantDefaults.constEnd())
                    byDefault[size_t(c)] = &it.value();
            }
        }
    }

    // Sends `sql`, whose COPY … FROM STDIN comes last but for statements
    // after it, and streams the rows in COPY's text form (each after its
    // identity value when `ids` are given), a piece at a time. Again when a
    // row cannot go this way (the statements name it) or the server refuses.
    // `read`: a read before the COPY whose result is wanted (the caller's
    // to clear).
    auto streamRows = [&](const QByteArray &sql, const std::vector<qlonglong> *ids, PGresult **read = nullptr) {
        pg.copied = -1;
        if (!pg.send(sql))
            return failed();
        savepoint = true;
        // (The unit's commands held back go ahead of it, its opening's
        // settings read among them.)
        while (read) {
            if (!pg.resultsUntil(PGRES_TUPLES_OK, read) || !*read)
                return Copied::Again;
            if (PQnfields(*read) == 1 && std::strcmp(PQfname(*read, 0), NextValueColumn) == 0)
                break;
            PQclear(*read);
            *read = nullptr;
        }
        PGresult *copyIn = nullptr;
        if (!pg.resultsUntil(PGRES_COPY_IN, &copyIn) || !copyIn)
            return Copied::Again;
        PQclear(copyIn);
        QByteArray data;
        data.reserve(CopyPiece + 64 * 1024);
        Params row;
        bool streamed = true;
        for (int r = 0; r < rows && streamed; ++r) {
            row.clear();
            values(r, row);
            if (row.size() != width) {
                streamed = false; // the statements name the row
                break;
            }
            if (ids) {
                data += QByteArray::number((*ids)[size_t(r)]);
                data += '\t';
            }
            for (int c = 0; c < width; ++c) {
                if (c)
                    data += '\t';
                const QVariant &v = row[c];
                if (insert && !v.isValid()) {
                    if (!byDefault[size_t(c)]) {
                        streamed = false; // a default the server has to work out
                        break;
                    }
                    data += *byDefault[size_t(c)];
                } else if (v.typeId() == QMetaType::QString) {
                    // A text as bindValue() gives it (blanks at its end dropped,
                    // as Dialect::bindText does), without a copy of the value.
                    const QString &text = *static_cast<const QString *>(v.constData());
                    if (nullValue(v)) {
                        data += "\\N";
                    } else if (!appendCopyText(data, Dialect::storedText(text), pg.encoder)) {
                        streamed = false; // a text with NUL: the statements refuse it
                        break;
                    }
                } else if (!appendCopyValue(data, m_sqlca.bindValue(v), pg.encoder)) {
                    streamed = false;
                    break;
                }
            }
            data += '\n';
            if (data.size() >= CopyPiece && !pg.put(data))
                return failed();
        }
        if (!streamed)
            return pg.end("abandoned") ? Copied::Again : failed();
        if (!pg.put(data) || !pg.end(nullptr))
            return failed();
        return Copied::Done;
    };

    // After a COPY that left the identity to the sequence's default, from
    // `first` by `step`: the rows' identities, when every value in between
    // went to them (Done, the savepoint's release held back for the unit's
    // next statement); nullopt when values went to another session
    // meanwhile and the rows are undone, to go with values taken
    // beforehand.
    auto identitiesOfCopy = [&](qlonglong first, qlonglong step) -> std::optional<Copied> {
        PGresult *r = nullptr;
        PGresult *none = nullptr;
        if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r) // the COPY refused a row
            return again();
        const qlonglong last = PQntuples(r) == 1 ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : 0;
        PQclear(r);
        if (!pg.resultsUntil(PGRES_COMMAND_OK, &none))
            return again();
        if (pg.copied != rows)
            return skipped();
        if (__int128(last) - __int128(first) == __int128(rows - 1) * step) {
            if (!m_sqlca.later(QString::fromLatin1("RELEASE SAVEPOINT " + CopySavepoint)))
                return failed();
            for (int i = 0; i < rows; ++i)
                identities->push_back(QVariant(qlonglong(first + qlonglong(i) * step)));
            return Copied::Done;
        }
        if (!pg.run("ROLLBACK TO SAVEPOINT " + CopySavepoint))
            return failed();
        return std::nullopt;
    };
    // The rows with the next values of the sequence, taken beforehand in
    // one statement (the sequence found once, not for every value).
    auto explicitIdentities = [&] {
        PGresult *r = nullptr;
        if (!pg.send(d.identityValues(shape.table, shape.identity, rows).toUtf8()))
            return failed();
        if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r)
            return again();
        std::vector<qlonglong> ids;
        ids.reserve(size_t(rows));
        bool ok = PQntuples(r) == rows;
        for (int i = 0; ok && i < rows; ++i) {
            ok = !PQgetisnull(r, i, 0);
            ids.push_back(std::strtoll(PQgetvalue(r, i, 0), nullptr, 10));
        }
        PQclear(r);
        if (!ok) // no sequence behind the column
            return again();
        while (PGresult *rest = pg.next())
            PQclear(rest);
        QStringList columns = shape.columns;
        columns.prepend(shape.identity);
        const Copied streamed =
            streamRows(d.copyInto(shape.table, columns).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint, &ids);
        if (streamed != Copied::Done)
            return streamed == Copied::Again ? again() : streamed;
        PGresult *none = nullptr;
        if (!pg.resultsUntil(PGRES_COMMAND_OK, &none))
            return again();
        if (pg.copied != rows)
            return skipped();
        for (qlonglong id : ids)
            identities->push_back(QVariant(id));
        return Copied::Done;
    };

    if (identify) {
        // Identity values in row order, every value of the sequence going to
        // a row (none skipped, as on SQLite). First the sequence's own
        // default: the COPY leaves the column to it, as a COPY by hand does,
        // and the value the sequence gives next, read before without taking
        // it, and its last value after tell whether every value in between
        // went to these rows (none to another session meanwhile); the rows,
        // written in their order, then hold them in that order. Otherwise
        // (another session took values, a default that is not the
        // sequence's, a sequence that has given no value since it was set)
        // the rows go with the values taken beforehand in one statement.
        //
        // The sequence, its step and whether the column takes its values
        // by default are the schema's: the probe finds them once a
        // connection, and later writes read the next value in the round
        // trip of their COPY.
        const QString factKey = QStringLiteral("bulk identity:%1.%2").arg(shape.table, shape.identity);
        const auto known = std::static_pointer_cast<const IdentitySequence>(m_sqlca.schemaFact(factKey));
        PGresult *r = nullptr;
        qlonglong first = 0, step = 0;
        bool byDefaultIds = false;
        if (known && known->byDefault) {
            step = known->step;
            PGresult *next = nullptr;
            const Copied streamed =
                streamRows("SAVEPOINT " + CopySavepoint + "; " + identityNext(known->sequence, step) + "; " +
                               d.copyInto(shape.table, shape.columns).toUtf8() + "; " +
                               d.identityLast(shape.table, shape.identity).toUtf8(),
                           nullptr, &next);
            byDefaultIds = next && PQntuples(next) == 1 && !PQgetisnull(next, 0, 0);
            if (byDefaultIds)
                first = std::strtoll(PQgetvalue(next, 0, 0), nullptr, 10);
            PQclear(next);
            if (streamed != Copied::Done)
                return streamed == Copied::Again ? again() : streamed;
            if (byDefaultIds) {
                if (const auto held = identitiesOfCopy(first, step))
                    return *held;
            } else {
                // (No next value was read: the rows go with values taken beforehand.)
                while (PGresult *rest = pg.next())
                    PQclear(rest);
                if (!pg.run("ROLLBACK TO SAVEPOINT " + CopySavepoint))
                    return failed();
            }
            return explicitIdentities();
        }
        const QByteArray probe =
            "SAVEPOINT " + CopySavepoint + "; " + d.identityProbe(shape.table, shape.identity).toUtf8();
        if (!pg.send(probe))
            return failed();
        savepoint = true;
        if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r)
            return again();
        QByteArray untaken; // the sequence, when it has given no value yet
        if (PQntuples(r) == 1 && !PQgetisnull(r, 0, 2) && !PQgetisnull(r, 0, 3)) {
            step = std::strtoll(PQgetvalue(r, 0, 1), nullptr, 10);
            byDefaultIds = std::strcmp(PQgetvalue(r, 0, 2), "t") == 0 && step > 0;
            m_sqlca.keepSchemaFact(factKey, std::make_shared<const IdentitySequence>(IdentitySequence{
                                                QString::fromUtf8(PQgetvalue(r, 0, 3)), step, byDefaultIds}));
            if (!PQgetisnull(r, 0, 0))
                first = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
            else if (byDefaultIds)
                untaken = PQgetvalue(r, 0, 3);
        }
        PQclear(r);
        while (PGresult *rest = pg.next())
            PQclear(rest);
        if (!untaken.isEmpty()) {
            // (A regclass's text: the name quoted as an identifier.)
            if (!pg.send(d.identityUntaken(QString::fromUtf8(untaken)).toUtf8()))
                return failed();
            if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r)
                return again();
            byDefaultIds = PQntuples(r) == 1 && !PQgetisnull(r, 0, 0);
            if (byDefaultIds)
                first = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
            PQclear(r);
            while (PGresult *rest = pg.next())
                PQclear(rest);
        }

        if (byDefaultIds) {
            const Copied streamed =
                streamRows(d.copyInto(shape.table, shape.columns).toUtf8() + "; " +
                               d.identityLast(shape.table, shape.identity).toUtf8(),
                           nullptr);
            if (streamed != Copied::Done)
                return streamed == Copied::Again ? again() : streamed;
            if (const auto held = identitiesOfCopy(first, step))
                return *held;
        }
        return explicitIdentities();
    }

    QByteArray sql = "SAVEPOINT " + CopySavepoint + "; ";
    if (insert) {
        sql += d.copyInto(shape.table, shape.columns).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint;
    } else {
        sql += d.copyRowsTable(CopyRowsTable, shape.columns, shape.types).toUtf8() + "; " +
               d.copyIntoRows(CopyRowsTable).toUtf8() + "; " +
               (shape.kind == Kind::Update ? d.copyUpdate(shape.table, CopyRowsTable, shape.set, shape.keys, shape.checks)
                                           : d.copyDelete(shape.table, CopyRowsTable, shape.keys, shape.checks))
                   .toUtf8();
    }
    const Copied streamed = streamRows(sql, nullptr);
    if (streamed != Copied::Done)
        return streamed == Copied::Again ? again() : streamed;
    if (insert) {
        PGresult *none = nullptr;
        if (!pg.resultsUntil(PGRES_COMMAND_OK, &none))
            return again();
        return pg.copied == rows ? Copied::Done : skipped();
    }
    // The COPY's result, then the statement's: every row found as read.
    qint64 touched = -1;
    bool ok = true;
    int results = 0;
    while (PGresult *r = pg.next()) {
        const ExecStatusType status = PQresultStatus(r);
        if (ok && status != PGRES_COMMAND_OK) {
            pg.resultError(r);
            ok = false;
        } else if (ok && ++results == 2) {
            touched = std::strtoll(PQcmdTuples(r), nullptr, 10);
        }
        PQclear(r);
    }
    if (!ok || touched < rows)
        return again();
    if (!pg.run(d.dropRowsTable(CopyRowsTable).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint))
        return failed();
    return Copied::Done;
}

} // namespace db
