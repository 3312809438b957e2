// The drawing calls a canvas has made, kept so that its picture can be drawn again at another
// scale, without a pixel of the old one.
//
// The record rests on three rules of the drawing around it:
//   1. The same geometry touches the same pixels in any colour. A call sets each pixel it
//      touches to its pen's or its brush's colour, with no blending, and which pixels those
//      are depends on its kind, corners and pen width alone (raster.h).
//   2. A new bitmap is white: the image's first bitmap, and the one it makes anew at a new
//      scale before the calls are drawn on it again (TImage::SetScale).
//   3. The brush is solid: a call keeps the brush as its colour alone (TBrush has nothing
//      else; canvas.cpp asserts it).
// By the first, the picture is, pixel by pixel, the last call that touched it. A call is kept
// until it can be shown to be nobody's last call at any scale; two consequences show it, and
// drawing the kept calls again gives exactly the picture that all the calls would give:
//   - a later call of the same kind and geometry touches the same pixels at every scale (a
//     figure's erase covers its drawing), so the earlier one is covered there (rule 1);
//   - a call that writes only white, and that no earlier kept call writing colour comes near,
//     writes white over white at every scale (rules 2 and 3).
// The record is compacted by these rules when it fills up, and grows only when compaction
// frees less than half of it, which a picture of moving figures never makes it do.
#pragma once

#include "types.h"

#include <cstdint>
#include <span>
#include <vector>

struct DrawCall
{
    enum class Kind : std::uint8_t { Rectangle, Ellipse, Line };

    Kind kind;
    // The box's corners, or the line's ends, in the canvas's layout coordinates.
    int x1, y1, x2, y2;
    int penWidth;
    TColor pen;
    TColor brush; // of rectangles and ellipses

    bool SameGeometry(const DrawCall& other) const
    {
        return kind == other.kind && x1 == other.x1 && y1 == other.y1 && x2 == other.x2 &&
               y2 == other.y2 && penWidth == other.penWidth;
    }
    std::uint64_t GeometryHash() const;
};

class CallRecord
{
public:
    CallRecord();

    void Add(const DrawCall& call);
    // The kept calls, oldest first.
    std::span<const DrawCall> Calls() const { return calls_; }

    // Drops every call that the rules above show to be covered.
    void Compact();

    static constexpr std::size_t kInitialCapacity = 256;

    // A box holding every pixel a call may touch at any scale from 1 up, in layout coordinates.
    struct Footprint
    {
        std::int64_t left, top, right, bottom;
        bool Meets(const Footprint& other) const
        {
            return left <= other.right && other.left <= right && top <= other.bottom &&
                   other.top <= bottom;
        }
    };
    static Footprint FootprintOf(const DrawCall& call);

private:
    std::size_t capacity_ = kInitialCapacity;
    std::vector<DrawCall> calls_;
    // Scratch for Compact, as large as the record, so that compacting allocates nothing.
    std::vector<std::uint32_t> slots_; // an open-addressed set of geometries, by call index
    std::vector<std::uint8_t> keep_;
    std::vector<Footprint> footprints_;
};
