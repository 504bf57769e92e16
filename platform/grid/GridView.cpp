/*
 * Shows one Grid as a table with a title above it and a line of summary texts below it, and keeps
 * the two in step. Setting a grid builds a model and a delegate for it, sizes the columns from its
 * definition and connects its signals; from then on the current cell travels both ways, with
 * m_syncing stopping the echo. Text in an open cell has to be accepted by the grid before the
 * keyboard or mouse leaves the cell, whereas a grid that is replaced or a view that is destroyed
 * drops it. Column widths come in two stages, the width a column has of its own and then what its
 * rows need, and the footer reads its places from the header whenever it paints. Rows count from 1
 * in the grid and its signals, from 0 in the model.
 */
#include "platform/grid/GridView.h"
#include "platform/grid/GridDelegate.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/WindowsColour.h"
#include "platform/SharedPalette.h"

#include <QHash>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace dw {

namespace {

// The heading a column or computed field stands at the start of: how many
// shown fields it covers, its text and its colour.
struct Span {
    // One column means an ordinary heading: headingGroup() passes over fields whose count is below
    // 2.
    int columns = 1;
    QString text;
    // Negative means no colour of its own; the palette's text colour is then left in place.
    qint64 color = -1;
};

// Field numbers run through the columns first and the computed fields after them. A number in
// neither range gets the default Span, one column without text, so callers need no range check of
// their own.
Span spanOf(const GridDef &d, int field)
{
    if (field >= 0 && field < int(d.columns.size())) {
        const ColumnDef &c = d.columns[size_t(field)];
        return {c.spanColumns, c.spanHeading, c.headingColor};
    }
    // With 5 columns, field 6 gives 1 here and so the second computed field.
    const int computed = field - int(d.columns.size());
    if (computed >= 0 && computed < int(d.computedFields.size())) {
        const ComputedDef &c = d.computedFields[size_t(computed)];
        return {c.spanColumns, c.spanHeading, c.headingColor};
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------- table

// The header of the rows: a heading that spans columns is drawn once over
// all of them, whichever of its sections is painted.
class SpanHeader : public QHeaderView {
public:
    SpanHeader(GridView *owner, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), m_owner(owner) {}

protected:
    // Qt asks for one section at a time. For a section under a spanning heading the whole heading
    // is drawn again, over the joined rectangle of its shown sections, so the result is the same
    // whichever of them needed repainting. A group of one is left to the base class.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        const std::vector<int> group = m_owner->headingGroup(logicalIndex);
        if (group.size() < 2) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        // Joined in viewport coordinates: sections at 100 (80 wide) and 180 (60 wide) give one
        // rectangle at 100, 140 wide. It can start left of the section being painted.
        QRect whole;
        for (int f : group)
            whole |= QRect(sectionViewportPosition(f), rect.y(), sectionSize(f), rect.height());
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = whole;
        // The first shown section stands for the group; its field is the one that carries the
        // span's text and colour.
        opt.section = group.front();
        const Span span = spanOf(m_owner->m_grid->def(), group.front());
        opt.text = span.text;
        if (span.color >= 0)
            opt.palette = platform::sharedPalette(opt.palette, QPalette::ButtonText, colourFromNumber(span.color));
        opt.textAlignment = defaultAlignment();
        opt.iconAlignment = Qt::AlignVCenter;
        opt.position = QStyleOptionHeader::Middle;
        opt.orientation = Qt::Horizontal;
        opt.state |= QStyle::State_Raised;
        if (isEnabled())
            opt.state |= QStyle::State_Enabled;
        // The heading reaches beyond the section asked for, so the clip is set to the whole of it;
        // restoring afterwards keeps that clip away from the sections painted next.
        painter->save();
        painter->setClipRect(whole);
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }

private:
    GridView *m_owner;
};

// The table inside the view. It puts the grid's say in front of the moves Qt would make by itself:
// keys and presses that leave an open cell first pass leaveEditor(), and closeEditor() holds a
// refused cell open. Clicks are reported through the owner's signals, with rows from 1 and 0 for a
// place without a cell.
class GridTable : public QTableView {
public:
    explicit GridTable(GridView *owner) : QTableView(owner), m_owner(owner) {}
    bool editing() const { return state() == EditingState; }
    // Names the base class's closeEditor() outright, which goes past the override below: a dropped
    // text must close even when the grid refused the last edit.
    void dropEditor(QWidget *editor) { QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache); }

protected:
    // Leaving a cell first hands its text to the grid; a refusal keeps it.
    bool leaveEditor()
    {
        // With no open cell or no grid there is nothing to hand over, and the move may go ahead.
        if (state() != EditingState || !m_owner->m_grid)
            return true;
        return m_owner->m_grid->acceptText() == 1;
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter moves on as MoveNext does and is consumed here, so the base class's own
            // handling of the key does not run. When the grid refuses the text the key is
            // swallowed and the cell stays open.
            if (!leaveEditor())
                return;
            if (model() && model()->rowCount() > 0) {
                const QModelIndex next = moveCursor(MoveNext, e->modifiers());
                if (next.isValid())
                    setCurrentIndex(next);
            }
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!leaveEditor())
                return;
            break;
        case Qt::Key_Escape:
            if (state() != EditingState) {
                e->ignore(); // the window's cancel button
                return;
            }
            break;
        default:
            break;
        }
        QTableView::keyPressEvent(e);
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // A refusal swallows the press: the current cell stays where it is and no clicked signal
        // goes out.
        if (!leaveEditor())
            return;
        // The cell is looked up before the base class acts, because making it current can scroll
        // the table and bring another cell under the pointer. The signal follows afterwards, when
        // a change of current cell has already gone on to the grid.
        const QModelIndex index = indexAt(e->position().toPoint());
        QTableView::mousePressEvent(e);
        emit m_owner->clicked(index.isValid() ? index.row() + 1 : 0, m_owner->objectAt(index));
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        const QModelIndex index = indexAt(e->position().toPoint());
        QTableView::mouseDoubleClickEvent(e);
        emit m_owner->doubleClicked(index.isValid() ? index.row() + 1 : 0, m_owner->objectAt(index));
    }

    // Reverting goes straight through, since it hands no value to the grid. With other hints the
    // model is asked whether it took the last edit; if not, the base class is not called, so the
    // editor survives and gets the focus back.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // A value the grid refused keeps its cell open.
        if (hint != QAbstractItemDelegate::RevertModelCache && m_owner->m_model &&
            !m_owner->m_model->lastEditAccepted()) {
            editor->setFocus();
            return;
        }
        QTableView::closeEditor(editor, hint);
    }

    void scrollContentsBy(int dx, int dy) override;

    // Columns that fit their rows within the view follow its width (a
    // scroll bar coming or going changes it too).
    bool viewportEvent(QEvent *e) override
    {
        // The base class lays the table out first, so the fitting reads the new viewport width. A
        // change of height alone is ignored, as it leaves the room for columns as it was.
        const bool done = QTableView::viewportEvent(e);
        if (e->type() == QEvent::Resize) {
            const auto *r = static_cast<QResizeEvent *>(e);
            if (r->size().width() != r->oldSize().width())
                m_owner->fitRows(-1, true);
        }
        return done;
    }

