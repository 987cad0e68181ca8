// Local and global memory blocks behind 16-bit handles.
#include <gtest/gtest.h>

#include <cstring>

#include "windows.h"

namespace {

// Exercises the global and local allocators through their handles: a block is reached only by
// locking its handle, and a pointer is good only while the lock is held. Locks nest, resizing
// keeps the handle and the contents, and a failed resize leaves the block as it was. Free
// functions return a null handle on success and the handle itself on failure.
TEST(GlobalMemory, AllocLockWriteReadFree) {
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(WORD(h), 0);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << "zero-initialised";
  std::memset(p, 0xAB, 100);
  EXPECT_EQ(GlobalUnlock(h), FALSE) << "no lock left";
  EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(h))[99], 0xAB);
  // This is the second lock held at once, so two unlocks follow: the first returns TRUE, the
  // second FALSE.
  EXPECT_EQ(GlobalLock(h), p) << "locked blocks do not move";
  EXPECT_EQ(GlobalUnlock(h), TRUE) << "one lock left";
  EXPECT_EQ(GlobalUnlock(h), FALSE);
  EXPECT_EQ(WORD(GlobalFree(h)), 0);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(WORD(GlobalFree(h)), WORD(h)) << "freeing twice fails";
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroesTheGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // The block is unlocked here, so it may move; its address has to be fetched again with
  // GlobalLock.
  ASSERT_EQ(WORD(GlobalReAlloc(h, 4000, GMEM_MOVEABLE | GMEM_ZEROINIT)), WORD(h));
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  EXPECT_EQ(p[3999], 0);
  EXPECT_EQ(GlobalSize(h), 4000u);
  // Locked, it may only grow when the caller lets it move.
  EXPECT_EQ(WORD(GlobalReAlloc(h, 8000, 0)), 0);
  EXPECT_EQ(GlobalSize(h), 4000u);
  EXPECT_EQ(WORD(GlobalReAlloc(h, 10, 0)), WORD(h)) << "shrinking stays in place";
  GlobalUnlock(h);
  // With GMEM_MODIFY the size argument is ignored, so the 0 does not empty the block.
  EXPECT_EQ(WORD(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE)), WORD(h));
  EXPECT_EQ(GlobalSize(h), 10u) << "MODIFY changes flags only";
  GlobalFree(h);
}

TEST(GlobalMemory, AbsurdSizesFail) {
  EXPECT_EQ(WORD(GlobalAlloc(GMEM_FIXED, 0xFFFFFFFFu)), 0);
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 1);
  EXPECT_EQ(WORD(GlobalReAlloc(h, 0xFFFFFFFFu, GMEM_MOVEABLE)), 0);
  GlobalFree(h);
  EXPECT_EQ(GlobalLock(HGLOBAL()), nullptr);
  // A number that was never handed out is refused just like the null handle.
  EXPECT_EQ(GlobalLock(HGLOBAL(60000)), nullptr);
}

TEST(LocalMemory, SameRulesAndHandlesAreReused) {
  HLOCAL a = LocalAlloc(LPTR, 16);
  ASSERT_NE(WORD(a), 0);
  EXPECT_EQ(LocalSize(a), 16u);
  auto* p = static_cast<char*>(LocalLock(a));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0);
  std::strcpy(p, "local");
  LocalUnlock(a);
  HLOCAL grown = LocalReAlloc(a, 64000, LMEM_MOVEABLE);
  ASSERT_EQ(WORD(grown), WORD(a));
  // The earlier pointer p may be stale after growing from 16 to 64000 bytes, so the text is read
  // through a new lock.
  EXPECT_STREQ(static_cast<char*>(LocalLock(a)), "local");
  LocalUnlock(a);
  EXPECT_EQ(WORD(LocalFree(a)), 0);
  HLOCAL b = LocalAlloc(LHND, 8);
  // Handle numbers are recycled, so an old copy of a freed handle can come to name somebody else's
  // block.
  EXPECT_EQ(WORD(b), WORD(a)) << "a freed handle is used again";
  LocalFree(b);
}

}  // namespace
