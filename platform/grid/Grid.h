#pragma once
// The grid engine: the rows of one grid definition (GridDef.h) read from the
// database, edited, filtered, sorted, searched, saved back and exported.
//
// Rows are numbered from 1 in the order shown (the primary buffer); 0 means
// "no row". Rows that the filter hides sit in the filtered buffer and are
// still saved; deleted rows wait in the deleted buffer for the next update().
// Columns are named, or addressed by their index in GridDef::columns (from 0);
// computed fields follow the columns (index columns.size() + k).
//
// Writes by the program (setItem) change the buffer at once and raise no
// itemChanged; typing (setText, used by GridView) converts the text, checks
// the column's rule (a refusal is shown titled messageTitle() and changes
// nothing), asks the itemChanged hook, and only then changes the buffer.
//
// update(tx) writes inside the caller's unit `tx`, as one group of it
// (Transaction::allOrNone): it neither commits nor rolls back; on failure the transaction is as it was before the call, the
// rows keep their statuses, so the save can be tried again, and the refusal
// or database error is kept (kept()) for the caller to show once its unit
// has ended (showKept(), KeptShown below).
//
// No message of the grid waits for the user inside a unit of work: whatever
// the grid would show (a refusal, a database error of retrieve() or
// update()) while a unit is alive on its connection is kept instead, the
// last one, until showKept() shows it.
//
// Printing is not part of the grid: the report engine (platform/report)
// prints a grid with printGrid().
#include "platform/grid/DisplayFormat.h"
#include "platform/grid/Expression.h"
#include "platform/grid/GridDef.h"
#include "platform/grid/GridExport.h"
#include "platform/grid/RowStore.h"
#include "platform/grid/Value.h"

#include "platform/grid/DeclaredSizes.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace db {
struct AheadStatement;
class ReadAhead;
}

namespace dw {

enum class RowStatus : quint8 { NotModified, DataModified, New, NewModified };
enum class Buffer : quint8 { Primary, Filtered, Deleted };

// Where the first `limit` characters of `text` end, counting as the engines
// count (a character beyond the basic plane is one): never between the two
// halves of such a character.
qsizetype characterBoundary(const QString &text, int limit);

// How a message names a row of a buffer ("第3行").
QString rowNameOf(int row, Buffer buffer);

// The title of the grid's own messages (validation refusals); the application
// sets its system title at start-up.
void setMessageTitle(const QString &title);
QString messageTitle();

class GridContext;

// The open editor of a view, so that acceptText() can take its text.
class EditSource {
public:
    virtual ~EditSource() = default;
    // The row (from 1), column and text of an edit not yet accepted.
    virtual bool pendingEdit(int *row, int *column, QString *text) const = 0;
    // The grid took the text (or refused it: accepted false).
    virtual void editFinished(bool accepted) = 0;
    // Closes the open editor without handing its text to the grid.
    virtual void dropEdit() = 0;
};

class Grid : public QObject {
    Q_OBJECT
public:
    explicit Grid(GridDef def, QObject *parent = nullptr);
    ~Grid() override;
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;

    const GridDef &def() const { return m_def; }
    int columnIndex(QStringView name) const; // columns and computed fields; -1 unknown
    int fieldCount() const;                  // columns + computed fields
    QString fieldName(int field) const;