private:
    GridView *m_owner;
};

// ---------------------------------------------------------------- footer

class GridFooter : public QWidget {
public:
    // The line of summary texts. It holds no positions: items() picks the texts, placedItems()
    // works out their places from the table's header, and painting, tooltips and the view's
    // queries go through those two, so what is drawn and what is hit agree.
    GridFooter(GridView *owner, QTableView *table) : QWidget(owner), m_owner(owner), m_table(table)
    {
        setFixedHeight(lineHeight());
        setAutoFillBackground(true);
    }
    // Both the widget's height and the place of a text on line n are multiples of this; the two
    // have to use the same value or the lower lines would be cut off.
    int lineHeight() const { return fontMetrics().height() + 8; }
    void setGrid(Grid *grid)
    {
        m_grid = grid;
        int lines = 1;
        if (grid)
            for (const auto &s : grid->def().summary)
                lines = std::max(lines, s.line + 1);
        setFixedHeight(lineHeight() * lines);
    }
    // Names in lower case, as items() and isSummaryVisible() look them up with toLower(); an entry
    // in another case would not be found. It comes on top of the definition's own isVisible.
    std::set<QString> hidden;

    // Texts standing under each column: (field, text, colour, line).
    struct Item {
        int field;
        QString text;
        qint64 colour;
        int line;
        QString name;
        bool labelled;
    };
    std::vector<Item> items() const
    {
        std::vector<Item> out;
        if (!m_grid)
            return out;
        for (const auto &s : m_grid->def().summary) {
            if (!s.isVisible || hidden.count(s.name.toLower()))
                continue;
            int field = s.column.isEmpty() ? -1 : m_grid->columnIndex(s.column);
            // A summary that names no known column stands under the first column not hidden, by
            // field number and not by shown order. With every column hidden the field stays -1 and
            // placedItems() leaves the text out.
            if (field < 0) {
                for (int f = 0; f < m_grid->fieldCount() && field < 0; ++f)
                    if (!m_table->isColumnHidden(f))
                        field = f;
            }
            out.push_back({field, m_grid->summaryText(s.name), s.color, s.line, s.name, !s.labelText.isEmpty()});
        }
        return out;
    }

protected:
    // The tooltip is asked for afresh at the pointer's place, as the texts move with the columns.
    // Where there is no tip an earlier one is taken down, and the event counts as handled either
    // way.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(e);
            const QString tip = static_cast<GridView *>(m_owner)->summaryTipAt(help->pos());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_grid && m_grid->def().summaryRule) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 2));
            p.drawLine(0, 1, width(), 1);
        }
        for (const Placed &placed : placedItems()) {
            const Item &item = placed.item;
            p.setPen(item.colour >= 0 ? colourFromNumber(item.colour) : palette().color(QPalette::WindowText));
            p.drawText(placed.rect, Qt::AlignLeft | Qt::AlignVCenter, item.text);
        }
    }

