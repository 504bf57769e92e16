#pragma once
// Registers the windows of the on-duty adjustment and the performance records
// with the window registry (the menus open them by name).
namespace fees {

void registerWindows();

} // namespace fees