    // ---- database
    void setTransObject(db::Sqlca *sqlca);
    db::Sqlca &sqlca() const;
    const QString &select() const { return m_select; }
    // Replaces the SELECT: a read-only statement whose values are bound
    // placeholders ("?" in `args` order, or ":name" for NamedParams). The
    // arguments are kept for retrieve() without arguments. False (nothing
    // changed) for a statement that writes or holds more than one statement.
    bool setSelect(const QString &sql, const db::Params &args = {});
    bool setSelectNamed(const QString &sql, const db::NamedParams &args);
    // Reads the rows: the number of rows, or -1 after a database error (shown
    // in the database error box, or kept inside a unit; the grid is then
    // empty).
    long retrieve();
    long retrieve(const db::Params &args);
    long retrieveNamed(const db::NamedParams &args);
    // Adds to `ahead` the reads retrieve() makes now: the rows (a SELECT
    // with "?" values or none; one with ":name" values runs alone) and the
    // rows of each drop-down grid that holds none yet. retrieve() itself
    // sends them ahead together (db::ReadAhead).
    void readAhead(db::ReadAhead &ahead);
    // Writes the changes in the unit `tx`: 1 on success, -1 on failure (see
    // above: the failure kept, row, error number and text). A save inside a
    // unit that commits later passes `resetFlags` false and ends with
    // commitChanges(), which resets the marks once the commit held. A new
    // update() forgets what the last one kept.
    int update(db::Transaction &tx, bool accept = true, bool resetFlags = true);
    // The message kept while a unit was alive, the last one: a save's
    // refusal or database error ("数据库错误", "错误号：" code and text, the
    // row), a read's error; empty once shown or when nothing failed.
    const std::optional<platform::Message> &kept() const { return m_kept; }
    // Shows the kept message and forgets it: true when one was shown; false
    // when none is kept, or while a unit is still alive (it stays kept).
    bool showKept(QWidget *parent = nullptr);
    // The first changed value that its column in the update table cannot
    // hold, as a sentence naming the row, the column's heading and the
    // largest value it holds; empty when every one fits.
    QString sizeRefusal() const;
    // The first row the save would write whose value breaks its column's
    // rule, in the order the save names the rows: a new row (also one left
    // as it was added) in each required column and in each ruled column that
    // holds a value, a stored row in its changed cells. `text` names the row, then gives the rule's message.
    // Every such row is checked, however it came into the grid (typed, set
    // by the program, read from a file), and so is each of those values
    // against its column's code list (codeList()).
    struct RuleProblem {
        int row;
        Buffer buffer;
        int column;
        QString text;
    };
    std::optional<RuleProblem> ruleProblem() const;
    // The codes a column offers (a drop-down's list as read, a check box's
    // two values); nullopt for a column without a list, or whose list was
    // not read or holds nothing.
    std::optional<QSet<QString>> codeList(int column) const;
    // PostgreSQL: the changes as statements appended to `out`, which the
    // caller sends in one batch of its unit (with its lock and guards
    // before them and COMMIT after): one set-based UPDATE of each
    // shape of changed rows (the columns set and compared, as update()
    // groups them), each failing unless it finds every row it holds
    // (db::isRowNotFound). False, nothing queued, where the changes
    // need update(): SQLite, new or deleted rows, a column of a type the
    // statements do not carry; sizes are the caller's (sizeRefusal()).
    // The change marks stay; commitQueued() resets them once committed.
    bool queueUpdate(std::vector<db::AheadStatement> &out);
    void resetUpdate();
    void reset(); // no rows, no changes
    // Called on a database error of retrieve/update; return true when the
    // error is handled and the grid should show (or keep) nothing.
    std::function<bool(const db::Sqlca &)> dbError;

    // ---- rows
    int rowCount() const { return int(m_primary.size()); }
    int filteredCount() const { return int(m_filtered.size()); }
    int deletedCount() const { return int(m_deleted.size()); }
    int modifiedCount() const; // new-modified and modified rows, filtered ones too
    // Inserts an empty row before `before` (0: after the last); returns its number.
    int insertRow(int before);
    // Appends `count` new rows after the last in one go, the values of each
    // put in by `fill(i, values)` (one per column, all NULL at first; a value
    // is converted as setItem converts it and one that does not convert is
    // left NULL). The rows count as edited (new-modified); the views are told
    // once (reloaded). Returns the number of the first new row (0: none).
    int appendRows(int count, const std::function<void(int i, std::vector<Value> &values)> &fill);
    // The same with the values given cell by cell: `cell(i, column)` gives
    // row i's value of the column (NULL: none), and is called once for each
    // cell. The columns are filled on several threads at once: `cell` must
    // be safe to call for different cells at the same time.
    int appendColumns(int count, const std::function<Value(int i, int column)> &cell);
    // Moves the row to the deleted buffer (a new row is dropped); 1 or -1.
    int deleteRow(int row);
    RowStatus rowStatus(int row, Buffer buffer = Buffer::Primary) const;
    bool isItemModified(int row, int column, Buffer buffer = Buffer::Primary) const;