public:
    // Each shown text with the place it is drawn in: under the start of its
    // column, or just after the text before it on the same line when that one
    // is wider than its column, so that no two texts run into each other;
    // within the lines' width where the columns are scrolled.
    struct Placed {
        Item item;
        QRect rect;
    };
    // Works in passes: put each text at the start of its column, sort by line and place, push
    // texts right off the one before, then pull them left from the right edge. The shift at the
    // top is the distance between the left edges of the table's viewport and of the footer, both
    // measured in the view, since the header reports places relative to the viewport.
    std::vector<Placed> placedItems() const
    {
        // Header sections are in viewport coordinates: shift them into ours.
        const int shift = m_table->viewport()->mapTo(m_owner, QPoint(0, 0)).x() - mapTo(m_owner, QPoint(0, 0)).x();
        std::vector<Placed> out;
        for (const Item &item : items()) {
            if (item.field < 0 || m_table->isColumnHidden(item.field))
                continue;
            const QHeaderView *header = m_table->horizontalHeader();
            const int at = header->sectionViewportPosition(item.field);
            const int x = at + shift + 3;
            Item shown = item;
            // A figure without a label of its own whose column is scrolled
            // out of view says which column it totals, where it then stands.
            const bool away = at + header->sectionSize(item.field) <= 0 || at >= m_table->viewport()->width();
            // Restricted to real columns, because the heading is read from the column list. A
            // heading broken over lines is joined and its blanks removed, so that it fits on the
            // one line here.
            if (away && !item.labelled && !item.text.isEmpty() && item.field < int(m_grid->def().columns.size())) {
                QString heading = m_grid->def().columns[size_t(item.field)].headerText;
                heading.replace(u'\n', QString()).remove(u' ');
                if (!heading.isEmpty())
                    shown.text = heading + QStringLiteral("：") + item.text;
            }
            out.push_back({shown, QRect(x, item.line * lineHeight(), fontMetrics().horizontalAdvance(shown.text),
                                        lineHeight())});
        }
        // Later passes compare a text with its neighbour in the list, which needs the texts of a
        // line together and from left to right. A stable sort keeps two summaries of the same
        // column in the order of the definition.
        std::stable_sort(out.begin(), out.end(), [](const Placed &a, const Placed &b) {
            return a.item.line != b.item.line ? a.item.line < b.item.line : a.rect.x() < b.rect.x();
        });
        const int gap = fontMetrics().horizontalAdvance(u' ');
        // Goes left to right, as a text is pushed off the final place of the one before it. With a
        // gap of 4, a text at 3 that is 100 wide moves a neighbour from 60 to 107. An empty text
        // pushes nothing.
        for (size_t i = 0; i < out.size(); ++i) {
            // A text under a column scrolled off the left stays at the left edge.
            if (out[i].rect.x() < 3)
                out[i].rect.moveLeft(3);
            const Placed *before = i > 0 ? &out[i - 1] : nullptr;
            if (before && before->item.line == out[i].item.line && !before->item.text.isEmpty()) {
                const int after = before->rect.x() + before->rect.width() + gap;
                if (out[i].rect.x() < after)
                    out[i].rect.moveLeft(after);
            }
        }
        // One running past the right edge (its column scrolled off, or wider
        // than the view) moves back into view, pushing the ones before it.
        int right = width() - 3;
        // Runs from the last text back, so that a moved text lowers the limit for the one before
        // it. In a footer 300 wide the limit is 297: a text 80 wide at 250 moves to 218, and with
        // a gap of 4 its predecessor may reach 214. A footer not on screen skips the pass and
        // keeps the places taken from the columns.
        for (size_t i = out.size(); isVisible() && i-- > 0;) {
            // Going back over a line break: the next text belongs to another line and has the full
            // width again.
            if (i + 1 < out.size() && out[i + 1].item.line != out[i].item.line)
                right = width() - 3;
            if (out[i].rect.right() > right)
                out[i].rect.moveRight(right);
            if (!out[i].item.text.isEmpty())
                right = out[i].rect.x() - gap;
        }
        return out;
    }

private:
    QWidget *m_owner;
    QTableView *m_table;
    QPointer<Grid> m_grid;
};

// Defined down here because it needs the complete GridFooter. The footer is a separate widget and
// does not scroll with the table; a vertical scroll moves none of its texts, so only a horizontal
// one repaints it.
void GridTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        m_owner->m_footer->update();
}

// ---------------------------------------------------------------- view

GridView::GridView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAutoFillBackground(true);
    m_title->setContentsMargins(4, 2, 4, 2);
    m_title->hide();
    m_table = new GridTable(this);
    m_table->setObjectName(QStringLiteral("table"));
    // Has to come before the settings and connections on horizontalHeader() below, which would
    // otherwise land on the header being replaced.
    m_table->setHorizontalHeader(new SpanHeader(this, m_table));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->horizontalHeader()->setSectionsMovable(true);
    // A QHeaderView made by hand does not take clicks until told to, and without them the
    // sectionClicked connection below would stay silent.
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setSortingEnabled(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens an editable cell as soon as it becomes current, so moving through the
    // table goes from editor to editor. That is why GridTable settles the open text before it lets
    // a move happen.
    m_table->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setWordWrap(false);
    m_footer = new GridFooter(this, m_table);
    m_footer->setObjectName(QStringLiteral("summary"));
    m_footer->hide();
    layout->addWidget(m_title);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_footer);
    setFocusProxy(m_table);

    // A heading click is reported as row 0 and the field's name with "_t" after it. An open cell
    // is settled first, as for a press on a cell; if the grid refuses its text, the click is
    // dropped.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!m_grid || (m_table->editing() && m_grid->acceptText() != 1))
            return;
        // A heading over several columns is the heading of the first.
        emit clicked(0, m_grid->fieldName(headingGroup(logical).front()) + QStringLiteral("_t"));
    });
    // The footer's places are derived from section sizes, order and scroll position while
    // painting, so a change to one of these has to ask for a repaint.
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, repaintFooter);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionMoved, this, repaintFooter);
    connect(m_table->horizontalHeader(), &QHeaderView::geometriesChanged, this, repaintFooter);
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
}

GridView::~GridView()
{
    // The view goes as it is closed: an open editor's text is dropped, never
    // handed to the grid. Then nothing the grid, the table or its header do
    // reaches this view, and the table goes while the view is whole, so none
    // of its own handlers runs on the remains of the view.
    dropEdit();
    if (m_grid) {
        m_grid->setEditSource(nullptr);
        disconnect(m_grid, nullptr, this, nullptr);
        disconnect(m_grid, nullptr, m_footer, nullptr);
    }
    // The footer's repaint connections were made with this view as their context, so disconnecting
    // the view from the header and scroll bar removes them as well.
    m_table->horizontalHeader()->disconnect(this);
    m_table->horizontalScrollBar()->disconnect(this);
    if (m_table->selectionModel())
        m_table->selectionModel()->disconnect(this);
    delete m_table;
    m_table = nullptr;
}

