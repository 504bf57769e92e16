#pragma once
// The source of the random draws of this system. Work that draws takes a
// RandomSource so that tests can script or seed the draws; the production
// source is seeded once from the system's entropy.
#include <deque>
#include <random>

namespace platform {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number from 1 to n, each equally likely; 1 when n is below 1.
    virtual int draw(int n) = 0;
};

// A Mersenne twister; seeded from the system's entropy unless given a seed.
class SeededRandom : public RandomSource {
public:
    SeededRandom() : m_engine(std::random_device{}()) {}
    explicit SeededRandom(unsigned seed) : m_engine(seed) {}
    int draw(int n) override
    {
        if (n < 1)
            return 1;
        return std::uniform_int_distribution<int>(1, n)(m_engine);
    }

private:
    std::mt19937 m_engine;
};

// Hands out the queued numbers in order (each kept within 1 … n), then 1.
// `asked` records every n asked for.
class ScriptedRandom : public RandomSource {
public:
    std::deque<int> next;
    std::deque<int> asked;
    int draw(int n) override
    {
        asked.push_back(n);
        int v = 1;
        if (!next.empty()) {
            v = next.front();
            next.pop_front();
        }
        return v < 1 ? 1 : (v > n ? n : v);
    }
};

} // namespace platform
