#include "dbclient/sqlite_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dbclient/connection.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

namespace heap = sqlite_heap;

void Fill(void* p, int n, unsigned char seed) {
  auto* bytes = static_cast<unsigned char*>(p);
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
}

bool Holds(const void* p, int n, unsigned char seed) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (int i = 0; i < n; ++i) {
    if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
  }
  return true;
}

// Either side of each edge: the smallest block, the largest small block and
// the first request the process's heap serves.
TEST(SqliteHeapTest, BlocksHoldWhatWasAskedAndAreAligned) {
  for (int n : {1, 7, 8, 9, 24, 100, 1016, 1017, 4096, 100000}) {
    SCOPED_TRACE(n);
    void* p = heap::Allocate(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    EXPECT_GE(heap::Size(p), n);
    EXPECT_EQ(heap::Size(p), heap::Roundup(n));
    Fill(p, heap::Size(p), 3);
    EXPECT_TRUE(Holds(p, heap::Size(p), 3));
    heap::Free(p);
  }
  EXPECT_EQ(heap::Size(nullptr), 0);
  heap::Free(nullptr);
}

TEST(SqliteHeapTest, ReallocateKeepsTheContent) {
  struct Case {
    int from, to;
  };
  // Within a block, small to small, small to large, large to large, and
  // shrinking.
  for (Case c : {Case{5, 8}, Case{40, 600}, Case{600, 5000}, Case{5000, 70000},
                 Case{70000, 10}, Case{300, 20}}) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    void* p = heap::Allocate(c.from);
    ASSERT_NE(p, nullptr);
    Fill(p, c.from, 11);
    void* q = heap::Reallocate(p, c.to);
    ASSERT_NE(q, nullptr);
    EXPECT_GE(heap::Size(q), c.to);
    EXPECT_TRUE(Holds(q, std::min(c.from, c.to), 11));
    if (c.to <= c.from) {
      EXPECT_EQ(q, p);
    }
    heap::Free(q);
  }
  void* fresh = heap::Reallocate(nullptr, 50);
  ASSERT_NE(fresh, nullptr);
  EXPECT_GE(heap::Size(fresh), 50);
  heap::Free(fresh);
}

// What is freed is handed out again: allocating and freeing the same sizes
// over and over takes no more chunks.
TEST(SqliteHeapTest, FreedBlocksAreReused) {
  std::vector<void*> blocks;
  auto round = [&blocks] {
    for (int i = 0; i < 2000; ++i)
      blocks.push_back(heap::Allocate(16 + i % 300));
    for (void* p : blocks) heap::Free(p);
    blocks.clear();
  };
  round();
  const std::size_t reserved = heap::BytesReserved();
  for (int i = 0; i < 20; ++i) round();
  EXPECT_EQ(heap::BytesReserved(), reserved);
}

// Each thread has its own lists; a block may still be freed on another
// thread than the one it came from, and be used there again.
TEST(SqliteHeapTest, BlocksMayBeFreedOnAnotherThread) {
  std::vector<void*> made;
  std::thread maker([&made] {
    for (int i = 0; i < 100; ++i) {
      void* p = heap::Allocate(48);
      Fill(p, 48, static_cast<unsigned char>(i));
      made.push_back(p);
    }
  });
  maker.join();
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_TRUE(Holds(made[i], 48, static_cast<unsigned char>(i)));
    heap::Free(made[i]);
  }
  void* again = heap::Allocate(48);
  ASSERT_NE(again, nullptr);
  Fill(again, 48, 1);
  heap::Free(again);
}

// A thread that ends leaves its blocks to the next thread that runs out:
// threads that come and go take no new chunks.
TEST(SqliteHeapTest, AThreadsBlocksOutliveIt) {
  auto work = [] {
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; ++i) blocks.push_back(heap::Allocate(100));
    for (void* p : blocks) heap::Free(p);
  };
  std::thread(work).join();
  const std::size_t reserved = heap::BytesReserved();
  for (int i = 0; i < 10; ++i) std::thread(work).join();
  EXPECT_EQ(heap::BytesReserved(), reserved);
}

// SQLite's own memory comes from here once a connection has opened. The
// connection works on a thread of its own, whose lists start empty, so
// what SQLite keeps takes new chunks.
TEST(SqliteHeapTest, SqliteAllocatesFromIt) {
  testing::TempDir dir;
  const std::size_t before = heap::BytesReserved();
  std::string failure;
  std::string count;
  std::thread user([&] {
    ConnectParams params;
    params.database = dir.File("heap.db");
    Result<std::unique_ptr<Connection>> c = OpenSqlite(params);
    if (!c.ok()) {
      failure = c.status().message();
      return;
    }
    // One transaction: the test is about memory, not about the disk.
    if (Status s = (*c)->Execute("BEGIN").status; !s.ok())
      failure = s.message();
    for (int i = 0; i < 300 && failure.empty(); ++i) {
      Status s = (*c)->Execute("CREATE TABLE t" + std::to_string(i) +
                               " (a INT, b TEXT)")
                     .status;
      if (!s.ok()) failure = s.message();
    }
    if (failure.empty()) {
      if (Status s = (*c)->Execute("COMMIT").status; !s.ok())
        failure = s.message();
    }
    Result<std::optional<std::string>> n =
        (*c)->QueryValue("SELECT count(*) FROM sqlite_schema");
    if (n.ok()) count = n->value_or("");
  });
  user.join();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(count, "300");
  EXPECT_GT(heap::BytesReserved(), before);
}

}  // namespace
}  // namespace quillfen
