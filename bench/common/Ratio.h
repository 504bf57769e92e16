#pragma once
// A benchmark's ratio of its work to its floor, printed with its target, and
// the rounds it is the median of.
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// "<engine> <what>  work / floor ms = ratio (target <= t)"; no target when
// `target` is 0.
inline void printRatio(const char *engine, const char *what, double workMs, double floorMs, double target)
{
    const double ratio = workMs / std::max(floorMs, 1e-9);
    std::printf("%-10s %-34s %9.1f / %9.1f ms = %5.2f", engine, what, workMs, floorMs, ratio);
    if (target > 0)
        std::printf("  (target <= %.2f)%s", target, ratio <= target ? "" : "  MISSED");
    std::printf("\n");
}

// The times of a work and of its floor, one of each a round, the two of a
// round taken one right after the other. A shared machine changes speed
// within a second (the same few milliseconds of work can take four times
// as long as at its fastest), so the best of each side alone can set a fast
// moment of one against a slow one of the other; the ratio that counts is
// the median of the rounds' own ratios (of an even number, the higher of
// the middle two).
struct Turns {
    std::vector<double> work, floor;
    void add(double workMs, double floorMs)
    {
        work.push_back(workMs);
        floor.push_back(floorMs);
    }
    int rounds() const { return int(work.size()); }
    // The round of the median ratio.
    int medianRound() const
    {
        std::vector<int> order(work.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [this](int a, int b) { return ratio(a) < ratio(b); });
        return order.empty() ? -1 : order[order.size() / 2];
    }
    double ratio(int round) const { return work[size_t(round)] / std::max(floor[size_t(round)], 1e-9); }
    double bestWork() const { return work.empty() ? 0 : *std::min_element(work.begin(), work.end()); }
    double bestFloor() const { return floor.empty() ? 0 : *std::min_element(floor.begin(), floor.end()); }
};

// The median round's line as printRatio() prints it, then the best of each
// side for comparison.
inline void printTurns(const char *engine, const char *what, const Turns &turns, double target)
{
    const int m = turns.medianRound();
    if (m < 0) {
        std::printf("%-10s %-34s no round measured\n", engine, what);
        return;
    }
    printRatio(engine, what, turns.work[size_t(m)], turns.floor[size_t(m)], target);
    std::printf("%-10s %-34s median of %d rounds' ratios; best of each %.1f / %.1f ms = %.2f\n", "", "",
                turns.rounds(), turns.bestWork(), turns.bestFloor(),
                turns.bestWork() / std::max(turns.bestFloor(), 1e-9));
}

} // namespace bench
