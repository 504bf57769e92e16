/*
 * Builds a picture button for a register window by filling in the fields of a new uo_picbutton.
 */
#include "registers/common/Buttons.h"

#include "core/controls/uo_picbutton.h"

namespace registers {

core::uo_picbutton *picButton(QWidget *parent, const char *name, const QString &text, const QString &tip,
                              const QString &picture)
{
    auto *b = new core::uo_picbutton(parent);
    // Read as Latin-1, so the name should stay plain ASCII.
    b->setObjectName(QString::fromLatin1(name));
    b->buttontext = text;
    b->tiptext = tip;
    b->movein_iconname = b->moveout_iconname = picture;
    b->movein_bold = true;
    return b;
}

} // namespace registers
