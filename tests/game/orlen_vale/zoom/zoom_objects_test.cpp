/*
 * Opens close-ups of scene objects through the game's zoom manager and checks what appears, what
 * is announced and how it goes away. An object's level entry names a content type; the factory
 * builds that content, and the manager puts it in a frame with a close button and, if asked, a
 * fader behind. Opening shows at once in the posted actions and the attached controls, which a
 * small screen can then stack and click. Closing is mostly queued by a button, the fader, a script
 * or a direct call, and happens at the next update, so tests call Step before they look. Files and
 * level must be written before the game is made.
 */
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/orlen_vale/zoom/zoom_test_support.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Statics.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"
#include "platform/win_codes.h"

namespace {

using namespace zoom_test;
namespace m = halvo::mobrin;
using halvo::mobrin_game::NamedProperties;
namespace win = platform::win;

// An action as a level script would send it: the record's name is the command and the values are
// its arguments.
NamedProperties Record(const std::string& name, const std::map<std::string, std::string>& values) {
  NamedProperties properties(name);
  for (const auto& [key, value] : values) properties.set(key, value);
  return properties;
}

// A 120 x 80 picture of the scene: the content of "static_image" close-ups.
constexpr int kPhotoWidth = 120;
constexpr int kPhotoHeight = 80;

// Each test prepares a level, opens objects by their short name and reads the manager's list,
// where a close-up is kept under the object's full path.
class ZoomObjectsTest : public ZoomFixture {
 protected:
  // The scene's picture "photo", the game's pictures and a level of the
  // object entries.
  void Prepare(const std::string& objects_xml, bool with_factory = true) {
    // The colour is opaque with red 0x20, green 0xA0 and blue 0x40, which the drawing test reads
    // back.
    WritePicture("photo", Picture(kPhotoWidth, kPhotoHeight, 0xFF20A040u));
    WriteGameResources();
    WriteLevel(objects_xml);
    MakeGame(with_factory);
  }
  void ZoomIn(const std::string& object) { Zoom().zoom_object(ObjectKey(object)); }
  // Goes through the session's dispatcher and not to the manager, so the manager's own listening
  // is tested too.
  void Send(const NamedProperties& record) {
    session.actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::action_names::custom_action, record));
  }
};

constexpr const char* kPhotoEntry =
    "<a content_type=\"static_image\" image=\"photo\" position=\"30; 40\"/>";

TEST_F(ZoomObjectsTest, NothingOpensWithoutContent) {
  // In turn: no content type, an empty one and one no builder is registered for. "nowhere" has no
  // entry in the level at all.
  Prepare(
      "<none image=\"photo\"/>"
      "<empty content_type=\"\" image=\"photo\"/>"
      "<unknown content_type=\"hologram\" image=\"photo\"/>" +
      std::string(kPhotoEntry));
  for (const char* object : {"none", "empty", "unknown", "nowhere"}) {
    ZoomIn(object);
    EXPECT_TRUE(Zoom().zoomed_objects().empty()) << object;
    // Not even the cursor is asked for.
    EXPECT_TRUE(posted.empty()) << object;
  }
  // A game without a content factory opens nothing either.
  game->remove_object(factory.get());
  // This entry opens in the other tests, so here only the missing factory can stop it.
  ZoomIn("a");
  EXPECT_TRUE(Zoom().zoomed_objects().empty());
  EXPECT_TRUE(posted.empty());
}

