// Pseudo-random numbers for the program: Randomize seeds, Random(n) draws.
#pragma once

class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // Seeds the generator from the clock.
    virtual void Randomize() = 0;
    // A number from 0 to range - 1, each equally likely; 0 when range is not positive.
    virtual int Random(int range) = 0;
};

void Randomize();
int Random(int range);

// Replaces the source behind Randomize and Random; returns the one it replaces.
// The default is a Mersenne twister.
RandomSource& SetRandomSource(RandomSource& source);
