#include "canvas_calls.h"

#include "bitmap.h"
#include "canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace canvas_calls {
namespace {

class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    std::uint32_t Byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    std::uint32_t U16() { return Byte() | Byte() << 8; }
    std::uint32_t U32() { return U16() | U16() << 16; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

int Arity(Op op)
{
    switch (op) {
    case Op::PenWidth:
    case Op::PenColor:
        return 1;
    case Op::MoveTo:
    case Op::LineTo:
        return 2;
    case Op::Ellipse:
    case Op::Rectangle:
        return 4;
    }
    return 0;
}

int I32(std::int64_t v)
{
    return static_cast<int>(static_cast<std::uint32_t>(v));
}

// Whether the first `width` pixels of row y have the same colours in both bitmaps: their
// bytes, where the palettes are alike (a script's few colours never fill one), and the bytes
// hold whole pixels.
bool SameRow(const TBitmap& a, const TBitmap& b, int y, int width)
{
    if (std::ranges::equal(a.Palette(), b.Palette()) && a.Depth() == b.Depth() &&
        width * a.Depth() % 8 == 0)
        return width == 0 ||
               std::memcmp(a.Row(y), b.Row(y), std::size_t(width * a.Depth() / 8)) == 0;
    for (int x = 0; x < width; ++x)
        if (a.At(x, y) != b.At(x, y))
            return false;
    return true;
}

// The drawing calls; the pen's position is passed explicitly, as the canvas keeps its own.
void Draw(TCanvas& canvas, const Call& call, int penX, int penY)
{
    const int a = I32(call.a[0]), b = I32(call.a[1]), c = I32(call.a[2]), d = I32(call.a[3]);
    switch (call.op) {
    case Op::Ellipse:
        canvas.Ellipse(a, b, c, d);
        break;
    case Op::Rectangle:
        canvas.Rectangle(a, b, c, d);
        break;
    case Op::LineTo:
        canvas.MoveTo(penX, penY);
        canvas.LineTo(a, b);
        break;
    default:
        break;
    }
}

std::string Pos(int x, int y)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string CallText(const Call& call)
{
    static constexpr const char* names[] = {"Pen.Width = ", "Pen.Color = ", "Ellipse(",
                                            "Rectangle(",   "MoveTo(",      "LineTo("};
    std::string text = names[int(call.op)];
    if (call.op == Op::PenColor) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%06X", unsigned(call.a[0]));
        return text + hex;
    }
    for (int i = 0; i < Arity(call.op); ++i)
        text += (i ? ", " : "") + std::to_string(I32(call.a[i]));
    return call.op == Op::PenWidth ? text : text + ")";
}

DisplayScale ScaleOf(int index)
{
    const auto& s = kScales[std::clamp<std::size_t>(std::size_t(index), 0, std::size(kScales) - 1)];
    return {s[0], s[1]};
}

std::string ScaleText(int index)
{
    const DisplayScale s = ScaleOf(index);
    return std::to_string(s.Numerator()) + "/" + std::to_string(s.Denominator());
}

// A pen or move call on the canvas; false for a drawing call, which the caller makes.
bool SetPen(TCanvas& canvas, const Call& call)
{
    switch (call.op) {
    case Op::PenWidth:
        canvas.Pen.Width = I32(call.a[0]);
        return true;
    case Op::PenColor:
        canvas.Pen.Color = TColor(std::uint32_t(call.a[0]));
        return true;
    case Op::MoveTo:
        canvas.MoveTo(I32(call.a[0]), I32(call.a[1]));
        return true;
    default:
        return false;
    }
}

} // namespace

Script Decode(std::span<const std::uint8_t> bytes)
{
    Reader in(bytes);
    Script script;
    script.width = int(in.U16() % (kMaxSide + 1));
    script.height = int(in.U16() % (kMaxSide + 1));
    script.scale = int(in.Byte() % std::size(kScales));
    script.redraw = int(in.Byte() % std::size(kScales));
    while (!in.AtEnd() && script.calls.size() < kMaxCalls) {
        Call call{Op(in.Byte() % 6)};
        for (int i = 0; i < Arity(call.op); ++i)
            call.a[i] = std::int32_t(in.U32());
        script.calls.push_back(call);
    }
    return script;
}

std::string Describe(const Script& script)
{
    std::string text = "bitmap " + std::to_string(script.width) + " x " +
                       std::to_string(script.height) + " at " + ScaleText(script.scale) +
                       ", drawn again at " + ScaleText(script.redraw) + "\n";
    for (const Call& call : script.calls)
        text += "  " + CallText(call) + "\n";
    return text;
}