// The width at which the shown columns fit without scrolling sideways. Room for a vertical scroll
// bar is counted whether or not one is showing: columns of 100 and 80, a bar of 17 and a frame of
// 1 on both sides make 199.
int GridView::columnsWidth() const
{
    const QHeaderView *header = m_table->horizontalHeader();
    int w = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            w += header->sectionSize(c);
    const QHeaderView *rows = m_table->verticalHeader();
    if (rows->isVisible())
        w += rows->width();
    w += m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table);
    return w + 2 * m_table->frameWidth() + contentsMargins().left() + contentsMargins().right();
}

// Gives the shown fields under the same heading as `field`, in shown order, the one that carries
// the heading first. A field outside a spanning heading, or a hidden one, comes back alone. The
// result is never empty, so callers may take front() and test for a size of 2 or more.
std::vector<int> GridView::headingGroup(int field) const
{
    if (!m_grid)
        return {field};
    const GridDef &d = m_grid->def();
    const QHeaderView *header = m_table->horizontalHeader();
    // Walk the columns in their shown order; a spanning heading covers the
    // next columns, of which the hidden ones take no room.
    for (int v = 0; v < header->count(); ++v) {
        const int first = header->logicalIndex(v);
        const int columns = spanOf(d, first).columns;
        if (header->isSectionHidden(first) || columns < 2)
            continue;
        std::vector<int> group{first};
        // The span counts places in the shown order, hidden ones included: a heading of 3 at place
        // 2 covers places 2 to 4, and with place 3 hidden the group has two fields. The header's
        // end cuts it short.
        for (int w = v + 1; w < header->count() && w < v + columns; ++w) {
            const int next = header->logicalIndex(w);
            if (!header->isSectionHidden(next))
                group.push_back(next);
        }
        if (std::find(group.begin(), group.end(), field) != group.end())
            return group;
    }
    return {field};
}

QString GridView::headingText(const QString &name) const
{
    if (!m_grid)
        return {};
    const int field = m_grid->columnIndex(name);
    if (field < 0)
        return {};
    const std::vector<int> group = headingGroup(field);
    if (group.size() >= 2)
        return spanOf(m_grid->def(), group.front()).text;
    return m_model ? m_model->headerData(field, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// In the header's viewport coordinates, so it moves as the table scrolls and may lie partly
// outside. A column under a spanning heading gives the rectangle of the whole heading; an unknown
// or hidden one gives an empty rectangle.
QRect GridView::headingRect(const QString &name) const
{
    if (!m_grid)
        return {};
    const int field = m_grid->columnIndex(name);
    const QHeaderView *header = m_table->horizontalHeader();
    if (field < 0 || header->isSectionHidden(field))
        return {};
    QRect whole;
    for (int f : headingGroup(field))
        whole |= QRect(header->sectionViewportPosition(f), 0, header->sectionSize(f), header->height());
    return whole;
}

QTableView *GridView::table() const
{
    return m_table;
}

// Replaces the grid in a fixed order: drop the open cell, cut the old grid's connections, give the
// table its new model and delegate, and only then delete the old ones. Passing null leaves the
// view empty. The grid is not owned here.
void GridView::setGrid(Grid *grid)
{
    // An open cell belongs to the grid that goes: its text is dropped.
    dropEdit();
    if (m_grid) {
        m_grid->setEditSource(nullptr);
        disconnect(m_grid, nullptr, this, nullptr);
        disconnect(m_grid, nullptr, m_footer, nullptr);
    }
    m_grid = grid;
    // Kept until the table has been given their successors, so that it does not work on a deleted
    // model meanwhile. The members are cleared at once, which makes fitRows() and syncCurrent()
    // return early if they are reached in between.
    GridModel *oldModel = m_model;
    GridDelegate *oldDelegate = m_delegate;
    m_model = nullptr;
    m_delegate = nullptr;
    m_footer->setGrid(grid);
    if (!grid) {
        m_table->setModel(nullptr);
        delete oldModel;
        delete oldDelegate;
        return;
    }
    m_model = new GridModel(grid, this);
    m_delegate = new GridDelegate(grid, this);
    m_delegate->setOwnColours(m_model->hasColourExpressions());
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    delete oldModel;
    delete oldDelegate;
    // Makes this view the place the grid turns to for an open cell. The destructor and the next
    // setGrid() take it back with null, so a grid that outlives the view holds no pointer to it.
    grid->setEditSource(this);
    setTitle(grid->def().title);
    applyColumns();

    // Connected again for each grid, because setModel() gives the table a new selection model.
    // While the flag is set, the grid's answering signals find syncCurrent() returning at once,
    // which stops table and grid from calling each other in a circle.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (m_syncing || !m_grid)
                    return;
                m_syncing = true;
                if (current.isValid()) {
                    m_grid->setRow(current.row() + 1);
                    m_grid->setColumn(current.column());
                }
                m_syncing = false;
            });
    // The table is moved first, so listeners to rowFocusChanged find it on the new row already.
    connect(grid, &Grid::currentRowChanged, this, [this](int row) {
        syncCurrent();
        emit rowFocusChanged(row);
    });
    connect(grid, &Grid::currentColumnChanged, this, [this] { syncCurrent(); });
    // A row outside the model is ignored. The current column is kept in view; without a current
    // cell its number is -1 and column 0 is used.
    connect(grid, &Grid::scrollRequested, this, [this](int row) {
        if (row >= 1 && row <= m_model->rowCount())
            m_table->scrollTo(m_model->index(row - 1, std::max(0, m_table->currentIndex().column())));
    });
    connect(grid, &Grid::reloaded, this, [this] {
        // An editor opened on rows that were read again writes nowhere.
        if (m_delegate && m_delegate->editorIsStale())
            dropEdit();
        syncCurrent();
        fitRows();
        m_footer->update();
    });
    // These three connections have the footer as their context, so disconnecting the view alone
    // would not end them; hence the second disconnect in setGrid() and in the destructor.
    connect(grid, &Grid::itemSet, m_footer, [this](int row, int column) {
        fitRow(row, column);
        m_footer->update();
    });
    connect(grid, &Grid::rowInserted, m_footer, [this](int row) {
        fitRow(row);
        m_footer->update();
    });
    // A removed row can leave a column wider than its rows now need; the width stays until
    // fitRows() measures the rows again.
    connect(grid, &Grid::rowRemoved, m_footer, [this] { m_footer->update(); });
    syncCurrent();
}

