// Controlled objects: the order controllers are applied in, finished and
// removed controllers (also while the list is being walked), and the
// controller block of the object stream with its ownership rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyframe_test_support.h"

namespace {

using halvo::Refs;
using halvo::g::Controller;
using halvo_test::Reading;
using halvo_test::Written;
using namespace keyframe_test;

class ControlledObjects : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(live, 0) << "objects leaked or destroyed twice"; }
};

std::vector<const Controller*> entries(const halvo::g::ControlledObj& object) {
  std::vector<const Controller*> result;
  for (const auto& entry : object.controllers()) result.push_back(entry.get());
  return result;
}

TEST_F(ControlledObjects, AddControllerPutsTheNewestFirstAndMakesItsTarget) {
  Glass glass;
  std::vector<const Recorder*> order;
  Refs<Controller> older(new Recorder), newer(new Recorder);
  for (auto* r : {older.get(), newer.get()}) static_cast<Recorder*>(r)->log = &order;
  glass.add_controller(older);
  const auto position = glass.add_controller(newer);
  EXPECT_EQ(position, glass.controllers().begin());
  EXPECT_EQ(newer->target(), &glass);
  glass.set_time(0.5f);
  EXPECT_EQ(order, (std::vector<const Recorder*>{static_cast<Recorder*>(newer.get()),
                                                 static_cast<Recorder*>(older.get())}));
}

TEST_F(ControlledObjects, SetTimeSkipsEmptyEntriesDropsFinishedOnesAndAppliesTheRest) {
  Glass glass;
  Morph elsewhere;
  auto* first = new Recorder;
  auto* second = new Recorder;
  Refs<Controller> keep_first(first);
  first->set_finished(true);
  glass.add_controller(Refs<Controller>(second));
  glass.add_controller(Refs<Controller>());
  glass.add_controller(keep_first);
  second->set_target(&elsewhere);  // stale: set_time sets it first
  glass.set_time(2.5f);
  EXPECT_TRUE(first->calls.empty());
  ASSERT_EQ(second->calls.size(), 1u);
  EXPECT_EQ(second->calls[0].t, 2.5f);
  EXPECT_EQ(second->calls[0].target, &glass);
  // The finished entry is gone and released; the empty one stays.
  EXPECT_EQ(entries(glass), (std::vector<const Controller*>{nullptr, second}));
  EXPECT_EQ(keep_first.use_count(), 1);
}

TEST_F(ControlledObjects, RemoveControllerTakesTheFirstMatchingEntryOnly) {
  Glass glass;
  Refs<Controller> a(new Recorder), b(new Recorder);
  glass.add_controller(a);
  glass.add_controller(b);
  glass.add_controller(a);
  Recorder stranger;
  glass.remove_controller(&stranger);
  glass.remove_controller(nullptr);
  EXPECT_EQ(entries(glass), (std::vector<const Controller*>{a.get(), b.get(), a.get()}));
  glass.remove_controller(a.get());
  EXPECT_EQ(entries(glass), (std::vector<const Controller*>{b.get(), a.get()}));
  EXPECT_EQ(a.use_count(), 2);
}

// Controllers that change their owner's list while it is walked: the walk
// goes on over the entries as they were, removed ones are not applied, and
// nothing is freed while it runs.
TEST_F(ControlledObjects, ListChangesDuringTheWalkAreSafe) {
  struct Case {
    const char* name;
    // Acts on the owner from inside the first controller's apply.
    void (*action)(Glass& glass, Recorder& self, Recorder& other);
    size_t other_calls;
    size_t entries_after;
  };
  const Case cases[] = {
      {"removes itself",
       [](Glass& glass, Recorder& self, Recorder&) { glass.remove_controller(&self); }, 1, 1},
      {"removes the next one",
       [](Glass& glass, Recorder&, Recorder& other) { glass.remove_controller(&other); }, 0, 1},
      {"adds one in front",
       [](Glass& glass, Recorder&, Recorder&) {
         glass.add_controller(Refs<Controller>(new Recorder));
       },
       1, 3},
      {"finishes the next one",
       [](Glass&, Recorder&, Recorder& other) { other.set_finished(true); }, 0, 1},
      {"runs a nested time change",
       [](Glass& glass, Recorder& self, Recorder&) {
         glass.remove_controller(&self);  // so the nested walk does not come back here
         glass.set_time(9.0f);
       },
       2, 1},
  };
  for (const Case& c : cases) {
    Glass glass;
    auto* self = new Recorder;
    auto* other = new Recorder;
    glass.add_controller(Refs<Controller>(other));
    glass.add_controller(Refs<Controller>(self));  // only the list holds them
    const auto action = c.action;
    self->action = [&glass, other, action](Recorder& me) { action(glass, me, *other); };
    glass.set_time(1.0f);
    // The other controller survives every case but its own removal.
    const bool other_listed = entries(glass).back() == other;
    if (other_listed) {
      EXPECT_EQ(other->calls.size(), c.other_calls) << c.name;
    }
    EXPECT_EQ(glass.controllers().size(), c.entries_after) << c.name;
    for (const auto& entry : glass.controllers()) EXPECT_TRUE(entry) << c.name;
  }
}

// ---- the controller block -----------------------------------------------------------