std::string Check(const Script& script)
{
    const int w = std::clamp(script.width, 0, kMaxSide), h = std::clamp(script.height, 0, kMaxSide);
    // The same calls on a bitmap that reaches further right and down: its top-left part must
    // match the small bitmap pixel for pixel. A write past an edge of the small one lands on
    // a neighbouring row there (or outside its memory, which the sanitizer reports), but
    // elsewhere on the large one, so any such write shows as a difference.
    constexpr int kMargin = 5;
    TBitmap small(w, h, clWhite), large(w + kMargin, h + kMargin, clWhite);
    TBitmap scratch(w, h, clWhite);
    const DisplayScale scale = ScaleOf(script.scale);
    TCanvas canvas(small, scale), largeCanvas(large, scale), scratchCanvas(scratch, scale);
    TBitmap before(w, h, clWhite);
    const TBitmap white(w, h, clWhite);
    int penX = 0, penY = 0;

    for (std::size_t i = 0; i < script.calls.size(); ++i) {
        const Call& call = script.calls[i];
        const std::string where = "call " + std::to_string(i + 1) + ", " + CallText(call) + ": ";
        if (SetPen(canvas, call)) {
            SetPen(largeCanvas, call);
            if (call.op == Op::MoveTo) {
                penX = I32(call.a[0]);
                penY = I32(call.a[1]);
            }
            continue;
        }

        // The same call in the pen's colour and then in white, alone on a white bitmap.
        scratchCanvas.Pen = canvas.Pen;
        Draw(scratchCanvas, call, penX, penY);
        scratchCanvas.Pen.Color = clWhite;
        Draw(scratchCanvas, call, penX, penY);
        for (int y = 0; y < h; ++y)
            if (!SameRow(scratch, white, y, w))
                for (int x = 0; x < w; ++x)
                    if (scratch.At(x, y) != PixelOf(clWhite))
                        return where + "drawn again in white, it leaves " + Pos(x, y) + " coloured";

        canvas.Changes().Clear();
        Draw(canvas, call, penX, penY);
        Draw(largeCanvas, call, penX, penY);
        if (call.op == Op::LineTo) {
            penX = I32(call.a[0]);
            penY = I32(call.a[1]);
        }

        const auto damage = canvas.Changes().Rects();
        for (const TRect& area : damage)
            if (Intersection(area, small.Bounds()) != area)
                return where + "its damage reaches outside the bitmap";
        const auto inDamage = [&](int x, int y) {
            return std::any_of(damage.begin(), damage.end(), [&](const TRect& r) {
                return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
            });
        };
        for (int y = 0; y < h; ++y) {
            if (!SameRow(small, large, y, w))
                for (int x = 0; x < w; ++x)
                    if (small.At(x, y) != large.At(x, y))
                        return where + Pos(x, y) + " differs from the same call on a larger bitmap";
            if (SameRow(small, before, y, w))
                continue;
            for (int x = 0; x < w; ++x)
                if (small.At(x, y) != before.At(x, y) && !inDamage(x, y))
                    return where + "it changed " + Pos(x, y) + " outside its damage";
        }
        before = small;
    }

    // Drawn again at the second scale, from what the canvas kept of its calls: the same
    // picture as all the calls make at that scale from the start.
    const DisplayScale redraw = ScaleOf(script.redraw);
    small = TBitmap(w, h, clWhite);
    canvas.Redraw(redraw);
    TBitmap direct(w, h, clWhite);
    TCanvas directCanvas(direct, redraw);
    penX = penY = 0;
    for (const Call& call : script.calls) {
        if (SetPen(directCanvas, call)) {
            if (call.op == Op::MoveTo) {
                penX = I32(call.a[0]);
                penY = I32(call.a[1]);
            }
            continue;
        }
        Draw(directCanvas, call, penX, penY);
        if (call.op == Op::LineTo) {
            penX = I32(call.a[0]);
            penY = I32(call.a[1]);
        }
    }
    for (int y = 0; y < h; ++y)
        if (!SameRow(small, direct, y, w))
            for (int x = 0; x < w; ++x)
                if (small.At(x, y) != direct.At(x, y))
                    return "drawn again at " + ScaleText(script.redraw) + ", " + Pos(x, y) +
                           " differs from the calls made at that scale";
    return {};
}

} // namespace canvas_calls
