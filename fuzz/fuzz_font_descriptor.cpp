// Font descriptors on arbitrary bytes: the bytes are written as a descriptor
// file and loaded by a font data, whose host hands out a small image for any
// name but those containing "missing". Loading may fail with an error box,
// never crash, hang or grow without bound; afterwards the reader is outside
// any command and every define reads back whole, as the image font reads
// them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/fonts/DescParser.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"
#include "fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_font_descriptor";

class SmallImageHost : public Kovra::FontHost {
 public:
  ~SmallImageHost() = default;

  Kovra::SharedImageHandle GetSharedImage(const std::string& fileName, const std::string& variant,
                                          bool* isNew) override {
    if (isNew != nullptr) *isNew = false;
    if (fileName.find("missing") != std::string::npos) return Kovra::SharedImageHandle();
    std::unique_ptr<Kovra::SharedImageEntry>& entry = entries_[fileName + '\n' + variant];
    if (!entry) {
      entry = std::make_unique<Kovra::SharedImageEntry>();
      entry->image = new Kovra::MemoryImage(nullptr);
      entry->image->Create(64, 32);
      if (isNew != nullptr) *isNew = true;
    }
    return Kovra::SharedImageHandle(entry.get());
  }

  void ShowFatalErrorA(const std::string& text) override {
    // Message and command are each cut to fit the box's buffers.
    fuzz_support::Check(text.size() <= maxBoxText, kTarget, "an error box text is too long");
  }

  size_t maxBoxText = 0;

 private:
  std::map<std::string, std::unique_ptr<Kovra::SharedImageEntry>> entries_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_support::ScratchFolder(kTarget) + "font.txt";
  fuzz_support::WriteFile(kTarget, path, data, size);
  // The host outlives the font data, which holds handles on its images.
  SmallImageHost host;
  host.maxBoxText = std::string("Font Descriptor Error in " + path + "\r\n").size() + 255 +
                    std::string(" on Line -2147483648:\r\n\r\n").size() + 255;
  Kovra::FontData font;
  font.Load(&host, path);
  fuzz_support::Check(font.currentLine == 0 && font.currentCommand.empty(), kTarget,
                      "the reader was left inside a command");
  for (const auto& define : font.defines) Kovra::DescParserW::DataElementToString(define.second);
  return 0;
}
