// The XML reader on arbitrary bytes. The reader only opens files, so each
// input is written to one file in a private temporary folder and read from
// there with the package-aware functions' disk fallback. Every input must
// end (cleanly or with a failure) without crashing, with a bounded number of
// elements, each of a deliverable kind and with a bounded path.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_xml -max_len=65536 -timeout=10 WORK fuzz/corpus/fuzz_xml
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/xml/XMLParser.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_xml: %s\n", what);
    std::abort();
  }
}

const std::string& DocumentPath() {
  static const std::string path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "fuzz-xml-XXXXXX").string();
    Check(mkdtemp(folder.data()) != nullptr, "cannot make a temporary folder");
    static const std::string made = folder;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return folder + "/input.xml";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = DocumentPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Kovra::XMLParser parser;
  Check(parser.OpenFile(path), "cannot open the input file");
  Kovra::XMLElement element;
  size_t count = 0;
  while (parser.NextElement(&element)) {
    ++count;
    // A self-closing tag of three bytes gives two elements; nothing gives more.
    Check(count <= 2 * size + 2, "more elements than the input can hold");
    Check(element.kind >= Kovra::XMLElement::KIND_START_TAG &&
              element.kind <= Kovra::XMLElement::KIND_INSTRUCTION,
          "an element of a kind that is never delivered");
    Check(element.path.size() <= Kovra::XMLParser::kMaxPathLength, "path beyond its bound");
    Check(element.kind == Kovra::XMLElement::KIND_INSTRUCTION || element.instruction.empty(),
          "instruction text on an element that is no instruction");
  }
  if (parser.HasFailed()) {
    Check(!parser.GetErrorText().empty(), "a failure without a text");
    Check(parser.GetCurrentLineNum() >= 1, "a failure before the first line");
  }
  // A failed reader stays failed and delivers nothing more.
  Check(!parser.NextElement(&element), "an element after the end");
  return 0;
}
