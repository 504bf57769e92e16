// Reading rows: the SELECT, its arguments, and typed loading.
#include "platform/grid/Grid.h"

#include "platform/Progress.h"
#include "platform/db/SentValues.h"
#include "platform/db/ReadAhead.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cstdlib>
#include <numeric>

namespace dw {

namespace {

// One statement only: no ";" outside quotes but a trailing one.
bool singleStatement(const QString &sql)
{
    bool quoted = false;
    QChar quote;
    qsizetype last = sql.size();
    while (last > 0 && (sql[last - 1].isSpace() || sql[last - 1] == u';'))
        --last;
    for (qsizetype i = 0; i < last; ++i) {
        const QChar c = sql[i];
        if (quoted) {
            if (c == quote)
                quoted = false;
        } else if (c == u'\'' || c == u'"') {
            quoted = true;
            quote = c;
        } else if (c == u';') {
            return false;
        } else if (c == u'-' && i + 1 < last && sql[i + 1] == u'-') {
            return false; // no comments: they could hide the statement's end
        }
    }
    return !quoted;
}

// The ":name" placeholders in order of appearance, and whether "?" occurs;
// quoted text is skipped.
QStringList placeholders(const QString &sql, bool *positional)
{
    QStringList names;
    *positional = false;
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == u'?')
            *positional = true;
        if (c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_') &&
            (i == 0 || sql[i - 1] != u':')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            if (!names.contains(name))
                names << name;
            i = j - 1;
        }
    }
    return names;
}

} // namespace

bool Grid::setSelect(const QString &sql, const db::Params &args)
{
    if (!db::Sqlca::isReadOnly(sql) || !singleStatement(sql))
        return false;
    m_select = sql;
    m_args = args;
    m_namedArgs.clear();
    m_named = false;
    return true;
}

bool Grid::setSelectNamed(const QString &sql, const db::NamedParams &args)
{
    if (!db::Sqlca::isReadOnly(sql) || !singleStatement(sql))
        return false;
    m_select = sql;
    m_namedArgs = args;
    m_args.clear();
    m_named = true;
    return true;
}

long Grid::retrieve()
{
    if (m_named)
        return runRetrieve(true);
    bool positional = false;
    const QStringList found = placeholders(m_select, &positional);
    if (!positional && !found.isEmpty()) {
        // Values in order for ":name" placeholders: the definition's argument
        // order, or the order in which the names first appear.
        const QStringList order = m_def.arguments.isEmpty() ? found : m_def.arguments;
        db::NamedParams named;
        for (qsizetype i = 0; i < order.size(); ++i)
            named.push_back({order[i], i < m_args.size() ? m_args[i] : QVariant()});
        m_namedArgs = named;
        return runRetrieve(true);
    }
    return runRetrieve(false);
}

long Grid::retrieve(const db::Params &args)
{
    m_args = args;
    m_named = false;
    return retrieve();
}

long Grid::retrieveNamed(const db::NamedParams &args)
{
    m_namedArgs = args;
    m_named = true;
    return runRetrieve(true);
}

void Grid::readAhead(db::ReadAhead &ahead)
{
    bool positional = false;
    if (!m_named && (placeholders(m_select, &positional).isEmpty() || positional))
        ahead.add(m_select, m_args);
    for (Grid *child : childrenToRead())
        child->readAhead(ahead);
}

