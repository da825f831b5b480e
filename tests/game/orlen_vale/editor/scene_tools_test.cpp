// The designers' scene tools, run through the scene's actions on a generated
// scene in a private folder: the input masks shown and taken away, the PSD
// export read back by Pillow, the object-names report over the level files,
// and the layer file applied again after the confirmation box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/editor/SceneDesignersTools.h"
#include "halvo/orlen_vale/renderables/MaterialObjectInputMaskRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/ChildProcess.h"

namespace {

using namespace scene_objects_test;
namespace names = ov::game_action_names;
namespace fs = std::filesystem;

// Runs each designer tool by dispatching its action on a small generated world, then checks what
// the tool leaves behind: masks on the scene, files under the private root, or changed level
// properties. A test writes pictures and level files first, makes the world and adds objects, and
// loads resources where the tool needs them, before it presses the tool. Message boxes are
// answered by the headless platform layer, so the answer has to be set before the press. Text
// files are read in binary, so the comparisons see the bytes as written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds what the tool tests share. The message box state and the skin's file names are set through
// free functions, so they outlast a fixture and have to be put back when it goes.
class SceneToolsTest : public SceneObjectsFixture {
 protected:
  SceneToolsTest() {
    // The game's client area.
    app->width = 1024;
    // The size returns as the canvas of the exported PSD, so changing it changes the expected
    // output there.
    app->height = 768;
    // Boxes recorded by earlier tests would spoil the counts, which are compared exactly.
    platform::clear_headless_message_boxes();
  }
  // Takes away the answer, the presenter and the recorded boxes, and gives the skin its old file
  // names. Without this a later test could get a yes it did not ask for or a presenter whose
  // captured variables are gone.
  ~SceneToolsTest() override {
    platform::set_headless_message_box_answer(0);
    platform::set_message_box_presenter(nullptr);
    platform::clear_headless_message_boxes();
    halvo::mobrin::set_skin_texts_file(texts_file_);
    halvo::mobrin::set_skin_values_file(values_file_);
  }

  // The world must have been made. The tests look at the results right after this call, so the
  // tool has to finish its work within dispatch.
  void Press(const halvo::mobrin_game::ActionName& tool) {
    world->actions().dispatch(logic::BaseAction(tool));
  }

  // Keeps every mask drawing announced to the game screen.
  void KeepAnnouncedMasks() {
    // Only announcements made after this call are kept, so it has to come before the first press.
    world->actions().subscribe(
        halvo::mobrin_game::ActionName("add_renderable"), [this](const logic::BaseAction& action) {
          const auto& renderable =
              action.parameter<halvo::mobrin_game::logic::AddRenderableParameter>().renderable;
          // The same action announces other drawings too, so the class is checked before one is
          // stored.
          if (std::dynamic_pointer_cast<ov::MaterialObjectInputMaskRenderable>(renderable))
            announced.push_back(renderable);
        });
  }

  std::string File(const std::string& name) const { return env.root() + "/" + name; }

