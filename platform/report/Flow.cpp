/*
 * Indexes a report's rows by group when it is built, then answers which groups start or end at a
 * row and evaluates expressions there. The constructor fills the start lists and break levels, so
 * the range lookups need not compare row values again. evaluate() wraps the flow, a page and a
 * scope in a FlowContext, through which the expression reads cells and picks its aggregate rows.
 * Compiled expressions and nested flows are cached from const methods without a lock, so a Flow
 * serves one thread at a time.
 */
#include "platform/report/Flow.h"

#include <QDebug>
#include <algorithm>
#include <numeric>

namespace rpt {

namespace {

// Two values that same() rejects still belong to one group when compareValues() finds them equal.
// NULL beside a value, or a pair without a comparison result, counts as a change and starts a new
// group.
bool sameGroupValue(const dw::Value &a, const dw::Value &b)
{
    if (a.same(b))
        return true;
    if (a.isNull() || b.isNull())
        return false;
    auto c = dw::compareValues(a, b);
    return c && *c == 0;
}

// The expression context of a report: the flow's rows, the page the band
// stands on, and the rows its aggregates run over.
class FlowContext : public dw::Context {
public:
    FlowContext(const Flow &flow, const PageInfo &page, const dw::Scope &scope)
        : m_flow(flow), m_page(page), m_scope(scope)
    {
    }

    dw::Value value(int column, int row) const override { return m_flow.rows().value(row, column); }
    const QString *text(int column, int row) const override { return m_flow.rows().text(row, column); }
    std::span<const int> rows(const dw::Scope &scope, int row) const override
    {
        // An aggregate's own scope wins; one without takes the scope given to evaluate(), and if
        // that is Default as well, the switch ends in all rows.
        const dw::Scope s = scope.kind == dw::Scope::Default ? m_scope : scope;
        const int last = m_flow.rowCount() - 1;
        switch (s.kind) {
        case dw::Scope::Group: {
            // Without a row, or with a level the report does not have, there is no group to pick,
            // so the aggregate runs over all rows.
            if (row < 0 || s.group < 1 || s.group > m_flow.levels())
                return m_flow.span(0, last);
            auto [first, end] = m_flow.groupRange(s.group, row);
            return m_flow.span(first, end);
        }
        case dw::Scope::Page:
            return m_page.firstRow < 0 ? std::span<const int>() : m_flow.span(m_page.firstRow, m_page.lastRow);
        case dw::Scope::Default:
        case dw::Scope::All:
            break;
        }
        return m_flow.span(0, last);
    }
    qint64 currentRow() const override { return m_flow.rows().currentRow(); }

