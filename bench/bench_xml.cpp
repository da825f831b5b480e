// Reading a large XML file: Kovra::XMLParser against expat on the same file.
// Both read the file from disk (the page cache after the first pass). expat
// is run twice: counting elements only (its raw speed), and building what
// our reader delivers for each element (wide names and texts, an ordered
// attribute map, the path), which is the fair comparison.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "framework/xml/XMLParser.h"
#include "platform/text.h"

namespace {

constexpr size_t kDocumentBytes = 32u << 20;

// A resource-manifest-like document: nested groups of elements with
// attributes, text with entities, comments; deterministic.
std::string MakeDocument() {
  std::mt19937 rng(7);
  std::string doc = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n";
  int group = 0;
  // The size is tested only between groups, so the last group is always completed and the document
  // ends somewhat past 32u << 20 = 33,554,432 bytes, with every tag closed.
  while (doc.size() < kDocumentBytes) {
    doc += "  <Resources id=\"group" + std::to_string(group++) + "\">\n";
    doc += "    <!-- images of this group -->\n";
    for (int i = 0; i < 50; ++i) {
      const unsigned n = rng() % 100000;
      switch (rng() % 4) {
        case 0:
          doc += "    <Image id=\"IMAGE_" + std::to_string(n) + "\" path=\"images/pic" +
                 std::to_string(n) + "\" alphaimage=\"images/pic_a\" cols=\"4\"/>\n";
          break;
        case 1:
          doc += "    <Sound id=\"SOUND_" + std::to_string(n) +
                 "\" path=\"sounds/s.ogg\" volume=\"0.75\"></Sound>\n";
          break;
        case 2:
          doc += "    <String id=\"TEXT_" + std::to_string(n) +
                 "\">Welcome back, &quot;traveller&quot; &amp; friends: chapter " +
                 std::to_string(n % 20) + " awaits.</String>\n";
          break;
        default:
          // This case nests one element in another, so a group's 50 draws yield between 50 and 100
          // elements inside it. The runs of spaces in the text give the readers whitespace to deal
          // with.
          doc += "    <Group name=\"g" + std::to_string(n) + "\">\n      <Item x=\"" +
                 std::to_string(n % 1024) + "\" y=\"" + std::to_string(n % 768) +
                 "\">  spaced   out   text  </Item>\n    </Group>\n";
      }
    }
    doc += "  </Resources>\n";
  }
  doc += "</ResourceManifest>\n";
  return doc;
}

const bench_common::TempFile& Document() {
  // Built on the first call and shared by the benchmarks. Each of them calls this before its timed
  // loop, so generating and writing the document is never measured.
  static const bench_common::TempFile file("bench-xml", "big.xml", MakeDocument());
  return file;
}

void BM_KovraXMLParser(benchmark::State& state) {
  const bench_common::TempFile& doc = Document();
  // Runs on over all iterations, unlike the counters in the expat cases. Every pass reads the same
  // document, so dividing by the iteration count below gives the figure for one pass.
  size_t elements = 0;
  for (auto _ : state) {
    Kovra::XMLParser parser;
    if (!parser.OpenFile(doc.path())) state.SkipWithError("cannot open");
    Kovra::XMLElement element;
    while (parser.NextElement(&element)) ++elements;
    // NextElement ends the loop by returning false, which alone does not tell the end of the
    // document from an error, hence this check.
    if (parser.HasFailed()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(element);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["elements"] = static_cast<double>(elements / state.iterations());
}

// What our reader builds per element, built from expat's callbacks.
struct Built {
  std::wstring path;
  std::wstring value;
  std::map<std::wstring, std::wstring> attributes;
  std::wstring text;
  std::vector<std::wstring> open;
  size_t elements = 0;
};

// The path is joined from the open elements before this one is pushed, so it names the ancestors
// only: for an Item it is "ResourceManifest/Resources/Group", and for the root it is empty.
void XMLCALL BuildStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  Built& b = *static_cast<Built*>(data);
  b.path.clear();
  for (const std::wstring& open : b.open) {
    if (!b.path.empty()) b.path += L'/';
    b.path += open;
  }
  b.value = platform::utf8_to_utf16(name);
  b.attributes.clear();
  // expat passes names and values alternately in one array ended by a null pointer, hence the step
  // of 2.
  for (int i = 0; attributes[i]; i += 2)
    b.attributes[platform::utf8_to_utf16(attributes[i])] =
        platform::utf8_to_utf16(attributes[i + 1]);
  b.open.push_back(b.value);
  b.text.clear();
  ++b.elements;
}

// An end tag counts as an element too, so even a self-closing Image adds 2. The pop needs no check
// for an empty stack because expat reports an end only for an element it has started.
void XMLCALL BuildEnd(void* data, const XML_Char* name) {
  Built& b = *static_cast<Built*>(data);
  b.value = platform::utf8_to_utf16(name);
  b.open.pop_back();
  ++b.elements;
}

void XMLCALL BuildText(void* data, const XML_Char* text, int length) {
  Built& b = *static_cast<Built*>(data);
  // Appended, not assigned: expat may split one text over several calls, for instance around
  // &quot;. The piece is not null-terminated, so its length must be passed on.
  b.text += platform::utf8_to_utf16(std::string_view(text, static_cast<size_t>(length)));
}

void XMLCALL CountStart(void* data, const XML_Char*, const XML_Char**) {
  ++*static_cast<size_t*>(data);
}
void XMLCALL CountEnd(void* data, const XML_Char*) { ++*static_cast<size_t*>(data); }

// Runs setup on a new parser before any input, so handlers and user data are in place for the
// first tag. Returns false if the file cannot be opened or expat rejects its content.
template <class Setup>
bool ExpatReadFile(const std::string& path, Setup setup) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  setup(parser);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = true;
  for (;;) {
    // Reading straight into expat's own buffer saves the copy that XML_Parse would make.
    void* buffer = XML_GetBuffer(parser, 16384);
    const size_t got = std::fread(buffer, 1, 16384, file);
    // The empty read at the end of the file is still handed over, marked as final, so that expat
    // can reject a document that stops with elements open. The loop may therefore be left only
    // after this call.
    if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    if (got == 0) break;
  }
  std::fclose(file);
  XML_ParserFree(parser);
  return ok;
}

void BM_ExpatCounting(benchmark::State& state) {
  const bench_common::TempFile& doc = Document();
  for (auto _ : state) {
    size_t elements = 0;
    const bool ok = ExpatReadFile(doc.path(), [&](XML_Parser parser) {
      XML_SetUserData(parser, &elements);
      XML_SetElementHandler(parser, CountStart, CountEnd);
    });
    if (!ok) state.SkipWithError("expat failed");
    benchmark::DoNotOptimize(elements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ExpatBuilding(benchmark::State& state) {
  const bench_common::TempFile& doc = Document();
  for (auto _ : state) {
    // Made anew in each pass, so growing and releasing its strings, map and stack is part of the
    // measured time.
    Built built;
    const bool ok = ExpatReadFile(doc.path(), [&](XML_Parser parser) {
      XML_SetUserData(parser, &built);
      XML_SetElementHandler(parser, BuildStart, BuildEnd);
      XML_SetCharacterDataHandler(parser, BuildText);
    });
    if (!ok) state.SkipWithError("expat failed");
    benchmark::DoNotOptimize(built.elements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_KovraXMLParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatCounting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatBuilding)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
