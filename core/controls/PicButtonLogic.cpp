/*
 * Drives the look of two kinds of button from pointer and focus events. Both read their settings
 * through a reference, so the settings must outlive the logic object, and a changed setting shows
 * at the next switch of look. The flag m_pictureTr says that the next mouse move has to apply the
 * move-in look; while it is false, moves are tested for having left the button.
 */
#include "core/controls/PicButtonLogic.h"

#include "core/controls/LayoutUnits.h"

namespace core {

void PicButtonLogic::construct(int width, int height, bool enabled)
{
    m_look.facePicture = m_s.moveout_bj_pic;
    m_look.tipText = m_s.tiptext;
    m_look.fontColor = m_s.moveout_fontcolor;
    m_look.weight = 400;
    m_innerEnabled = enabled;

    m_look.iconName = m_s.moveout_iconname;
    if (m_look.iconName.trimmed().isEmpty())
        m_look.iconVisible = false; // the constructor only ever hides the icon
    layout(width, height);
}

void PicButtonLogic::layout(int width, int height)
{
    m_inner = QRect(0, 0, width, height);
    // An icon of 16 pixels becomes 73 units wide (16 × 32 / 7, rounded) and 64 high; its margin of
    // 8 pixels is 37 units across but 32 down.
    const int iconW = qint16(units::pixelsToUnitsX(m_s.icon_size));
    const int iconH = qint16(units::pixelsToUnitsY(m_s.icon_size));
    const int margin = m_s.icon_size / 2; // truncated toward zero
    const int innerW = m_inner.width();
    const int innerH = m_inner.height();
    // Starting from the present position lets an alignment value without a rule leave that axis
    // where it was, at first the design position.
    int x = m_icon.x();
    int y = m_icon.y();
    if (m_s.hicon_align == 0)
        x = units::pixelsToUnitsX(margin);
    else if (m_s.hicon_align == 2)
        x = innerW - units::pixelsToUnitsX(margin) - iconW;
    else if (m_s.hicon_align == 1)
        x = (innerW - iconW) / 2;
    if (m_s.vicon_align == 1)
        y = units::pixelsToUnitsY(margin);
    else if (m_s.vicon_align == 3)
        y = innerH - units::pixelsToUnitsY(margin) - iconH;
    else if (m_s.vicon_align == 2)
        y = (innerH - iconH) / 2;
    m_icon = QRect(qint16(x), qint16(y), iconW, iconH);
}

void PicButtonLogic::moveInLook()
{
    m_look.iconName = m_s.movein_iconname;
    m_look.facePicture = m_s.movein_bj_pic;
    m_look.fontColor = m_s.movein_fontcolor;
    // Without the bold setting the weight is left alone; it is moveOutLook() that brings it back
    // to 400.
    if (m_s.movein_bold)
        m_look.weight = 700;
}

void PicButtonLogic::moveOutLook()
{
    m_look.iconName = m_s.moveout_iconname;
    m_look.facePicture = m_s.moveout_bj_pic;
    m_look.fontColor = m_s.moveout_fontcolor;
    m_look.weight = 400;
}

void PicButtonLogic::iconRule()
{
    m_look.iconVisible = !m_look.iconName.trimmed().isEmpty();
}

void PicButtonLogic::mouseMove(int xpos, int ypos)
{
    // This branch does not look at the position: the first move after construction or a click
    // shows the move-in look, and a later one can detect leaving.
    if (m_pictureTr) {
        moveInLook();
        m_capturing = true;
        m_pictureTr = false;
    } else if (pointerLeft(xpos, ypos, m_inner.width(), m_inner.height())) {
        moveOutLook();
        m_capturing = false;
        m_pictureTr = true;
    }
    iconRule();
}

void PicButtonLogic::clicked()
{
    m_pictureTr = true;
}

// Focus changes the look but not m_pictureTr, so the next mouse move is still judged by what
// earlier moves and clicks left there.
void PicButtonLogic::getFocus()
{
    m_look.tipText = m_s.tiptext;
    moveInLook();
    iconRule();
}

void PicButtonLogic::loseFocus()
{
    m_look.tipText = m_s.tiptext;
    moveOutLook();
    iconRule();
}

void HoverButtonLogic::construct()
{
    m_look.picture = m_s.moveout_pic;
    m_look.fontColor = m_s.moveout_fontcolor;
}

void HoverButtonLogic::moveInLook()
{
    m_look.picture = m_s.movein_pic;
    m_look.fontColor = m_s.movein_fontcolor;
    if (m_s.movein_bold)
        m_look.weight = 700;
}

void HoverButtonLogic::moveOutLook()
{
    m_look.picture = m_s.moveout_pic;
    m_look.fontColor = m_s.moveout_fontcolor;
    m_look.weight = 400;
}

// Takes the size with every move because this class keeps no geometry of its own; otherwise the
// states switch as in the picture button.
void HoverButtonLogic::mouseMove(int xpos, int ypos, int width, int height)
{
    if (m_pictureTr) {
        moveInLook();
        m_capturing = true;
        m_pictureTr = false;
    } else if (pointerLeft(xpos, ypos, width, height)) {
        moveOutLook();
        m_capturing = false;
        m_pictureTr = true;
    }
}

} // namespace core
