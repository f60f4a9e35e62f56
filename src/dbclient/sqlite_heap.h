// The memory SQLite allocates, kept in a heap of its own.
//
// SQLite makes thousands of small allocations for every schema change (the
// hash of all tables, each table's record, expressions, names, parser
// state). Served from chunks of their own, handed out in the order SQLite
// asks for them, with each freed block waiting on a list of its size for
// the next request of that size, they cost far fewer instructions than the
// process's general heap, and a table's blocks sit together as in a bare
// SQLite process: without it an up of 1000 migrations takes 2 to 3% longer
// (bench/README.md).
//
// Each thread has its own chunks and lists, so no lock is taken on the way
// in and out; a block freed on another thread than the one it came from
// simply joins that thread's list. When a thread ends, its lists and what
// is left of its chunk go to a pool that the next thread to run out takes
// over, so nothing a thread held is lost. Chunks are never given back:
// SQLite's memory is at most a few MiB here, and what one connection frees
// the next one reuses.
#ifndef QUILLFEN_DBCLIENT_SQLITE_HEAP_H_
#define QUILLFEN_DBCLIENT_SQLITE_HEAP_H_

#include <cstddef>

namespace quillfen::sqlite_heap {

// The allocator's functions, with the contracts SQLite's memory methods
// have: Allocate(n > 0) gives at least n bytes aligned to 8, or nullptr;
// Free(nullptr) does nothing; Reallocate keeps the first
// min(Size(p), n) bytes; Size(p) is what p may hold; Roundup(n) is the
// Size of what Allocate(n) would give.
void* Allocate(int n);
void Free(void* p);
void* Reallocate(void* p, int n);
int Size(void* p);
int Roundup(int n);

// Makes SQLite allocate through the functions above. Must be called before
// the library initialises (before the first connection opens); false when
// the library refused, as it does once initialised, and then it keeps
// using the process's heap.
bool Install();

// The bytes of chunks taken from the process's heap so far, by all
// threads.
std::size_t BytesReserved();

}  // namespace quillfen::sqlite_heap

#endif  // QUILLFEN_DBCLIENT_SQLITE_HEAP_H_