    const PageInfo &page() const { return m_page; }

private:
    const Flow &m_flow;
    const PageInfo &m_page;
    dw::Scope m_scope;
};

const dw::FunctionSet &pageFunctions()
{
    // These functions cast the context to FlowContext, so an expression compiled with this set
    // must be evaluated with one, as evaluate() does.
    static const dw::FunctionSet set = [] {
        dw::FunctionSet s;
        s.add(QStringLiteral("page"), 0, 0, [](const dw::Context &ctx, int, std::span<const dw::Value>) {
            return dw::Value::integer(static_cast<const FlowContext &>(ctx).page().number);
        });
        s.add(QStringLiteral("pagecount"), 0, 0, [](const dw::Context &ctx, int, std::span<const dw::Value>) {
            return dw::Value::integer(static_cast<const FlowContext &>(ctx).page().count);
        });
        return s;
    }();
    return set;
}

} // namespace

Flow::Flow(std::shared_ptr<const ReportDef> def, std::shared_ptr<const RowSource> rows)
    : m_def(std::move(def)), m_rows(std::move(rows))
{
    if (!m_rows)
        m_rows = std::make_shared<TableRows>();
    m_rowCount = std::max(0, m_rows->rowCount());
    m_all.resize(size_t(m_rowCount));
    std::iota(m_all.begin(), m_all.end(), 0);

    const int n = levels();
    m_starts.resize(size_t(n));
    m_breakLevel.assign(size_t(m_rowCount), static_cast<unsigned char>(std::min(n + 1, 255)));
    if (n == 0 || m_rowCount == 0)
        return;
    // Columns of each level, resolved once; an unknown column never changes.
    std::vector<std::vector<int>> cols;
    cols.resize(size_t(n));
    for (int l = 0; l < n; ++l)
        for (const QString &c : m_def->groups[size_t(l)].columns) {
            const int i = m_rows->column(c);
            if (i < 0)
                qWarning("report group column not found: %s", qPrintable(c));
            cols[size_t(l)].push_back(i);
        }
    for (int r = 0; r < m_rowCount; ++r) {
        int level = n + 1;
        if (r == 0) {
            level = 1;
        } else {
            for (int l = 0; l < n && level > n; ++l)
                for (int c : cols[size_t(l)])
                    if (c >= 0 && !sameGroupValue(m_rows->value(r, c), m_rows->value(r - 1, c))) {
                        level = l + 1;
                        break;
                    }
        }
        m_breakLevel[size_t(r)] = static_cast<unsigned char>(level);
        // A break at one level also starts new groups at the levels inside it: with three levels,
        // a change at level 2 adds r to the starts of levels 2 and 3.
        for (int l = level; l <= n; ++l)
            m_starts[size_t(l - 1)].push_back(r);
    }
}

int Flow::breakLevel(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return levels() + 1;
    return m_breakLevel[size_t(row)];
}

int Flow::endLevel(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return levels() + 1;
    // The last row closes the groups of all levels; elsewhere a group ends exactly where the next
    // row breaks.
    if (row == m_rowCount - 1)
        return 1;
    return breakLevel(row + 1);
}

std::pair<int, int> Flow::groupRange(int level, int row) const
{
    if (level < 1 || level > levels() || m_rowCount == 0)
        return {0, m_rowCount - 1};
    const std::vector<int> &starts = m_starts[size_t(level - 1)];
    // With starts 0, 4 and 9, row 5 finds the 9, so its group runs from 4 to 8.
    auto it = std::upper_bound(starts.begin(), starts.end(), row);
    const int first = it == starts.begin() ? 0 : *(it - 1);
    const int last = it == starts.end() ? m_rowCount - 1 : *it - 1;
    return {first, last};
}

std::span<const int> Flow::span(int first, int last) const
{
    // Clamping turns the range of an empty report, whose last row is -1, into an empty span. The
    // result points into m_all and is valid only while the flow lives.
    first = std::max(first, 0);
    last = std::min(last, m_rowCount - 1);
    if (last < first)
        return {};
    return std::span<const int>(m_all.data() + first, size_t(last - first + 1));
}

dw::Value Flow::evaluate(const QString &expression, int row, const PageInfo &page, const dw::Scope &scope) const
{
    auto it = m_compiled.find(expression);
    if (it == m_compiled.end()) {
        dw::Expression e = dw::Expression::compile(expression, *m_rows, &pageFunctions());
        if (!e.isValid())
            qWarning("report expression not valid: %s: %s", qPrintable(expression), qPrintable(e.error()));
        // Failed compilations are stored too, which is what keeps the warning to one for each
        // text.
        it = m_compiled.insert(expression, e);
    }
    if (!it->isValid())
        return {};
    FlowContext ctx(*this, page, scope);
    return it->evaluate(ctx, row);
}

std::shared_ptr<const Flow> Flow::nested(const Object &object, int row) const
{
    const auto key = std::make_pair(&object, row);
    auto it = m_nested.find(key);
    if (it != m_nested.end())
        return it->second;
    std::vector<dw::Value> args;
    // Arguments are worked out over all rows of the parent and outside any page, so page() and
    // pageCount() both give 1 here.
    PageInfo none;
    for (const QString &a : object.nested.arguments)
        args.push_back(evaluate(a, row, none, dw::Scope{dw::Scope::All}));
    std::shared_ptr<const RowSource> rows;
    if (object.nested.rows)
        rows = object.nested.rows(args);
    auto flow = std::make_shared<const Flow>(object.nested.def, std::move(rows));
    m_nested.emplace(key, flow);
    return flow;
}

} // namespace rpt
