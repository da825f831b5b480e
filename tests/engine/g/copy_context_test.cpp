// Deep copies through the copy context: controlled objects with shared
// controllers, targets resolved to the copy under construction, clones of
// classes without a factory, and the context's scope (nesting, failures,
// threads).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "halvo/CopyContext.h"
#include "keyframe_test_support.h"

namespace {

using halvo::CopyContext;
using halvo::Refs;
using halvo::g::Controller;
using namespace keyframe_test;

class CopyContexts : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(live, 0) << "objects leaked or destroyed twice";
    EXPECT_EQ(CopyContext::current(), nullptr) << "a context outlived its copy";
  }
};

// A glass with an alpha controller (shared by two entries) and a recorder.
struct Scene {
  Scene() {
    glass.add_controller(Refs<Controller>(new Recorder));
    glass.add_controller(alpha);
    glass.add_controller(alpha);
    alpha->set_default_value(0.5f);
  }
  Glass glass;
  Refs<halvo::g::LinearController<float>> alpha{new AlphaController};
};

TEST_F(CopyContexts, ACloneCopiesEveryControllerOnceAndDrivesTheCopy) {
  Scene scene;
  auto* copy = dynamic_cast<Glass*>(halvo::clone_in_fresh_context(scene.glass));
  ASSERT_NE(copy, nullptr);
  const auto& entries = copy->controllers();
  ASSERT_EQ(entries.size(), 3u);
  auto entry = entries.begin();
  const Refs<Controller>& first = *entry++;
  const Refs<Controller>& second = *entry++;
  const Refs<Controller>& third = *entry;
  // One source controller, one copy and one count block.
  EXPECT_NE(first.get(), scene.alpha.get());
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.block(), second.block());
  EXPECT_EQ(first.use_count(), 2);
  EXPECT_NE(dynamic_cast<const Recorder*>(third.get()), nullptr);
  // The targets are the copy as soon as it exists, before any set_time.
  for (const auto& controller : entries) EXPECT_EQ(controller->target(), copy);

  copy->set_time(0.0f);
  EXPECT_EQ(copy->alphas, (std::vector<float>{0.5f, 0.5f}));
  EXPECT_TRUE(scene.glass.alphas.empty());
  delete copy;
}

TEST_F(CopyContexts, ACopyConstructorOutsideAnyContextUsesAFreshOne) {
  Scene scene;
  {
    Glass copy(scene.glass);
    ASSERT_EQ(copy.controllers().size(), 3u);
    EXPECT_EQ(copy.controllers().front().get(), (++copy.controllers().begin())->get());
    for (const auto& controller : copy.controllers()) EXPECT_EQ(controller->target(), &copy);
  }
  EXPECT_EQ(scene.alpha.use_count(), 3);  // the source keeps its own
}

TEST_F(CopyContexts, OneContextMapsEveryReferenceToOneSourceToOneCopy) {
  Scene scene;
  CopyContext context;
  const Refs<Controller> a = CopyContext::copy_counted(Refs<Controller>(scene.alpha));
  const Refs<Controller> b = CopyContext::copy_counted(Refs<Controller>(scene.alpha));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.block(), b.block());
  EXPECT_NE(a.get(), scene.alpha.get());
  EXPECT_EQ(CopyContext::copy_counted(Refs<Controller>()).get(), nullptr);
}

TEST_F(CopyContexts, AControllerCopiedAloneGetsNoClonedTarget) {
  // Its target has no copy in the context: the copy's target stays empty
  // instead of a clone that nothing would own.
  Scene scene;
  scene.alpha->set_target(&scene.glass);
  const int before = live;
  auto* copy = dynamic_cast<AlphaController*>(halvo::clone_in_fresh_context(*scene.alpha));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->target(), nullptr);
  EXPECT_EQ(live, before + 1);
  delete copy;
}

// Objects of a class whose factory is not registered.
class Unregistered : public halvo::g::Controller {
  void apply(float) override {}
  Counted counted_;
};

