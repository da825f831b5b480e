// halvo::io::BasicFileBuf and FileBuf: compared operation by operation with
// std::filebuf on random sequences, then the decisions where they differ
// (text mode, putback, error mode, buffer sizes, attached handles).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <istream>
#include <locale>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/File.h"
#include "halvo/io/FileBuf.h"
#include "core/log_test_support.h"
#include "platform/fs.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace filebuf_test {

namespace {

// The open modes (declared here: the C library has a trunc of its own).
constexpr int in = halvo::open_mode::in, out = halvo::open_mode::out,
              trunc = halvo::open_mode::trunc, binary = halvo::open_mode::binary;
using halvo::io::FileBuf;
using traits = std::char_traits<char>;

// Fixture for the tests that work on real files; the tests on MemoryFile below need none.
class FileBufTest : public log_test::ProcessLogTest {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
};

// ---- differential: the same operations through both buffers ------------------------------

struct Mode {
  std::ios_base::openmode std_mode;
  // Gates the comparison of in_avail() outside output mode in one_step.
  bool readable;
  // Makes run() move both buffers to the end after opening, and random_seek write out pending
  // output before it compares positions.
  bool appends;
};

// Not out alone: std::filebuf empties the file there (as C's "w"), while ours
// keeps the content (the mode table tests that).
const Mode kModes[] = {
    {std::ios_base::in | std::ios_base::out | std::ios_base::binary, true, false},
    {std::ios_base::in | std::ios_base::binary, true, false},
    {std::ios_base::out | std::ios_base::trunc | std::ios_base::binary, false, false},
    {std::ios_base::out | std::ios_base::app | std::ios_base::binary, false, true},
    {std::ios_base::in | std::ios_base::out | std::ios_base::trunc | std::ios_base::binary, true,
     false},
    {std::ios_base::in | std::ios_base::out | std::ios_base::ate | std::ios_base::binary, true,
     false},
};

// Draws one sequence of operations from the seed and applies each step to both buffers, comparing
// results as it goes. The first difference is kept in error_ and ends the sequence; trace_ holds
// the steps that led there. One object is good for one run, since the state fields are not reset.
class Differential {
 public:
  // The seed alone decides the file content, the mode, the buffering and the steps, so a failing
  // seed can be run again by itself. Adding, removing or reordering calls of pick() changes what a
  // given seed means.
  Differential(const std::string& ours_path, const std::string& theirs_path, uint32_t seed)
      : ours_path_(ours_path), theirs_path_(theirs_path), rng_(seed) {}

  // Runs one random sequence; returns a description of the first difference,
  // empty when there was none.
  std::string run() {
    std::string initial;
    const int initial_length = pick(0, 40);
    for (int i = 0; i < initial_length; ++i) initial += static_cast<char>('a' + pick(0, 25));
    // Both files start with the same bytes, and a file left by an earlier seed is replaced.
    write_file(ours_path_, initial);
    write_file(theirs_path_, initial);

    mode_ = kModes[pick(0, static_cast<int>(std::size(kModes)) - 1)];
    const int buffering = pick(0, 11);  // 0 default, 1 setbuf(0, 0), n: a buffer of n - 1
    // Sixteen cells are enough: the largest draw, 11, uses 10 of them. The vectors are declared
    // before the two buffers so that they are destroyed after them, since a buffer may still write
    // out its cells when it is destroyed.
    std::vector<char> ours_buffer(16), theirs_buffer(16);
    FileBuf ours;
    std::filebuf theirs;
    // The buffer is chosen before open, because an implementation of std::filebuf may ignore
    // setbuf on an open file.
    if (buffering == 1) {
      ours.pubsetbuf(nullptr, 0);
      theirs.pubsetbuf(nullptr, 0);
    } else if (buffering > 1) {
      ours.pubsetbuf(ours_buffer.data(), buffering - 1);
      theirs.pubsetbuf(theirs_buffer.data(), buffering - 1);
    }
    // First line of the trace, so that a failure message shows the starting conditions as well as
    // the steps.
    note("mode " + std::to_string(halvo::to_open_mode(mode_.std_mode)) + " buffering " +
         std::to_string(buffering) + " initial '" + initial + "'");
    if (!ours.open(ours_path_.c_str(), halvo::to_open_mode(mode_.std_mode)))
      return fail("open (ours)");
    if (!theirs.open(theirs_path_, mode_.std_mode)) return fail("open (theirs)");

    // With append, C's "a" starts at the end and ours where the first write
    // takes it: start both at the end.
    if (mode_.appends)
      same("seekoff(0, end)", std::streamoff(ours.pubseekoff(0, std::ios_base::end)),
           std::streamoff(theirs.pubseekoff(0, std::ios_base::end)));
    const int steps = pick(10, 80);
    // one_step reports through error_, so the loop stops at the first difference; later ones would
    // mostly be consequences of it.
    for (int step = 0; step < steps && error_.empty(); ++step) one_step(ours, theirs);
    if (!error_.empty()) return error_;

    // Closing writes out what is still pending, so it must come before the files are read back.
    // Only success or failure is compared, as the pointers returned belong to different objects.
    const bool ours_closed = ours.close() != nullptr;
    const bool theirs_closed = theirs.close() != nullptr;
    if (ours_closed != theirs_closed) return fail("close result");
    // The last check catches output that was accepted with the right result but was lost or landed
    // at the wrong place in the file.
    const std::string a = read_file(ours_path_), b = read_file(theirs_path_);
    if (a != b) return fail("final bytes '" + a + "' vs '" + b + "'");
    return {};
  }

