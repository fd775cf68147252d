// Blocks of the record store: millions of small blocks (the row map's nodes, the rows' values)
// that mostly live until the store lets go of them all.
//
// Blocks are carved from large mappings of their own, each marked for transparent huge pages
// where the kernel offers them on request: a run of millions of rows then takes hundreds of page
// faults instead of tens of thousands, and a block carries no header of the general heap. A freed
// block serves the next request of its size class (multiples of 8 bytes up to kLargestBlock),
// and blocks freed one after another in the order they were carved join into one stretch that
// serves requests of any size: rows that outgrow their blocks in turn take the room their
// neighbours gave back. The mappings go back to the system with ReleaseAll or the heap's end.
// Larger requests, and every request under the sanitizers (which must see each block), go to
// the general heap.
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
  // Gives every mapping back (every block is then gone, freed or not), except the first when
  // keepFirst is set: it then serves the next blocks, so that a heap emptied again and again does
  // not map and fault in fresh memory each time.
  void ReleaseAll(bool keepFirst = false);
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
  // Puts a stretch of freed memory on the free lists, in blocks of the largest class and a rest.
  void Scatter(char* start, std::size_t bytes);

  std::vector<Slab> slabs_;
  FreeBlock* free_[kClasses + 1] = {};
  char* next_ = nullptr;  // the uncarved rest of the newest slab
  char* end_ = nullptr;
  char* stretch_ = nullptr;  // the freed stretch that the next adjacent free extends
  char* stretchEnd_ = nullptr;
  std::size_t mapped_ = 0;
};

#endif
