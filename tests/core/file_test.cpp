// halvo::File: the open-mode table, text-mode reading, writing, seeking,
// attached handles and the log lines of failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "halvo/Exception.h"
#include "halvo/File.h"
#include "core/log_test_support.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

// The open modes (declared here: the C library has a trunc of its own).
constexpr int in = halvo::open_mode::in, out = halvo::open_mode::out, ate = halvo::open_mode::ate,
              app = halvo::open_mode::app, trunc = halvo::open_mode::trunc,
              binary = halvo::open_mode::binary;

class FileTest : public log_test::ProcessLogTest {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }

  // Reads the whole file in chunks of `chunk` bytes, until read gives 0.
  static std::string read_all(halvo::File& file, int chunk) {
    std::string out;
    std::vector<char> buffer(static_cast<size_t>(chunk));
    // The bound ends the loop with a mismatch rather than a hang should read never give 0.
    for (int guard = 0; guard < 10000; ++guard) {
      const int n = file.read(buffer.data(), chunk);
      if (n <= 0) break;
      EXPECT_LE(n, chunk);
      out.append(buffer.data(), static_cast<size_t>(n));
    }
    return out;
  }
};

TEST(OpenMode, StandardBitsMapToTheFixedValues) {
  EXPECT_EQ(halvo::to_open_mode(std::ios_base::in), in);
  // The numeric values of the standard flags differ between library implementations, so the
  // mapping has to go flag by flag; a plain cast could carry over the wrong bits.
  EXPECT_EQ(halvo::to_open_mode(std::ios_base::out | std::ios_base::trunc), out | trunc);
  EXPECT_EQ(halvo::to_open_mode(std::ios_base::in | std::ios_base::out | std::ios_base::binary |
                                std::ios_base::ate | std::ios_base::app),
            in | out | binary | ate | app);
  EXPECT_EQ(halvo::to_open_mode(std::ios_base::openmode()), 0);
}

TEST(PageSize, IsTheSystemsAndNeverZero) {
  EXPECT_EQ(halvo::page_size(), platform::page_size());
  EXPECT_GT(halvo::page_size(), 0u);
}

// ---- the open-mode table -------------------------------------------------------------

struct ModeCase {
  const char* label;
  bool exists;  // the file holds "0123456789" before
  int mode;
  bool opens;
  const char* after;  // content after writing "abc" (when opened for output); null: missing
};

class OpenModes : public FileTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OpenModes, SelectAccessAndDisposition) {
  const ModeCase& c = GetParam();
  if (c.exists) dir.write("f.bin", "0123456789");
  halvo::File file;
  ASSERT_EQ(file.open(path("f.bin").c_str(), c.mode), c.opens) << c.label;
  if (c.opens) {
    EXPECT_EQ(file.mode(), c.mode);
    if (c.mode & out) {
      EXPECT_EQ(file.write("abc", 3), 3);
    }
    EXPECT_TRUE(file.close());
    EXPECT_EQ(file.mode(), 0);
  }
  // The file is checked after refused opens too: an existing one must keep its ten digits, and a
  // missing one must not have been created (after is null). Reading it back relies on the close
  // above.
  if (c.after)
    EXPECT_EQ(dir.read("f.bin"), c.after) << c.label;
  else
    EXPECT_FALSE(platform::fs::attributes(path("f.bin"))) << c.label;
}

