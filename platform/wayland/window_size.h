// The window's size and scale on Wayland, worked out from what the compositor says: the
// size a configure asks for, the sizes the program is willing to make buffers of, and the
// scale it draws at: the compositor's preferred fractional scale, or its outputs' whole one.
#pragma once

#include "scale.h"
#include "types.h"

#include <functional>
#include <span>

struct Size
{
    int Width = 0;
    int Height = 0;
    constexpr bool operator==(const Size&) const = default;
};

// The client area a configure asks for: a side the compositor leaves at 0 (or sends
// negative) is the program's to choose, and it takes the one it has when floating (neither
// maximised, full-screen nor tiled), so that a window given back from maximised gets its
// own size again.
Size ConfiguredSize(int width, int height, Size floating);

// The client area through the configures of a window's life.
class WindowSizes
{
public:
    explicit WindowSizes(Size initial) : current_(initial), floating_(initial) {}
    Size Current() const { return current_; }

    // Takes a configure: the size it asks for where `make` can make buffers for it, else the
    // size the window has. `floating`: the configure leaves the window neither maximised,
    // full-screen nor tiled. False, with nothing changed, when neither size can be made.
    bool Configure(int width, int height, bool floating, const std::function<bool(Size)>& make);

private:
    Size current_;
    Size floating_;
};

// The longest side, in buffer pixels, of a buffer the program makes: larger sizes (a
// configure of 32767 x 32767, say) are refused and the window stays at its size.
inline constexpr int kMaxBufferSide = 8192;

// The buffer for a client area at a scale: each side round(side x scale), by the one rule
// of scale.h, which is also fractional-scale-v1's.
Size BufferSize(Size size, DisplayScale scale);

// Whether a client area of this size, at this scale, gives a buffer the program makes.
bool BufferFits(Size size, DisplayScale scale);

// The buffer scale of a surface: the highest scale of the outputs it is on; before it is
// on any, the highest of all outputs; 1 without outputs. Scales outside 1..16 count as 1.
int SurfaceScale(std::span<const int> entered, std::span<const int> all);

// The scale a window is drawn at, and how the compositor is told of it.
struct SurfaceScaling
{
    DisplayScale Scale;
    // Shown through a viewport whose destination is the client area, at buffer scale 1; else
    // at a whole-number buffer scale.
    bool Viewport = false;

    int BufferScale() const { return Viewport ? 1 : Scale.Numerator(); }
    constexpr bool operator==(const SurfaceScaling&) const = default;
};

// The compositor's preferred scale, in 120ths, once it has sent one (fractional-scale-v1,
// 0 before), shown through a viewport; else the whole-number scale of the outputs.
SurfaceScaling ChooseScaling(unsigned preferred, int outputScale);

// The rectangle of the surface, in the compositor's pixels, that covers a rectangle of the
// buffer: for compositors that take damage only so (wl_compositor before version 4).
TRect SurfaceDamage(const TRect& area, DisplayScale scale);

// The one rectangle of a buffer of this size to damage for the areas changed in it at a
// fractional scale: around them all, widened by two layout pixels (twice the scale, rounded
// up, in buffer pixels) on each side, within the buffer. A compositor may take the damage
// back to its own pixels through the viewport rectangle by rectangle, rounding each one's
// place and size apart (KWin 5.27, which also splits overlapping rectangles into bands):
// every edge of every rectangle may then lose a row or a column, inside the changes too.
// One rectangle has only outer edges, and the margin covers what they lose. The buffer
// holds the whole picture, so the pixels around the changes are right to show again.
TRect DamageAround(std::span<const TRect> areas, DisplayScale scale, Size buffer);
