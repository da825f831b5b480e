// The seed corpus of fuzz/fuzz_hint_records.cpp: cameras in the mode with
// all five references, found, bare, with empty references and with a
// reference of the wrong class; the mode's input handler; the tutorial's
// profile record and a foreign object in its place. Also what the reader
// does with the damaged ones. Rewrite the corpus with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_hints_test
//   --gtest_filter='HintRecordsFuzzSeeds*'
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/stream_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/users/BaseProfileObject.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"
#include "support/FuzzCorpus.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

enum Mode : char { body = 0, camera_reference = 1, input_handler = 2, profile = 3 };

// A camera's body written field by field, header first; `inventory` goes
// where the inventory's reference belongs, so a test can put another class
// there.
template <class Foreign>
std::string Body(bool entered, bool found, const std::shared_ptr<Foreign>& inventory) {
  halvo_test::Written written;
  const ov::MaterialSceneObject material("cam", 1);
  written.out << int32_t{0};
  material.write(written.out);
  written.out << entered << found << inventory << std::make_shared<ov::OrlenValeSceneInputHandler>()
              << std::shared_ptr<ov::CameraInputHandler>()
              << std::shared_ptr<ov::NecessaryObjectsByNameSceneObject>()
              << std::shared_ptr<ov::NecessaryObjectsByTypeSceneObject>();
  return written.bytes();
}

// A camera that went through the mode's set-up: it holds all five.
std::shared_ptr<ov::CameraSceneObject> CameraInMode(bool found) {
  auto camera = std::make_shared<ov::CameraSceneObject>("cam", 1);
  halvo_test::Written written;
  written.out << int32_t{0};
  ov::MaterialSceneObject("cam", 1).write(written.out);
  written.out << true << found << std::make_shared<ov::InventoryGameObject>()
              << std::make_shared<ov::OrlenValeSceneInputHandler>()
              << std::make_shared<ov::CameraInputHandler>()
              << std::make_shared<ov::NecessaryObjectsByNameSceneObject>()
              << std::make_shared<ov::NecessaryObjectsByTypeSceneObject>();
  halvo_test::Reading reading(written.bytes());
  camera->read(reading.in);
  EXPECT_TRUE(reading.in.good());
  return camera;
}

template <class T>
std::string Reference(Mode mode, const std::shared_ptr<T>& object) {
  halvo_test::Written written;
  written.out << object;
  return std::string(1, mode) + written.bytes();
}

test_support::Seeds seeds() {
  const auto tutorial = std::make_shared<ov::TutorialProfileObject>();
  return {
      {"camera_in_mode", Reference(camera_reference, CameraInMode(false))},
      {"camera_found", Reference(camera_reference, CameraInMode(true))},
      {"camera_bare",
       Reference(camera_reference, std::make_shared<ov::CameraSceneObject>("cam", 1))},
      {"camera_body_in_mode",
       std::string(1, body) + Body(true, false, std::make_shared<ov::InventoryGameObject>())},
      {"camera_body_empty_references",
       std::string(1, body) + Body(true, true, std::shared_ptr<ov::InventoryGameObject>())},
      {"camera_body_wrong_class",
       std::string(1, body) + Body(true, false, std::make_shared<ov::CameraInputHandler>())},
      {"camera_input_handler",
       Reference(input_handler, std::make_shared<ov::CameraInputHandler>())},
      {"tutorial", Reference(profile, std::shared_ptr<logic::BaseProfileObject>(tutorial))},
      {"tutorial_wrong_class", Reference(profile, std::make_shared<ov::CameraInputHandler>())},
  };
}

TEST(HintRecordsFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_HINT_RECORDS_CORPUS, seeds(), 4096);
}

TEST(HintRecordsFuzzSeeds, AForeignReferenceFailsTheReadAnEmptyOneReadsAsNothing) {
  for (const auto& [name, bytes] : seeds()) {
    if (bytes[0] != body) continue;
    SCOPED_TRACE(name);
    halvo_test::Reading reading(bytes.substr(1), true, 0);
    ov::CameraSceneObject camera;
    camera.read(reading.in);
    if (name == "camera_body_wrong_class") {
      // A clear failure of the stream, not an object of the wrong class.
      EXPECT_FALSE(reading.in.good());
      EXPECT_EQ(camera.inventory(), nullptr);
    } else {
      ASSERT_TRUE(reading.in.good());
      EXPECT_TRUE(reading.at_end());
      EXPECT_EQ(camera.inventory() != nullptr, name == "camera_body_in_mode");
      EXPECT_NE(camera.scene_input_handler(), nullptr);
    }
  }
  // A profile of another class: the stream fails.
  for (const auto& [name, bytes] : seeds()) {
    if (name != "tutorial_wrong_class" && name != "tutorial") continue;
    SCOPED_TRACE(name);
    halvo_test::Reading reading(bytes.substr(1), true, 0);
    std::shared_ptr<logic::BaseProfileObject> read;
    reading.in >> read;
    EXPECT_EQ(reading.in.good(), name == "tutorial");
    EXPECT_EQ(read != nullptr, name == "tutorial");
  }
}

}  // namespace
