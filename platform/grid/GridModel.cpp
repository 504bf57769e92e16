/*
 * Presents a Grid to Qt's views as a table and keeps those views in step with it. Texts, colours
 * and editability are read from the grid at each call; the model itself holds a few flags and the
 * last known current row. Model indexes count from 0 and grid rows from 1, so the overrides add
 * one and the slots subtract one, while field numbers are the same on both sides. Edits go through
 * setData() to the grid, and the grid's signals come back to the slots, which turn them into
 * resets, row changes or repaints.
 */
#include "platform/grid/GridModel.h"
#include "platform/grid/Grid.h"
#include "platform/grid/WindowsColour.h"

namespace dw {

// Needs a live grid, since its definition is read at once. The colour flags are worked out here
// only, so a definition changed later would not alter them.
GridModel::GridModel(Grid *grid, QObject *parent) : QAbstractTableModel(parent), m_grid(grid)
{
    const GridDef &d = grid->def();
    // A plain search for the two names in any case. A match inside a longer name counts too, which
    // costs extra repaints but no wrong colours.
    auto dependsOnPosition = [&](const QString &text) {
        return text.contains(QLatin1String("getrow"), Qt::CaseInsensitive) ||
               text.contains(QLatin1String("currentrow"), Qt::CaseInsensitive);
    };
    m_colours = !d.background.isEmpty() || !d.textColor.isEmpty();
    m_positionColours = dependsOnPosition(d.background) || dependsOnPosition(d.textColor);
    for (const auto &c : d.columns) {
        m_colours = m_colours || !c.background.isEmpty() || !c.textColor.isEmpty();
        m_positionColours = m_positionColours || dependsOnPosition(c.background) || dependsOnPosition(c.textColor);
    }
    for (const auto &c : d.computedFields)
        m_positionColours = m_positionColours || dependsOnPosition(c.background) || dependsOnPosition(c.textColor);
    // Taken over now so that the first move of the current row also repaints the row it leaves.
    m_current = grid->currentRow();
    connect(grid, &Grid::reloaded, this, &GridModel::onReloaded);
    connect(grid, &Grid::rowInserted, this, &GridModel::onRowInserted);
    connect(grid, &Grid::rowRemoved, this, &GridModel::onRowRemoved);
    connect(grid, &Grid::itemSet, this, &GridModel::onItemSet);
    connect(grid, &Grid::currentRowChanged, this, &GridModel::onCurrentRowChanged);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() || !m_grid ? 0 : m_grid->rowCount();
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_grid ? 0 : m_grid->fieldCount();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!m_grid || !index.isValid())
        return {};
    const int row = index.row() + 1;
    const int field = index.column();
    const GridDef &d = m_grid->def();
    // Fields past the columns are computed fields: with 5 columns, field 6 is computedFields[1].
    // `column` is null for them.
    const bool isColumn = field < int(d.columns.size());
    const ColumnDef *column = isColumn ? &d.columns[size_t(field)] : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->displayText(row, field);
    case Qt::EditRole:
        return m_grid->editText(row, field);
    case Qt::CheckStateRole:
        if (column && column->edit.kind == EditKind::CheckBox) {
            const Value v = m_grid->item(row, field);
            // NULL and any value other than onValue show as unchecked. For other fields the empty
            // result below keeps the view from drawing a check box.
            return !v.isNull() && v.toString() == column->edit.onValue ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::ForegroundRole:
        if (auto c = m_grid->textColor(row, field))
            return colourFromNumber(*c);
        return {};
    case Qt::BackgroundRole:
        if (auto c = m_grid->background(row, field))
            return colourFromNumber(*c);
        return {};
    case Qt::TextAlignmentRole: {
        Qt::Alignment a = column ? column->alignment : d.computedFields[size_t(field - d.columns.size())].alignment;
        // Without a horizontal alignment of its own, a number goes right, unless codes or a
        // drop-down grid make the cell show a text instead. Computed fields go right whatever they
        // hold.
        if (!(a & Qt::AlignHorizontal_Mask)) {
            const bool number = column ? column->isNumber() && column->edit.codes.empty() &&
                                             column->edit.kind != EditKind::DropDownGrid
                                       : true;
            a |= number ? Qt::AlignRight : Qt::AlignLeft;
        }
        if (!(a & Qt::AlignVertical_Mask))
            a |= Qt::AlignVCenter;
        return int(a);
    }
    case Qt::ToolTipRole:
        return column ? column->tipText : d.computedFields[size_t(field - d.columns.size())].tipText;
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class numbers the vertical headings from 1, which matches the grid's row numbers.
    if (!m_grid || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridDef &d = m_grid->def();
    const bool isColumn = section < int(d.columns.size());
    if (role == Qt::DisplayRole) {
        if (isColumn)
            return d.columns[size_t(section)].headerText;
        if (section < m_grid->fieldCount())
            return d.computedFields[size_t(section - d.columns.size())].headerText;
        return {};
    }
    if (role == Qt::ToolTipRole && isColumn) {
        const ColumnDef &c = d.columns[size_t(section)];
        return c.headerTipText.isEmpty() ? c.tipText : c.headerTipText;
    }
    if (role == Qt::ToolTipRole && section < m_grid->fieldCount())
        return d.computedFields[size_t(section - d.columns.size())].tipText;
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_grid || !index.isValid())
        return f;
    const int row = index.row() + 1;
    const int field = index.column();
    // Must come before the lookup in columns below, which relies on isEditable() refusing computed
    // fields: their numbers lie past the end of that list.
    if (!m_grid->isEditable(row, field))
        return f;
    // Checkable instead of editable: the view toggles the box and opens no text editor.
    if (m_grid->def().columns[size_t(field)].edit.kind == EditKind::CheckBox)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_grid || !index.isValid())
        return false;
    const int row = index.row() + 1;
    const int field = index.column();
    if (field >= int(m_grid->def().columns.size()))
        return false;
    const ColumnDef &c = m_grid->def().columns[size_t(field)];
    QString text;
    if (role == Qt::CheckStateRole) {
        if (c.edit.kind != EditKind::CheckBox)
            return false;
        // The state may arrive as Qt::CheckState or as a plain integer, so both are tried. Only 2
        // (Checked) gives onValue; a partial state (1) gives offValue.
        text = value.value<Qt::CheckState>() == Qt::Checked || value.toInt() == Qt::Checked ? c.edit.onValue
                                                                                              : c.edit.offValue;
    } else if (role == Qt::EditRole) {
        text = value.toString();
    } else {
        return false;
    }
    // dataChanged is not emitted here: onItemSet() does that when the grid reports the new value.
    m_lastAccepted = m_grid->setText(row, field, text);
    return m_lastAccepted;
}