TEST_F(ZoomObjectsTest, AStaticImageIsFramedAtItsPictureSizeWithTheCloseButton) {
  // A style shared by all close-ups, set before the opening: the button's left edge lands at 120 -
  // 10 = 110 and its top at 5.
  SetProperty(true, ov::ZoomObjectsManager::style_path, "close_button_right_offset", "-10; 5");
  // Whatever size the level asks for, the frame keeps its own.
  Prepare(
      "<a content_type=\"static_image\" image=\"photo\" position=\"30; 40\" "
      "dimensions=\"500; 500\"/>");
  ZoomIn("a");
  const auto zoomed = Open("a");
  ASSERT_NE(zoomed, nullptr);
  const auto& frame = *zoomed->frame;
  auto* content = dynamic_cast<m::StaticImage*>(frame.content().get());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->dimensions(), m::Control::Dimensions(kPhotoWidth, kPhotoHeight));
  EXPECT_EQ(frame.dimensions(), frame.content_dimensions());
  EXPECT_EQ(frame.dimensions(), m::Control::Dimensions(kPhotoWidth, kPhotoHeight));
  // The frame's real size is written back over the level's "500; 500", so later readers of the
  // level see the size on screen.
  EXPECT_EQ(LevelValue(ObjectKey("a"), "dimensions"), "120; 80");
  EXPECT_EQ(frame.position(), m::Control::Point(30, 40));
  // The position still follows the level.
  SetLevelValue(ObjectKey("a"), "position", "70; 90");
  EXPECT_EQ(frame.position(), m::Control::Point(70, 90));

  // The button at the frame's top-right corner plus the offset, at the size
  // of its normal picture, showing it.
  const auto& button = *zoomed->close_button;
  EXPECT_EQ(button.parent(), &frame);
  EXPECT_EQ(button.dimensions(), m::Control::Dimensions(40, 30));
  EXPECT_EQ(button.position(), m::Control::Point(kPhotoWidth - 10, 5));
  // Compared by address: the button shows the game's loaded picture itself.
  EXPECT_EQ(button.current_image(), game_resources->image("buttons/close_normal").get());
  EXPECT_EQ(zoomed->fader, nullptr);

  // The picture, pixel for pixel.
  const auto drawn = ov::render_control_to_image(*content);
  ASSERT_EQ(drawn->GetWidth(), kPhotoWidth);
  // The middle of the picture; one step of difference is allowed for in each colour.
  const Kovra::Color pixel = drawn->GetPixelColor(60, 40);
  EXPECT_NEAR(pixel.red, 0x20, 1);
  EXPECT_NEAR(pixel.green, 0xA0, 1);
  EXPECT_NEAR(pixel.blue, 0x40, 1);

  // The cursor, then the frame: no fader.
  EXPECT_EQ(posted, (std::vector<std::string>{"set_cursor", "attach_control"}));
  EXPECT_EQ(attached, std::vector<m::Control*>{zoomed->frame.get()});

  // A click on the close button closes it at the next update.
  zoomed->close_button->set_selected(true);
  // The click only queues the closing, so the button is not destroyed while it is still handling
  // its own click.
  EXPECT_NE(Open("a"), nullptr);
  Step();
  EXPECT_EQ(Open("a"), nullptr);
}

TEST_F(ZoomObjectsTest, AMissingCloseImageLeavesTheButtonAtItsDefaultSize) {
  // The game's pictures are left out on purpose, so there is no close picture to take a size from.
  // The close-up must open all the same.
  WritePicture("photo", Picture(kPhotoWidth, kPhotoHeight));
  WriteLevel(kPhotoEntry);
  MakeGame();
  ZoomIn("a");
  const auto zoomed = Open("a");
  ASSERT_NE(zoomed, nullptr);
  EXPECT_EQ(zoomed->close_button->current_image(), nullptr);
  EXPECT_EQ(zoomed->close_button->dimensions(), m::Control::Dimensions(0, 0));
  EXPECT_EQ(zoomed->frame->dimensions(), m::Control::Dimensions(kPhotoWidth, kPhotoHeight));
}

// The game screen's stacking of attached controls over the scene's input,
// which, like the game screen's input control, takes only presses no
// control above it took.
class ScreenStandIn {
 public:
  // Lies at the bottom and counts the presses that reach the scene.
  class SceneInput : public m::Control {
   public:
    // Interested in every event, so that a press taken higher up is left out by the handler check
    // below and not by a lack of interest.
    m::EventInterest accepts_event(const m::events::Event&) override {
      return m::EventInterest(true);
    }
    m::EventHandled handle_event(m::events::Event& event) override {
      // A handler already set means a control above took the press. The answer is always "not
      // handled", so counting never changes the event's course.
      if (event.handler() == nullptr && event.kind() == m::EventKind::select_press) ++presses;
      return m::EventHandled(false);
    }
    int presses = 0;
  };