    Value item(int row, int column, Buffer buffer = Buffer::Primary) const;
    Value item(int row, QStringView column, Buffer buffer = Buffer::Primary) const;
    // The text a text column of the definition holds in a row of the primary
    // buffer, in place (a null QString for NULL), for reading a whole grid
    // without a copy a cell; null for another column or no such row.
    const QString *storedText(int row, int column) const;
    // Asks the processor for the texts of a row (or of one cell) ahead of a
    // read of the whole grid in row (or column) order: a grid's texts lie
    // wherever the heap put them, and waiting for each in turn costs more
    // than reading it. Rows out of range are ignored.
    void prefetchRow(int row) const;
    void prefetchCell(int row, int column) const;
    // The value as retrieved (or last saved).
    Value originalItem(int row, int column, Buffer buffer = Buffer::Primary) const;
    QString itemText(int row, QStringView column) const; // NULL reads ""
    qint64 itemInteger(int row, QStringView column) const;
    db::Decimal itemDecimal(int row, QStringView column) const;
    // Program writes: converted to the column's type; false when the row or
    // column does not exist or the value does not convert.
    bool setItem(int row, int column, const Value &value, Buffer buffer = Buffer::Primary);
    bool setItem(int row, QStringView column, const Value &value);
    bool setItem(int row, QStringView column, const QVariant &value);

    // The text a cell shows: the drop-down or code-table text of a code, the
    // display format applied.
    QString displayText(int row, int column) const;
    // The text an editor starts with.
    QString editText(int row, int column) const;
    // Summary fields (GridDef::summary), over the rows in view.
    Value summaryValue(QStringView name) const;
    QString summaryText(QStringView name) const; // label + formatted value
    // Replaces the label of the summary field `name` (a field without an
    // expression shows only its label: a text the window writes). The views
    // show it at their next repaint.
    void setSummaryLabel(QStringView name, const QString &text);
    // Colour of a cell from its colour expressions (or the grid's); nullopt: none.
    std::optional<qint64> textColor(int row, int column) const;
    std::optional<qint64> background(int row, int column) const;

    // ---- typing
    // The user typed `text` into a cell: conversion, rule, itemChanged hook;
    // true when the buffer took the value.
    bool setText(int row, int column, const QString &text);
    // Takes the text of the open editor (EditSource): 1, or -1 when refused.
    int acceptText();
    void setEditSource(EditSource *source) { m_editSource = source; }
    // Runs before a typed value reaches the buffer: return 0 to accept, 1 to
    // refuse (the cell keeps the focus), 2 to refuse and let the focus move.
    // Inside the hook the buffer still holds the old value; acceptText() puts
    // the new one in at once.
    std::function<int(int row, const QString &column, const QString &data)> itemChanged;
    // Turning read-only first hands the open editor's text to the grid and
    // closes the editor (a refused text is dropped).
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    bool isProtected(int row, int column) const;
    bool isEditable(int row, int column) const;

    // ---- filter, sort, find
    // 1, or -1 for a bad expression (the filter stays as it was). Empty: no filter.
    int setFilter(const QString &expression);
    const QString &filterText() const { return m_filterText; }
    int filter(); // applies the filter: 1
    // Criteria "col A,col2 D" (a and d accepted); read back as "col A,col2 D".
    int setSort(const QString &criteria);
    const QString &sortText() const { return m_sortText; }
    int sort();
    // The first row from `from` to `to` (backwards when from > to) where the
    // expression is true: its number, 0 when none, -1 for a bad expression.
    int find(const QString &expression, int from, int to) const;

    // ---- focus
    int currentRow() const { return m_current; }
    // Counts the times the rows were dropped (reset, retrieve): a storage row
    // number is only meaningful within one epoch.
    quint64 storeEpoch() const { return m_storeEpoch; }
    int setRow(int row); // 1 or -1
    int scrollToRow(int row);
    int currentColumn() const { return m_currentColumn; }
    int setColumn(int column); // 1 or -1
    int setColumn(QStringView column);

    // ---- drop-down definitions
    // The drop-down's own grid of a DropDownGrid column (created on first use).
    Grid *getChild(QStringView column);

    // ---- import
    // Tab-separated lines from `startLine` (from 1): each line a new row, the
    // cells in column order. The number of rows added, or a negative number
    // (nothing added) when a value does not fit its column.
    int importText(const QString &text, int startLine = 1);
    // A .txt (tab-separated) or .dbf file; as importText.
    int importFile(const QString &path);

