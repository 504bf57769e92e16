#pragma once
// Makes the SMS window "w_dxqf" known to the window registry, so that every
// role's menu opens it by class name.
namespace messaging {

void registerWindows();

} // namespace messaging
