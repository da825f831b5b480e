// The package stream: an object stream written to a file, packed into a
// package with the shared format code, and read back through PakIFStream;
// the same from the disk; its buffer's block reads and seeks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pak/pak_test_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/FileStream.h"
#include "halvo/mobrin/PakIFStream.h"
#include "halvo/stream.h"
#include "support/TempDir.h"

namespace {

using halvo::io::IStream;
using halvo::io::OStream;

class Track : public halvo::io::Object {
 public:
  void write(OStream& out) const override { out << int32_t{1} << name << keys << next; }
  void read(IStream& in) override {
    int32_t version = 0;
    in >> version >> name >> keys >> next;
  }
  ~Track() override { delete next; }

  std::string name;
  std::vector<int32_t> keys;
  Track* next = nullptr;
};

inline halvo::Factory<Track, 3> track_factory{"class pak_stream_test::Track"};

// A buffer whose protected operations the tests call.
class OpenBuf : public halvo::mobrin::PakIFStreamBuf {
 public:
  using PakIFStreamBuf::seekoff;
  using PakIFStreamBuf::xsgetn;
};

class PakStreamTest : public ::testing::Test {
 protected:
  PakStreamTest() {
    Track first;
    first.name = "walk";
    first.keys = {1, 2, 3, 40000};
    first.next = new Track;
    first.next->name = "run";
    // Over 64 KiB of keys: the stream measures what is left before it
    // reads them, telling and seeking back in the package entry.
    first.next->keys.assign(20000, -7);
    platform::fs::create_directory(dir_.file("anim"));
    {
      halvo::io::OFStream out(dir_.file("anim/walk.a3d").c_str());
      const Track* written = &first;
      out << written;
      out.close();
    }
    bytes_ = dir_.read("anim/walk.a3d");
    pak_test::WritePackage(dir_.file("data.pak"), {{"anim\\walk.a3d", bytes_}, {"small", "12345"}});
    EXPECT_TRUE(pak_.AddPakFile(dir_.file("data.pak")));
  }

  static void ExpectTracks(halvo::mobrin::PakIFStream& in) {
    Track* track = nullptr;
    in >> track;
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->name, "walk");
    EXPECT_EQ(track->keys, (std::vector<int32_t>{1, 2, 3, 40000}));
    ASSERT_NE(track->next, nullptr);
    EXPECT_EQ(track->next->name, "run");
    EXPECT_EQ(track->next->keys, std::vector<int32_t>(20000, -7));
    EXPECT_TRUE(in.good());
    delete track;
  }

  test_support::TempDir dir_;
  PakInterface pak_;
  pak_test::Published published_{&pak_};
  std::string bytes_;
};

TEST_F(PakStreamTest, ReadsAnObjectStreamStoredInAPackage) {
  // Nothing on disk under this name: only the package has it.
  halvo::mobrin::PakIFStream in("ANIM/Walk.a3d");
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.header_length(), 21);
  ExpectTracks(in);
}

TEST_F(PakStreamTest, ReadsTheSameStreamFromTheDisk) {
  pak_test::Published none(nullptr);
  halvo::mobrin::PakIFStream in(dir_.file("anim/walk.a3d"));
  ASSERT_TRUE(in.is_open());
  ExpectTracks(in);
}

TEST_F(PakStreamTest, AMissingFileIsNotOpen) {
  halvo::mobrin::PakIFStream in("anim/none.a3d");
  EXPECT_FALSE(in.is_open());
  halvo::mobrin::PakIFStream later;
  EXPECT_FALSE(later.is_open());
  later.open("anim/walk.a3d");
  EXPECT_TRUE(later.is_open());
}

TEST_F(PakStreamTest, BlockReadsAreAllOrNothing) {
  OpenBuf buf;
  ASSERT_NE(buf.open("small"), nullptr);
  char bytes[8];
  EXPECT_EQ(buf.seekoff(-5, std::ios_base::end, std::ios_base::in), 0);
  EXPECT_EQ(buf.xsgetn(bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "123");
  EXPECT_EQ(buf.seekoff(0, std::ios_base::beg, std::ios_base::in), 0);
  // 8 asked, 5 there: nothing reported, the position at the end.
  EXPECT_EQ(buf.xsgetn(bytes, 8), 0);
  EXPECT_EQ(buf.seekoff(0, std::ios_base::cur, std::ios_base::in), 5);
  EXPECT_EQ(buf.pubseekpos(2), 2);
  // No get area: character reads report the end at once.
  EXPECT_EQ(buf.sgetc(), std::char_traits<char>::eof());
  EXPECT_EQ(buf.close(), 0);
  EXPECT_EQ(buf.close(), -1);
  EXPECT_EQ(buf.seekoff(0, std::ios_base::cur, std::ios_base::in), -1);
  EXPECT_EQ(buf.xsgetn(bytes, 1), 0);
}

TEST_F(PakStreamTest, ATruncatedStreamFailsInsteadOfReadingPastTheEntry) {
  pak_test::WritePackage(dir_.file("cut.pak"),
                         {{"anim\\cut.a3d", bytes_.substr(0, bytes_.size() - 6)}});
  ASSERT_TRUE(pak_.AddPakFile(dir_.file("cut.pak")));
  halvo::mobrin::PakIFStream in("anim/cut.a3d");
  ASSERT_TRUE(in.is_open());
  Track* track = nullptr;
  EXPECT_THROW(in >> track, halvo::io::Failure);
  EXPECT_EQ(track, nullptr);
}

}  // namespace