// Without trunc, app or ate, writing starts at the front and leaves what lies behind: abc over
// 0123456789 gives abc3456789. The rules differ from std::filebuf, where out alone empties the
// file, in|out needs an existing one and in|app is allowed. Here trunc needs out, and app can't be
// combined with in.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenModes,
    ::testing::Values(
        ModeCase{"in, missing", false, in | binary, false, nullptr},
        ModeCase{"in, existing", true, in | binary, true, "0123456789"},
        ModeCase{"out, missing creates", false, out | binary, true, "abc"},
        ModeCase{"out overwrites and keeps the tail", true, out | binary, true, "abc3456789"},
        ModeCase{"out|trunc empties", true, out | trunc | binary, true, "abc"},
        ModeCase{"out|app appends", true, out | app | binary, true, "0123456789abc"},
        ModeCase{"out|ate writes at the end", true, out | ate | binary, true, "0123456789abc"},
        ModeCase{"in|out keeps the content", true, in | out | binary, true, "abc3456789"},
        ModeCase{"in|out creates", false, in | out, true, "abc"},
        ModeCase{"in|out|trunc empties", true, in | out | trunc | binary, true, "abc"},
        ModeCase{"in|app is refused", true, in | app, false, "0123456789"},
        ModeCase{"in|out|app is refused", false, in | out | app, false, nullptr},
        ModeCase{"trunc alone is refused", false, trunc, false, nullptr},
        ModeCase{"in|trunc is refused", true, in | trunc, false, "0123456789"},
        ModeCase{"no mode is refused", false, 0, false, nullptr}));

TEST_F(FileTest, OpenTwiceFailsAndKeepsTheFirst) {
  dir.write("a", "A");
  dir.write("b", "B");
  halvo::File file;
  ASSERT_TRUE(file.open(path("a").c_str(), in));
  // A refused second open must leave the first handle in place; reading A afterwards proves it, as
  // the second file would give B.
  EXPECT_FALSE(file.open(path("b").c_str(), in));
  char c = 0;
  EXPECT_EQ(file.read(&c, 1), 1);
  EXPECT_EQ(c, 'A');
}

TEST_F(FileTest, CloseOfAClosedFileFails) {
  halvo::File file;
  EXPECT_FALSE(file.close());
  dir.write("a", "A");
  ASSERT_TRUE(file.open(path("a").c_str(), in));
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file.close());
  // After closing, handle() must no longer give the old value, which the system may hand out again
  // for another file.
  EXPECT_EQ(file.handle(), platform::fs::invalid_handle);
}

TEST_F(FileTest, FailedOpenKeepsTheSystemError) {
  halvo::File file;
  EXPECT_FALSE(file.open(path("missing").c_str(), in));
  auto* error = dynamic_cast<halvo::SystemErrorInfo*>(file.error_info());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), static_cast<uint32_t>(ENOENT));
}

TEST_F(FileTest, AWriterWithoutSharingLocksOutOtherWriters) {
  dir.write("w", "keep");
  // share_read lets others open the file for reading while this handle is held, but not for
  // writing.
  const auto other =
      platform::fs::open(path("w"), platform::fs::access_write, platform::fs::share_read,
                         platform::fs::Disposition::open_existing);
  ASSERT_NE(other, platform::fs::invalid_handle);
  halvo::File file;
  EXPECT_FALSE(file.open(path("w").c_str(), out | trunc));
  // The refusal must come before trunc takes effect, or a failed open would empty the other
  // writer's file.
  EXPECT_EQ(dir.read("w"), "keep");
  // Readers share with the writer.
  EXPECT_TRUE(file.open(path("w").c_str(), in));
  platform::fs::close(other);
}

// ---- log lines of failures and opens -------------------------------------------------------

TEST_F(FileTest, MissingFileForReadingIsAWarningAtVerbosityOne) {
  write_config("[!] *\n[halvo.io] *\n");
  halvo::File file;
  EXPECT_FALSE(file.open(path("nothing.ini").c_str(), in));
  const std::string log = log_text();
  // rfind with position 0 can match only at the start, so this is a starts-with test: the warning
  // must be the first thing in the log.
  EXPECT_EQ(log.rfind("[halvo.io] warning: '" + path("nothing.ini") + "' open failed: ", 0), 0u)
      << log;
  EXPECT_NE(log.find(platform::error_text(ENOENT)), std::string::npos) << log;
}

