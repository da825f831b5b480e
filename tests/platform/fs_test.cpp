/*
 * Exercises the platform::fs layer against a real temporary folder, comparing what it reports with
 * what the disk holds. Tests pass paths in Windows style (backslashes, any letter case,
 * Windows-1251 bytes, drive prefixes) to fs calls, then check the outcome through TempDir,
 * std::filesystem or POSIX calls, so that a fault in the layer cannot hide itself. Failures are
 * judged by return value and by platform::last_error(), which the fixture zeroes before each of
 * its tests. The case cache, last error, umask, current folder and module path outlive a single
 * test, so they are reset or restored around their use.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "support/TempDir.h"

namespace {

namespace fs = platform::fs;

// The path as the code above writes it: backslashes.
std::string win(std::string path) {
  // The path is taken by value, so the caller's string keeps its slashes and can still serve as
  // the expected native form.
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Failures come back as marker texts, so a failed comparison shows which step went wrong. An empty
// file gives "", which differs from both markers.
std::string read_all(const std::string& path) {
  const fs::Handle h =
      fs::open(path, fs::access_read, fs::share_read, fs::Disposition::open_existing);
  if (h == fs::invalid_handle) return "<open failed>";
  // One read into a fixed buffer: content beyond 4096 bytes would be cut off, so use this only for
  // small files.
  std::string out(4096, '\0');
  const int64_t n = fs::read(h, out.data(), out.size());
  fs::close(h);
  if (n < 0) return "<read failed>";
  out.resize(static_cast<size_t>(n));
  return out;
}

bool write_file(const std::string& path, const std::string& bytes) {
  const fs::Handle h =
      fs::open(path, fs::access_write, fs::share_read, fs::Disposition::create_or_replace);
  if (h == fs::invalid_handle) return false;
  // A short write counts as failure too. The size is cast to signed because write reports an error
  // as -1.
  const bool ok = fs::write(h, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  // close stands first so that it runs even when the write failed; with the operands swapped, &&
  // would skip it and leak the handle.
  return fs::close(h) && ok;
}

// googletest builds a new fixture object for each test, so each one gets its own folder, while the
// state cleared in SetUp is shared by the whole process.
class FsTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::clear_case_cache();
    // Several tests expect an error of 0 after a successful call; a value left by an earlier test
    // would break them.
    platform::set_last_error(0);
  }
  test_support::TempDir dir_;
};

// ---- paths -------------------------------------------------------------------

TEST_F(FsTest, ResolvesLetterCaseComponentByComponent) {
  dir_.write("Data/Sub/File.TXT", "abc");
  // All three components differ in case from the disk, so resolving only the last one, or only the
  // folders, would not find the file.
  const std::string written = win(dir_.path()) + "\\data\\sub\\file.txt";
  EXPECT_EQ(fs::to_native(written), dir_.path() + "/Data/Sub/File.TXT");
  EXPECT_EQ(read_all(written), "abc");
  // Either separator, mixed.
  EXPECT_EQ(read_all(dir_.path() + "/DATA\\sUB/file.Txt"), "abc");
  // A path that exists as written is left alone.
  EXPECT_EQ(fs::to_native(dir_.path() + "/Data/Sub/File.TXT"), dir_.path() + "/Data/Sub/File.TXT");
}

TEST_F(FsTest, MissingPathKeepsItsExistingPrefixResolved) {
  dir_.write("Data/old.txt", "");
  // DATA has a match on disk and New has none: the first takes the disk's spelling, the rest stays
  // as written, with separators turned into slashes.
  const std::string written = win(dir_.path()) + "\\DATA\\New\\x.txt";
  EXPECT_EQ(fs::to_native(written), dir_.path() + "/Data/New/x.txt");

  // A new file in a folder written in another case lands in the existing one.
  ASSERT_TRUE(write_file(win(dir_.path()) + "\\DATA\\x.txt", "new"));
  EXPECT_EQ(dir_.read("Data/x.txt"), "new");
  // On a case-sensitive disk a wrongly resolved write could leave a second folder beside Data;
  // this shows that none was made.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("DATA")));
}

TEST_F(FsTest, ResolvesCyrillicNamesWithoutRegardToCase) {
  // On disk (UTF-8): "Папка/Файл.txt"; written (Windows-1251): "пАПКА\ФАЙЛ.TXT".
  dir_.write("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt",
             "cyr");
  const std::string written = dir_.path() + "\\\xEF\xC0\xCF\xCA\xC0\\\xD4\xC0\xC9\xCB.TXT";
  EXPECT_EQ(read_all(written), "cyr");
  // Names come back in Windows-1251.
  const auto entries = fs::list(dir_.path() + "/*");
  // Listing does not descend: only the folder is counted, not the file inside it.
  ASSERT_EQ(entries.size(), 1u);
  // Ten UTF-8 bytes on disk become five here, one byte per letter.
  EXPECT_EQ(entries[0].name, "\xCF\xE0\xEF\xEA\xE0");
  // Eight bytes shrink to four: two two-byte letters, a space and the three-byte numero sign.
  EXPECT_EQ(fs::from_native("\xD0\x81\xD0\xB6 \xE2\x84\x96"), "\xA8\xE6 \xB9");  // "Ёж №"
}

TEST_F(FsTest, NamesDifferingOnlyInCaseResolveToTheFirstByByteOrder) {
  dir_.write("file.TXT", "lower");
  dir_.write("FILE.txt", "upper");
  // The written name equals neither file exactly, so the order decides: 'F' (0x46) sorts before
  // 'f' (0x66), although FILE.txt was created second.
  EXPECT_EQ(read_all(dir_.path() + "/File.Txt"), "upper");
}

TEST_F(FsTest, StaleCacheEntryIsRescanned) {
  dir_.write("Data/f.txt", "1");
  const std::string written = dir_.path() + "/data/f.txt";
  // This first read lets the resolver remember that "data" stands for "Data"; without it there
  // would be no stale entry to test.
  ASSERT_EQ(read_all(written), "1");
  // Renamed through std::filesystem, not through fs, so the layer gets no notice and has to find
  // out for itself that the remembered name is gone.
  std::filesystem::rename(dir_.file("Data"), dir_.file("DATA"));
  EXPECT_EQ(fs::to_native(written), dir_.path() + "/DATA/f.txt");
  EXPECT_EQ(read_all(written), "1");
}

TEST_F(FsTest, ConcurrentResolutionsAgree) {
  for (int i = 0; i < 8; ++i)
    dir_.write("Folder" + std::to_string(i) + "/Name.Txt", std::to_string(i));
  // Threads only count mismatches here; the expectation is checked once, on the main thread, after
  // they have ended.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // In the same round the threads ask for different folders, and each thread passes through
        // all eight: thread 3 in round 6 takes (3 + 6) % 8 = folder 1.
        const int i = (t + round) % 8;
        // Each thread empties the shared cache in rounds 0, 50, 100 and 150, so other threads'
        // lookups can meet a cache that is being cleared under them.
        if (round % 50 == 0) fs::clear_case_cache();
        if (fs::to_native(dir_.path() + "/FOLDER" + std::to_string(i) + "/name.txt") !=
            dir_.path() + "/Folder" + std::to_string(i) + "/Name.Txt")
          ++wrong;
      }
    });
  // The threads use wrong and dir_ by reference, so they must end before the count is read and
  // before these go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FsTest, DrivePrefixMakesThePathAbsolute) {
  dir_.write("Drive/f.txt", "d");
  // The drive letter is dropped and the rest is resolved from the root, ignoring case as for other
  // paths.
  EXPECT_EQ(fs::to_native("C:" + win(dir_.path()) + "\\drive\\F.TXT"),
            dir_.path() + "/Drive/f.txt");
  EXPECT_EQ(read_all("c:" + dir_.path() + "/Drive/f.txt"), "d");
  EXPECT_EQ(fs::to_native("C:\\"), "/");
  // A bare prefix with nothing after it also means the root, not the current folder.
  EXPECT_EQ(fs::to_native("D:"), "/");
  // Only a letter and a colon form a drive prefix.
  EXPECT_EQ(fs::to_native("1:x"), "1:x");
}

TEST_F(FsTest, UnusablePathsFailCleanly) {
  EXPECT_EQ(fs::open("", fs::access_read, fs::share_read, fs::Disposition::open_existing),
            fs::invalid_handle);
  EXPECT_EQ(platform::last_error(), ENOENT);
  // The NUL is added through a counted string, because a literal would end at it. A C call given
  // this path would see only the part up to "a".
  const std::string with_nul = dir_.file("a") + std::string(1, '\0') + "b";
  EXPECT_EQ(
      fs::open(with_nul, fs::access_write, fs::share_read, fs::Disposition::create_or_replace),
      fs::invalid_handle);
  EXPECT_EQ(platform::last_error(), EINVAL);
  // Had the path been cut at the NUL, the create_or_replace above would have made this file.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("a")));
}

// A name fits when its native form (a Cyrillic letter takes two bytes) is
// at most 255 bytes; the disk agrees wherever the path's folders exist. A
// file is rewritten through a temporary file beside it whose name is longer
// (rewrite_temp_path): the rows of a rewritten file check that name, and the
// rewrite is made exactly when it fits, the file itself fitting either way.
TEST_F(FsTest, NamesFitTheFileSystemAsTheDiskHoldsThem) {
  struct Case {
    std::string name;
    bool fits;
    bool rewritten = false;  // the name checked is the rewrite's temporary file's
  };
  // The byte counts in the table below add 5 for the suffix, so a change of its length must stop
  // the test here.
  ASSERT_EQ(fs::rewrite_temp_suffix, ".~tmp");
  // \xE6 is one byte as written and two on disk. So 127 of them plus "c" make 255 bytes and fit,
  // while 128 make 256 and do not, though both are far below 255 as written.
  const std::vector<Case> cases = {
      {std::string(255, 'a'), true},
      {std::string(256, 'b'), false},
      {std::string(127, '\xE6') + "c", true},         // 254 + 1 bytes
      {std::string(128, '\xE6'), false},              // 256 bytes
      {std::string(200, '\xE6'), false},              // fewer than 255 as written
      {std::string(250, 't'), true, true},            // 250 + 5 bytes
      {std::string(251, 'u'), false, true},           // 251 + 5
      {std::string(125, '\xE6'), true, true},         // 250 + 5
      {std::string(124, '\xE6') + "vv", true, true},  // 250 + 5
      {std::string(125, '\xE6') + "w", false, true},  // 251 + 5
      {std::string(126, '\xE6'), false, true},        // 252 + 5: 131 as written
  };
  // Creates the folder that the real writes below go into, so that a refusal there is about the
  // name and not about a missing folder.
  dir_.write("folder/x", "");
  for (const Case& c : cases) {
    const std::string name = c.rewritten ? fs::rewrite_temp_path(c.name) : c.name;
    SCOPED_TRACE(name.size());
    // The name is tried alone, last, in the middle and in an absolute path: one component that is
    // too long spoils the path wherever it stands.
    for (const std::string& path : {name, "folder/" + name, "folder\\" + name + "/x",
                                    win(dir_.path()) + "\\folder\\" + name}) {
      EXPECT_EQ(fs::fits_file_system(path), c.fits) << path;
    }
    // The prediction is held against the disk itself: creating the file must succeed exactly when
    // fits_file_system said so.
    EXPECT_EQ(write_file(dir_.path() + "/folder/" + name, "n"), c.fits);
    if (!c.fits) {
      EXPECT_EQ(platform::last_error(), ENAMETOOLONG);
      // No folder made anywhere helps.
      EXPECT_FALSE(fs::create_directory(dir_.path() + "/" + name));
    }
    if (c.rewritten) {
      // The file's own name is at most 252 bytes in these rows, so it can be created even where
      // its temporary name cannot.
      const std::string file = dir_.path() + "/folder/" + c.name;
      ASSERT_TRUE(write_file(file, "old"));
      EXPECT_EQ(fs::write_replacing(file, "new", fs::rewrite_temp_path(file)), c.fits);
      if (!c.fits) {
        EXPECT_EQ(platform::last_error(), ENAMETOOLONG);
      }
      // For 251 + 5 bytes the temporary file cannot be made, and the old content must survive the
      // refused rewrite.
      EXPECT_EQ(read_all(file), c.fits ? "new" : "old");
    }
  }
  // The whole path within PATH_MAX.
  std::string deep;
  while (deep.size() < 4096) deep.append(200, 'd').push_back('/');
  // Each round adds 201 bytes, so the loop stops at 21 * 201 = 4221. The components are 200 bytes
  // long, so only the total length can be the reason for refusal.
  EXPECT_FALSE(fs::fits_file_system(deep));
  EXPECT_TRUE(fs::fits_file_system(deep.substr(0, 4000)));
}

// ---- open files ----------------------------------------------------------------

TEST_F(FsTest, DispositionsTable) {
  using D = fs::Disposition;
  struct Case {
    const char* name;
    bool exists;
    D disposition;
    bool opens;
    // Checked on success as well: 0 means that the open left no error behind, for instance when
    // open_or_create finds the file present.
    int error;
    const char* content_after;  // nullptr: no file
  };
  const Case cases[] = {
      {"open_existing, missing", false, D::open_existing, false, ENOENT, nullptr},
      {"open_existing, present", true, D::open_existing, true, 0, "old"},
      {"open_or_create, missing", false, D::open_or_create, true, 0, ""},
      {"open_or_create, present", true, D::open_or_create, true, 0, "old"},
      {"create_or_replace, missing", false, D::create_or_replace, true, 0, ""},
      {"create_or_replace, present", true, D::create_or_replace, true, 0, ""},
      {"create_new, missing", false, D::create_new, true, 0, ""},
      {"create_new, present", true, D::create_new, false, EEXIST, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("f.txt");
    // Clears what the previous row left; remove does not complain when there is no file.
    std::filesystem::remove(path);
    if (c.exists) dir_.write("f.txt", "old");
    platform::set_last_error(0);
    const fs::Handle h =
        fs::open(path, fs::access_read | fs::access_write, fs::share_none, c.disposition);
    EXPECT_EQ(h != fs::invalid_handle, c.opens);
    EXPECT_EQ(platform::last_error(), c.error);
    if (h != fs::invalid_handle) fs::close(h);
    // An empty string and nullptr differ here: "" demands that an empty file exists, nullptr that
    // none does.
    if (c.content_after)
      EXPECT_EQ(dir_.read("f.txt"), c.content_after);
    else
      EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(FsTest, ReadWriteSeekSizeTruncate) {
  const std::string path = dir_.file("rw.bin");
  const fs::Handle h = fs::open(path, fs::access_read | fs::access_write, fs::share_none,
                                fs::Disposition::create_new);
  ASSERT_NE(h, fs::invalid_handle);
  EXPECT_EQ(fs::write(h, "hello world", 11), 11);
  EXPECT_EQ(fs::size(h), 11);
  // The third argument is the origin: 0 the start, 1 the current position, 2 the end.
  EXPECT_EQ(fs::seek(h, 0, 0), 0);
  char buffer[32] = {};
  EXPECT_EQ(fs::read(h, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // Reading 5 bytes from the start left the position at 5, so one further is 6. The next seek
  // reaches the same place from the end: 11 - 5 = 6.
  EXPECT_EQ(fs::seek(h, 1, 1), 6);
  EXPECT_EQ(fs::seek(h, -5, 2), 6);
  EXPECT_EQ(fs::read(h, buffer, sizeof buffer), 5);  // stops at the end
  EXPECT_EQ(std::string(buffer, 5), "world");
  // At the end of the file a read gives 0, which is distinct from the -1 of an error.
  EXPECT_EQ(fs::read(h, buffer, sizeof buffer), 0);

  // 7 is no known origin; the -100 below has a valid origin but would land before the start. Both
  // are refused with the same error.
  EXPECT_EQ(fs::seek(h, 0, 7), -1);
  EXPECT_EQ(platform::last_error(), EINVAL);
  EXPECT_EQ(fs::seek(h, -100, 0), -1);
  EXPECT_EQ(platform::last_error(), EINVAL);

  EXPECT_EQ(fs::seek(h, 5, 0), 5);
  // Cuts at the current position, so the seek to 5 decides the new size: "hello world" becomes
  // "hello".
  EXPECT_TRUE(fs::truncate_here(h));
  EXPECT_EQ(fs::size(h), 5);
  EXPECT_TRUE(fs::flush(h));
  EXPECT_TRUE(fs::close(h));
  EXPECT_EQ(dir_.read("rw.bin"), "hello");

  // A closed handle fails everywhere, with EBADF.
  EXPECT_EQ(fs::read(h, buffer, 1), -1);
  EXPECT_EQ(platform::last_error(), EBADF);
  // Zeroed so that the EBADF checked next must come from the write and is not left over from the
  // read.
  platform::set_last_error(0);
  EXPECT_EQ(fs::write(h, "x", 1), -1);
  EXPECT_EQ(platform::last_error(), EBADF);
  EXPECT_EQ(fs::size(h), -1);
  EXPECT_FALSE(fs::close(h));
  EXPECT_FALSE(fs::close(fs::invalid_handle));
}

TEST_F(FsTest, NewFilesAre0644AndHandlesCloseOnExec) {
  // The umask belongs to the process and would change the expected mode. It is fixed for the open
  // and restored before the first ASSERT, which could leave the test early.
  const mode_t old_mask = ::umask(022);
  const fs::Handle h =
      fs::open(dir_.file("m.txt"), fs::access_write, fs::share_read, fs::Disposition::create_new);
  ::umask(old_mask);
  ASSERT_NE(h, fs::invalid_handle);
  // The handle is passed straight to fcntl, so it has to be a real file descriptor. With this flag
  // set, a program started by exec does not inherit it.
  EXPECT_NE(::fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
  // The open itself is non-blocking only; the handle is not.
  EXPECT_EQ(::fcntl(h, F_GETFL) & O_NONBLOCK, 0);
  fs::close(h);
  struct stat st;
  ASSERT_EQ(::stat(dir_.file("m.txt").c_str(), &st), 0);
  // The 0777 mask drops the file type bits, leaving only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FsTest, FoldersAndPipesAreNotOpenedAsFiles) {
  std::filesystem::create_directory(dir_.file("folder"));
  EXPECT_EQ(fs::open(dir_.file("folder"), fs::access_read, fs::share_read,
                     fs::Disposition::open_existing),
            fs::invalid_handle);
  EXPECT_EQ(platform::last_error(), EISDIR);
  // Opening a FIFO nobody writes to must not block.
  ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(
      fs::open(dir_.file("fifo"), fs::access_read, fs::share_read, fs::Disposition::open_existing),
      fs::invalid_handle);
  EXPECT_EQ(platform::last_error(), EINVAL);
}

TEST_F(FsTest, SecondWriterWithoutSharingIsRefused) {
  const std::string path = dir_.file("shared.txt");
  // This writer shares reading only, which is what shuts out further writers until it closes.
  const fs::Handle first =
      fs::open(path, fs::access_write, fs::share_read, fs::Disposition::create_or_replace);
  ASSERT_NE(first, fs::invalid_handle);
  ASSERT_EQ(fs::write(first, "first", 5), 5);

  // Refused, and the refused replace did not truncate the first writer's data.
  EXPECT_EQ(fs::open(path, fs::access_write, fs::share_read, fs::Disposition::create_or_replace),
            fs::invalid_handle);
  EXPECT_EQ(platform::last_error(), EWOULDBLOCK);
  // The sharing check has to come before the truncation; in the other order, a refused
  // create_or_replace would already have emptied the file.
  EXPECT_EQ(dir_.read("shared.txt"), "first");
  EXPECT_EQ(fs::open(path, fs::access_read | fs::access_write, fs::share_none,
                     fs::Disposition::open_existing),
            fs::invalid_handle);
  EXPECT_EQ(platform::last_error(), EWOULDBLOCK);

  // Readers are not held up.
  const fs::Handle reader = fs::open(path, fs::access_read, fs::share_read | fs::share_write,
                                     fs::Disposition::open_existing);
  EXPECT_NE(reader, fs::invalid_handle);
  fs::close(reader);

  fs::close(first);
  // The claim ends with the first handle: the same path opens for writing once that is closed.
  const fs::Handle second =
      fs::open(path, fs::access_write, fs::share_read, fs::Disposition::open_existing);
  EXPECT_NE(second, fs::invalid_handle);
  fs::close(second);
}

TEST_F(FsTest, WritersThatShareWritingMayOpenTogether) {
  const std::string path = dir_.file("log.txt");
  const unsigned share = fs::share_read | fs::share_write;
  const fs::Handle a = fs::open(path, fs::access_write, share, fs::Disposition::open_or_create);
  // Opened while a is still open. Both sides grant share_write, unlike in the test above.
  const fs::Handle b = fs::open(path, fs::access_write, share, fs::Disposition::open_or_create);
  EXPECT_NE(a, fs::invalid_handle);
  EXPECT_NE(b, fs::invalid_handle);
  fs::close(a);
  fs::close(b);
}

TEST_F(FsTest, WritingNeverFollowsALinkInTheLastComponent) {
  dir_.write("target.txt", "keep");
  ASSERT_EQ(::symlink(dir_.file("target.txt").c_str(), dir_.file("link.txt").c_str()), 0);
  // The three dispositions that accept an existing name; create_new refuses one anyway.
  for (fs::Disposition d : {fs::Disposition::open_existing, fs::Disposition::create_or_replace,
                            fs::Disposition::open_or_create}) {
    EXPECT_EQ(fs::open(dir_.file("link.txt"), fs::access_write, fs::share_read, d),
              fs::invalid_handle);
    EXPECT_EQ(platform::last_error(), ELOOP);
  }
  // Had create_or_replace followed the link, the target would now be empty.
  EXPECT_EQ(dir_.read("target.txt"), "keep");
  // Reading through it is fine.
  EXPECT_EQ(read_all(dir_.file("link.txt")), "keep");
}

// ---- names on disk -------------------------------------------------------------

TEST_F(FsTest, MoveNeverReplacesReplaceDoes) {
  dir_.write("a.txt", "A");
  dir_.write("b.txt", "B");
  EXPECT_FALSE(fs::move(dir_.file("a.txt"), dir_.file("b.txt")));
  EXPECT_EQ(platform::last_error(), EEXIST);
  // A target that differs only in case is the same name.
  EXPECT_FALSE(fs::move(dir_.file("a.txt"), dir_.file("B.TXT")));
  // Both files are checked after the two refusals, since a plain rename would have overwritten
  // b.txt, or made a separate B.TXT on a case-sensitive disk.
  EXPECT_EQ(dir_.read("a.txt"), "A");
  EXPECT_EQ(dir_.read("b.txt"), "B");

  // The source is found regardless of case, while the target, having no match, gets its name as
  // written.
  EXPECT_TRUE(fs::move(dir_.file("A.TXT"), dir_.file("c.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("a.txt")));
  EXPECT_EQ(dir_.read("c.txt"), "A");

  // Folders move too, and also never over an existing one.
  std::filesystem::create_directory(dir_.file("d1"));
  std::filesystem::create_directory(dir_.file("d2"));
  EXPECT_FALSE(fs::move(dir_.file("d1"), dir_.file("d2")));
  EXPECT_EQ(platform::last_error(), EEXIST);
  EXPECT_TRUE(fs::move(dir_.file("d1"), dir_.file("d3")));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("d3")));

  EXPECT_FALSE(fs::move(dir_.file("missing"), dir_.file("x")));
  EXPECT_EQ(platform::last_error(), ENOENT);

  EXPECT_TRUE(fs::replace(dir_.file("c.txt"), dir_.file("b.txt")));
  EXPECT_EQ(dir_.read("b.txt"), "A");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("c.txt")));
}

TEST_F(FsTest, CreateRemoveAndDeleteReportErrors) {
  EXPECT_TRUE(fs::create_directory(dir_.file("new")));
  // The disk would accept NEW beside new; the refusal comes from treating them as one name.
  EXPECT_FALSE(fs::create_directory(dir_.file("NEW")));
  EXPECT_EQ(platform::last_error(), EEXIST);
  dir_.write("new/f.txt", "x");
  EXPECT_FALSE(fs::remove_directory(dir_.file("new")));
  EXPECT_EQ(platform::last_error(), ENOTEMPTY);
  // A folder is refused even by name alone: files and folders each have their own removal call.
  EXPECT_FALSE(fs::delete_file(dir_.file("new")));
  EXPECT_EQ(platform::last_error(), EISDIR);
  EXPECT_TRUE(fs::delete_file(dir_.file("New/F.TXT")));
  EXPECT_FALSE(fs::delete_file(dir_.file("new/f.txt")));
  EXPECT_EQ(platform::last_error(), ENOENT);
  // The same call that failed with ENOTEMPTY succeeds now that the file inside is gone.
  EXPECT_TRUE(fs::remove_directory(dir_.file("new")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("new")));
}

TEST_F(FsTest, AttributesAndReadOnly) {
  dir_.write("f.bin", std::string(1234, 'x'));
  // Sets access and modification time to the same whole second, giving modified, counted in
  // seconds since 1970, an exact value to match.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir_.file("f.bin").c_str(), times, 0), 0);

  auto a = fs::attributes(dir_.file("F.BIN"));
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->is_directory);
  EXPECT_FALSE(a->read_only);
  EXPECT_EQ(a->size, 1234u);
  EXPECT_EQ(a->modified, 1000000000);

  EXPECT_TRUE(fs::set_read_only(dir_.file("f.bin"), true));
  a = fs::attributes(dir_.file("f.bin"));
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->read_only);
  struct stat st;
  ASSERT_EQ(::stat(dir_.file("f.bin").c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others: read-only clears all three.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_TRUE(fs::set_read_only(dir_.file("f.bin"), false));
  EXPECT_FALSE(fs::attributes(dir_.file("f.bin"))->read_only);

  std::filesystem::create_directory(dir_.file("sub"));
  a = fs::attributes(dir_.file("SUB"));
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->is_directory);

  EXPECT_FALSE(fs::attributes(dir_.file("missing")).has_value());
  EXPECT_EQ(platform::last_error(), ENOENT);
  EXPECT_FALSE(fs::set_read_only(dir_.file("missing"), true));
}

TEST_F(FsTest, ListIsSortedByByteOrderAndFiltered) {
  // "\xD0\x90" is Cyrillic A in UTF-8 on disk, "\xC0" in Windows-1251.
  for (const char* name : {"b.txt", "Z.Xml", "a.XMLX", "A.xml", "c", "ab c", "\xD0\x90.txt"})
    dir_.write(name, "");
  std::filesystem::create_directory(dir_.file("Sub"));

  // Reduces entries to their names so that one comparison checks order, content and count
  // together.
  auto names = [](const std::vector<fs::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  };
  const auto all = fs::list(win(dir_.path()) + "\\*.*");
  EXPECT_EQ(platform::last_error(), 0);
  // Byte order puts capitals before small letters and 0xC0 last; "a.XMLX" precedes "ab c" because
  // '.' (0x2E) is less than 'b' (0x62).
  EXPECT_EQ(names(all), (std::vector<std::string>{"A.xml", "Sub", "Z.Xml", "a.XMLX", "ab c",
                                                  "b.txt", "c", "\xC0.txt"}));
  EXPECT_EQ(names(fs::list(dir_.path() + "/*")), names(all));
  EXPECT_EQ(names(fs::list(dir_.path() + "/*.XML")), (std::vector<std::string>{"A.xml", "Z.Xml"}));
  // '?' stands for one Windows-1251 character, so it accepts the Cyrillic letter although that
  // takes two bytes on disk.
  EXPECT_EQ(names(fs::list(dir_.path() + "/?.txt")),
            (std::vector<std::string>{"b.txt", "\xC0.txt"}));
  EXPECT_EQ(names(fs::list(dir_.path() + "/\xE0.TXT")), (std::vector<std::string>{"\xC0.txt"}));

  // The folder part is resolved like any path.
  dir_.write("Sub/x.dat", "12345");
  const auto sub = fs::list(dir_.path() + "\\SUB\\*.*");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].name, "x.dat");
  EXPECT_EQ(sub[0].attributes.size, 5u);
  EXPECT_FALSE(sub[0].attributes.is_directory);
  // Without a trailing separator the last component is the pattern, so this returns the folder
  // itself, under its name on disk, and not its contents.
  const auto folder = fs::list(dir_.path() + "/sub");
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0].name, "Sub");
  EXPECT_TRUE(folder[0].attributes.is_directory);

  // Nothing matched: empty with no error. No folder: empty with the error.
  EXPECT_TRUE(fs::list(dir_.path() + "/*.none").empty());
  // An empty result alone does not tell the two cases apart; callers have to look at last_error.
  EXPECT_EQ(platform::last_error(), 0);
  EXPECT_TRUE(fs::list(dir_.path() + "/missing/*.*").empty());
  EXPECT_EQ(platform::last_error(), ENOENT);
}

TEST(WildcardMatch, WindowsStyleTable) {
  struct Case {
    std::string pattern;
    std::string name;
    bool match;
  };
  // "*.*" accepts a name without a dot, yet "*.xml" still needs its dot. "*ab" against "aab" needs
  // a retry: the star first takes nothing, 'b' then fails on the second 'a', and the star must
  // grow by one.
  const Case cases[] = {
      {"*", "anything.at.all", true},
      {"*", "noext", true},
      {"*.*", "noext", true},
      {"*.*", "a.b", true},
      {"*.*", ".hidden", true},
      {"*.XML", "a.xml", true},
      {"*.XML", "A.XMLX", false},
      {"*.xml", "a.b.xml", true},
      {"*.xml", "xml", false},
      {"a?c", "abc", true},
      {"a?c", "ABC", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"?", "", false},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXcYYb", false},
      {"*ab", "aab", true},
      {"**a", "ba", true},
      {"save?.dat", "SAVE1.DAT", true},
      {"save?.dat", "save10.dat", false},
      {"file.txt", "FILE.TXT", true},
      {"\xE0*", "\xC0\xC1", true},  // Cyrillic а* matches АБ
      {"\xB8", "\xA8", true},       // ё and Ё
      {"\xE0", "a", false},         // Cyrillic а is not Latin a
      {"*x", std::string(300, 'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs::wildcard_match(c.pattern, c.name), c.match)
        << '"' << c.pattern << "\" vs \"" << c.name << '"';
  }
}

// Many stars against a long name that does not match must not take
// exponential time.
TEST(WildcardMatch, PathologicalPatternStaysFast) {
  // The name holds no 'b', so no split can match, and a matcher that tried each split for each
  // star would hardly finish. There is no time limit here: slowness shows only as a test that runs
  // on.
  const std::string pattern = std::string(50, '*') + std::string(100, 'a') + "b";
  const std::string name(5000, 'a');
  EXPECT_FALSE(fs::wildcard_match(pattern, name));
}

// ---- the executable and the current folder -------------------------------------

TEST(ModulePath, IsTheRunningExecutableUnlessReplaced) {
  const std::string real = fs::module_path();
  EXPECT_EQ(real, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(real.front(), '/');
  // The replacement holds for the whole process, so it is taken back below and the real path
  // checked again.
  fs::set_module_path_for_tests("/opt/game/orlen_vale");
  EXPECT_EQ(fs::module_path(), "/opt/game/orlen_vale");
  fs::set_module_path_for_tests("");
  EXPECT_EQ(fs::module_path(), real);
}

TEST_F(FsTest, CurrentDirectoryFollowsCaseResolution) {
  // The current folder is shared by the whole process; it is kept here and restored at the end so
  // that later tests do not start inside a temporary folder.
  const std::string before = fs::current_directory();
  ASSERT_FALSE(before.empty());
  std::filesystem::create_directory(dir_.file("Work"));
  ASSERT_TRUE(fs::set_current_directory(win(dir_.path()) + "\\WORK"));
  // canonical resolves symbolic links, so the comparison holds even if the temporary folder is
  // reached through one.
  EXPECT_EQ(fs::current_directory(), std::filesystem::canonical(dir_.file("Work")).string());
  dir_.write("Work/Rel.txt", "rel");
  // A relative path is resolved against the new current folder, again without regard to case.
  EXPECT_EQ(read_all("rel.TXT"), "rel");
  EXPECT_FALSE(fs::set_current_directory(dir_.file("missing")));
  EXPECT_EQ(platform::last_error(), ENOENT);
  ASSERT_TRUE(fs::set_current_directory(before));
}

// ---- replacing a file whole ------------------------------------------------------

// Each step of write_replacing failed in turn by the test hook: the call
// reports EIO, the file keeps its old content and no temporary file is left;
// only the step asked for fails, and a later call succeeds again.
TEST_F(FsTest, ReplacingFailsAtTheHookedStepAndKeepsTheOldFile) {
  const std::string path = dir_.file("game.sav");
  const std::string temp = path + ".tmp";
  struct Case {
    fs::ReplacingStep step;
    const char* name;
  };
  for (const Case& c :
       {Case{fs::ReplacingStep::write, "write"}, Case{fs::ReplacingStep::flush, "flush"},
        Case{fs::ReplacingStep::rename, "rename"}}) {
    SCOPED_TRACE(c.name);
    // Resets the content for each step, so that "first" below can only come from this round's own
    // replacement.
    dir_.write("game.sav", "old");
    // The second step of the kind fails: the first call goes through.
    fs::fail_replacing_step_for_tests(c.step, 2);
    ASSERT_TRUE(fs::write_replacing(path, "first", temp));
    EXPECT_EQ(dir_.read("game.sav"), "first");
    EXPECT_FALSE(fs::write_replacing(path, "second", temp));
    EXPECT_EQ(platform::last_error(), EIO);
    EXPECT_EQ(dir_.read("game.sav"), "first");
    EXPECT_FALSE(std::filesystem::exists(temp));
    // The hook fires once: the third call passes without disarming it.
    EXPECT_TRUE(fs::write_replacing(path, "third", temp));
    EXPECT_EQ(dir_.read("game.sav"), "third");
  }
  // Armed and disarmed: nothing fails.
  fs::fail_replacing_step_for_tests(fs::ReplacingStep::rename, 1);
  // Armed with 1, the very next rename would fail; a count of 0 cancels that.
  fs::fail_replacing_step_for_tests(fs::ReplacingStep::rename, 0);
  EXPECT_TRUE(fs::write_replacing(path, "fourth", temp));
  EXPECT_EQ(dir_.read("game.sav"), "fourth");
}

}  // namespace
