// show_object / hide_object with and without fades, removal on hide, the
// scene's hooks (an object leaving, the scene left, a saved game), and the
// sub-scene switch: every case as a script of steps over a small scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "game/orlen_vale/scene/members_test_support.h"
#include "halvo/orlen_vale/scene/ShowHideObjectManager.h"
#include "halvo/orlen_vale/scene/SubSceneGroups.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace {

using halvo::orlen_vale::RenderableSceneObject;
using members_test::make_object;
using members_test::MemberScene;

// The scene with objects a (the scene's own), b and c (sub-scene "cave"),
// all visible at alpha 1.
class Stage {
 public:
  // The map holds each object besides the scene, so a step can still name one that has left, and
  // state can report it with "out:". Spelling out std::pair once settles the element type for the
  // other braces.
  Stage() : scene_(std::make_shared<MemberScene>()) {
    for (const auto& [name, sub] : {std::pair{"a", ""}, {"b", "cave"}, {"c", "cave"}}) {
      auto object = make_object(name, sub);
      objects_[name] = object;
      scene_->add_object(object);
    }
  }

  // One step: "show a 1", "hide a 1 keep|remove", "tick 0.25" (the scene's
  // objects update, then removals run), "detach a", "leave", "vis a 0|1",
  // "build", "sub cave" / "sub" (the scene's own), "saveload".
  void run(const std::string& step) {
    // Words a step leaves out keep their starting values: a bare "sub" passes the empty name,
    // which stands for the scene's own objects. An unknown object name makes at() throw, so a
    // misspelt step cannot pass unnoticed.
    std::istringstream words(step);
    std::string verb, name, extra;
    float value = 0.0f;
    words >> verb;
    if (verb == "show") {
      words >> name >> value;
      scene_->show_hide.show_object(objects_.at(name), value);
    } else if (verb == "hide") {
      words >> name >> value >> extra;
      // Only the word "remove" asks for removal; "keep", or anything else, leaves the object in
      // the scene.
      scene_->show_hide.hide_object(objects_.at(name), value, extra == "remove");
    } else if (verb == "tick") {
      words >> value;
      // The order matters: a fade that ends in update queues its removal, and process_removals
      // carries it out in the same tick. The other way round, the object would still be in the
      // scene when the tick ends.
      scene_->update(value);
      scene_->show_hide.process_removals();
    } else if (verb == "detach") {
      words >> name;
      scene_->remove_object(objects_.at(name).get());
    } else if (verb == "leave") {
      // Only the hides are finished; the Stage keeps its scene, so later ticks can show what
      // became of removals and fade-ins.
      scene_->show_hide.finish_hides();
    } else if (verb == "vis") {
      words >> name >> value;
      // Sets the flag directly, past the manager, so no fade starts.
      objects_.at(name)->set_visible(value != 0.0f);
    } else if (verb == "build") {
      scene_->groups.build();
    } else if (verb == "sub") {
      words >> name;
      scene_->groups.show_sub_scene(name);
    } else if (verb == "saveload") {
      save_and_load();
    } else {
      ADD_FAILURE() << "unknown step " << step;
    }
  }

  // "shown@0.75", "hidden@1.00", with "+in" / "+out" while fading, "out:"
  // in front when the object is in no scene.
  std::string state(const std::string& name) const {
    // After "saveload" the map holds only what the loaded scene holds, so an object that had left
    // before the save reads as missing.
    const auto it = objects_.find(name);
    if (it == objects_.end()) return "missing";
    const auto& object = it->second;
    char alpha[16];
    // Two decimals hide float rounding, so states can be compared as text.
    std::snprintf(alpha, sizeof alpha, "%.2f", object->renderable()->alpha());
    std::string text = object->scene() ? "" : "out:";
    text += (object->is_visible() ? "shown@" : "hidden@") + std::string(alpha);
    if (scene_->show_hide.is_fading_in(object)) text += "+in";
    if (scene_->show_hide.is_fading_out(object)) text += "+out";
    return text;
  }