TEST_F(FileTest, WarningOfAMissingFileIsFilteredAboveVerbosityZero) {
  write_config("[!] *\n[halvo.io] *\nwarning = 0\n");
  halvo::File file;
  EXPECT_FALSE(file.open(path("nothing.ini").c_str(), in));
  EXPECT_EQ(log_text().find("open failed"), std::string::npos);
}

TEST_F(FileTest, FailedOpenForWritingIsAnError) {
  write_config("[!] *\n[halvo.io] *\n");
  halvo::File file;
  const std::string name = path("no/such/folder/f.txt");
  EXPECT_FALSE(file.open(name.c_str(), out | trunc));
  const std::string log = log_text();
  EXPECT_EQ(log.rfind("[halvo.io] error: '" + name + "' open failed: ", 0), 0u) << log;
}

TEST_F(FileTest, OpenedFileIsAnInfoLineAtVerbosityFive) {
  dir.write("f", "x");
  write_config("[!] *\n[halvo.io] info =5\n");
  {
    halvo::File file;
    EXPECT_TRUE(file.open(path("f").c_str(), in));
  }
  // Comparing the whole log also shows that closing in the destructor adds no line. An info line
  // has no severity word after the section name.
  EXPECT_EQ(log_text(), "[halvo.io] '" + path("f") + "' file opened.\n");
}

TEST_F(FileTest, OpenedFileIsQuietBelowVerbosityFive) {
  dir.write("f", "x");
  write_config("[!] *\n[halvo.io] info -5\n");
  halvo::File file;
  EXPECT_TRUE(file.open(path("f").c_str(), in));
  EXPECT_EQ(log_text().find("file opened"), std::string::npos);
}

TEST_F(FileTest, ReadingAWriteOnlyFileFailsWithAnErrorLine) {
  write_config("[!] *\n[halvo.io] *\n");
  halvo::File file;
  ASSERT_TRUE(file.open(path("w").c_str(), out));
  char buffer[4];
  // read gives 0 both here and at the end of a file, so the log line is what shows the failure.
  // EBADF is the system's answer to reading a descriptor opened for writing only.
  EXPECT_EQ(file.read(buffer, 4), 0);
  const std::string log = log_text();
  EXPECT_NE(log.find("[halvo.io] error: reading failed: " + platform::error_text(EBADF)),
            std::string::npos)
      << log;
}

TEST_F(FileTest, WritingAReadOnlyFileFailsWithAnErrorLine) {
  write_config("[!] *\n[halvo.io] *\n");
  dir.write("r", "data");
  halvo::File file;
  ASSERT_TRUE(file.open(path("r").c_str(), in));
  EXPECT_EQ(file.write("xy", 2), 0);
  EXPECT_NE(log_text().find("[halvo.io] error: writing failed: "), std::string::npos);
  EXPECT_EQ(dir.read("r"), "data");
}

// ---- text mode -----------------------------------------------------------------------------

struct TextCase {
  const char* label;
  std::string bytes;
  // Size asked for in each read; it decides where a CR and its LF are parted.
  int chunk;
  std::string text;
};

class TextMode : public FileTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextMode, ReadsAsTheTextLayerDelivers) {
  const TextCase& c = GetParam();
  dir.write("t.txt", c.bytes);
  halvo::File file;
  ASSERT_TRUE(file.open(path("t.txt").c_str(), in));
  EXPECT_EQ(read_all(file, c.chunk), c.text) << c.label;
  // Once the text has ended, it stays ended.
  char extra[8];
  // After Ctrl-Z there can still be bytes in the file, such as cd and CR LF after ab, so the end
  // has to hold even though the file itself goes on.
  EXPECT_EQ(file.read(extra, 8), 0) << c.label;
}

