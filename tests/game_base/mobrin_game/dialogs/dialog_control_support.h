#pragma once
// What the manager and control tests share: dialog descriptions written as
// a layout file and loaded as the property manager "dialogs", a dispatcher
// that records the actions it runs, an action loader that makes one action
// per listed name, a sound player that plays real (silent) sounds on the
// headless mixer and records what it was asked, mouse events, and the
// factories that let the test resources and dispatcher travel in saves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog_test_support.h"
#include "engine/mobrin/gui/control_test_support.h"
#include "framework/sound/SoundManager.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/stream.h"
#include "platform/fake_window.h"
#include "platform/sound_device.h"
#include "support/SoundFiles.h"

namespace dialog_test {

namespace gui = halvo::mobrin_game::gui;
using halvo::mobrin_game::NamedProperties;

inline constexpr const char* kDialogs = "dialogs";

// Runs the page actions: each becomes "<label>:<action>" in `executed`.
class RecordingDispatcher : public gui::DialogPageActionDispatcher {
 public:
  RecordingDispatcher() = default;
  explicit RecordingDispatcher(std::string label) : label(std::move(label)) {}
  void write(halvo::io::OStream& stream) const override { stream << int32_t{0} << label; }
  void read(halvo::io::IStream& stream) override {
    int32_t version = 0;
    stream >> version >> label;
  }
  void execute(const std::vector<NamedProperties>& actions) override {
    for (const NamedProperties& action : actions) {
      executed.push_back(label + ":" + action.name());
      if (on_execute) on_execute(action);
    }
  }

  std::string label;
  std::vector<std::string> executed;
  std::function<void(const NamedProperties&)> on_execute;
};

struct DialogFactories {
  halvo::mobrin_game::logic::ObjectFactory<TestDialogResources> resources{
      "class dialog_test::TestDialogResources"};
  halvo::mobrin_game::logic::ObjectFactory<RecordingDispatcher> dispatcher{
      "class dialog_test::RecordingDispatcher"};
};
inline DialogFactories dialog_factories;

// One action per listed name, carrying the set path it was read below.
inline void load_actions(const std::string& text, const std::string& path, const std::string&,
                         std::vector<NamedProperties>& out) {
  out.clear();
  for (const std::string& name : gui::split_list(text)) {
    NamedProperties action(name);
    action.set("path", path);
    out.push_back(std::move(action));
  }
}

class DialogFixture : public control_test::SkinFixture {
 protected:
  DialogFixture() {
    platform::set_manual_output(true);
    sounds = new Kovra::DSoundManager(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
    // A second of sound: it plays until the test ends (nothing mixes).
    test_support::WavLayout layout;
    layout.channels = 1;
    const std::vector<uint8_t> wav =
        test_support::MakeWav(test_support::Pcm16Bytes(std::vector<int16_t>(44100, 8000)), layout);
    Write("sounds/tone.wav", std::string(wav.begin(), wav.end()));
    resources = std::make_shared<TestDialogResources>();
    dispatcher = std::make_shared<RecordingDispatcher>("d");
  }
  ~DialogFixture() override {
    halvo::mobrin::detail::release_all_sounds_for_tests();
    // The manager uses the window, which goes before the application.
    app->soundManager = nullptr;
    delete sounds;
  }

  // The description: the layout file of the manager "dialogs".
  void WriteLayout(const std::string& xml) {
    Write("xml/dialogs.xml", xml);
    registry->add_manager(kDialogs, env.root() + "/xml/dialogs.xml");
  }

  // Plays the tone for real whatever the name; a name starting with "bad"
  // plays nothing.
  gui::DialogSoundPlayer SoundPlayer() {
    return [this](const std::string& name) -> int32_t {
      played.push_back(name);
      if (name.compare(0, 3, "bad") == 0) return 0;
      const int handle = halvo::mobrin::play_sound("sounds/tone", false, false);
      handles[name] = handle;
      return handle;
    };
  }

  std::shared_ptr<gui::DialogControl> MakeControl(const std::string& path, int32_t start_page = 0,
                                                  bool design_mode = false) {
    auto control =
        std::make_shared<gui::DialogControl>(resources, dispatcher, path, kDialogs, load_actions,
                                             SoundPlayer(), design_mode, start_page);
    control->set_on_finished([this] { ++finished; });
    return control;
  }

  // A left (select) or right (context) press at the point.
  static halvo::mobrin::EventHandled Click(gui::DialogControl& control, bool right, int x = 1,
                                           int y = 1) {
    halvo::mobrin::Input input;
    input.set_position({x, y});
    if (right) {
      halvo::mobrin::ContextPressEvent event(input);
      return control.handle_event(event);
    }
    halvo::mobrin::SelectPressEvent event(input);
    return control.handle_event(event);
  }

  // The names of the spots of each page of the control, by page path.
  static std::vector<std::string> PagePaths(const gui::DialogControl& control) {
    std::vector<std::string> paths;
    for (const auto& page : control.pages()) paths.push_back(page->path());
    return paths;
  }

  platform::FakeWindow window{platform::WindowConfig{}};
  Kovra::DSoundManager* sounds = nullptr;  // owned by the application
  std::shared_ptr<TestDialogResources> resources;
  std::shared_ptr<RecordingDispatcher> dispatcher;
  std::vector<std::string> played;
  std::map<std::string, int> handles;
  int finished = 0;
};

}  // namespace dialog_test
