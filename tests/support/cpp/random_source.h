// Random sources for tests: one that plays a script and records the draws, and a seeded one.
#pragma once

#include "random.h"

#include <deque>
#include <random>
#include <string>
#include <vector>

// Installs a source for the lifetime of the object, and puts the previous one back.
class UseRandomSource
{
public:
    explicit UseRandomSource(RandomSource& source) : previous_(SetRandomSource(source)) {}
    ~UseRandomSource() { SetRandomSource(previous_); }
    UseRandomSource(const UseRandomSource&) = delete;
    UseRandomSource& operator=(const UseRandomSource&) = delete;

private:
    RandomSource& previous_;
};

// Returns the scripted values in order and records each call as "Randomize" or "Random(n)".
class ScriptedSource final : public RandomSource
{
public:
    explicit ScriptedSource(std::vector<int> values) : values_(values.begin(), values.end()) {}

    void Randomize() override { calls.push_back("Randomize"); }
    int Random(int range) override
    {
        calls.push_back("Random(" + std::to_string(range) + ")");
        if (values_.empty()) {
            ++overrun;
            return 0;
        }
        const int value = values_.front();
        values_.pop_front();
        return value;
    }
    std::size_t Left() const { return values_.size(); }

    std::vector<std::string> calls;
    int overrun = 0; // draws past the end of the script

private:
    std::deque<int> values_;
};

// A fixed seed; Randomize leaves it alone, so that runs repeat.
class SeededSource final : public RandomSource
{
public:
    explicit SeededSource(unsigned seed) : engine_(seed) {}

    void Randomize() override { ++randomized; }
    int Random(int range) override
    {
        return range <= 0 ? 0 : std::uniform_int_distribution<int>(0, range - 1)(engine_);
    }

    int randomized = 0;

private:
    std::mt19937 engine_;
};
