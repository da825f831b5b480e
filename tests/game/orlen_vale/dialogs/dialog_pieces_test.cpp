// The game's pieces of the character dialogs: the resources a dialog takes
// from the game or its scene, the runner of its page actions, their save
// records, the skip-page cursor the game's dialog control shows, and the
// drawer of that cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/dialogs/DialogCursorDrawer.h"
#include "halvo/orlen_vale/dialogs/DialogResources.h"
#include "halvo/orlen_vale/dialogs/OVDialogControl.h"
#include "halvo/stream.h"
#include "support/FuzzCorpus.h"

namespace {

using namespace scene_objects_test;
namespace gui = halvo::mobrin_game::gui;
using halvo::mobrin_game::NamedProperties;

// Serves two ways: as the key the picture is looked up by, without an extension, and as the path
// under data/gui where MakeResources writes the PNG.
constexpr const char* kCursorPicture = "cursors/skip_dialog_page";
constexpr uint32_t kRed = 0xFFFF0000u;

// Resources that are not the game's: one picture and one font for every
// name, whatever the flag.
class OtherResources : public gui::DialogResources {
 public:
  // The record is empty because the tests that use this class don't put it in a stream.
  void write(halvo::io::OStream&) const override {}
  void read(halvo::io::IStream&) override {}
  // Any other name gets null, and so does the cursor's own name once a test has reset picture.
  std::shared_ptr<Kovra::MemoryImage> image(const std::string& name, bool) override {
    return name == kCursorPicture ? picture : nullptr;
  }
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation(const std::string&, bool) override {
    return {};
  }
  // The name is noted before the font is returned, so a test sees each request in order, even when
  // font_ is empty.
  std::shared_ptr<Kovra::Font> font(const std::string& name, bool) override {
    fonts_asked.push_back(name);
    return font_;
  }

  std::shared_ptr<Kovra::MemoryImage> picture;
  // In the drawer tests this points at a font owned by the fixture's glyphs, so holding it here
  // does not keep that font alive.
  std::shared_ptr<Kovra::Font> font_;
  std::vector<std::string> fonts_asked;
};

std::shared_ptr<Kovra::MemoryImage> SolidImage(int w, int h, uint32_t argb) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  // The width is widened before the multiplication, so the product is computed in size_t and not
  // in int.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, argb);
  image->SetBits(pixels.data(), w, h);
  return image;
}

uint32_t Pixel(Kovra::MemoryImage& image, int x, int y) {
  // Pixels lie row after row: in a frame 64 wide, (18, 17) is at 17 * 64 + 18 = 1106. There is no
  // range check, so callers must stay inside the image.
  return image.GetBits()[static_cast<size_t>(y) * image.GetWidth() + x];
}

// Each channel within 4 of the expected one: blending rounds down a little.
bool Near(uint32_t argb, uint32_t expected) {
  // The shifts 0, 8, 16 and 24 take blue, green, red and alpha in turn, so a pixel of the right
  // colour but the wrong opacity fails too.
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed values let the differences below go negative; unsigned ones would wrap round to huge
    // numbers.
    const int got = static_cast<int>((argb >> shift) & 0xFFu);
    const int want = static_cast<int>((expected >> shift) & 0xFFu);
    // Both directions are tested: 0xFB against 0xFF differs by 4 and passes, 0xFA differs by 5 and
    // fails.
    if (got - want > 4 || want - got > 4) return false;
  }
  return true;
}
// Opaque blue: a cleared pixel fails on its alpha as well as on its blue.
bool Blue(uint32_t argb) { return Near(argb, 0xFF0000FFu); }

// Runs the writer on a stream of its own and returns the raw bytes. Each call starts a new stream,
// so nothing written in one call can be referred back to in another. The result may hold zero
// bytes, which std::string keeps.
std::string Bytes(const std::function<void(halvo::io::OStream&)>& write) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  write(out);
  return buffer.str();
}