void GridView::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // A font the list gets later (from the page it is placed in) changes what
    // its columns need.
    if (e->type() == QEvent::FontChange && m_grid) {
        // The row height is derived from the font as in the constructor and does not follow a new
        // one by itself.
        m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
        applyColumns();
    }
}

namespace {

// A text as wide as the widest a display format writes: every place of a digit
// or a date part as "0", the pattern's own characters as they are.
QString widestFormatted(const QString &format, ColumnType type)
{
    // The first section alone is measured. "[red]#,##0.00;0" loses its bracketed prefix and
    // becomes "0,000.00". Blanks at the end of a pattern are kept, as they take room in the cell
    // too; a section of blanks alone counts as no format.
    QString section = format.section(u';', 0, 0).trimmed().isEmpty() ? QString() : format.section(u';', 0, 0);
    while (section.startsWith(u'[')) {
        const qsizetype end = section.indexOf(u']');
        if (end < 0)
            break;
        section = section.mid(end + 1);
    }
    // Without a pattern, dates are measured in their full form. Other types give an empty text,
    // which has no width and leaves the decision to the caller's other measures.
    if (section.isEmpty()) {
        if (type == ColumnType::Date)
            return QStringLiteral("0000-00-00");
        if (type == ColumnType::DateTime)
            return QStringLiteral("0000-00-00 00:00:00");
        return {};
    }
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            out += c;
        } else if (c == u'\\' && i + 1 < section.size()) {
            // The character after a backslash stands for itself and is stepped over, so "\0"
            // yields one literal 0. A backslash at the very end is copied as it is.
            out += section.at(++i);
        } else if (c == u'$') {
            out += QChar(0x00A5);
        } else if (QStringLiteral("#0@ymdhsfYMDHSF").contains(c)) {
            out += u'0';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Lays the columns out from the definition, in steps that build on each other: the width of single
// columns, the extra room for spanning headings, then the result stored as the columns' own
// widths, from which fitRows() starts.
void GridView::applyColumns()
{
    const GridDef &d = m_grid->def();
    QHeaderView *header = m_table->horizontalHeader();
    const QFontMetrics fm(header->font());
    for (int f = 0; f < m_grid->fieldCount(); ++f) {
        const bool isColumn = f < int(d.columns.size());
        const bool visible = isColumn ? d.columns[size_t(f)].isVisible : d.computedFields[size_t(f - d.columns.size())].isVisible;
        m_table->setColumnHidden(f, !visible);
        // A width above zero in the definition is taken as it stands; zero or less asks for the
        // measuring below, where every step can only raise w.
        int width = isColumn ? d.columns[size_t(f)].width : d.computedFields[size_t(f - d.columns.size())].width;
        if (width <= 0) {
            // From the header's widest line and the column's size, never from the rows.
            const QString headerText = isColumn ? d.columns[size_t(f)].headerText
                                                : d.computedFields[size_t(f - d.columns.size())].headerText;
            int w = 0;
            for (const QString &line : headerText.split(u'\n'))
                w = std::max(w, fm.horizontalAdvance(line));
            const int size = isColumn ? d.columns[size_t(f)].size : 0;
            // The declared size counts as at least 4 and at most 30 digits, so a column of size 0
            // stays readable and one of size 200 does not fill the view.
            w = std::max(w, fm.horizontalAdvance(QString(std::clamp(size, 4, 30), u'0')));
            // The widest text the display format writes, in the cells' font:
            // "####0.00 " holds 99999.99, "yyyy-mm-dd" a whole date.
            const QString format = isColumn ? d.columns[size_t(f)].format
                                            : d.computedFields[size_t(f - d.columns.size())].format;
            const ColumnType type = isColumn ? d.columns[size_t(f)].type : ColumnType::String;
            w = std::max(w, m_table->fontMetrics().horizontalAdvance(widestFormatted(format, type)));
            if (isColumn && !d.columns[size_t(f)].widestText.isEmpty())
                w = std::max(w, m_table->fontMetrics().horizontalAdvance(d.columns[size_t(f)].widestText));
            // The summary texts under the column, so that they stand apart.
            const QString name = m_grid->fieldName(f);
            for (const auto &s : d.summary) {
                if (!s.isVisible || s.column.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                // Long is passed so that a missing format yields an empty text, not a date. A
                // summary that is computed but has no format is then given room for four digits.
                // The measuring uses the footer's font, in which the text is drawn.
                QString widest = widestFormatted(s.format, ColumnType::Long);
                if (widest.isEmpty() && !s.expression.trimmed().isEmpty())
                    widest = QStringLiteral("0000");
                w = std::max(w, m_footer->fontMetrics().horizontalAdvance(s.labelText + widest));
            }
            if (isColumn && d.columns[size_t(f)].edit.kind == EditKind::CheckBox) {
                // The box and its text side by side, in the cells' font.
                const QStyle *style = m_table->style();
                const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
                w = std::max(w, style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_table) + margin * 4 +
                                    m_table->fontMetrics().horizontalAdvance(d.columns[size_t(f)].edit.label));
            }
            if (isColumn && d.columns[size_t(f)].edit.kind != EditKind::CheckBox) {
                // A coded column shows its codes' texts, in the cells' font, whole.
                const QStyle *style = m_table->style();
                const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
                for (const CodeEntry &code : d.columns[size_t(f)].edit.codes)
                    w = std::max(w, m_table->fontMetrics().horizontalAdvance(code.text) + margin * 2);
                // A masked column shows the longest value its mask takes, with
                // the blanks its display format puts after it.
                const ColumnDef &c = d.columns[size_t(f)];
                if (c.edit.kind == EditKind::Mask && !c.edit.mask.isEmpty()) {
                    QString longest = c.edit.mask;
                    // Places for a typed character are measured as "0" and the mask's other
                    // characters as themselves: "##-##" with a format that ends in two blanks is
                    // measured as "00-00" and two blanks.
                    for (QChar &ch : longest)
                        if (QStringLiteral("#09xXaA!^yYmMdDhHsS").contains(ch))
                            ch = u'0';
                    qsizetype blanks = 0;
                    while (blanks < c.format.size() && c.format.at(c.format.size() - 1 - blanks) == u' ')
                        ++blanks;
                    longest += QString(blanks, u' ');
                    w = std::max(w, m_table->fontMetrics().horizontalAdvance(longest) + margin * 2);
                }
            }
            width = w + 16;
        }
        header->resizeSection(f, width);
    }
    // A heading over several columns: the first one takes what the others
    // leave short of its widest line.
    for (int f = 0; f < m_grid->fieldCount(); ++f) {
        // headingGroup() gives the same group for each of its fields; acting on its first field
        // alone widens the group once.
        const std::vector<int> group = headingGroup(f);
        if (group.size() < 2 || group.front() != f)
            continue;
        int need = 0, have = 0;
        for (const QString &line : spanOf(d, f).text.split(u'\n'))
            need = std::max(need, fm.horizontalAdvance(line) + 16);
        for (int g : group)
            have += header->sectionSize(g);
        // Sections of 60 and 70 under a heading that needs 150 are 20 short, so the first one
        // becomes 80.
        if (have < need)
            header->resizeSection(f, header->sectionSize(f) + need - have);
    }
    bool anyHeaderLines = std::any_of(d.columns.begin(), d.columns.end(), [](const ColumnDef &c) {
        return c.headerText.contains(u'\n') || c.spanHeading.contains(u'\n');
    });
    for (const ComputedDef &c : d.computedFields)
        anyHeaderLines = anyHeaderLines || c.headerText.contains(u'\n') || c.spanHeading.contains(u'\n');
    // Room for two lines when a heading contains a line break; 0 lifts the minimum an earlier grid
    // may have set.
    header->setMinimumHeight(anyHeaderLines ? fm.height() * 2 + 8 : 0);
    m_footer->setVisible(!d.summary.empty());
    // Taken after the spanning headings had their room and before the rows are fitted. Stored
    // later, fitted widths would pass for the columns' own, and a column could not go back when
    // its rows get shorter.
    m_ownWidths.assign(size_t(m_grid->fieldCount()), 0);
    m_fitNeeds.assign(size_t(m_grid->fieldCount()), 0);
    for (int f = 0; f < m_grid->fieldCount(); ++f)
        m_ownWidths[size_t(f)] = header->sectionSize(f);
    fitRows();
}

// Measures the rows of the columns that fit or narrow to them and then shares out the widths.
// `only` limits this to one field, -1 means all; withinViewOnly leaves out columns whose width
// does not depend on the view. The need found replaces the former one, so columns can shrink here,
// unlike in fitRow().
void GridView::fitRows(int only, bool withinViewOnly)
{
    if (!m_grid || !m_model)
        return;
    const GridDef &d = m_grid->def();
    m_fitNeeds.resize(m_ownWidths.size(), 0);
    // Checked against both sizes, as a resize may come while a new model is set and the stored
    // widths still belong to the former grid, or are empty.
    for (int f = 0; f < int(d.columns.size()) && f < int(m_ownWidths.size()); ++f) {
        const ColumnDef::Fit fit = d.columns[size_t(f)].fit;
        const bool narrows = d.columns[size_t(f)].narrowsToRows;
        if ((fit == ColumnDef::Fit::None && !narrows) || (only >= 0 && only != f) ||
            (withinViewOnly && fit != ColumnDef::Fit::RowsWithinView && !narrows))
            continue;
        // Names repeat (a unit on every site's rows): each is measured once.
        QHash<QString, int> measured;
        // Stays 0 when there are no rows, so such a column falls back on its own width or, if it
        // narrows, on its header.
        int need = 0;
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QString text = m_model->index(r, f).data().toString();
            auto it = measured.constFind(text);
            if (it == measured.constEnd())
                it = measured.insert(text, fitWidth(f, text));
            need = std::max(need, it.value());
        }
        m_fitNeeds[size_t(f)] = need;
    }
    applyFitWidths();
}

// The cheap path for one changed or new row, numbered from 1. It can only raise a column's need: a
// longer text widens the column, while a shorter one changes nothing, since other rows would have
// to be read to know whether the width is still needed.
void GridView::fitRow(int row, int only)
{
    if (!m_grid || !m_model || row < 1 || row > m_model->rowCount())
        return;
    const GridDef &d = m_grid->def();
    m_fitNeeds.resize(m_ownWidths.size(), 0);
    bool wider = false;
    for (int f = 0; f < int(d.columns.size()) && f < int(m_ownWidths.size()); ++f) {
        if ((d.columns[size_t(f)].fit == ColumnDef::Fit::None && !d.columns[size_t(f)].narrowsToRows) ||
            (only >= 0 && only != f))
            continue;
        const int need = fitWidth(f, m_model->index(row - 1, f).data().toString());
        if (need > m_fitNeeds[size_t(f)]) {
            m_fitNeeds[size_t(f)] = need;
            wider = true;
        }
    }
    if (wider)
        applyFitWidths();
}

int GridView::cellWidth(const QString &text) const
{
    const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
    return m_table->fontMetrics().horizontalAdvance(text) + 2 * margin + 8;
}

int GridView::fitWidth(int field, const QString &text) const
{
    // A drop-down typed into opens over its cell with its arrow beside the
    // text: the column holds both.
    const EditStyle &edit = m_grid->def().columns[size_t(field)].edit;
    if ((edit.kind != EditKind::DropDownList && edit.kind != EditKind::DropDownGrid) || edit.readOnly ||
        m_grid->isReadOnly())
        return cellWidth(text);
    QStyleOptionComboBox box;
    box.initFrom(m_table);
    // The 200 is a trial width that cancels out: what counts is the difference between the box and
    // the text field the style leaves in it. A field of 178 means 22 for arrow and frame.
    box.rect = QRect(0, 0, 200, m_table->verticalHeader()->defaultSectionSize());
    const QStyle *style = m_table->style();
    const int arrow = box.rect.width() -
                      style->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, m_table).width();
    return cellWidth(text) + arrow;
}

