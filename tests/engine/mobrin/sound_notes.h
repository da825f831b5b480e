#pragma once
// While it lives, the sounds the application is asked to load (every play
// of a sound file loads it first, and a resource table loads its sounds)
// are noted in `sounds->asked()`, on the silent mixer; the application owns
// the manager, so one fixture makes one.
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/sound/recording_sounds.h"
#include "halvo/mobrin/Sound.h"
#include "platform/fake_window.h"
#include "platform/sound_device.h"

namespace sound_test {

struct SoundNotes {
  SoundNotes(Kovra::KovraAppBase& app, const std::string& cache_folder) {
    platform::set_manual_output(true);
    sounds = new RecordingSounds(&window, false);
    sounds->SetCacheFolder(cache_folder);
    app.soundManager = sounds;
  }
  ~SoundNotes() { halvo::mobrin::detail::release_all_sounds_for_tests(); }
  SoundNotes(const SoundNotes&) = delete;
  SoundNotes& operator=(const SoundNotes&) = delete;

  // The names asked for below the folder ("data/objects/room"), relative to
  // it and with "/" between their parts ("sounds/door"), in asking order.
  std::vector<std::string> asked_in(const std::string& folder) const {
    std::vector<std::string> out;
    for (std::string name : sounds->asked()) {
      for (char& c : name)
        if (c == '\\') c = '/';
      if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
          name[folder.size()] == '/')
        out.push_back(name.substr(folder.size() + 1));
    }
    return out;
  }

  platform::FakeWindow window{platform::WindowConfig{}};
  RecordingSounds* sounds = nullptr;
};

}  // namespace sound_test