// With a chunk of 2, the bytes a, CR, LF, b have CR as the last of one piece and LF as the first
// of the next, yet must give one LF. With a chunk of 1, a read that meets CR mustn't return 0 for
// want of the next byte, since read_all takes 0 for the end. The literals are broken after \x1a
// because a hex escape takes in every hex digit that follows, such as the c of cd; the lengths
// count the joined bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, TextMode,
    ::testing::Values(TextCase{"CR LF is LF", "a\r\nb\r\n", 64, "a\nb\n"},
                      TextCase{"CR LF split across reads", "a\r\nb", 2, "a\nb"},
                      TextCase{"CR LF read a byte at a time", "\r\n\r\nx", 1, "\n\nx"},
                      TextCase{"lone CR stays", "a\rb", 64, "a\rb"},
                      TextCase{"lone CR at a chunk end stays", "a\rbc", 2, "a\rbc"},
                      TextCase{"CR at the end of the file stays", "ab\r", 3, "ab\r"},
                      TextCase{"CR CR LF", "\r\r\n", 64, "\r\n"},
                      TextCase{"CR CR LF split", "\r\r\n", 2, "\r\n"},
                      TextCase{"LF alone stays", "a\nb", 64, "a\nb"},
                      TextCase{"Ctrl-Z ends the text",
                               std::string("ab\x1a"
                                           "cd\r\n",
                                           7),
                               64, "ab"},
                      TextCase{"Ctrl-Z in a later chunk",
                               std::string("abcd\x1a"
                                           "ef",
                                           7),
                               2, "abcd"},
                      TextCase{"Ctrl-Z after a split CR",
                               std::string("a\r\x1a"
                                           "b",
                                           4),
                               2, "a\r"},
                      TextCase{"Ctrl-Z first",
                               std::string("\x1a"
                                           "abc",
                                           4),
                               64, ""}));

TEST_F(FileTest, BinaryModeDoesNotTranslate) {
  const std::string bytes(
      "a\r\nb\x1a"
      "c\r",
      7);
  dir.write("b.bin", bytes);
  halvo::File file;
  ASSERT_TRUE(file.open(path("b.bin").c_str(), in | binary));
  // Seven bytes in pieces of 3, 3 and 1, holding a CR LF, which text mode would shorten, and a
  // Ctrl-Z, at which it would stop.
  EXPECT_EQ(read_all(file, 3), bytes);
}

TEST_F(FileTest, WritingNeverTranslates) {
  halvo::File file;
  // Opened without binary, yet LF and CR LF both go out as given: translation applies to reading
  // alone.
  ASSERT_TRUE(file.open(path("w.txt").c_str(), out | trunc));
  EXPECT_EQ(file.write("a\nb\r\n", 5), 5);
  file.close();
  EXPECT_EQ(dir.read("w.txt"), "a\nb\r\n");
}

TEST_F(FileTest, ExternalLengthCountsLineFeedsInTextModeOnly) {
  // Four characters with two LFs: text mode counts each LF as two bytes, 4 + 2 = 6. The end
  // pointer text + 4 leaves out the terminating zero. This is a count only, as write stores LF
  // unchanged.
  const char text[] = "a\nb\n";
  dir.write("f", "x");
  halvo::File file;
  EXPECT_EQ(file.external_length(text, text + 4), 6);  // closed: mode 0 lacks binary
  ASSERT_TRUE(file.open(path("f").c_str(), in));
  EXPECT_EQ(file.external_length(text, text + 4), 6);
  file.close();
  ASSERT_TRUE(file.open(path("f").c_str(), in | binary));
  EXPECT_EQ(file.external_length(text, text + 4), 4);
}

// ---- seeking and sizes -----------------------------------------------------------------------

