// The engine's XML tree on arbitrary bytes: load, save, load again. A file
// that loads must either be refused by save (a name that cannot be written)
// or save to a file that loads, and saving that second tree must give the
// same bytes: after one round the saved form is a fixed point. A file that
// does not load must leave the document empty.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_xml_tree -max_len=65536 -timeout=10 WORK fuzz/corpus/fuzz_xml_tree
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin/xml/Xml.h"

namespace {

using fuzz_support::ScratchFolder;
using halvo::mobrin::xml::Document;
constexpr const char* kTarget = "fuzz_xml_tree";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

void WriteFile(const std::string& path, const std::string& bytes) {
  fuzz_support::WriteFile(kTarget, path, bytes.data(), bytes.size());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string input = ScratchFolder(kTarget) + "input.xml";
  const std::string saved = ScratchFolder(kTarget) + "saved.xml";
  WriteFile(input, std::string(reinterpret_cast<const char*>(data), size));

  Document first;
  if (!first.load(input)) {
    Check(first.top_nodes().empty(), "a failed load left nodes");
    return 0;
  }
  std::string text;
  if (!first.to_text(text)) return 0;
  Check(first.save(saved), "a document that has a saved form does not save");
  Check(ReadFile(saved) == text, "save wrote other bytes than its saved form");

  Document second;
  Check(second.load(saved), "a saved file does not load");
  Check(second.encoding() == first.encoding(), "the encoding changed");
  std::string again;
  Check(second.to_text(again), "a reloaded document has no saved form");
  Check(again == text, "saving the reloaded document gives other bytes");
  return 0;
}