    // ---- export (GridExport.h)
    // Asks for a file and a format and writes the rows in view: 1, 0 cancelled, -1 failed.
    int saveAs(QWidget *parent = nullptr) const { return saveGridAs(*this, parent); }
    bool saveAs(const QString &path, SaveFormat format) const { return saveGrid(*this, path, format); }

    // ---- expressions over the grid's columns
    Expression compile(const QString &text) const;
    const Context &context() const;
    // A count that changes with every change of rows or values.
    quint64 version() const { return m_version; }
    // Row numbers (from 1) of the primary buffer to storage rows and back.
    int storageRow(int row, Buffer buffer = Buffer::Primary) const;
    const RowStore &store() const { return m_store; }
    const std::vector<int> &primaryRows() const { return m_primary; }

    // A value converted to a column's type (Decimal rounded to its places);
    // nullopt when it does not convert.
    std::optional<Value> coerce(int column, const Value &value) const;
    // Typed text to a value of the column; nullopt when it does not convert.
    std::optional<Value> fromText(int column, const QString &text) const;
    // setText past the column's typed rule (`id`: the row's storage id).
    bool setTypedText(int row, int column, const QString &text, int id);

signals:
    void reloaded();                 // rows replaced, reordered or refiltered
    void rowInserted(int row);       // a row now stands at `row`
    void rowRemoved(int row);        // the row that stood at `row` left the view
    void itemSet(int row, int column); // a value changed (program or typing)
    void edited(int row, int column);  // a typed value reached the buffer
    void currentRowChanged(int row);
    void currentColumnChanged(int column);
    void scrollRequested(int row);

private:
    friend class GridUpdate;
    friend class GridContext;
    friend class KeptShown;
    // Which columns of a row were changed: up to 64 in the entry itself
    // (no allocation for each row changed or added), more on the heap.
    class ColumnFlags {
    public:
        bool empty() const { return m_size == 0; }
        size_t size() const { return m_size; }
        // n columns, none changed
        void reset(size_t n)
        {
            m_size = n;
            m_bits = 0;
            m_more.assign(n > 64 ? n : 0, false);
        }
        bool operator[](size_t column) const { return m_more.empty() ? (m_bits >> column) & 1 : bool(m_more[column]); }
        void set(size_t column)
        {
            if (m_more.empty())
                m_bits |= quint64(1) << column;
            else
                m_more[column] = true;
        }

    private:
        size_t m_size = 0;
        quint64 m_bits = 0;
        std::vector<bool> m_more;
    };
    struct Change {
        std::vector<Value> original;   // per column; meaningful where modified
        ColumnFlags modified;
    };

    void buildColumns();
    // The sentence refusing `v` in `column` at row `row` of `buffer` when the
    // update table's column cannot hold it; empty when it can.
    QString sizeRefusal(int row, Buffer buffer, int column, const Value &v) const;
    // Reads the update table's declared sizes once; false when not connected.
    bool readDeclaredSizes() const;
    bool load(db::Rows &rows);
    long runRetrieve(bool named);
    std::vector<int> &buffer(Buffer b);
    const std::vector<int> &buffer(Buffer b) const;
    int rowId(int row, Buffer b) const; // -1 when out of range
    void setStored(int id, int column, const Value &v);
    void touch();
    void positionsDirty() { m_positionsValid = false; }
    void refreshPositions() const;
    int positionOf(int id) const;
    bool passesFilter(int id) const;
    void rebuildViews();
    void showRefusal(const QString &text) const;
    // Shows `message`, or keeps it while a unit is alive on the connection.
    void tell(const platform::Message &message) const;
    // The database error box of the connection's last failure, told.
    void tellDbError() const;
    QString lookupText(int column, const Value &v) const;
    void retrieveChildren();
    // The drop-down grids retrieve() reads after the rows: those holding no rows.
    std::vector<Grid *> childrenToRead();
    const Expression *ruleOf(int column) const;
    const Expression *protectOf(int column) const;
    std::optional<qint64> colourOf(int row, int column, bool background) const;
    bool addRows(const std::vector<std::vector<QString>> &lines);

