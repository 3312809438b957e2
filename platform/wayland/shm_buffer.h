// A buffer of pixels shared with the compositor: its own memfd-backed wl_shm pool, mapped
// here, with one XRGB8888 wl_buffer over it.
#pragma once

#include "buffer_chain.h"

#include <cstddef>
#include <memory>

struct wl_buffer;
struct wl_shm;

class ShmBuffer final : public ChainBuffer
{
public:
    // Told when the compositor releases a buffer.
    class Owner
    {
    public:
        virtual void Released(ShmBuffer* buffer) = 0;

    protected:
        ~Owner() = default;
    };

    // A buffer of the given size in pixels, or none when its memory cannot be had. The
    // memory is reserved in full here, so painting it later cannot fault.
    static std::unique_ptr<ShmBuffer> Create(wl_shm* shm, int width, int height, Owner& owner);
    ~ShmBuffer() override;

    wl_buffer* Handle() const { return buffer_; }

private:
    ShmBuffer(void* map, std::size_t size, int width, int height, Owner& owner);
    static void OnRelease(void* data, wl_buffer* buffer);

    void* map_;
    std::size_t size_;
    Owner& owner_;
    wl_buffer* buffer_ = nullptr;
};