// A factory whose allocation always fails.
class NoStorage : public halvo::AbstractFactory {
 public:
  NoStorage() : AbstractFactory("class keyframe_test::Empty") {}
  void* allocate() override { return nullptr; }
  void delete_obj(void*) override {}
  void* create_obj() override { return nullptr; }
  void* uninitialized_copy(void*, const void*) override { return nullptr; }
};
NoStorage no_storage;

const char* empty_name(const halvo::io::Object&) { return "class keyframe_test::Empty"; }

TEST_F(CopyContexts, MissingFactoriesRaiseTheFactoryException) {
  struct Case {
    const char* name;
    std::function<void()> copy;
    const char* factory;
  };
  Unregistered unregistered;
  Recorder recorder;
  const std::string unregistered_name = CopyContext::class_name(unregistered);
  const Case cases[] = {
      {"clone", [&] { halvo::clone_in_fresh_context(unregistered); }, unregistered_name.c_str()},
      {"counted reference",
       [&] {
         Glass glass;
         glass.add_controller(Refs<Controller>(new Unregistered));
         Glass copy(glass);
       },
       unregistered_name.c_str()},
      {"no storage", [&] { halvo::clone_in_fresh_context(recorder, &empty_name); },
       "class keyframe_test::Empty"},
  };
  for (const Case& c : cases) {
    try {
      c.copy();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const halvo::FactoryExc& e) {
      EXPECT_EQ(e.factory_name(), c.factory) << c.name;
      EXPECT_EQ(std::string(e.what()), "Factory<" + std::string(c.factory) + "> not found");
    }
    EXPECT_EQ(CopyContext::current(), nullptr) << c.name;
  }
}

// A controller whose copy fails half-way: the storage taken for it is given
// back and the contexts are unwound.
class Fragile : public Recorder {
 public:
  Fragile() = default;
  Fragile(const Fragile& other) : Recorder(other) {
    if (other.fail_copy) throw std::runtime_error("copy failed");
  }
  bool fail_copy = false;
};
halvo::Factory<Fragile, 3> fragile_factory{"class copy_context_test::Fragile"};

TEST_F(CopyContexts, AFailedCopyFreesItsStorageAndRestoresTheContext) {
  Glass glass;
  auto* fragile = new Fragile;
  fragile->fail_copy = true;
  glass.add_controller(Refs<Controller>(new Recorder));
  glass.add_controller(Refs<Controller>(fragile));
  CopyContext outer;
  EXPECT_THROW(halvo::clone_in_fresh_context(glass), std::runtime_error);
  EXPECT_EQ(CopyContext::current(), &outer);
  EXPECT_EQ(outer.copy_of(&glass), nullptr);
}

TEST_F(CopyContexts, ContextsNestAndBelongToTheirThread) {
  EXPECT_EQ(CopyContext::current(), nullptr);
  CopyContext outer;
  {
    CopyContext inner;
    EXPECT_EQ(CopyContext::current(), &inner);
    const CopyContext* seen_elsewhere = &inner;
    std::thread([&] { seen_elsewhere = CopyContext::current(); }).join();
    EXPECT_EQ(seen_elsewhere, nullptr);
  }
  EXPECT_EQ(CopyContext::current(), &outer);

  // A copy on another thread records into that thread's own context.
  Scene scene;
  Glass* copied = nullptr;
  std::thread([&] {
    copied = dynamic_cast<Glass*>(halvo::clone_in_fresh_context(scene.glass));
  }).join();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(outer.copy_of(&scene.glass), nullptr);
  delete copied;
}

TEST_F(CopyContexts, RecordAndCopyOf) {
  CopyContext context;
  Glass a, b;
  EXPECT_EQ(context.copy_of(&a), nullptr);
  context.record(&a, &b);
  EXPECT_EQ(context.copy_of(&a), &b);
  context.record(&a, nullptr);
  EXPECT_EQ(context.copy_of(&a), nullptr);
  context.record(nullptr, &b);
  EXPECT_EQ(context.copy_of(nullptr), nullptr);
}

}  // namespace
