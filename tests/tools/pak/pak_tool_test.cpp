// The package builder run end to end: packages it makes are read back
// byte-identical through the package-aware file functions, listed and
// extracted; damaged input, unsafe names and links are refused or replaced
// without touching anything outside the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/pak/PakFile.h"
#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs the built pak tool with the arguments, its output caught in files.
// A file-size limit other than 0 applies to the tool only.
ToolRun RunPak(const test_support::TempDir& dir, std::vector<std::string> args,
               rlim_t file_size_limit = 0) {
  args.insert(args.begin(), PAK_TOOL_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = dir.file("pak.out"), err = dir.file("pak.err");
  ToolRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
    if (file_size_limit != 0) {
      const rlimit limit{file_size_limit, file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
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
  const struct {
    const char* label;
    std::string bytes;
    const char* message;
  } damaged[] = {
      {"data past the end", Scrambled(Header() + Record("A", 10) + End() + "short"),
       "past the end"},
      {"empty file", "", "is empty"},
      {"header cut short", Scrambled(Header()).substr(0, 5), "too short"},
      {"record cut short", Scrambled(Header() + Record("A.txt", 3)).substr(0, 14), "not closed"},
  };
  for (const auto& d : damaged) {
    WriteBytes(src_.file("bad.pak"), d.bytes);
    for (const char* command : {"list", "extract"}) {
      SCOPED_TRACE(std::string(d.label) + ", " + command);
      const ToolRun run = std::string(command) == "list"
                              ? RunPak(src_, {command, src_.file("bad.pak")})
                              : RunPak(src_, {command, src_.file("bad.pak"), src_.file("o")});
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(d.message), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(src_.file("bad.pak")), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(src_.file("o")));
    }
  }
  EXPECT_EQ(RunPak(src_, {"list", src_.file("nothing.pak")}).status, 1);
  // A folder or a FIFO is no package; the FIFO is not waited on.
  ASSERT_EQ(mkfifo(src_.file("fifo.pak").c_str(), 0644), 0);
  fs::create_directories(src_.file("folder.pak"));
  for (const auto& [name, message] :
       {std::pair{"fifo.pak", "is not a regular file"}, std::pair{"folder.pak", "is a folder"}}) {
    SCOPED_TRACE(name);
    const ToolRun run = RunPak(src_, {"list", src_.file(name)});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

TEST_F(PakToolTest, ListAndExtractReportBytesThatNoEntryUses) {
  ASSERT_EQ(RunPak(src_, {"create", src_.file("out.pak"), src_.file("in")}).status, 0);
  const std::string sound = src_.read("out.pak");
  // The first record (names sorted by byte): flags at 8, name length at 9,
  // the name, then the size of its data (19 bytes) and its time.
  const size_t first_size = 8 + 2 + 9;
  ASSERT_EQ(pak_test::Scrambled(sound.substr(10, 9)), "Xml\\A.xml");
  ASSERT_EQ(pak_test::Scrambled(sound.substr(first_size, 4)), pak_test::U32(19));
  const auto flipped = [&](size_t offset, char mask) {
    std::string bytes = sound;
    bytes[offset] = static_cast<char>(bytes[offset] ^ mask);
    return bytes;
  };
  const struct {
    const char* label;
    std::string bytes;
    std::string message;  // empty: the package is sound
  } cases[] = {
      {"sound", sound, ""},
      // Bit 7 of the first flags: the directory ends there, and all else is
      // left over.
      {"first flags flipped into the end byte", flipped(8, '\x80'),
       "damaged package: the " + std::to_string(sound.size() - 9) +
           " bytes from offset 9 belong to no entry"},
      // The first entry said to hold 17 bytes: the data ends 2 bytes early.
      {"a size made smaller", flipped(first_size, '\x02'),
       "damaged package: the 2 bytes from offset " + std::to_string(sound.size() - 2) +
           " belong to no entry"},
      {"bytes appended", sound + pak_test::Scrambled("junk"),
       "damaged package: the 4 bytes from offset " + std::to_string(sound.size()) +
           " belong to no entry"},
      {"one byte appended", sound + '\0',
       "the 1 bytes from offset " + std::to_string(sound.size()) + " belong to no entry"},
      {"truncated", sound.substr(0, sound.size() - 1), "past the end"},
  };
  for (const auto& c : cases) {
    pak_test::WriteBytes(src_.file("damaged.pak"), c.bytes);
    fs::remove_all(src_.file("o"));
    for (const char* command : {"list", "extract"}) {
      SCOPED_TRACE(std::string(c.label) + ", " + command);
      const ToolRun run = std::string(command) == "list"
                              ? RunPak(src_, {command, src_.file("damaged.pak")})
                              : RunPak(src_, {command, src_.file("damaged.pak"), src_.file("o")});
      if (c.message.empty()) {
        EXPECT_EQ(run.status, 0) << run.err;
        continue;
      }
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(src_.file("damaged.pak")), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(src_.file("o")));
    }
  }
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

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything below a folder, by name relative to it: the kind, a file's bytes
// and link count, a link's target. Two snapshots are equal only when nothing
// was added, removed, written, relinked or replaced.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> shot;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (name == "pak.out" || name == "pak.err") continue;  // the tool's own output
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) {
      shot[name] = "gone";
    } else if (S_ISLNK(st.st_mode)) {
      shot[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      shot[name] = "folder";
    } else if (S_ISREG(st.st_mode)) {
      shot[name] = "file, " + std::to_string(st.st_nlink) + " link(s): " + ReadFile(it->path());
    } else {
      shot[name] = "other";
    }
  }
  return shot;
}

std::string FileRecord(const std::string& data) { return "file, 1 link(s): " + data; }

// Every kind of bad input extract meets, in the package or on the disk where
// the entries go. A refused package leaves the whole tree as it was, the
// target folder and everything outside it; an accepted one changes exactly
// its entries' files (and makes their folders), replacing links found there
// instead of writing through them.
TEST_F(PakToolTest, ExtractLeavesEverythingOutsideItsEntriesAsItWas) {
  using namespace pak_test;
  using Prepare = std::function<void(const test_support::TempDir&)>;
  const auto link = [](std::string target, std::string name) {
    return [=](const test_support::TempDir& dir) { fs::create_symlink(target, dir.file(name)); };
  };
  const auto hard_link = [](std::string target, std::string name) {
    return [=](const test_support::TempDir& dir) {
      fs::create_directories(fs::path(dir.file(name)).parent_path());
      fs::create_hard_link(dir.file(target), dir.file(name));
    };
  };
  const auto folder = [](std::string name) {
    return [=](const test_support::TempDir& dir) { fs::create_directories(dir.file(name)); };
  };
  // 200 Cyrillic letters: 200 bytes in the package, 400 on the disk.
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += '\xE0';
  const std::vector<Entry> fine = {{"ok.txt", "fine"}};
  const auto with = [&](std::vector<Entry> more) {
    more.insert(more.begin(), fine.begin(), fine.end());
    return more;
  };

  struct Case {
    const char* label;
    Prepare prepare;  // what lies on the disk beforehand
    std::vector<Entry> entries;
    std::vector<std::string> refused = {};  // texts of the message; none: accepted
    std::optional<std::string> raw = {};    // the package file's bytes instead
  };
  const std::string victim = "out/inner/victim.txt";
  const std::vector<Case> cases = {
      // Links and files where entries go. The target is out/inner; the
      // world outside it holds elsewhere/victim.txt.
      {"hard link to a file outside",
       hard_link("elsewhere/victim.txt", victim),
       {{"victim.txt", "new"}}},
      {"hard link deeper down", hard_link("elsewhere/victim.txt", "out/inner/sub/victim.txt"),
       with({{"sub\\victim.txt", "new"}})},
      {"link to a file outside",
       link("../../elsewhere/victim.txt", victim),
       {{"victim.txt", "new"}}},
      {"link to a file inside", link("keep.txt", victim), {{"victim.txt", "new"}}},
      {"link to a folder in an entry's place",
       link("../../elsewhere", victim),
       {{"victim.txt", "new"}}},
      {"link leading nowhere", link("missing", victim), {{"victim.txt", "new"}}},
      {"link to a folder outside, on the way",
       link("../../elsewhere", "out/inner/link"),
       with({{"link\\x.txt", "x"}}),
       {"link", "out/inner/link"}},
      {"link to a folder inside, on the way",
       [](const test_support::TempDir& dir) {
         fs::create_directories(dir.file("out/inner/real"));
         fs::create_directory_symlink("real", dir.file("out/inner/link"));
       },
       with({{"link\\x.txt", "x"}}),
       {"link", "out/inner/link"}},
      {"link deeper on the way",
       [](const test_support::TempDir& dir) {
         fs::create_directories(dir.file("out/inner/a"));
         fs::create_directory_symlink("../../../elsewhere", dir.file("out/inner/a/b"));
       },
       with({{"a\\b\\x.txt", "x"}}),
       {"link", "out/inner/a/b"}},
      {"a file where a folder goes",
       nullptr,
       with({{"keep.txt\\x.txt", "x"}}),
       {"not a folder", "keep.txt"}},
      {"a folder where a file goes",
       folder("out/inner/dir"),
       with({{"dir", "x"}}),
       {"folder is in the way", "dir"}},
      // Names that collide when letter case is ignored, as the game reads them.
      {"names differing in letter case",
       nullptr,
       {{"A.txt", "1"}, {"a.txt", "2"}},
       {"A.txt and a.txt"}},
      {"one name twice", nullptr, with({{"a.txt", "1"}, {"a.txt", "2"}}), {"a.txt and a.txt"}},
      {"either separator",
       nullptr,
       {{"d\\x.txt", "1"}, {"D/X.TXT", "2"}},
       {"d\\x.txt and D/X.TXT"}},
      {"a file and a folder of one name",
       nullptr,
       {{"a", "1"}, {"A\\b.txt", "2"}},
       {"a is a file", "A\\b.txt"}},
      // Damaged packages.
      {"empty package", nullptr, {}, {"is empty"}, ""},
      {"truncated package",
       nullptr,
       {},
       {"past the end"},
       Scrambled(Header() + Record("ok.txt", 4) + End() + "fi")},
      // Names that would leave the folder.
      {"parent", nullptr, with({{"../x", "evil"}}), {"unsafe entry name", "../x"}},
      {"parent with backslash", nullptr, with({{"..\\evil", "evil"}}), {"unsafe entry name"}},
      {"parent further in", nullptr, with({{"a\\..\\..\\evil", "evil"}}), {"unsafe entry name"}},
      {"parent alone", nullptr, with({{"..", "evil"}}), {"unsafe entry name"}},
      {"current", nullptr, with({{".\\evil", "evil"}}), {"unsafe entry name"}},
      {"empty component", nullptr, with({{"a\\\\evil", "evil"}}), {"unsafe entry name"}},
      {"absolute with backslash", nullptr, with({{"\\evil", "evil"}}), {"unsafe entry name"}},
      {"absolute with slash", nullptr, with({{"/evil", "evil"}}), {"unsafe entry name"}},
      {"drive letter", nullptr, with({{"C:\\evil", "evil"}}), {"unsafe entry name"}},
      {"drive-relative", nullptr, with({{"C:evil", "evil"}}), {"unsafe entry name"}},
      {"terminator", nullptr, with({{std::string("ok\0.txt", 7), "evil"}}), {"unsafe entry name"}},
      {"empty name", nullptr, with({{"", "evil"}}), {"entry with an empty name"}},
      {"too long for the disk", nullptr, with({{long_name, "x"}}), {"too long"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::TempDir dir;
    dir.write("elsewhere/victim.txt", "precious");
    dir.write("out/inner/keep.txt", "kept");
    if (c.prepare) c.prepare(dir);
    WriteBytes(dir.file("p.pak"), c.raw ? *c.raw : PackageBytes(c.entries));
    const std::map<std::string, std::string> before = Snapshot(dir.path());

    const ToolRun run = RunPak(dir, {"extract", dir.file("p.pak"), dir.file("out/inner")});
    std::map<std::string, std::string> expected = before;
    if (c.refused.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      for (const Entry& e : c.entries) {
        std::string name = "out/inner/" + e.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        expected[name] = FileRecord(e.data);
        for (fs::path p = fs::path(name).parent_path(); p != "out/inner"; p = p.parent_path())
          expected[p.string()] = "folder";
      }
      // The victim keeps its bytes, and a hard link to it is undone.
      expected["elsewhere/victim.txt"] = FileRecord("precious");
    } else {
      EXPECT_EQ(run.status, 1);
      for (const std::string& text : c.refused)
        EXPECT_NE(run.err.find(text), std::string::npos) << text << " in " << run.err;
    }
    EXPECT_EQ(Snapshot(dir.path()), expected);
  }
}

// What create skips says so; a link is followed only to a file inside the
// folder; the package replaces an old one (a hard link included) without
// writing into it, and a name in UTF-8 is listed and extracted.
TEST_F(PakToolTest, CreatePacksOnlyWhatLiesInsideTheFolderAndSaysWhatItSkips) {
  test_support::TempDir dir;
  dir.write("in/a.txt", "a");
  dir.write("in/sub/b.txt", "b");
  dir.write("secret.txt", "secret");
  dir.write("elsewhere/c.txt", "c");
  fs::create_directories(dir.file("in/empty"));
  fs::create_directories(dir.file("in/nested/empty"));
  fs::create_symlink("a.txt", dir.file("in/inside.txt"));
  fs::create_symlink("sub/../a.txt", dir.file("in/sub2.txt"));
  fs::create_symlink("../secret.txt", dir.file("in/outside.txt"));
  fs::create_symlink(dir.file("secret.txt"), dir.file("in/absolute.txt"));
  fs::create_symlink("../../in/a.txt", dir.file("in/sub/roundabout.txt"));
  fs::create_directory_symlink("sub", dir.file("in/sublink"));
  fs::create_directory_symlink("../elsewhere", dir.file("in/away"));
  fs::create_symlink("missing", dir.file("in/dangling"));
  ASSERT_EQ(mkfifo(dir.file("in/fifo").c_str(), 0644), 0);
  fs::create_hard_link(dir.file("secret.txt"), dir.file("in/hard.txt"));

  const std::string package = dir.file("\xD0\x9F\xD0\xB0\xD0\xBA.pak");  // "Пак.pak"
  dir.write("victim.pak", "precious");
  fs::create_hard_link(dir.file("victim.pak"), package);

  const ToolRun run = RunPak(dir, {"create", package, dir.file("in")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("victim.pak"), "precious");
  EXPECT_EQ(fs::hard_link_count(dir.file("victim.pak")), 1u);

  const struct {
    const char* name;  // inside the folder
    const char* data;  // packed with these bytes; null: skipped
    const char* why;   // the note on stderr when skipped
  } expected[] = {
      {"a.txt", "a", nullptr},
      {"sub/b.txt", "b", nullptr},
      {"inside.txt", "a", nullptr},
      {"sub2.txt", "a", nullptr},
      {"sub/roundabout.txt", "a", nullptr},
      {"hard.txt", "secret", nullptr},  // a file of the folder, whatever else names it
      {"empty", nullptr, "an empty folder"},
      {"nested/empty", nullptr, "an empty folder"},
      {"outside.txt", nullptr, "a link leading out of the folder"},
      {"absolute.txt", nullptr, "a link leading out of the folder"},
      {"away", nullptr, "a link leading out of the folder"},
      {"sublink", nullptr, "a link to a folder"},
      {"dangling", nullptr, "a link that leads nowhere"},
      {"fifo", nullptr, "not a regular file"},
  };
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(platform::utf8_to_cp1251(package)));
  size_t packed = 0;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const std::string note = "pak: skipping " + dir.file("in/") + e.name + ": ";
    if (e.data) {
      ++packed;
      PakFileHandle* h = pak.FOpen(e.name, "rb");
      ASSERT_NE(h, nullptr);
      std::string bytes(64, '\0');
      bytes.resize(pak.FRead(bytes.data(), 1, bytes.size(), h));
      pak.FClose(h);
      EXPECT_EQ(bytes, e.data);
      EXPECT_EQ(run.err.find(note), std::string::npos) << run.err;
    } else {
      EXPECT_FALSE(pak.ExistsInPak(e.name));
      EXPECT_NE(run.err.find(note + e.why), std::string::npos) << run.err;
    }
  }
  // The folder that holds only an empty folder is not noted itself.
  EXPECT_EQ(run.err.find(dir.file("in/nested:")), std::string::npos) << run.err;
  EXPECT_NE(run.out.find(std::to_string(packed) + " entries packed"), std::string::npos) << run.out;

  // The UTF-8 name of the package serves list and extract.
  const ToolRun listed = RunPak(dir, {"list", package});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("sub\\b.txt"), std::string::npos) << listed.out;
  const ToolRun extracted = RunPak(dir, {"extract", package, dir.file("back")});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(dir.read("back/inside.txt"), "a");
}

// A package written into the folder it packs: the old package there (or a
// link in its place) is replaced and not packed, but a file that the old
// package is a link to is packed like any other and keeps its bytes.
TEST_F(PakToolTest, CreateIntoItsOwnFolderPacksEveryFileButTheOldPackage) {
  using Prepare = std::function<void(const test_support::TempDir&)>;
  const struct {
    const char* label;
    Prepare prepare;  // makes in/out.pak, and more
    std::vector<std::string> packed;
    std::vector<std::pair<std::string, std::string>> notes;  // name, why
  } cases[] = {
      {"old package",
       [](const test_support::TempDir& dir) { dir.write("in/out.pak", "old"); },
       {"a.txt", "b.txt"},
       {{"out.pak", "the package being written"}}},
      {"hard link to a file",
       [](const test_support::TempDir& dir) {
         fs::create_hard_link(dir.file("in/a.txt"), dir.file("in/out.pak"));
       },
       {"a.txt", "b.txt"},
       {{"out.pak", "the package being written"}}},
      {"link to a file",
       [](const test_support::TempDir& dir) {
         fs::create_symlink("a.txt", dir.file("in/out.pak"));
       },
       {"a.txt", "b.txt"},
       {{"out.pak", "the package being written"}}},
      {"link to the old package",
       [](const test_support::TempDir& dir) {
         dir.write("in/out.pak", "old");
         fs::create_symlink("out.pak", dir.file("in/b.txt"));
       },
       {"a.txt"},
       {{"out.pak", "the package being written"},
        {"b.txt", "a link to the package being written"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::TempDir dir;
    dir.write("in/a.txt", "a");
    if (c.packed.size() > 1) dir.write("in/b.txt", "b");
    c.prepare(dir);

    const ToolRun run = RunPak(dir, {"create", dir.file("in/out.pak"), dir.file("in")});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [name, why] : c.notes)
      EXPECT_NE(run.err.find("pak: skipping " + dir.file("in/") + name + ": " + why + "\n"),
                std::string::npos)
          << run.err;
    EXPECT_EQ(dir.read("in/a.txt"), "a");
    EXPECT_EQ(fs::hard_link_count(dir.file("in/a.txt")), 1u);
    EXPECT_FALSE(fs::is_symlink(dir.file("in/out.pak")));

    const ToolRun listed = RunPak(dir, {"list", dir.file("in/out.pak")});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\n" + std::to_string(c.packed.size()) + " entries, "),
              std::string::npos)
        << listed.out;
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(dir.file("in/out.pak")));
    for (const std::string& name : c.packed) {
      EXPECT_NE(listed.out.find("  " + name + "\n"), std::string::npos) << listed.out;
      PakFileHandle* h = pak.FOpen(name, "rb");
      ASSERT_NE(h, nullptr) << name;
      char byte = 0;
      EXPECT_EQ(pak.FRead(&byte, 1, 1, h), 1u);
      EXPECT_EQ(byte, name[0]) << name;  // a.txt holds "a", b.txt "b"
      pak.FClose(h);
    }
  }
}

// A package that cannot be written is named in the message with the reason,
// and nothing is left behind: no package, no temporary file.
TEST_F(PakToolTest, CreateNamesThePackageAndTheReasonWhenItCannotWrite) {
  const struct {
    const char* label;
    std::string out;
    rlim_t file_size_limit;
    int error;
  } cases[] = {
      {"disk full", "pkg/out.pak", 64 * 1024, EFBIG},
      {"no such folder", "missing/out.pak", 0, ENOENT},
  };
  fs::create_directories(src_.file("pkg"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ToolRun run =
        RunPak(src_, {"create", src_.file(c.out), src_.file("in")}, c.file_size_limit);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pak: cannot write " + src_.file(c.out) + ": " +
                           platform::error_text(c.error) + "\n");
  }
  EXPECT_TRUE(fs::is_empty(src_.file("pkg")));
  EXPECT_FALSE(fs::exists(src_.file("missing")));
}

}  // namespace