void GridModel::onReloaded()
{
    beginResetModel();
    endResetModel();
    // Read again because the grid may set its current row before this signal and announce it only
    // afterwards, as runRetrieve() does.
    m_current = m_grid ? m_grid->currentRow() : 0;
}

void GridModel::onRowInserted(int row)
{
    // Grid row 3 is model row 2; first and last are the same, as one row comes in at a time.
    beginInsertRows({}, row - 1, row - 1);
    endInsertRows();
    if (m_positionColours && rowCount() > 0) // stripes below the new row change
        emit dataChanged(index(row - 1, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::onRowRemoved(int row)
{
    beginRemoveRows({}, row - 1, row - 1);
    endRemoveRows();
    // The row that followed the removed one now has its index, so the repaint starts there. After
    // removing row 5 of 5, 4 < 4 is false and nothing is left to repaint.
    if (m_positionColours && row - 1 < rowCount())
        emit dataChanged(index(row - 1, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::onItemSet(int row, int)
{
    // Computed fields and colours of the row may follow any of its values.
    if (row >= 1 && row <= rowCount())
        emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1));
}

void GridModel::onCurrentRowChanged(int row)
{
    const int old = m_current;
    // Kept up to date even when no colour depends on it.
    m_current = row;
    if (!m_positionColours)
        return;
    for (int r : {old, row})
        if (r >= 1 && r <= rowCount())
            emit dataChanged(index(r - 1, 0), index(r - 1, columnCount() - 1));
}

} // namespace dw