// Sets up the skins, the application pointer and the dialog file for each test. The scene and the
// resources come later, when a test calls MakeWorld or MakeResources, so a test pays for just what
// it needs.
class DialogPiecesTest : public SceneObjectsFixture {
 protected:
  DialogPiecesTest() {
    Write("values.xml", "<root/>");
    Write("common.xml", "<root/>");
    // The drawer tests count on this text: its two letters become the two bars they look for.
    Write("texts.xml", "<root><dialog skip_page_cursor_text=\"ab\"/></root>");
    halvo::mobrin::set_resource_delay_load(true);
    // The skins are reached through free functions and this fixture's destructor does not drop
    // them, so those of an earlier test must go before the new file names are set and new skins
    // made.
    halvo::mobrin::destroy_skin();
    halvo::mobrin::destroy_common_skin();
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
    halvo::mobrin::set_skin_texts_file("texts.xml");
    halvo::mobrin::create_skin(manager.get());
    halvo::mobrin::create_common_skin(manager.get());
    // The global pointer must name this fixture's application, since the cursor tests read the
    // drawers and the cursor kind from app.
    Kovra::gKovraApp = app.get();
    // The element talk and the manager name "dialogs" must match the path "root/talk" and the name
    // that MakeControl passes.
    Write("xml/dialogs.xml", "<root><talk/></root>");
    registry->add_manager("dialogs", env.root() + "/xml/dialogs.xml");
  }
  ~DialogPiecesTest() override {
    // The file name is kept outside the fixture, so it is cleared here and does not carry over to
    // the next test.
    halvo::mobrin::set_skin_texts_file("");
    // Ending a control that shows its cursor posts "set_cursor" to the world's actions, so the
    // control must go while the world still stands.
    control.reset();
    // The session lets go of the game's resources before the world goes. The world may be null, as
    // the drawer tests make none.
    if (world) world->session.set_game_resources(nullptr);
    world.reset();
  }

  // The scene "room" in its game, with the picture "door" and the animation
  // "anims/spin" in its table, and the game's resources holding the cursor
  // picture, the animation "anims/spin" and the font "arial12". (A folder
  // with an animation holds only animations.)
  void MakeResources() {
    // The files are written first and the tables built after; a picture added below the build and
    // load steps would not be there for them to find.
    WritePicture("door", Picture(2, 2));
    WriteAnimation("anims/spin", a3d_test::write_animation(halvo::mobrin::a3d::Animation()));
    // The size 6 x 5 comes back in the skip-cursor test, as the least width and height of the
    // drawer's image.
    std::vector<uint32_t> pixels(6 * 5, kRed);
    const std::unique_ptr<ImageLib::Image> picture = ImageLib::Image::Borrow(pixels.data(), 6, 5);
    Write("data/gui/" + std::string(kCursorPicture) + ".png", "");
    // ASSERT_TRUE leaves the function with a plain return, which is why this helper must return
    // void. The PNG replaces the empty file written just before.
    ASSERT_TRUE(ImageLib::WritePNGImage(
        env.root() + "/data/gui/" + std::string(kCursorPicture) + ".png", *picture));
    Write("data/gui/anims/spin.a3d", a3d_test::write_animation(halvo::mobrin::a3d::Animation()));
    // A two-glyph font over a white picture beside its descriptor.
    Write("data/fonts/arial12.txt",
          "Define Glyphs ('A' 'B');\n"
          "SetDefaultPointSize 8;\n"
          "CreateLayer Main;\n"
          "LayerSetImage Main 'arial12.png';\n"
          "LayerSetPointSize Main 8;\n"
          "LayerSetAscent Main 4;\n"
          "LayerSetImageMap Main Glyphs ((0 0 3 4) (3 0 3 4));\n"
          "LayerSetCharWidths Main Glyphs (3 3);\n");
    // Two glyph cells of 3 x 4 side by side, as the descriptor's image map has them: (0 0 3 4) and
    // (3 0 3 4).
    std::vector<uint32_t> white(6 * 4, 0xFFFFFFFFu);
    const std::unique_ptr<ImageLib::Image> glyphs = ImageLib::Image::Borrow(white.data(), 6, 4);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/data/fonts/arial12.png", *glyphs));
    MakeWorld();
    resources->build();
    LoadResources();
    // The folder names here must agree with the paths above: pictures and animations went under
    // data/gui, the font under data/fonts.
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    // Needed for the lookups with the flag set: the dialog's resources are given just the scene's
    // table and must reach the game's resources from there.
    world->session.set_game_resources(game_resources);
    dialog_resources = std::make_shared<ov::DialogResources>(resources);
  }