TEST_F(FileTest, SeekFollowsTheOriginRules) {
  dir.write("s", "12345");
  halvo::File file;
  ASSERT_TRUE(file.open(path("s").c_str(), in | binary));
  EXPECT_EQ(file.size(), 5);
  // Origin 0 is the start, 1 the current position and 2 the end; the result is the new position,
  // or -1 for a refused move.
  EXPECT_EQ(file.seek(2, 0), 2);
  EXPECT_EQ(file.seek(-10, 2), -1);  // before the start: refused without moving
  EXPECT_EQ(file.seek(0, 1), 2);
  EXPECT_EQ(file.seek(-1, 0), -1);
  EXPECT_EQ(file.seek(1, 3), -1);
  EXPECT_EQ(file.seek(0, 1), 2);
  // With size 5: 5 - 5 = 0, then 5 - 1 = 4, then 4 - 3 = 1 from the current position. Landing
  // exactly on 0 is allowed.
  EXPECT_EQ(file.seek(-5, 2), 0);
  EXPECT_EQ(file.seek(-1, 2), 4);
  EXPECT_EQ(file.seek(-3, 1), 1);
  EXPECT_EQ(file.seek(7, 0), 7);  // past the end is allowed
  char c;
  EXPECT_EQ(file.read(&c, 1), 0);
}

TEST_F(FileTest, SizeOfAClosedFileIsZeroAndFlushFails) {
  halvo::File file;
  EXPECT_EQ(file.size(), 0);
  EXPECT_FALSE(file.flush());
  ASSERT_TRUE(file.open(path("f").c_str(), out));
  EXPECT_EQ(file.write("abcd", 4), 4);
  EXPECT_TRUE(file.flush());
  EXPECT_EQ(file.size(), 4);
}

TEST_F(FileTest, AppendModeWritesAtTheEndAfterAnySeek) {
  dir.write("a", "xyz");
  halvo::File file;
  ASSERT_TRUE(file.open(path("a").c_str(), out | app | binary));
  // Seeking reports the place asked for, 0 and later 1, but each write goes to the end: xyz, then
  // xyz12, then xyz123.
  EXPECT_EQ(file.seek(0, 0), 0);
  EXPECT_EQ(file.write("12", 2), 2);
  EXPECT_EQ(file.seek(1, 0), 1);
  EXPECT_EQ(file.write("3", 1), 1);
  file.close();
  EXPECT_EQ(dir.read("a"), "xyz123");
}

// ---- attached handles -------------------------------------------------------------------------

TEST_F(FileTest, AttachedHandleIsNotOwned) {
  const auto handle =
      platform::fs::open(path("h"), platform::fs::access_read | platform::fs::access_write,
                         platform::fs::share_read, platform::fs::Disposition::create_or_replace);
  ASSERT_NE(handle, platform::fs::invalid_handle);
  {
    halvo::File file;
    EXPECT_FALSE(file.attach(platform::fs::invalid_handle, out));
    // attach takes the handle for use but not for closing, unlike open, so the test must close it
    // itself.
    ASSERT_TRUE(file.attach(handle, out | binary));
    EXPECT_FALSE(file.owns_handle());
    EXPECT_FALSE(file.attach(handle, out));  // already open
    EXPECT_EQ(file.write("ab", 2), 2);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(file.handle(), platform::fs::invalid_handle);
  }
  // Still open after the close and the destructor.
  EXPECT_EQ(platform::fs::write(handle, "cd", 2), 2);
  EXPECT_TRUE(platform::fs::close(handle));
  // The position belongs to the handle, so the direct write of cd went on where File's ab ended.
  EXPECT_EQ(dir.read("h"), "abcd");
}

TEST_F(FileTest, DestructorClosesAnOwnedHandle) {
  platform::fs::Handle handle;
  {
    halvo::File file;
    ASSERT_TRUE(file.open(path("o").c_str(), out));
    handle = file.handle();
    EXPECT_TRUE(file.owns_handle());
  }
  // Nothing may be opened between the destructor and this write: the system could reuse the
  // number, and the write would then succeed on another file.
  EXPECT_EQ(platform::fs::write(handle, "x", 1), -1);
  EXPECT_EQ(platform::last_error(), EBADF);
}

}  // namespace
