// The HTML report of the items found by name: the page written byte for
// byte, escaped texts, 8-bit names, a replaced file and a path that cannot
// be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "halvo/orlen_vale/game_screen/ObjectNamesReport.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace {

namespace ov = halvo::orlen_vale;

// Binary mode keeps line feeds and 8-bit characters as they are on disk, which the byte-for-byte
// comparisons need. A file that cannot be opened reads as an empty string, not as an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ObjectNamesReport, WritesOneTablePerGroupEscapedAndReplacesTheFile) {
  test_support::TempDir dir;
  const std::string path = dir.file("object_names.html");
  {
    // The inner block closes the stream, so the old text is flushed to disk before the report is
    // written over it.
    std::ofstream old(path);
    old << "an older, longer report that must not survive";
  }
  // Each entry holds the picture path, the object name, the XML key and the display name. The
  // second group has no entries, to show that it still gets its title and column headings.
  const std::vector<ov::ObjectNamesGroup> groups = {
      {"hall",
       {{"images/hall/cup.png", "cup", "root/object_names/hall/@cup", L"Cup"},
        {"images/hall/a&b.png", "a&b", "root/<k>/@\"q\"", L"<script>'x'</script> & \u041a"}}},
      {"hall::attic", {}},
  };
  ov::write_object_names_html(path, groups);
  const std::string header =
      "<TR>\n<TD> Object Image </TD><TD> Object Name </TD><TD> XML key </TD></TR>";
  // The Object Name column takes the display name, so the page has "Cup" and not the object name
  // "cup". The Cyrillic letter U+041A comes out as the single byte 0xCA, its Windows-1251 code.
  EXPECT_EQ(ReadText(path),
            "<HTML><BODY BGCOLOR=EEEEFF>"
            "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n"
            "<TR> <TD colspan=\"3\"><b align=\"center\"> hall: </b></TD></TR>" +
                header +
                "<TR>\n<TD><IMG SRC=\"images/hall/cup.png\"></TD><TD>Cup</TD>"
                "<TD>root/object_names/hall/@cup</TD></TR>"
                "<TR>\n<TD><IMG SRC=\"images/hall/a&amp;b.png\"></TD>"
                "<TD>&lt;script&gt;&#39;x&#39;&lt;/script&gt; &amp; \xCA</TD>"
                "<TD>root/&lt;k&gt;/@&quot;q&quot;</TD></TR>"
                "</TABLE>"
                "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n"
                "<TR> <TD colspan=\"3\"><b align=\"center\"> hall::attic: </b></TD></TR>" +
                header + "</TABLE></BODY></HTML>");
}

TEST(ObjectNamesReport, NoGroupsWriteThePageAloneWithoutALineFeed) {
  test_support::TempDir dir;
  const std::string path = dir.file("object_names.html");
  ov::write_object_names_html(path, {});
  EXPECT_EQ(ReadText(path), "<HTML><BODY BGCOLOR=EEEEFF></BODY></HTML>");
}

// Every text the page takes from a level (titles, links, names, keys) is
// escaped where it lands, so none can open a tag or end an attribute.
TEST(ObjectNamesReport, EveryTextIsEscapedWhereItLands) {
  test_support::TempDir dir;
  const std::string path = dir.file("object_names.html");
  // Holds a closing tag, an opening tag, quotes and an ampersand, so one string tries both the
  // cell texts and the quoted SRC attribute.
  const std::string hostile = "</TD><b a=\"x\">&";
  const std::string escaped = "&lt;/TD&gt;&lt;b a=&quot;x&quot;&gt;&amp;";
  // The object name is the plain "object" because it does not appear on the expected page; the
  // other four texts are all hostile.
  ov::write_object_names_html(path,
                              {{hostile, {{hostile, "object", hostile, L"</TD><b a=\"x\">&"}}}});
  EXPECT_EQ(ReadText(path),
            "<HTML><BODY BGCOLOR=EEEEFF>"
            "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n"
            "<TR> <TD colspan=\"3\"><b align=\"center\"> " +
                escaped +
                ": </b></TD></TR>"
                "<TR>\n<TD> Object Image </TD><TD> Object Name </TD><TD> XML key </TD></TR>"
                "<TR>\n<TD><IMG SRC=\"" +
                escaped + "\"></TD><TD>" + escaped + "</TD><TD>" + escaped +
                "</TD></TR></TABLE></BODY></HTML>");
}

TEST(ObjectNamesReport, APathThatCannotBeOpenedWritesNothing) {
  test_support::TempDir dir;
  // The folder "missing" is never created, so opening the file fails. The check below is on the
  // folder, so the writer must not create it either.
  const std::string path = dir.file("missing/object_names.html");
  ov::write_object_names_html(path, {{"hall", {{"images/hall/cup.png", "cup", "k", L"Cup"}}}});
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// The fuzz target's input: a group count; per group a title and an entry
// count; per entry picture path, object name, XML key (length byte, bytes)
// and display name (length byte, UTF-16 units little-endian).
struct SeedEntry {
  std::string link, name, key;
  // UTF-16 units have the same size on every platform, unlike wchar_t, so the seed bytes do not
  // depend on where they are generated.
  std::u16string text;
};
struct SeedGroup {
  std::string title;
  std::vector<SeedEntry> entries;
};

// Counts and lengths take one byte each, so a value above 255 would be cut and no longer match the
// data after it. One group "hall::attic" without entries gives 1, 11, the eleven title bytes and
// 0, 14 bytes in all.
std::string SeedBytes(const std::vector<SeedGroup>& groups) {
  std::string bytes(1, static_cast<char>(groups.size()));
  const auto text = [&bytes](const std::string& t) {
    bytes += static_cast<char>(t.size());
    bytes += t;
  };
  for (const SeedGroup& group : groups) {
    text(group.title);
    bytes += static_cast<char>(group.entries.size());
    for (const SeedEntry& entry : group.entries) {
      text(entry.link);
      text(entry.name);
      text(entry.key);
      // The length counts units, not bytes: "Cup" writes 3 and then six bytes. U+041A is written
      // as 1A 04.
      bytes += static_cast<char>(entry.text.size());
      for (const char16_t unit : entry.text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
      }
    }
  }
  return bytes;
}

test_support::Seeds ReportSeeds() {
  const SeedEntry cup{"images/hall/cup.png", "cup", "root/object_names/hall/@cup", u"Cup"};
  // The path already contains "&amp;", so the input also covers text that looks escaped before the
  // report escapes it.
  const SeedEntry markup{"a\"><script>&amp;.png", "<b>", "root/<k>/@\"q\"", u"</TD><TD>&\"\u041a'"};
  return {
      {"no_groups", SeedBytes({})},
      {"empty_group", SeedBytes({{"hall::attic", {}}})},
      {"two_entries", SeedBytes({{"hall", {cup, cup}}, {"cellar", {}}})},
      {"markup_everywhere", SeedBytes({{"</b></TD><TR>&", {markup, cup, markup}}})},
  };
}

// A change to the seeds or to their byte layout changes the expected corpus, so the stored files
// must be written again with it.
TEST(ObjectNamesReportFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_OBJECT_NAMES_REPORT_CORPUS,
                                                     ReportSeeds(), 1024);
}

}  // namespace
