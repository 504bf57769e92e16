#pragma once
// The command button of every window but the main frame: an inner button
// `pb_1` that fills the object and carries caption, font, caption colour, face
// picture, tip and default/cancel role, and an icon `p_1` lying over it.
//
// A window sets the settings (the public members of PicButtonSettings) on its
// instance; the constructor reads them once, before the button is first shown
// (or when constructor() is called). Afterwards `tiptext`, the picture names,
// the caption colours and `movein_bold` are read again at each change of look.
//
// The action of a button is the window's handler of `clicked`, which the
// button posts after each click of the inner button has been processed.
#include "core/controls/PicButtonLogic.h"

#include <QPushButton>
#include <QWidget>

class QLabel;
class QShortcut;

namespace core {

// The inner button: draws its caption with the alignment, colour and weight
// it is given, over an optional face picture.
class PicInnerButton : public QPushButton {
    Q_OBJECT
public:
    explicit PicInnerButton(QWidget *parent = nullptr);

    void setCaptionLook(const QColor &color, int weight);
    void setCaptionAlignment(int horizontal, int vertical);
    void setFacePicture(const QString &name);
    QColor captionColor() const { return m_color; }
    int captionWeight() const { return m_weight; }
    Qt::Alignment captionAlignment() const { return m_align; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Arrow keys go on to the window (whose key rule may move the focus);
    // the button itself does not move the focus with them.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor m_color = Qt::black;
    int m_weight = 400;
    Qt::Alignment m_align = Qt::AlignRight | Qt::AlignVCenter;
    bool m_wrap = false;
    QString m_face;
};

class uo_picbutton : public QWidget, public PicButtonSettings {
    Q_OBJECT
public:
    explicit uo_picbutton(QWidget *parent = nullptr);

    // The usual button of a window: named `name` (its objectName), with
    // caption, tip and one picture with and without the mouse over it; the
    // caption turns bold while the mouse is over it.
    static uo_picbutton *make(QWidget *parent, const QString &name, const QString &text, const QString &tip,
                              const QString &picture = {});

    // Lays the button out from its settings and shows the move-out look.
    // Runs by itself before the button is first shown; later calls do nothing.
    void constructor();
    bool isConstructed() const { return m_constructed; }

    PicInnerButton *pb_1() const { return m_pb; }
    QLabel *p_1() const { return m_icon; }
    const PicButtonLogic &logic() const { return m_logic; }

    // Presses the inner button, as a click or its keys would.
    void click();

    // The design size, or more where the caption needs it.
    QSize sizeHint() const override;
    // What the caption needs whole, with the icon beside it: a layout
    // short of room shrinks the button no further.
    QSize minimumSizeHint() const override;

signals:
    // The button's action; posted after each click of the inner button.
    void clicked();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyLook();
    void placeParts();
    void innerClicked();

    PicInnerButton *m_pb;
    QLabel *m_icon;
    QShortcut *m_cancelKey = nullptr;
    PicButtonLogic m_logic{*this};
    bool m_constructed = false;
};

} // namespace core

using core::uo_picbutton;
