/*
 * Hands a colour request to one replaceable dialog function and copies the result back to the
 * caller. The function is shared by all instances, so setDialog also affects choosers that already
 * exist.
 */
#include "core/services/nvo_choosecolor.h"

#include "core/AppState.h"

#include <QColorDialog>

namespace core {

namespace {

bool qtDialog(nvo_choosecolor::Request &request)
{
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, colorFromNumber(request.custcolors[size_t(i)]));
    const QColor chosen = QColorDialog::getColor(colorFromNumber(request.rgbresult), nullptr);
    // A cancelled dialog yields an invalid colour; returning here leaves rgbresult as it came in.
    if (!chosen.isValid())
        return false;
    // Red sits in the lowest byte: red 255, green 128, blue 0 give 255 + 32768 = 33023.
    request.rgbresult = chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
    return true;
}

nvo_choosecolor::Dialog &dialog()
{
    static nvo_choosecolor::Dialog d = qtDialog;
    return d;
}

} // namespace

nvo_choosecolor::nvo_choosecolor()
{
    istr_choosecolor.custcolors = il_custominitcolors;
    istr_choosecolor.flags = 1;
}

bool nvo_choosecolor::of_choosecolor(qint32 &al_rgbresult)
{
    istr_choosecolor.rgbresult = al_rgbresult;
    const bool ok = dialog()(istr_choosecolor);
    al_rgbresult = istr_choosecolor.rgbresult;
    return ok;
}

void nvo_choosecolor::setDialog(Dialog d)
{
    dialog() = std::move(d);
}

void nvo_choosecolor::resetDialog()
{
    dialog() = qtDialog;
}

} // namespace core
