/*
 * Keeps one process-wide state, built and reset on the first app() call, and turns stored colour
 * numbers into QColor.
 */
#include "core/AppState.h"

#include "cipher/Cipher.h"
#include "core/frame/RowColours.h"
#include "platform/Settings.h"

namespace core {

QColor colorFromNumber(qint32 number)
{
    // Red is the low byte: 16711680 (0xFF0000) gives red 0, green 0, blue 255.
    const quint32 n = quint32(number);
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

void AppState::reset()
{
    *this = AppState();
    // Read after the assignment above, which empties sys_mm.
    sys_mm = platform::Settings::text(platform::setting::CipherKey, cipher::builtinKey());
}

AppState &app()
{
    static AppState state = [] {
        AppState s;
        s.reset();
        // The grid expressions' row colours read this state.
        registerRowColourFunctions();
        return s;
    }();
    return state;
}

} // namespace core
