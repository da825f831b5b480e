// The package builder run end to end: packages it makes are read back
// byte-identical through the package-aware file functions, listed and
// extracted; damaged input and unsafe names are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/pak/PakFile.h"
#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "platform/text.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs the built pak tool with the arguments, its output caught in files.
ToolRun RunPak(const test_support::TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), PAK_TOOL_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = dir.file("pak.out"), err = dir.file("pak.err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  ToolRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = dir.read("pak.out");
  run.err = dir.read("pak.err");
  return run;
}

std::string WithoutCR(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out.push_back(c);
  return out;
}

void SetTime(const std::string& path, int64_t seconds, uint32_t ns) {
  const std::chrono::sys_time<std::chrono::nanoseconds> t{std::chrono::seconds(seconds) +
                                                          std::chrono::nanoseconds(ns)};
  fs::last_write_time(path, std::chrono::file_clock::from_sys(t));
}

class PakToolTest : public ::testing::Test {
 protected:
  // The folder packed: UTF-8 disk names and the 8-bit names stored for them.
  struct File {
    std::string disk, stored, data;
  };
  PakToolTest() {
    std::string big(300000, '\0');
    uint32_t x = 12345;
    for (char& c : big) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);  // carriage returns included
    }
    files_ = {
        {"Xml/A.xml", "Xml\\A.xml", "<a>\r\n  <b/>\r\n</a>\r\n"},
        {"Xml/Levels/L1.xml", "Xml\\Levels\\L1.xml", "level one\nno carriage returns"},
        {"data/empty.bin", "data\\empty.bin", ""},
        {"data/big.bin", "data\\big.bin", big},
        {"\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.txt", "\xCA\xE0\xF0\xF2\xE0.txt", "map\r"},
        {"top.txt", "top.txt", "\r\r\r"},
    };
    for (const File& f : files_) src_.write("in/" + f.disk, f.data);
    SetTime(src_.file("in/Xml/A.xml"), 981173106, 123456700);
  }

  test_support::TempDir src_;
  std::vector<File> files_;
};

TEST_F(PakToolTest, CreatedPackagesReadBackThroughEveryReadFunction) {
  const ToolRun created = RunPak(src_, {"create", src_.file("out.pak"), src_.file("in")});
  ASSERT_EQ(created.status, 0) << created.err;

  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(src_.file("out.pak")));
  pak_test::Published published(&pak);
  for (const File& f : files_) {
    SCOPED_TRACE(f.disk);
    PakFileHandle* h = PakFOpen(f.stored, "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->record, nullptr);

    // Raw reads in odd chunks: every byte as stored.
    std::string raw;
    char chunk[1000];
    while (size_t n = PakFRead(chunk, 1, 999, h)) raw.append(chunk, n);
    EXPECT_TRUE(raw == f.data);
    EXPECT_NE(PakFEof(h), 0);

    // Character reads: the same bytes less the carriage returns.
    ASSERT_EQ(PakFSeek(h, 0, 0), 0);
    std::string chars;
    for (int c; (c = PakFGetC(h)) != -1;) chars.push_back(static_cast<char>(c));
    EXPECT_TRUE(chars == WithoutCR(f.data));

    // Line reads: the lines of that, each with its line feed.
    ASSERT_EQ(PakFSeek(h, 0, 0), 0);
    std::string lines;
    char line[64];
    while (pak.FGetS(line, sizeof line, h)) lines += line;
    // Bytes 0 end a C string: compare up to the first one.
    const std::string expected = WithoutCR(f.data);
    if (expected.find('\0') == std::string::npos) {
      EXPECT_EQ(lines, expected);
    }

    // Positions.
    ASSERT_EQ(PakFSeek(h, 0, 2), 0);
    EXPECT_EQ(PakFTell(h), static_cast<long>(f.data.size()));
    for (size_t at : {size_t{0}, f.data.size() / 3, f.data.size() / 2}) {
      if (at >= f.data.size()) continue;
      ASSERT_EQ(PakFSeek(h, static_cast<long>(at), 0), 0);
      EXPECT_EQ(PakFTell(h), static_cast<long>(at));
      char c;
      ASSERT_EQ(PakFRead(&c, 1, 1, h), 1u);
      EXPECT_EQ(c, f.data[at]);
      ASSERT_EQ(PakFSeek(h, -1, 1), 0);
      EXPECT_EQ(PakFTell(h), static_cast<long>(at));
    }
    EXPECT_EQ(PakFClose(h), 0);
  }

  // The file time travels with the entry.
  FindFileData data;
  PakFindData* search = PakFindFirstFile("xml\\*.xml", &data);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(data.name, "A.XML");
  EXPECT_EQ(data.last_write_time, Kovra::pak::UnixToFileTime(981173106, 123456700));
  PakFindClose(search);
}