// Derives widths from m_ownWidths and m_fitNeeds, not from the fitted columns' present sizes, so
// repeated calls give the same result and columns give room back when the view gets narrower.
void GridView::applyFitWidths()
{
    QHeaderView *header = m_table->horizontalHeader();
    const GridDef &d = m_grid->def();
    const int fields = std::min(int(d.columns.size()), int(m_fitNeeds.size()));
    const auto fitOf = [&](int f) { return f < fields ? d.columns[size_t(f)].fit : ColumnDef::Fit::None; };
    // A section already at its width is left alone, which spares the resize signal and the
    // footer's repaint.
    const auto resize = [&](int f, int width) {
        if (header->sectionSize(f) != width)
            header->resizeSection(f, width);
    };
    // Columns that fit their rows wholly widen first.
    for (int f = 0; f < fields; ++f)
        if (fitOf(f) == ColumnDef::Fit::Rows)
            resize(f, std::max(m_ownWidths[size_t(f)], m_fitNeeds[size_t(f)]));
    // A column that narrows to its rows starts from its header and its rows'
    // widest text, never beyond its own width.
    const QFontMetrics fm(header->font());
    // With an own width of 200, rows that need 90 and a header line of 60 (76 with its margin),
    // the column starts at 90. Rows that need 250 would leave it at 200.
    const auto base = [&](int f) {
        const int own = m_ownWidths[size_t(f)];
        if (f >= fields || !d.columns[size_t(f)].narrowsToRows)
            return own;
        int least = m_fitNeeds[size_t(f)];
        for (const QString &line : d.columns[size_t(f)].headerText.split(u'\n'))
            least = std::max(least, fm.horizontalAdvance(line) + 16);
        return std::min(own, least);
    };
    // The room the view leaves beside the other shown columns and the
    // starting widths of those that fit within it, shared among them: each
    // takes what it lacks while an equal share holds it, the longer ones the
    // rest.
    int room = m_table->viewport()->width();
    std::vector<int> within;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        if (fitOf(c) == ColumnDef::Fit::RowsWithinView) {
            within.push_back(c);
            room -= base(c);
        } else {
            // A narrowing column that does not share the view's room gets its final width here,
            // before its size is taken off the room on the next line.
            if (c < fields && d.columns[size_t(c)].narrowsToRows && fitOf(c) == ColumnDef::Fit::None)
                resize(c, base(c));
            room -= header->sectionSize(c);
        }
    }
    const auto lacks = [&](int f) { return std::max(0, m_fitNeeds[size_t(f)] - base(f)); };
    std::stable_sort(within.begin(), within.end(), [&](int a, int b) { return lacks(a) < lacks(b); });
    // Columns that already overfill the view leave a negative room; at 0 the sharing columns stay
    // at their starting widths and the table scrolls.
    room = std::max(0, room);
    for (size_t i = 0; i < within.size(); ++i) {
        const int f = within[i];
        // The order by need makes this work: what a modest column leaves of its share goes to
        // those after it. With 100 to give and needs of 10, 50 and 80, the first takes 10 (its
        // share is 33), the second 45 of 90 and the last the remaining 45.
        const int give = std::min(lacks(f), room / int(within.size() - i));
        room -= give;
        resize(f, base(f) + give);
    }
}