TEST_F(ControlledObjects, WritesEachControllerAsAPlainObjectReference) {
  Glass glass;
  Refs<Controller> controller(new AlphaController);
  glass.add_controller(controller);
  glass.add_controller(Refs<Controller>());
  Written w;
  glass.write(w.out);
  const std::string alpha_body =
      controller_record() + byte(0) + i32(0) + i32(0) + f32(0);  // no keys, default 0
  EXPECT_EQ(hex(w.bytes()),
            hex(header() + i32(2) + i32(0) +  // the empty entry
                i32(2) + new_name(names::alpha) + i32(static_cast<int32_t>(alpha_body.size())) +
                alpha_body));
}

TEST_F(ControlledObjects, ReadingAppendsInTheWrittenOrder) {
  Glass source;
  Refs<Controller> a(new Recorder), b(new AlphaController);
  a->set_mode(0);
  source.add_controller(b);
  source.add_controller(a);
  Written w;
  source.write(w.out);
  Glass glass;
  Refs<Controller> present(new Recorder);
  glass.add_controller(present);
  Reading r(w.bytes());
  glass.read(r.in);
  ASSERT_TRUE(r.in.good());
  EXPECT_TRUE(r.at_end());
  const auto read = entries(glass);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], present.get());
  EXPECT_NE(dynamic_cast<const Recorder*>(read[1]), nullptr);
  EXPECT_EQ(read[1]->mode(), 0);
  EXPECT_NE(dynamic_cast<const AlphaController*>(read[2]), nullptr);
  for (const auto& entry : glass.controllers())
    EXPECT_EQ(entry.use_count(), entry.get() == present.get() ? 2 : 1);
}

TEST_F(ControlledObjects, CountsOfZeroOrBelowReadNothing) {
  for (int32_t count : {0, -1, -100}) {
    Glass glass;
    Reading r(header() + i32(count) + i32(55));
    glass.read(r.in);
    EXPECT_TRUE(r.in.good()) << count;
    EXPECT_TRUE(glass.controllers().empty());
    int32_t next = 0;
    r.in >> next;
    EXPECT_EQ(next, 55) << count;
  }
}

// A holder of two controlled objects by raw pointer, as a mesh holds its
// material and morph.
class Pair : public halvo::io::Object {
 public:
  ~Pair() override {
    delete first;
    delete second;
  }
  void write(halvo::io::OStream& out) const override { out << first << second; }
  void read(halvo::io::IStream& in) override { in >> first >> second; }
  Glass* first = nullptr;
  Glass* second = nullptr;
};
halvo::Factory<Pair, 3> pair_factory{"class controlled_obj_test::Pair"};

// One controller in two lists is written once and referred to by its tag the
// second time. Reading gives both lists one count block: with a block per
// list the controller would be freed twice.
TEST_F(ControlledObjects, AControllerMetTwiceGetsOneCountBlock) {
  Pair pair;
  pair.first = new Glass;
  pair.second = new Glass;
  Refs<Controller> shared(new AlphaController);
  pair.first->add_controller(shared);
  pair.second->add_controller(shared);
  pair.second->add_controller(shared);  // twice in one list, too
  Written w;
  w.out << &pair;
  shared.reset();
  {
    Reading r(w.bytes());
    Pair* back = nullptr;
    r.in >> back;
    ASSERT_TRUE(r.in.good());
    ASSERT_NE(back, nullptr);
    const Refs<Controller>& one = back->first->controllers().front();
    ASSERT_TRUE(one);
    for (const auto& entry : back->second->controllers()) {
      EXPECT_EQ(entry.get(), one.get());
      EXPECT_EQ(entry.block(), one.block());
    }
    EXPECT_EQ(one.use_count(), 3);
    delete back;
  }
}

TEST_F(ControlledObjects, EntriesThatAreNotControllersAreRefused) {
  Morph not_a_controller;
  Written w;
  w.out << int32_t{2};
  w.out.write_object(&not_a_controller, names::morph, false);
  w.out.write_object(nullptr, "", false);
  for (int32_t exceptions : {0, 13}) {
    Glass glass;
    Reading r(w.bytes(), true, exceptions);
    bool raised = false;
    try {
      glass.read(r.in);
    } catch (const halvo::Exception&) {
      raised = true;
    }
    EXPECT_EQ(raised, exceptions != 0);
    EXPECT_FALSE(r.in.good());
    EXPECT_TRUE(glass.controllers().empty());
  }
}

TEST_F(ControlledObjects, DamagedBlocksFailWithoutLeaking) {
  Glass source;
  source.add_controller(Refs<Controller>(new Recorder));
  Written w;
  source.write(w.out);
  const std::string good = w.bytes().substr(header().size());
  const std::string cases[] = {
      i32(0x7FFFFFFF),                  // more entries than bytes
      i32(3) + good.substr(4),          // two entries missing
      good.substr(0, good.size() - 3),  // the body cut short
  };
  for (const std::string& block : cases) {
    const int before = live;
    {
      Glass glass;
      Reading r(header() + block, true, 0);
      glass.read(r.in);
      EXPECT_FALSE(r.in.good()) << hex(block);
    }
    EXPECT_EQ(live, before) << hex(block);
  }
}

}  // namespace
