#pragma once
// Every window class of the client, registered with the window registry by
// class name, with what the windows need before the first opens (the row
// colour functions, the grids' message title); the client does it at start-up.
namespace app {

void registerClientWindows();

} // namespace app