 private:
  enum class Dir { none, read, write };

  // Both bounds are included: pick(0, 1) is a coin toss, and pick(0, 12) has thirteen results.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  void note(const std::string& text) { trace_ += text + "\n"; }
  std::string fail(const std::string& what) {
    error_ = "difference at " + what + "\nafter:\n" + trace_;
    return error_;
  }
  // The operations themselves run while the arguments are evaluated; here their results are only
  // compared. The step is noted before the comparison, so the trace ends with the step that
  // differed. Once error_ is set, later differences do not overwrite it.
  template <class T>
  void same(const std::string& what, const T& a, const T& b) {
    note(what);
    if (!(a == b) && error_.empty()) {
      std::ostringstream text;
      text << what << ": ours " << a << ", theirs " << b;
      fail(text.str());
    }
  }

  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Makes the same random seek or tell on both buffers, compares the resulting positions and then
  // updates the state that one_step relies on. Offsets reach a little beyond both ends on purpose:
  // with the hint at 40, case 0 draws from -3 to 45, so refused positions and positions past the
  // end are compared too.
  void random_seek(FileBuf& ours, std::filebuf& theirs) {
    if (mode_.appends) {
      // With append, pending output goes to the end: write it out before asking
      // for positions (std::filebuf reports the position before the append).
      same("pubsync", ours.pubsync(), theirs.pubsync());
    }
    // An estimate and not the real size: it starts at the longest initial content and grows with
    // each sputn, while single characters from sputc are not counted.
    const int size = static_cast<int>(read_size_hint_);
    std::string what;
    std::streamoff a = -1, b = -1;
    bool moves = true;  // a move empties the get area of both buffers
    switch (pick(0, 4)) {
      case 0: {
        const int off = pick(-3, size + 5);
        what = "seekoff(" + std::to_string(off) + ", beg)";
        a = ours.pubseekoff(off, std::ios_base::beg);
        b = theirs.pubseekoff(off, std::ios_base::beg);
        break;
      }
      case 1: {
        const int off = pick(-8, 8);
        what = "seekoff(" + std::to_string(off) + ", cur)";
        a = ours.pubseekoff(off, std::ios_base::cur);
        b = theirs.pubseekoff(off, std::ios_base::cur);
        // A seek relative to the current position is not counted as a move, so a following
        // in_avail() is compared only by whether it is positive.
        moves = false;
        break;
      }
      case 2: {
        const int off = pick(-size - 3, 5);
        what = "seekoff(" + std::to_string(off) + ", end)";
        a = ours.pubseekoff(off, std::ios_base::end);
        b = theirs.pubseekoff(off, std::ios_base::end);
        break;
      }
      case 3: {
        const int pos = pick(0, size + 5);
        what = "seekpos(" + std::to_string(pos) + ")";
        a = ours.pubseekpos(pos);
        b = theirs.pubseekpos(pos);
        break;
      }
      default:
        what = "tell";
        a = ours.pubseekoff(0, std::ios_base::cur);
        b = theirs.pubseekoff(0, std::ios_base::cur);
        moves = false;
        break;
    }
    // Failures are compared as well: both sides must then give -1.
    same(what, a, b);
    // A failed seek is no positioning: the direction may not change after it.
    if (a != -1) {
      last_ = Dir::none;
      moved_ = moves;
      // Asking for the position need not write anything out, so the flag survives it. The text is
      // compared because case 1 can draw the offset 0 as well, which makes it a tell under another
      // name.
      if (what != "tell" && what != "seekoff(0, cur)") theirs_may_hold_output_ = false;
    }
    // After a seek the character before the position need not be in the buffer any more, so the
    // next step must not try to put one back.
    bumped_ = false;
  }