    GridDef m_def;
    NameList m_names; // columns, then computed fields
    db::Sqlca *m_sqlca = nullptr;
    // The declared sizes of the update table's columns, read at first need.
    mutable std::shared_ptr<const QHash<QString, dw::DeclaredSize>> m_declared;
    QString m_select;
    db::Params m_args;
    db::NamedParams m_namedArgs;
    bool m_named = false;

    RowStore m_store;
    std::vector<RowStatus> m_status;           // per storage row
    std::unordered_map<int, Change> m_changes; // storage row -> changed items
    // The numbers read that the cell's value does not give back as they are
    // stored (finer than the column's places, a REAL or a text where a number
    // belongs, a NaN: rows another program wrote), by storage row and column
    // (asStoredKey): a save's guard compares them as stored. A save that
    // writes the cell drops its entry.
    std::unordered_map<quint64, QVariant> m_asStored;
    static quint64 asStoredKey(int id, int column) { return (quint64(quint32(id)) << 32) | quint32(column); }
    // A changed row's shape in a save: the columns it sets, the columns its
    // WHERE compares.
    using UpdateShape = std::pair<std::vector<int>, std::vector<int>>;
    // The set-based UPDATE of each shape queued, made once for the engine it
    // was made for.
    std::map<UpdateShape, QString> m_queuedTexts;
    std::optional<db::Engine> m_queuedTextsEngine;
    std::vector<int> m_order;                  // every live row, in sort order
    std::vector<int> m_primary, m_filtered, m_deleted;
    mutable std::vector<int> m_position;       // storage row -> index in m_primary, or -1
    mutable bool m_positionsValid = false;

    QString m_filterText;
    Expression m_filter;
    QString m_sortText;
    quint64 m_storeEpoch = 0;
    struct SortKey {
        int field;
        bool descending;
    };
    std::vector<SortKey> m_sortKeys;

    int m_current = 0;
    int m_currentColumn = -1;
    bool m_readOnly = false;
    quint64 m_version = 0;

    // compiled per field: rule, protect, text colour, background, computed value
    struct Compiled {
        Expression rule, protect, textColor, background, value;
    };
    std::vector<Compiled> m_compiled;
    std::vector<Expression> m_summaries;
    mutable std::vector<std::pair<quint64, Value>> m_summaryCache;
    Expression m_rowTextColor, m_rowBackground;
    std::vector<DisplayFormat> m_formats; // per field

    std::unique_ptr<GridContext> m_context;
    EditSource *m_editSource = nullptr;
    struct InFlight {
        int row = 0, column = -1;
        Value value;
        QString text;
        bool applied = false;
    };
    std::optional<InFlight> m_inFlight;
    mutable std::optional<platform::Message> m_kept;
    std::map<int, std::unique_ptr<Grid>> m_children; // column -> child
    mutable std::map<int, std::pair<quint64, QHash<QString, QString>>> m_lookups;
};

// The end of a save: commits `tx`, the unit in which the grids' changes were
// written (update(true, false)), and only once the commit has held are their
// change marks gone; after a failed commit they stay, so that the save can be
// tried again. False when the commit stored nothing (the status says why).
// Every save of grid changes ends here, or in commitQueued().
bool commitChanges(db::Transaction &tx, std::initializer_list<Grid *> grids);
// The same for changes queued into a batch (queueUpdate()) with its COMMIT:
// `run` sends the batch (true when it committed); the change marks go once
// it has.
bool commitQueued(const std::function<bool()> &run, std::initializer_list<Grid *> grids);

// Shows, as it goes, what its grids kept while it lived (Grid::showKept();
// what they kept before is forgotten when it is made). Made before the
// db::Transaction of a save, it goes after it: the refusal or error of the
// save is shown once the unit has ended and its locks are gone.
//
//     dw::KeptShown told({&grid});
//     db::Transaction tx(sqlca);
//     … if (grid.update(true, false) != 1) return failed; …
class KeptShown {
public:
    explicit KeptShown(std::initializer_list<Grid *> grids, QWidget *parent = nullptr);
    ~KeptShown();
    KeptShown(const KeptShown &) = delete;
    KeptShown &operator=(const KeptShown &) = delete;

private:
    std::vector<Grid *> m_grids;
    QWidget *m_parent;
};

} // namespace dw
