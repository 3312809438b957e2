// The bookkeeping of the buffers a window presents from, apart from the protocol that
// shares them with the compositor: which buffer the next picture is painted into, what it
// must first be brought up to date with, and which areas changed in it.
//
// A buffer handed to the compositor is busy until the compositor releases it; it is never
// painted into meanwhile. Each buffer remembers the areas presented from the others since it
// last was, and before it is painted into again those areas are copied from the buffer
// presented last, so every buffer holds the whole current picture and only the changed
// rectangles are ever copied, painted and damaged.
#pragma once

#include "damage.h"
#include "types.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

// The pixels of one buffer, 0x00RRGGBB, rows `Stride` pixels apart.
class ChainBuffer
{
public:
    ChainBuffer(std::uint32_t* pixels, int width, int height, int stride)
        : pixels_(pixels), width_(width), height_(height), stride_(stride)
    {
    }
    virtual ~ChainBuffer() = default;
    ChainBuffer(const ChainBuffer&) = delete;
    ChainBuffer& operator=(const ChainBuffer&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    TRect Bounds() const { return {0, 0, width_, height_}; }
    std::uint32_t* Row(int y) { return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_; }
    const std::uint32_t* Row(int y) const
    {
        return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_;
    }
    bool Busy() const { return busy_; }

private:
    friend class BufferChain;

    std::uint32_t* pixels_;
    int width_;
    int height_;
    int stride_;
    bool busy_ = false; // held by the compositor
    Damage stale_;      // presented from other buffers since this one was
};

class BufferChain
{
public:
    // Makes a buffer of the given size in pixels, or returns none when it cannot be had.
    using Allocator = std::function<std::unique_ptr<ChainBuffer>(int width, int height)>;

    explicit BufferChain(Allocator allocate, std::size_t limit = 3);
    ~BufferChain();
    BufferChain(const BufferChain&) = delete;
    BufferChain& operator=(const BufferChain&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Moves to buffers of a new size, making the first of them at once. False, with the chain
    // as it was, when that buffer cannot be had. The new buffers' content is undefined until
    // painted. Buffers of the old size that the compositor holds are kept until released, at
    // most `limit` of them: beyond that the oldest go at once. The protocol allows destroying
    // a buffer the compositor holds as long as its memory is not written again, and a buffer
    // of an old size never is.
    bool Resize(int width, int height);

    // The buffer to paint the next picture into, holding the current picture; none when every
    // buffer is busy and no more can be had. The same buffer until Present.
    ChainBuffer* Back();
    // Notes a painted area of the back buffer, to be damaged when it is presented.
    void AddDamage(const TRect& area);
    bool HasDamage() const { return back_ && !damage_.IsEmpty(); }
    // The buffer presented last, while it belongs to the current size.
    ChainBuffer* Front() const { return front_; }
    // Hands the back buffer to the compositor: it becomes busy and the picture presented
    // last. Gives the areas to damage, valid until the next call on the chain.
    std::span<const TRect> Present();

    // The compositor gave the buffer back. False when it belongs to no size any longer and
    // was destroyed.
    bool Release(ChainBuffer* buffer);
    // Whether some buffer can be painted into now or once made.
    bool CanPaint() const;

private:
    Allocator allocate_;
    std::size_t limit_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::unique_ptr<ChainBuffer>> buffers_; // the current size's
    std::vector<std::unique_ptr<ChainBuffer>> retired_; // old sizes', still busy; oldest first
    ChainBuffer* back_ = nullptr;
    ChainBuffer* front_ = nullptr; // presented last
    Damage damage_;                // painted in the back buffer since it was taken
    std::vector<TRect> presented_;
};
