#pragma once
// A grid on screen in a free-form band layout (BandLayout.h): a title bar, the
// header band, one detail band per row (scrolling) and the summary band under
// the rows. Display only: nothing is typed into it.
//
//   dw::BandView *dw_2 = new dw::BandView(this);
//   dw_2->setObjectName("dw_2");
//   dw_2->setBands(groupBands());
//   dw_2->setGrid(&groups);
//   connect(dw_2, &dw::BandView::clicked, this, [](int row, const QString &object) { ... });
//
// Clicks report the object under the pointer by name, with the row under it
// (0 in the header and summary bands and below the last row); empty space in
// a row is "". The press that makes a double-click is reported only as the
// double-click, so a double-click gives one clicked and one doubleClicked.
// Keys: Up, Down, Page Up, Page Down, Home and End move between rows, Left
// and Right between the visible columns of the detail band; the current
// column is framed. Other keys go on to the window.
#include "platform/grid/BandLayout.h"
#include "platform/grid/Grid.h"

#include <QAbstractScrollArea>
#include <QPointer>

class QLabel;

namespace dw {

class BandView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit BandView(QWidget *parent = nullptr);
    ~BandView() override;

    void setBands(BandLayout bands);
    const BandLayout &bands() const { return m_bands; }
    // The grid shown (not owned).
    void setGrid(Grid *grid);
    Grid *grid() const { return m_grid; }

    void setTitle(const QString &title);
    QString title() const;
    void setTitleVisible(bool on);
    // Every object of that name in any band.
    void setObjectVisible(const QString &name, bool visible);
    bool isObjectVisible(const QString &name) const;
    // The right end of a line object, in layout units.
    void setLineEnd(const QString &name, int x2);
    int lineEnd(const QString &name) const;
    void setReadOnly(bool on);

    // The current detail column ("" before any).
    QString currentObject() const { return m_current; }
    void setCurrentObject(const QString &name);

    // Where an object is drawn, in viewport coordinates: a detail object in
    // `row` (from 1), a header or summary object with row 0. Empty when the
    // object or row is not shown.
    QRect objectRect(int row, const QString &name) const;
    // The object under a viewport point: (row, name) as clicked reports it.
    std::pair<int, QString> objectAt(const QPoint &point) const;
    // The text an object shows (a summary's formatted value, a column's cell).
    QString objectText(int row, const QString &name) const;

signals:
    void clicked(int row, const QString &object);
    void doubleClicked(int row, const QString &object);
    void rowFocusChanged(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class Band { Header, Detail, Summary };
    QRect toPixels(const QRect &units) const;
    int px(int unitsX) const;
    int py(int unitsY) const;
    int headerPx() const;
    int rowPx() const;
    int summaryPx() const;
    int contentWidth() const;
    QRect rowsArea() const;
    void rescale();
    void updateScrollBars();
    void ensureRowVisible(int row);
    std::vector<const BandObject *> focusable() const;
    const BandObject *find(const QString &name, Band *band = nullptr) const;
    void paintObject(QPainter &p, const BandObject &o, const QRect &r, int row, Band band);
    void moveCurrentObject(int step);
    void moveRow(int row);

    BandLayout m_bands;
    QPointer<Grid> m_grid;
    QLabel *m_title = nullptr;
    double m_scaleX = 0.25, m_scaleY = 0.25;
    QString m_current;
    // The last press, to tell the second press of a double-click.
    quint64 m_pressTime = 0;
    QPoint m_pressPoint;
    bool m_pressValid = false;
    bool m_doubleDone = false;
};

} // namespace dw
