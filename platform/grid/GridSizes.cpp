// The declared sizes of the update table's columns, checked where a value
// is typed and again before a save, so that a value the column cannot hold
// is refused alike on both engines (PostgreSQL would refuse it with its
// bare error, SQLite would store it).
#include "platform/grid/Grid.h"

namespace dw {

QString rowNameOf(int row, Buffer buffer)
{
    return buffer == Buffer::Filtered ? QStringLiteral("筛选隐藏的第%1行").arg(row) : QStringLiteral("第%1行").arg(row);
}

namespace {

QString headingOf(const ColumnDef &c)
{
    QString h = c.headerText;
    h.remove(u'\n');
    h = h.trimmed();
    return h.isEmpty() ? c.name : h;
}

// Characters as the database counts them (one for a character beyond the
// basic plane), blanks at the end left out as they are when stored.
int charactersOf(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    int n = 0;
    for (qsizetype i = 0; i < end; ++i)
        if (!text[i].isLowSurrogate())
            ++n;
    return n;
}

// The numbers a column declared `d` holds: below 10^(precision - scale) in
// size at `scale` places, or a whole number of 32 bits; any number where
// neither is declared.
struct NumberBounds {
    explicit NumberBounds(const DeclaredSize &d)
    {
        if (d.precision > 0 && d.precision > d.scale && d.precision - d.scale <= 14) {
            exact = true;
            places = std::min(d.scale, int(db::Decimal::Places));
            qint64 whole = 1;
            for (int i = 0; i < d.precision - d.scale; ++i)
                whole *= 10;
            limit = db::Decimal(whole);
        }
        int32 = !exact && d.int32;
    }
    bool fits(const Value &v) const
    {
        if (!exact && !int32)
            return true;
        const auto x = v.exactDecimal();
        if (!x)
            return false;
        if (exact) {
            const db::Decimal r = x->rounded(places);
            return r < limit && r > -limit;
        }
        const db::Decimal r = x->rounded(0);
        return r <= Top && r >= Bottom;
    }
    // The largest number the column holds.
    db::Decimal largest() const
    {
        if (!exact)
            return Top;
        qint64 step = db::Decimal::One;
        for (int i = 0; i < places; ++i)
            step /= 10;
        return limit - db::Decimal::fromRaw(step);
    }
    bool exact = false, int32 = false;
    int places = 0;
    db::Decimal limit;
    static constexpr db::Decimal Top = db::Decimal::fromRaw(qint64(std::numeric_limits<qint32>::max()) * db::Decimal::One);
    static constexpr db::Decimal Bottom = db::Decimal::fromRaw(qint64(std::numeric_limits<qint32>::min()) * db::Decimal::One);
};

// The refusal of `v` in `c`, whose update column is declared `d` (empty
// when it fits); the place is named only when it is refused. `bounds`: the
// column's NumberBounds.
QString refusalOf(const DeclaredSize &d, const NumberBounds &bounds, const ColumnDef &c, int row, Buffer buffer,
                  const Value &v)
{
    auto where = [&] { return QStringLiteral("%1“%2”").arg(rowNameOf(row, buffer), headingOf(c)); };
    if (d.length > 0 && v.isString()) {
        const QString &text = v.stringRef();
        if (text.size() > d.length && charactersOf(text) > d.length)
            return QStringLiteral("%1最多只能有%2个字符，请修改后再保存！").arg(where()).arg(d.length);
        return {};
    }
    if (!v.isNumber() || bounds.fits(v))
        return {};
    return QStringLiteral("%1的数值超出范围，最大只能是%2！").arg(where(), bounds.largest().toString(bounds.exact ? bounds.places : 0));
}

} // namespace

bool Grid::readDeclaredSizes() const
{
    if (!m_declared) {
        db::Sqlca &s = sqlca();
        if (!s.isConnected())
            return false;
        // Read once a connection (they change only with the schema).
        using Sizes = QHash<QString, DeclaredSize>;
        const QString key = QStringLiteral("declared sizes:") + m_def.update.table.toLower();
        if (auto kept = s.schemaFact(key)) {
            m_declared = std::static_pointer_cast<const Sizes>(kept);
        } else {
            auto read = std::make_shared<const Sizes>(declaredSizes(s, m_def.update.table));
            if (s.sqlcode >= 0 && !read->isEmpty())
                s.keepSchemaFact(key, read);
            m_declared = std::move(read);
        }
    }
    return true;
}

QString Grid::sizeRefusal(int row, Buffer buffer, int column, const Value &v) const
{
    if (v.isNull() || m_def.update.table.isEmpty() || column < 0 || column >= int(m_def.columns.size()))
        return {};
    const ColumnDef &c = m_def.columns[size_t(column)];
    if (!c.isUpdatable || !readDeclaredSizes())
        return {};
    const auto found = m_declared->constFind(c.updateName().toLower());
    if (found == m_declared->cend())
        return {};
    return refusalOf(*found, NumberBounds(*found), c, row, buffer, v);
}

QString Grid::sizeRefusal() const
{
    if (m_def.update.table.isEmpty())
        return {};
    // The rows saved, in the order the save names them.
    struct Saved {
        Buffer buffer;
        int row, id;
        bool changedOnly; // a stored row: only its changed cells
    };
    std::vector<Saved> saved;
    for (Buffer b : {Buffer::Primary, Buffer::Filtered}) {
        const std::vector<int> &ids = b == Buffer::Primary ? m_primary : m_filtered;
        for (size_t i = 0; i < ids.size(); ++i) {
            const RowStatus status = m_status[size_t(ids[i])];
            if (status == RowStatus::DataModified || status == RowStatus::NewModified)
                saved.push_back({b, int(i) + 1, ids[i], status == RowStatus::DataModified});
        }
    }
    if (saved.empty() || !readDeclaredSizes())
        return {};
    // Column by column (each column's size looked up once, its cells read
    // where they are stored); the refusal is that of the first cell in row
    // order, as a user reads the rows.
    size_t firstRow = saved.size();
    QString refusal;
    for (size_t c = 0; c < m_def.columns.size(); ++c) {
        const ColumnDef &def = m_def.columns[c];
        const auto found = def.isUpdatable ? m_declared->constFind(def.updateName().toLower()) : m_declared->cend();
        if (found == m_declared->cend())
            continue;
        const DeclaredSize &d = *found;
        const bool texts = m_store.type(int(c)) == ColumnType::String;
        if (texts && d.length <= 0)
            continue; // no other check reads a text
        const NumberBounds bounds(d);
        if (!texts && !bounds.exact && !bounds.int32)
            continue; // every number fits
        for (size_t k = 0; k < firstRow; ++k) {
            const Saved &row = saved[k];
            if (row.changedOnly && !isItemModified(row.row, int(c), row.buffer))
                continue;
            if (texts) {
                const QString &text = m_store.text(row.id, int(c));
                if (text.size() <= d.length) // fits, however its characters count
                    continue;
            }
            const Value v = m_store.get(row.id, int(c));
            if (v.isNull())
                continue;
            if (QString refused = refusalOf(d, bounds, def, row.row, row.buffer, v); !refused.isEmpty()) {
                firstRow = k;
                refusal = std::move(refused);
                break;
            }
        }
    }
    return refusal;
}

} // namespace dw
