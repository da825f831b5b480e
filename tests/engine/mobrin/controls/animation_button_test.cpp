// Animated 3D buttons: the per-state array, drawing the state's animation at
// the button's time into a memory image, and the button whose animations
// are layout properties loaded through a recording loader.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/a3d/animation_test_support.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/gui/Events.h"
#include "engine/mobrin/gui/control_test_support.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace animation_button_test {

namespace {

namespace m = halvo::mobrin;
using namespace animation_test;
using a3d_test::keys_of;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using spots_test::Canvas;

// Colours are 32-bit values with alpha in the top byte, then red, green and blue; all of these are
// opaque.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// A 4 x 4 square of one colour at the origin that slides 10 pixels a
// second to the right for two seconds.
std::shared_ptr<a3d::Animation> sliding_square(uint32_t colour) {
  auto animation = std::make_shared<a3d::Animation>();
  a3d::MeshObject& square = animation->mesh_objects.emplace_back();
  make_rectangle(square, 0, 0, 4, 4);
  // Two linear keys, x = 0 at 0 s and x = 20 at 2 s, set the speed: the square stands at 5 after
  // half a second and at 10 after one. The positions expected in the drawing tests follow from
  // these.
  square.transform.set_position_keys(
      keys_of<halvo::g::LinearInterpolator<halvo::g::LinearKey<Vector3f>>>(
          {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(20, 0, 0), 2.0f}}));
  give_texture(square.material, make_image(4, 4, colour));
  settle_ranges(*animation);
  return animation;
}

// Where the drawing landed in a 32 x 16 black canvas and in which colour.
struct Drawn {
  Kovra::Rect where;
  uint32_t colour = kBlack;
};
// Drawing at (2, 2) instead of the corner makes an ignored offset visible. The canvas is wide
// enough for the whole slide, whose right edge ends at 2 + 20 + 4 = 26.
Drawn draw(m::Control& button) {
  Canvas canvas(32, 16);
  button.draw_at(canvas.g(), 2, 2);
  Drawn drawn;
  drawn.where = canvas.changed();
  // The colour is taken one pixel inside the changed area, away from its edge. When nothing was
  // drawn there is no such pixel, and the colour stays black.
  if (drawn.where.width > 0) drawn.colour = canvas.at(drawn.where.x + 1, drawn.where.y + 1);
  return drawn;
}

TEST(Animation3dButton, TheArrayGrowsToTheStateAndIgnoresOtherIndices) {
  m::Animation3dButton button;
  EXPECT_TRUE(button.animations().empty());
  EXPECT_TRUE(button.is_visually_editable());
  auto animation = std::make_shared<a3d::Animation>();
  // Storing at index 3 in an empty array makes it four long and fills the lower places with empty
  // pointers.
  button.set_animation(3, animation);
  ASSERT_EQ(button.animations().size(), 4u);
  EXPECT_FALSE(button.animations()[0]);
  EXPECT_FALSE(button.animations()[1]);
  EXPECT_FALSE(button.animations()[2]);
  EXPECT_EQ(button.animations()[3], animation);
  // A lower state does not shrink it.
  button.set_animation(1, animation);
  EXPECT_EQ(button.animations().size(), 4u);
  // Valid states run from 0 to 3. The huge index would demand an enormous array if the button grew
  // to whatever it was given.
  for (int stray : {-1, 4, 1000000000}) {
    button.set_animation(stray, animation);
    EXPECT_EQ(button.animations().size(), 4u) << stray;
  }
}