  // Draws and compares one operation: 0 to 5 read, 6 asks in_avail, 7 to 9 write, 10 and 11 seek,
  // 12 syncs. The state fields keep the sequence within what both buffers are expected to do
  // alike; an operation whose condition is not met is replaced by a plain read or skipped.
  void one_step(FileBuf& ours, std::filebuf& theirs) {
    const int op = pick(0, 12);
    const bool reading = op <= 5;
    const bool writing = op >= 7 && op <= 9;
    // A change of direction: with or without a seek in between (in binary
    // mode both buffers keep the position).
    if (((reading && last_ == Dir::write) || (writing && last_ == Dir::read)) && pick(0, 1))
      random_seek(ours, theirs);
    if (!error_.empty()) return;
    // Taken after the optional seek above, so that seek counts as well. Clearing moved_ here means
    // that it holds for the directly following operation only.
    const bool after_move = moved_;
    moved_ = false;

    switch (op) {
      case 0:
        same("sgetc", ours.sgetc(), theirs.sgetc());
        bumped_ = false;
        break;
      case 1:
      case 2: {
        const auto a = ours.sbumpc(), b = theirs.sbumpc();
        same("sbumpc", a, b);
        // At the end of the file last_char_ receives a meaningless value, but bumped_ is then
        // false and it is not used.
        bumped_ = a != traits::eof();
        last_char_ = traits::to_char_type(a);
        break;
      }
      case 3: {
        const int n = pick(0, 12);
        char a[16] = {}, b[16] = {};
        const auto na = ours.sgetn(a, n), nb = theirs.sgetn(b, n);
        same("sgetn(" + std::to_string(n) + ")", na, nb);
        // The counts are clamped at 0 before they become string lengths. Comparing the strings
        // shows the bytes themselves, which equal counts alone would not prove.
        same("sgetn bytes", std::string(a, static_cast<size_t>(std::max<std::streamsize>(na, 0))),
             std::string(b, static_cast<size_t>(std::max<std::streamsize>(nb, 0))));
        bumped_ = false;
        break;
      }
      case 4:
        // sungetc is tried only directly after a successful sbumpc, when one character is sure to
        // be available for it. How far back a buffer can go beyond that is its own affair.
        if (bumped_) {
          same("sungetc", ours.sungetc(), theirs.sungetc());
          bumped_ = false;
        } else {
          same("sgetc", ours.sgetc(), theirs.sgetc());
        }
        break;
      case 5:
        if (bumped_) {
          // Put back a character: the same one, or another one, which the
          // next read must deliver.
          const char c = pick(0, 1) ? last_char_ : static_cast<char>('A' + pick(0, 25));
          same(std::string("sputbackc(") + c + ")", ours.sputbackc(c), theirs.sputbackc(c));
          // Two reads follow: the first must deliver the character put back, the second must show
          // that the one after it is neither lost nor repeated.
          same("sbumpc after putback", ours.sbumpc(), theirs.sbumpc());
          same("sgetc after putback", ours.sgetc(), theirs.sgetc());
          bumped_ = false;
        } else {
          same("sbumpc", ours.sbumpc(), theirs.sbumpc());
        }
        break;
      case 6:
        if (ours.in_output_mode()) {
          // Ours gives -1 while writing (std::filebuf what the file holds).
          same("in_avail while writing", ours.in_avail(), std::streamsize(-1));
        } else if (mode_.readable && !theirs_may_hold_output_) {
          // (After writing, std::filebuf may still hold output that a tell
          // did not write out, and count the file's bytes without it.)
          if (after_move) {
            // Past the end std::filebuf reports a negative count; ours 0.
            same("in_avail after a move", ours.in_avail(),
                 std::max<std::streamsize>(theirs.in_avail(), 0));
          } else {
            // Without a move the count may cover just what is in the get area, which depends on
            // how much each buffer read ahead. Only whether something is available can be compared
            // then.
            same("in_avail > 0", ours.in_avail() > 0, theirs.in_avail() > 0);
          }
        }
        break;
      case 7:
      case 8: {
        const char c = static_cast<char>('0' + pick(0, 9));
        same(std::string("sputc(") + c + ")", ours.sputc(c), theirs.sputc(c));
        break;
      }
      case 9: {
        const int n = pick(0, 14);
        std::string text;
        for (int i = 0; i < n; ++i) text += static_cast<char>('A' + pick(0, 25));
        same("sputn(" + text + ")", ours.sputn(text.data(), n), theirs.sputn(text.data(), n));
        // Added even if the write was refused, as the hint only widens the range of later seeks.
        read_size_hint_ += static_cast<size_t>(n);
        break;
      }
      case 10:
      case 11:
        random_seek(ours, theirs);
        return;
      default:
        // No sync is compared directly after reading. Clearing the flag is right in that case too,
        // since a read has already cleared it.
        if (last_ != Dir::read) same("pubsync", ours.pubsync(), theirs.pubsync());
        theirs_may_hold_output_ = false;
        return;
    }
    // This applies even when the read met the end of the file or was refused by the mode: the
    // direction counts by what was attempted.
    if (reading) {
      last_ = Dir::read;
      theirs_may_hold_output_ = false;
    }
    if (writing) {
      theirs_may_hold_output_ = true;
      last_ = Dir::write;
      bumped_ = false;
    }
  }

  std::string ours_path_, theirs_path_;
  std::mt19937 rng_;
  Mode mode_{};
  // Direction of the last read or write; a successful seek or tell sets it back to none.
  Dir last_ = Dir::none;
  bool bumped_ = false;  // the last read delivered a character through sbumpc
  char last_char_ = 0;   // that character
  // True from a write until the next read, sync or successful seek that is more than a tell.
  bool theirs_may_hold_output_ = false;
  bool moved_ = false;  // the last operation moved to a position (the get area is empty)
  size_t read_size_hint_ = 40;
  std::string trace_, error_;
};

TEST_F(FileBufTest, RandomOperationsMatchStdFilebufInBinaryMode) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    // A new object for each seed gives fresh state, while the two files are reused and rewritten
    // by run(). ASSERT stops at the first failing seed, whose number is in the message.
    Differential run(path("ours.bin"), path("theirs.bin"), seed);
    const std::string difference = run.run();
    ASSERT_EQ(difference, "") << "seed " << seed;
  }
}

// ---- a file in memory, to watch the calls and to make them fail ---------------------------