  // Sharing ownership keeps a mask drawing alive after the scene lets go of it, so a test can
  // still ask whether it was marked as removed.
  std::vector<std::shared_ptr<halvo::mobrin_game::BaseRenderable>> announced;
  // Both names are read while the base fixture is being built, which is before a derived fixture's
  // constructor points the skin at its own files.
  std::string texts_file_ = halvo::mobrin::skin_texts_file();
  std::string values_file_ = halvo::mobrin::skin_values_file();
};

// ---- draw_input_masks -----------------------------------------------------------------------

TEST_F(SceneToolsTest, InputMasksAreShownThenRemoved) {
  // A mask picture is found by name, in inputs with _input added to the object's name. The wall
  // has no such picture, and so gets no mask.
  WritePicture("door", {8, 8});
  WritePicture("inputs/door_input", {4, 3});
  WritePicture("wall", {8, 8});
  WriteLevel("<door/><wall/>");
  MakeWorld();
  Add(std::make_shared<ov::MaterialSceneObject>("door", 1));
  Add(std::make_shared<ov::MaterialSceneObject>("wall", 2));
  LoadResources();
  KeepAnnouncedMasks();

  Press(names::draw_input_masks);
  ASSERT_NE(world->scene->input_masks(), nullptr);
  EXPECT_EQ(world->scene->input_masks()->size(), 1u) << "only the door has a mask";
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_FALSE(announced[0]->is_removed());

  // The second press takes the other branch of the toggle: the scene's set goes back to null, the
  // drawing is marked as removed, and nothing new is announced.
  Press(names::draw_input_masks);
  EXPECT_EQ(world->scene->input_masks(), nullptr);
  EXPECT_TRUE(announced[0]->is_removed()) << "the drawing leaves the screen";
  EXPECT_EQ(announced.size(), 1u);
}

// The level and the mask picture for a door exist, but no door object is in the scene. The tool
// goes by the objects present and not by the files.
TEST_F(SceneToolsTest, WithoutMasksNothingIsKeptAndTheNextPressLooksAgain) {
  WritePicture("wall", {8, 8});
  WritePicture("inputs/door_input", {4, 3});
  WriteLevel("<door/><wall/>");
  MakeWorld();
  Add(std::make_shared<ov::MaterialSceneObject>("wall", 2));
  LoadResources();
  KeepAnnouncedMasks();

  Press(names::draw_input_masks);
  // Null, not an empty set, is what matters: a set that was kept would make the next press the one
  // that takes masks away, and a designer would have to press twice.
  EXPECT_EQ(world->scene->input_masks(), nullptr);
  EXPECT_TRUE(announced.empty());

  // A masked object arrives: the very next press shows it.
  auto door = Add(std::make_shared<ov::MaterialSceneObject>("door", 1));
  // The door joined after the first loading, so the action is sent again to have it load its mask.
  // The next line checks this before the tool is pressed.
  world->actions().dispatch(logic::BaseAction(names::resources_loaded));
  ASSERT_NE(door->input_mask(), nullptr);
  Press(names::draw_input_masks);
  ASSERT_NE(world->scene->input_masks(), nullptr);
  EXPECT_EQ(announced.size(), 1u);
}

// ---- make_psd_from_scene --------------------------------------------------------------------

// Canvas and layer count, then per layer (bottom first) its name, box
// (left, top, right, bottom) as Pillow reads it, and the opacity and
// visibility flag of its record, read from the file's layer records.
constexpr const char* kPsdReader = R"(
import struct, sys
from PIL import Image
path = sys.argv[1]
im = Image.open(path)
print("canvas", im.format, im.size[0], im.size[1], len(im.layers))
data = open(path, "rb").read()
colour_data = struct.unpack(">I", data[26:30])[0]
resources = struct.unpack(">I", data[30 + colour_data:34 + colour_data])[0]
pos = 34 + colour_data + resources + 8
count = abs(struct.unpack(">h", data[pos:pos + 2])[0])
pos += 2
records = []
for i in range(count):
    pos += 16
    channels = struct.unpack(">H", data[pos:pos + 2])[0]
    pos += 2 + 6 * channels + 8
    records.append((data[pos], data[pos + 2]))
    pos += 4
    extra = struct.unpack(">I", data[pos:pos + 4])[0]
    pos += 4 + extra
for (name, mode, box, tiles), (opacity, flags) in zip(im.layers, records):
    print(name, *box, opacity, "hidden" if flags & 2 else "shown")
)";