// Brings the table to the grid's current cell; the other direction is the currentChanged
// connection in setGrid(). The flag is held throughout, so the selection change made here is not
// sent back to the grid.
void GridView::syncCurrent()
{
    if (m_syncing || !m_grid || !m_model)
        return;
    m_syncing = true;
    const int row = m_grid->currentRow();
    if (row >= 1 && row <= m_model->rowCount()) {
        int column = m_grid->currentColumn();
        // The grid may name no column, or a hidden one that cannot show the focus. The table then
        // keeps its present column, or starts at 0, and steps right to the first one shown; the
        // grid's own column is left as it is.
        if (column < 0 || column >= m_model->columnCount() || m_table->isColumnHidden(column)) {
            column = m_table->currentIndex().isValid() ? m_table->currentIndex().column() : 0;
            while (column < m_model->columnCount() - 1 && m_table->isColumnHidden(column))
                ++column;
        }
        const QModelIndex index = m_model->index(row - 1, column);
        if (m_table->currentIndex() != index)
            m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    } else {
        // A grid without a current row leaves the table without a selection and without a current
        // cell.
        m_table->selectionModel()->clear();
    }
    m_syncing = false;
}

QString GridView::objectAt(const QModelIndex &index) const
{
    if (!index.isValid() || !m_grid)
        return {};
    return m_grid->fieldName(index.column());
}

