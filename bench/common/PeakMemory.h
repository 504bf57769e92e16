#pragma once
// The peak resident memory of the benchmark process so far.
#include <sys/resource.h>

namespace bench {

inline long peakKb()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

} // namespace bench