  // The scene's input is the first child, so whatever is attached later lies over it.
  ScreenStandIn() {
    root.set_dimensions({1024, 768});
    scene_input.set_dimensions({1024, 768});
    root.add_child(scene_input);
    manager.AddWidget(&root.widget());
  }
  // The root leaves the manager before the members are destroyed, so the manager never holds a
  // dead widget.
  ~ScreenStandIn() { manager.RemoveWidget(&root.widget()); }
  void Attach(const std::vector<m::Control*>& controls) {
    for (auto* control : controls) root.add_child(*control);
  }
  void Press(int x, int y) {
    // Packed as Windows mouse messages carry a point, y in the high 16 bits and x in the low:
    // (900, 700) gives 0x02BC0384. Both must be from 0 to 65535.
    const intptr_t at = (static_cast<intptr_t>(y) << 16) | x;
    // The move comes first, so the press happens with the pointer already at the point.
    system.handle_message(win::WM_MOUSEMOVE, 0, at);
    system.handle_message(win::WM_LBUTTONDOWN, 0, at);
    system.handle_message(win::WM_LBUTTONUP, 0, at);
  }
  // Includes the scene's input, so an empty screen counts 1.
  size_t ChildCount() const { return root.widget().children.size(); }

  // Declared first because the system below takes its address, and so destroyed last.
  Kovra::WidgetManager manager{nullptr};
  m::ScreenSystem system{&manager, nullptr};
  m::Control root;
  SceneInput scene_input;
};

TEST_F(ZoomObjectsTest, AFaderClosesOnAPressBesideTheFrameAndKeepsItFromTheScene) {
  Prepare(
      "<a content_type=\"static_image\" image=\"photo\" position=\"30; 40\" fader=\"true\"/>"
      "<b content_type=\"static_image\" image=\"photo\" position=\"300; 40\"/>");
  ScreenStandIn screen;

  // Without a fader the scene behind stays clickable.
  ZoomIn("b");
  screen.Attach(attached);
  // The frame of "b" covers 300 to 420 across and 40 to 120 down, so this point is well beside it.
  screen.Press(900, 700);
  EXPECT_EQ(screen.scene_input.presses, 1);
  Step();
  EXPECT_NE(Open("b"), nullptr);

  posted.clear();
  // Still holds the frame of "b", which would otherwise be attached a second time.
  attached.clear();
  ZoomIn("a");
  auto zoomed = Open("a");
  ASSERT_NE(zoomed, nullptr);
  ASSERT_NE(zoomed->fader, nullptr);
  // The fader first, so the frame lies above it.
  EXPECT_EQ(posted, (std::vector<std::string>{"attach_control", "set_cursor", "attach_control"}));
  EXPECT_EQ(attached, (std::vector<m::Control*>{zoomed->fader.get(), zoomed->frame.get()}));
  EXPECT_EQ(zoomed->fader->dimensions(), m::Control::Dimensions(1024, 768));
  screen.Attach(attached);
  // The scene's input, the frame of "b", then the fader and frame of "a".
  EXPECT_EQ(screen.ChildCount(), 4u);
  // The test's own hold would keep the fader and frame alive, and on the screen, after the
  // closing.
  zoomed.reset();

  // Beside the frame: queued, closed at the next update, never the scene's.
  screen.Press(900, 700);
  EXPECT_EQ(screen.scene_input.presses, 1);
  EXPECT_NE(Open("a"), nullptr);
  Step();
  EXPECT_EQ(Open("a"), nullptr);
  EXPECT_NE(Open("b"), nullptr);
  // Its fader and frame left the screen as they went.
  EXPECT_EQ(screen.ChildCount(), 2u);
  screen.Press(900, 700);
  // The same point reaches the scene again, so it was the fader that held back the press before.
  EXPECT_EQ(screen.scene_input.presses, 2);
}

