/*
 * Carves small blocks from a chain of anonymous mappings on Linux builds without sanitizers, and
 * sends all other requests to malloc. Allocate pops a block from the free list of its 8-byte class
 * or carves it from the newest slab, and Free pushes it back. Grow copies into a new block and
 * joins old blocks freed one after another into a stretch that serves later growth. After
 * PreferGeneralHeap(true), new blocks come from malloc, so Free and Grow use Owns to tell where a
 * block came from. The pmr hooks send over-aligned requests to aligned operator new.
 */
#include "SlabHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The flag is dropped under GCC's ASan macro, and below under Clang's address or memory sanitizer,
// so that those tools see each block through malloc.
#define SLABHEAP_MAPS 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#undef SLABHEAP_MAPS
#endif
#endif

#if defined(SLABHEAP_MAPS)
#include <sys/mman.h>
#endif

namespace {

#if defined(SLABHEAP_MAPS)
constexpr std::size_t kHugePage = std::size_t(1) << 21;
constexpr std::size_t kFirstSlab = kHugePage;
// Slabs start at 2 MiB and double per slab up to this 64 MiB cap.
constexpr std::size_t kLargestSlab = std::size_t(1) << 26;
#endif

// Rounds up to whole granules: 1 to 8 bytes give class 1, 9 gives 2, and kLargestBlock gives
// kClasses, which is why free_ has kClasses + 1 heads and head 0 stays unused.
std::size_t ClassOf(std::size_t bytes) { return (bytes + SlabHeap::kGranule - 1) / SlabHeap::kGranule; }

}  // namespace

bool SlabHeap::CarvesSlabs() {
#if defined(SLABHEAP_MAPS)
  return true;
#else
  return false;
#endif
}

SlabHeap::~SlabHeap() { ReleaseAll(); }

void SlabHeap::StartSlab(std::size_t atLeast) {
#if defined(SLABHEAP_MAPS)
  // The sizes run 2, 4, 8 ... 64 MiB, then stay at 64 MiB; the loop only matters for a request
  // larger than the capped size.
  std::size_t size = slabs_.empty() ? kFirstSlab : slabs_.back().size * 2;
  if (size > kLargestSlab) size = kLargestSlab;
  while (size < atLeast) size *= 2;
  // Mapped with a huge page of slack and trimmed, so that the slab starts on a huge page.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* raw = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(raw);
  // Rounds up to the next 2 MiB boundary. An address 4096 bytes past a boundary skips 2 MiB minus
  // 4096 bytes. The skipped head and the unused tail are unmapped, which leaves exactly size
  // bytes.
  char* start = raw + ((kHugePage - address % kHugePage) % kHugePage);
  if (start > raw) munmap(raw, static_cast<std::size_t>(start - raw));
  char* tail = start + size;
  const std::size_t tailSize = static_cast<std::size_t>(raw + size + kHugePage - tail);
  if (tailSize > 0) munmap(tail, tailSize);
  madvise(start, size, MADV_HUGEPAGE);  // a hint: without it the slab works in small pages
  // If recording the slab fails, the mapping is undone so it does not leak, and the previous slab
  // stays the current one.
  try {
    slabs_.push_back({start, size});
  } catch (...) {
    munmap(start, size);
    throw;
  }
  mapped_ += size;
  // Whatever was left uncarved in the previous slab is abandoned, though still mapped, until
  // ReleaseAll.
  next_ = start;
  end_ = start + size;
#else
  (void)atLeast;
#endif
}

void* SlabHeap::Carve(std::size_t size) {
  if (static_cast<std::size_t>(end_ - next_) < size) StartSlab(size);
  void* block = next_;
  next_ += size;
  return block;
}

// Searches the newest slabs first, since recent blocks are likelier; the cost grows with the slab
// count.
bool SlabHeap::Owns(const void* block) const {
  const char* p = static_cast<const char*>(block);
  for (auto slab = slabs_.rbegin(); slab != slabs_.rend(); ++slab)
    if (p >= slab->start && p < slab->start + slab->size) return true;
  return false;
}

