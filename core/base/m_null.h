#pragma once
// The empty menu: a menu bar without any item, carried by the three working
// windows that open as dialogs instead of a role menu. Its look values are
// those every menu of the system shares, kept for a replacement.
#include <QMenuBar>

namespace core {

struct MenuLook {
    qint32 menutextcolor = 134217735;      // system colour 7, menu text
    qint32 menubackcolor = 134217732;      // system colour 4, menu
    qint32 menuhighlightcolor = 134217741; // system colour 13, highlight
    int textsize = 8;
    int weight = 400;
    QString facename = QStringLiteral("Tahoma");
    qint32 titlebackcolor = 134217730; // system colour 2, active caption
    qint32 bitmapbackcolor = 12632256; // red, green and blue 192
    bool menubitmaps = true;
    bool titlegradient = true;
    qint32 toolbartextcolor = 134217746;      // system colour 18, button text
    qint32 toolbarbackcolor = 67108864;       // button face
    qint32 toolbarhighlightcolor = 134217741; // system colour 13, highlight
    bool toolbargradient = true;
    bool bitmapgradient = true;
};

class m_null : public QMenuBar {
    Q_OBJECT
public:
    explicit m_null(QWidget *parent = nullptr);
    const MenuLook &look() const { return m_look; }

private:
    MenuLook m_look;
};

} // namespace core

using core::m_null;
