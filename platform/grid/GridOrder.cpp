// Filter, sort and find over the grid's rows.
#include "platform/grid/Grid.h"
#include "platform/grid/GridContext.h"

#include <algorithm>
#include <cmath>

namespace dw {

// `id` is the row's number in the store, not its position in view. Without a filter the expression
// is not valid and every row passes.
bool Grid::passesFilter(int id) const
{
    return !m_filter.isValid() || m_filter.test(*m_context, id);
}

// Splits m_order into the rows in view and the filtered ones, both keeping its order. The current
// row is followed by its id: if it was row 4 and two rows before it drop out, it becomes row 2. If
// it drops out itself, row 1 becomes current, or 0 when no row is left. Callers emit reloaded()
// afterwards.
void Grid::rebuildViews()
{
    const int currentId = rowId(m_current, Buffer::Primary);
    m_primary.clear();
    m_filtered.clear();
    m_primary.reserve(m_order.size());
    positionsDirty();
    for (int id : m_order) {
        if (passesFilter(id))
            m_primary.push_back(id);
        else
            m_filtered.push_back(id);
    }
    // Marked a second time because a position worked out during the loop would rest on a
    // half-filled m_primary.
    positionsDirty();
    touch();
    int current = 0;
    // A row not in view has position -1, so the sum is 0 and the fallback below applies.
    if (currentId >= 0)
        current = positionOf(currentId) + 1;
    if (current == 0 && !m_primary.empty())
        current = 1;
    if (current != m_current) {
        m_current = current;
        emit currentRowChanged(m_current);
    }
}

// Only stores the filter; filter() applies it. Blank text removes it, and an expression that does
// not compile gives -1 and leaves the earlier one in force.
int Grid::setFilter(const QString &expression)
{
    if (expression.trimmed().isEmpty()) {
        m_filter = Expression();
        m_filterText.clear();
        return 1;
    }
    Expression e = compile(expression);
    if (!e.isValid())
        return -1;
    m_filter = e;
    m_filterText = expression;
    return 1;
}

int Grid::filter()
{
    rebuildViews();
    emit reloaded();
    return 1;
}

// Takes items such as "code, qty desc", with ascending as the default, and keeps them as text in
// the form "code A,qty D". The keys are gathered aside first, so -1 for a bad item leaves the
// earlier sort whole. Blank criteria clear the keys. Rows move only when sort() runs.
int Grid::setSort(const QString &criteria)
{
    std::vector<SortKey> keys;
    QStringList parts;
    for (const QString &item : criteria.split(u',', Qt::SkipEmptyParts)) {
        const QStringList words = item.simplified().split(u' ');
        if (words.isEmpty() || words[0].isEmpty())
            continue;
        if (words.size() > 2)
            return -1;
        const int field = columnIndex(words[0]);
        if (field < 0)
            return -1;
        bool descending = false;
        if (words.size() == 2) {
            const QString d = words[1].toUpper();
            if (d == QLatin1String("D") || d == QLatin1String("DESC"))
                descending = true;
            else if (d != QLatin1String("A") && d != QLatin1String("ASC"))
                return -1;
        }
        keys.push_back({field, descending});
        parts << fieldName(field) + (descending ? QStringLiteral(" D") : QStringLiteral(" A"));
    }
    m_sortKeys = std::move(keys);
    m_sortText = parts.join(u',');
    return 1;
}

// Sorts m_order, so filtered rows are put in order too and come back in their right place when the
// filter changes. Without keys nothing moves and no signal is sent.
int Grid::sort()
{
    if (m_sortKeys.empty())
        return 1;
    const int columns = int(m_def.columns.size());
    // Computed keys are worked out once per row.
    std::vector<std::vector<Value>> computedKeys(m_sortKeys.size());
    for (size_t k = 0; k < m_sortKeys.size(); ++k) {
        if (m_sortKeys[k].field < columns)
            continue;
        auto &values = computedKeys[k];
        // Indexed by row id, not by position, hence the size of the whole store.
        values.resize(size_t(m_store.rowCount()));
        for (int id : m_order)
            values[size_t(id)] = m_context->value(m_sortKeys[k].field, id);
    }
    auto compareKey = [&](size_t k, int a, int b) -> int {
        const int f = m_sortKeys[k].field;
        if (f >= columns) {
            const Value &x = computedKeys[k][size_t(a)], &y = computedKeys[k][size_t(b)];
            // NULL ranks lowest: with only x NULL this gives 0 - 1 = -1, with both NULL 0.
            if (x.isNull() || y.isNull())
                return int(!x.isNull()) - int(!y.isNull());
            // Values that cannot be compared count as equal, leaving the next key to decide.
            return compareValues(x, y).value_or(0);
        }
        switch (m_store.type(f)) {
        case ColumnType::String: {
            const QString &x = m_store.text(a, f), &y = m_store.text(b, f);
            if (x.isNull() || y.isNull())
                return int(!x.isNull()) - int(!y.isNull());
            // Compares by character code, not by language rules: "B" comes before "a".
            return x.compare(y);
        }
        case ColumnType::Real: {
            const double x = m_store.reals(f)[size_t(a)], y = m_store.reals(f)[size_t(b)];
            // NaN stands for NULL here. It must be caught first, as it would seem equal to every
            // number and leave the sort without a consistent order.
            if (std::isnan(x) || std::isnan(y))
                return int(!std::isnan(x)) - int(!std::isnan(y));
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        default: {
            // Decimals are held as raw counts in their column's places and dates as milliseconds,
            // so comparing the integers orders them rightly.
            const qint64 x = m_store.ints(f)[size_t(a)], y = m_store.ints(f)[size_t(b)];
            return x < y ? -1 : (x > y ? 1 : 0); // NULL is the smallest value
        }
        }
    };
    const size_t n = m_sortKeys.size();
    // Rows equal in every key give false in both directions, as the sort requires; stable_sort
    // then keeps their earlier order.
    auto before = [&](int a, int b) {
        for (size_t k = 0; k < n; ++k) {
            const int c = compareKey(k, a, b);
            if (c != 0)
                return m_sortKeys[k].descending ? c > 0 : c < 0;
        }
        return false;
    };
    // Rows read in the order asked for (the select's ORDER BY) stay as they
    // are after one pass, without the sort's n log n comparisons.
    if (!std::is_sorted(m_order.begin(), m_order.end(), before))
        std::stable_sort(m_order.begin(), m_order.end(), before);
    rebuildViews();
    emit reloaded();
    return 1;
}

// Looks through the rows in view and returns the first match, 0 for none, or -1 when the
// expression does not compile. When `from` is greater than `to` it searches upwards. Both ends are
// cut to the rows there are: with 10 rows, 8 to 99 tries 8, 9, 10, and 99 to 8 tries 10, 9, 8.
int Grid::find(const QString &expression, int from, int to) const
{
    const Expression e = compile(expression);
    if (!e.isValid())
        return -1;
    const int n = rowCount();
    if (n == 0)
        return 0;
    if (from <= to) {
        for (int r = std::max(from, 1); r <= std::min(to, n); ++r)
            if (e.test(*m_context, m_primary[size_t(r - 1)]))
                return r;
    } else {
        for (int r = std::min(from, n); r >= std::max(to, 1); --r)
            if (e.test(*m_context, m_primary[size_t(r - 1)]))
                return r;
    }
    return 0;
}

} // namespace dw