 private:
  // The scene through an object stream; the objects read back get fresh
  // renderables (renderables are not saved), which take their stored
  // visibility and alpha.
  void save_and_load() {
    halvo_test::Written written;
    const std::shared_ptr<MemberScene> saved = scene_;
    written.out << saved;
    // A failed ASSERT leaves only this function. Both scene_ and objects_ are replaced after the
    // last check, so the steps that follow a failure still work on the old, matching pair.
    ASSERT_EQ(written.out.state(), 0);
    halvo_test::Reading reading(written.bytes());
    std::shared_ptr<MemberScene> loaded;
    reading.in >> loaded;
    ASSERT_EQ(reading.in.state(), 0);
    ASSERT_TRUE(loaded);
    scene_ = loaded;
    // The old objects belong to the scene just replaced, so from here names must lead to the
    // loaded ones.
    objects_.clear();
    for (size_t i = 0; i < scene_->object_count(); ++i) {
      auto object = std::dynamic_pointer_cast<RenderableSceneObject>(scene_->object_at(i));
      object->set_renderable(std::make_shared<members_test::FakeRenderable>());
      objects_[object->name()] = object;
    }
  }

  std::shared_ptr<MemberScene> scene_;
  std::map<std::string, std::shared_ptr<RenderableSceneObject>> objects_;
};

// Objects left out of expected are not checked.
struct Case {
  const char* what;
  std::vector<std::string> steps;
  // name -> state after the steps.
  std::map<std::string, std::string> expected;
};

