#pragma once
// The rows a report prints: the rows in view of a grid (GridRows, once the
// grid engine holds them) or plain rows of the caller's own (TableRows).
#include "platform/grid/Expression.h"
#include "platform/grid/Value.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <vector>

namespace rpt {

class RowSource : public dw::Names {
public:
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual dw::Value value(int row, int column) const = 0;
    // Fast path for text columns: the stored text, or nullptr.
    virtual const QString *text(int row, int column) const { return nullptr; }
    // The text the source itself shows for a cell (a grid's code table,
    // drop-down list or display format), used where the report object has no
    // format of its own; nullopt when the source has no such rule.
    virtual std::optional<QString> displayText(int row, int column) const { return std::nullopt; }
    // currentrow() of the expression language: the current row from 1, 0 for none.
    virtual qint64 currentRow() const { return 0; }

    // dw::Names: the column's index, ignoring case; -1 when there is none.
    int column(QStringView name) const override;
};

// Rows held in memory. Values are given as QVariants (converted once) or
// dw::Values.
class TableRows : public RowSource {
public:
    TableRows() = default;
    explicit TableRows(const QStringList &columns);

    void addRow(std::initializer_list<QVariant> values);
    void addRow(const QVariantList &values);
    void addRow(std::vector<dw::Value> values);
    // Replaces one value of a row added before; out of range: nothing.
    void setValue(int row, int column, dw::Value value);
    void reserve(int rows) { m_rows.reserve(size_t(rows)); }
    void setCurrentRow(qint64 row) { m_current = row; }

    int rowCount() const override { return int(m_rows.size()); }
    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int column) const override { return m_columns.value(column); }
    dw::Value value(int row, int column) const override;
    const QString *text(int row, int column) const override;
    qint64 currentRow() const override { return m_current; }
    int column(QStringView name) const override { return m_names.column(name); }

private:
    QStringList m_columns;
    dw::NameList m_names;
    std::vector<std::vector<dw::Value>> m_rows;
    qint64 m_current = 0;
};

} // namespace rpt
