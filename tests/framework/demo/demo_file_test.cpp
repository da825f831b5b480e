// Demo files: the header byte for byte, version-1 files without a marker
// block, markers written by other tools, the reader's three messages for
// missing, damaged and foreign files, and the names of numbered demos.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/demo/DemoFile.h"
#include "support/TempDir.h"

namespace {

using Kovra::Buffer;
namespace demo = Kovra::demo;
using Bytes = std::vector<uint8_t>;

// A recording of "Orlen" with seed 0x12345678, 300 updates long, an empty
// marker block and the two stream bytes EF 01; written out by hand.
const Bytes kGolden = {
    0x78, 0xEF, 0xBE, 0x42,       // magic
    0x02, 0x00, 0x00, 0x00,       // version 2
    0x78, 0x56, 0x34, 0x12,       // seed
    0x05, 0x00,                   // name length
    'O',  'r',  'l',  'e',  'n',  // name
    0x04, 0x00, 0x00, 0x00,       // marker block length
    0x00, 0x00, 0x00, 0x00,       // marker count
    0x2C, 0x01, 0x00, 0x00,       // length in updates
    0xEF, 0x01,                   // input stream
};

Buffer StreamOf(const Bytes& bytes) {
  Buffer b;
  b.SetData(bytes.data(), bytes.size());
  return b;
}

Bytes BytesOf(const Buffer& b) {
  return b.GetData() ? Bytes(b.GetData(), b.GetData() + b.GetDataLength()) : Bytes{};
}

demo::ReadStatus Parse(const Bytes& file, demo::FileHeader* header = nullptr,
                       Buffer* stream = nullptr, const std::string& product = "Orlen") {
  return demo::ParseFile(file.data(), file.size(), product, header, stream);
}

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A file image with the given version, marker block and stream.
Bytes MakeFile(uint32_t version, const Bytes& markerBlock, bool withBlock, uint32_t length,
               const Bytes& stream, const std::string& name = "Orlen") {
  Bytes out;
  Put32(out, demo::kMagic);
  Put32(out, version);
  Put32(out, 99);
  out.push_back(static_cast<uint8_t>(name.size()));
  out.push_back(static_cast<uint8_t>(name.size() >> 8));
  out.insert(out.end(), name.begin(), name.end());
  if (withBlock) {
    Put32(out, static_cast<uint32_t>(markerBlock.size()));
    out.insert(out.end(), markerBlock.begin(), markerBlock.end());
  }
  Put32(out, length);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

TEST(DemoFileTest, WriterProducesTheGoldenHeader) {
  demo::FileHeader header;
  header.seed = 0x12345678;
  header.productName = "Orlen";
  header.length = 300;
  EXPECT_EQ(demo::BuildFile(header, StreamOf({0xEF, 0x01})), kGolden);
}

TEST(DemoFileTest, ReaderTakesTheGoldenHeaderApart) {
  demo::FileHeader header;
  Buffer stream;
  ASSERT_EQ(Parse(kGolden, &header, &stream), demo::ReadStatus::Ok);
  EXPECT_EQ(header.version, 2u);
  EXPECT_EQ(header.seed, 0x12345678u);
  EXPECT_EQ(header.productName, "Orlen");
  EXPECT_TRUE(header.markers.empty());
  EXPECT_EQ(header.length, 300);
  EXPECT_EQ(BytesOf(stream), (Bytes{0xEF, 0x01}));
  EXPECT_EQ(stream.ReadByte(), 0xEF);  // read from the start
}

TEST(DemoFileTest, VersionOneFilesHaveNoMarkerBlock) {
  // The four bytes after the name are the length, not a block length.
  for (uint32_t version : {1u, 0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(version);
    demo::FileHeader header;
    Buffer stream;
    ASSERT_EQ(Parse(MakeFile(version, {}, false, 1234, {0x5A, 0x00, 0x07}), &header, &stream),
              demo::ReadStatus::Ok);
    EXPECT_EQ(header.length, 1234);
    EXPECT_TRUE(header.markers.empty());
    EXPECT_EQ(BytesOf(stream), (Bytes{0x5A, 0x00, 0x07}));
  }
}

TEST(DemoFileTest, MarkersOfOtherToolsAreRead) {
  Buffer block;
  block.WriteLong(2);
  block.WriteString("boss");
  block.WriteLong(1500);
  block.WriteString("");
  block.WriteLong(0x7FFFFFFF);
  demo::FileHeader header;
  ASSERT_EQ(Parse(MakeFile(2, BytesOf(block), true, 3000, {0x01}), &header), demo::ReadStatus::Ok);
  ASSERT_EQ(header.markers.size(), 2u);
  EXPECT_EQ(header.markers[0].name, "boss");
  EXPECT_EQ(header.markers[0].update, 1500);
  EXPECT_EQ(header.markers[1].name, "");
  EXPECT_EQ(header.markers[1].update, 0x7FFFFFFF);
  EXPECT_EQ(header.length, 3000);

  // And they survive the writer.
  Buffer stream;
  demo::FileHeader again;
  ASSERT_EQ(Parse(demo::BuildFile(header, StreamOf({0x01})), &again, &stream),
            demo::ReadStatus::Ok);
  ASSERT_EQ(again.markers.size(), 2u);
  EXPECT_EQ(again.markers[0].name, "boss");
  EXPECT_EQ(again.markers[1].update, 0x7FFFFFFF);
}

struct BadFileCase {
  const char* name;
  Bytes file;
  demo::ReadStatus status;
};

Bytes MarkerCountBlock(uint32_t count) {
  Buffer b;
  b.WriteLong(count);
  b.WriteString("a");
  b.WriteLong(5);
  return BytesOf(b);
}

// Named in test listings by its case name.
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFileTest, IsRefused) { EXPECT_EQ(Parse(GetParam().file), GetParam().status); }

INSTANTIATE_TEST_SUITE_P(
    DemoFile, BadFileTest,
    ::testing::Values(
        BadFileCase{"empty", {}, demo::ReadStatus::Invalid},
        BadFileCase{"wrongMagic",
                    [] {
                      Bytes f = kGolden;
                      f[0] = 0x79;
                      return f;
                    }(),
                    demo::ReadStatus::Invalid},
        BadFileCase{"otherProduct", MakeFile(2, {0, 0, 0, 0}, true, 1, {1}, "Elsewhere"),
                    demo::ReadStatus::WrongProduct},
        // The name is compared whole: a longer name is another product.
        BadFileCase{"productPrefix", MakeFile(2, {0, 0, 0, 0}, true, 1, {1}, "Orlen2"),
                    demo::ReadStatus::WrongProduct},
        // Block length 9 with 9 bytes after the field: no room for the rest.
        BadFileCase{"blockFillsTheRest",
                    [] {
                      Bytes f = MakeFile(2, {}, false, 0, {});
                      f.resize(f.size() - 4);  // drop the length
                      Put32(f, 9);
                      f.insert(f.end(), 9, 0);
                      return f;
                    }(),
                    demo::ReadStatus::Invalid},
        BadFileCase{"hugeBlockLength",
                    [] {
                      Bytes f = MakeFile(2, {}, false, 0, {1, 2, 3});
                      f.resize(f.size() - 7);
                      Put32(f, 0xFFFFFFFFu);
                      f.insert(f.end(), {1, 2, 3, 4, 5, 6, 7, 8});
                      return f;
                    }(),
                    demo::ReadStatus::Invalid},
        BadFileCase{"noStreamByte", MakeFile(2, {0, 0, 0, 0}, true, 5, {}),
                    demo::ReadStatus::Invalid},
        BadFileCase{"versionOneNoStreamByte", MakeFile(1, {}, false, 5, {}),
                    demo::ReadStatus::Invalid},
        // Two markers promised, one present.
        BadFileCase{"fewerMarkersThanCounted", MakeFile(2, MarkerCountBlock(2), true, 5, {1}),
                    demo::ReadStatus::Invalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemoFileTest, EveryTruncationOfTheGoldenFileIsRefused) {
  // Its stream is two bytes; cutting one still leaves a playable file.
  for (size_t size = 0; size + 1 < kGolden.size(); ++size) {
    const Bytes cut(kGolden.begin(), kGolden.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(Parse(cut), demo::ReadStatus::Invalid) << size;
  }
  EXPECT_EQ(Parse(Bytes(kGolden.begin(), kGolden.end() - 1)), demo::ReadStatus::Ok);
}

TEST(DemoFileTest, LongProductNamesAreReadUpTo255Bytes) {
  // A 300-byte name: the reader compares its first 255 bytes, and the 45
  // bytes left over are read as what follows the name.
  const std::string longName(300, 'n');
  demo::FileHeader header;
  header.productName = longName;
  header.length = 7;
  const Bytes file = demo::BuildFile(header, StreamOf({1}));
  demo::FileHeader read;
  EXPECT_EQ(Parse(file, &read, nullptr, longName), demo::ReadStatus::WrongProduct);
  EXPECT_EQ(read.productName, std::string(255, 'n'));
}

TEST(DemoFileTest, FilesOnDiskAndTheReadersMessages) {
  test_support::TempDir dir;
  const std::string path = dir.file("run.dmo");
  demo::FileHeader header;
  header.seed = 42;
  header.productName = "Orlen";
  header.length = 10;
  ASSERT_TRUE(demo::WriteFile(path, header, StreamOf({0x10, 0x20})));

  demo::FileHeader read;
  Buffer stream;
  std::string error = "untouched";
  ASSERT_EQ(demo::ReadFile(path, "Orlen", &read, &stream, &error), demo::ReadStatus::Ok);
  EXPECT_EQ(read.seed, 42u);
  EXPECT_EQ(BytesOf(stream), (Bytes{0x10, 0x20}));

  EXPECT_EQ(demo::ReadFile(path, "Vale", &read, &stream, &error), demo::ReadStatus::WrongProduct);
  EXPECT_EQ(error, "This demo file appears to be for 'Orlen'");

  const std::string missing = dir.file("missing.dmo");
  EXPECT_EQ(demo::ReadFile(missing, "Orlen", &read, &stream, &error), demo::ReadStatus::NotFound);
  EXPECT_EQ(error, "Demo file not found: " + missing);

  dir.write("bad.dmo", "not a demo");
  EXPECT_EQ(demo::ReadFile(dir.file("bad.dmo"), "Orlen", &read, &stream, &error),
            demo::ReadStatus::Invalid);
  EXPECT_EQ(error, "Invalid demo file.");

  // A file that cannot be made is not written, and nothing breaks.
  EXPECT_FALSE(demo::WriteFile(dir.file("no/such/folder/run.dmo"), header, StreamOf({1})));
}

TEST(DemoFileTest, NumberedNamesAreRecognisedExactly) {
  struct Case {
    const char* fileName;
    bool numbered;
    int number;
  };
  const Case cases[] = {
      {"kovraapp7.dmo", true, 7},
      {"KovraApp12.DMO", true, 12},
      {"kovraapp0.dmo", true, 0},
      {"kovraapp007.dmo", true, 7},
      {"kovraapp.dmo", false, 0},             // the plain demo, not a numbered one
      {"kovraapp7x.dmo", false, 0},           // letters after the number
      {"kovraappx7.dmo", false, 0},           // letters before it
      {"kovraapp-1.dmo", false, 0},           // no sign
      {"kovraapp 1.dmo", false, 0},           // no space
      {"kovraapp7.dmo.bak", false, 0},        // another extension after it
      {"kovraapp7.dm", false, 0},             // a cut extension
      {"other7.dmo", false, 0},               // another prefix
      {"kovraapp99999999999.dmo", false, 0},  // beyond an int
  };
  for (const Case& c : cases) {
    int number = -5;
    EXPECT_EQ(demo::ParseNumberedFileName("kovraapp", c.fileName, &number), c.numbered)
        << c.fileName;
    if (c.numbered) {
      EXPECT_EQ(number, c.number) << c.fileName;
    }
  }
  EXPECT_EQ(demo::NumberedFileName("kovraapp", 8), "kovraapp8.dmo");
}

}  // namespace