long Grid::runRetrieve(bool named)
{
    // A large register takes seconds to read: the pointer shows the wait.
    platform::BusyCursor busy;
    db::Sqlca &s = sqlca();
    // The rows and the drop-downs' rows read after them go together, where
    // the engine sends reads so (held for the execs below until the end).
    std::optional<db::ReadAhead> ahead;
    if (!s.inTransaction()) {
        ahead.emplace(s);
        if (!named)
            readAhead(*ahead);
        ahead->send();
    }
    reset();
    db::Rows rows = named ? s.execNamed(m_select, m_namedArgs) : s.exec(m_select, m_args);
    bool ok = rows.ok();
    if (ok && rows.columnCount() < int(m_def.columns.size())) {
        s.sqlcode = -1;
        s.sqldbcode = QStringLiteral("-1");
        s.sqlerrtext = QStringLiteral("%1：查询结果有 %2 列，定义有 %3 列")
                           .arg(m_def.name)
                           .arg(rows.columnCount())
                           .arg(m_def.columns.size());
        ok = false;
    }
    if (ok)
        ok = load(rows);
    if (!ok) {
        reset();
        busy.release();
        if (!dbError || !dbError(s))
            tellDbError();
        emit reloaded();
        return -1;
    }
    m_order.resize(size_t(m_store.rowCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    m_status.assign(size_t(m_store.rowCount()), RowStatus::NotModified);
    rebuildViews();
    if (!m_def.sort.isEmpty() && !m_sortKeys.empty())
        sort();
    retrieveChildren();
    touch();
    m_current = m_primary.empty() ? 0 : 1;
    emit reloaded();
    emit currentRowChanged(m_current);
    return long(m_primary.size());
}

namespace {
// True when the value a number cell holds, bound as the save binds it, does
// not compare equal with `stored`, the value the database gave: the guard
// must then compare with `stored` itself. `typed` is the cell's value
// (nullopt: the cell was left empty), in the units the save binds (on
// SQLite a decimal with places as its count of ten-thousandths); `number`
// is `stored` as Decimal::fromVariant() reads it.
bool storedDiffers(const QVariant &stored, const std::optional<db::Decimal> &typed,
                   const std::optional<db::Decimal> &number, const db::ValueCodec &codec)
{
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return !typed || *typed != db::Decimal::fromInteger(stored.toLongLong());
    case QMetaType::QString:
        if (codec.typesByValue()) // a text where the column stores numbers
            return true;
        break;
    default: // a REAL, or anything else the driver gives
        return true;
    }
    return !number || !typed || *number != *typed;
}
} // namespace

bool Grid::load(db::Rows &rows)
{
    const db::ValueCodec &codec = sqlca().values();
    const int n = int(m_def.columns.size());
    QSqlQuery *q = rows.query();
    if (q && q->driver() && q->size() > 0)
        m_store.reserve(q->size());
    // On PostgreSQL texts, whole numbers and decimals are read from the text
    // the server sent, as the driver would read them, without a QVariant a
    // value; any other column goes through the driver.
    const std::optional<db::SentValues> sent =
        q && !codec.decimalsScaled() ? std::optional<db::SentValues>(std::in_place, *q) : std::nullopt;
    std::vector<bool> direct(size_t(n), false);
    if (sent && sent->usable()) {
        using Form = db::SentValues::Form;
        for (int c = 0; c < n; ++c) {
            const Form f = sent->form(c);
            const ColumnType t = m_def.columns[size_t(c)].type;
            direct[size_t(c)] = (t == ColumnType::String && f == Form::Text)
                                || (t == ColumnType::Long && f == Form::Integer)
                                || (t == ColumnType::Decimal && f == Form::Numeric);
        }
    }
    // A text the row above had in the same column (codes, mostly) is shared
    // with it, not decoded again.
    std::vector<std::pair<QByteArrayView, QString>> lastText(m_def.columns.size());
    while (rows.next()) {
        const int id = m_store.appendRow();
        const int at = sent ? q->at() : -1;
        for (int c = 0; c < n; ++c) {
            if (direct[size_t(c)]) {
                if (sent->isNull(at, c))
                    continue;
                const QByteArrayView text = sent->text(at, c);
                switch (m_def.columns[size_t(c)].type) {
                case ColumnType::String: {
                    auto &[bytes, last] = lastText[size_t(c)];
                    if (bytes.data() == nullptr || bytes != text) {
                        bytes = text;
                        last = QString::fromUtf8(text);
                    }
                    m_store.setText(id, c, QString(last));
                    break;
                }
                case ColumnType::Long:
                    m_store.setInt(id, c, std::strtoll(text.data(), nullptr, 10));
                    break;
                default: {
                    const QLatin1StringView latin(text.data(), text.size());
                    const std::optional<db::Decimal> number = db::Decimal::parse(latin);
                    const std::optional<db::Decimal> bound =
                        number ? std::optional(number->rounded(m_def.columns[size_t(c)].places)) : std::nullopt;
                    // What storedDiffers() tells of the driver's text.
                    if (number)
                        m_store.setInt(id, c, bound->raw());
                    if (!number || *number != *bound)
                        m_asStored.emplace(asStoredKey(id, c), QVariant(QString(latin)));
                    break;
                }
                }
                continue;
            }
            const QVariant v = rows.value(c);
            if (v.isNull())
                continue;
            const ColumnDef &col = m_def.columns[size_t(c)];
            switch (col.type) {
            case ColumnType::String:
                m_store.setText(id, c, v.toString());
                break;
            case ColumnType::Long:
                // A whole number the driver gives as one is stored as read.
                if (v.typeId() == QMetaType::Int) {
                    m_store.setInt(id, c, *static_cast<const int *>(v.constData()));
                    break;
                }
                if (v.typeId() == QMetaType::LongLong) {
                    m_store.setInt(id, c, *static_cast<const qlonglong *>(v.constData()));
                    break;
                }
                m_store.setInt(id, c, v.toLongLong());
                if (storedDiffers(v, db::Decimal::fromInteger(v.toLongLong()), db::Decimal::fromVariant(v), codec))
                    m_asStored.emplace(asStoredKey(id, c), v);
                break;
            case ColumnType::Decimal: {
                // The number as the driver gives it, read once: where decimals
                // are not scaled it is the value the cell is made of.
                const std::optional<db::Decimal> number = db::Decimal::fromVariant(v);
                std::optional<db::Decimal> d;
                if (col.places > 0)
                    d = codec.decimalsScaled() ? codec.readDecimal(v) : number;
                else if (number)
                    d = number->rounded(0);
                if (d)
                    m_store.setInt(id, c, d->rounded(col.places).raw());
                std::optional<db::Decimal> bound;
                if (d)
                    bound = codec.decimalsScaled() && col.places > 0 ? db::Decimal::fromInteger(d->rounded(col.places).raw())
                                                     : d->rounded(col.places);
                if (storedDiffers(v, bound, number, codec))
                    m_asStored.emplace(asStoredKey(id, c), v);
                break;
            }
            case ColumnType::Real:
                m_store.setReal(id, c, v.toDouble());
                break;
            case ColumnType::Date: {
                const QDate d = codec.readDate(v);
                if (d.isValid())
                    m_store.setInt(id, c, Value::toMsecs(d));
                break;
            }
            case ColumnType::DateTime: {
                const QDateTime dt = codec.readDateTime(v);
                if (dt.isValid())
                    m_store.setInt(id, c, Value::toMsecs(dt));
                break;
            }
            }
        }
    }
    if (q && q->lastError().isValid()) {
        db::Sqlca &s = sqlca();
        s.sqlcode = -1;
        s.sqldbcode = q->lastError().nativeErrorCode();
        s.sqlerrtext = q->lastError().databaseText();
        return false;
    }
    return true;
}

void Grid::reset()
{
    ++m_storeEpoch;
    m_store.clear();
    m_status.clear();
    m_changes.clear();
    m_asStored.clear();
    m_order.clear();
    m_primary.clear();
    m_filtered.clear();
    m_deleted.clear();
    positionsDirty();
    touch();
    const bool hadRow = m_current != 0;
    m_current = 0;
    emit reloaded();
    if (hadRow)
        emit currentRowChanged(0);
}

void Grid::resetUpdate()
{
    // What the save wrote is stored as the cells hold it now.
    if (!m_asStored.empty())
        for (const auto &[id, change] : m_changes)
            for (size_t c = 0; c < change.modified.size(); ++c)
                if (change.modified[c])
                    m_asStored.erase(asStoredKey(id, int(c)));
    m_deleted.clear();
    m_changes.clear();
    for (auto &s : m_status)
        if (s != RowStatus::New)
            s = RowStatus::NotModified;
    touch();
}

} // namespace dw
