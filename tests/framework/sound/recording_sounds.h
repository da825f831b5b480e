#pragma once
// The real sound manager (on whatever mixer the test set up), noting the
// names it is asked to load (every play of a sound file loads it first) and
// the names of the sounds it hands out instances of: a play of a sound loaded
// before (a resource table's) loads nothing, yet is noted in `played`.
//
// Resource threads (a scene preparer's, a menu's loader) load sounds while
// the main thread plays them: every note is taken under the lock, and the
// test reads copies.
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
    {
      std::lock_guard<std::mutex> guard(lock_);
      asked_.push_back(name);
    }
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
      played_.push_back(name == names_.end() ? "<id " + std::to_string(id) + ">" : name->second);
    }
    return instance;
  }

  // What was noted so far, in order.
  std::vector<std::string> asked() const {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
  }
  std::vector<std::string> played() const {
    std::lock_guard<std::mutex> guard(lock_);
    return played_;
  }
  // Forgets the loads and plays noted so far (the names of ids stay).
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    asked_.clear();
    played_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> asked_;
  std::vector<std::string> played_;
  std::map<int, std::string> names_;
};

}  // namespace sound_test
