// Frame data: the grid over a sheet, the frame cache file read back from
// files built byte by byte, the cache path, and damaged cache files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_cache_bytes.h"
#include "framework/graphics/Image.h"
#include "halvo/mobrin/spots/AnimationData.h"
#include "halvo/stream.h"
#include "support/AllocationWatch.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace {

using frames_test::cache_body;
using frames_test::Record;
using frames_test::stream_header;
using frames_test::two_records;
using halvo::math::Dimensions2;
using halvo::mobrin::AnimationData;
using halvo::mobrin::AnimationFrame;
using halvo::mobrin::AnimationOptimizedData;
using halvo::mobrin::AnimationRegularData;
using halvo::mobrin::frame_cache_path;
using halvo::mobrin::load_frame_cache;

// Reads the frame through the base class, so the same check serves the grid and the frame list.
// The EXPECT checks don't stop the test, so one wrong frame reports its rectangle and both offsets
// together, and the trace adds the index.
void expect_frame(const AnimationData& data, unsigned index, const Kovra::Rect& rect, int offset_x,
                  int offset_y) {
  SCOPED_TRACE(::testing::Message() << "frame " << index);
  const AnimationFrame frame = data.frame(index);
  EXPECT_EQ(frame.rect, rect);
  EXPECT_EQ(frame.offset.x, offset_x);
  EXPECT_EQ(frame.offset.y, offset_y);
}

void expect_zero_frame(const AnimationData& data, unsigned index) {
  expect_frame(data, index, Kovra::Rect(0, 0, 0, 0), 0, 0);
}

// ---- The grid ---------------------------------------------------------------------------

struct GridCase {
  const char* name;
  Dimensions2<int> sheet;
  // The grid as handed to the constructor, before it is held to a usable range; frame_size and
  // count below are what must come out after that.
  int columns, rows;
  Dimensions2<int> frame_size;
  int count;
  // Some frames: index, top-left.
  std::vector<std::pair<unsigned, std::pair<int, int>>> at;
};

