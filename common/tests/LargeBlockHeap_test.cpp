// The heap set-up of the inversion programs: large blocks come from the kept heap, not from
// mappings of their own, and a freed block serves the next request of its size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "LargeBlockHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TEST(LargeBlockHeap, LargeBlocksComeFromTheKeptHeap)
{
    if (!PrepareLargeBlockHeap()) GTEST_SKIP() << "not set up on this system or build";
#if defined(__GLIBC__)
    const std::size_t size = std::size_t(64) << 20;  // far above the usual mapping threshold
    const std::size_t mappedBefore = mallinfo2().hblks;
    auto* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);  // no mapping of its own
    std::free(block);
    const std::size_t heldAfterFree = mallinfo2().arena;
    EXPECT_GE(heldAfterFree, size);  // not given back
    auto* again = static_cast<char*>(std::malloc(size));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(mallinfo2().arena, heldAfterFree);  // served from what the first one left
    std::free(again);
#endif
}
