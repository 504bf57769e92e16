// A large bulk write on PostgreSQL, streamed with COPY.
#include "platform/db/pg/PgCopy.h"
#include "platform/db/dialect/PgSql.h"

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
// still to give since it was made or restarted (PgSql::identityProbe(),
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

// One write through COPY, in its named steps: the identity sequence probed
// (or known from an earlier write), the rows streamed, the identities the
// rows took checked against the sequence; an update or delete streamed into
// a temporary table and applied. Each step that cannot go on undoes the
// write (Again: the statements write the rows and name a failing one).
class Bulk::CopyRun {
public:
    CopyRun(Bulk &bulk, const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities);
    Copied write();

private:
    Copied failed();
    Copied again();
    Copied skipped();
    // Sends `sql`, whose COPY … FROM STDIN comes last but for statements
    // after it, and streams the rows in COPY's text form (each after its
    // identity value when `ids` are given), a piece at a time. Again when a
    // row cannot go this way (the statements name it) or the server refuses.
    // `read`: a read before the COPY whose result is wanted (the caller's
    // to clear).
    Copied stream(const QByteArray &sql, const std::vector<qlonglong> *ids, PGresult **read = nullptr);
    // Reads the results up to the COPY's start (and the read before it
    // into `read`); false when the write is to go again.
    bool untilCopyIn(PGresult **read);
    // Appends row `r` (its values read into `row`) to `data`; false when it
    // cannot go through COPY.
    bool appendRow(QByteArray &data, int r, Params &row, const std::vector<qlonglong> *ids);
    // ---- an insert that gives back its identities ----
    Copied withIdentities();
    // The sequence known from an earlier write of this connection: the next
    // value read in the round trip of the COPY.
    Copied byKnownSequence(const IdentitySequence &known);
    // The sequence found by the probe (and kept for the connection under
    // `factKey`).
    Copied byProbedSequence(const QString &factKey);
    // After a COPY that left the identity to the sequence's default, from
    // `first` by `step`: the rows' identities, when every value in between
    // went to them (Done, the savepoint's release held back for the unit's
    // next statement); nullopt when values went to another session
    // meanwhile and the rows are undone, to go with values taken beforehand.
    std::optional<Copied> checkIdentities(qlonglong first, qlonglong step);
    // The rows with the next values of the sequence, taken beforehand in
    // one statement (the sequence found once, not for every value).
    Copied explicitIdentities();
    // ---- any other write ----
    Copied withoutIdentities();

    Sqlca &m_sqlca;
    PgCopy &pg;
    const PgSql sql;
    const Shape &shape;
    const int rows;
    const RowValues &values;
    std::vector<QVariant> *identities;
    const bool insert;
    const int width;
    bool savepoint = false;
    // Per column of an insert: the text of a cell left to its default (\N
    // where the column has none); null where the default is no constant.
    std::vector<const QByteArray *> byDefault;
};

Bulk::Copied Bulk::copy(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    return CopyRun(*this, shape, rows, values, identities).write();
}