TEST(Animation3dButton, EachStateDrawsItsAnimationAtTheButtonsTime) {
  m::Control root;
  root.set_dimensions({100, 100});
  m::Animation3dButton button(root);
  EXPECT_EQ(button.parent(), &root);
  button.set_dimensions({20, 10});
  // Just normal (0) and active (1) get an animation, so the array is two long, and the selected
  // and disabled states below lie beyond its end.
  button.set_animation(0, sliding_square(kRed));
  button.set_animation(1, sliding_square(kGreen));
  m::Input input;
  // The point (1, 1) is inside the 20 x 10 button and (90, 90) is outside it, though still inside
  // the root. The event goes straight to the button, so the root's own dispatch plays no part.
  auto hover = [&](bool inside) {
    input.set_position(inside ? Point2<int>{1, 1} : Point2<int>{90, 90});
    m::PositionEvent moved(input, {0, 0});
    button.handle_event(moved);
  };

  struct Step {
    const char* name;
    std::function<void()> act;
    Drawn expected;
  };
  // The steps build on one another and cannot be reordered. The time belongs to the button and not
  // to a state: active reaches 0.5 s, giving x = 2 + 5 = 7, and normal carries on from there to 1
  // s, giving x = 2 + 10 = 12.
  const std::vector<Step> steps = {
      {"normal at time 0", [] {}, {Kovra::Rect(2, 2, 4, 4), kRed}},
      {"active", [&] { hover(true); }, {Kovra::Rect(2, 2, 4, 4), kGreen}},
      {"half a second later", [&] { button.add_time(0.5f); }, {Kovra::Rect(7, 2, 4, 4), kGreen}},
      {"selected has none",
       [&] {
         m::SelectPressEvent press(input);
         button.handle_event(press);
       },
       {Kovra::Rect(), kBlack}},
      {"released, normal at time 1",
       [&] {
         // The pointer leaves before the release, so the button returns to normal; released under
         // the pointer it would be active and draw green.
         hover(false);
         m::SelectReleaseEvent release(input);
         button.handle_event(release);
         button.add_time(0.5f);
       },
       {Kovra::Rect(12, 2, 4, 4), kRed}},
      {"disabled has none", [&] { button.disable(); }, {Kovra::Rect(), kBlack}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    const Drawn drawn = draw(button);
    EXPECT_EQ(drawn.where, step.expected.where);
    EXPECT_EQ(drawn.colour, step.expected.colour);
  }
  EXPECT_FLOAT_EQ(button.time(), 1.0f);
  // A state with an empty entry draws nothing either.
  button.set_enabled(true);
  // The button was enabled again first, as the disabled state draws nothing anyway and would hide
  // what the empty entry does.
  button.set_animation(0, nullptr);
  EXPECT_EQ(draw(button).where, Kovra::Rect());
}

TEST(Animation3dButton, TimesOfAnyKindDrawWithoutHarm) {
  // A negative time lies before the first key, 1e30 far beyond the last, and infinity and NaN have
  // no place on the track at all. The picture is not checked; the drawing has to return.
  for (float seconds : {-5.0f, 1e30f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(seconds);
    m::Animation3dButton button;
    button.set_dimensions({20, 10});
    button.set_animation(0, sliding_square(kRed));
    button.add_time(seconds);
    draw(button);
  }
}

// ---- The button of layout properties ---------------------------------------------------------

class RecordingLoader : public m::Animation3dLoader {
 public:
  // Notes each request before looking it up, unknown and empty names included, so a test can check
  // how often and in what order the button asks. An unknown name gives a null pointer, as a loader
  // with no such file might.
  std::shared_ptr<a3d::Animation> load(const std::string& name) override {
    asked.push_back(name);
    auto found = animations.find(name);
    return found == animations.end() ? nullptr : found->second;
  }
  std::map<std::string, std::shared_ptr<a3d::Animation>> animations;
  std::vector<std::string> asked;
};

class Animation3dButtonPropTest : public control_test::SkinFixture {
 protected:
  // Three separate objects, so comparing pointers tells which animation a state holds without
  // drawing it.
  std::shared_ptr<a3d::Animation> idle = sliding_square(kRed);
  std::shared_ptr<a3d::Animation> glow = sliding_square(kGreen);
  std::shared_ptr<a3d::Animation> other = sliding_square(0xFF0000FFu);
};

TEST_F(Animation3dButtonPropTest, StoredNamesLoadAtOnceAndEditsReplaceThem) {
  // Stored ahead of the button's construction, since the constructor is what reads them and loads
  // the animations.
  SetLangProperty("root/menu/new_game", "animation_normal", "idle");
  SetLangProperty("root/menu/new_game", "animation_active", "glow");
  SetLangProperty("root/menu/new_game", "position", "30; 40");
  auto loader = std::make_shared<RecordingLoader>();
  loader->animations = {{"idle", idle}, {"glow", glow}, {"other", other}};
  m::Control root;
  m::Animation3dButtonProp button(root, "root/menu/new_game", loader, m::lang_property_manager_id);
  EXPECT_EQ(button.parent(), &root);
  // Each of the four names once, in state order; the empty ones too.
  EXPECT_EQ(loader->asked, (std::vector<std::string>{"idle", "glow", "", ""}));
  ASSERT_EQ(button.animations().size(), 4u);
  EXPECT_EQ(button.animations()[0], idle);
  EXPECT_EQ(button.animations()[1], glow);
  EXPECT_FALSE(button.animations()[2]);
  EXPECT_FALSE(button.animations()[3]);
  // Position and size are layout properties of the same set.
  EXPECT_EQ(button.position(), Point2<int>(30, 40));
  ASSERT_NE(LangProperty("root/menu/new_game", "dimensions"), nullptr);
  for (const char* name :
       {"animation_normal", "animation_active", "animation_selected", "animation_disabled"})
    EXPECT_NE(LangProperty("root/menu/new_game", name), nullptr) << name;

  // A designer's edit takes effect at once.
  loader->asked.clear();
  // The request list was cleared just before, so the single entry expected shows that an edit
  // reloads its own state and leaves the other three alone.
  LangProperty("root/menu/new_game", "animation_active")->set_value("other");
  EXPECT_EQ(loader->asked, std::vector<std::string>{"other"});
  EXPECT_EQ(button.animations()[1], other);
  LangProperty("root/menu/new_game", "animation_disabled")->set_value("glow");
  EXPECT_EQ(button.animations()[3], glow);
  // A name the loader does not know empties the state; the animation it held before is not kept.
  LangProperty("root/menu/new_game", "animation_normal")->set_value("unknown");
  EXPECT_FALSE(button.animations()[0]);
  LangProperty("root/menu/new_game", "position")->set_value("1; 2");
  EXPECT_EQ(button.position(), Point2<int>(1, 2));

  // Here the name comes first and the state second, the reverse of set_animation, and the
  // animation is fetched through the loader without touching the property.
  button.set_state_animation("idle", 2);
  EXPECT_EQ(button.animations()[2], idle);
}

TEST_F(Animation3dButtonPropTest, WithoutALoaderNoStateHasAnAnimation) {
  SetLangProperty("root/b", "animation_normal", "idle");
  SetLangProperty("root/b", "animation_selected", "glow");
  // With a null loader the names are still read, but each state receives an empty pointer, so the
  // array has its four places. Later edits must cope with the missing loader too.
  m::Animation3dButtonProp button("root/b", nullptr, m::lang_property_manager_id);
  EXPECT_EQ(button.parent(), nullptr);
  ASSERT_EQ(button.animations().size(), 4u);
  for (const auto& animation : button.animations()) EXPECT_FALSE(animation);
  LangProperty("root/b", "animation_active")->set_value("glow");
  EXPECT_FALSE(button.animations()[1]);
  EXPECT_EQ(draw(button).where, Kovra::Rect());
}

TEST_F(Animation3dButtonPropTest, TheButtonMayGoWhileItsPropertiesStay) {
  auto loader = std::make_shared<RecordingLoader>();
  loader->animations = {{"idle", idle}};
  {
    // The inner block destroys the button while the loader, shared with the test, and the
    // property, held by its manager, live on.
    m::Animation3dButtonProp button("root/c", loader, m::lang_property_manager_id);
    EXPECT_EQ(loader->asked.size(), 4u);
  }
  // Nothing listens any more: the edit reaches no destroyed button.
  loader->asked.clear();
  // The name was empty until now, so this is a real change of value; a listener left behind by the
  // button would ask the loader for it.
  LangProperty("root/c", "animation_normal")->set_value("idle");
  EXPECT_TRUE(loader->asked.empty());
  // A property manager id that is not registered leaves the holder unbound.
  loader->asked.clear();
  m::Animation3dButtonProp unbound("root/d", loader, "no_such_manager");
  // Unlike a button without a loader, an unbound one never receives any names, so its array stays
  // at length zero instead of holding four empty places.
  EXPECT_TRUE(unbound.animations().empty());
  EXPECT_TRUE(loader->asked.empty());
  EXPECT_EQ(draw(unbound).where, Kovra::Rect());
}

}  // namespace

}  // namespace animation_button_test