TEST_F(ZoomObjectsTest, TheFaderDarkensBlackAtAlpha150AndRestoresTheColour) {
  ov::FaderControl fader;
  fader.set_dimensions({8, 6});
  Kovra::MemoryImage image;
  image.Create(8, 6);
  Kovra::Graphics graphics(&image);
  graphics.SetColor(Kovra::Color(255, 255, 255));
  graphics.FillRect(0, 0, 8, 6);
  const Kovra::Color before(12, 34, 56, 78);
  // An odd colour with its own alpha, so a fader that left black or white behind would be noticed.
  graphics.SetColor(before);
  fader.on_draw(graphics);
  EXPECT_EQ(graphics.GetColor(), before);
  // Two opposite corners and an inner point, to show the whole control is covered.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 5}, std::pair{3, 2}}) {
    const Kovra::Color pixel = image.GetPixelColor(x, y);
    // White under black at 150 of 255 keeps 105 of 255.
    EXPECT_NEAR(pixel.red, 105, 1);
    EXPECT_NEAR(pixel.green, 105, 1);
    EXPECT_NEAR(pixel.blue, 105, 1);
  }
}

TEST_F(ZoomObjectsTest, HintsAreAllowedOnlyWhileEveryOpenCloseUpAllowsThem) {
  Prepare(
      "<a content_type=\"static_image\" image=\"photo\" allow_hint=\"true\"/>"
      "<b content_type=\"static_image\" image=\"photo\"/>"
      "<c content_type=\"static_image\" image=\"photo\" allow_hint=\"true\"/>");
  struct Case {
    std::vector<std::string> open;
    bool allowed;
  };
  // With nothing open hints are allowed; "b" has no flag, which counts as a refusal, and one
  // refusal outweighs any number of permissions.
  const Case cases[] = {
      {{}, true}, {{"a"}, true}, {{"b"}, false}, {{"a", "c"}, true}, {{"a", "b", "c"}, false},
  };
  for (const Case& c : cases) {
    // Without this a case would add to the close-ups of the one before. The last case leaves all
    // three open, and the edits below rely on that.
    Zoom().clear();
    for (const auto& name : c.open) ZoomIn(name);
    EXPECT_EQ(Zoom().hint_allowed(), c.allowed) << c.open.size() << " open";
  }
  // The flag follows later edits of the property.
  SetLevelValue(ObjectKey("b"), "allow_hint", "true");
  EXPECT_TRUE(Zoom().hint_allowed());
  // Closed close-ups no longer count.
  SetLevelValue(ObjectKey("b"), "allow_hint", "false");
  Zoom().queue_close(ObjectKey("b"));
  // A queued close-up is still open, so its refusal holds until the update removes it.
  EXPECT_FALSE(Zoom().hint_allowed());
  Step();
  EXPECT_TRUE(Zoom().hint_allowed());
}

TEST_F(ZoomObjectsTest, CloseAllClosesEveryCloseUpAtTheNextUpdate) {
  Prepare(
      "<a content_type=\"static_image\" image=\"photo\"/>"
      "<b content_type=\"static_image\" image=\"photo\" fader=\"true\"/>");
  ZoomIn("a");
  ZoomIn("b");
  ASSERT_EQ(Zoom().zoomed_objects().size(), 2u);
  // Two open at once are independent.
  Zoom().queue_close(ObjectKey("a"));
  // Queueing a path twice must do no more than queueing it once.
  Zoom().queue_close(ObjectKey("a"));
  Step();
  EXPECT_EQ(Open("a"), nullptr);
  EXPECT_NE(Open("b"), nullptr);

  ZoomIn("a");
  Zoom().close_all();
  // "b" was open before "a" was opened again, yet "a" comes first, so the queue does not follow
  // the order of opening.
  EXPECT_EQ(Zoom().close_queue(), (std::list<std::string>{ObjectKey("a"), ObjectKey("b")}));
  EXPECT_EQ(Zoom().zoomed_objects().size(), 2u);
  Step();
  EXPECT_TRUE(Zoom().zoomed_objects().empty());
  EXPECT_TRUE(Zoom().close_queue().empty());

  // Clearing forgets everything at once.
  ZoomIn("a");
  // Leaves a pending request, so that clearing has to empty the queue as well as the list.
  Zoom().queue_close(ObjectKey("b"));
  Zoom().clear();
  EXPECT_TRUE(Zoom().zoomed_objects().empty());
  EXPECT_TRUE(Zoom().close_queue().empty());
}

