// The binary property set file read from arbitrary bytes, into a manager
// that already holds a set with a holder bound to it.
//
// A damaged file drops every set (the holder is unbound) and is renamed to
// "<file>.bad", never deleted. A file that loads keeps the set order and the
// property order consistent (no order entry without its property), and what
// was loaded, saved, loaded again and saved again gives the same bytes both
// times.
//
// The seed corpus is what property_set_seeds() below writes; the property
// tests check that the files match and rewrite them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/properties_set_file_test --gtest_filter='FuzzSeeds.*'
// A longer run, with a folder of your own (WORK below):
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_property_sets -max_total_time=60 WORK fuzz/corpus/fuzz_property_sets
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyHolder.h"
#include "halvo/properties/PropertyManager.h"

namespace fuzz_property_sets {

// A set file put together from its fields: the stream header ("halvo::io::
// Stream" and the flags word 2), the reserved word, the set count, then per
// set its name, pair count and pairs. Numbers are little-endian int32; a
// string is its int32 length and its bytes.
class SetFileBytes {
 public:
  SetFileBytes& header() {
    bytes_ += "halvo::io::Stream";
    return i32(2);
  }
  SetFileBytes& i32(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((bits >> shift) & 0xFF);
    return *this;
  }
  SetFileBytes& str(const std::string& text) {
    i32(static_cast<int32_t>(text.size()));
    bytes_ += text;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Sound files using every feature of the format.
std::vector<std::pair<std::string, std::string>> property_set_seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  // Several sets in name order, pairs with empty values, Cyrillic text
  // ("Кнопка" in windows-1251) and the text forms of the values.
  seeds.emplace_back("several_sets", SetFileBytes()
                                         .header()
                                         .i32(0)
                                         .i32(3)
                                         .str("root/gui/hint")
                                         .i32(3)
                                         .str("pos")
                                         .str("120; 45")
                                         .str("color")
                                         .str("255; 255; 255; 255")
                                         .str("style")
                                         .str("root/styles/big")
                                         .str("root/gui/menu")
                                         .i32(2)
                                         .str("caption")
                                         .str("\xCA\xED\xEE\xEF\xEA\xE0")
                                         .str("empty")
                                         .str("")
                                         .str("root/styles/big")
                                         .i32(2)
                                         .str("font")
                                         .str("FONT_MAIN")
                                         .str("speed")
                                         .str("1.5")
                                         .bytes());
  // What a save writes for transient properties and sets: the pairs that are
  // not transient, and a transient set with no pairs.
  seeds.emplace_back("transient_free_pairs", SetFileBytes()
                                                 .header()
                                                 .i32(0)
                                                 .i32(2)
                                                 .str("a")
                                                 .i32(2)
                                                 .str("kept")
                                                 .str("1")
                                                 .str("also_kept")
                                                 .str("true")
                                                 .str("b")
                                                 .i32(0)
                                                 .bytes());
  // Empty sets, one with an empty name, and no sets at all.
  seeds.emplace_back(
      "empty_sets",
      SetFileBytes().header().i32(0).i32(3).str("").i32(0).str("x").i32(0).str("y").i32(0).bytes());
  seeds.emplace_back("no_sets", SetFileBytes().header().i32(0).i32(0).bytes());
  // A string length of -1 reads as an empty string (name and value here).
  seeds.emplace_back("length_minus_one", SetFileBytes()
                                             .header()
                                             .i32(0)
                                             .i32(1)
                                             .str("s")
                                             .i32(2)
                                             .i32(-1)
                                             .str("v")
                                             .str("n")
                                             .i32(-1)
                                             .bytes());
  // A negative count reads nothing.
  seeds.emplace_back("negative_counts",
                     SetFileBytes().header().i32(0).i32(1).str("s").i32(-3).bytes());
  // A repeated set name replaces the set; a repeated property name replaces
  // the property in place.
  seeds.emplace_back("repeated_names", SetFileBytes()
                                           .header()
                                           .i32(0)
                                           .i32(2)
                                           .str("pre")
                                           .i32(3)
                                           .str("x")
                                           .str("1")
                                           .str("y")
                                           .str("2")
                                           .str("x")
                                           .str("3")
                                           .str("pre")
                                           .i32(1)
                                           .str("z")
                                           .str("4")
                                           .bytes());
  return seeds;
}

using Sets = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// The sets and their pairs in order; checks that the property order and
// the name map agree.
Sets contents(const halvo::properties::PropertyManager& manager, const char* target) {
  Sets sets;
  for (const auto& [name, set] : manager.properties_map()) {
    fuzz_support::Check(set->manager() == &manager && set->name() == name, target,
                        "a set does not know its manager or name");
    auto& pairs = sets.emplace_back(name, decltype(sets)::value_type::second_type()).second;
    for (const halvo::properties::Property* property : set->property_list()) {
      fuzz_support::Check(set->find_own(property->name()) == property, target,
                          "the property order holds a property the set does not");
      fuzz_support::Check(property->owner() == set.get(), target, "a property lost its owner");
      pairs.emplace_back(property->name(), property->value());
    }
  }
  return sets;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fuzz_property_sets

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using halvo::properties::PropertyHolder;
  using halvo::properties::PropertyManager;
  constexpr const char* kTarget = "fuzz_property_sets";
  auto check = [](bool condition, const char* what) {
    fuzz_support::Check(condition, kTarget, what);
  };
  static const bool silenced = [] {
    // Every damaged file is reported; the reports are not wanted here.
    halvo::set_log_limit(7, -2147483647);
    return true;
  }();
  (void)silenced;

  namespace fs = std::filesystem;
  const std::string folder = fuzz_support::ScratchFolder(kTarget);
  const std::string path = folder + "sets.bin";
  std::error_code ec;
  fs::remove(path + ".bad", ec);
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteFile(kTarget, path, data, size);

  PropertyManager manager;
  PropertyHolder holder(&manager, "pre");
  holder.get_string("kept", "1");
  manager.set_modified(false);
  manager.load(path);
  check(!manager.is_modified(), "loading changed the modified flag");

  if (!fs::exists(path)) {
    check(fuzz_property_sets::read_file(path + ".bad") == input,
          "a damaged file was not kept as .bad");
    check(manager.properties_map().empty(), "a damaged file left sets behind");
    check(holder.properties() == nullptr && holder.get_int("kept", 7) == 7,
          "a dropped set left its holder bound");
    return 0;
  }
  check(!fs::exists(path + ".bad"), "a sound file was renamed");
  check(fuzz_property_sets::read_file(path) == input, "loading changed the file");
  check(holder.properties() == nullptr || holder.properties() == manager.find_properties("pre"),
        "the holder is bound to a set the manager let go");
  const auto loaded = fuzz_property_sets::contents(manager, kTarget);

  const std::string first = folder + "first.bin";
  const std::string second = folder + "second.bin";
  manager.save(first);
  PropertyManager again;
  again.load_file(first);
  check(fs::exists(first), "a saved file does not load");
  check(fuzz_property_sets::contents(again, kTarget) == loaded, "a save changed the sets");
  again.save(second);
  check(fuzz_property_sets::read_file(first) == fuzz_property_sets::read_file(second),
        "a second round changes the file");
  return 0;
}
