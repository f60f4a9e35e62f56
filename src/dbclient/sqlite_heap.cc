#include "dbclient/sqlite_heap.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Zero-initialised and trivially destructible: no constructor runs per
// thread and nothing is registered for thread exit.
struct Arena {
  void* free_list[kClasses + 1];
  char* next;
  char* end;
};
thread_local Arena arena;

std::atomic<std::size_t> reserved{0};

bool Refill(Arena& a) {
  // Chunks start 16-aligned, blocks are multiples of 16 long, so every
  // block's bytes after the header are 8-aligned.
  char* chunk = static_cast<char*>(std::malloc(kChunk));
  if (chunk == nullptr) return false;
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
  if (static_cast<std::size_t>(a.end - a.next) < bytes && !Refill(a)) {
    return nullptr;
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
