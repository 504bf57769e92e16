// Typing into the grid: conversion, the column's rule, the itemChanged hook.
#include "platform/grid/Grid.h"
#include "platform/grid/GridContext.h"
#include "platform/MessageService.h"
#include "platform/TextLimit.h"
#include "platform/UnitWatch.h"
#include "platform/db/Bulk.h"

namespace dw {

qsizetype characterBoundary(const QString &text, int limit)
{
    return platform::characterBoundary(text, limit);
}

namespace {

// A typed number with digits after its point that are not all zero.
bool hasFraction(const QString &text)
{
    const std::optional<QString> typed = Value::typedNumeral(text);
    if (!typed)
        return false;
    const qsizetype point = typed->indexOf(u'.');
    if (point < 0)
        return false;
    for (qsizetype i = point + 1; i < typed->size(); ++i)
        if (typed->at(i).isDigit() && typed->at(i) != u'0')
            return true;
    return false;
}

// A count with its own sentence (rooms, groups, sessions) takes no fraction:
// refused with that sentence rather than rounded.
bool refusesFraction(const ColumnDef &c, const QString &text)
{
    return c.type == ColumnType::Long && !c.ruleMessage.isEmpty() && hasFraction(text);
}

// The refusal of a typed text holding a NUL character at `at`, counted in
// characters.
QString nulRefusal(const QString &text, qsizetype at)
{
    int position = 1;
    for (qsizetype i = 0; i < at; ++i)
        if (!text[i].isLowSurrogate())
            ++position;
    return QStringLiteral("第%1个字符是空字符（U+0000），不能保存，请删除后再输入！").arg(position);
}

// Where `text` holds half of a character beyond the basic plane without its
// other half, in units; -1 when every character is whole.
qsizetype loneHalf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return i;
    }
    return -1;
}

// The engines keep half a character each in its own way ("?", U+FFFD):
// refused as typed, as a NUL is.
QString halfRefusal(const QString &text, qsizetype at)
{
    return QStringLiteral("第%1个字符只有半个（不完整的字符），不能保存，请删除后再输入！").arg(platform::characterCount(text.left(at)) + 1);
}

} // namespace

void Grid::showRefusal(const QString &text) const
{
    tell({messageTitle(), text, platform::Icon::Exclamation});
}

void Grid::tellDbError() const
{
    const db::Sqlca &s = sqlca();
    // A row another user changed or deleted since it was read is no fault
    // of the database: told in the system's words (and the row named),
    // without an error number.
    if (db::Bulk::changedMeanwhile(s)) {
        tell({messageTitle(), s.sqlerrtext, platform::Icon::StopSign});
        return;
    }
    tell({db::Sqlca::ErrorTitle, s.errorMessage(), platform::Icon::StopSign});
}

void Grid::tell(const platform::Message &message) const
{
    if (sqlca().inTransaction() || platform::unitAlive()) {
        m_kept = message;
        return;
    }
    platform::messageBox(message.title, message.text, message.icon, message.buttons, message.defaultButton);
}

bool Grid::showKept(QWidget *parent)
{
    if (!m_kept || sqlca().inTransaction() || platform::unitAlive())
        return false;
    const platform::Message message = *m_kept;
    m_kept.reset();
    platform::messageBox(message.title, message.text, message.icon, message.buttons, message.defaultButton, parent);
    return true;
}

KeptShown::KeptShown(std::initializer_list<Grid *> grids, QWidget *parent) : m_grids(grids), m_parent(parent)
{
    for (Grid *g : m_grids)
        if (g)
            g->m_kept.reset();
}

KeptShown::~KeptShown()
{
    for (Grid *g : m_grids)
        if (g)
            g->showKept(m_parent);
}

std::optional<Value> Grid::fromText(int column, const QString &text) const
{
    if (column < 0 || column >= int(m_def.columns.size()))
        return std::nullopt;
    const ColumnDef &c = m_def.columns[size_t(column)];
    if (c.type == ColumnType::String) {
        QString t = text;
        if (c.edit.letterCase == LetterCase::Upper)
            t = t.toUpper();
        else if (c.edit.letterCase == LetterCase::Lower)
            t = t.toLower();
        if (c.edit.limit > 0 && t.size() > c.edit.limit)
            t.truncate(characterBoundary(t, c.edit.limit));
        return Value::string(t.isNull() ? QStringLiteral("") : t);
    }
    if (text.trimmed().isEmpty())
        return Value();
    if (refusesFraction(c, text))
        return std::nullopt;
    return coerce(column, Value::string(text));
}

