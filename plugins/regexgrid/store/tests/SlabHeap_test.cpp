#include "SlabHeap.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SlabHeap, BlocksAreDistinctAlignedAndKeepTheirBytes) {
  SlabHeap heap;
  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  // Sizes across the classes, the largest carved size and one beyond it, over more than a slab.
  for (int i = 0; i < 60000; ++i) {
    const std::size_t size = 1 + static_cast<std::size_t>(i * 37) % (SlabHeap::kLargestBlock + 200);
    auto* block = static_cast<unsigned char*>(heap.Allocate(size));
    ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % 8);
    std::memset(block, i & 0xff, size);
    blocks.emplace_back(block, size);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& b = blocks[i];
    for (std::size_t k = 0; k < b.second; ++k) ASSERT_EQ(static_cast<unsigned char>(i & 0xff), b.first[k]);
  }
  for (const auto& b : blocks) heap.Free(b.first, b.second);
}

TEST(SlabHeap, AFreedBlockServesItsClassAndReleaseKeepsTheFirstSlab) {
  if (!SlabHeap::CarvesSlabs()) GTEST_SKIP() << "blocks come from the general heap in this build";
  SlabHeap heap;
  void* a = heap.Allocate(56);
  heap.Free(a, 56);
  EXPECT_EQ(a, heap.Allocate(50));  // the same class of 8-byte steps
  void* other = heap.Allocate(64);  // the next class: a block of its own
  EXPECT_NE(a, other);
  for (int i = 0; i < 200000; ++i) heap.Allocate(64);  // more than the first slab holds
  const std::size_t first = heap.MappedBytes();
  heap.ReleaseAll(true);
  EXPECT_LT(heap.MappedBytes(), first);
  EXPECT_GT(heap.MappedBytes(), 0u);
  // The kept slab serves from its start again.
  EXPECT_EQ(a, heap.Allocate(56));
  heap.ReleaseAll();
  EXPECT_EQ(0u, heap.MappedBytes());
}

TEST(SlabHeap, BlocksGivenBackInTurnServeLargerOnes) {
  if (!SlabHeap::CarvesSlabs()) GTEST_SKIP() << "blocks come from the general heap in this build";
  // Rows growing one after another from 64 to 96 bytes: each takes a new block and gives its old
  // one back. The old blocks join up, so two of every three new blocks fit where they were.
  SlabHeap heap;
  std::vector<char*> old;
  for (int i = 0; i < 3000; ++i) old.push_back(static_cast<char*>(heap.Allocate(64)));
  const char* first = old.front();
  const char* last = old.back() + 64;
  std::set<char*> fresh;
  int inside = 0;
  for (std::size_t i = 0; i < old.size(); ++i) {
    std::memset(old[i], static_cast<int>(i & 0xff), 64);
    char* grown = static_cast<char*>(heap.Grow(old[i], 64, 96, 40));
    EXPECT_TRUE(fresh.insert(grown).second);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(static_cast<char>(i & 0xff), grown[k]);
    std::memset(grown + 40, 0x5a, 56);
    if (grown >= first && grown + 96 <= last) ++inside;
  }
  EXPECT_GE(inside, 1990);
  // A block given back by Free serves its class, never the stretch.
  char* lone = static_cast<char*>(heap.Allocate(64));
  heap.Free(lone, 64);
  EXPECT_EQ(lone, heap.Allocate(64));
}

TEST(SlabHeap, WhilePreferredBlocksComeFromTheGeneralHeapAndGoBackThere) {
  if (!SlabHeap::CarvesSlabs()) GTEST_SKIP() << "blocks come from the general heap in this build";
  SlabHeap heap;
  void* carved = heap.Allocate(64);
  const std::size_t mapped = heap.MappedBytes();
  heap.PreferGeneralHeap(true);
  std::vector<void*> general;
  for (int i = 0; i < 100000; ++i) general.push_back(heap.Allocate(64));  // more than a slab holds
  EXPECT_EQ(mapped, heap.MappedBytes());
  void* grown = heap.Grow(carved, 64, 96, 64);
  EXPECT_EQ(mapped, heap.MappedBytes());
  heap.PreferGeneralHeap(false);
  for (void* block : general) heap.Free(block, 64);
  heap.Free(grown, 96);
  // The carved block went back to its class; no general block joined it.
  EXPECT_EQ(carved, heap.Allocate(64));
  EXPECT_NE(carved, heap.Allocate(64));
}

TEST(SlabHeap, ServesAMapAsItsMemoryResource) {
  SlabHeap heap;
  std::pmr::multimap<double, int> rows(&heap);
  std::multimap<double, int> oracle;
  for (int i = 0; i < 100000; ++i) {
    const double t = (i * 7919) % 1000;
    rows.emplace(t, i);
    oracle.emplace(t, i);
  }
  for (auto it = rows.begin(); it != rows.end();) it = (it->second % 3 == 0) ? rows.erase(it) : std::next(it);
  for (auto it = oracle.begin(); it != oracle.end();) it = (it->second % 3 == 0) ? oracle.erase(it) : std::next(it);
  for (int i = 0; i < 1000; ++i) {
    rows.emplace(i * 0.5, -i);
    oracle.emplace(i * 0.5, -i);
  }
  ASSERT_EQ(oracle.size(), rows.size());
  EXPECT_TRUE(std::equal(oracle.begin(), oracle.end(), rows.begin()));
}

}  // namespace
