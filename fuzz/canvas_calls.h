// A script of canvas calls on a bitmap of some size, at a display's scale, and the properties
// every script must keep: nothing written outside the bitmap, every change inside the damage
// the canvas reports, every drawing undone exactly by the same call in white on a white
// bitmap, and the picture drawn again at a second scale exactly the one the same calls make
// at that scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace canvas_calls {

enum class Op { PenWidth, PenColor, Ellipse, Rectangle, MoveTo, LineTo };

struct Call
{
    Op op;
    // PenWidth and PenColor take a[0]; MoveTo and LineTo a[0..1]; Ellipse and Rectangle a[0..3].
    std::int64_t a[4] = {};
};

struct Script
{
    int width = 0;
    int height = 0;
    std::vector<Call> calls;
    int scale = 0;  // the canvas's scale, an index into kScales
    int redraw = 0; // the scale it is drawn again at, likewise
};

// The scales a script is drawn at: whole, the desktops' fractions, a fractional output's.
inline constexpr int kScales[][2] = {{1, 1}, {5, 4}, {3, 2},     {7, 4},
                                     {2, 1}, {3, 1}, {161, 120}, {16, 1}};

// Bitmaps are at most this wide and high, and scripts at most this long.
inline constexpr int kMaxSide = 320;
inline constexpr std::size_t kMaxCalls = 48;

// Reads a script from fuzzer bytes: the size, a byte each for the two scales, then calls of
// one opcode byte each followed by their arguments as little-endian 32-bit numbers. Missing
// bytes read as zero.
Script Decode(std::span<const std::uint8_t> bytes);

// The script as readable calls, one a line.
std::string Describe(const Script& script);

// Runs the script and checks its properties; returns what went wrong, or nothing.
std::string Check(const Script& script);

} // namespace canvas_calls