bool Grid::setText(int row, int column, const QString &text)
{
    const int id = rowId(row, Buffer::Primary);
    if (id < 0 || !isEditable(row, column))
        return false;
    // Nothing typed into an empty cell (a new row's, left as it opened) is no
    // change: no rule, no hook.
    if (text.isEmpty() && m_store.get(id, column).isNull())
        return true;
    // No engine keeps a NUL inside a text alike (PostgreSQL none at all):
    // refused as typed, on both.
    if (const qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0) {
        showRefusal(nulRefusal(text, nul));
        return false;
    }
    if (const qsizetype half = loneHalf(text); half >= 0) {
        showRefusal(halfRefusal(text, half));
        return false;
    }
    if (const auto &rule = m_def.columns[size_t(column)].typedRule) {
        QString refusal;
        const std::optional<QString> taken = rule(text, &refusal);
        if (!taken) {
            showRefusal(refusal + QStringLiteral("！"));
            return false;
        }
        return setTypedText(row, column, *taken, id);
    }
    return setTypedText(row, column, text, id);
}

bool Grid::setTypedText(int row, int column, const QString &text, int id)
{
    const auto value = fromText(column, text);
    if (!value) {
        // Text that is no value of the column: a column with a rule refuses
        // it with the rule's own message when the rule, reading the text,
        // fails too (a session count typed as letters asks for 1 to 10).
        const ColumnDef &c = m_def.columns[size_t(column)];
        if (refusesFraction(c, text)) {
            showRefusal(c.ruleMessage);
            return false;
        }
        const Expression *rule = ruleOf(column);
        if (rule && !c.ruleMessage.isEmpty()) {
            const Value asText = Value::string(text);
            const TypingContext typing(*m_context, id, column, asText, text);
            if (!rule->test(typing, id)) {
                showRefusal(c.ruleMessage);
                return false;
            }
        }
        const bool numeric = c.type == ColumnType::Long || c.type == ColumnType::Decimal;
        showRefusal(numeric && Value::typedNumeral(text) ? QStringLiteral("输入的数值超出范围！")
                                                         : QStringLiteral("输入的数据类型不正确！"));
        return false;
    }
    // An unchanged value is no change: no rule, no hook.
    if (value->same(m_store.get(id, column)))
        return true;
    const ColumnDef &c = m_def.columns[size_t(column)];
    // The rule and the hook read a typed number as the grid does.
    const bool number = c.type == ColumnType::Long || c.type == ColumnType::Decimal || c.type == ColumnType::Real;
    const QString typed = number ? Value::typedNumeral(text).value_or(text) : text;
    if (const Expression *rule = ruleOf(column)) {
        const TypingContext typing(*m_context, id, column, *value, typed);
        if (!rule->test(typing, id)) {
            showRefusal(c.ruleMessage.isEmpty() ? QStringLiteral("输入的数据不符合要求！") : c.ruleMessage);
            return false;
        }
    }
    // After the column's own rule: what the update table's column cannot
    // hold is refused as typed, on both engines alike.
    if (const QString refusal = sizeRefusal(row, Buffer::Primary, column, *value); !refusal.isEmpty()) {
        showRefusal(refusal);
        return false;
    }
    if (itemChanged) {
        m_inFlight = InFlight{row, column, *value, typed, false};
        const int answer = itemChanged(row, c.name, typed);
        const bool applied = m_inFlight && m_inFlight->applied;
        m_inFlight.reset();
        if (answer == 1 || answer == 2)
            return applied;
        if (applied)
            return true;
        // The hook may have moved or deleted rows: find the row again.
        if (rowId(row, Buffer::Primary) != id)
            return false;
    }
    setStored(id, column, *value);
    emit itemSet(row, column);
    emit edited(row, column);
    return true;
}

std::optional<QSet<QString>> Grid::codeList(int column) const
{
    const ColumnDef &def = m_def.columns[size_t(column)];
    QSet<QString> codes;
    switch (def.edit.kind) {
    case EditKind::DropDownList:
        for (const CodeEntry &e : def.edit.codes)
            codes.insert(e.code);
        return codes;
    case EditKind::CheckBox:
        codes.insert(def.edit.onValue);
        codes.insert(def.edit.offValue);
        return codes;
    case EditKind::DropDownGrid: {
        // The list as the drop-down read it; a drop-down not read, or that
        // holds no row, offers nothing to check against.
        const auto it = m_children.find(column);
        if (it == m_children.end())
            return std::nullopt;
        const Grid &child = *it->second;
        const int data = child.columnIndex(def.edit.dataColumn);
        if (data < 0 || child.rowCount() + child.filteredCount() == 0)
            return std::nullopt;
        for (Buffer b : {Buffer::Primary, Buffer::Filtered}) {
            const int n = b == Buffer::Primary ? child.rowCount() : child.filteredCount();
            for (int r = 1; r <= n; ++r) {
                const Value v = child.item(r, data, b);
                if (!v.isNull())
                    codes.insert(v.toString());
            }
        }
        return codes;
    }
    default:
        return std::nullopt;
    }
}