// Exports the shown sub-scene s and reads the file with a program that shares no code with the
// writer. Layers follow depth from the bottom up, and a shadow lies directly below its object.
TEST_F(SceneToolsTest, ASubScenesPsdHoldsItsObjectsInDrawingOrderWithShadowsBelow) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 to run Pillow with";
  // WritePicture takes a path inside the scene's own folder, so that folder and the slash after it
  // (the + 1) are cut off the sub-scene's full path.
  const std::string s =
      ov::scene_objects_folder(kScene, "s").substr(ov::scene_objects_folder(kScene).size() + 1);
  WritePicture("back", {16, 16});
  WritePicture(s + "/door", {6, 4, 0xFF804020u});
  WritePicture(s + "/shadows/door_shadow", {6, 4, 0x80000000u});
  WritePicture(s + "/rug", {8, 6});
  WritePicture(s + "/ghost", {2, 2});
  // These three pictures have a side of one pixel. None of them appears among the expected layers,
  // not even with a long other side such as 5.
  WritePicture(s + "/dot", {1, 1});
  WritePicture(s + "/thin", {1, 5});
  WritePicture(s + "/flat", {5, 1});
  WritePicture(
      ov::scene_objects_folder(kScene, "t").substr(ov::scene_objects_folder(kScene).size() + 1) +
          "/lamp",
      {4, 4});
  Write("xml/levels/room.xml",
        "<root><scenes><room><objects><back/></objects><sub_scenes>"
        "<s><objects><door position=\"10; 20\" alpha=\"0.5\" shadow_offset=\"3; 4\"/>"
        "<rug/><ghost position=\"100; 100\"/><dot/><thin/><flat/></objects></s>"
        "<t><objects><lamp/></objects></t></sub_scenes></room></scenes></root>");
  registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  MakeWorld();
  // Belongs to the main scene, as no sub-scene is set on it. It is missing from the expected
  // layers, like the lamp of sub-scene t.
  Add(std::make_shared<ov::RenderableSceneObject>("back", 0));
  std::shared_ptr<ov::RenderableSceneObject> ghost;
  // The order of adding differs from the depths: ghost with 7 comes first and rug with 1 third. So
  // the order of the layers cannot come from the order in the scene.
  for (const auto& [name, sub, depth] :
       std::vector<std::tuple<std::string, std::string, int>>{{"ghost", "s", 7},
                                                              {"door", "s", 5},
                                                              {"rug", "s", 1},
                                                              {"dot", "s", 2},
                                                              {"thin", "s", 2},
                                                              {"flat", "s", 2},
                                                              {"lamp", "t", 0}}) {
    auto object = std::make_shared<ov::RenderableSceneObject>(name, depth);
    object->set_sub_scene(sub);
    Add(object);
    if (name == "ghost") ghost = object;
  }
  LoadResources();
  // The groups are built once all objects have their sub-scene, and s is shown after that. The
  // shown sub-scene decides both the content of the export and the file name.
  world->scene->sub_scene_groups().build();
  world->scene->sub_scene_groups().show_sub_scene("s");
  // A hidden object is still a layer, switched off.
  ghost->hide();

  Press(names::make_psd_from_scene);
  // While a sub-scene is shown, no file is written under the plain scene name.
  EXPECT_FALSE(fs::exists(File("psd_scenes/room.psd")));
  const std::string path = File("psd_scenes/room_s.psd");
  ASSERT_TRUE(fs::exists(path));

  // The child gets a small fixed environment, with its home in the private folder and no bytecode
  // files written, so settings of the user's account do not affect the run.
  test_support::ChildProcess child(
      "/usr/bin/python3", {"-c", kPsdReader, path},
      {"PATH=/usr/bin:/bin", "PYTHONDONTWRITEBYTECODE=1", "HOME=" + env.root()});
  ASSERT_TRUE(child.started());
  const test_support::ChildProcess::Outcome outcome = child.Wait();
  const std::string output = child.Output();
  ASSERT_TRUE(outcome.exited && outcome.exitCode == 0)
      << "Pillow could not read the file (tools/install-deps installs python3-pil):\n"
      << output;
  // The door's shadow starts at 10 + 3 and 20 + 4, and with a size of 6 by 4 ends at 19 and 28. An
  // alpha of 0.5 is 127.5 of 255 and is stored as 128. The shadow keeps 255: the door's alpha does
  // not carry over to it.
  EXPECT_EQ(output,
            "canvas PSD 1024 768 4\n"
            "rug 0 0 8 6 255 shown\n"
            "door_shadow 13 24 19 28 255 shown\n"
            "door 10 20 16 24 128 shown\n"
            "ghost 100 100 102 102 255 hidden\n");
}

