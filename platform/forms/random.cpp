/*
 * Forwards Randomize and Random to a replaceable source, by default a Mersenne twister. Until
 * Randomize is called, that twister runs from its fixed default seed and repeats the same sequence
 * in every run.
 */
#include "random.h"

#include <chrono>
#include <random>

namespace {

class TwisterSource final : public RandomSource
{
public:
    void Randomize() override
    {
        engine_.seed(static_cast<std::mt19937::result_type>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    }

    int Random(int range) override
    {
        if (range <= 0)
            return 0;
        // The distribution rejects draws past the last whole multiple of range: no bias.
        return std::uniform_int_distribution<int>(0, range - 1)(engine_);
    }

private:
    std::mt19937 engine_;
};

TwisterSource defaultSource;
RandomSource* source = &defaultSource;

} // namespace

void Randomize()
{
    source->Randomize();
}

int Random(int range)
{
    return source->Random(range);
}

RandomSource& SetRandomSource(RandomSource& replacement)
{
    RandomSource& previous = *source;
    // Only the address is kept, so the replacement must live for as long as it is in place.
    source = &replacement;
    return previous;
}
