#pragma once
// Editors for the edit styles: a text box (limit, letter case), a masked text
// box, a list of code/text pairs, the rows of a drop-down grid. Check boxes
// are toggled by the model's check state. The open editor is the view's
// pending edit for Grid::acceptText().
#include <QPointer>
#include <QStyledItemDelegate>

namespace dw {

class Grid;

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(Grid *grid, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The open editor: its row (from 1, where that row stands now), field and
    // the text it would store; false when the editor's row has left the view.
    bool pendingEdit(int *row, int *field, QString *text) const;
    QWidget *openEditor() const { return m_editor; }
    // Closes the open editor without storing again.
    void finishEdit();
    // Paint rows without the view's selection colours (the grid colours them).
    void setOwnColours(bool on) { m_ownColours = on; }

    // True when an editor is open on rows that have since been replaced.
    bool editorIsStale() const;

    // The stored text of what an editor shows.
    QString storedText(QWidget *editor, int field) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    Grid *m_grid;
    mutable QPointer<QWidget> m_editor;
    mutable int m_editorRow = 0, m_editorField = -1;
    // The grid's storage row the editor was opened on: a row deleted or moved
    // meanwhile never receives the editor's text.
    mutable int m_editorId = -1;
    // The grid's rows were replaced since the editor opened: its text belongs
    // to no row any more.
    mutable quint64 m_editorEpoch = 0;
    bool m_ownColours = false;
};

// An edit mask as a Qt input mask ("####-####" -> "0000-0000"), and the
// stored form of masked text (the mask's literal characters taken out).
QString qtInputMask(const QString &mask);
QString unmasked(const QString &mask, const QString &text);

} // namespace dw
