// The saved records of the scene objects read from arbitrary bytes through
// their class factories. The first input byte picks the class (its value
// modulo the number of classes) and the stream's exceptions (13, 5, 0 by
// the value divided by that number, modulo 3); the rest is the record.
//
// A read may end in the core library's failure, nothing else; it never
// crashes, leaks or hangs. What was read writes back, and reading that and
// writing it again gives the same bytes.
//
// The seed corpus is what the scene objects' records test writes; that test
// checks the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_scene_objects_test
//   --gtest_filter='SceneObjectRecords.Fuzz*'

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/Exception.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ClickNotifyMaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/stream.h"

namespace {

constexpr const char* kTarget = "fuzz_scene_object_records";

constexpr const char* kClasses[] = {"class halvo::orlen_vale::OVSceneObject",
                                    "class halvo::orlen_vale::RenderableSceneObject",
                                    "class halvo::orlen_vale::MaterialSceneObject",
                                    "class halvo::orlen_vale::TakeableSceneObject",
                                    "class halvo::orlen_vale::ClickNotifyMaterialSceneObject",
                                    "class halvo::orlen_vale::InventoryItemSceneObject",
                                    "class halvo::orlen_vale::GlobalInventoryItemSceneObject",
                                    "class halvo::orlen_vale::SceneResourcesObject",
                                    "class halvo::orlen_vale::BaseMiniGameSceneObject",
                                    "class halvo::orlen_vale::NecessaryObjectsByTypeSceneObject"};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

// One object of each class, so that the linker keeps the files whose
// static factories register the names.
bool link_classes() {
  namespace ov = halvo::orlen_vale;
  ov::OVSceneObject base;
  ov::RenderableSceneObject renderable;
  ov::MaterialSceneObject material;
  ov::TakeableSceneObject takeable;
  ov::ClickNotifyMaterialSceneObject click_notify;
  ov::InventoryItemSceneObject item;
  ov::GlobalInventoryItemSceneObject global_item;
  ov::SceneResourcesObject resources;
  ov::BaseMiniGameSceneObject mini_game;
  ov::NecessaryObjectsByTypeSceneObject by_type_task;
  ov::ItemByTypeSceneObject by_type_item;
  return true;
}

std::unique_ptr<halvo::io::Object> make(const char* name) {
  static const bool linked = link_classes();
  (void)linked;
  halvo::AbstractFactory* factory = halvo::find_factory(name);
  fuzz_support::Check(factory != nullptr, kTarget, "a class is not registered");
  return std::unique_ptr<halvo::io::Object>(static_cast<halvo::io::Object*>(factory->create_obj()));
}

// False when the stream failed (with or without a throw).
bool read_record(const std::string& bytes, int32_t exceptions, halvo::io::Object& object) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(exceptions);
  try {
    object.read(in);
  } catch (const halvo::Exception&) {
    fuzz_support::Check(exceptions != 0, kTarget, "a failure was raised with exceptions off");
    return false;
  }
  return in.good();
}

std::string write_record(const halvo::io::Object& object) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  object.write(out);
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  if (size < 1) return 0;
  static constexpr int32_t masks[] = {13, 5, 0};
  const char* name = kClasses[data[0] % kClassCount];
  const int32_t exceptions = masks[(data[0] / kClassCount) % 3];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto object = make(name);
  if (!read_record(bytes, exceptions, *object)) return 0;
  const std::string first = write_record(*object);
  auto again = make(name);
  fuzz_support::Check(read_record(first, exceptions, *again), kTarget,
                      "what was written does not read");
  fuzz_support::Check(write_record(*again) == first, kTarget, "writing back is not stable");
  return 0;
}
