// The skin's values file on arbitrary bytes: the file is read, then every
// typed getter reads every element the seeds name (and the names the seeds
// use), first from the file and then from the property the first read added.
// Bad texts must give the documented zero values or defaults; only the
// float and int getters may fail (without a default, or over a property text
// that is no number), and only with the documented runtime error. Two reads of the same value must
// agree.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_skin_values -max_len=65536 -timeout=10 WORK
//   fuzz/corpus/fuzz_skin_values
#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "framework/base/Color.h"
#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"

namespace {

using fuzz_support::ScratchFolder;
using halvo::mobrin::Skin;
constexpr const char* kTarget = "fuzz_skin_values";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

void WriteFile(const std::string& path, const std::string& bytes) {
  fuzz_support::WriteFile(kTarget, path, bytes.data(), bytes.size());
}

const char* const kPaths[] = {"root/a", "root/a/b", "root/gui/button", "/root", "root"};
const char* const kNames[] = {"v", "flag", "speed", "count", "title", "path", "psi", "id"};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A float or int read may fail, with the one message.
template <class Read>
void ReadNumber(const std::string& path, const std::string& name, Read read) {
  try {
    read();
  } catch (const std::runtime_error& failure) {
    Check(std::string(failure.what()) == "Attempt to read incorrect value of parameter '" + name +
                                             "' on a path '" + path + "'",
          "a number failed with another message");
  }
}

void ReadEverything(Skin& skin) {
  for (const char* path : kPaths) {
    const halvo::math::Point2<int> position = skin.position(path);
    Check(position == skin.position(path), "position changed on the second read");
    const halvo::math::Dimensions2<int> dimensions = skin.dimensions(path);
    Check(dimensions == skin.dimensions(path), "dimensions changed on the second read");
    const halvo::math::Vector2<int> offset = skin.offset(path);
    Check(offset == skin.offset(path), "offset changed on the second read");
    const Kovra::Color colour = skin.color(path);
    Check(colour == skin.color(path), "colour changed on the second read");
    Check(StartsWith(skin.path(path), halvo::mobrin::data_folder()), "path left the data folder");
    try {
      skin.path_font(path);  // no resources here: a non-empty id fails
    } catch (const std::runtime_error& failure) {
      Check(StartsWith(failure.what(), "Font resource not found: "), "a font failed otherwise");
    }
    for (const char* name : kNames) {
      const bool flag = skin.bool_value(path, name, false);
      Check(flag == skin.bool_value(path, name, true), "a stored bool changed");
      // The bool read stored its text: a property that is no number fails
      // even with a default.
      ReadNumber(path, name, [&] { skin.float_value(path, name, 0.5f); });
      ReadNumber(path, name, [&] { skin.int_value(path, name, 7); });
      ReadNumber(path, name, [&] { skin.float_value(path, name); });
      ReadNumber(path, name, [&] { skin.int_value(path, name); });
      const std::string text = skin.string_value(path, name, "d");
      Check(text == skin.string_value(path, name, "other"), "a stored string changed");
      std::string out;
      if (skin.try_string_value(path, name, out)) Check(out == text, "try_string_value differs");
      Check(skin.value_exist(path, name), "a value read is not there");
      skin.attribute(path, name, "");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string input = ScratchFolder(kTarget) + "values.xml";
  WriteFile(input, std::string(reinterpret_cast<const char*>(data), size));

  // Fresh managers each run, so the first read comes from the file.
  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager(halvo::mobrin::common_property_manager_id,
                       ScratchFolder(kTarget) + "none_common.xml");
  registry.add_manager(halvo::mobrin::lang_property_manager_id,
                       ScratchFolder(kTarget) + "none_lang.xml");
  {
    Skin skin(nullptr, input, "en", "", false);
    ReadEverything(skin);
    // The common skin pulls every value over into its own manager and must
    // read the same.
    Skin common(nullptr, input, "en", "", true);
    for (const char* path : kPaths)
      Check(common.position(path) == skin.position(path), "the common skin reads otherwise");
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