std::optional<Grid::RuleProblem> Grid::ruleProblem() const
{
    // The code lists of the columns that offer one (drop-downs, check
    // boxes): a new row's value, or a changed one, must be among them,
    // however it came into the grid (typed, set by the program, read from a
    // file).
    std::vector<std::optional<QSet<QString>>> lists(m_def.columns.size());
    for (size_t c = 0; c < m_def.columns.size(); ++c)
        if (m_def.columns[c].isUpdatable && !m_def.columns[c].codesCheckedBySave)
            lists[c] = codeList(int(c));
    for (Buffer b : {Buffer::Primary, Buffer::Filtered}) {
        const std::vector<int> &ids = buffer(b);
        for (size_t i = 0; i < ids.size(); ++i) {
            const int id = ids[i];
            const RowStatus status = m_status[size_t(id)];
            // A row added and left as it came is checked too: saved, it
            // would be said stored while nothing was written.
            if (status == RowStatus::NotModified)
                continue;
            const bool added = status == RowStatus::New || status == RowStatus::NewModified;
            const int row = int(i) + 1;
            for (size_t c = 0; c < m_def.columns.size(); ++c) {
                const ColumnDef &def = m_def.columns[c];
                const Expression *rule = ruleOf(int(c));
                if ((!rule && !lists[c]) || !def.isUpdatable)
                    continue;
                const Value v = m_store.get(id, int(c));
                if (added ? (v.isNull() && !def.isRequired) : !isItemModified(row, int(c), b))
                    continue;
                const QString text = v.isNull() ? QString() : v.toString();
                if (lists[c] && !text.isEmpty() && !lists[c]->contains(text)) {
                    QString heading = def.headerText;
                    heading.remove(u'\n');
                    heading = heading.trimmed().isEmpty() ? def.name : heading.trimmed();
                    const QString message =
                        def.edit.kind == EditKind::CheckBox
                            ? QStringLiteral("“%1”是“%2”，只能是“%3”或“%4”！")
                                  .arg(heading, text, def.edit.onValue, def.edit.offValue)
                            : QStringLiteral("“%1”的代码“%2”不在可选的代码中，请从列表中选择！").arg(heading, text);
                    return RuleProblem{row, b, int(c), rowNameOf(row, b) + QStringLiteral("：") + message};
                }
                if (!rule)
                    continue;
                const TypingContext typing(*m_context, id, int(c), v, text);
                // A required cell left empty is refused whatever its rule reads in it.
                if ((def.isRequired && text.trimmed().isEmpty()) || !rule->test(typing, id)) {
                    const QString message = def.ruleMessage.isEmpty() ? QStringLiteral("输入的数据不符合要求！") : def.ruleMessage;
                    return RuleProblem{row, b, int(c), rowNameOf(row, b) + QStringLiteral("：") + message};
                }
            }
        }
    }
    return std::nullopt;
}

void Grid::setReadOnly(bool on)
{
    if (on && !m_readOnly && m_editSource) {
        // A read-only grid refuses every typed text: an editor left open
        // would keep its cell for good.
        acceptText();
        m_editSource->dropEdit();
    }
    m_readOnly = on;
}

int Grid::acceptText()
{
    if (m_inFlight && !m_inFlight->applied) {
        // Called from the itemChanged hook: the typed value goes in now.
        const int id = rowId(m_inFlight->row, Buffer::Primary);
        if (id >= 0) {
            m_inFlight->applied = true;
            setStored(id, m_inFlight->column, m_inFlight->value);
            emit itemSet(m_inFlight->row, m_inFlight->column);
            emit edited(m_inFlight->row, m_inFlight->column);
        }
        return 1;
    }
    if (m_inFlight)
        return 1;
    int row = 0, column = -1;
    QString text;
    if (!m_editSource || !m_editSource->pendingEdit(&row, &column, &text))
        return 1;
    const bool ok = setText(row, column, text);
    m_editSource->editFinished(ok);
    return ok ? 1 : -1;
}

} // namespace dw
