#pragma once
// The end of a program with a window: nothing but the main thread runs once
// main() returns.
//
// Qt's worker pools (the painter's parallel fills, image conversions) end
// their threads while the application object goes, but each of those threads
// says it is done before it has finished ending, and nobody joins it: on a
// busy machine it may still be ending while the process runs its exit
// handlers, among them the leak check of a sanitizer build, which stops and
// reads every thread of the process.

namespace platform {

// Waits, after the application object has gone, until the main thread is the
// only thread of the process; false when another one is still there after
// `guardMs` (a thread that never ends does not hold the program longer).
bool waitUntilOnlyThisThreadRuns(int guardMs = 60000);

} // namespace platform