class MemoryFile : public halvo::AbstractFile {
 public:
  std::string data;
  // May lie beyond the end of data, as after a seek to 12 in ten bytes.
  int position = 0;
  bool fail_writes = false;
  // The counts asked for, not those delivered: a read of 4096 in a file of three bytes is recorded
  // as 4096. The tests learn the size of the buffer from this.
  std::vector<int> read_requests;
  std::vector<int> write_requests;

  int size() override { return static_cast<int>(data.size()); }
  bool flush() override { return true; }
  int read(void* buffer, int count) override {
    read_requests.push_back(count);
    // The outer max gives 0, and not a negative count, when the position is past the end.
    const int n = std::max(0, std::min(count, static_cast<int>(data.size()) - position));
    std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    position += n;
    return n;
  }
  int write(const void* buffer, int count) override {
    // Recorded before the failure is decided, so refused writes show up in the list too.
    write_requests.push_back(count);
    if (fail_writes) return 0;
    // A write that starts past the end fills the gap with zero bytes through resize.
    if (data.size() < static_cast<size_t>(position + count))
      data.resize(static_cast<size_t>(position + count));
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(count));
    position += count;
    return count;
  }
  // Origins 0, 1 and 2 count from the start, the position and the end; another origin is refused
  // through the base of -1. A refused seek leaves the position where it was, and a seek past the
  // end is allowed.
  int seek(int offset, int origin) override {
    const int base = origin == 0   ? 0
                     : origin == 1 ? position
                     : origin == 2 ? static_cast<int>(data.size())
                                   : -1;
    if (base < 0 || base + offset < 0) return -1;
    position = base + offset;
    return position;
  }

 protected:
  // Opening ignores the mode and leaves data as it is, so a test can fill in the content
  // beforehand.
  bool do_open(const char*, int) override { return true; }
  bool do_close() override { return true; }
};

TEST(BasicFileBuf, BuffersAreSizedByThePageSize) {
  // In the tests with a MemoryFile it is declared before the buffer, because the buffer writes its
  // pending output to the file when it is destroyed.
  MemoryFile file;
  file.data = std::string(10000, 'x');
  ASSERT_TRUE(file.open("mem", in | out | binary));
  halvo::io::BasicFileBuf buf(&file);
  EXPECT_EQ(buf.sgetc(), 'x');
  ASSERT_EQ(file.read_requests.size(), 1u);
  const int size = file.read_requests[0];
  // Together the three checks allow just one value: 4096 rounded up to a multiple of the page
  // size. With pages of 4096 bytes that is 4096, with pages of 16384 bytes it is 16384.
  EXPECT_GE(size, 4096);
  EXPECT_EQ(size % static_cast<int>(halvo::page_size()), 0);
  EXPECT_LT(size, 4096 + static_cast<int>(halvo::page_size()));
}

TEST(BasicFileBuf, OutputUsesAllButOneCellOfTheBuffer) {
  MemoryFile file;
  ASSERT_TRUE(file.open("mem", out | binary));
  halvo::io::BasicFileBuf buf(&file);
  char cells[4];
  buf.pubsetbuf(cells, 4);
  // The first four characters go out in one write, and "efg" stays in the buffer until pubsync.
  EXPECT_EQ(buf.sputn("abcdefg", 7), 7);
  // Three characters fill the put area; the fourth goes with them.
  EXPECT_EQ(file.write_requests, std::vector<int>({4}));
  EXPECT_EQ(buf.pubsync(), 0);
  EXPECT_EQ(file.data, "abcdefg");
}

TEST(BasicFileBuf, UnbufferedReadsOneByteAtATime) {
  MemoryFile file;
  file.data = "abc";
  ASSERT_TRUE(file.open("mem", in | binary));
  halvo::io::BasicFileBuf buf(&file);
  buf.pubsetbuf(nullptr, 0);
  char out[3];
  EXPECT_EQ(buf.sgetn(out, 3), 3);
  EXPECT_EQ(file.read_requests, std::vector<int>({1, 1, 1}));
}

TEST(BasicFileBuf, SetbufAfterTheFirstInputIsIgnored) {
  MemoryFile file;
  file.data = std::string(5000, 'y');
  ASSERT_TRUE(file.open("mem", in | binary));
  halvo::io::BasicFileBuf buf(&file);
  EXPECT_EQ(buf.sbumpc(), 'y');
  char cells[2];
  buf.pubsetbuf(cells, 2);
  buf.pubseekpos(0);
  EXPECT_EQ(buf.sbumpc(), 'y');
  // A request made for the two cells would have been for 2 bytes at most.
  EXPECT_GE(file.read_requests.back(), 4096);
}

TEST(BasicFileBuf, AFailedWriteIsErrorModeUntilClosed) {
  MemoryFile file;
  file.data = "0123";
  ASSERT_TRUE(file.open("mem", in | out | binary));
  halvo::io::BasicFileBuf buf(&file);
  file.fail_writes = true;
  EXPECT_EQ(buf.sputn("ab", 2), 2);  // buffered
  EXPECT_EQ(buf.pubsync(), -1);
  EXPECT_TRUE(buf.in_error_mode());
  // The file would accept writes again from here, so the failures that follow come from the error
  // mode of the buffer itself.
  file.fail_writes = false;
  EXPECT_EQ(buf.sputc('c'), traits::eof());
  EXPECT_EQ(buf.in_avail(), -1);
  EXPECT_EQ(buf.pubseekpos(0), std::streampos(0));
  EXPECT_EQ(buf.sgetc(), traits::eof());  // a seek does not leave error mode
  EXPECT_EQ(buf.sputc('d'), traits::eof());
}

