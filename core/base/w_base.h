#pragma once
// The working-window base: a grid `dw_1` and six record buttons under it,
// `cb_1` add, `cb_3` delete, `cb_4` refresh, `cb_5` print, `cb_2` save and
// `cb_6` close; the unsaved-changes flag `x_g` with the save button that goes
// with it; the menu of the user's role; Enter and Down move the focus on, Up
// back; a question before a window with unsaved changes closes; a click on a
// column header sorts by that column and turns the order round.
//
// A working window derives from w_base, declares its grid, and extends the
// events it needs. w_base handles each event first, to its end, and then
// calls the extension:
//
//   class w_dwlx : public core::w_base {
//   public:
//       w_dwlx() {
//           setWindowTitle("单位类型");
//           setDataObject(d_dwlx());          // the grid's definition
//           cb_5->setVisible(false);          // inherited controls can change
//       }
//   protected:
//       void open() override { grid()->retrieve(); }
//       void cb_2_clicked() override { if (x_g() == 0) refreshUnitList(); } // after the save
//       int dw_1_itemchanged(int row, const QString &column, const QString &data) override {
//           return column == "dwlxdm" && data.isEmpty() ? 1 : 0;   // 1 refuses the value
//       }
//   };
//
// Code that raises a button's event directly (as another handler of the
// window may) emits the button's signal: `emit cb_2->clicked();` runs the
// save synchronously, `cb_2->click()` presses the button (posted).
//
// Sheets open in the frame's MDI area; a window can also stand alone.
#include "core/AppState.h"
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridView.h"

#include <QWidget>
#include <memory>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace core {

class uo_picbutton;

class w_base : public QWidget {
    Q_OBJECT
public:
    explicit w_base(QWidget *parent = nullptr);
    ~w_base() override;

    dw::GridView *dw_1;
    uo_picbutton *cb_1; // add
    uo_picbutton *cb_2; // save
    uo_picbutton *cb_3; // delete
    uo_picbutton *cb_4; // refresh
    uo_picbutton *cb_5; // print
    uo_picbutton *cb_6; // close

    // The grid of dw_1: its definition, bound to the application's connection.
    // A new definition replaces the grid (its rows and changes go).
    void setDataObject(dw::GridDef definition, db::Sqlca *sqlca = nullptr);
    dw::Grid *grid() const { return m_grid.get(); }

    // 1: the grid holds changes that are not saved; any other value: none.
    int x_g() const { return m_x_g; }
    // Sets the flag; 1 enables the save button and 0 disables it.
    void set_x_g(int value);

    // The layouts a descendant may add its own controls to: the window's
    // column (grid, then the button row) and the button row.
    QVBoxLayout *windowLayout() const { return m_layout; }
    QHBoxLayout *buttonRow() const { return m_buttons; }
    // The button row out of the window's column, for a descendant that lays
    // its buttons out itself: moved into `layout`, which owns it from then
    // on, or removed, its buttons left to the window outside any layout (and
    // buttonRow() null from then on).
    void moveButtonRow(QBoxLayout *layout, int stretch = 0);
    void removeButtonRow();

    // The close guard: 0 lets the window close, 1 keeps it open.
    int closequery();

protected:
    // ---- extensions, each called after w_base's own handling of the event
    // The window opened; the menu of the role is chosen already.
    virtual void open() {}
    // A row was added and is current.
    virtual void cb_1_clicked() {}
    // The save ran: x_g() is 0 when it succeeded, 1 when it failed (or there
    // was nothing to save).
    virtual void cb_2_clicked() {}
    // The current row was deleted (or there was none).
    virtual void cb_3_clicked() {}
    // The refresh ran: `ancestorResult` 0 (re-read) or 1 (the user kept his
    // changes); x_g() tells the same.
    virtual void cb_4_clicked(int ancestorResult) {}
    // The grid was printed.
    virtual void cb_5_clicked() {}
    // A typed value is about to reach the grid (x_g() is 1 already): 0
    // accepts it, 1 refuses it and keeps the cell, 2 refuses and lets the
    // focus move.
    virtual int dw_1_itemchanged(int row, const QString &column, const QString &data) { return 0; }
    // The window's write: one whole user action (see WriteOutcome.h), the
    // pending edit accepted already. Done resets the grid's change marks,
    // says "保存成功!" and sets x_g() to 0; anything else is shown through
    // showWriteFailure() and leaves x_g() at 1. The default writes dw_1's
    // changes in one transaction; a window with checks to read under a lock
    // writes through its own write function.
    virtual WriteOutcome writeChanges();
    // A click on the grid (after the header sort): row 0 for a header;
    // `object` the column, or column + "_t" for its header.
    virtual void dw_1_clicked(int row, const QString &object) {}

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    db::Sqlca &connection() const;
    void onOpen();
    void onAdd();
    void onSave();
    void onDelete();
    void onRefresh();
    void onPrint();
    void onClose();
    int onItemChanged(int row, const QString &column, const QString &data);
    void onGridClicked(int row, const QString &object);

    std::unique_ptr<dw::Grid> m_grid;
    QVBoxLayout *m_layout;
    QHBoxLayout *m_buttons;
    int m_x_g = 0;
    bool m_opened = false;
};

// A grid of a window besides dw_1 sorts by a click on a column header as
// dw_1 does.
void sortByHeaderClicks(dw::GridView *view);

} // namespace core

using core::w_base;
