// A 32-bit bitmap in memory, the surface every canvas draws on.
#pragma once

#include "types.h"

#include <cstddef>
#include <vector>

class TBitmap
{
public:
    // A bitmap of the given size filled with one colour; negative sizes give an empty bitmap.
    TBitmap(int width, int height, TColor fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    TRect Bounds() const { return {0, 0, width_, height_}; }

    Pixel* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const Pixel* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    Pixel At(int x, int y) const { return Row(y)[x]; }

private:
    int width_;
    int height_;
    std::vector<Pixel> pixels_;
};