void GridView::setTitle(const QString &title)
{
    // The text decides about visibility again on each call, so setTitleVisible() holds until the
    // next title is set.
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString GridView::title() const
{
    return m_title->text();
}

void GridView::setTitleVisible(bool on)
{
    m_title->setVisible(on);
}

void GridView::setColumnVisible(const QString &name, bool visible)
{
    if (!m_grid)
        return;
    const int f = m_grid->columnIndex(name);
    // Hidden equal to the wanted visibility means the state has to change; when it already fits,
    // no widths are worked out again.
    if (f >= 0 && m_table->isColumnHidden(f) == visible) {
        m_table->setColumnHidden(f, !visible);
        // The room the columns leave changes with it.
        if (!m_fitNeeds.empty())
            applyFitWidths();
    }
    m_footer->update();
}

bool GridView::isColumnVisible(const QString &name) const
{
    const int f = m_grid ? m_grid->columnIndex(name) : -1;
    return f >= 0 && !m_table->isColumnHidden(f);
}

void GridView::moveColumn(const QString &name, int visualIndex)
{
    const int f = m_grid ? m_grid->columnIndex(name) : -1;
    if (f < 0)
        return;
    QHeaderView *h = m_table->horizontalHeader();
    // The wanted place counts hidden columns too and is brought into range, so a number past the
    // end moves the column last. A known field implies at least one section, which keeps the range
    // valid.
    h->moveSection(h->visualIndex(f), std::clamp(visualIndex, 0, h->count() - 1));
}

void GridView::setColumnWidth(const QString &name, int pixels)
{
    const int f = m_grid ? m_grid->columnIndex(name) : -1;
    if (f >= 0)
        m_table->horizontalHeader()->resizeSection(f, pixels);
}

void GridView::setSummaryVisible(const QString &name, bool visible)
{
    // Showing a name merely takes it off the hidden set: a summary the definition marks invisible
    // stays out of items() all the same.
    if (visible)
        m_footer->hidden.erase(name.toLower());
    else
        m_footer->hidden.insert(name.toLower());
    m_footer->update();
}

bool GridView::isSummaryVisible(const QString &name) const
{
    if (!m_grid || m_footer->hidden.count(name.toLower()))
        return false;
    for (const auto &s : m_grid->def().summary)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.isVisible;
    return false;
}

// In the footer's coordinates and after texts were moved off each other, so it need not lie under
// its column. A hidden or unknown summary gives an empty rectangle.
QRect GridView::summaryArea(const QString &name) const
{
    for (const auto &placed : m_footer->placedItems())
        if (placed.item.name.compare(name, Qt::CaseInsensitive) == 0)
            return placed.rect;
    return {};
}

// The text as drawn, with the column's heading in front when the column is scrolled away;
// summaryLine() reads items() and gives the bare text.
QString GridView::summaryShown(const QString &name) const
{
    for (const auto &placed : m_footer->placedItems())
        if (placed.item.name.compare(name, Qt::CaseInsensitive) == 0)
            return placed.item.text;
    return {};
}

// The point is in the footer's coordinates. The placed text gives the summary's name, by which its
// tip is found in the definition.
QString GridView::summaryTipAt(const QPoint &point) const
{
    if (!m_grid)
        return {};
    for (const auto &placed : m_footer->placedItems()) {
        if (!placed.rect.contains(point))
            continue;
        for (const auto &s : m_grid->def().summary)
            if (s.name.compare(placed.item.name, Qt::CaseInsensitive) == 0)
                return s.tipText;
    }
    return {};
}

// A negative `line` takes the texts of all lines, in the order of the definition. Summaries
// without a column of their own count for the first column not hidden, as items() assigns them.
QString GridView::summaryLine(const QString &column, int line) const
{
    if (!m_grid)
        return {};
    const int field = m_grid->columnIndex(column);
    QStringList texts;
    for (const auto &item : m_footer->items())
        if (item.field == field && (line < 0 || item.line == line))
            texts << item.text;
    return texts.join(u' ');
}

void GridView::setReadOnly(bool on)
{
    if (m_grid)
        m_grid->setReadOnly(on);
}

QWidget *GridView::openEditor() const
{
    // The delegate is asked only while the table is in its editing state, so an editor no longer
    // in use is not handed out.
    return m_delegate && m_table->editing() ? m_delegate->openEditor() : nullptr;
}

bool GridView::pendingEdit(int *row, int *column, QString *text) const
{
    return m_delegate && m_table->editing() &&
           m_delegate->pendingEdit(row, column, text);
}

void GridView::dropEdit()
{
    if (QWidget *editor = openEditor())
        m_table->dropEditor(editor);
}

void GridView::editFinished(bool accepted)
{
    // After a refusal the delegate is told nothing, so the edit stays open for the user to
    // correct.
    if (accepted && m_delegate)
        m_delegate->finishEdit();
}

} // namespace dw