// Within a column the index runs down the rows, then moves one column right. With 4x2 frames of
// 64x64, index 1 is at (0, 64), index 2 at (64, 0), and index 7 is column 3, row 1, at (192, 64).
// Frame sizes are whole-number divisions: 100 / 3 gives 33, so three frames cover columns 0 to 98.
TEST(AnimationRegularData, GridRunsDownEachColumnFirst) {
  const GridCase cases[] = {
      {"256x128 as 4x2",
       {256, 128},
       4,
       2,
       {64, 64},
       8,
       {{0, {0, 0}}, {1, {0, 64}}, {2, {64, 0}}, {7, {192, 64}}}},
      // The rightmost pixel column is never used.
      {"100x100 as 3x1", {100, 100}, 3, 1, {33, 100}, 3, {{0, {0, 0}}, {2, {66, 0}}}},
      {"zero grid counts as 1x1", {50, 20}, 0, 0, {50, 20}, 1, {{0, {0, 0}}}},
      {"negative grid counts as 1x1", {50, 20}, -3, -1, {50, 20}, 1, {{0, {0, 0}}}},
      // More columns than pixels would only make empty frames.
      {"grid wider than the sheet", {4, 2}, 9, 1, {1, 2}, 4, {{3, {3, 0}}}},
      {"empty sheet", {0, 0}, 5, 5, {0, 0}, 1, {{0, {0, 0}}}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AnimationRegularData data(c.sheet, c.columns, c.rows);
    EXPECT_EQ(data.frame_size(), c.frame_size);
    EXPECT_EQ(data.frame_count(), c.count);
    for (const auto& [index, top_left] : c.at)
      expect_frame(
          data, index,
          Kovra::Rect(top_left.first, top_left.second, c.frame_size.width, c.frame_size.height), 0,
          0);
    // Every frame lies inside the sheet.
    for (int i = 0; i < data.frame_count(); ++i) {
      // Right and bottom edges are exclusive, so they may equal the sheet's size. On the empty
      // sheet the single 0x0 frame passes with 0 <= 0.
      const Kovra::Rect r = data.frame(static_cast<unsigned>(i)).rect;
      EXPECT_LE(r.x + r.width, c.sheet.width);
      EXPECT_LE(r.y + r.height, c.sheet.height);
    }
  }
}

TEST(AnimationRegularData, TakesTheImagesSizeAndCelGrid) {
  Kovra::Image image;
  image.width = 256;
  image.height = 128;
  // The image's own cel counts play the part of the columns and rows arguments: 256 / 4 and 128 /
  // 2 give 64x64 frames.
  image.numCols = 4;
  image.numRows = 2;
  const AnimationRegularData data(image);
  EXPECT_EQ(data.frame_count(), 8);
  EXPECT_EQ(data.frame_size(), Dimensions2<int>(64, 64));
  expect_frame(data, 7, Kovra::Rect(192, 64, 64, 64), 0, 0);
}

TEST(AnimationData, FramesOutsideTheListAreAllZero) {
  const AnimationRegularData grid({256, 128}, 4, 2);
  AnimationOptimizedData list;
  // The offset comes first in a frame and the rectangle second, the reverse of the order in the
  // cache records.
  list.add_frame({{3, 4}, Kovra::Rect(1, 2, 5, 6)});
  for (const AnimationData* data :
       {static_cast<const AnimationData*>(&grid), static_cast<const AnimationData*>(&list)}) {
    const unsigned count = static_cast<unsigned>(data->frame_count());
    expect_zero_frame(*data, count);
    // The largest unsigned index. A bounds check done in signed int would see -1, find it below
    // the count and let it through.
    expect_zero_frame(*data, static_cast<unsigned>(-1));
  }
  // A frame is a copy: changing it changes nothing in the data.
  AnimationFrame copy = list.frame(0);
  copy.rect.x = 99;
  EXPECT_NE(copy, list.frame(0));
  expect_frame(list, 0, Kovra::Rect(1, 2, 5, 6), 3, 4);
}

// ---- The cache path ---------------------------------------------------------------------

TEST(FrameCachePath, IsTheImagePathWithoutItsExtensionAndTheSuffix) {
  // Only the last extension goes, so "spark.v2.jpg" keeps ".v2". A dot in a folder name is no
  // extension: "data.v2/anim" must not be cut to "data". A name without an extension simply gets
  // the suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"data/effects/fire.png", "data/effects/fire_anim.dat"},
      {"data/x/anim", "data/x/anim_anim.dat"},
      {"data\\fx\\spark.v2.jpg", "data\\fx\\spark.v2_anim.dat"},
      {"data.v2/anim", "data.v2/anim_anim.dat"},
      {"fire.png", "fire_anim.dat"},
  };
  for (const auto& [image, cache] : cases) EXPECT_EQ(frame_cache_path(image), cache) << image;
}

// ---- Reading cache files ------------------------------------------------------------------

class FrameCacheFile : public ::testing::Test {
 protected:
  // Returns the full path, so a call can stand directly inside load().
  std::string write(const std::string& name, const std::string& bytes) {
    dir_.write(name, bytes);
    return dir_.file(name);
  }
  test_support::TempDir dir_;
};

TEST_F(FrameCacheFile, HandBuiltFilesOf63And84BytesReadBack) {
  // The 63 bytes are 1 marker byte, a 4-byte count, two records of 25 bytes and 8 bytes of frame
  // size. The stream header in front adds 21, which makes 84. Loading has to accept both forms.
  const std::string body = cache_body(two_records(), 40, 30);
  ASSERT_EQ(body.size(), 63u);
  ASSERT_EQ((stream_header() + body).size(), 84u);
  for (const auto& [name, bytes] : {std::pair{"headerless_anim.dat", body},
                                    std::pair{"header_anim.dat", stream_header() + body}}) {
    SCOPED_TRACE(name);
    AnimationOptimizedData data;
    ASSERT_TRUE(data.load(write(name, bytes)));
    EXPECT_EQ(data.frame_count(), 2);
    expect_frame(data, 0, Kovra::Rect(0, 0, 40, 30), 0, 0);
    expect_frame(data, 1, Kovra::Rect(40, 2, 25, 20), 7, 9);
    // The frame size is stored on its own after the records and isn't worked out from them: frame
    // 1 is only 25x20.
    EXPECT_EQ(data.frame_size(), Dimensions2<int>(40, 30));
  }
}

