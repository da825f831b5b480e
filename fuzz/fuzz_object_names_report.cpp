// The designers' object-name report over names, titles, keys and picture
// paths of any bytes: the page keeps its own markup only. Every '<' and
// '"' of the page is one of the report's own (their number follows from the
// groups and entries alone), and every '&' opens one of the character
// references the writer uses.
//
// Input layout: a group count byte (mod 8); per group a text (the title)
// and an entry count byte (mod 8); per entry three texts (picture path,
// object name, XML key) and a wide text (the display name). A text is a
// length byte (mod 64) and that many bytes; a wide text a length byte
// (mod 32) and that many UTF-16 units (2 bytes, little-endian). A missing
// byte reads as 0.
//
// The seeds in fuzz/corpus/fuzz_object_names_report (written by
// tests/game/orlen_vale/game_screen/object_names_report_test.cpp) hold no
// groups, an empty group, plain entries and texts full of markup. A longer
// run:
//   build-fuzz/bin/fuzz_object_names_report -max_total_time=60 WORK
//   fuzz/corpus/fuzz_object_names_report

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "halvo/orlen_vale/game_screen/ObjectNamesReport.h"

namespace {

constexpr const char* kTarget = "fuzz_object_names_report";

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string text() {
    std::string out;
    for (int n = byte() % 64; n > 0; --n) out.push_back(static_cast<char>(byte()));
    return out;
  }
  std::wstring wide() {
    std::wstring out;
    for (int n = byte() % 32; n > 0; --n) {
      const uint16_t low = byte();
      out.push_back(static_cast<wchar_t>(low | (byte() << 8)));
    }
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

size_t Count(const std::string& page, char c) {
  size_t n = 0;
  for (char x : page) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  Reader in(data, size);
  std::vector<halvo::orlen_vale::ObjectNamesGroup> groups(in.byte() % 8);
  size_t entries = 0;
  for (auto& group : groups) {
    group.name = in.text();
    group.entries.resize(in.byte() % 8);
    for (auto& entry : group.entries) {
      entry.image_link = in.text();
      entry.object_name = in.text();
      entry.xml_key = in.text();
      entry.text = in.wide();
    }
    entries += group.entries.size();
  }

  const std::string path = fuzz_support::ScratchFolder(kTarget) + "object_names.html";
  halvo::orlen_vale::write_object_names_html(path, groups);
  std::ifstream file(path, std::ios::binary);
  const std::string page{std::istreambuf_iterator<char>(file), {}};

  // The report's own markup: 4 tags around the page; per group the table,
  // the title row (6 tags, 4 quotes), the header row (8 tags) and its end;
  // per entry 9 tags and the picture's 2 quotes.
  fuzz_support::Check(Count(page, '<') == 4 + 16 * groups.size() + 9 * entries, kTarget,
                      "a text put a raw '<' into the page");
  fuzz_support::Check(Count(page, '>') == 4 + 16 * groups.size() + 9 * entries, kTarget,
                      "a text put a raw '>' into the page");
  fuzz_support::Check(Count(page, '"') == 4 * groups.size() + 2 * entries, kTarget,
                      "a text put a raw '\"' into the page");
  for (size_t at = page.find('&'); at != std::string::npos; at = page.find('&', at + 1)) {
    bool known = false;
    for (const char* reference : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"})
      known = known || page.compare(at, std::char_traits<char>::length(reference), reference) == 0;
    fuzz_support::Check(known, kTarget, "a raw '&' in the page");
  }
  return 0;
}
