// The XML reader on arbitrary bytes, read the two ways the game meets a
// document: from a file on disk (the package-aware functions' disk path) and
// from a package entry (a package holding the input, added to a published
// package interface). Every input must end (cleanly or with a failure)
// without crashing, with a bounded number of elements, each of a
// deliverable kind and with a bounded path; and both ways, with a fresh
// reader or with one reused after another document (read whole or only in
// part), must deliver the same elements and end the same way.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_xml -max_len=65536 -timeout=10 WORK fuzz/corpus/fuzz_xml
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "framework/xml/XMLParser.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"

namespace {

using fuzz_support::Published;
using fuzz_support::ScratchFolder;
constexpr const char* kTarget = "fuzz_xml";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

void WriteFile(const std::string& path, const std::string& bytes) {
  fuzz_support::WriteFile(kTarget, path, bytes.data(), bytes.size());
}

// The input as the one entry "xml\doc.xml" of a package.
std::string PackageOf(const std::string& document) {
  Kovra::pak::DirectoryEntry entry;
  entry.name = "xml\\doc.xml";
  entry.size = static_cast<uint32_t>(document.size());
  std::string bytes, error;
  Check(Kovra::pak::EncodeDirectory({entry}, bytes, error), "cannot build the package");
  std::string data = document;
  Kovra::pak::Scramble(data.data(), data.size());
  return bytes + data;
}

// Everything a reader delivers for one document, and how it ended.
struct Reading {
  std::vector<Kovra::XMLElement> elements;
  bool failed = false;
  std::wstring error;
  int line = 0;

  bool operator==(const Reading& other) const {
    if (elements.size() != other.elements.size() || failed != other.failed ||
        error != other.error || line != other.line)
      return false;
    for (size_t i = 0; i < elements.size(); ++i) {
      const Kovra::XMLElement &a = elements[i], &b = other.elements[i];
      if (a.kind != b.kind || a.path != b.path || a.value != b.value ||
          a.instruction != b.instruction || a.attributes != b.attributes)
        return false;
    }
    return true;
  }
};

// Opens the document with `parser` and reads at most `limit` elements,
// checking each.
Reading Read(Kovra::XMLParser& parser, const std::string& name, size_t size,
             size_t limit = SIZE_MAX) {
  Check(parser.OpenFile(name), "cannot open the document");
  Reading reading;
  Kovra::XMLElement element;
  while (reading.elements.size() < limit && parser.NextElement(&element)) {
    // A self-closing tag of three bytes gives two elements; nothing gives more.
    Check(reading.elements.size() < 2 * size + 2, "more elements than the input can hold");
    Check(element.kind >= Kovra::XMLElement::KIND_START_TAG &&
              element.kind <= Kovra::XMLElement::KIND_INSTRUCTION,
          "an element of a kind that is never delivered");
    Check(element.path.size() <= Kovra::XMLParser::kMaxPathLength, "path beyond its bound");
    Check(element.kind == Kovra::XMLElement::KIND_INSTRUCTION || element.instruction.empty(),
          "instruction text on an element that is no instruction");
    reading.elements.push_back(element);
  }
  if (reading.elements.size() < limit) {
    if (parser.HasFailed()) {
      Check(!parser.GetErrorText().empty(), "a failure without a text");
      Check(parser.GetCurrentLineNum() >= 1, "a failure before the first line");
    }
    // A failed reader stays failed and delivers nothing more.
    Check(!parser.NextElement(&element), "an element after the end");
  }
  reading.failed = parser.HasFailed();
  reading.error = parser.GetErrorText();
  reading.line = parser.GetCurrentLineNum();
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string document(reinterpret_cast<const char*>(data), size);
  const std::string disk_name = ScratchFolder(kTarget) + "input.xml";
  const std::string package_name = ScratchFolder(kTarget) + "xml.pak";
  WriteFile(disk_name, document);
  WriteFile(package_name, PackageOf(document));

  PakInterface pak;
  Check(pak.AddPakFile(package_name), "cannot add the package");
  const Published published(&pak);
  // Looked up as the game writes names: any letter case, either separator.
  const std::string entry_name = "XML/Doc.xml";

  Kovra::XMLParser parser;
  const Reading from_disk = Read(parser, disk_name, size);
  // The same reader again, on the package entry.
  Check(Read(parser, entry_name, size) == from_disk, "the package entry reads otherwise");

  // A reader left in the middle of one document starts the next afresh.
  Kovra::XMLParser other;
  Read(other, entry_name, size, size % 5);
  Check(Read(other, disk_name, size) == from_disk, "a reused reader reads otherwise");
  return 0;
}
