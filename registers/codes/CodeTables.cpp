/*
 * Defines the grids of the code tables and the checks that stand before their saving. The
 * definitions go through codeGrid(), which gives them a common shape with the code in the first
 * column and the name in the second; the checks rely on that order and read columns 0 and 1.
 * saveCodeTable() chains the checks: the right to edit, the fixed posts, the lock, then the codes
 * still in use. Each refusal is a text for the user, and an empty text lets the save go on.
 */
#include "registers/codes/CodeTables.h"

#include "core/Codes.h"
#include "core/base/GridLook.h"
#include "registers/common/References.h"
#include "registers/common/SaveCheck.h"

#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

namespace registers {

namespace {

// Derives the query, the key and the update settings from the column list. The caller must put the
// code column first and the name second. The names are used as they stand in the SQL text, so they
// have to be literals from this code, never input.
dw::GridDef codeGrid(const char *name, const char *table, const char *key, std::vector<dw::ColumnDef> columns)
{
    dw::GridDef d;
    d.name = QString::fromLatin1(name);
    QStringList names;
    for (const auto &c : columns)
        names << c.name;
    // For d_dwlx this gives "SELECT dwlxdm, dwlx FROM t_dwlx ORDER BY dwlxdm".
    d.select = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                   .arg(names.join(QStringLiteral(", ")), QString::fromLatin1(table), QString::fromLatin1(key));
    // A new code row is stored only with its code and its name.
    for (auto &c : columns) {
        c.updatable();
        // A validation rule also makes the column required. khh_bh of the bank table has no rule
        // and may therefore stay empty.
        if (!c.rule.isEmpty())
            c.required();
    }
    // The key is updatable as well, so a stored code can be retyped; codeInUseRefusal() deals with
    // that case at saving. This must run before the list is moved away on the next line.
    columns.front().key();
    d.columns = std::move(columns);
    core::standardLook(d);
    d.update = {QString::fromLatin1(table), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// Used as the protect condition of both post columns. It looks at the code alone, not at whether
// the row is stored; isFixedPost() makes that distinction.
const QString FixedPost = QStringLiteral("gzgwdm='00' or gzgwdm='01'");

} // namespace

dw::GridDef d_dwlx()
{
    return codeGrid("d_dwlx", "t_dwlx", "dwlxdm",
                    {dw::text(QStringLiteral("dwlxdm"), 1).header(QStringLiteral("代码")).tip(QStringLiteral("填写1位的单位类型代码"))
                         .validation(QStringLiteral("len(trim(gettext()))=1"),
                                     QStringLiteral("请输入1位的单位类型代码（如：1、A）！")),
                     dw::text(QStringLiteral("dwlx"), 20).header(QStringLiteral("单位类型")).holds(core::fullWidth(20)).fitRows()
                         .tip(QStringLiteral("填写单位类型名称(如：小学、中学等)"))
                         .validation(QStringLiteral("len(trim(gettext()))>0"),
                                     QStringLiteral("请输入单位类型名称（如：小学、中学）！"))});
}

dw::GridDef d_gwdm()
{
    return codeGrid("d_gwdm", "t_gzgw", "gzgwdm",
                    {dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("代码"))
                         .tip(QStringLiteral("填写2位的岗位代码(如：01、A1)")).limit(2).protectWhen(FixedPost)
                         .validation(QStringLiteral("len(trim(gettext()))=2"),
                                     QStringLiteral("请输入2位的岗位代码（如：01、02）！")),
                     dw::text(QStringLiteral("gzgwmc"), 10).header(QStringLiteral("岗位名称")).holds(core::fullWidth(10)).fitRows()
                         .tip(QStringLiteral("填写岗位名称（如：主考、副主考等）")).limit(10).protectWhen(FixedPost)
                         .validation(QStringLiteral("len(trim(gettext()))>0"),
                                     QStringLiteral("请输入岗位名称（如：主考、监考员）！"))});
}

dw::GridDef d_khhdm()
{
    // The third column, the bank's clearing number, is limited to 12 characters and has no
    // validation, in contrast to the code and the name.
    return codeGrid("d_khhdm", "t_khh", "khh_xh",
                    {dw::text(QStringLiteral("khh_xh"), 2).header(QStringLiteral("代码")).tip(QStringLiteral("填入开户行代码(2位数字)"))
                         .validation(QStringLiteral("len(trim(gettext()))=2"), QStringLiteral("请输入2位的地(市州)分行代码！")),
                     dw::text(QStringLiteral("khh_mc"), 40).header(QStringLiteral("地(市州)开户行")).holds(core::fullWidth(40)).fitRows()
                         .tip(QStringLiteral("填入地(市州)分行名称(如：工商银行澄溪分行)"))
                         .validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入地(市州)分行名称！")),
                     dw::text(QStringLiteral("khh_bh"), 12).header(QStringLiteral("开户行行号"))
                         .tip(QStringLiteral("填入该分开在跨行清算系统中的行号(请向相关银行询问)")).limit(12)});
}

const std::array<CodeTable, 3> &codeTables()
{
    // Built once, on the first call, and shared from then on. The entries hold function pointers,
    // so a caller gets a fresh grid definition each time it calls one. The digit opening each
    // entry must match its position, because codeTableOf() relies on it.
    static const std::array<CodeTable, 3> tables{{
        {QStringLiteral("1-单位类型代码"), QStringLiteral("单位类型代码表"), &d_dwlx},
        {QStringLiteral("2-工作岗位代码"), QStringLiteral("工作岗位代码表"), &d_gwdm},
        {QStringLiteral("3-地(市州)开户银行代码"), QStringLiteral("地(市州)开户银行代码表"), &d_khhdm},
    }};
    return tables;
}

int codeTableOf(const QString &entryText)
{
    if (entryText.isEmpty())
        return -1;
    // For "2-工作岗位代码" the digit is 2 and the result is index 1. A first character that is no digit
    // gives -1 here, which fails the range test just like 0 or 4 would.
    const int n = entryText.at(0).digitValue();
    return n >= 1 && n <= int(codeTables().size()) ? n - 1 : -1;
}

namespace {
bool fixedCode(const QString &code)
{
    // Trimmed because the stored code may carry padding blanks.
    const QString c = code.trimmed();
    return c == core::post::Any || c == core::post::Invigilator;
}
} // namespace

bool isFixedPost(const dw::Grid &grid, int row)
{
    // The other code tables may hold '00' or '01' too, but there these are ordinary codes, hence
    // the test of the grid's name first.
    if (grid.def().name != QLatin1String("d_gwdm") || row < 1 || row > grid.rowCount())
        return false;
    // A new row is no fixed post yet, whatever code it holds: it can go.
    const dw::RowStatus status = grid.rowStatus(row);
    if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
        return false;
    // Goes by the value as read from the database. Typing another code over '01' does not turn the
    // row into a deletable one.
    return fixedCode(grid.originalItem(row, 0).toString());
}

QString fixedPostRefusal(const dw::Grid &grid)
{
    if (grid.def().name != QLatin1String("d_gwdm"))
        return {};
    // Goes through the deleted rows, which the grid keeps in a buffer of their own until the save.
    // This catches a fixed post even if the delete button was not blocked for it.
    for (int row = 1; row <= grid.deletedCount(); ++row) {
        const dw::RowStatus status = grid.rowStatus(row, dw::Buffer::Deleted);
        // A row that was added and deleted again was never stored, so there is nothing to protect.
        if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
            continue;
        const QString code = grid.originalItem(row, 0, dw::Buffer::Deleted).toString();
        if (fixedCode(code))
            return QStringLiteral("岗位“%1 %2”是系统固定使用的岗位（00 任意岗位、01 监考员），不能删除！请刷新后再操作。")
                .arg(code.trimmed(), grid.originalItem(row, 1, dw::Buffer::Deleted).toString().trimmed());
    }
    return {};
}

QString codeInUseRefusal(db::Sqlca &sqlca, const dw::Grid &grid)
{
    const QString &table = grid.def().update.table;
    // Has three outcomes: a database error returns its message, a code without references returns
    // nullopt, and a code in use returns a sentence listing the kinds of entries that name it. The
    // last argument supplies the ending, for deletion or for a changed code.
    auto refusal = [&](const QString &code, const QString &name, const char *what) -> std::optional<QString> {
        const auto kinds = codeReferences(sqlca, table, code);
        if (!kinds)
            return sqlca.errorMessage();
        if (kinds->isEmpty())
            return std::nullopt;
        return QStringLiteral("代码“%1 %2”还在%3中使用，%4").arg(code.trimmed(), name.trimmed(), kinds->join(QStringLiteral("、")),
                                                            QString::fromUtf8(what));
    };
    for (int row = 1; row <= grid.deletedCount(); ++row) {
        const dw::RowStatus status = grid.rowStatus(row, dw::Buffer::Deleted);
        if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
            continue;
        // Asks about the original code, since that is what other rows refer to, even if it was
        // overtyped before the row was deleted. The first code in use ends the search.
        if (auto r = refusal(grid.originalItem(row, 0, dw::Buffer::Deleted).toString(),
                             grid.originalItem(row, 1, dw::Buffer::Deleted).toString(), "不能删除！"))
            return *r;
    }
    // Stored rows whose code was changed come second, through the same lambda with a different
    // ending.
    if (auto r = changedKeyRefusal(grid, [&](const QString &code, const QString &name) {
            return refusal(code, name, "不能修改代码！");
        }))
        return *r;
    return {};
}

core::WriteOutcome saveCodeTable(dw::Grid &grid, bool mayEdit)
{
    // The lambda runs within the transaction of the save and decides whether the grid is written.
    // The right and the fixed posts come first because they need no database access, so a refusal
    // there takes no lock.
    return saveCheckedGrid(grid, [&](db::Transaction &tx) {
        if (!mayEdit)
            return SaveCheck::refused(QStringLiteral("只有系统管理员才能修改代码！"));
        if (const QString fixed = fixedPostRefusal(grid); !fixed.isEmpty())
            return SaveCheck::refused(fixed);
        db::Sqlca &sqlca = tx.sqlca();
        // The lock has to be held before the references are read; otherwise another user could
        // start using a code between the check and the write. Not getting it counts as a failure,
        // not as a refusal.
        if (!lockRegistersFor(tx, grid))
            return SaveCheck::failed();
        const QString inUse = codeInUseRefusal(sqlca, grid);
        return inUse.isEmpty() ? SaveCheck::go() : SaveCheck::refused(inUse);
    });
}

} // namespace registers