TEST(BasicFileBuf, BinaryModeChangesDirectionAtTheBuffersPosition) {
  MemoryFile file;
  file.data = "0123456789";
  ASSERT_TRUE(file.open("mem", in | out | binary));
  halvo::io::BasicFileBuf buf(&file);
  EXPECT_EQ(buf.sputc('a'), 'a');
  // The pending 'a' replaces the '0' in the file, and reading goes on at position 1.
  EXPECT_EQ(buf.sbumpc(), '1');  // written out first
  EXPECT_EQ(buf.sbumpc(), '2');
  // The buffer stands at 3 while the file has been read further, so the file must be moved back to
  // 3 before 'b' is written. Otherwise 'b' would land behind the bytes read ahead.
  EXPECT_EQ(buf.sputc('b'), 'b');  // the file had read ahead
  EXPECT_EQ(buf.sgetc(), '4');
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), std::streampos(4));
  EXPECT_EQ(file.data, "a12b456789");
}

TEST(BasicFileBuf, ShowmanycGivesTheBytesLeftInTheFile) {
  MemoryFile file;
  file.data = "0123456789";
  halvo::io::BasicFileBuf buf(&file);
  EXPECT_EQ(buf.in_avail(), -1);  // not open
  ASSERT_TRUE(file.open("mem", in | out | binary));
  EXPECT_EQ(buf.in_avail(), 10);
  buf.pubseekpos(7);
  EXPECT_EQ(buf.in_avail(), 3);
  buf.pubseekpos(12);
  // Two past the end of ten bytes gives 0 and not -2.
  EXPECT_EQ(buf.in_avail(), 0);
  buf.sputc('x');
  EXPECT_EQ(buf.in_avail(), -1);  // output mode
}

TEST(BasicFileBuf, EightCharactersCanBePutBackAtTheStart) {
  MemoryFile file;
  file.data = "xyz";
  ASSERT_TRUE(file.open("mem", in | binary));
  halvo::io::BasicFileBuf buf(&file);
  EXPECT_EQ(buf.sgetc(), 'x');
  EXPECT_EQ(buf.sungetc(), traits::eof());  // nothing before the start
  // Each character goes in front of the one before, so they come out in reverse: '8' first and '1'
  // last, followed by the file's own "xyz".
  for (char c = '1'; c <= '8'; ++c) EXPECT_EQ(buf.sputbackc(c), c);
  EXPECT_TRUE(buf.in_putback_mode());
  EXPECT_EQ(buf.sputbackc('9'), traits::eof());  // full
  // Only the characters put back are counted here, not the three that wait in the file's own
  // buffer.
  EXPECT_EQ(buf.in_avail(), 8);
  char out[16] = {};
  // Eight characters put back and three from the file; the read has to pass from one to the other
  // within a single call.
  EXPECT_EQ(buf.sgetn(out, 16), 11);
  EXPECT_STREQ(out, "87654321xyz");
  EXPECT_FALSE(buf.in_putback_mode());
}

TEST(BasicFileBuf, DestructionWritesOutPendingOutputButLeavesTheFileOpen) {
  MemoryFile file;
  ASSERT_TRUE(file.open("mem", out | binary));
  {
    halvo::io::BasicFileBuf buf(&file);
    buf.sputn("kept", 4);
    // Four characters do not fill the default buffer, so nothing has reached the file yet.
    EXPECT_EQ(file.data, "");
  }
  EXPECT_EQ(file.data, "kept");
  EXPECT_TRUE(file.is_open());
}

TEST(BasicFileBuf, ErrorInfoAndNameComeFromTheFile) {
  halvo::io::BasicFileBuf without;
  EXPECT_EQ(without.error_info(), nullptr);
  FileBuf buf;
  EXPECT_EQ(buf.error_info(), buf.own_file().error_info());
  EXPECT_STREQ(buf.name(), "");
}

// ---- conversion through the locale's facet ----------------------------------------------------

// Stores every letter with its case swapped: a conversion of constant width.
class SwapCase : public std::codecvt<char, char, std::mbstate_t> {
 protected:
  static char swap(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    return c;
  }
  result convert(const char* from, const char* from_end, const char*& from_next, char* to,
                 char* to_end, char*& to_next) const {
    while (from != from_end && to != to_end) *to++ = swap(*from++);
    from_next = from;
    to_next = to;
    // Partial tells the caller that the output was full and that it must call again with the rest.
    return from == from_end ? ok : partial;
  }
  result do_out(state_type&, const char* from, const char* from_end, const char*& from_next,
                char* to, char* to_end, char*& to_next) const override {
    return convert(from, from_end, from_next, to, to_end, to_next);
  }
  result do_in(state_type&, const char* from, const char* from_end, const char*& from_next,
               char* to, char* to_end, char*& to_next) const override {
    return convert(from, from_end, from_next, to, to_end, to_next);
  }
  // The base class answers true for char to char, which would let a buffer skip the conversion
  // altogether.
  bool do_always_noconv() const noexcept override { return false; }
  // One byte for each character lets a buffer compute file positions by multiplication, so seeks
  // by a non-zero offset remain possible.
  int do_encoding() const noexcept override { return 1; }
};

