// Linked into every benchmark program (bench/CMakeLists.txt): the program
// starts with what the client sets up at its start for the grids, so that
// the grids it builds compile their expressions as in the client. The row
// colour functions (get_xzbj() …) are the functions the client adds for
// the expressions of every grid; an expression that still fails to compile
// is a real fault and is still reported.
#include "core/frame/RowColours.h"

namespace {

const bool clientFunctions = [] {
    core::registerRowColourFunctions();
    return true;
}();

} // namespace
