#pragma once
// The rows of one report as the layout reads them: its definition, its rows,
// where its groups start and end, its compiled expressions and the rows of
// its nested reports (fetched once per parent row and kept).
#include "platform/report/ReportDef.h"
#include "platform/report/RowSource.h"

#include <QHash>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace rpt {

// Where a band instance stands for expressions: its page and the rows its
// aggregates run over by default.
struct PageInfo {
    int index = 0;  // in the document, from 0
    int number = 1; // page()
    int count = 1;  // pageCount()
    int firstRow = -1, lastRow = -1; // rows of the report's details on the page
};

class Flow {
public:
    Flow(std::shared_ptr<const ReportDef> def, std::shared_ptr<const RowSource> rows);
    Flow(const Flow &) = delete;
    Flow &operator=(const Flow &) = delete;

    const ReportDef &def() const { return *m_def; }
    const RowSource &rows() const { return *m_rows; }
    int rowCount() const { return m_rowCount; }
    int levels() const { return int(m_def->groups.size()); }

    // The outermost group level that starts a new group at `row` (1 at row 0);
    // levels() + 1 when none does.
    int breakLevel(int row) const;
    // The outermost group level whose group ends at `row`; levels() + 1 when none.
    int endLevel(int row) const;
    // First and last row of the group of `level` that holds `row`.
    std::pair<int, int> groupRange(int level, int row) const;
    // Rows first ... last as a span of row handles (for aggregates).
    std::span<const int> span(int first, int last) const;

    // Evaluates an expression on `row` (-1: no row) with `scope` as the rows
    // of aggregates without a scope of their own. An expression that does not
    // compile yields NULL (and one warning).
    dw::Value evaluate(const QString &expression, int row, const PageInfo &page, const dw::Scope &scope) const;

    // The flow of the nested report `object` for the parent row `row`.
    std::shared_ptr<const Flow> nested(const Object &object, int row) const;

private:
    std::shared_ptr<const ReportDef> m_def;
    std::shared_ptr<const RowSource> m_rows;
    int m_rowCount = 0;
    std::vector<unsigned char> m_breakLevel; // per row
    std::vector<std::vector<int>> m_starts;  // per level: the rows where its groups start
    std::vector<int> m_all;                  // 0 ... rowCount - 1
    mutable QHash<QString, dw::Expression> m_compiled;
    mutable std::map<std::pair<const Object *, int>, std::shared_ptr<const Flow>> m_nested;
};

} // namespace rpt
