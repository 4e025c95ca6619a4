// The stable sort a big folder's items go through a slice at a time: whatever the slices, the
// result is the one a stable sort gives at once.
#include "shellcontrols/sliced_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

// A key that repeats, and the place it came from, to see that equal keys keep their order.
using Item = std::pair<int, int>;
const auto ByKey = [](const Item& a, const Item& b) { return a.first < b.first; };

std::vector<Item> Shuffled(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Item> items;
    for (size_t i = 0; i < count; ++i)
        items.emplace_back(int(random() % (count / 3 + 1)), int(i));
    return items;
}

} // namespace

TEST(SlicedSortTest, GivesTheStableSortWhereverItStops)
{
    const struct {
        size_t count;
        int stepsPerCall; // steps before each stop; 0: never stops
    } cases[] = {
        {0, 1}, {1, 1}, {63, 1}, {64, 1}, {65, 1}, {64 * 5 + 3, 1}, {1000, 1}, {1000, 3}, {5000, 7}, {5000, 0},
        {65536, 0}, {65537, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        SCOPED_TRACE(c.stepsPerCall);
        std::vector<Item> items = Shuffled(c.count, unsigned(c.count));
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), ByKey);

        TSlicedSort<Item, decltype(ByKey)> sort(ByKey);
        int calls = 0;
        for (;;) {
            int steps = 0;
            ++calls;
            if (sort.Run(items, [&] { return c.stepsPerCall > 0 && ++steps >= c.stepsPerCall; }))
                break;
            ASSERT_LT(calls, 1000000);
        }
        EXPECT_EQ(items, expected);
        if (c.stepsPerCall == 0 || c.count <= 64)
            EXPECT_EQ(calls, 1);
        else
            EXPECT_GT(calls, 1);
    }
}
