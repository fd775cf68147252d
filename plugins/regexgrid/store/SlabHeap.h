// Blocks of the record store: millions of small blocks (the row map's nodes, the rows' values)
// that mostly live until the store lets go of them all.
//
// Blocks are carved from large mappings of their own, each marked for transparent huge pages
// where the kernel offers them on request: a run of millions of rows then takes hundreds of page
// faults instead of tens of thousands, and a block carries no header of the general heap. A freed
// block serves the next request of its size class (multiples of 8 bytes up to kLargestBlock).
// Blocks that Grow replaces one after another in the order they were carved (rows outgrowing
// their blocks in turn) join into one stretch that serves the larger blocks: such rows take the
// room their neighbours gave back. The mappings go back to the system with ReleaseAll or the
// heap's end. Larger requests, and every request under the sanitizers (which must see each
// block), go to the general heap.
//
// Not synchronised: the owner serialises its calls.
#ifndef REGEXGRID_STORE_SLABHEAP_H
#define REGEXGRID_STORE_SLABHEAP_H

#include <cstddef>
#include <memory_resource>
#include <vector>

class SlabHeap : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kLargestBlock = 1024;

  SlabHeap() = default;
  SlabHeap(const SlabHeap&) = delete;
  SlabHeap& operator=(const SlabHeap&) = delete;
  ~SlabHeap() override;

  // A block of at least `bytes` bytes, aligned to 8; throws std::bad_alloc when no memory is left.
  void* Allocate(std::size_t bytes);
  // Gives back a block of Allocate with the same size.
  void Free(void* block, std::size_t bytes);
  // A block of newBytes holding the first keepBytes of the block (of oldBytes, or null), which it
  // gives back.
  void* Grow(void* block, std::size_t oldBytes, std::size_t newBytes, std::size_t keepBytes);
  // For when no block is held: gives every mapping back (every block is then gone), except the first when
  // keepFirst is set: it then serves the next blocks, so that a heap emptied again and again does
  // not map and fault in fresh memory each time.
  void ReleaseAll(bool keepFirst = false);
  // While preferred (calls with true outnumber those with false), new blocks come from the general
  // heap: there they reuse what other work of the process gave back, where a mapping would add to
  // it (chunk processing keeps few rows at a time, amid a large index that it frees as it goes).
  // From the first such call on, a freed block goes back where it came from by its address.
  void PreferGeneralHeap(bool prefer);
  // Bytes of the mappings (address space, not all of it touched).
  std::size_t MappedBytes() const { return mapped_; }
  // False when blocks come from the general heap (other systems, the sanitizers).
  static bool CarvesSlabs();

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  struct Slab {
    char* start;
    std::size_t size;
  };
  static constexpr std::size_t kClasses = kLargestBlock / kGranule;
  // The next free block of a class is kept in its first bytes.
  struct FreeBlock {
    FreeBlock* next;
  };
  void StartSlab(std::size_t atLeast);
  // True when the block lies in one of the mappings.
  bool Owns(const void* block) const;
  // A block of size bytes (whole granules) from the newest slab.
  void* Carve(std::size_t size);
  // A freed stretch of bytes (whole granules) onto the free lists, in blocks of piece bytes and a
  // rest.
  void Push(char* start, std::size_t bytes, std::size_t piece);

  std::vector<Slab> slabs_;
  FreeBlock* free_[kClasses + 1] = {};
  char* next_ = nullptr;  // the uncarved rest of the newest slab
  char* end_ = nullptr;
  char* stretch_ = nullptr;  // blocks Grow gave back, joined; the next adjacent one extends it
  char* stretchEnd_ = nullptr;
  std::size_t mapped_ = 0;
  int general_ = 0;             // PreferGeneralHeap(true) calls not yet undone
  bool generalBlocks_ = false;  // blocks of the general heap may be held
};

#endif
