// Once the program has started, its ticks allocate nothing: this executable counts every
// allocation through operator new while the headless program runs.
#include "headless_program.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
long allocations = 0; // one thread: a plain counter will do

// Windows' C library has no aligned_alloc: there it is _aligned_malloc, whose memory goes
// back through _aligned_free.
void* AlignedAlloc(std::size_t size, std::size_t align)
{
#if defined(_WIN32)
    return _aligned_malloc(size, align);
#else
    return std::aligned_alloc(align, (size + align - 1) / align * align);
#endif
}

void AlignedFree(void* p)
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}
} // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    ++allocations;
    if (void* p = AlignedAlloc(size ? size : 1, static_cast<std::size_t>(align)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    AlignedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    AlignedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    AlignedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    AlignedFree(p);
}

namespace {

using namespace std::chrono_literals;

// The counter counts: a run that allocates per tick would otherwise pass unseen.
TEST(Allocations, TheCounterSeesAllocations)
{
    const long before = allocations;
    int* volatile p = new int(1); // volatile: the pair may not be optimised away
    delete p;
    EXPECT_EQ(allocations, before + 1);
}

// Ticks, with the form painting and presenting after each, plus what a window goes through
// while it runs: exposures, and a spell minimised with ticks but nothing presented.
TEST(Allocations, TicksAfterStartUpAllocateNothing)
{
    constexpr long kStartUp = 100, kCounted = 5000;
    long atStart = -1, atEnd = -1;
    int presentsAtStart = 0, presentsAtEnd = 0;
    const int exitCode = RunHeadless(kStartUp + kCounted, [&](long n, HeadlessWindowSystem& w) {
        if (n == kStartUp) {
            // Scheduled now, with what it needs allocated before the count starts.
            const TimePoint now = w.Now();
            for (auto t = 1000ms; t < 90s; t += 1000ms)
                w.At(now + t + 3ms, [&w] { w.Post(WindowEvent::Repaint); });
            w.At(now + 20s, [&w] { w.Window()->SetMinimized(true); });
            w.At(now + 30s, [&w] {
                w.Window()->SetMinimized(false);
                w.Post(WindowEvent::Repaint);
            });
            presentsAtStart = w.Window()->Presents();
            atStart = allocations;
        }
        if (n == kStartUp + kCounted) {
            atEnd = allocations;
            presentsAtEnd = w.Window()->Presents();
        }
    });
    ASSERT_EQ(exitCode, 0);
    ASSERT_GE(atStart, 0);
    ASSERT_GE(atEnd, 0) << "the run ended early";
    EXPECT_EQ(atEnd - atStart, 0) << "allocations in " << kCounted << " ticks";
    // The counted ticks did paint and present.
    EXPECT_GT(presentsAtEnd - presentsAtStart, kCounted / 2);
}

} // namespace
