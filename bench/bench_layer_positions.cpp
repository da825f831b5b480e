// Loading a scene folder's layer_positions.xml of 2,000 items (with their
// shadow layers and containers) against expat reading the same file into
// the same records, and against expat parsing it alone. Both read the file
// from disk (the page cache after the first pass).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "bench_common.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "platform/text.h"
#include "tests/support/ExpatCp1251.h"

namespace {

using bench_common::AddComparison;
using halvo::mobrin_game::LayerPositions;

// Counts base items only: with the 1,000 shadow elements the file holds 3,000 entries under the
// root, and both record-building cases must come back to 2,000 after folding.
constexpr int kItems = 2000;

// Every other item has a shadow layer and every fifth a container, as a
// scene's picture layers are exported; names in mixed case.
std::string MakeFile() {
  std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n";
  for (int i = 0; i < kItems; ++i) {
    const std::string n = std::to_string(i);
    // Positions wrap at 1024 and 768: item 1030 sits at "6; 262".
    const std::string position = std::to_string(i % 1024) + "; " + std::to_string(i % 768);
    text += "  <Item_" + n + " position=\"" + position + "\" layer=\"" + std::to_string(i % 7) +
            "\" dimensions=\"64; 48\"";
    if (i % 5 == 0) {
      text += ">\n    <container items=\"coin_" + n + "; ring_" + n + "; key_" + n +
              "\"/>\n  </Item_" + n + ">\n";
    } else {
      text += "/>\n";
    }
    // The shadow lies 6 right of and 9 below its item, added after the wrap, so each one folds to
    // the offset "6; 9". Item 10 at "10; 10" gets a shadow at "16; 19".
    if (i % 2 == 0) {
      text += "  <Item_" + n + "_shadow position=\"" + std::to_string(i % 1024 + 6) + "; " +
              std::to_string(i % 768 + 9) + "\" layer=\"0\"/>\n";
    }
  }
  return text + "</root>\n";
}

const bench_common::TempFile& File() {
  // Built on the first call and shared by the cases, which call this before their timed loops, so
  // generating and writing the file is not measured.
  static const bench_common::TempFile file("bench-layer-positions", "layer_positions.xml",
                                           MakeFile());
  return file;
}

void BM_LayerPositionsLoad(benchmark::State& state) {
  const bench_common::TempFile& file = File();
  // The loader takes the scene folder, while the expat cases open the file itself.
  const std::string folder = std::filesystem::path(file.path()).parent_path().string();
  size_t items = 0;
  for (auto _ : state) {
    LayerPositions positions;
    if (!positions.load(folder)) state.SkipWithError("load failed");
    // Copied out because the positions die with each pass; the count is checked once, after
    // timing.
    items = positions.items().size();
  }
  if (items != static_cast<size_t>(kItems)) state.SkipWithError("items are missing");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  // One item here is a whole load of the file, not one of its 2,000 entries.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// What the loader keeps, built from expat's callbacks: lower-cased item
// names with their attributes and container items, shadows folded.
using Records = std::map<std::string, std::map<std::string, std::string>>;

struct ExpatRecords {
  Records* records = nullptr;  // null: parse only
  int depth = 0;
  // Points into a node of records; std::map nodes stay put when others are inserted, so it holds
  // while later elements arrive.
  std::map<std::string, std::string>* item = nullptr;
};

// Changes ASCII letters only; other cp1251 bytes pass through as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void XMLCALL RecordStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  ExpatRecords& r = *static_cast<ExpatRecords*>(data);
  // Counted before the parse-only return, so that it stays balanced with RecordEnd. The root is
  // depth 1, items are 2 and their containers 3.
  ++r.depth;
  if (r.records == nullptr) return;
  if (r.depth == 2) {
    auto& item = (*r.records)[Lower(platform::utf8_to_cp1251(name))];
    // A repeated name, even one differing only in case, replaces the earlier record instead of
    // merging with it.
    item.clear();
    // Expat passes names and values alternately, ending with a null, hence the step of two.
    for (int i = 0; attributes[i]; i += 2)
      item[platform::utf8_to_cp1251(attributes[i])] = platform::utf8_to_cp1251(attributes[i + 1]);
    r.item = &item;
  } else if (r.depth == 3 && r.item != nullptr && std::string_view(name) == "container") {
    // Of the container only its items list is kept, filed among the item's own attributes.
    for (int i = 0; attributes[i]; i += 2)
      if (std::string_view(attributes[i]) == "items")
        (*r.item)["container_items"] = platform::utf8_to_cp1251(attributes[i + 1]);
  }
}

void XMLCALL RecordEnd(void* data, const XML_Char*) { --static_cast<ExpatRecords*>(data)->depth; }

// Folds as the loader does, reading "x; y" with the C library.
void FoldShadows(Records& records) {
  constexpr std::string_view ending = "_shadow";
  for (auto it = records.begin(); it != records.end();) {
    const std::string& name = it->first;
    // The length test comes first: on a shorter name the unsigned subtraction would wrap and
    // compare would throw.
    if (name.size() < ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
      ++it;
      continue;
    }
    // "item_10_shadow" has 14 characters; dropping 7 leaves "item_10", the key of its base.
    const auto base = records.find(name.substr(0, name.size() - ending.size()));
    int sx = 0, sy = 0, bx = 0, by = 0;
    // The count calls keep operator[] from inserting empty positions, and both numbers must be
    // read from each side before an offset is stored.
    if (base != records.end() && it->second.count("position") && base->second.count("position") &&
        std::sscanf(it->second["position"].c_str(), "%d; %d", &sx, &sy) == 2 &&
        std::sscanf(base->second["position"].c_str(), "%d; %d", &bx, &by) == 2)
      base->second["shadow_offset"] = std::to_string(sx - bx) + "; " + std::to_string(sy - by);
    // The shadow goes even when no offset could be made. Erasing ends the life of name but leaves
    // base and the other nodes valid.
    it = records.erase(it);
  }
}

bool ExpatRead(const std::string& path, Records* records) {
  ExpatRecords state;
  state.records = records;
  XML_Parser parser = expat_cp1251::make_parser();
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, RecordStart, RecordEnd);
  const bool ok = expat_cp1251::parse_file(parser, path);
  XML_ParserFree(parser);
  // Folding waits for the whole file, so a shadow may come before its base. After a failed parse
  // the records stay unfolded.
  if (ok && records != nullptr) FoldShadows(*records);
  return ok;
}