// The single picture is one pixel in size and so gives no layer. The check is on the folder, which
// must not be made either.
TEST_F(SceneToolsTest, NoUsableLayerWritesNoFile) {
  WritePicture("dot", {1, 1});
  WriteLevel("<dot/>");
  MakeWorld();
  Add(std::make_shared<ov::RenderableSceneObject>("dot", 0));
  LoadResources();
  Press(names::make_psd_from_scene);
  EXPECT_FALSE(fs::exists(File("psd_scenes")));
}

// ---- make_scene_objects_name_html -----------------------------------------------------------

class ObjectNamesReportTool : public SceneToolsTest {
 protected:
  // The skin is created last, after both files are written and named. The cup's text decodes to
  // one with angle brackets and an ampersand, so the report has to escape it again.
  ObjectNamesReportTool() {
    Write("texts.xml",
          "<root><object_names><room cup=\"Cup &lt;b&gt; &amp; co\"/></object_names></root>");
    halvo::mobrin::set_skin_texts_file("texts.xml");
    Write("values.xml", "<root/>");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::create_skin(manager.get());
  }
  // Cuts the scene's folder off the sub-scene's path in the same way as the PSD test, then adds
  // the picture's name.
  void WriteSubPicture(const std::string& sub, const std::string& name, const Picture& picture) {
    const std::string folder = ov::scene_objects_folder(kScene, sub);
    WritePicture(folder.substr(ov::scene_objects_folder(kScene).size() + 1) + "/" + name, picture);
  }
};

// Mixes objects that belong in the report with near misses, and compares the whole page, so an
// extra row or an empty group would show.
TEST_F(ObjectNamesReportTool, GroupsPerSceneAndSubSceneWithPicturesAndKeys) {
  WritePicture("cup", {4, 2, 0xFF112233u});
  WritePicture("vase", {4, 2});
  // A colon is allowed in an XML name but makes this no plain file name. The object has the right
  // type and a picture, and still gets no row.
  WritePicture("p:q", {4, 2});
  WriteSubPicture("s", "key", {2, 2});
  WriteSubPicture("t", "box", {2, 2});
  WriteSubPicture("c:x", "coin", {2, 2});
  // Only cup and key get rows. The vase has no type, lost has no picture, and box has a type that
  // is one letter too long, so types are compared whole. Sub-scenes without rows get no table.
  Write("xml/levels/room.xml",
        "<root><scenes><room><objects><cup object_type=\"item_by_name\"/><vase/>"
        "<p:q object_type=\"item_by_name\"/></objects><sub_scenes>"
        "<s><objects><key object_type=\"item_by_name\"/><lost object_type=\"item_by_name\"/>"
        "</objects></s>"
        "<t><objects><box object_type=\"item_by_names\"/></objects></t>"
        "<c:x><objects><coin object_type=\"item_by_name\"/></objects></c:x>"
        "</sub_scenes></room></scenes></root>");
  // No scene objects node; and one that does not load.
  Write("xml/levels/hall.xml", "<root><scenes><hall/></scenes></root>");
  // A level file that cannot be parsed must not end the report: the room's rows are still
  // expected.
  Write("xml/levels/broken.xml", "<root><scenes>");
  MakeWorld();
  LoadResources();

  Press(names::make_scene_objects_name_html);
  const std::string html = ReadText(File("object_names/object_names.html"));
  const std::string header =
      "<TR>\n<TD> Object Image </TD><TD> Object Name </TD><TD> XML key </TD></TR>";
  // The key in sub-scene s has no text in the skin, so its path stands in the name column as well.
  // The cup's text appears escaped, and so shows in a browser as written.
  EXPECT_EQ(html,
            "<HTML><BODY BGCOLOR=EEEEFF>"
            "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n"
            "<TR> <TD colspan=\"3\"><b align=\"center\"> room: </b></TD></TR>" +
                header +
                "<TR>\n<TD><IMG SRC=\"images/room/cup.png\"></TD>"
                "<TD>Cup &lt;b&gt; &amp; co</TD><TD>root/object_names/room/@cup</TD></TR>"
                "</TABLE>"
                "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n"
                "<TR> <TD colspan=\"3\"><b align=\"center\"> room::s: </b></TD></TR>" +
                header +
                "<TR>\n<TD><IMG SRC=\"images/room/s/key.png\"></TD>"
                "<TD>root/object_names/room/s/@key</TD><TD>root/object_names/room/s/@key</TD>"
                "</TR></TABLE></BODY></HTML>");

  // The pictures, read back.
  const std::unique_ptr<ImageLib::Image> cup =
      ImageLib::GetImage(File("object_names/images/room/cup.png"));
  ASSERT_NE(cup, nullptr);
  EXPECT_EQ(cup->width, 4);
  // The picture's colour comes through the export unchanged, its full alpha included.
  EXPECT_EQ(cup->bits[0], 0xFF112233u);
  EXPECT_TRUE(fs::exists(File("object_names/images/room/s/key.png")));
  // Names that are no plain file names make no path at all.
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(File("object_names")))
    written.push_back(fs::relative(entry.path(), File("object_names")).string());
  // A directory walk has no fixed order, so the paths are sorted before they are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"images", "images/room", "images/room/cup.png",
                                               "images/room/s", "images/room/s/key.png",
                                               "object_names.html"}));
}

