// The chain of the ten kind boxes.
#include "maintenance/clear/KindChain.h"

#include <gtest/gtest.h>
#include <string>

using namespace maintenance;

namespace {

// "x" ticked, "o" enabled and not ticked, "-" disabled.
std::string picture(const KindBoxes &b)
{
    std::string s;
    for (size_t i = 0; i < 10; ++i)
        s += b.checked[i] ? 'x' : b.enabled[i] ? 'o' : '-';
    return s;
}

// Toggles box `i` (from 0) as the user does, then lets the chain follow.
void toggle(KindBoxes &b, int i)
{
    ASSERT_TRUE(b.enabled[size_t(i)]) << "box " << i + 1 << " is disabled";
    b.checked[size_t(i)] = !b.checked[size_t(i)];
    followToggle(b, i);
}

} // namespace

TEST(KindChain, Sequences)
{
    struct Case {
        std::vector<int> toggles; // boxes from 1
        const char *expected;
    };
    const Case cases[] = {
        {{}, "o---------"},
        {{1}, "xo--------"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "xxxxxxxxo-"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "xxxxxxxxxo"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "xxxxxxxxxx"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}, "o---------"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 5}, "xxxxo-----"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 5, 5}, "xxxxxo----"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9}, "xxxxxxxxo-"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}, "xxxxxxxxxo"},
    };
    for (const Case &c : cases) {
        KindBoxes b = initialKindBoxes();
        for (int i : c.toggles)
            toggle(b, i - 1);
        EXPECT_EQ(picture(b), c.expected) << ::testing::PrintToString(c.toggles);
    }
}