TEST(ShowHideAndSubScenes, EdgeCases) {
  // In the sub-scene rows, "build" starts with the empty name as current: a stays and the cave
  // objects are hidden. An object hidden while its group is showing stays hidden when the group
  // returns, so c does not come back with b. Neither repeating the current name nor building again
  // resets visibility.
  const Case cases[] = {
      {"show 0 during a fade-out stops it at the part-faded alpha",
       {"hide a 1 keep", "tick 0.25", "show a 0", "tick 1"},
       {{"a", "shown@0.75"}}},
      {"show during a fade-out that removes does nothing: faded and removed",
       {"hide a 1 remove", "tick 0.25", "show a 1", "tick 0.25"},
       {{"a", "shown@0.50+out"}}},
      {"... and at its end the object is hidden and leaves the scene",
       {"hide a 1 remove", "tick 0.25", "show a 1", "tick 0.25", "tick 0.5"},
       {{"a", "out:hidden@0.00"}}},
      {"show with a time on a hidden object: from alpha 0 to 1 in that time",
       {"vis a 0", "show a 1", "tick 0.5"},
       {{"a", "shown@0.50+in"}}},
      {"... reaching 1 after the time",
       {"vis a 0", "show a 1", "tick 0.5", "tick 0.5"},
       {{"a", "shown@1.00"}}},
      {"a second show with a time lets the first fade-in go on",
       {"vis a 0", "show a 1", "tick 0.5", "show a 1", "tick 0.25"},
       {{"a", "shown@0.75+in"}}},
      {"a fade from a part-faded alpha takes proportionally less",
       {"hide a 1 keep", "tick 0.5", "show a 1", "tick 0.25"},
       {{"a", "shown@0.75+in"}}},
      {"hide stops a fade-in where it stands",
       {"vis a 0", "show a 1", "tick 0.5", "hide a 0 keep", "tick 1"},
       {{"a", "hidden@0.50"}}},
      {"a second hide does nothing, even with another remove flag",
       {"hide a 1 keep", "hide a 1 remove", "tick 0.5", "tick 0.5", "tick 0.1"},
       {{"a", "hidden@0.00"}}},
      {"hide 0 with remove: hidden at once ...", {"hide a 0 remove"}, {{"a", "hidden@1.00"}}},
      {"... and out of the scene at the next update",
       {"hide a 0 remove", "tick 0.01"},
       {{"a", "out:hidden@1.00"}}},
      {"an object fully transparent already fades out at once, and is removed",
       {"hide a 1 keep", "tick 1", "show a 0", "hide a 1 remove", "tick 0.01"},
       {{"a", "out:hidden@0.00"}}},
      {"an object leaving the scene during its fade-out is hidden, not removed again",
       {"hide a 1 remove", "tick 0.25", "detach a", "tick 1"},
       {{"a", "out:hidden@0.75"}}},
      {"an object leaving during its fade-in keeps its alpha and visibility",
       {"vis a 0", "show a 1", "tick 0.25", "detach a"},
       {{"a", "out:shown@0.25"}}},
      {"leaving the scene completes fade-outs at once, removing as asked",
       {"hide a 1 remove", "hide b 1 keep", "tick 0.25", "leave", "tick 0.01"},
       {{"a", "out:hidden@0.75"}, {"b", "hidden@0.75"}}},
      {"leaving the scene lets fade-ins go on",
       {"vis a 0", "show a 1", "tick 0.25", "leave", "tick 0.25"},
       {{"a", "shown@0.50+in"}}},
      {"saved during a fade-out: loads hidden",
       {"hide a 1 keep", "tick 0.25", "saveload", "tick 0.01"},
       {{"a", "hidden@1.00"}}},
      {"saved during a fade-out that removes: loads hidden and is removed",
       {"hide a 1 remove", "tick 0.25", "saveload", "tick 0.01"},
       {{"a", "out:hidden@1.00"}}},
      {"saved with a removal queued: removed after loading",
       {"hide b 0 remove", "saveload", "tick 0.01"},
       {{"b", "out:hidden@1.00"}, {"a", "shown@1.00"}}},
      {"building hides the objects of other sub-scenes",
       {"build"},
       {{"a", "shown@1.00"}, {"b", "hidden@1.00"}, {"c", "hidden@1.00"}}},
      {"showing a sub-scene hides the scene's own objects",
       {"build", "sub cave"},
       {{"a", "hidden@1.00"}, {"b", "shown@1.00"}, {"c", "shown@1.00"}}},
      {"the current name again does nothing",
       {"build", "vis b 1", "sub"},
       {{"a", "shown@1.00"}, {"b", "shown@1.00"}}},
      {"a name without a group hides the current group and shows nothing",
       {"build", "sub attic"},
       {{"a", "hidden@1.00"}, {"b", "hidden@1.00"}, {"c", "hidden@1.00"}}},
      {"hidden by a script while shown: stays hidden when shown again",
       {"build", "sub cave", "vis c 0", "sub", "sub cave"},
       {{"b", "shown@1.00"}, {"c", "hidden@1.00"}, {"a", "hidden@1.00"}}},
      {"a second build changes nothing",
       {"build", "sub cave", "build"},
       {{"a", "hidden@1.00"}, {"b", "shown@1.00"}}},
      {"an object out of the scene is dropped from its group, not shown",
       {"build", "detach b", "sub cave"},
       {{"b", "out:hidden@1.00"}, {"c", "shown@1.00"}}},
      {"the groups and the current sub-scene survive a saved game",
       {"build", "sub cave", "vis c 0", "saveload", "sub", "sub cave"},
       {{"a", "hidden@1.00"}, {"b", "shown@1.00"}, {"c", "hidden@1.00"}}},
  };
  // Each row starts from a new Stage, which is why a row whose text opens with "..." repeats the
  // steps of the row before.
  for (const Case& c : cases) {
    Stage stage;
    for (const std::string& step : c.steps) stage.run(step);
    for (const auto& [name, state] : c.expected)
      EXPECT_EQ(stage.state(name), state) << c.what << " (object " << name << ")";
  }
}

}  // namespace

namespace {

// The fades belong to their objects, which may outlive the manager (a scene
// destroyed while another owner still runs an object): their completion must
// not call into the destroyed manager.
TEST(ShowHideAndSubScenes, FadesOutlivingTheManagerEndQuietly) {
  auto shown = make_object("shown");
  auto hidden = make_object("hidden");
  // Hidden first, so that the timed show has a fade-in to run.
  shown->hide();
  {
    halvo::orlen_vale::ShowHideObjectManager manager;
    manager.show_object(shown, 1.0f);
    // Removal is asked for, so the end of this fade would have work for the manager, which is gone
    // by then.
    manager.hide_object(hidden, 1.0f, true);
  }
  // These steps add up to 2.5 seconds, well past both one-second fades, so both end after the
  // manager is destroyed; the final alphas confirm that they ran to the end.
  for (int i = 0; i < 5; ++i) {
    shown->update(0.5f);
    hidden->update(0.5f);
  }
  EXPECT_EQ(shown->renderable()->alpha(), 1.0f);
  EXPECT_EQ(hidden->renderable()->alpha(), 0.0f);
}

}  // namespace
