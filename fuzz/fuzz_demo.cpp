// Demo files on arbitrary bytes: the header reader, the stream decoder and a
// playback of whatever the stream holds, through every operation that reads
// from a demo. Nothing may crash, hang or allocate beyond the input; a file
// that reads must write back to the same header and stream; and a playback
// must end within a bounded number of steps.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_demo -max_len=4096 -timeout=10 WORK fuzz/corpus/fuzz_demo
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Buffer.h"
#include "framework/demo/DemoFile.h"
#include "framework/demo/DemoStream.h"
#include "fuzz/fuzz_support.h"
#include "platform/window.h"

namespace {

constexpr const char* kTarget = "fuzz_demo";
constexpr const char* kProduct = "Product";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

std::vector<uint8_t> BytesOf(const Kovra::Buffer& b) {
  return b.GetData() ? std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetDataLength())
                     : std::vector<uint8_t>{};
}

// The game's side: inside each update it calls the reader of every command
// due now, as code that reads settings, files or data in an update does.
class FuzzApp : public Kovra::KovraAppBase {
 public:
  explicit FuzzApp(size_t inputSize) : inputSize_(inputSize) {}

  // A damaged stream ends the playback with a fatal error: not shown here.
  void ShowFatalErrorA(const std::string&) override {}

  void UpdateOnce() override {
    KovraAppBase::UpdateOnce();
    for (int i = 0; i < 64; ++i) {
      if (demoNeedHeader && DemoPlaybackExhausted()) return;
      if (!ReadDemoCommandHeader() || demoShortCommand) return;
      if (!CallReader(demoCommand)) return;
    }
  }

 private:
  bool CallReader(int command) {
    uint8_t small[8];
    uint32_t length = sizeof small;
    uint32_t type = 0;
    Kovra::Buffer out;
    std::string text;
    switch (command) {
      case Kovra::demo::kRegistryRead:
        // A read that finds nothing leaves the length as it was.
        if (RegistryRead("Value", &type, small, &length, kRegistryCurrentUser))
          Check(length <= inputSize_, "a registry length beyond the input");
        return true;
      case Kovra::demo::kRegistryWrite:
        RegistryWriteInteger("Value", 1);
        return true;
      case Kovra::demo::kFileRead:
        LoadFileThroughDemo("file", out);
        Check(out.GetDataLength() <= inputSize_, "file bytes beyond the input");
        return true;
      case Kovra::demo::kDataBlock:
        PassStringThroughDemo(text);
        Check(text.size() <= inputSize_, "a string beyond the input");
        return true;
      default:
        return false;  // the player's command: it comes before the next update
    }
  }

  size_t inputSize_;
};

// Plays the stream the way the loop does. Every pass carries out a command
// or runs an update, and a gap is at most 15 updates, so the bound is
// generous.
void Play(const Kovra::Buffer& stream, size_t inputSize) {
  FuzzApp app(inputSize);
  app.registryKey = "Halvo77\\Fuzz";
  app.demoBuffer = stream;
  app.demoBuffer.ResetRead();
  app.playingDemo = true;
  const int maxPasses = static_cast<int>(inputSize) * 16 + 64;
  int passes = 0;
  for (; passes < maxPasses && !app.isShutDown; ++passes) {
    app.ProcessDemoInput();
    if (app.isShutDown) break;
    if (!app.UpdateApp() && (app.DemoPlaybackExhausted() || app.demoLoadingDone)) break;
  }
  Check(passes < maxPasses, "the playback did not end");
  Check(app.demoMouseX >= -(1 << 30) && app.demoMouseX <= (1 << 30), "a runaway position");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool headless = [] {
    platform::set_backend(platform::Backend::Headless);
    return true;
  }();
  (void)headless;

  Kovra::demo::FileHeader header;
  Kovra::Buffer stream;
  const Kovra::demo::ReadStatus status =
      Kovra::demo::ParseFile(data, size, kProduct, &header, &stream);
  if (status == Kovra::demo::ReadStatus::Ok) {
    Check(stream.GetDataLength() >= 1 && stream.GetDataLength() <= size, "stream size");
    Check(header.markers.size() <= size, "more markers than bytes");
    // What was read writes back to a file that reads the same.
    const std::vector<uint8_t> again = Kovra::demo::BuildFile(header, stream);
    Kovra::demo::FileHeader reread;
    Kovra::Buffer restream;
    Check(Kovra::demo::ParseFile(again.data(), again.size(), kProduct, &reread, &restream) ==
              Kovra::demo::ReadStatus::Ok,
          "a rewritten file does not read");
    Check(reread.seed == header.seed && reread.length == header.length &&
              reread.markers.size() == header.markers.size() &&
              BytesOf(restream) == BytesOf(stream),
          "a rewritten file reads otherwise");
  } else {
    Check(status != Kovra::demo::ReadStatus::NotFound, "not found from memory");
    // The bytes as a bare stream still decode and play.
    stream.Clear();
    stream.SetData(data, size);
  }

  const std::vector<Kovra::demo::Command> commands = Kovra::demo::DecodeStream(stream);
  // Every command takes at least 10 bits.
  Check(commands.size() * 10 <= stream.GetDataLength() * 8 + 10, "more commands than bits");
  for (const Kovra::demo::Command& c : commands) Check(c.bytes.size() <= size, "payload size");

  Play(stream, size);
  return 0;
}
