#pragma once
// The real sound manager (on whatever mixer the test set up), noting the
// names it is asked to load (every play of a sound file loads it first) and
// the names of the sounds it hands out instances of: a play of a sound loaded
// before (a resource table's) loads nothing, yet is noted in `played`.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/sound/SoundManager.h"

namespace sound_test {

class RecordingSounds : public Kovra::DSoundManager {
 public:
  using DSoundManager::DSoundManager;
  int LoadSound(const std::string& name) override {
    asked.push_back(name);
    return DSoundManager::LoadSound(name);
  }
  bool LoadSound(int id, const std::string& name) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      names_[id] = name;
    }
    return DSoundManager::LoadSound(id, name);
  }
  Kovra::SoundInstance* GetSoundInstance(int id) override {
    Kovra::SoundInstance* instance = DSoundManager::GetSoundInstance(id);
    if (instance != nullptr) {
      std::lock_guard<std::mutex> guard(lock_);
      const auto name = names_.find(id);
      played.push_back(name == names_.end() ? "<id " + std::to_string(id) + ">" : name->second);
    }
    return instance;
  }
  // Read once the loads have ended (resource threads write `asked` too).
  std::vector<std::string> asked;
  std::vector<std::string> played;

 private:
  std::mutex lock_;
  std::map<int, std::string> names_;
};

}  // namespace sound_test