// Stores '#' as two bytes "##" and every other character as itself: a
// conversion of variable width.
class DoubleHash : public std::codecvt<char, char, std::mbstate_t> {
 protected:
  result do_out(state_type&, const char* from, const char* from_end, const char*& from_next,
                char* to, char* to_end, char*& to_next) const override {
    while (from != from_end) {
      const int need = *from == '#' ? 2 : 1;
      // A '#' is not split: with a single cell left the loop stops before it and reports partial,
      // so its two bytes are always written together.
      if (to_end - to < need) break;
      *to++ = *from;
      if (need == 2) *to++ = '#';
      ++from;
    }
    from_next = from;
    to_next = to;
    return from == from_end ? ok : partial;
  }
  result do_in(state_type&, const char* from, const char* from_end, const char*& from_next,
               char* to, char* to_end, char*& to_next) const override {
    result r = ok;
    while (from != from_end && to != to_end) {
      if (*from == '#') {
        // Half a pair at the end of the input is not an error yet, as the second byte may come
        // with the next read.
        if (from_end - from < 2) {
          r = partial;
          break;
        }
        if (from[1] != '#') {
          r = error;
          break;
        }
        from += 2;
        *to++ = '#';
      } else {
        *to++ = *from++;
      }
    }
    from_next = from;
    to_next = to;
    // Input is left over because the output is full, which is partial as well.
    if (r == ok && from != from_end) r = partial;
    return r;
  }
  // Gives the number of bytes that make up at most max characters, which is how a position in the
  // text is turned into one in the file. For "a##b" and max 2 it gives 3. Half a pair at the end
  // is not counted.
  int do_length(state_type&, const char* from, const char* from_end,
                std::size_t max) const override {
    const char* p = from;
    while (p != from_end && max > 0) {
      if (*p == '#') {
        if (from_end - p < 2) break;
        p += 2;
      } else {
        ++p;
      }
      --max;
    }
    return static_cast<int>(p - from);
  }
  bool do_always_noconv() const noexcept override { return false; }
  // Zero stands for a width that varies, so positions cannot be computed from a character count.
  int do_encoding() const noexcept override { return 0; }
  int do_max_length() const noexcept override { return 2; }
};

TEST_F(FileBufTest, ConstantWidthConversionWritesAndReadsThroughTheFacet) {
  {
    FileBuf buf;
    buf.pubimbue(std::locale(std::locale::classic(), new SwapCase));
    ASSERT_TRUE(buf.open(path("c.bin").c_str(), out | trunc | binary));
    std::ostream out(&buf);
    out << "Hello, World";
  }
  // The scope above has ended, so the buffer has written its output and closed the file before it
  // is read.
  EXPECT_EQ(dir.read("c.bin"), "hELLO, wORLD");
  FileBuf buf;
  buf.pubimbue(std::locale(std::locale::classic(), new SwapCase));
  char cells[4];
  buf.pubsetbuf(cells, 4);
  ASSERT_TRUE(buf.open(path("c.bin").c_str(), in | binary));
  std::string text;
  for (int c; (c = buf.sbumpc()) != traits::eof();) text += static_cast<char>(c);
  EXPECT_EQ(text, "Hello, World");
  EXPECT_EQ(buf.pubseekpos(7), std::streampos(7));
  EXPECT_EQ(buf.sbumpc(), 'W');
  EXPECT_EQ(buf.sbumpc(), 'o');
  // Two characters read from position 7 give 9, and three back from there is 6, the space before
  // the 'W'.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), std::streampos(9));
  EXPECT_EQ(buf.pubseekoff(-3, std::ios_base::cur), std::streampos(6));
  EXPECT_EQ(buf.sbumpc(), ' ');
}

TEST_F(FileBufTest, VariableWidthConversionMeasuresThePosition) {
  {
    FileBuf buf;
    buf.pubimbue(std::locale(std::locale::classic(), new DoubleHash));
    ASSERT_TRUE(buf.open(path("v.bin").c_str(), out | trunc | binary));
    std::ostream out(&buf);
    out << "a#b##c";
  }
  EXPECT_EQ(dir.read("v.bin"), "a##b####c");
  FileBuf buf;
  buf.pubimbue(std::locale(std::locale::classic(), new DoubleHash));
  char cells[3];
  buf.pubsetbuf(cells, 3);
  ASSERT_TRUE(buf.open(path("v.bin").c_str(), in | binary));
  std::string text;
  EXPECT_EQ(buf.sbumpc(), 'a');
  EXPECT_EQ(buf.sbumpc(), '#');
  // Two characters were read but they take three bytes in the file, 'a' and "##", and the position
  // counts bytes.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), std::streampos(3));
  EXPECT_EQ(buf.pubseekoff(1, std::ios_base::cur),
            std::streampos(-1));  // only 0 with a variable width
  for (int c; (c = buf.sbumpc()) != traits::eof();) text += static_cast<char>(c);
  EXPECT_EQ(text, "b##c");
  // All nine bytes of "a##b####c" have been read.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), std::streampos(9));
}

