#pragma once
// The item model of a grid for Qt's views: one model row per row in view,
// one model column per field (columns, then computed fields). Texts, colours
// and editability come from the grid; edits go through Grid::setText, so
// rules and the itemChanged hook apply.
#include <QAbstractTableModel>
#include <QPointer>

namespace dw {

class Grid;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(Grid *grid, QObject *parent = nullptr);
    Grid *grid() const { return m_grid; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Whether the last setData() went through (false: the grid refused it).
    bool lastEditAccepted() const { return m_lastAccepted; }
    // The grid colours rows itself (colour expressions): the view should not
    // paint its own selection over them.
    bool hasColourExpressions() const { return m_colours; }

private:
    void onReloaded();
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onItemSet(int row, int column);
    void onCurrentRowChanged(int row);

    QPointer<Grid> m_grid;
    bool m_lastAccepted = true;
    bool m_colours = false;
    bool m_positionColours = false;
    int m_current = 0;
};

} // namespace dw
