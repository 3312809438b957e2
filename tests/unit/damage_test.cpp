// Damage: a few rectangles that together cover every area added.
#include "damage.h"
#include "picture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <tuple>
#include <vector>

namespace {

bool Covers(const Damage& damage, const TRect& area)
{
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) {
            bool covered = false;
            for (const TRect& r : damage.Rects())
                covered = covered || (r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom);
            if (!covered)
                return false;
        }
    return true;
}

std::vector<TRect> Sorted(std::span<const TRect> rects)
{
    std::vector<TRect> v(rects.begin(), rects.end());
    std::sort(v.begin(), v.end(), [](const TRect& a, const TRect& b) {
        return std::tie(a.Left, a.Top, a.Right, a.Bottom) <
               std::tie(b.Left, b.Top, b.Right, b.Bottom);
    });
    return v;
}

struct MergeCase
{
    const char* name;
    std::vector<TRect> added;
    std::vector<TRect> expected; // in order of Left, Top, Right, Bottom
};

TEST(Damage, MergesOverlappingRectangles)
{
    const MergeCase cases[] = {
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
        {"inside another", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
        {"edge to edge stay apart",
         {{0, 0, 10, 10}, {10, 0, 20, 10}},
         {{0, 0, 10, 10}, {10, 0, 20, 10}}},
        {"apart", {{0, 0, 2, 2}, {5, 5, 7, 7}}, {{0, 0, 2, 2}, {5, 5, 7, 7}}},
        // The union with the bridge reaches the third, which it then absorbs as well.
        {"bridged",
         {{0, 0, 2, 2}, {8, 8, 10, 10}, {20, 0, 22, 2}, {1, 1, 9, 9}},
         {{0, 0, 10, 10}, {20, 0, 22, 2}}},
        {"a union reaching further",
         {{0, 0, 2, 2}, {6, 0, 8, 2}, {1, 1, 3, 3}, {2, 0, 7, 1}},
         {{0, 0, 8, 3}}},
        {"empty ones add nothing", {{3, 3, 3, 9}, {5, 5, 4, 6}, {}}, {}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Damage damage;
        for (const TRect& r : c.added)
            damage.Add(r);
        EXPECT_EQ(Sorted(damage.Rects()), c.expected);
        EXPECT_EQ(damage.IsEmpty(), c.expected.empty());
        damage.Clear();
        EXPECT_TRUE(damage.IsEmpty());
        EXPECT_TRUE(damage.Rects().empty());
    }
}

// Far more rectangles than it has room for: whatever it merges, every pixel added stays
// covered, and it never holds more than its capacity or two overlapping rectangles.
TEST(Damage, OverflowKeepsEveryAddedPixelCovered)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> position(0, 120), size(1, 4);
    Damage damage;
    std::vector<TRect> added;
    for (int i = 0; i < 300; ++i) {
        const int x = position(random), y = position(random);
        added.push_back({x, y, x + size(random), y + size(random)});
        damage.Add(added.back());
        ASSERT_LE(damage.Rects().size(), Damage::kCapacity);
        // Overlaps are merged, so no pixel is kept twice.
        const auto rects = damage.Rects();
        for (std::size_t a = 0; a < rects.size(); ++a)
            for (std::size_t b = a + 1; b < rects.size(); ++b)
                ASSERT_TRUE(Intersection(rects[a], rects[b]).IsEmpty());
        for (const TRect& r : added)
            ASSERT_TRUE(Covers(damage, r)) << "after " << added.size() << " rectangles";
    }
}

} // namespace
