#pragma once
// "--scale N" of a benchmark's command line: the data multiplied by N (a
// positive number; 0.1 for a tenth), for measuring how the costs grow with
// the data. The option is taken out of the arguments, so that the rest can
// go to Google Benchmark; 1 without it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

inline double takeScale(int &argc, char **argv)
{
    double scale = 1;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atof(argv[++i]);
            if (!(scale > 0)) {
                std::fprintf(stderr, "--scale needs a positive number, not %s\n", argv[i]);
                std::exit(2);
            }
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return scale;
}

// `base` multiplied by the scale, at least 1.
inline int scaled(int base, double scale)
{
    return std::max(1, int(std::lround(base * scale)));
}

} // namespace bench
