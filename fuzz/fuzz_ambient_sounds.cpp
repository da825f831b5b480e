// The scene's ambient player driven by arbitrary operations over a table of
// generated sounds, and the sound groups' save record read from arbitrary
// bytes. The first input byte picks which: even bytes run operations, odd
// ones read a record.
//
// Operations (two bytes each: what, then its argument): add a sound of the
// table (or a missing name), remove an id, set a volume (NaN and values far
// outside 0..1 among them), fade everything out, update and mix, clear. Ids
// are never given twice, and once the player is cleared or gone the mixer
// holds no voice: no handle is leaked.
//
// A record read fails cleanly or reads values that write back and read
// again to the same bytes.
//
// The seed corpus is what the ambient test writes; that test checks the
// files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_saves_test --gtest_filter='AmbientFuzzSeeds.*'

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "fuzz/fuzz_sound_support.h"
#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/stream.h"
#include "platform/fs.h"
#include "platform/sound_device.h"

namespace {

namespace ov = halvo::orlen_vale;
constexpr const char* kTarget = "fuzz_ambient_sounds";
constexpr const char* kScene = "fuzz";

// Mono 22.05 kHz WAV bytes of constant samples.
std::string wav(int samples) {
  const uint32_t data = static_cast<uint32_t>(samples) * 2;
  std::string bytes = "RIFF";
  auto u32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&bytes](uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  u32(36 + data);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  bytes += "data";
  u32(data);
  for (int i = 0; i < samples; ++i) u16(8000);
  return bytes;
}

// The table "sounds/s0" (a few milliseconds) .. "sounds/s2" (two seconds),
// built and loaded once, with the application whose sound manager plays it.
const ov::SceneResourcesObject& table() {
  static const ov::SceneResourcesObject* made = [] {
    fuzz_support::SoundManagerFor(kTarget);
    static Kovra::KovraAppBase app;
    app.soundManager = &fuzz_support::SoundManagerFor(kTarget);
    const std::string folder = ov::scene_objects_folder(kScene) + "/sounds";
    for (size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
      platform::fs::create_directory(folder.substr(0, slash));
    platform::fs::create_directory(folder);
    const int lengths[] = {100, 4410, 44100};
    for (int i = 0; i < 3; ++i) {
      const std::string path = folder + "/s" + std::to_string(i) + ".wav";
      const std::string bytes = wav(lengths[i]);
      fuzz_support::WriteFile(kTarget, path, bytes.data(), bytes.size());
    }
    auto* resources = new ov::SceneResourcesObject();
    resources->build(kScene);
    resources->load_all();
    fuzz_support::Check(resources->sound_id("sounds/s2") != halvo::mobrin::invalid_sound_id,
                        kTarget, "the generated sounds do not load");
    return resources;
  }();
  return *made;
}

void mix(int ms) {
  std::vector<int16_t> out(static_cast<size_t>(44100 * ms / 1000 + 1) * 2);
  platform::render_frames(out.data(), static_cast<int>(out.size() / 2));
}

void run_operations(const uint8_t* data, size_t size) {
  const ov::SceneResourcesObject& resources = table();
  static const char* const names[] = {"sounds/s0", "sounds/s1", "sounds/s2", "sounds/none"};
  auto ambients = std::make_unique<ov::AmbientSoundsManager>();
  int last_id = -1;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t argument = data[i + 1];
    switch (data[i] % 6) {
      case 0: {
        const int id = ambients->add(names[argument % 4], resources);
        if (id != -1) {
          fuzz_support::Check(id > last_id, kTarget, "an id was given twice");
          last_id = id;
        }
        break;
      }
      case 1:
        ambients->remove(static_cast<int>(argument % 16) - 1);
        break;
      case 2: {
        float volume = (static_cast<float>(argument) - 64.0f) / 100.0f;
        if (argument == 255) volume = std::numeric_limits<float>::quiet_NaN();
        if (argument == 254) volume = std::numeric_limits<float>::infinity();
        ambients->set_volume(static_cast<int>(argument % 8), volume);
        break;
      }
      case 3:
        ambients->fade_out_all(static_cast<double>(argument) / 200.0);
        break;
      case 4:
        ambients->update(0.01);
        mix(argument % 50);
        break;
      default:
        ambients->clear();
        fuzz_support::Check(ambients->empty(), kTarget, "clear left an ambient");
        fuzz_support::Check(platform::playing_voices() == 0, kTarget, "a voice outlives clear");
        break;
    }
  }
  ambients.reset();
  fuzz_support::Check(platform::playing_voices() == 0, kTarget, "a voice outlives the player");
  halvo::mobrin::release_non_playing();
}

bool read_record(const std::string& bytes, ov::SoundsSceneObject& object) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  try {
    object.read(in);
  } catch (const halvo::Exception&) {
    return false;
  }
  return in.good();
}

std::string write_record(const ov::SoundsSceneObject& object) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  object.write(out);
  return buffer.str();
}

void read_records(const std::string& bytes) {
  ov::SoundsSceneObject object;
  if (!read_record(bytes, object)) {
    fuzz_support::Check(object.groups().empty(), kTarget, "a failed read kept groups");
    return;
  }
  for (const auto& [name, group] : object.groups()) {
    fuzz_support::Check(group->volume >= 0.0f && group->volume <= 1.0f, kTarget,
                        "a volume outside 0..1");
    for (const auto& [sound, element] : group->elements)
      fuzz_support::Check(!std::isnan(element->countdown), kTarget, "a NaN countdown");
  }
  const std::string first = write_record(object);
  ov::SoundsSceneObject again;
  fuzz_support::Check(read_record(first, again), kTarget, "what was written does not read");
  fuzz_support::Check(write_record(again) == first, kTarget, "writing back is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  // The sound table is built from the folders beside the program: each input
  // runs in a private folder of its own.
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  if (size < 1) return 0;
  if (data[0] % 2 == 0)
    run_operations(data + 1, size - 1);
  else
    read_records(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
