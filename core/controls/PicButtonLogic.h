#pragma once
// The look of the picture button and of the hover button as plain state
// machines: which icon, face picture, caption colour and weight they show,
// whether they track the pointer, and where the icon lies. The widgets apply
// what these say; tests drive them without pixels.
//
// Positions and sizes are layout units (core/controls/LayoutUnits.h); pixel
// sizes convert with the axis they lie on.
#include <QRect>
#include <QString>

namespace core {

// Settings of a picture button, as a window sets them on its instance.
struct PicButtonSettings {
    bool default_ = false; // the window's default button (Enter presses it)
    bool cancel = false;   // the window's cancel button (Escape presses it)
    QString buttontext = QStringLiteral("我的按钮");
    QString fontname = QStringLiteral("宋体");
    int fontsize = 12;
    QString tiptext = QStringLiteral("我的提示信息");
    QString movein_bj_pic;
    QString moveout_bj_pic;
    qint32 movein_fontcolor = 255; // red
    qint32 moveout_fontcolor = 0;  // black
    int htext_align = 2;           // 0 left, 1 centre, 2 right
    int vtext_align = 2;           // 0 multi-line, 1 top, 2 centre, 3 bottom
    QString movein_iconname;
    QString moveout_iconname;
    qint32 icon_size = 16; // pixels
    int hicon_align = 0;
    int vicon_align = 2;
    bool movein_bold = false;
};

// What the button shows at a moment.
struct PicButtonLook {
    QString iconName;    // current picture of the icon
    bool iconVisible = true;
    QString facePicture; // face picture of the inner button
    qint32 fontColor = 0;
    int weight = 400;
    QString tipText;
};

// The picture button: an inner button that fills the object and an icon over it.
class PicButtonLogic {
public:
    explicit PicButtonLogic(const PicButtonSettings &settings) : m_s(settings) {}

    // Lays the two parts out for an object of `width` × `height` units and
    // applies the move-out look (the constructor of the object).
    void construct(int width, int height, bool enabled);
    // Places the inner button and the icon for an object of `width` × `height`
    // units (part of construct(); again when a layout resizes the object).
    void layout(int width, int height);

    // A mouse move over the inner button (or anywhere while it tracks the
    // pointer), in units relative to the inner button.
    void mouseMove(int xpos, int ypos);
    // A click of the inner button: tracking ends, the look stays. The caller
    // posts the object's clicked event.
    void clicked();
    void getFocus();
    void loseFocus();

    bool picture_tr() const { return m_pictureTr; }
    bool capturing() const { return m_capturing; }
    const PicButtonLook &look() const { return m_look; }
    bool innerEnabled() const { return m_innerEnabled; }
    void setInnerEnabled(bool enabled) { m_innerEnabled = enabled; }

    // Geometry after construct(): the inner button and the icon, in units.
    QRect innerRect() const { return m_inner; }
    QRect iconRect() const { return m_icon; }

    // Icon design position, kept for alignment values without a rule.
    static constexpr int kIconDesignX = 37;
    static constexpr int kIconDesignY = 44;

private:
    void moveInLook();
    void moveOutLook();
    void iconRule();

    const PicButtonSettings &m_s;
    bool m_pictureTr = true;
    bool m_capturing = false;
    bool m_innerEnabled = true;
    PicButtonLook m_look;
    QRect m_inner;
    QRect m_icon{kIconDesignX, kIconDesignY, 119, 100};
};

// Settings of the hover button.
struct HoverButtonSettings {
    QString movein_pic;
    QString moveout_pic;
    qint32 movein_fontcolor = 255;
    qint32 moveout_fontcolor = 0;
    bool movein_bold = false;
};

struct HoverButtonLook {
    QString picture;
    qint32 fontColor = 0;
    int weight = 400;
};

// The hover button: one button that swaps its own picture, colour and weight.
class HoverButtonLogic {
public:
    explicit HoverButtonLogic(const HoverButtonSettings &settings) : m_s(settings) {}

    void construct();
    // A mouse move in units relative to the button of `width` × `height` units.
    void mouseMove(int xpos, int ypos, int width, int height);
    void clicked() { m_pictureTr = true; }
    void getFocus() { moveInLook(); }
    void loseFocus() { moveOutLook(); }

    bool picture_tr() const { return m_pictureTr; }
    bool capturing() const { return m_capturing; }
    const HoverButtonLook &look() const { return m_look; }

private:
    void moveInLook();
    void moveOutLook();

    const HoverButtonSettings &m_s;
    bool m_pictureTr = true;
    bool m_capturing = false;
    HoverButtonLook m_look;
};

// True when a move at (xpos, ypos) lies outside a button of `width` × `height`
// (a position equal to the width or height is still inside).
inline bool pointerLeft(int xpos, int ypos, int width, int height)
{
    return xpos < 0 || ypos < 0 || xpos > width || ypos > height;
}

} // namespace core
