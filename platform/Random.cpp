/*
 * Supplies uniform whole numbers from 64-bit Mersenne twisters, seeded from system entropy or from
 * a fixed number. The factories return them behind RandomSource, so callers don't depend on the
 * engine.
 */
#include "platform/Random.h"

#include <random>

namespace platform {

namespace {

class Mt64 : public RandomSource {
public:
    explicit Mt64(std::seed_seq &seeds) : m_engine(seeds) {}
    explicit Mt64(std::uint64_t seed) : m_engine(seed) {}
    // n must be at least 1, as the distribution is undefined for an empty range.
    int oneTo(int n) override { return std::uniform_int_distribution<int>(1, n)(m_engine); }

private:
    std::mt19937_64 m_engine;
};

} // namespace

std::unique_ptr<RandomSource> systemRandom()
{
    // The full state from the entropy source, not one 32-bit word.
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::make_unique<Mt64>(seeds);
}

namespace {
class RunSource : public RandomSource {
public:
    int oneTo(int n) override
    {
        // RunSource itself holds no state: sources used on one thread continue the same sequence,
        // and threads share no engine.
        thread_local const std::unique_ptr<RandomSource> generator = systemRandom();
        return generator->oneTo(n);
    }
};
} // namespace

std::unique_ptr<RandomSource> runRandom()
{
    return std::make_unique<RunSource>();
}

std::unique_ptr<RandomSource> seededRandom(std::uint64_t seed)
{
    return std::make_unique<Mt64>(seed);
}

} // namespace platform
