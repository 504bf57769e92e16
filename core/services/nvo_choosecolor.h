#pragma once
// Colour chooser: shows the colour dialog on a colour and hands back the
// chosen colour and whether the user confirmed. Colours are numbers
// 0x00BBGGRR. The dialog is replaceable (tests install a scripted one).
#include <QtGlobal>
#include <array>
#include <functional>

namespace core {

class nvo_choosecolor {
public:
    // What every call hands to the dialog.
    struct Request {
        qint32 rgbresult = 0;                 // the colour selected on the way in, chosen on the way out
        std::array<qint32, 16> custcolors{};  // the 16 custom colours
        qint32 flags = 1;                     // open with rgbresult selected
    };
    // Shows the dialog; true when the user confirmed. Sets request.rgbresult
    // to the chosen colour on confirmation and leaves it otherwise.
    using Dialog = std::function<bool(Request &request)>;

    nvo_choosecolor();

    // On entry the colour the dialog preselects, on return the dialog's result.
    bool of_choosecolor(qint32 &al_rgbresult);

    // The initial custom colours (all black).
    std::array<qint32, 16> il_custominitcolors{};

    // The dialog every service uses; the default shows QColorDialog.
    static void setDialog(Dialog dialog);
    static void resetDialog();

private:
    Request istr_choosecolor;
};

} // namespace core

using core::nvo_choosecolor;
