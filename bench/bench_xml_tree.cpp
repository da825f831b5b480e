// Loading a layout property file of about 2 MB into the engine's XML tree,
// against expat building the same tree (shared nodes, windows-1251 names,
// wide values in a name-ordered set, the last text run of each element with
// its whitespace folded as our reader folds it). Both read the same
// windows-1251 file from disk (the page cache after the first pass); expat is
// handed the code page's table. Goal: the tree within 2 x of expat.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "halvo/mobrin/xml/Xml.h"
#include "platform/text.h"
#include "tests/support/ExpatCp1251.h"

namespace {

using halvo::mobrin::xml::Document;
using halvo::mobrin::xml::Node;
using halvo::mobrin::xml::NodePtr;

constexpr size_t kDocumentBytes = 2u << 20;

// A layout file as the property managers save it: screens holding controls,
// one attribute per line, values in the text forms of the properties, some
// Cyrillic captions and a few texts.
std::string MakeLayout() {
  std::mt19937 rng(11);
  std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n<properties>";
  int screen = 0;
  while (doc.size() < kDocumentBytes) {
    doc += "\r\n  <screen_" + std::to_string(screen++) + "\r\n    visible=\"true\"\r\n  >";
    for (int i = 0; i < 40; ++i) {
      const unsigned n = rng() % 1000;
      doc += "\r\n    <control_" + std::to_string(i) + "\r\n";
      doc += "      color=\"255; " + std::to_string(n % 256) + "; 0; 255\"\r\n";
      doc += "      pos=\"" + std::to_string(n) + "; " + std::to_string(n / 2) + "\"\r\n";
      doc += "      size=\"120; 32\"\r\n";
      // "Кнопка" in windows-1251.
      doc += "      text=\"\xCA\xED\xEE\xEF\xEA\xE0 " + std::to_string(n) + "\"\r\n";
      doc += "      visible=\"" + std::string(n % 3 ? "true" : "false") + "\"\r\n";
      if (n % 4 == 0) {
        doc +=
            "    >\r\n      <font\r\n        name=\"FONT_MAIN\"\r\n        size=\"14\"\r\n"
            "      />\r\n      Press &quot;here&quot; &amp; go\r\n    </control_" +
            std::to_string(i) + ">";
      } else {
        doc += "    />";
      }
    }
    doc += "\r\n  </screen_" + std::to_string(screen - 1) + ">";
  }
  doc += "\r\n</properties>";
  return doc;
}

const bench_common::TempFile& Layout() {
  static const bench_common::TempFile file("bench-xml-tree", "properties.xml", MakeLayout());
  return file;
}

size_t CountNodes(const std::vector<NodePtr>& nodes) {
  size_t n = 0;
  for (const NodePtr& node : nodes) n += 1 + CountNodes(node->children);
  return n;
}

void BM_TreeLoad(benchmark::State& state) {
  const bench_common::TempFile& file = Layout();
  size_t nodes = 0;
  for (auto _ : state) {
    Document doc;
    if (!doc.load(file.path())) state.SkipWithError("load failed");
    state.PauseTiming();
    nodes = CountNodes(doc.top_nodes());
    state.ResumeTiming();
    // The tree is released inside the timing, as expat's is.
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["nodes"] = static_cast<double>(nodes);
}

// ---- expat building the same tree ------------------------------------------------------

bool IsFoldedSpace(wchar_t c) { return c == L' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0; }

struct ExpatTree {
  std::vector<NodePtr> roots;
  std::vector<Node*> open;
  std::wstring text;  // the current run of character data

  // A run ends at every tag; like our reader, a run of whitespace becomes
  // one space and whitespace at the ends is dropped, and the last run wins.
  void end_run() {
    if (open.empty() || text.empty()) {
      text.clear();
      return;
    }
    std::wstring folded;
    bool space = false;
    for (wchar_t c : text) {
      if (IsFoldedSpace(c)) {
        space = !folded.empty();
      } else {
        if (space) folded += L' ';
        space = false;
        folded += c;
      }
    }
    if (!folded.empty()) open.back()->text = std::move(folded);
    text.clear();
  }
};

void XMLCALL TreeStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  ExpatTree& t = *static_cast<ExpatTree*>(data);
  t.end_run();
  auto node = std::make_shared<Node>();
  node->name = platform::utf8_to_cp1251(name);
  for (int i = 0; attributes[i]; i += 2)
    node->attributes.emplace(platform::utf8_to_cp1251(attributes[i]),
                             platform::utf8_to_utf16(attributes[i + 1]));
  Node* raw = node.get();
  if (t.open.empty())
    t.roots.push_back(std::move(node));
  else
    t.open.back()->children.push_back(std::move(node));
  t.open.push_back(raw);
}

void XMLCALL TreeEnd(void* data, const XML_Char*) {
  ExpatTree& t = *static_cast<ExpatTree*>(data);
  t.end_run();
  t.open.pop_back();
}

void XMLCALL TreeText(void* data, const XML_Char* text, int length) {
  ExpatTree& t = *static_cast<ExpatTree*>(data);
  t.text += platform::utf8_to_utf16(std::string_view(text, static_cast<size_t>(length)));
}

bool ExpatLoad(const std::string& path, ExpatTree& tree) {
  XML_Parser parser = expat_cp1251::make_parser();
  XML_SetUserData(parser, &tree);
  XML_SetElementHandler(parser, TreeStart, TreeEnd);
  XML_SetCharacterDataHandler(parser, TreeText);
  const bool ok = expat_cp1251::parse_file(parser, path);
  XML_ParserFree(parser);
  return ok;
}

void BM_ExpatTree(benchmark::State& state) {
  const bench_common::TempFile& file = Layout();
  size_t nodes = 0;
  for (auto _ : state) {
    ExpatTree tree;
    if (!ExpatLoad(file.path(), tree)) state.SkipWithError("expat failed");
    state.PauseTiming();
    nodes = CountNodes(tree.roots);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["nodes"] = static_cast<double>(nodes);
}

BENCHMARK(BM_TreeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatTree)->Unit(benchmark::kMillisecond);

class TreeReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    const double ratio =
        bench_common::Ratio(bench_common::Rate("BM_ExpatTree"), bench_common::Rate("BM_TreeLoad"));
    if (ratio > 0)
      std::printf(
          "\nXML tree load takes %.2f x the time of expat building the same tree "
          "(goal: at most 2)\n",
          ratio);
  }
};

}  // namespace

int main(int argc, char** argv) {
  TreeReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
