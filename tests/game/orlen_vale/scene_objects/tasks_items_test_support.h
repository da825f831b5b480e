#pragma once
// What the tests of the items to find, the marks, the groups and the
// completion condition share: a scene "room" whose whole level (objects,
// quotas, stored actions) a test writes, script actions dispatched as the
// script runner does, records read and written through the object stream,
// the debug switches loaded from a configuration file, and a recorder of
// the custom actions by record name.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin/Config.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/stream.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "scene_objects_test_support.h"
#include "support/RecordBytes.h"
#include "support/TempDir.h"

namespace tasks_items_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using halvo::mobrin_game::NamedProperties;
using Bytes = test_support::RecordBytes;

using scene_object_records::Read;
using scene_object_records::Written;

class TasksFixture : public scene_objects_test::SceneObjectsFixture {
 protected:
  TasksFixture() { platform::clear_headless_message_boxes(); }
  ~TasksFixture() override {
    platform::clear_headless_message_boxes();
    // Read-only switches keep what they loaded: load them over the empty
    // configuration so that later tests see the defaults.
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::app_config()->load_values();
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::user_config()->clear();
  }

  // The level of "room": `scene_xml` goes inside root/scenes/room (objects,
  // collect_in_groups, stored_actions). The reader takes double quotes only.
  void WriteScene(std::string scene_xml) {
    for (char& c : scene_xml)
      if (c == '\'') c = '"';
    Write("xml/levels/room.xml", "<root><scenes><room>" + scene_xml + "</room></scenes></root>");
    registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  }

  // The debug switches "design_mode" and "collect_whole_group".
  void LoadDebug(bool design, bool whole) {
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::user_config()->clear();
    config_dir.write("config/app.cfg.xml", std::string("<config><debug design_mode=\"") +
                                               (design ? "1" : "0") + "\" collect_whole_group=\"" +
                                               (whole ? "1" : "0") + "\"/></config>\n");
    halvo::mobrin::ConfigFilePaths paths;
    paths.application = config_dir.file("config/app.cfg.xml");
    paths.user = config_dir.file("product/config/app_user.cfg.xml");
    paths.fallback_user = config_dir.file("config/app_user.cfg.xml");
    ASSERT_TRUE(halvo::mobrin::load_config_files(paths));
    ASSERT_EQ(ov::is_design_mode(), design);
    ASSERT_EQ(ov::is_collect_whole_group(), whole);
  }

  // The world with its resources loaded; then every custom action and the
  // named actions are noted ("custom_action <record name>", "<name> <object>").
  void Start(std::initializer_list<const char*> names = {}) {
    MakeWorld();
    LoadResources();
    world->actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                               [this](const logic::BaseAction& action) {
                                 if (const auto* record = action.find_parameter<NamedProperties>())
                                   notes.push_back("custom_action " + record->name());
                               });
    for (const char* name : names)
      world->actions().subscribe(halvo::mobrin_game::ActionName(name),
                                 [this, name](const logic::BaseAction& action) {
                                   std::string note = name;
                                   if (const auto* text = action.find_parameter<std::string>())
                                     note += " " + *text;
                                   notes.push_back(note);
                                 });
  }

  // A script action record as the runner dispatches it.
  void Script(const std::string& type, std::vector<std::pair<std::string, std::string>> values) {
    NamedProperties record(type);
    for (const auto& [key, value] : values) record.set(key, value);
    world->actions().dispatch(logic::BaseAction::make(
        halvo::mobrin_game::ActionName("custom_action"), std::move(record)));
  }

  // An action carrying the object as the scene's shared pointer.
  void Announce(const char* name, const std::shared_ptr<logic::BaseSceneObject>& object) {
    world->actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::ActionName(name), object));
  }

  size_t Count(const std::string& note) const {
    return static_cast<size_t>(std::count(notes.begin(), notes.end(), note));
  }

  test_support::TempDir config_dir;
  std::vector<std::string> notes;
};

}  // namespace tasks_items_test
