// Counted references: counting, sharing and release order.
#include <gtest/gtest.h>

#include <vector>

#include "halvo/Refs.h"

namespace {

// The destructor writes to the vector behind log, so each test declares that vector before the
// references and it outlives them. The virtual destructor lets a delete through a Tracked pointer
// work for Special too.
struct Tracked {
  explicit Tracked(std::vector<const char*>* log_to) : log(log_to) {}
  virtual ~Tracked() { log->push_back("object destroyed"); }
  std::vector<const char*>* log;
  int value = 7;
};

struct Special : Tracked {
  using Tracked::Tracked;
};

// A block that notes its own deletion.
struct NotedBlock : halvo::PtrRefsImpl<Tracked*, halvo::CheckedDeleter<Tracked>> {
  // Starting counts of 0, 0 suit a block that a Refs joins through reset, which raises them to 1,
  // 1. Counts of 1, 1 stand for a reference the test itself holds and must give back with
  // release().
  NotedBlock(int32_t uses, int32_t weaks, Tracked* object, std::vector<const char*>* log_to)
      : PtrRefsImpl(uses, weaks, object), log(log_to) {}
  // This body runs before any base destructor, so an object deleted from there would be logged
  // after the block, not before it.
  ~NotedBlock() override { log->push_back("block destroyed"); }
  std::vector<const char*>* log;
};

TEST(Refs, CopiesShareOneBlockAndTheLastReleaseDeletes) {
  std::vector<const char*> log;
  {
    halvo::Refs<Tracked> first(new Tracked(&log));
    EXPECT_EQ(first.use_count(), 1);
    // The weak count moves together with the use count: 1, 1 here and 3, 3 with two more
    // references.
    EXPECT_EQ(first.block()->weak_count, 1);
    EXPECT_EQ(first->value, 7);
    EXPECT_EQ((*first).value, 7);
    {
      halvo::Refs<Tracked> second(first);
      halvo::Refs<Tracked> third;
      third = second;
      EXPECT_EQ(first.use_count(), 3);
      EXPECT_EQ(first.block()->weak_count, 3);
      EXPECT_EQ(third.get(), first.get());
      EXPECT_EQ(third.block(), first.block());
    }
    // Both inner references have left their scope, taking the count from 3 to 1 without touching
    // the object.
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, std::vector<const char*>{"object destroyed"});
}

TEST(Refs, EmptyReferences) {
  halvo::Refs<Tracked> empty;
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.block(), nullptr);
  EXPECT_EQ(empty.use_count(), 0);
  EXPECT_FALSE(empty);
  // A null pointer gets no block, so there is nothing to count or release later.
  halvo::Refs<Tracked> from_null(nullptr);
  EXPECT_EQ(from_null.block(), nullptr);
  halvo::Refs<Tracked> copy(empty);
  EXPECT_EQ(copy.block(), nullptr);
}

TEST(Refs, DerivedConvertsToBase) {
  std::vector<const char*> log;
  halvo::Refs<Special> special(new Special(&log));
  halvo::Refs<Tracked> base(special);
  EXPECT_EQ(special.use_count(), 2);
  halvo::Refs<Tracked> assigned;
  assigned = special;
  EXPECT_EQ(special.use_count(), 3);
  // The reference that created the block goes first; the two base references still keep the
  // object, at counts 2 and then 1.
  special.reset();
  base.reset();
  EXPECT_TRUE(log.empty());
  assigned.reset();
  EXPECT_EQ(log.size(), 1u);
}

TEST(Refs, ResetReplacesAndTheSamePointerChangesNothing) {
  std::vector<const char*> log;
  Tracked* a = new Tracked(&log);
  halvo::Refs<Tracked> r(a);
  halvo::PtrRefs* block = r.block();
  // Releasing before comparing would delete a here, and a second block for it would delete it
  // twice.
  r.reset(a);
  EXPECT_EQ(r.block(), block);
  EXPECT_EQ(r.use_count(), 1);
  r.reset(new Tracked(&log));
  EXPECT_EQ(log.size(), 1u);  // a went with its block
  r.reset(nullptr);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(r.get(), nullptr);
  EXPECT_EQ(r.block(), nullptr);
}

TEST(Refs, ResetWithTheHeldPointerAndAnotherBlockGivesThatBlockNothing) {
  std::vector<const char*> log;
  Tracked* object = new Tracked(&log);
  halvo::Refs<Tracked> held(object);
  // The block holds a null object, so its release can delete only the block itself.
  auto* other = new NotedBlock(1, 1, nullptr, &log);
  held.reset(object, other);
  EXPECT_NE(held.block(), other);
  EXPECT_EQ(other->use_count, 1);
  EXPECT_EQ(other->weak_count, 1);
  other->release();
  EXPECT_EQ(log, std::vector<const char*>{"block destroyed"});
}

TEST(Refs, AssigningTheSamePointerThroughAnotherBlockChangesNothing) {
  std::vector<const char*> log;
  Tracked* object = new Tracked(&log);
  halvo::Refs<Tracked> one(object);
  // The block's own object is null although two will point at object. Two blocks can then meet
  // over one object while only one of them deletes it.
  auto* other_block = new NotedBlock(0, 0, nullptr, &log);
  halvo::Refs<Tracked> two;
  two.reset(object, other_block);  // joins the other block: counts 1, 1
  EXPECT_EQ(other_block->use_count, 1);
  // Assignment compares the object pointers, not the blocks, so one keeps its own block.
  one = two;
  EXPECT_NE(one.block(), two.block());
  EXPECT_EQ(one.use_count(), 1);
  EXPECT_EQ(two.use_count(), 1);
  two.reset();  // its block owns nothing: only the block goes
  EXPECT_EQ(log, std::vector<const char*>{"block destroyed"});
  one.reset();
  EXPECT_EQ(log, (std::vector<const char*>{"block destroyed", "object destroyed"}));
}

TEST(Refs, ReleasingTheLastReferenceOfABlockWithoutWeakCountKeepsTheObject) {
  // A stream's shared-pointer bridge gives up the weak count alone; the
  // shared pointer stays the object's only owner.
  std::vector<const char*> log;
  // The object lives on the stack, so a delete from the block would be an error.
  Tracked object(&log);
  auto* block = new NotedBlock(0, 0, &object, &log);
  halvo::Refs<Tracked> bridge;
  bridge.reset(&object, block);       // 1, 1: the bridge's count, never returned
  halvo::Refs<Tracked> user(bridge);  // 2, 2
  block->release_weak();              // the bridge gives up its weak count: 2, 1
  EXPECT_TRUE(log.empty());
  user.reset();  // use 1, weak 0: the block goes, the object stays
  EXPECT_EQ(log, std::vector<const char*>{"block destroyed"});
  // The bridge's Refs would release again; it is cleared without release.
  new (&bridge) halvo::Refs<Tracked>();
}

TEST(Refs, ObjectDiesBeforeItsBlock) {
  std::vector<const char*> log;
  auto* object = new Tracked(&log);
  auto* block = new NotedBlock(0, 0, object, &log);
  {
    halvo::Refs<Tracked> r;
    r.reset(object, block);
  }
  EXPECT_EQ(log, (std::vector<const char*>{"object destroyed", "block destroyed"}));
}

}  // namespace