TEST_F(PakToolTest, ListShowsNamesAndSizesAndExtractRestoresFilesAndTimes) {
  ASSERT_EQ(RunPak(src_, {"create", src_.file("out.pak"), src_.file("in")}).status, 0);

  const ToolRun listed = RunPak(src_, {"list", src_.file("out.pak")});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("    300000  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2001-02-03 04:05:06  Xml\\A.xml\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("6 entries, "), std::string::npos) << listed.out;

  const ToolRun extracted = RunPak(src_, {"extract", src_.file("out.pak"), src_.file("back")});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  for (const File& f : files_) {
    SCOPED_TRACE(f.disk);
    EXPECT_TRUE(src_.read("back/" + f.disk) == f.data);
    // Kept to the 100 ns of a file time.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    const auto time = [](const std::string& path) {
      return std::chrono::floor<Ticks>(fs::last_write_time(path).time_since_epoch()).count();
    };
    EXPECT_EQ(time(src_.file("back/" + f.disk)), time(src_.file("in/" + f.disk)));
  }
}

TEST_F(PakToolTest, CreateRefusesWhatAPackageCannotHold) {
  EXPECT_EQ(RunPak(src_, {"create", src_.file("x.pak"), src_.file("missing")}).status, 1);

  src_.write("clash/a.txt", "1");
  src_.write("clash/A.TXT", "2");
  ToolRun run = RunPak(src_, {"create", src_.file("x.pak"), src_.file("clash")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("letter case"), std::string::npos) << run.err;

  // 301 characters relative to the folder: more than a name length byte holds.
  src_.write("long/" + std::string(150, 'd') + "/" + std::string(150, 'f'), "x");
  run = RunPak(src_, {"create", src_.file("x.pak"), src_.file("long")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("255"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(src_.file("x.pak")));

  EXPECT_EQ(RunPak(src_, {}).status, 2);
  EXPECT_EQ(RunPak(src_, {"pack", "a", "b"}).status, 2);
}

TEST_F(PakToolTest, ListAndExtractRefuseDamagedPackages) {
  using namespace pak_test;
  WriteBytes(src_.file("bad.pak"), Scrambled(Header() + Record("A", 10) + End() + "short"));
  for (const char* command : {"list", "extract"}) {
    SCOPED_TRACE(command);
    const ToolRun run = std::string(command) == "list"
                            ? RunPak(src_, {command, src_.file("bad.pak")})
                            : RunPak(src_, {command, src_.file("bad.pak"), src_.file("o")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("past the end"), std::string::npos) << run.err;
  }
  EXPECT_EQ(RunPak(src_, {"list", src_.file("nothing.pak")}).status, 1);
}

TEST_F(PakToolTest, ExtractRefusesNamesThatLeaveTheFolder) {
  const char* names[] = {"..\\evil", "a\\..\\..\\evil", "\\evil",  "/evil", "C:\\evil",
                         "C:evil",   "a\\\\evil",       ".\\evil", "..",    ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    pak_test::WritePackage(src_.file("bad.pak"), {{"ok.txt", "fine"}, {name, "evil"}});
    const ToolRun run = RunPak(src_, {"extract", src_.file("bad.pak"), src_.file("out/inner")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("entry"), std::string::npos) << run.err;
    // Every name is checked before anything is written.
    EXPECT_FALSE(fs::exists(src_.file("out/inner/ok.txt")));
    EXPECT_FALSE(fs::exists(src_.file("out/evil")));
    EXPECT_FALSE(fs::exists(src_.file("evil")));
  }
}

TEST_F(PakToolTest, ExtractWritesNothingThroughALink) {
  fs::create_directories(src_.file("out"));
  fs::create_directories(src_.file("elsewhere"));
  fs::create_directory_symlink(src_.file("elsewhere"), src_.file("out/link"));
  pak_test::WritePackage(src_.file("p.pak"), {{"link\\x.txt", "x"}});
  const ToolRun run = RunPak(src_, {"extract", src_.file("p.pak"), src_.file("out")});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(src_.file("elsewhere/x.txt")));
}

}  // namespace
