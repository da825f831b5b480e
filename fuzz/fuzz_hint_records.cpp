// The records of the find-the-camera mode and of the tutorial from arbitrary
// bytes. The first input byte picks what the stream holds (its value modulo
// 4) and the stream's exceptions (13, 5, 0 by the value divided by 4, modulo
// 3); the rest is an object stream with its header:
//   0  a camera's record read in place (as its scene reads its body);
//   1  a camera as a shared reference (as a saved game holds it);
//   2  the camera mode's input handler as a shared reference;
//   3  a player's profile object (the tutorial) as a shared reference.
// A camera read is put into a running scene: it is activated, updated,
// pressed on through its own input handler and updated again.
//
// A read may end in the core library's failure, nothing else; a reference
// naming an object of another class is such a failure. What a camera writes
// back reads again and gives the same bytes. Once found and updated, the
// camera has left its scene and holds none of the objects it took.
//
// The seed corpus is what the camera's seed test writes; that test checks
// the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_hints_test
//   --gtest_filter='HintRecordsFuzzSeeds*'
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/mobrin_game/users/BaseProfileObject.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/stream.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

constexpr const char* kTarget = "fuzz_hint_records";

std::string scratch_file(const char* name, const char* text) {
  const std::string path = fuzz_support::ScratchFolder(kTarget) + name;
  fuzz_support::WriteFile(kTarget, path, text, std::char_traits<char>::length(text));
  return path;
}

struct World {
  World() {
    game->add_object(scene);
    game->set_current_scene(scene);
    session.set_game(game);
  }
  ~World() { session.remove_game(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  logic::BaseGameSession session;
  std::shared_ptr<ov::OrlenValeGame> game = std::make_shared<ov::OrlenValeGame>();
  std::shared_ptr<ov::OrlenValeScene> scene = std::make_shared<ov::OrlenValeScene>("room");
};

std::string written(const ov::CameraSceneObject& camera) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  camera.write(out);
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

void check_write_back(const ov::CameraSceneObject& camera) {
  const std::string first = written(camera);
  std::stringbuf buffer(first, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.read_header();
  ov::CameraSceneObject again;
  again.read(in);
  fuzz_support::Check(in.good(), kTarget, "what was written does not read");
  fuzz_support::Check(written(again) == first, kTarget, "writing back is not stable");
}

bool in_scene(const logic::BaseScene& scene, const logic::BaseSceneObject* object) {
  return scene.find_object(object) != nullptr;
}

void run_camera(const std::shared_ptr<ov::CameraSceneObject>& camera) {
  check_write_back(*camera);
  World world;
  world.game->add_object(std::make_shared<ov::InventoryGameObject>());
  world.scene->add_object(std::make_shared<ov::NecessaryObjectsByNameSceneObject>());
  world.scene->add_object(camera);
  for (int i = 0; i < 3; ++i) world.game->update(0.01f);
  if (const auto handler = camera->camera_input_handler()) {
    handler->set_cursor_position(camera->position());
    handler->select_press();
  }
  camera->find_camera_mode_click_material_object(camera);
  for (int i = 0; i < 2; ++i) world.game->update(0.01f);
  fuzz_support::Check(!in_scene(*world.scene, camera.get()), kTarget,
                      "a found camera stayed in its scene");
  fuzz_support::Check(!camera->inventory() && !camera->scene_input_handler() &&
                          !camera->camera_input_handler() && !camera->tasks_by_name() &&
                          !camera->tasks_by_type(),
                      kTarget, "a found camera kept what it took");
}

void run(halvo::io::IStream& in, int mode) {
  if (mode == 0) {
    auto camera = std::make_shared<ov::CameraSceneObject>();
    camera->read(in);
    if (in.good()) run_camera(camera);
  } else if (mode == 1) {
    std::shared_ptr<ov::CameraSceneObject> camera;
    in >> camera;
    if (in.good() && camera) run_camera(camera);
  } else if (mode == 2) {
    std::shared_ptr<ov::CameraInputHandler> handler;
    in >> handler;
    if (!in.good() || !handler) return;
    World world;
    world.scene->add_object(handler);
    handler->set_cursor_position({5, 5});
    handler->select_press();
    world.game->update(0.01f);
  } else {
    std::shared_ptr<logic::BaseProfileObject> profile;
    in >> profile;
    if (!in.good() || !profile) return;
    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    halvo::io::OStream out(&buffer);
    out.write_header();
    out << profile;
    fuzz_support::Check(out.good(), kTarget, "writing a profile object failed");
    std::stringbuf back_buffer(buffer.str(), std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream back(&back_buffer);
    back.read_header();
    std::shared_ptr<logic::BaseProfileObject> again;
    back >> again;
    fuzz_support::Check(back.good() && again, kTarget, "a written profile object does not read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  if (size < 1) return 0;
  static constexpr int32_t masks[] = {13, 5, 0};
  const int mode = data[0] % 4;
  const int32_t exceptions = masks[(data[0] / 4) % 3];

  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager("room", scratch_file("room.xml",
                                            "<root><scenes><room><objects><cam "
                                            "miss_clicks_to_hint=\"0\"><take_actions "
                                            "actions=\"set_mark\"/></cam></objects></room>"
                                            "</scenes></root>"));
  registry.add_manager(halvo::mobrin::common_property_manager_id,
                       scratch_file("properties.xml", "<root/>"));
  registry.add_manager(halvo::mobrin::lang_property_manager_id,
                       scratch_file("properties_en.xml", "<root/>"));

  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(exceptions);
  try {
    in.read_header();
    if (in.good()) run(in, mode);
  } catch (const halvo::Exception&) {
    fuzz_support::Check(exceptions != 0, kTarget, "a failure was raised with exceptions off");
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