TEST_F(FrameCacheFile, SaveWritesTheHeaderAndTheTableLayout) {
  AnimationOptimizedData data;
  // A Record lists the rectangle before the offset, so the fields are regrouped here for
  // add_frame.
  for (const Record& r : two_records())
    data.add_frame({{r.offset_x, r.offset_y}, Kovra::Rect(r.x, r.y, r.width, r.height)});
  data.set_frame_size({40, 30});
  ASSERT_TRUE(data.save(dir_.file("saved_anim.dat")));
  // Compares whole files byte for byte, so any change to the saved layout shows up even if load()
  // would still read it back. Saving writes the form with the header.
  EXPECT_EQ(dir_.read("saved_anim.dat"), stream_header() + cache_body(two_records(), 40, 30));

  AnimationOptimizedData back;
  ASSERT_TRUE(back.load(dir_.file("saved_anim.dat")));
  ASSERT_EQ(back.frame_count(), 2);
  for (unsigned i = 0; i < 2; ++i) EXPECT_EQ(back.frame(i), data.frame(i));
}

TEST_F(FrameCacheFile, LongCountMarkerIsFollowedByTheRealCount) {
  // The fourth argument asks for the long count form. The offset of -3 also checks that offsets
  // are read back as signed values.
  const std::string bytes = cache_body({{8, 16, 24, 32, -3, 5}}, 30, 40, true);
  // Byte 0 is the marker byte, so the count starts at byte 1. The value 0xFFFFFFFE, lowest byte
  // first, isn't a count itself but says that another one follows.
  ASSERT_EQ(bytes.substr(1, 4), std::string("\xFE\xFF\xFF\xFF", 4));
  AnimationOptimizedData data;
  ASSERT_TRUE(data.load(write("long_anim.dat", bytes)));
  EXPECT_EQ(data.frame_count(), 1);
  expect_frame(data, 0, Kovra::Rect(8, 16, 24, 32), -3, 5);
  EXPECT_EQ(data.frame_size(), Dimensions2<int>(30, 40));
}

TEST_F(FrameCacheFile, MarkerBytesAreIgnoredAndNoFramesIsFine) {
  AnimationOptimizedData marked;
  // The last argument sets the marker byte to something other than zero, and the frames must read
  // back just the same.
  ASSERT_TRUE(marked.load(write("m_anim.dat", cache_body(two_records(), 40, 30, false, 0x5A))));
  expect_frame(marked, 1, Kovra::Rect(40, 2, 25, 20), 7, 9);

  AnimationOptimizedData empty;
  // A frame is put in first, so the count of 0 below proves that a load replaces the old list
  // instead of adding to it.
  empty.add_frame({});
  ASSERT_TRUE(empty.load(write("e_anim.dat", cache_body({}, 64, 48))));
  EXPECT_EQ(empty.frame_count(), 0);
  EXPECT_EQ(empty.frame_size(), Dimensions2<int>(64, 48));
}