// The level has one object, and it is not an item_by_name. The images folder is made all the same,
// but the report file depends on there being rows.
TEST_F(ObjectNamesReportTool, NoRowsWritesNoReport) {
  WritePicture("vase", {4, 2});
  WriteLevel("<vase/>");
  MakeWorld();
  Press(names::make_scene_objects_name_html);
  EXPECT_TRUE(fs::is_directory(File("object_names/images")));
  EXPECT_FALSE(fs::exists(File("object_names/object_names.html")));
}

// ---- reread_layer_positions -----------------------------------------------------------------

class RereadTool : public SceneToolsTest {
 protected:
  // Sets up three objects that differ in what the level and the layer file say: a door with no
  // shadow offset yet, a lamp with one to be replaced, and a Vase whose name differs from the
  // file's in case.
  void MakeScene() {
    WritePicture("door", {6, 4});
    WritePicture("shadows/door_shadow", {6, 4});
    WritePicture("lamp", {4, 4});
    WritePicture("Vase", {4, 4});
    WriteLevel("<door/><lamp shadow_offset=\"9; 9\"/><Vase position=\"1; 2\"/>");
    // The file gives a shadow's own position, not an offset. The offset is the difference: (13,
    // 24) minus (10, 20) is (3, 4) for the door, and (6, 8) minus (5, 6) is (1, 2) for the lamp.
    Write(ov::scene_objects_folder(kScene) + "/layer_positions.xml",
          "<root><door position=\"10; 20\" dimensions=\"30; 40\" deep_level=\"3\""
          " alpha=\"0.456\"/><door_shadow position=\"13; 24\"/>"
          "<lamp position=\"5; 6\"/><lamp_shadow position=\"6; 8\"/>"
          "<vase position=\"7; 8\" alpha=\"0.1\"/></root>");
    MakeWorld();
    door = Add(std::make_shared<ov::RenderableSceneObject>("door", 0));
    Add(std::make_shared<ov::RenderableSceneObject>("lamp", 0));
    Add(std::make_shared<ov::RenderableSceneObject>("Vase", 0));
    LoadResources();
  }
  // Reads the values from the level's properties and not from the object, always in the order of
  // this key list. The expected vectors have to use the same order.
  static std::vector<std::string> Layout(const std::string& name) {
    std::vector<std::string> values;
    for (const char* key : {"position", "dimensions", "deep_level", "alpha", "shadow_offset"})
      values.push_back(LevelValue(ObjectKey(name), key));
    return values;
  }
  std::shared_ptr<ov::RenderableSceneObject> door;
};