TEST_F(FileBufTest, ABrokenConversionIsErrorMode) {
  dir.write("bad.bin", "ab#c");
  FileBuf buf;
  buf.pubimbue(std::locale(std::locale::classic(), new DoubleHash));
  ASSERT_TRUE(buf.open(path("bad.bin").c_str(), in | binary));
  EXPECT_EQ(buf.sbumpc(), 'a');
  EXPECT_EQ(buf.sbumpc(), 'b');
  // The "#c" is no valid pair. The two characters before it were still delivered; the error shows
  // only when the reading gets there.
  EXPECT_EQ(buf.sbumpc(), traits::eof());
  EXPECT_TRUE(buf.in_error_mode());
  // Closing still succeeds after a failed conversion, and it ends the error mode.
  EXPECT_NE(buf.close(), nullptr);
  EXPECT_FALSE(buf.in_error_mode());
}

// ---- text mode and the decisions of the Windows file model --------------------------------------

struct TextCase {
  const char* label;
  std::string bytes;
  int buffer;  // 0: default
  std::string text;
};

class TextModeBuf : public FileBufTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextModeBuf, DeliversTheTranslatedText) {
  const TextCase& c = GetParam();
  dir.write("t.txt", c.bytes);
  FileBuf buf;
  std::vector<char> cells(static_cast<size_t>(std::max(c.buffer, 1)));
  if (c.buffer > 0) buf.pubsetbuf(cells.data(), c.buffer);
  ASSERT_TRUE(buf.open(path("t.txt").c_str(), in));
  std::istream in(&buf);
  // The extra parentheses around the first argument keep this from being read as the declaration
  // of a function.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, c.text) << c.label;
}

// The small buffers decide where the bytes are split: with three cells the CR of "ab\r\n" is the
// last byte of the first read and its LF comes with the next. The Ctrl-Z strings are given with
// their length. In the first one the literal is also split in two, because "\x1acd" would take the
// c and d as further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Table, TextModeBuf,
    ::testing::Values(TextCase{"CR LF", "one\r\ntwo\r\n", 0, "one\ntwo\n"},
                      TextCase{"CR LF across a buffer boundary", "ab\r\ncd\r\n", 3, "ab\ncd\n"},
                      TextCase{"CR LF with a one-character buffer", "\r\n\r\n", 1, "\n\n"},
                      TextCase{"lone CR", "a\rb\r", 2, "a\rb\r"},
                      TextCase{"Ctrl-Z ends the text",
                               std::string("ab\x1a"
                                           "cd",
                                           5),
                               0, "ab"},
                      TextCase{"Ctrl-Z in a later buffer",
                               std::string("abcdef\x1a"
                                           "gh",
                                           9),
                               4, "abcdef"}));

TEST_F(FileBufTest, TextModeRefusesNonZeroOffsets) {
  dir.write("t.txt", "a\r\nb\r\nc");
  FileBuf buf;
  ASSERT_TRUE(buf.open(path("t.txt").c_str(), in));
  EXPECT_EQ(buf.sbumpc(), 'a');
  EXPECT_EQ(buf.sbumpc(), '\n');
  // A translated line end takes two bytes in the file but is one character in the text, so offsets
  // other than 0 are refused, from the start as well as from the position.
  EXPECT_EQ(buf.pubseekoff(1, std::ios_base::cur), std::streampos(-1));
  EXPECT_EQ(buf.pubseekoff(2, std::ios_base::beg), std::streampos(-1));
  // Position in the file: the carriage returns count.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), std::streampos(3));
  EXPECT_EQ(buf.sbumpc(), 'b');
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::beg), std::streampos(0));
  EXPECT_EQ(buf.sbumpc(), 'a');
}

TEST_F(FileBufTest, TextModeNeedsASeekBeforeWritingAfterReading) {
  dir.write("t.txt", "0123\r\n5");
  FileBuf buf;
  ASSERT_TRUE(buf.open(path("t.txt").c_str(), in | out));
  EXPECT_EQ(buf.sbumpc(), '0');
  EXPECT_EQ(buf.sputc('x'), traits::eof());  // the position is not known exactly
  // Asking for the position reports it but does not count as positioning, so the write after it
  // still fails. The seekpos to the same place is what allows it.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), std::streampos(1));
  EXPECT_EQ(buf.sputc('x'), traits::eof());
  EXPECT_EQ(buf.pubseekpos(1), std::streampos(1));
  EXPECT_EQ(buf.sputc('x'), 'x');
  // Reading to the end also fixes the position.
  EXPECT_EQ(buf.pubseekpos(0), std::streampos(0));
  char all[16];
  // The file has seven bytes, but CR LF arrives as one character, which makes six.
  EXPECT_EQ(buf.sgetn(all, 16), 6);
  EXPECT_EQ(std::string(all, 6), "0x23\n5");
  EXPECT_EQ(buf.sputc('!'), '!');
  EXPECT_NE(buf.close(), nullptr);
  EXPECT_EQ(dir.read("t.txt"), "0x23\r\n5!");
}