  // Notes every "set_cursor" posted, with its cursor name.
  void ListenToCursors() {
    // The callback writes to this fixture's cursors. That holds to the end, because the destructor
    // body ends the control and the world before the members are destroyed.
    world->actions().subscribe(halvo::mobrin_game::ActionName("set_cursor"),
                               [this](const logic::BaseAction& action) {
                                 cursors.push_back(action.parameter<std::string>());
                               });
  }

  std::shared_ptr<ov::OVDialogControl> MakeControl(std::shared_ptr<gui::DialogResources> with) {
    // A control with no page actions: the dispatcher is null, the property callback hands back an
    // empty list and the other callback returns 0. What is left to drive it is the time passed to
    // update_dialog.
    return std::make_shared<ov::OVDialogControl>(
        std::move(with), nullptr, "root/talk", "dialogs",
        [](const std::string&, const std::string&, const std::string&,
           std::vector<NamedProperties>& out) { out.clear(); },
        [](const std::string&) { return int32_t{0}; }, false, 0);
  }

  bool DrawerInstalled() const {
    // The enumerator's value is the index into the application's table of drawers.
    return app->cursorDrawers[static_cast<size_t>(Kovra::CursorKind::AlwaysDrawn)] != nullptr;
  }

  // Null until MakeResources has run, as is dialog_resources.
  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::DialogResources> dialog_resources;
  std::shared_ptr<ov::OVDialogControl> control;
  // Stays empty without ListenToCursors, so a test that expects no posts must subscribe first, or
  // its check proves nothing.
  std::vector<std::string> cursors;
};

// ---- Resources -----------------------------------------------------------------------

TEST_F(DialogPiecesTest, TheFlagPicksTheGameOrTheSceneAndFontsComeOnlyFromTheGame) {
  MakeResources();
  ov::DialogResources& r = *dialog_resources;
  struct Case {
    const char* name;
    bool common;
    bool image_found;
    bool animation_found;
    bool font_found;
  };
  // "anims/spin" is in both tables and is found with either flag; the checks after the loop tell
  // which table answered.
  const Case cases[] = {
      {kCursorPicture, true, true, false, false},
      {kCursorPicture, false, false, false, false},
      {"door", false, true, false, false},
      {"door", true, false, false, false},
      {"anims/spin", true, false, true, false},
      {"anims/spin", false, false, true, false},
      {"arial12", true, false, false, true},
      // A scene holds no fonts.
      {"arial12", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.common ? " common" : " scene"));
    EXPECT_EQ(r.image(c.name, c.common) != nullptr, c.image_found);
    EXPECT_EQ(r.animation(c.name, c.common) != nullptr, c.animation_found);
    EXPECT_EQ(r.font(c.name, c.common) != nullptr, c.font_found);
  }
  // Each comes from its own table.
  EXPECT_EQ(r.image(kCursorPicture, true), game_resources->image(kCursorPicture));
  EXPECT_EQ(r.image("door", false), resources->resource("door"));
  EXPECT_EQ(r.animation("anims/spin", true), game_resources->animation("anims/spin"));
  EXPECT_EQ(r.animation("anims/spin", false), resources->animation("anims/spin"));
}

