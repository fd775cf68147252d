#include "LargeBlockHeap.h"

#include <cstddef>  // defines __GLIBC__ under glibc

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define LARGEBLOCKHEAP_ACTIVE 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#undef LARGEBLOCKHEAP_ACTIVE
#endif
#endif

bool PrepareLargeBlockHeap()
{
#if defined(LARGEBLOCKHEAP_ACTIVE)
    // The stretch the heap grows by at once, marked for huge pages; beyond it the heap grows
    // as before, in ordinary pages. Address space only: nothing is touched until it is used.
    const std::size_t kStretch = std::size_t(1) << 28;
    const std::uintptr_t kPage = 4096;
    // No block of its own mapping (those would start from fresh pages every time), and no
    // trimming of the top: freed blocks stay for the next step.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>((std::size_t(1) << 31) - 1));
    mallopt(M_TOP_PAD, static_cast<int>(kStretch));
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // A request beyond what the heap holds now grows it by the request and the stretch.
    // (Through a volatile pointer: an unused pair of malloc and free may be left out.)
    void* volatile probe = std::malloc(std::size_t(1) << 20);
    std::free(probe);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, 0);  // later growth: the default, as needed
    const std::uintptr_t start = (before + kPage - 1) & ~(kPage - 1);
    if (after > start) madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
    return true;
#else
    return false;
#endif
}
