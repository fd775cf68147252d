// The heap of the inversion programs, set up once at start for the large blocks of a fit (the
// survey's columns, the design matrices and the work arrays of 10^5 to 10^6 points).
//
// Every block comes from one heap that is never given back while the process runs (a block
// freed by one step serves the next without new page faults), and the heap's first stretch is
// marked for transparent huge pages where the kernel offers them on request: 2 MB pages instead
// of 4 KB, so a fit of a million points takes hundreds of page faults instead of tens of
// thousands. Only the memory's placement changes, never a value. On other systems, and under
// the sanitizers (which bring their own allocator), it does nothing.
#ifndef COMMON_LARGEBLOCKHEAP_H
#define COMMON_LARGEBLOCKHEAP_H

// Call first thing in main, before any large allocation. True when the heap was set up so (not
// on other systems nor under the sanitizers).
bool PrepareLargeBlockHeap();

#endif
