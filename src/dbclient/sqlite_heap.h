// The memory SQLite allocates, kept in a heap of its own.
//
// SQLite walks its whole schema for every schema change: the hash of all
// tables and each table's record, thousands of small blocks at 10000
// tables. Taken from the process's one heap, those blocks land in the gaps
// between quillfen's own (the file listing, the decoded migrations, the
// statement texts), and each walk then reaches over many more cache lines
// and pages than the same walk in a process that does nothing but SQLite:
// at 10000 tables that walk took a quarter more cycles than in the
// database's own client. Here SQLite's small blocks come only from chunks
// of their own, handed out in the order SQLite asks for them, so a table's
// blocks sit together as they would in a bare SQLite process; each freed
// block waits on a list of its size for the next request of that size.
//
// Each thread has its own chunks and lists, so no lock is taken; a block
// freed on another thread than the one it came from simply joins that
// thread's list. Chunks are never given back: SQLite's memory is at most a
// few MiB here, and what one connection frees the next one reuses.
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