TEST_F(FileBufTest, SeekBeforeTheStartOfASmallFileFails) {
  dir.write("s.bin", "12345");
  FileBuf buf;
  ASSERT_TRUE(buf.open(path("s.bin").c_str(), in | binary));
  EXPECT_EQ(buf.sbumpc(), '1');
  EXPECT_EQ(buf.pubseekoff(-10, std::ios_base::end), std::streampos(-1));
  // The refused seek has not disturbed the reading position.
  EXPECT_EQ(buf.sbumpc(), '2');
}

TEST_F(FileBufTest, PutbackOfAnotherCharacterReplacesIt) {
  dir.write("p.bin", "abc");
  FileBuf buf;
  ASSERT_TRUE(buf.open(path("p.bin").c_str(), in | binary));
  EXPECT_EQ(buf.sbumpc(), 'a');
  EXPECT_EQ(buf.sbumpc(), 'b');
  EXPECT_EQ(buf.sputbackc('X'), 'X');
  EXPECT_EQ(buf.sbumpc(), 'X');
  EXPECT_EQ(buf.sbumpc(), 'c');
  EXPECT_EQ(buf.sbumpc(), traits::eof());
  // Putting back is not writing.
  buf.close();
  EXPECT_EQ(dir.read("p.bin"), "abc");
}

TEST_F(FileBufTest, LastCharacterCanBePutBackAtTheEnd) {
  dir.write("p.bin", "ab");
  FileBuf buf;
  ASSERT_TRUE(buf.open(path("p.bin").c_str(), in | binary));
  char two[2];
  EXPECT_EQ(buf.sgetn(two, 2), 2);
  EXPECT_EQ(buf.sgetc(), traits::eof());
  // Meeting the end of the file must not throw away the last character read.
  EXPECT_EQ(buf.sungetc(), 'b');
  EXPECT_EQ(buf.sbumpc(), 'b');
}

TEST_F(FileBufTest, ClosingAnAttachedBufferLeavesTheHandleOpen) {
  const auto handle =
      platform::fs::open(path("h.bin"), platform::fs::access_read | platform::fs::access_write,
                         platform::fs::share_read, platform::fs::Disposition::create_or_replace);
  ASSERT_NE(handle, platform::fs::invalid_handle);
  {
    FileBuf buf(handle, out | binary);
    EXPECT_TRUE(buf.is_open());
    EXPECT_EQ(buf.sputn("abc", 3), 3);
    // Closing writes out "abc" and lets go of the handle, but does not close it.
    EXPECT_EQ(buf.close(), &buf);
    EXPECT_FALSE(buf.is_open());
    EXPECT_EQ(buf.close(), nullptr);  // nothing left to close
  }
  // That this succeeds shows that the handle is still open. The 'd' follows "abc" because the
  // handle's own position was advanced by the buffer's write.
  EXPECT_EQ(platform::fs::write(handle, "d", 1), 1);
  EXPECT_TRUE(platform::fs::close(handle));
  EXPECT_EQ(dir.read("h.bin"), "abcd");
}

TEST_F(FileBufTest, ReopenAfterCloseStartsAfresh) {
  dir.write("a.bin", "first");
  dir.write("b.bin", "second");
  FileBuf buf;
  ASSERT_EQ(buf.open(path("a.bin").c_str(), in | binary), &buf);
  EXPECT_EQ(buf.sbumpc(), 'f');
  // The refused open leaves the first file open, as the successful close after it shows.
  EXPECT_EQ(buf.open(path("b.bin").c_str(), in | binary), nullptr);  // already open
  EXPECT_EQ(buf.close(), &buf);
  ASSERT_EQ(buf.open(path("b.bin").c_str(), in | binary), &buf);
  std::istream in(&buf);
  std::string word;
  in >> word;
  // Characters left over from "first" would show up here if the buffer had kept them.
  EXPECT_EQ(word, "second");
}

TEST_F(FileBufTest, ModeTableThroughTheBuffer) {
  dir.write("m.bin", "0123456789");
  {
    FileBuf buf;
    ASSERT_TRUE(buf.open(path("m.bin").c_str(), out | binary));
    buf.sputn("ab", 2);
  }
  // Opened with out alone, the file keeps its content: two characters are overwritten and eight
  // remain.
  EXPECT_EQ(dir.read("m.bin"), "ab23456789");
  {
    FileBuf buf;
    // Nothing is written here: opening with trunc is enough to empty the file.
    ASSERT_TRUE(buf.open(path("m.bin").c_str(), out | trunc | binary));
  }
  EXPECT_EQ(dir.read("m.bin"), "");
  FileBuf buf;
  EXPECT_EQ(buf.open(path("missing.bin").c_str(), in), nullptr);
  // The failed open for reading must not have created the file either.
  EXPECT_FALSE(platform::fs::attributes(path("missing.bin")));
}

TEST_F(FileBufTest, MissingFileWarningThroughTheBuffer) {
  write_config("[!] *\n[halvo.io] *\n");
  FileBuf buf;
  EXPECT_EQ(buf.open(path("missing.cfg").c_str(), in), nullptr);
  // rfind with position 0 can match only at the very start, so this checks that the log begins
  // with the warning. What follows "failed: " is left open.
  EXPECT_EQ(log_text().rfind("[halvo.io] warning: '" + path("missing.cfg") + "' open failed: ", 0),
            0u);
}

}  // namespace

}  // namespace filebuf_test
