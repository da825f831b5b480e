/*
 * Serves image requests from memory so that font code runs without files on disk. A size
 * registered with AddImage is turned into a real MemoryImage on the first request for that path,
 * and later requests get the same entry back. Requests and error texts pile up in public vectors,
 * which tests read afterwards.
 */
#pragma once
// A font host for tests: it hands out images of known sizes by resolved
// path, counts what it is asked ("file|variant"), and records every error
// box.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/fonts/FontHost.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"

namespace font_test {

class TestHost : public Kovra::FontHost {
 public:
  ~TestHost() = default;

  void AddImage(const std::string& path, int width, int height) { sizes_[path] = {width, height}; }

  // The variant goes into the log but not into the lookup, so two variants of one path share one
  // entry. An unregistered path gives an empty handle and caches nothing; registering it later
  // still works.
  Kovra::SharedImageHandle GetSharedImage(const std::string& fileName, const std::string& variant,
                                          bool* isNew) override {
    requests.push_back(fileName + "|" + variant);
    bool created = false;
    auto found = entries_.find(fileName);
    if (found == entries_.end()) {
      const auto size = sizes_.find(fileName);
      if (size == sizes_.end()) {
        if (isNew != nullptr) *isNew = false;
        return Kovra::SharedImageHandle();
      }
      auto entry = std::make_unique<Kovra::SharedImageEntry>();
      auto* image = new Kovra::MemoryImage(nullptr);
      // Two colours, so that a palette form can be made.
      std::vector<uint32_t> pixels(static_cast<size_t>(size->second.first) * size->second.second,
                                   0xFF000000u);
      // A size with a zero side gives no pixels, hence the check.
      if (!pixels.empty()) pixels[0] = 0xFFFFFFFFu;
      image->SetBits(pixels.data(), size->second.first, size->second.second, true);
      entry->image = image;
      found = entries_.emplace(fileName, std::move(entry)).first;
      created = true;
    }
    if (isNew != nullptr) *isNew = created;
    return Kovra::SharedImageHandle(found->second.get());
  }

  void ShowFatalErrorA(const std::string& text) override { boxes.push_back(text); }

  // Null until the path has been requested with success; AddImage alone makes no entry.
  Kovra::SharedImageEntry* Entry(const std::string& path) {
    const auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : found->second.get();
  }

  std::vector<std::string> requests;
  std::vector<std::string> boxes;

 private:
  std::map<std::string, std::pair<int, int>> sizes_;
  std::map<std::string, std::unique_ptr<Kovra::SharedImageEntry>> entries_;
};

}  // namespace font_test
