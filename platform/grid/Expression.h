#pragma once
// The expression language of the grid engine and the report engine: filters,
// find conditions, protect and colour expressions, validation rules, computed
// fields and footer aggregates.
//
// Usage: compile once, evaluate many times.
//
//   dw::NameList names({"xh", "xm", "xbdm"});          // column 0, 1, 2
//   dw::Expression e = dw::Expression::compile("xm like '%张%' and xbdm='1'", names);
//   if (!e.isValid()) qWarning() << e.error();
//   struct Rows : dw::Context {                         // the caller's data
//       dw::Value value(int column, int row) const override { ... }
//       std::span<const int> rows(const dw::Scope &, int) const override { ... } // for sum(), count()
//   } ctx;
//   bool keep = e.test(ctx, row);                      // filter: true only when the result is true
//   dw::Value v = e.evaluate(ctx, row);                // computed field
//
// Language: numbers (12, 1.5; a whole number beyond 64 bits or a number
// with a point beyond the range of decimals is refused), texts in single or double quotes with "~" as
// escape (~' ~" ~~ ~n ~t ~r; quote() writes them), column names, parentheses;
// = <> != < <= > >=, [not] like (with % and _; "like p escape '!'" takes a
// character after "!" as itself), [not] in (a, b, ...), and, or,
// not, + - * /, unary -; "+" joins texts when either side is a text.
// Arithmetic (and every number function) gives NULL where it has no result:
// a text that does not read as a number, division by zero, a result beyond
// its kind's range. Only the conversions integer, long, int, dec, real and
// number read a text that is no number as 0. Nesting deeper than 256 levels, or a tree deeper than
// 1024, is refused at compile time. NULL
// follows three-valued logic: a comparison with NULL is neither true nor
// false, "not" of it neither, "x or true" is true, "x and false" false; a
// filter keeps only rows where the condition is true. Names of columns,
// functions and keywords are not case sensitive.
//
// Functions: if(c,a,b) isnull(x) mod(a,b) abs(x) sign(x) round(x,n)
// truncate(x,n) ceiling(x) integer(x) long(x) int(x) dec(x) real(x) number(x)
// string(x[,format]) mid(s,start[,n]) left(s,n) right(s,n) len(s) trim(s)
// lefttrim(s) righttrim(s) ltrim rtrim upper(s) lower(s) pos(s,t[,start])
// replace(s,start,n,t) fill(s,n) space(n) isnumber(s) isdate(s) date(x)
// datetime(x) year(d) month(d) day(d) today() now() rgb(r,g,b)
// getrow() currentrow() gettext(); aggregates sum count avg max min with an
// optional scope: sum(x for all), count(xh for group 1), sum(x for page);
// without a scope the caller decides (Scope::Default). The caller adds
// functions of its own (page(), pageCount(), get_xzbj() ...) through a
// FunctionSet, per compile or for the whole application (FunctionSet::global()).
//
// A malformed expression, an unknown column or function, or a wrong number of
// arguments makes compile() return an invalid expression with error() set.
#include "platform/grid/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dw {

// Where an aggregate runs.
struct Scope {
    enum Kind : quint8 { Default, All, Group, Page };
    Kind kind = Default;
    int group = 0; // the group level for Group, from 1
    friend bool operator==(const Scope &, const Scope &) = default;
};

// The column names an expression may use, resolved once at compile time.
class Names {
public:
    virtual ~Names() = default;
    // The index of the column, or -1 when there is no such column.
    virtual int column(QStringView name) const = 0;
};

// Names in order: the first is column 0.
class NameList : public Names {
public:
    NameList() = default;
    explicit NameList(const QStringList &names);
    int column(QStringView name) const override;
    void append(const QString &name);

private:
    QHash<QString, int> m_index; // lower-case name -> index
};

// What an expression reads while it is evaluated for one row. `row` is the
// caller's own row handle, passed through unchanged.
class Context {
public:
    virtual ~Context() = default;
    virtual Value value(int column, int row) const = 0;
    // Optional fast path: the stored text of a text column (a null QString for
    // NULL), or nullptr when the column holds no text or the caller has none.
    virtual const QString *text(int column, int row) const { return nullptr; }
    // The rows an aggregate of `scope` runs over, seen from `row`.
    virtual std::span<const int> rows(const Scope &scope, int row) const { return {}; }
    // getrow(): the number of the row as shown, from 1.
    virtual qint64 rowNumber(int row) const { return row + 1; }
    // currentrow(): the number of the current row, 0 when there is none.
    virtual qint64 currentRow() const { return 0; }
    // gettext(): the text being validated.
    virtual QString editText() const { return {}; }
};

using FunctionBody = std::function<Value(const Context &ctx, int row, std::span<const Value> args)>;

struct Function {
    int minArgs = 0;
    int maxArgs = 0;
    FunctionBody body;
};

// Functions that callers add to the language.
class FunctionSet {
public:
    void add(const QString &name, int minArgs, int maxArgs, FunctionBody body);
    void remove(const QString &name);
    const Function *find(QStringView name) const;
    // Functions of the whole application (the row colours, for instance).
    static FunctionSet &global();

private:
    QHash<QString, Function> m_functions; // lower-case names
};

namespace detail {
struct Node;
}

class Expression {
public:
    Expression();
    // Looks up names in `extra` first, then the built-in functions, then
    // FunctionSet::global(). The sets must outlive the expression.
    static Expression compile(const QString &text, const Names &names, const FunctionSet *extra = nullptr);

    bool isValid() const;
    const QString &text() const;
    const QString &error() const; // empty when valid

    // NULL for an invalid expression.
    Value evaluate(const Context &ctx, int row) const;
    // True only when the result is the boolean true (or a nonzero number).
    bool test(const Context &ctx, int row) const;

    bool hasAggregates() const;
    // Uses getrow() or currentrow(): the value depends on where the row stands.
    bool dependsOnPosition() const;
    // The columns the expression reads, without repeats.
    const std::vector<int> &columns() const;

    struct Data;

private:
    std::shared_ptr<const Data> m_d;
};

// A text as a literal of the language: the text between single quotes, with
// "~" and "'" escaped, so that no typed text can change an expression.
QString quote(QStringView text);

// Compares two values as the language's "<" / "=" do; nullopt when either is
// NULL. Negative, zero or positive.
std::optional<int> compareValues(const Value &a, const Value &b);

} // namespace dw
