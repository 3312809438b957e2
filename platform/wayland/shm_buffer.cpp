#include "shm_buffer.h"

#include "wayland_library.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, int width, int height, Owner& owner)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4 / height)
        return nullptr;
    const int stride = width * 4;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    Descriptor fd(memfd_create("formatanc-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.Get() < 0 || ftruncate(fd.Get(), off_t(size)) != 0)
        return nullptr;
    // Take the pages now: a memfd that cannot grow later would fault on a write instead.
    int reserved;
    do
        reserved = posix_fallocate(fd.Get(), 0, off_t(size));
    while (reserved == EINTR);
    if (reserved != 0)
        return nullptr;
    // The compositor maps the same memory: it must never shrink under it.
    fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (map == MAP_FAILED)
        return nullptr;
    std::unique_ptr<ShmBuffer> made(new ShmBuffer(map, size, width, height, owner));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd.Get(), int32_t(size));
    if (!pool)
        return nullptr;
    made->buffer_ =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory; the pool itself is needed no longer.
    wl_shm_pool_destroy(pool);
    if (!made->buffer_)
        return nullptr;
    static const wl_buffer_listener listener{OnRelease};
    wl_buffer_add_listener(made->buffer_, &listener, made.get());
    return made;
}

ShmBuffer::ShmBuffer(void* map, std::size_t size, int width, int height, Owner& owner)
    : ChainBuffer(static_cast<std::uint32_t*>(map), width, height, width), map_(map), size_(size),
      owner_(owner)
{
}

ShmBuffer::~ShmBuffer()
{
    if (buffer_)
        wl_buffer_destroy(buffer_);
    munmap(map_, size_);
}

// The owner's Released runs its work through its queue's Catch.
void ShmBuffer::OnRelease(void* data, wl_buffer*)
{
    auto* buffer = static_cast<ShmBuffer*>(data);
    buffer->owner_.Released(buffer);
}