Bulk::CopyRun::CopyRun(Bulk &bulk, const Shape &shape, int rows, const RowValues &values,
                       std::vector<QVariant> *identities)
    : m_sqlca(bulk.m_sqlca), pg(*bulk.m_copy), shape(shape), rows(rows), values(values), identities(identities),
      insert(shape.kind == Kind::Insert), width(int(shape.columns.size())), byDefault(size_t(width), nullptr)
{
    static const QByteArray null = QByteArrayLiteral("\\N");
    if (!insert)
        return;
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

Bulk::Copied Bulk::CopyRun::write()
{
    pg.code.clear();
    pg.text.clear();
    m_sqlca.boundWait();
    if (insert && identities && !shape.identity.isEmpty())
        return withIdentities();
    return withoutIdentities();
}

Bulk::Copied Bulk::CopyRun::failed()
{
    m_sqlca.fail(pg.code, pg.text);
    return Copied::Failed;
}

// Undone: the statements write the rows again (and name a failing one),
// unless a wait for another client ran out: the write ends with it.
Bulk::Copied Bulk::CopyRun::again()
{
    while (PGresult *r = pg.next())
        PQclear(r);
    const bool busy = !pg.code.isEmpty() && errorKind(Engine::Postgres, pg.code) == ErrorKind::Busy;
    const QString code = pg.code, text = pg.text;
    if (savepoint && !pg.run("ROLLBACK TO SAVEPOINT " + CopySavepoint + "; RELEASE SAVEPOINT " + CopySavepoint))
        return failed();
    if (busy) {
        pg.code = code;
        pg.text = text;
        return failed();
    }
    return Copied::Again;
}

// An insert that stored fewer rows than it was given (a trigger skipped
// some): the write fails, and with it the caller's unit.
Bulk::Copied Bulk::CopyRun::skipped()
{
    while (PGresult *r = pg.next())
        PQclear(r);
    m_sqlca.fail(QStringLiteral("-3"), skippedText());
    return Copied::Failed;
}

// ---------------------------------------------------------------- stream

Bulk::Copied Bulk::CopyRun::stream(const QByteArray &sql, const std::vector<qlonglong> *ids, PGresult **read)
{
    pg.copied = -1;
    if (!pg.send(sql))
        return failed();
    savepoint = true;
    if (!untilCopyIn(read))
        return Copied::Again;
    QByteArray data;
    data.reserve(CopyPiece + 64 * 1024);
    Params row;
    for (int r = 0; r < rows; ++r) {
        if (!appendRow(data, r, row, ids))
            return pg.end("abandoned") ? Copied::Again : failed();
        if (data.size() >= CopyPiece && !pg.put(data))
            return failed();
    }
    if (!pg.put(data) || !pg.end(nullptr))
        return failed();
    return Copied::Done;
}

bool Bulk::CopyRun::untilCopyIn(PGresult **read)
{
    // (The unit's commands held back go ahead of it, its opening's
    // settings read among them.)
    while (read) {
        if (!pg.resultsUntil(PGRES_TUPLES_OK, read) || !*read)
            return false;
        if (PQnfields(*read) == 1 && std::strcmp(PQfname(*read, 0), NextValueColumn) == 0)
            break;
        PQclear(*read);
        *read = nullptr;
    }
    PGresult *copyIn = nullptr;
    if (!pg.resultsUntil(PGRES_COPY_IN, &copyIn) || !copyIn)
        return false;
    PQclear(copyIn);
    return true;
}

bool Bulk::CopyRun::appendRow(QByteArray &data, int r, Params &row, const std::vector<qlonglong> *ids)
{
    row.clear();
    values(r, row);
    if (row.size() != width)
        return false; // the statements name the row
    if (ids) {
        data += QByteArray::number((*ids)[size_t(r)]);
        data += '\t';
    }
    for (int c = 0; c < width; ++c) {
        if (c)
            data += '\t';
        const QVariant &v = row[c];
        if (insert && !v.isValid()) {
            if (!byDefault[size_t(c)])
                return false; // a default the server has to work out
            data += *byDefault[size_t(c)];
        } else if (v.typeId() == QMetaType::QString) {
            // A text as bindValue() gives it (blanks at its end dropped,
            // as ValueCodec::bindText does), without a copy of the value.
            const QString &text = *static_cast<const QString *>(v.constData());
            if (nullValue(v))
                data += "\\N";
            else if (!appendCopyText(data, ValueCodec::storedText(text), pg.encoder))
                return false; // a text with NUL: the statements refuse it
        } else if (!appendCopyValue(data, m_sqlca.bindValue(v), pg.encoder)) {
            return false;
        }
    }
    data += '\n';
    return true;
}

// ---------------------------------------------------------------- identities

// Identity values in row order, every value of the sequence going to a row
// (none skipped, as on SQLite). First the sequence's own default: the COPY
// leaves the column to it, as a COPY by hand does, and the value the
// sequence gives next, read before without taking it, and its last value
// after tell whether every value in between went to these rows (none to
// another session meanwhile); the rows, written in their order, then hold
// them in that order. Otherwise (another session took values, a default
// that is not the sequence's, a sequence that has given no value since it
// was set) the rows go with the values taken beforehand in one statement.
//
// The sequence, its step and whether the column takes its values by
// default are the schema's: the probe finds them once a connection, and
// later writes read the next value in the round trip of their COPY.
Bulk::Copied Bulk::CopyRun::withIdentities()
{
    const QString factKey = QStringLiteral("bulk identity:%1.%2").arg(shape.table, shape.identity);
    const auto known = std::static_pointer_cast<const IdentitySequence>(m_sqlca.schemaFact(factKey));
    if (known && known->byDefault)
        return byKnownSequence(*known);
    return byProbedSequence(factKey);
}

Bulk::Copied Bulk::CopyRun::byKnownSequence(const IdentitySequence &known)
{
    const qlonglong step = known.step;
    PGresult *next = nullptr;
    const Copied streamed = stream("SAVEPOINT " + CopySavepoint + "; " + identityNext(known.sequence, step) + "; " +
                                       sql.copyInto(shape.table, shape.columns).toUtf8() + "; " +
                                       sql.identityLast(shape.table, shape.identity).toUtf8(),
                                   nullptr, &next);
    const bool byDefaultIds = next && PQntuples(next) == 1 && !PQgetisnull(next, 0, 0);
    const qlonglong first = byDefaultIds ? std::strtoll(PQgetvalue(next, 0, 0), nullptr, 10) : 0;
    PQclear(next);
    if (streamed != Copied::Done)
        return streamed == Copied::Again ? again() : streamed;
    if (byDefaultIds) {
        if (const auto held = checkIdentities(first, step))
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

Bulk::Copied Bulk::CopyRun::byProbedSequence(const QString &factKey)
{
    if (!pg.send("SAVEPOINT " + CopySavepoint + "; " + sql.identityProbe(shape.table, shape.identity).toUtf8()))
        return failed();
    savepoint = true;
    PGresult *r = nullptr;
    if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r)
        return again();
    qlonglong first = 0, step = 0;
    bool byDefaultIds = false;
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
        if (!pg.send(sql.identityUntaken(QString::fromUtf8(untaken)).toUtf8()))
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
        const Copied streamed = stream(sql.copyInto(shape.table, shape.columns).toUtf8() + "; " +
                                           sql.identityLast(shape.table, shape.identity).toUtf8(),
                                       nullptr);
        if (streamed != Copied::Done)
            return streamed == Copied::Again ? again() : streamed;
        if (const auto held = checkIdentities(first, step))
            return *held;
    }
    return explicitIdentities();
}

std::optional<Bulk::Copied> Bulk::CopyRun::checkIdentities(qlonglong first, qlonglong step)
{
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
}

Bulk::Copied Bulk::CopyRun::explicitIdentities()
{
    PGresult *r = nullptr;
    if (!pg.send(sql.identityValues(shape.table, shape.identity, rows).toUtf8()))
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
        stream(sql.copyInto(shape.table, columns).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint, &ids);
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
}

// ---------------------------------------------------------------- other writes

Bulk::Copied Bulk::CopyRun::withoutIdentities()
{
    QByteArray text = "SAVEPOINT " + CopySavepoint + "; ";
    if (insert) {
        text += sql.copyInto(shape.table, shape.columns).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint;
    } else {
        text += sql.copyRowsTable(CopyRowsTable, shape.columns, shape.types).toUtf8() + "; " +
                sql.copyIntoRows(CopyRowsTable).toUtf8() + "; " +
                (shape.kind == Kind::Update ? sql.copyUpdate(shape.table, CopyRowsTable, shape.set, shape.keys, shape.checks)
                                            : sql.copyDelete(shape.table, CopyRowsTable, shape.keys, shape.checks))
                    .toUtf8();
    }
    const Copied streamed = stream(text, nullptr);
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
    if (!pg.run(sql.dropRowsTable(CopyRowsTable).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint))
        return failed();
    return Copied::Done;
}

} // namespace db
