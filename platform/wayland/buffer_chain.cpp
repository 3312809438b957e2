/*
 * Cycles a window's buffers: Resize makes the first, Back picks a free one and brings it up to
 * date, AddDamage notes what is painted, Present marks it busy and Release frees it. At most one
 * back buffer is out at a time, and its damage becomes stale areas of the others.
 */
#include "buffer_chain.h"

#include <algorithm>

BufferChain::BufferChain(Allocator allocate, std::size_t limit)
    : allocate_(std::move(allocate)), limit_(std::max<std::size_t>(limit, 1))
{
    presented_.reserve(Damage::kCapacity);
}

BufferChain::~BufferChain() = default;

bool BufferChain::Resize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    // Allocated before anything else is touched, so a failure leaves the old chain whole.
    std::unique_ptr<ChainBuffer> first = allocate_(width, height);
    if (!first)
        return false;
    first->stale_.Add(first->Bounds());
    for (auto& buffer : buffers_)
        if (buffer->busy_)
            retired_.push_back(std::move(buffer));
    buffers_.clear();
    // With a limit of 3 and five retired buffers, the two oldest are destroyed here.
    if (retired_.size() > limit_)
        retired_.erase(retired_.begin(), retired_.end() - std::ptrdiff_t(limit_));
    buffers_.push_back(std::move(first));
    width_ = width;
    height_ = height;
    // Both belong to the old size. With no front, the next Back copies nothing, so the whole
    // picture must be painted.
    back_ = front_ = nullptr;
    damage_.Clear();
    return true;
}

ChainBuffer* BufferChain::Back()
{
    if (back_)
        return back_;
    ChainBuffer* pick = nullptr;
    for (auto& buffer : buffers_) {
        if (!buffer->busy_) {
            pick = buffer.get();
            break;
        }
    }
    if (!pick && buffers_.size() < limit_ && width_ > 0) {
        if (auto made = allocate_(width_, height_)) {
            made->stale_.Add(made->Bounds());
            pick = made.get();
            buffers_.push_back(std::move(made));
        }
    }
    if (!pick)
        return nullptr;
    // Bring it up to date: copy from the picture presented last what changed since this
    // buffer was.
    if (front_ && front_ != pick) {
        // The front holds the whole current picture, so copying from it alone is enough, even when
        // the stale areas came from several presents.
        for (const TRect& area : pick->stale_.Rects()) {
            const TRect part = Intersection(area, pick->Bounds());
            if (part.IsEmpty())
                continue;
            for (int y = part.Top; y < part.Bottom; ++y)
                std::copy(front_->Row(y) + part.Left, front_->Row(y) + part.Right,
                          pick->Row(y) + part.Left);
        }
    }
    pick->stale_.Clear();
    back_ = pick;
    damage_.Clear();
    return back_;
}

void BufferChain::AddDamage(const TRect& area)
{
    if (!back_)
        return;
    const TRect part = Intersection(area, back_->Bounds());
    if (!part.IsEmpty())
        damage_.Add(part);
}

std::span<const TRect> BufferChain::Present()
{
    presented_.clear();
    if (!back_)
        return {};
    // Copied out, because damage_ is cleared below while the caller still reads the returned span.
    presented_.assign(damage_.Rects().begin(), damage_.Rects().end());
    for (auto& buffer : buffers_)
        if (buffer.get() != back_)
            for (const TRect& area : presented_)
                buffer->stale_.Add(area);
    back_->busy_ = true;
    front_ = back_;
    back_ = nullptr;
    damage_.Clear();
    return presented_;
}

bool BufferChain::Release(ChainBuffer* buffer)
{
    for (auto& own : buffers_) {
        if (own.get() == buffer) {
            own->busy_ = false;
            return true;
        }
    }
    // A retired buffer is destroyed here, so the caller's pointer to it dangles afterwards.
    std::erase_if(retired_, [buffer](const auto& old) { return old.get() == buffer; });
    return false;
}

bool BufferChain::CanPaint() const
{
    if (back_ || (buffers_.size() < limit_ && width_ > 0))
        return true;
    return std::any_of(buffers_.begin(), buffers_.end(),
                       [](const auto& buffer) { return !buffer->busy_; });
}