void* SlabHeap::Allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  // While the general heap is preferred, every new block comes from malloc, even small ones.
  if (!CarvesSlabs() || bytes > kLargestBlock || general_ > 0) {
    void* block = std::malloc(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  const std::size_t c = ClassOf(bytes);
  // The free lists are LIFO: the block freed last is handed out first.
  if (FreeBlock* block = free_[c]) {
    free_[c] = block->next;
    return block;
  }
  return Carve(c * kGranule);
}

void SlabHeap::Free(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  // Blocks of the general heap (also those taken while it was preferred) go back there.
  if (!CarvesSlabs() || bytes > kLargestBlock || ((general_ > 0 || generalBlocks_) && !Owns(block))) {
    std::free(block);
    return;
  }
  const std::size_t size = ClassOf(bytes) * kGranule;
  Push(static_cast<char*>(block), size, size);
}

void* SlabHeap::Grow(void* block, std::size_t oldBytes, std::size_t newBytes, std::size_t keepBytes) {
  if (block == nullptr) return Allocate(newBytes);
  if (oldBytes == 0) oldBytes = 1;
  // In general mode, Grow allocates, copies and frees, so that Allocate and Free each decide where
  // a block belongs.
  if (!CarvesSlabs() || newBytes > kLargestBlock || oldBytes > kLargestBlock || general_ > 0 || generalBlocks_) {
    void* fresh = Allocate(newBytes);
    std::memcpy(fresh, block, keepBytes);
    Free(block, oldBytes);
    return fresh;
  }
  const std::size_t size = ClassOf(newBytes) * kGranule;
  void* fresh = nullptr;
  // The new block is taken from the front of the stretch first, then from its class list, and only
  // then carved.
  if (static_cast<std::size_t>(stretchEnd_ - stretch_) >= size) {
    fresh = stretch_;
    stretch_ += size;
  } else if (FreeBlock* reused = free_[size / kGranule]) {
    free_[size / kGranule] = reused->next;
    fresh = reused;
  } else {
    fresh = Carve(size);
  }
  std::memcpy(fresh, block, keepBytes);
  char* start = static_cast<char*>(block);
  const std::size_t oldSize = ClassOf(oldBytes) * kGranule;
  // The old block lies right after the stretch, so it extends it. For example, stretch [A, A+48)
  // plus an old 48-byte block at A+48 becomes [A, A+96).
  if (start == stretchEnd_) {
    stretchEnd_ += oldSize;
    return fresh;
  }
  // Apart from the stretch: it starts the next one, and what is left of the old one is kept in
  // blocks of the size just asked for, the likeliest next request.
  if (stretchEnd_ > stretch_) Push(stretch_, static_cast<std::size_t>(stretchEnd_ - stretch_), size);
  // An old block apart from the stretch starts a new stretch on its own.
  stretch_ = start;
  stretchEnd_ = start + oldSize;
  return fresh;
}

// Splits a run into piece-sized blocks plus a rest. For example, 56 bytes with piece 24 push two
// 24-byte blocks to class 3 and 8 bytes to class 1. The recursive call never recurses further,
// because there bytes equals piece.
void SlabHeap::Push(char* start, std::size_t bytes, std::size_t piece) {
  while (bytes > piece) {
    Push(start, piece, piece);
    start += piece;
    bytes -= piece;
  }
  FreeBlock* freed = reinterpret_cast<FreeBlock*>(start);
  const std::size_t c = bytes / kGranule;
  freed->next = free_[c];
  free_[c] = freed;
}

// A counter, so nested prefer/unprefer pairs balance. generalBlocks_ stays set after the last
// undo, because malloc blocks may still be held.
void SlabHeap::PreferGeneralHeap(bool prefer) {
  if (prefer) {
    ++general_;
    generalBlocks_ = true;
  } else if (general_ > 0) {
    --general_;
  }
}

void SlabHeap::ReleaseAll(bool keepFirst) {
  // The free lists and the stretch point into slabs that are about to be unmapped or reused, so
  // they are dropped first.
  for (auto& head : free_) head = nullptr;
  next_ = end_ = nullptr;
  stretch_ = stretchEnd_ = nullptr;
  // No blocks are held at this point, so no malloc blocks remain, unless the general heap is still
  // preferred.
  generalBlocks_ = general_ > 0;
  (void)keepFirst;
#if defined(SLABHEAP_MAPS)
  std::size_t kept = 0;
  if (keepFirst && !slabs_.empty()) {
    kept = 1;
    // The kept slab is carved again from its start, because all of its old blocks count as gone.
    next_ = slabs_.front().start;
    end_ = next_ + slabs_.front().size;
  }
  for (std::size_t i = kept; i < slabs_.size(); ++i) {
    munmap(slabs_[i].start, slabs_[i].size);
    mapped_ -= slabs_[i].size;
  }
  slabs_.resize(kept);
#endif
}

void* SlabHeap::do_allocate(std::size_t bytes, std::size_t alignment) {
  // Slab and malloc blocks here are only promised kGranule alignment, so stricter requests use
  // aligned operator new.
  if (alignment > kGranule) return ::operator new(bytes, std::align_val_t(alignment));
  return Allocate(bytes);
}

// This mirrors do_allocate's test on alignment, so each block returns to the allocator that gave
// it.
void SlabHeap::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
  if (alignment > kGranule) {
    ::operator delete(block, std::align_val_t(alignment));
    return;
  }
  Free(block, bytes);
}