TEST_F(RereadTool, YesAppliesTheLayerFileToTheObjectsFoundByName) {
  MakeScene();
  // Taken before the press, so the later comparison shows that the tool left this object alone.
  const std::vector<std::string> vase = Layout("Vase");
  platform::set_headless_message_box_answer(platform::win::IDYES);
  Press(names::reread_layer_positions);

  const auto boxes = platform::headless_message_boxes();
  // One press asks once for all objects, not once per object.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Перечитать параметры объектов из layer_positions.xml?");
  EXPECT_EQ(boxes[0].caption, "Confirm reread layer_positions.xml");
  EXPECT_EQ(boxes[0].type, platform::win::MB_YESNO);

  using Values = std::vector<std::string>;
  // The shadow offset is created on the door and set on the lamp.
  EXPECT_EQ(Layout("door"), (Values{"10; 20", "30; 40", "3", "0.46", "3; 4"}));
  // The lamp's entry has just a position, so its size, depth and alpha are not from the layer
  // file. The door's alpha above was 0.456 in the file and is written with two decimals as 0.46.
  EXPECT_EQ(Layout("lamp"), (Values{"5; 6", "50; 50", "0", "1.00", "1; 2"}));
  EXPECT_EQ(Layout("Vase"), vase) << "the file's names are lower case";
  // The object follows its properties.
  EXPECT_EQ(door->position(), (halvo::math::Point2<int>{10, 20}));
  auto renderable = std::dynamic_pointer_cast<ov::SceneObjectRenderable>(door->renderable());
  ASSERT_NE(renderable, nullptr);
  EXPECT_EQ(renderable->shadow_offset(), (halvo::math::Vector2<int>{3, 4}));
}

// Answers no twice, once with custom cursors on and once with them off. The tool has to restore
// the earlier state, and simply turning them on afterwards would fail the second round.
TEST_F(RereadTool, NoChangesNothingAndCustomCursorsComeBackAsTheyWere) {
  MakeScene();
  const std::vector<std::string> before[] = {Layout("door"), Layout("lamp"), Layout("Vase")};
  platform::set_headless_message_box_answer(platform::win::IDNO);
  for (bool cursors : {true, false}) {
    app->SetCustomCursorsEnabled(cursors);
    Press(names::reread_layer_positions);
    EXPECT_EQ(app->customCursorsEnabled, cursors);
  }
  // One box per round, so the unchanged layouts below come from the answer and not from a tool
  // that did not run.
  EXPECT_EQ(platform::headless_message_boxes().size(), 2u);
  EXPECT_EQ(Layout("door"), before[0]);
  EXPECT_EQ(Layout("lamp"), before[1]);
  EXPECT_EQ(Layout("Vase"), before[2]);
}

// Looks at the cursor setting from inside the box, since before and after the press it is the
// same.
TEST_F(RereadTool, TheSystemCursorShowsWhileTheBoxIsUp) {
  MakeScene();
  std::vector<bool> custom_during_box;
  // The presenter stands in for the box: it notes the setting at that moment and answers yes. It
  // refers to a local variable, and the fixture's destructor removes it.
  platform::set_message_box_presenter(
      [&](platform::Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
        custom_during_box.push_back(app->customCursorsEnabled);
        return platform::win::IDYES;
      });
  app->SetCustomCursorsEnabled(true);
  Press(names::reread_layer_positions);
  // A single false means the presenter was called once, with custom cursors switched off.
  EXPECT_EQ(custom_during_box, std::vector<bool>{false});
  EXPECT_TRUE(app->customCursorsEnabled);
  // The presenter's answer counts like one from a real box: the layer file was applied.
  EXPECT_EQ(LevelValue(ObjectKey("door"), "position"), "10; 20");
}

}  // namespace
