#pragma once
// The process's memory as Linux reports it: the resident set (VmRSS:) and its
// peak since the last reset (VmHWM:), in KiB.
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

inline long statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(n));
    return 0;
}

// Starts a new peak (VmHWM:) from the current resident set.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace bench
