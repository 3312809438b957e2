// A script of canvas calls on a bitmap of some size, and the properties every script must
// keep: nothing written outside the bitmap, every change inside the damage the canvas
// reports, and every drawing undone exactly by the same call in white on a white bitmap.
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
};

// Bitmaps are at most this wide and high, and scripts at most this long.
inline constexpr int kMaxSide = 320;
inline constexpr std::size_t kMaxCalls = 48;

// Reads a script from fuzzer bytes: the size, then calls of one opcode byte each followed by
// their arguments as little-endian 32-bit numbers. Missing bytes read as zero.
Script Decode(std::span<const std::uint8_t> bytes);
// The bytes that decode to the script (its arguments cut to 32 bits).
std::vector<std::uint8_t> Encode(const Script& script);

// The script as readable calls, one a line.
std::string Describe(const Script& script);

// Runs the script and checks its properties; returns what went wrong, or nothing.
std::string Check(const Script& script);

} // namespace canvas_calls
