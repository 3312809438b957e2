// What the benchmarks share: a seeded random source, so that every run animates the same
// figures, and the number of pixels a tick writes, which the plain fill loop copies.
#pragma once

#include "random.h"

#include <random>

class TSeededSource final : public RandomSource
{
public:
    void Randomize() override { engine_.seed(kSeed); }
    int Random(int range) override
    {
        return range <= 0 ? 0 : std::uniform_int_distribution<int>(0, range - 1)(engine_);
    }

    static constexpr unsigned kSeed = 20240615;

private:
    std::mt19937 engine_{kSeed};
};

// Pixels written by one tick, on average over the first few thousand ticks of the seeded
// figures: the sum over every erase and draw of the pixels that the call sets.
double PixelsPerTick();
