#pragma once
// The real sound manager (on whatever mixer the test set up), noting the
// names it is asked to load: every play of a sound file loads it first.
#include <string>
#include <vector>

#include "framework/sound/SoundManager.h"

namespace sound_test {

class RecordingSounds : public Kovra::DSoundManager {
 public:
  using DSoundManager::DSoundManager;
  using DSoundManager::LoadSound;
  int LoadSound(const std::string& name) override {
    asked.push_back(name);
    return DSoundManager::LoadSound(name);
  }
  std::vector<std::string> asked;
};

}  // namespace sound_test
