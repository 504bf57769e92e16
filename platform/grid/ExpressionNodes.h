#pragma once
// Inside the expression language: the compiled tree. Only Expression*.cpp
// include this.
#include "platform/grid/Expression.h"
#include "platform/grid/LikePattern.h"

#include <memory>
#include <vector>

namespace dw {

// Three-valued truth.
enum class Tri : quint8 { False, True, Unknown };

inline Tri truth(const Value &v)
{
    switch (v.type()) {
    case Type::Null:
        return Tri::Unknown;
    case Type::Bool:
    case Type::Integer:
    case Type::Decimal:
    case Type::Real:
        return v.toBool() ? Tri::True : Tri::False;
    default:
        return Tri::False;
    }
}

inline Value fromTri(Tri t)
{
    return t == Tri::Unknown ? Value() : Value::boolean(t == Tri::True);
}

namespace detail {

struct Node {
    virtual ~Node() = default;
    virtual Value eval(const Context &ctx, int row) const = 0;
    virtual Tri test(const Context &ctx, int row) const { return truth(eval(ctx, row)); }
};

using NodePtr = std::unique_ptr<Node>;

struct Const : Node {
    explicit Const(Value v) : value(std::move(v)) {}
    Value eval(const Context &, int) const override { return value; }
    Value value;
};

struct Column : Node {
    explicit Column(int c) : column(c) {}
    Value eval(const Context &ctx, int row) const override { return ctx.value(column, row); }
    int column;
};

enum class CmpOp : quint8 { Eq, Ne, Lt, Le, Gt, Ge };

struct Compare : Node {
    Compare(CmpOp o, NodePtr l, NodePtr r);
    Value eval(const Context &ctx, int row) const override { return fromTri(test(ctx, row)); }
    Tri test(const Context &ctx, int row) const override;
    CmpOp op;
    NodePtr left, right;
    // Fast path: a column compared with a constant text.
    int textColumn = -1;
    QString textConst;
};

struct Logic : Node {
    enum Kind : quint8 { And, Or } kind;
    Logic(Kind k, NodePtr l, NodePtr r) : kind(k), left(std::move(l)), right(std::move(r)) {}
    Value eval(const Context &ctx, int row) const override { return fromTri(test(ctx, row)); }
    Tri test(const Context &ctx, int row) const override;
    NodePtr left, right;
};

struct Not : Node {
    explicit Not(NodePtr o) : operand(std::move(o)) {}
    Value eval(const Context &ctx, int row) const override { return fromTri(test(ctx, row)); }
    Tri test(const Context &ctx, int row) const override;
    NodePtr operand;
};

struct Like : Node {
    Like(NodePtr s, NodePtr p, bool negate, QChar escape = QChar());
    Value eval(const Context &ctx, int row) const override { return fromTri(test(ctx, row)); }
    Tri test(const Context &ctx, int row) const override;
    NodePtr subject, pattern;
    bool negate;
    QChar escape; // none when null
    bool constPattern = false;
    LikePattern compiled;
    int textColumn = -1;
};

struct In : Node {
    In(NodePtr s, std::vector<NodePtr> l, bool n) : subject(std::move(s)), list(std::move(l)), negate(n) {}
    Value eval(const Context &ctx, int row) const override { return fromTri(test(ctx, row)); }
    Tri test(const Context &ctx, int row) const override;
    NodePtr subject;
    std::vector<NodePtr> list;
    bool negate;
};

struct Arith : Node {
    enum Op : quint8 { Add, Sub, Mul, Div, Pow } op;
    Arith(Op o, NodePtr l, NodePtr r) : op(o), left(std::move(l)), right(std::move(r)) {}
    Value eval(const Context &ctx, int row) const override;
    NodePtr left, right;
};

struct Negate : Node {
    explicit Negate(NodePtr o) : operand(std::move(o)) {}
    Value eval(const Context &ctx, int row) const override;
    NodePtr operand;
};

struct If : Node {
    If(NodePtr c, NodePtr a, NodePtr b) : cond(std::move(c)), then(std::move(a)), otherwise(std::move(b)) {}
    Value eval(const Context &ctx, int row) const override
    {
        return cond->test(ctx, row) == Tri::True ? then->eval(ctx, row) : otherwise->eval(ctx, row);
    }
    NodePtr cond, then, otherwise;
};

struct Call : Node {
    Call(const Function *f, std::vector<NodePtr> a) : function(f), args(std::move(a)) {}
    Value eval(const Context &ctx, int row) const override;
    const Function *function;
    std::vector<NodePtr> args;
};

struct Aggregate : Node {
    enum Kind : quint8 { Sum, Count, Avg, Max, Min } kind;
    Aggregate(Kind k, NodePtr e, Scope s) : kind(k), operand(std::move(e)), scope(s) {}
    Value eval(const Context &ctx, int row) const override;
    NodePtr operand;
    Scope scope;
};

// Arithmetic and text joining on two values, as the operators do. Where
// arithmetic has no result it gives NULL: a NULL operand, a text that does not
// read as a number, a date, division by zero, and a result beyond the range of
// its kind (whole numbers: 64 bits; decimals: ±922,337,203,685,477.5807; reals:
// finite). Never a wrapped value or a signal.
Value arithmetic(Arith::Op op, const Value &a, const Value &b);

// A value as a number for arithmetic and the number functions: numbers as they
// are, Bool as 0/1, a text by the number it reads as; NULL for anything else.
Value numberOf(const Value &v);

// The built-in function of that name, or nullptr.
const Function *builtinFunction(QStringView lowerName);

} // namespace detail
} // namespace dw
