#include "dbclient/sqlite_heap.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace quillfen::sqlite_heap {
namespace {

// Every block starts with a header word: its size class, or 0 for a large
// block, whose size is kept in the word before the header.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kLargeHeader = 16;
// Small blocks are 16 to 1024 bytes, header included, in steps of 16: what
// SQLite allocates most (expressions, table and column records, names, hash
// entries, parser state). Larger requests (page buffers, grown statement
// programs) go to the process's heap.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 64;
constexpr std::size_t kChunk = 256 * 1024;

std::size_t ClassOf(std::size_t n) {
  return (n + kHeader + kGrain - 1) / kGrain;
}
std::size_t UsableOf(std::size_t size_class) {
  return size_class * kGrain - kHeader;
}

std::uint64_t& HeaderOf(void* p) {
  return *reinterpret_cast<std::uint64_t*>(static_cast<char*>(p) - kHeader);
}

// Zero-initialised and trivially destructible, so the hot path reads it
// without any check that it was set up.
struct Arena {
  void* free_list[kClasses + 1];
  char* next;
  char* end;
};
thread_local Arena arena;

std::atomic<std::size_t> reserved{0};

// What threads that ended left behind, for the next thread that runs out,
// and every chunk ever taken, so none is lost when its thread ends.
struct Pool {
  std::mutex mu;
  void* free_list[kClasses + 1] = {};
  bool has_blocks = false;
  std::vector<char*> chunks;
};
// Never destroyed: blocks may be freed until the very end of the process.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

// Puts the blocks of list `from` in front of list `*to`.
void Splice(void* from, void** to) {
  if (from == nullptr) return;
  void* tail = from;
  while (void* next = *static_cast<void**>(tail)) tail = next;
  *static_cast<void**>(tail) = *to;
  *to = from;
}

// Hands the arena of a thread that ends to the pool: its free lists, and
// what is left of its chunk cut into blocks.
void HandBack(Arena& a) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mu);
  for (std::size_t c = 1; c <= kClasses; ++c) {
    Splice(a.free_list[c], &pool.free_list[c]);
    a.free_list[c] = nullptr;
  }
  while (static_cast<std::size_t>(a.end - a.next) >= kGrain) {
    const std::size_t left = static_cast<std::size_t>(a.end - a.next) / kGrain;
    const std::size_t size_class = left < kClasses ? left : kClasses;
    char* block = a.next;
    a.next += size_class * kGrain;
    *reinterpret_cast<std::uint64_t*>(block) = size_class;
    void* p = block + kHeader;
    *static_cast<void**>(p) = pool.free_list[size_class];
    pool.free_list[size_class] = p;
  }
  a.next = a.end = nullptr;
  pool.has_blocks = true;
}

// Registered for a thread the first time it takes a chunk or the pool's
// blocks, so that its arena goes back to the pool when it ends.
struct HandBackAtExit {
  ~HandBackAtExit() { HandBack(arena); }
};
thread_local HandBackAtExit hand_back_at_exit;

// Takes over the pool's blocks; true when there were any.
bool Adopt(Arena& a) {
  static_cast<void>(&hand_back_at_exit);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mu);
  if (!pool.has_blocks) return false;
  for (std::size_t c = 1; c <= kClasses; ++c) {
    Splice(pool.free_list[c], &a.free_list[c]);
    pool.free_list[c] = nullptr;
  }
  pool.has_blocks = false;
  return true;
}

bool Refill(Arena& a) {
  static_cast<void>(&hand_back_at_exit);
  // Chunks start 16-aligned, blocks are multiples of 16 long, so every
  // block's bytes after the header are 8-aligned.
  char* chunk = static_cast<char*>(std::malloc(kChunk));
  if (chunk == nullptr) return false;
  {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mu);
    pool.chunks.push_back(chunk);
  }
  reserved.fetch_add(kChunk, std::memory_order_relaxed);
  a.next = chunk;
  a.end = chunk + kChunk;
  return true;
}

void* AllocateLarge(std::size_t n) {
  char* base = static_cast<char*>(std::malloc(n + kLargeHeader));
  if (base == nullptr) return nullptr;
  reinterpret_cast<std::uint64_t*>(base)[0] = n;
  reinterpret_cast<std::uint64_t*>(base)[1] = 0;
  return base + kLargeHeader;
}

char* LargeBase(void* p) { return static_cast<char*>(p) - kLargeHeader; }

int MemInit(void*) { return SQLITE_OK; }
void MemShutdown(void*) {}

}  // namespace

void* Allocate(int n) {
  const std::size_t want = n > 0 ? static_cast<std::size_t>(n) : 1;
  const std::size_t size_class = ClassOf(want);
  if (size_class > kClasses) return AllocateLarge(want);
  Arena& a = arena;
  if (void* p = a.free_list[size_class]) {
    a.free_list[size_class] = *static_cast<void**>(p);
    return p;
  }
  const std::size_t bytes = size_class * kGrain;
  // The end of a chunk too short for this block is left unused (at most
  // 1 KiB of 256).
  if (static_cast<std::size_t>(a.end - a.next) < bytes) {
    if (Adopt(a)) {
      if (void* p = a.free_list[size_class]) {
        a.free_list[size_class] = *static_cast<void**>(p);
        return p;
      }
    }
    if (!Refill(a)) return nullptr;
  }
  char* block = a.next;
  a.next += bytes;
  *reinterpret_cast<std::uint64_t*>(block) = size_class;
  return block + kHeader;
}

void Free(void* p) {
  if (p == nullptr) return;
  const std::uint64_t size_class = HeaderOf(p);
  if (size_class == 0) {
    std::free(LargeBase(p));
    return;
  }
  Arena& a = arena;
  *static_cast<void**>(p) = a.free_list[size_class];
  a.free_list[size_class] = p;
}

int Size(void* p) {
  if (p == nullptr) return 0;
  const std::uint64_t size_class = HeaderOf(p);
  if (size_class == 0) {
    return static_cast<int>(reinterpret_cast<std::uint64_t*>(LargeBase(p))[0]);
  }
  return static_cast<int>(UsableOf(size_class));
}

void* Reallocate(void* p, int n) {
  if (p == nullptr) return Allocate(n);
  const std::size_t want = n > 0 ? static_cast<std::size_t>(n) : 1;
  const std::size_t have = static_cast<std::size_t>(Size(p));
  if (want <= have) return p;
  // Large to larger: the process's heap may grow it in place.
  if (HeaderOf(p) == 0) {
    char* base =
        static_cast<char*>(std::realloc(LargeBase(p), want + kLargeHeader));
    if (base == nullptr) return nullptr;
    reinterpret_cast<std::uint64_t*>(base)[0] = want;
    return base + kLargeHeader;
  }
  void* grown = Allocate(n);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, p, have);
  Free(p);
  return grown;
}

int Roundup(int n) {
  const std::size_t want = n > 0 ? static_cast<std::size_t>(n) : 1;
  const std::size_t size_class = ClassOf(want);
  if (size_class > kClasses) return static_cast<int>(want);
  return static_cast<int>(UsableOf(size_class));
}

bool Install() {
  static const sqlite3_mem_methods kMethods = {
      Allocate, Free, Reallocate, Size, Roundup, MemInit, MemShutdown, nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) == SQLITE_OK;
}

std::size_t BytesReserved() { return reserved.load(std::memory_order_relaxed); }

}  // namespace quillfen::sqlite_heap
