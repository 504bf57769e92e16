#pragma once
// A grid on screen: an optional title bar, the rows (a QTableView over a
// GridModel, edit styles as delegates, row colours from the grid's colour
// expressions) and the summary line under them.
//
//   dw::Grid grid(d_gzdw());
//   dw::GridView *dw_1 = new dw::GridView(this);
//   dw_1->setObjectName("dw_1");
//   dw_1->setGrid(&grid);
//   connect(dw_1, &dw::GridView::clicked, this, [](int row, const QString &object) { ... "xm_t" ... });
//
// Clicks report the grid object under the pointer as the windows know it: a
// header as column + "_t" (row 0), a cell as its column name, empty space as
// "". Enter accepts the typed value and moves on like Tab; Up and Down move
// between rows (a refused value keeps the cell). Keys the grid does not use
// go on to the window.
#include "platform/grid/Grid.h"

#include <QPointer>
#include <QTableView>
#include <vector>
#include <QWidget>

class QLabel;

namespace dw {

class GridModel;
class GridDelegate;
class GridFooter;
class GridTable;

class GridView : public QWidget, public EditSource {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);
    ~GridView() override;

    // The grid shown (not owned); its editor becomes this view.
    void setGrid(Grid *grid);
    Grid *grid() const { return m_grid; }
    QTableView *table() const;
    GridModel *model() const { return m_model; }

    // The title bar.
    void setTitle(const QString &title);
    QString title() const;
    void setTitleVisible(bool on);
    // Columns (and computed fields) by name.
    void setColumnVisible(const QString &name, bool visible);
    bool isColumnVisible(const QString &name) const;
    // Moves the column to the place `visualIndex` (from 0) among all fields.
    void moveColumn(const QString &name, int visualIndex);
    void setColumnWidth(const QString &name, int pixels);
    // The width the view needs to show every visible column side by side,
    // with the row numbers, the frame and a vertical scroll bar.
    int columnsWidth() const;
    void setSummaryVisible(const QString &name, bool visible);
    bool isSummaryVisible(const QString &name) const;
    // No typing at all (the grid's ReadOnly).
    void setReadOnly(bool on);
    // The editor open in a cell, if any.
    QWidget *openEditor() const;
    // The text the summary lines show under the column `name`, on one line
    // (from 0) or on all (for tests).
    QString summaryLine(const QString &column, int line = -1) const;
    // Where the summary field `name` is drawn in the summary lines (empty when
    // it is not shown).
    QRect summaryArea(const QString &name) const;
    // The text drawn for the summary field `name`: its own, or, for a figure
    // without a label whose column is scrolled out of view, the column's
    // heading before it.
    QString summaryShown(const QString &name) const;
    // The tip of the summary field drawn at `point` of the summary lines.
    QString summaryTipAt(const QPoint &point) const;
    // The heading drawn over the column `name` and where it is drawn in the
    // header, in header coordinates: a heading over several columns covers
    // them all (empty when the column is not shown).
    QString headingText(const QString &name) const;
    QRect headingRect(const QString &name) const;

    // EditSource
    bool pendingEdit(int *row, int *column, QString *text) const override;
    void editFinished(bool accepted) override;
    void dropEdit() override;

signals:
    void clicked(int row, const QString &object);
    void doubleClicked(int row, const QString &object);
    void rowFocusChanged(int row);

protected:
    void changeEvent(QEvent *e) override;

private:
    friend class GridTable;
    friend class SpanHeader;
    // The columns (logical indexes, in shown order) under the heading that
    // covers `field`, the first one carrying the heading; just `field` when
    // no heading spans it.
    std::vector<int> headingGroup(int field) const;
    void syncCurrent();
    void applyColumns();
    // Sets the columns that fit their rows (only the field `only`, when
    // one is given; only those that fit within the view, when asked) to the
    // widest text they show.
    void fitRows(int only = -1, bool withinViewOnly = false);
    // Widens them for the texts of the row `row` (from 1), as one is
    // inserted or changed.
    void fitRow(int row, int only = -1);
    int cellWidth(const QString &text) const;
    int fitWidth(int field, const QString &text) const; // what a fitting column needs for `text`
    // Widens the columns that fit their rows to the widths m_fitNeeds asks.
    void applyFitWidths();
    QString objectAt(const QModelIndex &index) const;

    QPointer<Grid> m_grid;
    QLabel *m_title = nullptr;
    GridTable *m_table = nullptr;
    GridFooter *m_footer = nullptr;
    GridModel *m_model = nullptr;
    GridDelegate *m_delegate = nullptr;
    bool m_syncing = false;
    std::vector<int> m_ownWidths; // each field's width before it fits its rows
    std::vector<int> m_fitNeeds;  // the widest of its rows' texts, for a field that fits them
};

} // namespace dw