TEST_F(DialogPiecesTest, AGoneTableOrASceneOutOfItsGameGivesEmptyResults) {
  MakeResources();
  // Each name here exists in the game's or the scene's table set up above, so a null result comes
  // from the broken link and not from an unknown name.
  const auto expect_all_empty = [](ov::DialogResources& r) {
    for (const bool common : {true, false}) {
      EXPECT_EQ(r.image(kCursorPicture, common), nullptr);
      EXPECT_EQ(r.image("door", common), nullptr);
      EXPECT_EQ(r.animation("anims/spin", common), nullptr);
      EXPECT_EQ(r.font("arial12", common), nullptr);
    }
  };
  // A table that belongs to no scene.
  ov::DialogResources loose(std::make_shared<ov::SceneResourcesObject>());
  expect_all_empty(loose);
  // The scene leaves its game.
  world->game->remove_object(world->scene.get());
  // The world still holds the scene itself, so what is lost is the way to the game; even the
  // scene's own "door" must then come back null.
  expect_all_empty(*dialog_resources);
  // The table is gone.
  std::weak_ptr<ov::SceneResourcesObject> gone;
  {
    auto table = std::make_shared<ov::SceneResourcesObject>();
    // The weak pointer is taken inside the block and the only owner dies at its end, so gone has
    // expired by the next statement.
    gone = table;
  }
  ov::DialogResources expired(gone);
  expect_all_empty(expired);
  // A link that was never set must act like one that has expired.
  ov::DialogResources empty;
  expect_all_empty(empty);
}

// ---- Page actions --------------------------------------------------------------------

TEST_F(DialogPiecesTest, PageActionsRunOnTheSceneAndDoNothingOnceItIsGone) {
  MakeWorld();
  // Must come before execute: fired is filled by this listener.
  world->ListenToCustomActions();
  const std::vector<NamedProperties> actions = {scene_test::record("first"),
                                                scene_test::record("second")};
  ov::DialogPageSceneActionDispatcher live(world->scene);
  live.execute(actions);
  EXPECT_EQ(world->fired, (std::vector<std::string>{"first", "second"}));

  // Cleared so that an entry found at the end could come only from the two dispatchers below.
  world->fired.clear();
  std::weak_ptr<ov::OrlenValeScene> gone;
  {
    auto scene = std::make_shared<ov::OrlenValeScene>("hall");
    gone = scene;
  }
  ov::DialogPageSceneActionDispatcher expired(gone);
  expired.execute(actions);
  ov::DialogPageSceneActionDispatcher empty;
  empty.execute(actions);
  EXPECT_TRUE(world->fired.empty());
}

// ---- Records -------------------------------------------------------------------------

