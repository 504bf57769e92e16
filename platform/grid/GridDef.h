#pragma once
// A grid definition (the d_* objects): plain data that a window declares in a
// few lines and hands to a dw::Grid.
//
//   dw::GridDef d;
//   d.name = "d_gzdw";
//   d.select = "SELECT gzdwdm, gzdwmc, dwlxdm, ms FROM t_gzdw ORDER BY dwlxdm, gzdwdm";
//   d.columns = {
//       dw::text("gzdwdm", 9).header("学校(单位)代码").key().updatable()
//           .validation("len(trim(gettext()))=9", "请输入9位的学校（单位）代码！"),
//       dw::text("gzdwmc", 50).header("学校(单位)名称").updatable(),
//       dw::text("dwlxdm", 1).header("单位类型").dropDown(d_dwlx_lb(), "dwlxdm", "dwlx").updatable(),
//       dw::text("ms", 1).header("代扣个人所得税").checkBox("1", "0", "代扣").updatable(),
//   };
//   d.summary = {dw::summary("n", "count(gzdwmc for all)").under("gzdwmc").label("学校(单位)数: ")};
//   d.update = {"t_gzdw", dw::WhereMode::KeyAndUpdatable};
//
// Columns map onto the SELECT's result columns by position. The header object
// of column c is named c + "_t". Expressions (rules, protect, colours,
// computed fields) use the expression language of Expression.h; a rule reads
// the typed value through gettext() or the column's own name.
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dw {

enum class ColumnType : quint8 { String, Long, Decimal, Real, Date, DateTime };

enum class EditKind : quint8 {
    Edit,         // a text box (limit, letter case)
    Mask,         // a text box with an edit mask
    DropDownList, // a list of code/text pairs: shows the text, stores the code
    DropDownGrid, // the rows of another definition: shows displayColumn, stores dataColumn
    CheckBox,     // stores onValue / offValue
};

enum class LetterCase : quint8 { Any, Upper, Lower };

struct CodeEntry {
    QString text; // shown
    QString code; // stored
};

struct GridDef;

struct EditStyle {
    EditKind kind = EditKind::Edit;
    bool readOnly = false; // shown, never typed into (tab order 0)
    int limit = 0;         // most characters typed; 0: no limit of its own
    LetterCase letterCase = LetterCase::Any;
    QString mask;                      // Mask: "####-####-####-####-###", "yyyy-mm-dd", "##0.#0%"
    std::vector<CodeEntry> codes;      // DropDownList; with another kind: the code table the cell shows
    std::shared_ptr<const GridDef> child; // DropDownGrid
    QString dataColumn, displayColumn;    // DropDownGrid
    QString onValue = QStringLiteral("1"), offValue = QStringLiteral("0"), label; // CheckBox
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::String;
    int size = 0;   // characters of a text column (0: unlimited)
    int places = 0; // decimal places of a Decimal column
    QString headerText; // the text of the header object name + "_t"
    QString tipText;       // tip of the column's cells (and header, when headerTipText is empty)
    QString headerTipText; // tip of the column's header
    int width = 0;  // shown width in pixels; 0: from the header and the size
    // On screen, one heading drawn over this column and the next columns
    // (spanColumns in all, in shown order) in place of their own header
    // texts, which prints and exports keep.
    QString spanHeading;
    int spanColumns = 1;
    qint64 headingColor = -1; // text colour of the heading (Windows colour number); -1: the header's
    // The widest text the column shows, in the cells' font, where its size and
    // display format say less ("9,999,999.00" under "###,##0.00").
    QString widestText;
    // On screen, the column widens to the widest text its rows show (never
    // narrower than its own width): names read through a drop-down or a code
    // table, longer than the column's size in characters. Within the view:
    // only into the room the other columns leave in the view, so that they
    // stay in sight (the entry columns beside a name).
    enum class Fit : quint8 { None, Rows, RowsWithinView };
    Fit fit = Fit::None;
    // On screen, the column is only as wide as its header and the widest text
    // its rows show need, its own width at most: the room short or empty
    // values (a remark) leave goes to the columns that fit within the view.
    bool narrowsToRows = false;
    Qt::Alignment alignment = {}; // none: numbers right, the rest left
    EditStyle edit;
    QString format;                // display format, DisplayFormat.h
    QString rule, ruleMessage;     // validation rule and its message
    // A new row is saved only with a value here that meets the rule (an
    // empty cell included); see Grid::ruleProblem().
    bool isRequired = false;
    // The drop-down shows a scope of codes (the operator's own) that the
    // window's save checks with its own sentence and under its lock: the
    // grid's code-list check leaves the column to it.
    bool codesCheckedBySave = false;
    // Makes a typed text the value the column takes, before its limit and
    // rule (full-width digits as their ASCII ones, say); nullopt refuses the
    // text, and `refusal` says why (shown with "！").
    std::function<std::optional<QString>(const QString &text, QString *refusal)> typedRule;
    QString protect;               // expression: true protects the cell of that row
    QString textColor, background; // colour expressions (Windows colour numbers)
    bool isVisible = true;
    bool isKey = false;
    bool isUpdatable = false;
    bool isIdentity = false; // filled by the database on insert and read back
    QString dbName;          // the column of the update table, when it differs

    // ---- chained settings
    ColumnDef &header(const QString &text) { headerText = text; return *this; }
    ColumnDef &tip(const QString &text) { tipText = text; return *this; }
    ColumnDef &headerTip(const QString &text) { headerTipText = text; return *this; }
    ColumnDef &widthPx(int px) { width = px; return *this; }
    ColumnDef &headingOver(int columns, const QString &text, qint64 color = -1)
    {
        spanColumns = columns;
        spanHeading = text;
        headingColor = color;
        return *this;
    }
    ColumnDef &holds(const QString &widest) { widestText = widest; return *this; }
    ColumnDef &fitRows() { fit = Fit::Rows; return *this; }
    ColumnDef &fitRowsWithinView() { fit = Fit::RowsWithinView; return *this; }
    ColumnDef &narrowToRows() { narrowsToRows = true; return *this; }
    ColumnDef &align(Qt::Alignment a) { alignment = a; return *this; }
    ColumnDef &displayFormat(const QString &f) { format = f; return *this; }
    ColumnDef &limit(int n) { edit.limit = n; return *this; }
    ColumnDef &upper() { edit.letterCase = LetterCase::Upper; return *this; }
    ColumnDef &lower() { edit.letterCase = LetterCase::Lower; return *this; }
    ColumnDef &editMask(const QString &m) { edit.kind = EditKind::Mask; edit.mask = m; return *this; }
    ColumnDef &codeTable(std::vector<CodeEntry> codes) { edit.codes = std::move(codes); return *this; }
    ColumnDef &dropDownList(std::vector<CodeEntry> codes)
    {
        edit.kind = EditKind::DropDownList;
        edit.codes = std::move(codes);
        return *this;
    }
    ColumnDef &dropDown(std::shared_ptr<const GridDef> child, const QString &dataColumn, const QString &displayColumn)
    {
        edit.kind = EditKind::DropDownGrid;
        edit.child = std::move(child);
        edit.dataColumn = dataColumn;
        edit.displayColumn = displayColumn;
        return *this;
    }
    ColumnDef &checkBox(const QString &on = QStringLiteral("1"), const QString &off = QStringLiteral("0"),
                        const QString &label = {})
    {
        edit.kind = EditKind::CheckBox;
        edit.onValue = on;
        edit.offValue = off;
        edit.label = label;
        return *this;
    }
    ColumnDef &readOnly(bool on = true) { edit.readOnly = on; return *this; }
    ColumnDef &validation(const QString &expr, const QString &message)
    {
        rule = expr;
        ruleMessage = message;
        return *this;
    }
    // Required on a new row; a column without a rule of its own takes "not
    // empty" with `message`.
    ColumnDef &codesChecked() { codesCheckedBySave = true; return *this; }
    ColumnDef &required(const QString &message = {})
    {
        isRequired = true;
        if (rule.isEmpty()) {
            rule = QStringLiteral("len(trim(gettext()))>0");
            ruleMessage = message;
        }
        return *this;
    }
    ColumnDef &takesTyped(std::function<std::optional<QString>(const QString &, QString *)> rule)
    {
        typedRule = std::move(rule);
        return *this;
    }
    ColumnDef &protectWhen(const QString &expr) { protect = expr; return *this; }
    ColumnDef &colors(const QString &text, const QString &back = {})
    {
        textColor = text;
        background = back;
        return *this;
    }
    ColumnDef &hidden() { isVisible = false; return *this; }
    ColumnDef &key() { isKey = true; return *this; }
    ColumnDef &updatable() { isUpdatable = true; return *this; }
    ColumnDef &identity() { isIdentity = true; return *this; }
    ColumnDef &tableColumn(const QString &n) { dbName = n; return *this; }

    QString updateName() const { return dbName.isEmpty() ? name : dbName; }
    bool isNumber() const { return type == ColumnType::Long || type == ColumnType::Decimal || type == ColumnType::Real; }
};

// Column declarations: text("xm", 16), number("xh"), decimal("lwf", 2) ...
ColumnDef text(const QString &name, int size = 0);
ColumnDef number(const QString &name); // whole numbers (long)
ColumnDef decimal(const QString &name, int places);
ColumnDef real(const QString &name);
ColumnDef date(const QString &name);
ColumnDef dateTime(const QString &name);

// A computed field of the detail rows, shown like a column ("hj = rs_l + rs_n").
struct ComputedDef {
    QString name;
    QString expression;
    QString headerText;
    QString tipText; // tip of the field's cells and header
    QString format;
    QString textColor, background;
    int width = 0;
    Qt::Alignment alignment = {};
    bool isVisible = true;
    // One heading over this field and the next ones, as ColumnDef::headingOver.
    QString spanHeading;
    int spanColumns = 1;
    qint64 headingColor = -1;

    ComputedDef &header(const QString &t) { headerText = t; return *this; }
    ComputedDef &headingOver(int columns, const QString &text, qint64 color = -1)
    {
        spanColumns = columns;
        spanHeading = text;
        headingColor = color;
        return *this;
    }
    ComputedDef &tip(const QString &t) { tipText = t; return *this; }
    ComputedDef &displayFormat(const QString &f) { format = f; return *this; }
    ComputedDef &colors(const QString &text, const QString &back = {})
    {
        textColor = text;
        background = back;
        return *this;
    }
    ComputedDef &widthPx(int px) { width = px; return *this; }
    ComputedDef &hidden() { isVisible = false; return *this; }
};

ComputedDef computed(const QString &name, const QString &expression);

// A field of the summary lines under the rows: a label and an aggregate such as
// "count(xh for all)" or "sum(if(xbdm='1',1,0) for all)"; either may be empty.
struct SummaryDef {
    QString name;
    QString expression;
    QString format;
    QString column; // the column it stands under; empty: the first visible column
    QString labelText;
    qint64 color = -1; // text colour (Windows colour number); -1: the grid's
    bool isVisible = true;
    int line = 0; // the summary line it stands on, from 0
    QString tipText; // shown while the mouse rests on it

    SummaryDef &under(const QString &c) { column = c; return *this; }
    SummaryDef &tip(const QString &t) { tipText = t; return *this; }
    SummaryDef &onLine(int l) { line = l; return *this; }
    SummaryDef &label(const QString &t) { labelText = t; return *this; }
    SummaryDef &displayFormat(const QString &f) { format = f; return *this; }
    SummaryDef &textColor(qint64 c) { color = c; return *this; }
    SummaryDef &hidden() { isVisible = false; return *this; }
};

SummaryDef summary(const QString &name, const QString &expression);

// How UPDATE and DELETE find their row.
enum class WhereMode : quint8 {
    Key,              // the key columns
    KeyAndUpdatable,  // the key columns and the retrieved values of every updatable column
    KeyAndModified,   // the key columns and the retrieved values of the columns being changed
};

struct UpdateDef {
    QString table; // empty: nothing is written through the grid
    WhereMode where = WhereMode::KeyAndUpdatable;
};

struct GridDef {
    QString name;
    QString title;        // the caption of the grid's title bar
    QString select;       // with "?" or ":name" placeholders only
    QStringList arguments; // names of the ":name" placeholders, in retrieve() order
    std::vector<ColumnDef> columns;
    std::vector<ComputedDef> computedFields;
    std::vector<SummaryDef> summary;
    bool summaryRule = false;        // a rule over the summary lines
    std::vector<QStringList> groups; // group N (from 1) breaks where these columns change
    QString textColor, background;   // colour expressions of cells without their own
    QString sort;                    // initial sort criteria: "xm A,xh D"
    QString filter;                  // initial filter
    // An export (GridExport.h) writes the columns shown, with their
    // captions, and leaves out the hidden ones (the keys and codes a list
    // works with); otherwise it writes every column.
    bool exportsShownColumns = false;
    UpdateDef update;

    int columnIndex(QStringView name) const; // -1 when there is none
    const ColumnDef *column(QStringView name) const;
};

} // namespace dw
