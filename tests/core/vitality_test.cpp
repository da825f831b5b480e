#include "halvo/Vitality.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// These tests keep checked pointers to objects that were destroyed, which is
// the point of them; g++ cannot see that the pointer is never followed.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace {

struct Base {
  virtual ~Base() = default;
  int padding[4] = {};
};

// The informer is not the first base, so the object and informer
// addresses differ.
struct Control : Base, halvo::VitalityInformer {
  int id = 0;
};

TEST(VitalityPtr, GetReturnsObjectWhileAliveAndNullAfterDestruction) {
  auto control = std::make_unique<Control>();
  control->id = 7;
  halvo::VitalityPtr<Control> ptr(control.get());
  ASSERT_TRUE(ptr.alive());
  ASSERT_EQ(ptr.get(), control.get());
  EXPECT_EQ(ptr.get()->id, 7);
  EXPECT_EQ(ptr.use_count(), 2);

  control.reset();
  EXPECT_FALSE(ptr.alive());
  EXPECT_EQ(ptr.get(), nullptr);
  EXPECT_EQ(ptr.use_count(), 1);  // only this pointer still holds the token
}

TEST(VitalityPtr, LastHolderFreesTheTokenAfterTheObjectDied) {
  auto* control = new Control;
  const long before = halvo::live_vitality_tokens();
  auto* ptr = new halvo::VitalityPtr<Control>(control);
  EXPECT_EQ(halvo::live_vitality_tokens(), before + 1);  // the token
  delete control;
  EXPECT_EQ(halvo::live_vitality_tokens(), before + 1);  // the token outlives its informer
  delete ptr;
  EXPECT_EQ(halvo::live_vitality_tokens(), before);  // the last holder freed it
}

TEST(VitalityPtr, InformerFreesTheTokenWhenItHeldTheLastReference) {
  const long before = halvo::live_vitality_tokens();
  {
    Control control;
    { halvo::VitalityPtr<Control> ptr(&control); }
    EXPECT_EQ(halvo::live_vitality_tokens(), before + 1);
  }
  EXPECT_EQ(halvo::live_vitality_tokens(), before);
}

TEST(VitalityInformer, NeverRequestedTokenAllocatesAndFreesNothing) {
  const long before = halvo::live_vitality_tokens();
  { Control control; }
  EXPECT_EQ(halvo::live_vitality_tokens(), before);
}

TEST(VitalityPtr, TwoLivePointersMakeTokenCountThree) {
  Control control;
  halvo::VitalityPtr<Control> first(&control);
  halvo::VitalityPtr<Control> second(&control);
  EXPECT_EQ(first.use_count(), 3);
  EXPECT_EQ(second.use_count(), 3);
  {
    halvo::VitalityPtr<Control> copy(first);
    EXPECT_EQ(first.use_count(), 4);
    EXPECT_EQ(copy.get(), &control);
  }
  EXPECT_EQ(first.use_count(), 3);
}

TEST(VitalityPtr, CopyOfDeadPointerIsDeadButKeepsNoToken) {
  auto control = std::make_unique<Control>();
  Control* const raw = control.get();
  halvo::VitalityPtr<Control> ptr(raw);
  control.reset();

  halvo::VitalityPtr<Control> copy(ptr);
  EXPECT_FALSE(copy.alive());
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(copy.use_count(), 0);  // no token taken from a dead informer
  EXPECT_EQ(ptr.use_count(), 1);

  halvo::VitalityPtr<Control> assigned;
  assigned = ptr;
  EXPECT_FALSE(assigned.alive());
  EXPECT_EQ(assigned.use_count(), 0);
}

TEST(VitalityPtr, NullObjectHasNoToken) {
  halvo::VitalityPtr<Control> ptr(nullptr);
  EXPECT_FALSE(ptr.alive());
  EXPECT_EQ(ptr.get(), nullptr);
  EXPECT_EQ(ptr.use_count(), 0);
  halvo::VitalityPtr<Control> copy(ptr);
  EXPECT_EQ(copy.get(), nullptr);
}

TEST(VitalityPtr, AssignmentAndMoveKeepTheCountRight) {
  Control a;
  Control b;
  halvo::VitalityPtr<Control> pa(&a);
  halvo::VitalityPtr<Control> pb(&b);
  pb = pa;  // releases b's reference, takes one of a's
  EXPECT_EQ(pa.use_count(), 3);
  EXPECT_EQ(pb.get(), &a);
  {
    halvo::VitalityPtr<Control> other(&b);
    EXPECT_EQ(other.use_count(), 2);  // b's informer and this one
  }

  halvo::VitalityPtr<Control> moved(std::move(pb));
  EXPECT_EQ(moved.get(), &a);
  EXPECT_EQ(moved.use_count(), 3);  // moved, not copied
  EXPECT_EQ(pb.get(), nullptr);

  auto& same = pa;
  pa = same;  // self-assignment keeps the pointer intact
  EXPECT_EQ(pa.get(), &a);
  EXPECT_EQ(pa.use_count(), 3);
}

// The routing pattern: a queue of pointers worked off while some of the
// objects die on the way.
TEST(VitalityPtr, QueueSkipsObjectsThatDiedWhileWorkingItOff) {
  std::vector<std::unique_ptr<Control>> controls;
  for (int i = 0; i < 4; ++i) {
    controls.push_back(std::make_unique<Control>());
    controls.back()->id = i;
  }
  std::vector<halvo::VitalityPtr<Control>> queue;
  for (auto& c : controls) queue.emplace_back(c.get());

  std::vector<int> handled;
  for (auto& entry : queue) {
    if (Control* c = entry.get()) {
      handled.push_back(c->id);
      if (c->id == 0) controls[2].reset();  // handling one destroys another
    }
  }
  EXPECT_EQ(handled, (std::vector<int>{0, 1, 3}));
}

TEST(VitalityInformer, CopiedObjectHasItsOwnLiveness) {
  auto original = std::make_unique<Control>();
  halvo::VitalityPtr<Control> to_original(original.get());
  Control copy(*original);
  halvo::VitalityPtr<Control> to_copy(&copy);
  EXPECT_EQ(to_copy.use_count(), 2);  // a fresh token, not the original's
  original.reset();
  EXPECT_EQ(to_original.get(), nullptr);
  EXPECT_EQ(to_copy.get(), &copy);
}

}  // namespace