void BM_ExpatLayerRecords(benchmark::State& state) {
  const bench_common::TempFile& file = File();
  size_t items = 0;
  for (auto _ : state) {
    // Built and destroyed inside the timed loop, as the loader's positions are in its own case.
    Records records;
    if (!ExpatRead(file.path(), &records)) state.SkipWithError("expat failed");
    items = records.size();
  }
  if (items != static_cast<size_t>(kItems)) state.SkipWithError("items are missing");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// With null records the callbacks still run but only count depth, so this measures expat without
// conversions or maps.
void BM_ExpatLayerParse(benchmark::State& state) {
  const bench_common::TempFile& file = File();
  for (auto _ : state)
    if (!ExpatRead(file.path(), nullptr)) state.SkipWithError("expat failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_LayerPositionsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatLayerRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatLayerParse)->Unit(benchmark::kMillisecond);

const AddComparison kRecords{{"BM_LayerPositionsLoad", "BM_ExpatLayerRecords",
                              "loading a 2,000-item layer_positions.xml against expat reading it "
                              "into the same records",
                              3.0}};
// A looser goal than the one above, since this reference builds no records.
const AddComparison kParse{{"BM_LayerPositionsLoad", "BM_ExpatLayerParse",
                            "loading it against expat parsing it alone", 5.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