TEST_F(DialogPiecesTest, BothRecordsAreVersionZeroAndASharedReference) {
  MakeWorld();
  std::weak_ptr<ov::SceneResourcesObject> gone_table;
  std::weak_ptr<ov::OrlenValeScene> gone_scene;
  {
    auto table = std::make_shared<ov::SceneResourcesObject>();
    auto scene = std::make_shared<ov::OrlenValeScene>("hall");
    gone_table = table;
    gone_scene = scene;
  }
  struct Case {
    const char* what;
    std::string written;
    std::string expected;
  };
  const std::shared_ptr<ov::SceneResourcesObject> table = world->scene->scene_resources();
  ASSERT_NE(table, nullptr);
  // Each expected value is spelled out as a version number and a shared pointer, on a stream of
  // its own. A gone target must give the same bytes as a null pointer of the same type.
  const std::vector<Case> cases = {
      {"live table", Bytes([&](halvo::io::OStream& out) { ov::DialogResources(table).write(out); }),
       Bytes([&](halvo::io::OStream& out) { out << int32_t{0} << table; })},
      {"gone table",
       Bytes([&](halvo::io::OStream& out) { ov::DialogResources(gone_table).write(out); }),
       Bytes([&](halvo::io::OStream& out) {
         out << int32_t{0} << std::shared_ptr<ov::SceneResourcesObject>();
       })},
      {"live scene", Bytes([&](halvo::io::OStream& out) {
         ov::DialogPageSceneActionDispatcher(world->scene).write(out);
       }),
       Bytes([&](halvo::io::OStream& out) { out << int32_t{0} << world->scene; })},
      {"gone scene", Bytes([&](halvo::io::OStream& out) {
         ov::DialogPageSceneActionDispatcher(gone_scene).write(out);
       }),
       Bytes([&](halvo::io::OStream& out) {
         out << int32_t{0} << std::shared_ptr<ov::OrlenValeScene>();
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written, c.expected);
    // Checks the version against plain zero bytes, without going through the stream's own integer
    // writer. The count constructor is needed, as a literal "\0" would make an empty string.
    EXPECT_EQ(c.written.substr(0, 4), std::string(4, '\0'));
  }
}

TEST_F(DialogPiecesTest, AReloadedDialogPointsAtTheReloadedScene) {
  MakeWorld();
  auto saved_resources = std::make_shared<ov::DialogResources>(world->scene->scene_resources());
  auto saved_dispatcher = std::make_shared<ov::DialogPageSceneActionDispatcher>(world->scene);
  // The scene goes first, so the records after it point at an object already in the stream. The
  // casts to the base types match the types the reader asks for below.
  const std::string bytes = Bytes([&](halvo::io::OStream& out) {
    out << world->scene << std::shared_ptr<gui::DialogResources>(saved_resources)
        << std::shared_ptr<gui::DialogPageActionDispatcher>(saved_dispatcher);
  });

  std::shared_ptr<ov::OrlenValeScene> scene;
  std::shared_ptr<gui::DialogResources> read_resources;
  std::shared_ptr<gui::DialogPageActionDispatcher> read_dispatcher;
  {
    // The block ends the stream before the checks, so whatever it may hold cannot keep the scene
    // alive; from then on the links rest on the local scene.
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    in >> scene >> read_resources >> read_dispatcher;
    ASSERT_TRUE(in.good());
  }
  ASSERT_NE(scene, nullptr);
  // Reading must build a new scene. If it handed back the original, the link checks below would
  // prove nothing about the reload.
  ASSERT_NE(scene, world->scene);
  // Plain pointers add no owner; read_resources and read_dispatcher keep the records alive to the
  // end of the test.
  auto* resources_back = dynamic_cast<ov::DialogResources*>(read_resources.get());
  auto* dispatcher_back = dynamic_cast<ov::DialogPageSceneActionDispatcher*>(read_dispatcher.get());
  ASSERT_NE(resources_back, nullptr);
  ASSERT_NE(dispatcher_back, nullptr);
  EXPECT_EQ(dispatcher_back->scene().lock(), scene);
  ASSERT_NE(scene->scene_resources(), nullptr);
  EXPECT_EQ(resources_back->scene_resources().lock(), scene->scene_resources());
  // Weak links only: the reloaded scene goes when its last owner does.
  scene.reset();
  EXPECT_TRUE(dispatcher_back->scene().expired());
  EXPECT_TRUE(resources_back->scene_resources().expired());
}

// ---- Skip-page cursor ----------------------------------------------------------------

// deny_skip is 0.5 s by default; steps of 0.125 s reach it exactly at the
// fourth update.
constexpr float kStep = 0.125f;

TEST_F(DialogPiecesTest, WithCustomCursorsOffTheSkipCursorNeverShows) {
  MakeResources();
  ListenToCursors();
  app->SetCustomCursorsEnabled(false);
  control = MakeControl(dialog_resources);
  // Eight steps make 1 s, twice the 0.5 s after which the cursor would otherwise show.
  for (int i = 0; i < 8; ++i) control->update_dialog(kStep);
  EXPECT_FALSE(control->skip_cursor_shown());
  EXPECT_FALSE(DrawerInstalled());
  // Ending a control that has shown nothing must not post "normal" either.
  control.reset();
  EXPECT_TRUE(cursors.empty());
}

TEST_F(DialogPiecesTest, TheSkipCursorShowsWhenDenySkipRunsOutAndEndingPutsTheNormalOneBack) {
  MakeResources();
  ListenToCursors();
  app->SetCustomCursorsEnabled(true);
  // Starts from a known kind, so that AlwaysDrawn further down can be put down to the control.
  app->SetCursorKind(Kovra::CursorKind::Arrow);
  control = MakeControl(dialog_resources);
  for (int i = 1; i <= 3; ++i) {
    control->update_dialog(kStep);
    EXPECT_FALSE(control->skip_cursor_shown()) << "update " << i;
  }
  EXPECT_FALSE(DrawerInstalled());
  // 4 * 0.125 = 0.5: reaching the limit exactly is enough, it need not be passed.
  control->update_dialog(kStep);
  EXPECT_TRUE(control->skip_cursor_shown());
  ASSERT_TRUE(DrawerInstalled());
  // A plain pointer into the application's table, good for as long as the control leaves its
  // drawer there; it must not be used after control.reset().
  const auto* drawer = dynamic_cast<ov::DialogCursorDrawer*>(
      app->cursorDrawers[static_cast<size_t>(Kovra::CursorKind::AlwaysDrawn)].get());
  ASSERT_NE(drawer, nullptr);
  // Made over the game's picture and font.
  ASSERT_NE(drawer->image(), nullptr);
  // At least, and not exactly, the picture's size, since the drawer's image has the text in it as
  // well.
  EXPECT_GE(drawer->image()->GetWidth(), 6);
  EXPECT_GE(drawer->image()->GetHeight(), 5);
  EXPECT_EQ(app->GetCursorKind(), Kovra::CursorKind::AlwaysDrawn);
  // One more update with the cursor already up must stay silent: showing posts nothing, and the
  // one post comes when the cursor goes.
  control->update_dialog(kStep);
  EXPECT_TRUE(cursors.empty());

  control.reset();
  EXPECT_EQ(cursors, (std::vector<std::string>{"normal"}));
  EXPECT_FALSE(DrawerInstalled());
}

TEST_F(DialogPiecesTest, TurningCustomCursorsOffHidesTheSkipCursor) {
  MakeResources();
  ListenToCursors();
  app->SetCustomCursorsEnabled(true);
  control = MakeControl(dialog_resources);
  for (int i = 0; i < 4; ++i) control->update_dialog(kStep);
  ASSERT_TRUE(control->skip_cursor_shown());
  app->SetCustomCursorsEnabled(false);
  // The control is given an update after the switch, since that is where the tests let it act on
  // the setting.
  control->update_dialog(kStep);
  EXPECT_FALSE(control->skip_cursor_shown());
  EXPECT_FALSE(DrawerInstalled());
  EXPECT_EQ(cursors, (std::vector<std::string>{"normal"}));
  control.reset();
  // The cursor was already put back above, so ending the control must not post a second "normal".
  EXPECT_EQ(cursors.size(), 1u);
}

TEST_F(DialogPiecesTest, ForeignResourcesOrASceneOutOfItsGameLeaveTheCursorStateAlone) {
  MakeResources();
  ListenToCursors();
  app->SetCustomCursorsEnabled(true);
  // Resources of another class: never shown.
  auto other = std::make_shared<OtherResources>();
  // The foreign resources do have a cursor picture, so its absence cannot be the reason why
  // nothing shows.
  other->picture = SolidImage(2, 2, kRed);
  control = MakeControl(other);
  for (int i = 0; i < 6; ++i) control->update_dialog(kStep);
  EXPECT_FALSE(control->skip_cursor_shown());
  EXPECT_FALSE(DrawerInstalled());
  control.reset();

  // Shown, then the scene leaves its game: neither hidden nor reported.
  control = MakeControl(dialog_resources);
  for (int i = 0; i < 4; ++i) control->update_dialog(kStep);
  ASSERT_TRUE(control->skip_cursor_shown());
  world->game->remove_object(world->scene.get());
  // Asks for the hiding directly, without waiting for an update; out of its game the control must
  // keep its state as it was.
  control->set_skip_cursor(false);
  EXPECT_TRUE(control->skip_cursor_shown());
  EXPECT_TRUE(DrawerInstalled());
  control.reset();
  // Covers both parts of the test: neither the foreign control nor the one whose scene left may
  // have posted.
  EXPECT_TRUE(cursors.empty());

  // A scene in no game from the start: never shown.
  control = MakeControl(dialog_resources);
  for (int i = 0; i < 6; ++i) control->update_dialog(kStep);
  // Only the flag is looked at: the earlier control's drawer was still installed when last
  // checked, so the slot would say nothing about this one.
  EXPECT_FALSE(control->skip_cursor_shown());
}

// ---- The cursor's drawer -------------------------------------------------------------

class DialogCursorDrawerTest : public DialogPiecesTest {
 protected:
  DialogCursorDrawerTest() {
    resources_ = std::make_shared<OtherResources>();
    resources_->picture = SolidImage(4, 3, kRed);
    glyphs = std::make_unique<spots_test::GlyphFont>(spots_test::FixedWidthSpec(4, 10, 12, 0));
    // The deleter does nothing because glyphs owns the font; a normal one would free it twice. It
    // also makes the order in which the two members are destroyed harmless.
    resources_->font_ = std::shared_ptr<Kovra::Font>(glyphs->font.get(), [](Kovra::Font*) {});
    // With the cursor at (20, 20) the picture starts at (20 - 2, 20 - 3) = (18, 17) and the text
    // at (20 + 10, 20 + 1) = (30, 21). The values are set here, before a test makes its drawer.
    SetProperty(true, "root/gui/dialog/skip_page_cursor", "cursor_offset", "-2; -3");
    SetProperty(false, "root/gui/dialog/skip_page_cursor", "text_offset", "10; 1");
    SetProperty(false, "root/gui/dialog/skip_page_cursor", "color", "0; 0; 255; 255");
  }

  // A cleared 64 x 48 frame with the drawer's cursor at (20, 20).
  static std::shared_ptr<Kovra::MemoryImage> Frame(ov::DialogCursorDrawer& drawer) {
    auto frame = std::make_shared<Kovra::MemoryImage>();
    frame->Create(64, 48);
    // Clearing gives every pixel alpha 0, so the tests can tell an untouched pixel by its top
    // byte.
    frame->ClearPixels();
    Kovra::Graphics g(frame.get());
    // The helper is static and works from the drawer alone, so it can still be called once the
    // fixture's font and resources are gone.
    drawer.Draw(g, 20, 20);
    return frame;
  }

  std::shared_ptr<OtherResources> resources_;
  std::unique_ptr<spots_test::GlyphFont> glyphs;
};

TEST_F(DialogCursorDrawerTest, DrawsThePictureAndTheTextAtTheirOffsets) {
  // A precondition: if the skin had not read the fixture's text file, the bars checked below could
  // not appear.
  ASSERT_EQ(halvo::mobrin::skin().text("root/dialog/@skip_page_cursor_text"), L"ab");
  ov::DialogCursorDrawer drawer(resources_);
  // Checked before the first draw: the font is asked for once, while the drawer is being made.
  EXPECT_EQ(resources_->fonts_asked, (std::vector<std::string>{"arial12"}));
  auto frame = Frame(drawer);
  // The picture covers (18, 17) .. (21, 19).
  EXPECT_TRUE(Near(Pixel(*frame, 18, 17), kRed)) << std::hex << Pixel(*frame, 18, 17);
  // The picture is 4 x 3, so its last pixel is (18 + 4 - 1, 17 + 3 - 1) = (21, 19). The next three
  // checks look just left of it, right of it and above it.
  EXPECT_TRUE(Near(Pixel(*frame, 21, 19), kRed)) << std::hex << Pixel(*frame, 21, 19);
  EXPECT_EQ(Pixel(*frame, 17, 17) >> 24, 0u);
  EXPECT_EQ(Pixel(*frame, 22, 19) >> 24, 0u);
  EXPECT_EQ(Pixel(*frame, 18, 16) >> 24, 0u);
  // "ab" from (30, 21): two blue bars 3 wide, 4 apart, 12 high.
  for (const int x : {30, 32, 34, 36}) {
    SCOPED_TRACE(x);
    // The columns are the edges of the bars, 30 and 32 for the first, 34 and 36 for the second.
    // Rows 21 and 32 are their first and last, as 21 + 12 - 1 = 32, and row 33 must be untouched.
    EXPECT_TRUE(Blue(Pixel(*frame, x, 21))) << std::hex << Pixel(*frame, x, 21);
    EXPECT_TRUE(Blue(Pixel(*frame, x, 32))) << std::hex << Pixel(*frame, x, 32);
    EXPECT_EQ(Pixel(*frame, x, 33) >> 24, 0u);
  }
  // Column 33 is the gap between the bars; 29 and 37 lie just outside them.
  EXPECT_EQ(Pixel(*frame, 33, 25) >> 24, 0u);
  EXPECT_EQ(Pixel(*frame, 29, 25) >> 24, 0u);
  EXPECT_EQ(Pixel(*frame, 37, 25) >> 24, 0u);
}

TEST_F(DialogCursorDrawerTest, DrawNeedsNothingButTheImageMadeAtConstruction) {
  ov::DialogCursorDrawer drawer(resources_);
  // The reference frame, drawn while the font and the resources are still there.
  const auto before = Frame(drawer);
  // Font and resources go; drawing (as the cursor thread would) still gives
  // the same pixels.
  resources_->font_.reset();
  // The shared pointer to the font goes first and its real owner second, so no pointer is left to
  // a freed font.
  glyphs.reset();
  resources_.reset();
  const auto after = Frame(drawer);
  ASSERT_EQ(before->GetWidth(), after->GetWidth());
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(Pixel(*before, x, y), Pixel(*after, x, y)) << x << "," << y;
}

TEST_F(DialogCursorDrawerTest, WithoutThePictureNothingIsDrawn) {
  // Must come before the drawer is made, since the picture goes into its image at construction.
  resources_->picture.reset();
  ov::DialogCursorDrawer drawer(resources_);
  EXPECT_EQ(drawer.image(), nullptr);
  // Drawing without an image must be harmless and leave the frame fully transparent.
  auto frame = Frame(drawer);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(Pixel(*frame, x, y) >> 24, 0u);
  ov::DialogCursorDrawer without_resources(nullptr);
  EXPECT_EQ(without_resources.image(), nullptr);
}

}  // namespace

// ---- Seeds of the dialog records' fuzz target ---------------------------------------

class DialogRecordSeeds : public SceneObjectsFixture {};

TEST_F(DialogRecordSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  MakeWorld();
  using Resources = std::shared_ptr<gui::DialogResources>;
  using Dispatcher = std::shared_ptr<gui::DialogPageActionDispatcher>;
  const auto records = [](const Resources& resources, const Dispatcher& dispatcher) {
    // Both records share one stream, so an object reached from both can be written once and
    // referred to the second time.
    return Bytes([&](halvo::io::OStream& out) { out << resources << dispatcher; });
  };
  const auto table = world->scene->scene_resources();
  const Resources live_resources = std::make_shared<ov::DialogResources>(table);
  const Dispatcher live_dispatcher =
      std::make_shared<ov::DialogPageSceneActionDispatcher>(world->scene);
  // The first two seeds differ: "no_records" writes two null pointers, "empty_references" two real
  // records whose links are empty. The others vary the order, which decides whether the table or
  // the scene is met first.
  const test_support::Seeds seeds = {
      {"no_records", records(nullptr, nullptr)},
      {"empty_references", records(std::make_shared<ov::DialogResources>(),
                                   std::make_shared<ov::DialogPageSceneActionDispatcher>())},
      // The table, then the scene holding it: both expire once the stream ends.
      {"scene_and_table", records(live_resources, live_dispatcher)},
      // The scene first (with its table), then the table as a back reference.
      {"scene_first", Bytes([&](halvo::io::OStream& out) {
         out << Resources(std::make_shared<ov::DialogResources>()) << live_dispatcher
             << live_resources;
       })},
      // Each record where the other is expected.
      {"swapped_classes",
       Bytes([&](halvo::io::OStream& out) { out << live_dispatcher << live_resources; })},
  };
  // The folder comes from a macro, so the build has to define it for this test to compile.
  const char* folder = HALVO_FUZZ_DIALOG_RECORDS_CORPUS;
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(folder, seeds, 16384);
}