TEST_F(FrameCacheFile, LoadFrameCacheReadsTheFileBesideTheImage) {
  write("fire_anim.dat", cache_body(two_records(), 40, 30));
  const auto data = load_frame_cache(dir_.file("fire.png"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->frame_count(), 2);
  // No cache file: the caller falls back on the grid.
  EXPECT_EQ(load_frame_cache(dir_.file("smoke.png")), nullptr);
  // A missing file is an ordinary false from load(), unlike a damaged one, which throws.
  AnimationOptimizedData missing;
  EXPECT_FALSE(missing.load(dir_.file("nothing_anim.dat")));
}

TEST_F(FrameCacheFile, SaveIntoAMissingFolderIsFalse) {
  AnimationOptimizedData data;
  // Failing to open the target is reported by the return value, not by an exception.
  EXPECT_FALSE(data.save(dir_.file("no/such/folder/x_anim.dat")));
}

TEST_F(FrameCacheFile, DamagedFilesFailCleanlyWithoutGiantAllocations) {
  const std::string good = cache_body(two_records(), 40, 30);
  // Marker byte plus count, with 100 zero bytes added below. Those hold only four records of 25
  // bytes, so reading must run out of data long before the claimed count, and memory must not be
  // set aside from the count alone.
  std::string huge_count;
  frames_test::put_u8(huge_count, 0);
  frames_test::put_u32(huge_count, 0x7FFFFFFFu);
  std::string top_count;
  frames_test::put_u8(top_count, 0);
  frames_test::put_u32(top_count, 0xFFFFFFFFu);
  std::string long_huge;
  frames_test::put_u8(long_huge, 0);
  // The first value announces a long count and the second is that count, about 4.29 billion
  // frames.
  frames_test::put_u32(long_huge, 0xFFFFFFFEu);
  frames_test::put_u32(long_huge, 0xFFFFFFFEu);
  // The cuts fall on different parts of the layout. "record cut" keeps 40 bytes: marker and count
  // (5), the whole first record (25) and 10 bytes of the second, so loading fails after one frame
  // was already read.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"marker only", good.substr(0, 1)},
      {"count cut", good.substr(0, 3)},
      {"record cut", good.substr(0, 5 + 25 + 10)},
      {"frame size missing", good.substr(0, good.size() - 8)},
      {"frame height cut", good.substr(0, good.size() - 2)},
      {"one frame too many",
       [&] {
         std::string bytes = good;
         // Raises the lowest count byte from 2 to 3. The third record then starts in the 8 bytes
         // of the frame size and runs off the end of the file.
         bytes[1] = 3;
         return bytes;
       }()},
      {"count near 2^31", huge_count + std::string(100, '\0')},
      {"count 0xFFFFFFFF", top_count + std::string(100, '\0')},
      {"long count of 0xFFFFFFFE", long_huge + std::string(100, '\0')},
      {"header only", stream_header()},
      {"header and cut body", stream_header() + good.substr(0, 20)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // Each case overwrites the same file, whose name matches bad.png, so load_frame_cache below
    // meets the same damaged bytes.
    const std::string path = write("bad_anim.dat", bytes);
    test_support::AllocationWatch watch;
    // The stream's failure, and the frames read before stay as they were.
    AnimationOptimizedData data;
    // Starting values that differ from the file's, so a load that stores its results before it has
    // finished would be noticed.
    data.add_frame({{1, 1}, Kovra::Rect(1, 1, 1, 1)});
    data.set_frame_size({5, 5});
    EXPECT_THROW(data.load(path), halvo::io::Failure);
    EXPECT_EQ(data.frame_count(), 1);
    EXPECT_EQ(data.frame_size(), Dimensions2<int>(5, 5));
    // The skin's entry gives nothing, so the grid is used.
    EXPECT_EQ(load_frame_cache(dir_.file("bad.png")), nullptr);
    // The limit of 1 MiB covers both load() and load_frame_cache(), since the watch starts before
    // either of them.
    EXPECT_LT(watch.peak(), 1u << 20);
  }
}

// ---- The fuzz corpus ----------------------------------------------------------------------

TEST_F(FrameCacheFile, FuzzSeedsAreSoundFiles) {
  // The flags collect over all seeds, so the final check fails if the seeds stop covering one of
  // these kinds of file.
  bool header = false, headerless = false, long_count = false, empty = false, marked = false;
  for (const auto& [name, bytes] : frames_test::frame_cache_seeds()) {
    SCOPED_TRACE(name);
    AnimationOptimizedData data;
    ASSERT_NO_THROW(EXPECT_TRUE(data.load(write(name, bytes))));
    const bool has_header = bytes.rfind("halvo::io::Stream", 0) == 0;
    (has_header ? header : headerless) = true;
    // Where the body starts: 21 is the length of the stream header. The count then begins one byte
    // further on, after the marker byte.
    const size_t body = has_header ? 21 : 0;
    long_count |= bytes.substr(body + 1, 4) == std::string("\xFE\xFF\xFF\xFF", 4);
    empty |= data.frame_count() == 0;
    marked |= bytes[body] != 0;
  }
  EXPECT_TRUE(header && headerless && long_count && empty && marked);
}

TEST(FrameCacheFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  // Uses the same seeds that the test above has just loaded one by one, so the corpus is held to
  // files known to be readable.
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_FRAME_CACHE_CORPUS,
                                                     frames_test::frame_cache_seeds(), 4096);
}

}  // namespace
