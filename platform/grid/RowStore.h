#pragma once
// The grid's row data, column by column: texts as QString, whole numbers,
// decimals (raw ten-thousandths) and date-times (naive milliseconds) as 64-bit
// integers, reals as doubles. NULL is a null QString, the smallest 64-bit
// integer, or NaN. Rows are numbered from 0 in the order they were added and
// never move; the grid's buffers hold these numbers.
#include "platform/grid/GridDef.h"
#include "platform/grid/Value.h"

#include <QString>
#include <limits>
#include <vector>

namespace dw {

class RowStore {
public:
    static constexpr qint64 NullInt = std::numeric_limits<qint64>::min();

    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void setColumns(const std::vector<ColumnType> &types);
    void clear();
    void reserve(int rows);
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rows; }
    int appendRow(); // all NULL
    // Rows added column by column: each column grown to `rows` rows (NULL),
    // on any thread, a column at a time; then the count set once all are.
    void growColumn(int column, int rows);
    void setRowCount(int rows) { m_rows = rows; }

    ColumnType type(int column) const { return m_columns[size_t(column)].type; }
    Value get(int row, int column) const;
    // `value` must already have the column's type (see Grid::coerce), or be NULL.
    void set(int row, int column, const Value &value);
    bool isNull(int row, int column) const;
    // The stored text of a text column (a null QString for NULL).
    const QString &text(int row, int column) const { return m_columns[size_t(column)].texts[size_t(row)]; }

    // Direct storage for sorting and bulk reads.
    const std::vector<QString> &texts(int column) const { return m_columns[size_t(column)].texts; }
    const std::vector<qint64> &ints(int column) const { return m_columns[size_t(column)].ints; }
    const std::vector<double> &reals(int column) const { return m_columns[size_t(column)].reals; }
    // Fast writes for loading: values of the column's kind.
    void setText(int row, int column, QString &&s) { m_columns[size_t(column)].texts[size_t(row)] = std::move(s); }
    void setInt(int row, int column, qint64 v) { m_columns[size_t(column)].ints[size_t(row)] = v; }
    void setReal(int row, int column, double v) { m_columns[size_t(column)].reals[size_t(row)] = v; }

    // Bytes held, texts included (an estimate of the heap they use).
    size_t memoryBytes() const;

private:
    struct Column {
        ColumnType type = ColumnType::String;
        std::vector<QString> texts;
        std::vector<qint64> ints;
        std::vector<double> reals;
    };
    std::vector<Column> m_columns;
    int m_rows = 0;
};

} // namespace dw
