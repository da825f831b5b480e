#pragma once
// A music layer that plays nothing but remembers: every call as a line of
// text, which songs are loaded and which are playing; a test ends a song by
// clearing its playing flag.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/sound/MusicInterface.h"

namespace main_menu_test {

class FakeMusic : public Kovra::MusicInterface {
 public:
  bool LoadMusic(int id, const std::string& path) override {
    Log("load " + std::to_string(id) + " " + path);
    loaded[id] = path;
    return true;
  }
  void PlayMusic(int id, int offset, bool noLoop) override {
    Log("play " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(noLoop));
    playing.insert(id);
  }
  void StopMusic(int id) override {
    Log("stop " + std::to_string(id));
    playing.erase(id);
  }
  bool IsPlaying(int id) override { return playing.count(id) != 0; }
  void FadeIn(int id, int offset, double speed, bool noLoop) override {
    Log("fade in " + std::to_string(id) + " " + std::to_string(offset) + " " +
        std::to_string(speed) + " " + std::to_string(noLoop));
    playing.insert(id);
  }
  void FadeOut(int id, bool stopWhenFaded, double speed) override {
    Log("fade out " + std::to_string(id) + " " + std::to_string(stopWhenFaded) + " " +
        std::to_string(speed));
  }

  // The calls logged since the last Take, and forgets them.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }

  std::vector<std::string> calls;
  std::map<int, std::string> loaded;
  std::set<int> playing;

 private:
  void Log(const std::string& call) { calls.push_back(call); }
};

}  // namespace main_menu_test
