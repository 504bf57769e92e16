#include "platform/grid/GridDelegate.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridModel.h"
#include "platform/TextLimit.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTableView>

namespace dw {

namespace {

bool isDateMask(const QString &mask)
{
    return mask.contains(QLatin1String("yy"), Qt::CaseInsensitive);
}

// A number mask: digits places, optional point, grouping and a percent sign.
bool isNumberMask(const QString &mask)
{
    static const QRegularExpression re(QStringLiteral("^[#0,]*(\\.[#0]+)?%?$"));
    return !mask.isEmpty() && re.match(mask).hasMatch() && !mask.contains(u'-');
}

bool isPercentMask(const QString &mask)
{
    return mask.endsWith(u'%');
}

// What a number mask lets the user type: at most its digit places before the
// point (grouping commas aside), then a point and any digits. The fraction
// is never cut here: a digit the editor dropped would store another number
// than the one typed. The grid's own rule for the column decides on it (a
// count refuses it with its sentence, a decimal keeps its places).
QRegularExpression numberMaskPattern(const QString &mask)
{
    const int point = mask.indexOf(u'.');
    const QString whole = point < 0 ? mask : mask.left(point);
    const int before = int(std::count_if(whole.begin(), whole.end(), [](QChar c) { return c == u'#' || c == u'0'; }));
    return QRegularExpression(QStringLiteral("(?=(?:,*[0-9]){0,%1},*(?:\\.|$))[0-9,]*(\\.[0-9]*)?").arg(before));
}

} // namespace

QString qtInputMask(const QString &mask)
{
    if (isDateMask(mask)) {
        QString m = mask;
        m.replace(QRegularExpression(QStringLiteral("[yYmMdDhHsS]")), QStringLiteral("0"));
        return m + QStringLiteral(";_");
    }
    QString out;
    for (QChar c : mask) {
        switch (c.unicode()) {
        case '#':
            out += u'0'; // a digit, may stay empty
            break;
        case '!':
            out += QStringLiteral(">X<");
            break;
        case 'a':
        case 'x':
            out += u'X';
            break;
        default:
            if (QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}").contains(c))
                out += u'\\';
            out += c;
        }
    }
    return out + QStringLiteral("; ");
}

QString unmasked(const QString &mask, const QString &text)
{
    if (isDateMask(mask))
        return text.contains(QRegularExpression(QStringLiteral("\\d"))) ? text.trimmed() : QString();
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar m = i < mask.size() ? mask[i] : QChar(u'#');
        if (m == u'#' || m == u'!' || m == u'a' || m == u'x' || m == u'@') {
            if (!text[i].isSpace())
                out += text[i];
        }
    }
    return out;
}

GridDelegate::GridDelegate(Grid *grid, QObject *parent) : QStyledItemDelegate(parent), m_grid(grid) {}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int field = index.column();
    if (field >= int(m_grid->def().columns.size()))
        return nullptr;
    const ColumnDef &c = m_grid->def().columns[size_t(field)];
    QWidget *editor = nullptr;
    switch (c.edit.kind) {
    case EditKind::DropDownList: {
        auto *box = new QComboBox(parent);
        for (const auto &e : c.edit.codes)
            box->addItem(e.text, e.code);
        editor = box;
        break;
    }
    case EditKind::DropDownGrid: {
        Grid *child = m_grid->getChild(c.name);
        auto *box = new QComboBox(parent);
        if (child) {
            auto *model = new GridModel(child, box);
            auto *view = new QTableView(box);
            view->verticalHeader()->hide();
            view->horizontalHeader()->hide();
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            box->setView(view);
            box->setModel(model);
            for (int f = 0; f < child->fieldCount(); ++f)
                if (f >= int(child->def().columns.size()) || !child->def().columns[size_t(f)].isVisible)
                    view->setColumnHidden(f, true);
            const int shown = child->columnIndex(c.edit.displayColumn);
            box->setModelColumn(std::max(shown, 0));
            box->setMinimumContentsLength(8);
            // The list opens as wide as its columns with their longest
            // entries, whatever the width of the cell.
            view->resizeColumnsToContents();
            int wide = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
            for (int f = 0; f < child->fieldCount(); ++f)
                if (!view->isColumnHidden(f))
                    wide += view->columnWidth(f);
            view->setMinimumWidth(wide);
        }
        editor = box;
        break;
    }
    case EditKind::CheckBox:
        return nullptr; // toggled through the check state
    case EditKind::Mask: {
        auto *line = new QLineEdit(parent);
        if (isNumberMask(c.edit.mask)) {
            line->setValidator(new QRegularExpressionValidator(numberMaskPattern(c.edit.mask), line));
        } else {
            line->setInputMask(qtInputMask(c.edit.mask));
        }
        editor = line;
        break;
    }
    case EditKind::Edit: {
        auto *line = new QLineEdit(parent);
        if (c.edit.limit > 0)
            platform::limitCharacters(line, c.edit.limit);
        if (c.edit.letterCase != LetterCase::Any) {
            const bool upper = c.edit.letterCase == LetterCase::Upper;
            connect(line, &QLineEdit::textEdited, line, [line, upper](const QString &t) {
                const QString fixed = upper ? t.toUpper() : t.toLower();
                if (fixed != t) {
                    const int at = line->cursorPosition();
                    line->setText(fixed);
                    line->setCursorPosition(at);
                }
            });
        }
        editor = line;
        break;
    }
    }
    if (!editor)
        return QStyledItemDelegate::createEditor(parent, option, index);
    editor->setObjectName(c.name + QStringLiteral("_edit"));
    m_editor = editor;
    m_editorRow = index.row() + 1;
    m_editorField = field;
    m_editorId = m_grid->storageRow(m_editorRow);
    m_editorEpoch = m_grid->storeEpoch();
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const int row = index.row() + 1;
    const int field = index.column();
    const ColumnDef &c = m_grid->def().columns[size_t(field)];
    const QString stored = m_grid->editText(row, field);
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        if (c.edit.kind == EditKind::DropDownList) {
            box->setCurrentIndex(box->findData(stored));
        } else if (Grid *child = m_grid->getChild(c.name)) {
            const int data = child->columnIndex(c.edit.dataColumn);
            int at = -1;
            for (int r = 1; r <= child->rowCount() && at < 0; ++r)
                if (child->editText(r, data) == stored)
                    at = r - 1;
            box->setCurrentIndex(at);
        }
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        QString text = stored;
        if (c.edit.kind == EditKind::Mask && isPercentMask(c.edit.mask) && !stored.isEmpty())
            text = (m_grid->item(row, field).toDecimal() * db::Decimal(100)).toString(-1);
        line->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

