// The shared image handle: its reference on an entry, the purge request of
// the last release, and the unshared image it may carry instead.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"

namespace {

using Kovra::DDImage;
using Kovra::MemoryImage;
using Kovra::SharedImageEntry;
using Kovra::SharedImageHandle;

// An entry as the application fills it: one display image under both of
// its names, and the owner's purge flag.
class Entry {
 public:
  Entry() {
    auto* image = new DDImage(nullptr);
    entry.ddImage = image;
    entry.image = image;
    entry.purgeFlag = &purge;
  }

  std::atomic<bool> purge{false};
  SharedImageEntry entry;
};

TEST(SharedImageHandle, CopiesCountAndOnlyTheLastReleaseAsksForThePurge) {
  Entry e;
  auto first = std::make_unique<SharedImageHandle>(&e.entry);
  EXPECT_EQ(e.entry.refCount, 1);
  auto second = std::make_unique<SharedImageHandle>(*first);
  EXPECT_EQ(e.entry.refCount, 2);
  EXPECT_EQ(second->GetDDImage(), e.entry.ddImage);

  first.reset();
  EXPECT_EQ(e.entry.refCount, 1);
  EXPECT_FALSE(e.purge);
  second.reset();
  EXPECT_EQ(e.entry.refCount, 0);
  EXPECT_TRUE(e.purge);

  // An empty handle gives nothing back and asks for nothing.
  e.purge = false;
  SharedImageHandle empty;
  empty.Release();
  EXPECT_EQ(e.entry.refCount, 0);
  EXPECT_FALSE(e.purge);
}

TEST(SharedImageHandle, UnsharedImageIsAMemoryImageOnly) {
  Entry e;
  MemoryImage plain(nullptr);
  SharedImageHandle handle;
  handle = &plain;
  EXPECT_EQ(handle.GetMemoryImage(), &plain);
  EXPECT_EQ(static_cast<MemoryImage*>(handle), &plain);
  EXPECT_EQ(handle.GetDDImage(), nullptr);

  // A copy carries it too, but assigning such a handle takes over only its
  // entry (none): the target ends up empty, and its old entry is released.
  SharedImageHandle copy(handle);
  EXPECT_EQ(copy.GetMemoryImage(), &plain);
  SharedImageHandle target(&e.entry);
  target = handle;
  EXPECT_EQ(target.GetMemoryImage(), nullptr);
  EXPECT_EQ(target.GetDDImage(), nullptr);
  EXPECT_EQ(e.entry.refCount, 0);
  EXPECT_TRUE(e.purge);

  // Release forgets the image; deleting it (a stack object) would be
  // caught by the sanitizers.
  handle.Release();
  EXPECT_EQ(handle.GetMemoryImage(), nullptr);
}

TEST(SharedImageHandle, AssignmentsReleaseFirstAndKeepTheirOwnReference) {
  Entry a;
  Entry b;
  struct Case {
    const char* what;
    void (*assign)(SharedImageHandle& target, SharedImageHandle& other, SharedImageEntry* entry);
    int countA;  // a's count after `target` (on a) took `other` (on b) or b's entry
    int countB;
  };
  const Case cases[] = {
      {"handle on another entry",
       [](SharedImageHandle& t, SharedImageHandle& o, SharedImageEntry*) { t = o; }, 0, 2},
      {"another entry",
       [](SharedImageHandle& t, SharedImageHandle&, SharedImageEntry* e) { t = e; }, 0, 2},
      {"itself",
       [](SharedImageHandle& t, SharedImageHandle&, SharedImageEntry*) {
         const SharedImageHandle& alias = t;
         t = alias;
       },
       1, 1},
      {"a handle on its own entry",
       [](SharedImageHandle& t, SharedImageHandle&, SharedImageEntry*) {
         SharedImageHandle same(t);
         t = same;
       },
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a.purge = false;
    {
      SharedImageHandle target(&a.entry);
      SharedImageHandle other(&b.entry);
      c.assign(target, other, &b.entry);
      EXPECT_EQ(a.entry.refCount, c.countA);
      EXPECT_EQ(b.entry.refCount, c.countB);
      // A count that stays above 0 never asks for a purge on the way.
      EXPECT_EQ(a.purge.load(), c.countA == 0);
      EXPECT_EQ(target.GetDDImage(), c.countA == 0 ? b.entry.ddImage : a.entry.ddImage);
    }
    EXPECT_EQ(a.entry.refCount, 0);
    EXPECT_EQ(b.entry.refCount, 0);
  }
}

// Handles are copied and dropped on loading threads without a lock.
TEST(SharedImageHandle, CountsStayExactAcrossThreads) {
  Entry e;
  SharedImageHandle root(&e.entry);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&root] {
      for (int i = 0; i < 5000; ++i) {
        SharedImageHandle copy(root);
        SharedImageHandle other;
        other = copy;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(e.entry.refCount, 1);
  EXPECT_FALSE(e.purge);
}

}  // namespace
