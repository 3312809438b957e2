// The parts of a picture that changed since it was last shown, as a few rectangles.
#pragma once

#include "types.h"

#include <array>
#include <span>

class Damage
{
public:
    // Adds a changed rectangle. Rectangles that overlap are merged; when the list is full,
    // the new one is merged with the one it enlarges least. Never allocates.
    void Add(TRect area);
    void Clear() { count_ = 0; }
    bool IsEmpty() const { return count_ == 0; }
    std::span<const TRect> Rects() const { return {rects_.data(), count_}; }

    static constexpr std::size_t kCapacity = 16;

private:
    void Remove(std::size_t i) { rects_[i] = rects_[--count_]; }

    std::array<TRect, kCapacity> rects_{};
    std::size_t count_ = 0;
};
