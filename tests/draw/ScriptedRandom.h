#pragma once
// Random sources for the draw tests: picks given in advance, or always the
// same pick.
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <deque>

namespace drawtest {

class Scripted : public platform::RandomSource {
public:
    explicit Scripted(std::deque<int> picks) : picks_(std::move(picks)) {}
    int oneTo(int n) override
    {
        EXPECT_FALSE(picks_.empty()) << "ran out of scripted picks";
        if (picks_.empty())
            return 1;
        const int v = picks_.front();
        picks_.pop_front();
        EXPECT_GE(v, 1);
        EXPECT_LE(v, n);
        return v;
    }
    std::size_t left() const { return picks_.size(); }

private:
    std::deque<int> picks_;
};

// Always the same row.
class Constant : public platform::RandomSource {
public:
    explicit Constant(int v) : v_(v) {}
    int oneTo(int) override { return v_; }

private:
    int v_;
};

} // namespace drawtest
