// Resource manifests on arbitrary bytes, read by a resource manager whose
// host loads nothing (reading a manifest loads nothing anyway; the host only
// says whether 3D drawing is on, which the first byte chooses). Every input
// must end without crashing, with the result and the error agreeing, every
// record well formed and in its group, and the counts matching the maps,
// also after a second reading of the same bytes into the same manager.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_resource_manifest -max_len=65536 -timeout=10 WORK
//       fuzz/corpus/fuzz_resource_manifest
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/display/DDImage.h"
#include "framework/resources/ResourceHost.h"
#include "framework/resources/ResourceManager.h"
#include "fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_resource_manifest";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

class NothingLoads final : public Kovra::ResourceHost {
 public:
  Kovra::SharedImageHandle GetSharedImage(const std::string&, const std::string&,
                                          bool* isNew) override {
    if (isNew != nullptr) *isNew = false;
    return Kovra::SharedImageHandle();
  }
  std::unique_ptr<Kovra::DDImage> LoadImageFile(const std::string&, bool) override {
    return nullptr;
  }
  bool Is3DActive() override { return threeD; }
  Kovra::SoundManager* GetSoundManager() override { return nullptr; }
  Kovra::FontHost* GetFontHost() override { return nullptr; }

  bool threeD = false;
};

void CheckRecords(const Kovra::ResourceManager& manager) {
  size_t listed = 0;
  for (const auto& [group, list] : manager.groupMap) {
    for (const Kovra::ResourceManager::BaseRes* res : list) {
      Check(res->group == group, "a record listed in another group than its own");
      const Kovra::ResourceManager::ResMap& map =
          res->type == Kovra::ResType_Image   ? manager.imageMap
          : res->type == Kovra::ResType_Sound ? manager.soundMap
                                              : manager.fontMap;
      const auto found = map.find(res->id);
      Check(found != map.end() && found->second.get() == res, "a listed record not in its map");
      ++listed;
    }
  }
  const size_t records = manager.imageMap.size() + manager.soundMap.size() + manager.fontMap.size();
  Check(listed == records, "records and group lists disagree");
  Check(manager.GetNumResources("") == static_cast<int>(records), "the count of all records");
  for (const auto& [id, res] : manager.imageMap) {
    const auto& image = static_cast<const Kovra::ResourceManager::ImageRes&>(*res);
    Check(!image.path.empty() && image.id == id, "an image record without path or id");
    Check(image.animInfo.numCels >= 1 && image.animInfo.totalAnimTime >= 0,
          "an animation out of range");
  }
  for (const auto& [id, res] : manager.fontMap) {
    const auto& font = static_cast<const Kovra::ResourceManager::FontRes&>(*res);
    Check(font.font == nullptr, "a font loaded while reading");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_support::ScratchFolder(kTarget) + "resources.xml";
  fuzz_support::WriteFile(kTarget, path, data, size);
  NothingLoads host;
  host.threeD = size > 0 && (data[0] & 1) != 0;

  Kovra::ResourceManager manager(&host);
  const bool read = manager.ParseResourcesFile(path);
  Check(read != manager.HadError(), "the result and the error disagree");
  // Errors while reading carry the file's name at least.
  Check(read || !manager.GetErrorText().empty(), "a failure without a text");
  Check(manager.xmlParser == nullptr, "the reader outlives the manifest");
  CheckRecords(manager);

  // Read again into the same manager: the defaults carry over and the ids
  // clash; whatever happens, the records must stay consistent.
  manager.StartLoadResources("");
  const bool again = manager.ParseResourcesFile(path);
  Check(again != manager.HadError(), "the result and the error disagree on a second reading");
  CheckRecords(manager);
  return 0;
}