QString GridDelegate::storedText(QWidget *editor, int field) const
{
    const ColumnDef &c = m_grid->def().columns[size_t(field)];
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        const int at = box->currentIndex();
        if (at < 0)
            return m_grid->editText(m_editorRow, field);
        if (c.edit.kind == EditKind::DropDownList)
            return box->itemData(at).toString();
        Grid *child = m_grid->getChild(c.name);
        return child ? child->editText(at + 1, child->columnIndex(c.edit.dataColumn)) : QString();
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        QString text = line->text();
        if (c.edit.kind == EditKind::Mask) {
            if (isNumberMask(c.edit.mask)) {
                text.remove(u',');
                if (isPercentMask(c.edit.mask) && !text.trimmed().isEmpty()) {
                    if (auto d = db::Decimal::parse(Value::typedNumeral(text).value_or(text)))
                        text = (*d / db::Decimal(100)).toString(-1);
                }
            } else {
                text = unmasked(c.edit.mask, text);
            }
        }
        return text;
    }
    return {};
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // While the view closes the editor of a row the grid has just deleted,
    // `index` already names the row that took its place.
    if (editor == m_editor && m_grid->storageRow(index.row() + 1) != m_editorId)
        return;
    model->setData(index, storedText(editor, index.column()), Qt::EditRole);
}

void GridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (editor == m_editor) {
        m_editor = nullptr;
        m_editorField = -1;
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool GridDelegate::editorIsStale() const
{
    return m_editor && m_editorEpoch != m_grid->storeEpoch();
}

bool GridDelegate::pendingEdit(int *row, int *field, QString *text) const
{
    if (!m_editor || m_editorField < 0 || editorIsStale())
        return false;
    if (m_grid->storageRow(m_editorRow) != m_editorId) {
        // Rows were inserted or deleted before it: find where it stands now.
        const auto &rows = m_grid->primaryRows();
        const auto at = std::find(rows.begin(), rows.end(), m_editorId);
        if (at == rows.end())
            return false;
        m_editorRow = int(at - rows.begin()) + 1;
    }
    *row = m_editorRow;
    *field = m_editorField;
    *text = storedText(m_editor, m_editorField);
    return true;
}

void GridDelegate::finishEdit()
{
    if (m_editor)
        emit closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // A click elsewhere in the list gives the list the focus before the list
    // sees the press; the press hands the text to the grid (and keeps a
    // refused cell open), so the focus change does not hand it over as well:
    // a refusal is said once per click.
    if (editor && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason) {
        QWidget *list = editor->parentWidget();
        while (list && !qobject_cast<QAbstractItemView *>(list))
            list = list->parentWidget();
        QWidget *to = QApplication::focusWidget();
        if (list && to && (to == list || list->isAncestorOf(to)) && !editor->isAncestorOf(to))
            return false;
    }
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter accepts the value and moves on like Tab.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_ownColours) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The grid's colour expressions mark the current row; the view's own
    // selection would hide them.
    QStyleOptionViewItem o(option);
    o.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, o, index);
}

} // namespace dw
