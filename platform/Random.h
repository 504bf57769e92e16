#pragma once
// Random whole numbers for the draws of the staffing runs. A run takes one
// generator seeded from the system's entropy; tests hand in a seeded one (the
// same seed gives the same numbers) or a scripted one of their own.
#include <cstdint>
#include <memory>

namespace platform {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number from 1 to n inclusive, uniformly; n is at least 1.
    virtual int oneTo(int n) = 0;
};

// A generator seeded from std::random_device, for one run.
std::unique_ptr<RandomSource> systemRandom();
// A source drawing from one generator of the calling thread, seeded from
// the system's entropy the first time: a program that draws again and again
// opens the entropy source once.
std::unique_ptr<RandomSource> runRandom();
// A generator with a fixed seed.
std::unique_ptr<RandomSource> seededRandom(std::uint64_t seed);

} // namespace platform