TEST_F(ZoomObjectsTest, OpeningTheSamePathAgainReplacesTheCloseUp) {
  Prepare(kPhotoEntry);
  ZoomIn("a");
  // Weak, so that only the manager keeps the first frame alive and its replacement shows as
  // expired.
  const std::weak_ptr<m::Tooltip> first = Open("a")->frame;
  ZoomIn("a");
  EXPECT_EQ(Zoom().zoomed_objects().size(), 1u);
  EXPECT_TRUE(first.expired());
}

TEST_F(ZoomObjectsTest, TheScriptOpensTheCloseUpOfTheSubSceneShownAndClosesThemAll) {
  Prepare("<a content_type=\"static_image\" image=\"photo\"/>");
  // The full path of "c" inside sub-scene "s1"; its values are set straight in the level of the
  // running game.
  const std::string in_sub_scene = ov::scene_object_key(kScene, "s1", "c");
  SetLevelValue(in_sub_scene, "content_type", "static_image");
  SetLevelValue(in_sub_scene, "image", "photo");
  // Without an object name nothing opens.
  Send(Record("zoom_object", {}));
  Send(Record("zoom_object", {{"object", ""}}));
  EXPECT_TRUE(Zoom().zoomed_objects().empty());
  Send(Record("show_sub_scene", {{"name", "s1"}}));
  Send(Record("zoom_object", {{"object", "c"}}));
  // An empty name leaves the sub-scene, so the next names are looked up in the scene itself.
  Send(Record("show_sub_scene", {{"name", ""}}));
  Send(Record("zoom_object", {{"object", "a"}}));
  // "c" is no close-up outside the sub-scene.
  Send(Record("zoom_object", {{"object", "c"}}));
  std::vector<std::string> open;
  for (const auto& entry : Zoom().zoomed_objects()) open.push_back(entry.first);
  // Leaving the sub-scene did not close its close-up. "c" was opened first but is listed second.
  EXPECT_EQ(open, (std::vector<std::string>{ObjectKey("a"), in_sub_scene}));

  Send(Record("hide_all_zoomed", {}));
  Step();
  EXPECT_TRUE(Zoom().zoomed_objects().empty());
}

TEST_F(ZoomObjectsTest, TheFactoryRegistersReplacesAndBuildsOnTheCurrentScenesLevel) {
  Prepare("<a content_type=\"static_text\" note=\"hello\"/>");
  // The standard types make their controls.
  EXPECT_NE(std::dynamic_pointer_cast<ov::ImageWithTextControl>(
                factory->create_content("static_text", ObjectKey("a"))),
            nullptr);
  // The same entry says "static_text", so it is the type passed in that picks the builder, not the
  // level's value.
  EXPECT_NE(std::dynamic_pointer_cast<m::StaticImage>(
                factory->create_content("static_image", ObjectKey("a"))),
            nullptr);
  EXPECT_EQ(factory->create_content("hologram", ObjectKey("a")), nullptr);

  std::vector<std::string> seen;
  factory->register_builder("static_text",
                            [&](m::MobrinPropertyHolder& holder, ov::ZoomedContentFactory& by) {
                              EXPECT_EQ(&by, factory.get());
                              // Noting path and value together shows that the builder was given
                              // the entry of the object asked for.
                              seen.push_back(holder.path() + " " + holder.get_string("note", ""));
                              return nullptr;
                            });
  EXPECT_EQ(factory->create_content("static_text", ObjectKey("a")), nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{ObjectKey("a") + " hello"});
  // A builder that makes nothing opens nothing.
  ZoomIn("a");
  EXPECT_TRUE(Zoom().zoomed_objects().empty());
  EXPECT_TRUE(posted.empty());

  // The second call came from ZoomIn, so the manager did ask the builder and opened nothing
  // because it got nothing.
  EXPECT_EQ(seen.size(), 2u);

  // Without a current scene no builder is asked.
  game->set_current_scene(nullptr);
  EXPECT_EQ(factory->create_content("static_text", ObjectKey("a")), nullptr);
  // Still two: the factory gave up before reaching the builder.
  EXPECT_EQ(seen.size(), 2u);
  // An empty builder takes the type away.
  game->set_current_scene(scene);
  factory->register_builder("static_image", nullptr);
  EXPECT_EQ(factory->create_content("static_image", ObjectKey("a")), nullptr);
}

}  // namespace
