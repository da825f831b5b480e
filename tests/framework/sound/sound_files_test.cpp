// The sound files: WAV in its variants, AU, Ogg Vorbis and MP3, the
// converted copies written after a decode (their layout, when they are read
// again and when they go stale), and the names that get no copy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "framework/pak/pak_test_support.h"
#include "framework/sound/FModMusicInterface.h"
#include "sound_effects_support.h"
#include "support/AllocationWatch.h"

namespace {

using sound_test::Manager;
using sound_test::SoundEffectsTest;
using test_support::ReadBytes;

namespace stdfs = std::filesystem;

// Reads four little-endian bytes with no bounds check, so callers assert the file's size first.
// The top byte is cast before the shift because a value of 0x80 or more, promoted to int, would be
// shifted into the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// The low word comes first. The high word is widened before the shift, since shifting a 32-bit
// value by 32 is undefined.
uint64_t Le64(const std::vector<uint8_t>& b, size_t at) {
  return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
}
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t count) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + count));
}
std::vector<uint8_t> Le16Bytes(std::initializer_list<int16_t> samples) {
  return test_support::Pcm16Bytes(std::vector<int16_t>(samples));
}

// 2020-01-02 03:04:05.1234567 UTC, and the same instant as a Windows file
// time (100 ns units since 1601).
stdfs::file_time_type KnownTime() {
  using namespace std::chrono;
  // The fraction is a whole number of 100 ns units (123456700 ns is 1234567 units), so a file time
  // holds it without rounding and the tests can compare for equality.
  return file_clock::from_sys(sys_days{2020y / 1 / 2} + 3h + 4min + 5s + nanoseconds(123456700));
}
// Unix seconds of that instant, plus the 11644473600 seconds from 1601 to 1970, times 10^7 units a
// second, plus the 0.1234567 s fraction as 1234567 units. It must change together with
// KnownTime().
constexpr uint64_t kKnownFileTime = (1577934245ull + 11644473600ull) * 10000000ull + 1234567ull;

class SoundFilesTest : public SoundEffectsTest {
 protected:
  void CopyFixture(const char* fixture, const std::string& name) {
    Write(name, ReadBytes(test_support::SoundFixture(fixture)));
  }
  // Every converted copy under the cache folder.
  std::vector<std::string> CachedFiles() const {
    std::vector<std::string> files;
    // With an error code the iterator's constructor does not throw when the folder is missing but
    // gives the end iterator. A test in which nothing was cached therefore gets an empty list.
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(dir_.path() + "/appdata", ec);
         it != stdfs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) files.push_back(it->path().string());
    return files;
  }
};

// ---- WAV ------------------------------------------------------------------------

struct WavCase {
  // Also becomes the last part of the test's name, so it must be unique within the suite and hold
  // only letters, digits and underscores.
  const char* name;
  test_support::WavLayout layout;
  platform::PcmFormat expected;  // the format read
  bool levelHeard;               // the tone plays at its own level
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WavCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class WavTest : public SoundFilesTest, public testing::WithParamInterface<WavCase> {};

TEST_P(WavTest, LoadsInItsFormatAndPlaysAtItsLevel) {
  const WavCase& c = GetParam();
  const std::vector<int16_t> tone =
      test_support::ToneSamples(c.layout.channels, c.layout.rate, 0.25);
  const std::vector<uint8_t> pcm =
      c.layout.bits == 8 ? test_support::Pcm8Bytes(tone) : test_support::Pcm16Bytes(tone);
  Write("tone.wav", test_support::MakeWav(pcm, c.layout));

  auto manager = MakeManager();
  // Must be an ASSERT: after a refused load the slot's buffer is null, and the next line
  // dereferences it.
  ASSERT_TRUE(manager->LoadSound(9, "tone"));
  const platform::PcmFormat format = manager->Buffer(9)->format();
  EXPECT_EQ(format.channels, c.expected.channels);
  EXPECT_EQ(format.samples_per_second, c.expected.samples_per_second);
  EXPECT_EQ(format.bits_per_sample, c.expected.bits_per_sample);
  EXPECT_EQ(manager->BufferSize(9), pcm.size());
  // The bytes are compared untouched in every case, also where the format falls back to the
  // defaults: the late format chunk changes how the data is described, not which bytes are loaded.
  EXPECT_EQ(manager->Samples(9), pcm);
  // A plain file is used as it is, never copied into the cache.
  EXPECT_TRUE(CachedFiles().empty());

  // In the fallback case 44100 stereo frames a second, that is 88200 samples, are read as mono at
  // 22050. The tone would run four times too slow, so its level says nothing useful.
  if (!c.levelHeard) return;
  ASSERT_TRUE(manager->GetSoundInstance(9)->Play(true, false));
  const sound_test::Mix mix = sound_test::Render(4000);
  // The RMS of a sine is its peak over the square root of two: a half-scale tone gives 16383.5 /
  // 1.414, about 11585, and 3% allows about 348 either way. Both sides are held to this level for
  // mono files too, so a mono sound must reach each side at full strength.
  const double level = 0.5 * 32767 / std::sqrt(2.0);
  EXPECT_NEAR(mix.Rms(0, 0, 4000), level, level * 0.03);
  EXPECT_NEAR(mix.Rms(1, 0, 4000), level, level * 0.03);
}

test_support::WavLayout Layout(uint16_t channels, uint32_t rate, uint16_t bits, bool list = false,
                               bool fmtAfterData = false) {
  test_support::WavLayout layout;
  layout.channels = channels;
  layout.rate = rate;
  layout.bits = bits;
  layout.listChunk = list;
  layout.fmtAfterData = fmtAfterData;
  return layout;
}

// The last argument names each test after its case instead of its index, so a failure or a filter
// shows which layout is meant.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavTest,
    testing::Values(
        WavCase{"Stereo16", Layout(2, 44100, 16), {2, 44100, 16}, true},
        WavCase{"Mono16", Layout(1, 22050, 16), {1, 22050, 16}, true},
        WavCase{"Stereo8", Layout(2, 44100, 8), {2, 44100, 8}, true},
        WavCase{"Mono8", Layout(1, 11025, 8), {1, 11025, 8}, true},
        // An odd-sized chunk before the data, with its pad byte.
        WavCase{"ListChunk", Layout(2, 22050, 16, true), {2, 22050, 16}, true},
        // The format comes too late: the defaults are used.
        WavCase{"FormatAfterData", Layout(2, 44100, 16, false, true), {1, 22050, 16}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by the WAV and the AU refusals; the name is only shown in the failure trace.
struct RefusedCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Takes the bytes by value, so the caller's good file stays intact for the next case. It
// overwrites in place and never grows the file: the patch has to fit between `at` and the end.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<long>(at));
  return bytes;
}

std::vector<RefusedCase> RefusedWavFiles() {
  const std::vector<uint8_t> pcm(400, 0x40);
  // A generic lambda, because each change passed in has its own closure type. Every case starts
  // from a fresh valid layout and differs from it in one field.
  auto wav = [&](auto change) {
    test_support::WavLayout layout = Layout(2, 44100, 16);
    change(layout);
    return test_support::MakeWav(pcm, layout);
  };
  const std::vector<uint8_t> good = wav([](auto&) {});
  // The patched offsets rely on the plain layout: "RIFF" at 0, "WAVE" at 8, the format chunk's
  // size at 16 and the data chunk at 36 (12 + 8 + 16). Cutting at 36 thus removes the data chunk
  // entirely, while cutting 100 bytes off the end leaves 300 where the header promises 400. A size
  // field of 402 is just two bytes more than there are.
  return {
      {"FloatingPoint", wav([](auto& l) { l.formatTag = 3; })},
      {"Extensible", wav([](auto& l) { l.formatTag = 0xFFFE; })},
      {"NoChannels", wav([](auto& l) { l.channels = 0; })},
      {"ThreeChannels", wav([](auto& l) { l.channels = 3; })},
      {"NoBits", wav([](auto& l) { l.bits = 0; })},
      {"TwentyFourBits", wav([](auto& l) { l.bits = 24; })},
      {"NoRate", wav([](auto& l) { l.rate = 0; })},
      {"DataBeyondTheFile", wav([](auto& l) { l.dataSizeField = 402; })},
      // Within what a buffer may hold, but not what the file holds.
      {"LargeData", wav([](auto& l) { l.dataSizeField = 0x0FFFFFF0; })},
      {"HugeData", wav([](auto& l) { l.dataSizeField = 0x7FFFFFF0; })},
      {"NotRiff", Patched(good, 0, {'R', 'I', 'F', 'X'})},
      {"NotWave", Patched(good, 8, {'A', 'V', 'I', ' '})},
      {"ShortFormatChunk", Patched(good, 16, {8, 0, 0, 0})},
      {"NoDataChunk", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
      {"CutInTheData", std::vector<uint8_t>(good.begin(), good.end() - 100)},
      {"Empty", {}},
  };
}

TEST_F(SoundFilesTest, BrokenWavFilesAreRefusedWithoutAllocatingForThem) {
  // One manager and one slot serve all cases, so a refused file must also leave the slot empty and
  // the manager able to go on.
  auto manager = MakeManager();
  for (const RefusedCase& c : RefusedWavFiles()) {
    SCOPED_TRACE(c.name);
    Write("bad.wav", c.bytes);
    // Starts after the file is written, so that the limit below is about the load.
    test_support::AllocationWatch watch;
    EXPECT_FALSE(manager->LoadSound(4, "bad"));
    // The limit is 1 MiB. The "LargeData" header claims 0x0FFFFFF0 bytes, nearly 256 MiB, so a
    // reader that allocated from the size field before comparing it with the file would exceed it
    // by far.
    EXPECT_LT(watch.peak(), 1u << 20);
    EXPECT_EQ(manager->Buffer(4), nullptr);
  }
}

TEST_F(SoundFilesTest, AWavFileIsPreferredToAnOggFileAndNotCached) {
  Write("xyz.wav", sound_test::ConstantWav(100, 1000, 22050));
  CopyFixture(test_support::kOggStereo, "xyz.ogg");
  auto manager = MakeManager();
  ASSERT_TRUE(manager->LoadSound(0, "xyz"));
  // The rate tells which file was taken: the WAV is written at 22050, while the Ogg fixture has
  // 44100. The 200 bytes below are its 100 mono frames of two bytes.
  EXPECT_EQ(manager->Buffer(0)->format().samples_per_second, 22050u);
  EXPECT_EQ(manager->BufferSize(0), 200u);
  EXPECT_TRUE(CachedFiles().empty());
}

// ---- Ogg Vorbis --------------------------------------------------------------------

TEST_F(SoundFilesTest, OggFilesDecodeWhole) {
  const struct {
    const char* fixture;
    int channels;
    uint32_t rate;
    // Expected length: one second for the stereo file, half a second for the mono one.
    uint32_t frames;
  } cases[] = {{test_support::kOggStereo, 2, 44100, 44100},
               {test_support::kOggMono, 1, 22050, 11025}};
  auto manager = MakeManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    CopyFixture(c.fixture, "tone.ogg");
    // Calls the Ogg loader directly, with the extension, past the search for a file that LoadSound
    // does. The second round loads over the slot the first one filled.
    ASSERT_TRUE(manager->LoadOgg(1, "tone.ogg"));
    const platform::PcmFormat format = manager->Buffer(1)->format();
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.samples_per_second, c.rate);
    EXPECT_EQ(format.bits_per_sample, 16);
    // Stereo: 44100 frames * 2 channels * 2 bytes = 176400, mono: 22050. The slack of 4096 bytes
    // is 1024 stereo or 2048 mono frames, enough for a decoder's differences at the ends but not
    // for a file decoded in part.
    EXPECT_NEAR(manager->BufferSize(1), c.frames * c.channels * 2.0, 4096);

    Kovra::SoundInstance* instance = manager->GetSoundInstance(1);
    ASSERT_TRUE(instance->Play(false, false));
    const sound_test::Mix mix = sound_test::Render(8000);
    // The first 2000 frames are left out, so the start of the sound does not weigh on the level.
    // The right side is checked for the mono file as well.
    EXPECT_GT(mix.Rms(0, 2000, 8000), 8000);
    EXPECT_GT(mix.Rms(1, 2000, 8000), 8000);
    instance->Release();
  }
}

TEST_F(SoundFilesTest, BrokenOggFilesAreRefused) {
  const std::vector<uint8_t> ogg = ReadBytes(test_support::SoundFixture(test_support::kOggMono));
  // A real file cut after 100 bytes, a file of nothing but the letter O (the first letter of the
  // "OggS" page mark, which then fails to follow), and an empty file.
  const std::vector<std::vector<uint8_t>> cases = {
      std::vector<uint8_t>(ogg.begin(), ogg.begin() + 100),
      std::vector<uint8_t>(3000, 0x4F),
      {},
  };
  auto manager = MakeManager();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Write("bad.ogg", cases[i]);
    EXPECT_FALSE(manager->LoadSound(2, "bad"));
    EXPECT_EQ(manager->Buffer(2), nullptr);
  }
}

// ---- AU ------------------------------------------------------------------------------

struct AuCase {
  const char* name;
  uint32_t encoding;
  uint32_t channels;
  std::vector<uint8_t> data;
  // The size the header states, independent of the data given. 0xFFFFFFFF is the AU format's mark
  // for an unknown size.
  uint32_t sizeField;
  std::vector<uint8_t> expected;  // the buffer's bytes
  int bits;
};

void PrintTo(const AuCase& c, std::ostream* os) { *os << c.name; }

class AuTest : public SoundFilesTest, public testing::WithParamInterface<AuCase> {};

TEST_P(AuTest, DecodesToTheBuffersFormatAndIsCached) {
  const AuCase& c = GetParam();
  Write("tone.au", test_support::MakeAu(c.encoding, 8000, c.channels, c.data, c.sizeField));
  auto manager = MakeManager();
  ASSERT_TRUE(manager->LoadSound(0, "tone"));
  EXPECT_EQ(manager->Samples(0), c.expected);
  EXPECT_EQ(manager->BufferSize(0), c.expected.size());
  const platform::PcmFormat format = manager->Buffer(0)->format();
  EXPECT_EQ(format.bits_per_sample, c.bits);
  EXPECT_EQ(format.channels, static_cast<int>(c.channels));
  EXPECT_EQ(format.samples_per_second, 8000u);

  const std::vector<uint8_t> cached = ReadBytes(CachedFile("tone"));
  // The copy has 71 bytes besides the name and the samples: 12 of RIFF header, 24 of format chunk,
  // 8 + 2 + 8 around the name in "dep ", 9 of "xor " and 8 of data header. "tone.au" adds 7, so
  // the six mu-law bytes, decoded to 12, give a file of 90.
  ASSERT_EQ(cached.size(), 71 + 7 + c.expected.size());
  EXPECT_EQ(Text(cached, 46, 7), "tone.au");
}

// Mu-law bytes are stored inverted: 0xF0 becomes 0x0F, segment 0 and step 15, so 15 * 8 + 132 -
// 132 = 120. 0x81 becomes 0x7E, segment 7 and step 14, so (14 * 8 + 132) * 128 - 132 = 31100. Each
// one grows into a 16-bit sample, while linear bytes keep their size and only flip the top bit:
// 0xFE turns into 0x7E. With the unknown size, all four data bytes must still be decoded.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuTest,
    testing::Values(
        // G.711: 0x80 and 0x00 are the extremes, 0xFF and 0x7F both zero.
        AuCase{"MuLaw",
               1,
               1,
               {0x80, 0x00, 0xFF, 0x7F, 0xF0, 0x81},
               0,
               Le16Bytes({32124, -32124, 0, 0, 120, 31100}),
               16},
        AuCase{"MuLawOfUnknownSize",
               1,
               2,
               {0x80, 0x00, 0xFF, 0x7F},
               0xFFFFFFFF,
               Le16Bytes({32124, -32124, 0, 0}),
               16},
        // Signed bytes become the unsigned ones the buffers hold.
        AuCase{"Linear8", 2, 2, {0x00, 0x7F, 0x80, 0xFF}, 0, {0x80, 0xFF, 0x00, 0x7F}, 8},
        AuCase{"Linear8Mono", 2, 1, {0x01, 0xFE, 0x40}, 0, {0x81, 0x7E, 0xC0}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundFilesTest, BrokenAuFilesAreRefusedWithoutAllocatingForThem) {
  const std::vector<uint8_t> data(64, 0x10);
  const std::vector<uint8_t> good = test_support::MakeAu(1, 8000, 1, data);
  // AU header fields are big-endian, so the patched data offsets read 0x1000 = 4096, past the end
  // of this small file, and 8, inside the 24-byte header. The stated size of 65 is one more than
  // the 64 bytes present, and the last case keeps 16 bytes of the header.
  const std::vector<RefusedCase> cases = {
      {"EncodingThree", test_support::MakeAu(3, 8000, 1, data)},
      {"SizeBeyondTheFile", test_support::MakeAu(1, 8000, 1, data, 65)},
      {"LargeSize", test_support::MakeAu(2, 8000, 1, data, 0x0FFFFFF0)},
      {"HugeSize", test_support::MakeAu(2, 8000, 1, data, 0x7FFFFFFF)},
      {"NoChannels", test_support::MakeAu(1, 8000, 0, data)},
      {"ThreeChannels", test_support::MakeAu(1, 8000, 3, data)},
      {"NoRate", test_support::MakeAu(2, 0, 1, data)},
      {"NotAu", Patched(good, 0, {'.', 's', 'n', 'x'})},
      {"OffsetBeyondTheFile", Patched(good, 4, {0, 0, 0x10, 0})},
      {"OffsetInsideTheHeader", Patched(good, 4, {0, 0, 0, 8})},
      {"NoData", test_support::MakeAu(1, 8000, 1, {})},
      {"CutInTheHeader", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
  };
  auto manager = MakeManager();
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad.au", c.bytes);
    test_support::AllocationWatch watch;
    EXPECT_FALSE(manager->LoadSound(4, "bad"));
    EXPECT_LT(watch.peak(), 1u << 20);
    EXPECT_EQ(manager->Buffer(4), nullptr);
  }
}

// ---- MP3 -------------------------------------------------------------------------

TEST_F(SoundFilesTest, Mp3FilesLoadOnlyWithTheSecondMusicLibrary) {
  Kovra::FMOD_INSTANCE* fmod = Kovra::GetFModInstance();
  // Worked out before the release below, after which the pointer must not be read. The release
  // gives back what this probe took, so the managers further down start from their own.
  const bool available = fmod != nullptr && fmod->library != nullptr;
  if (fmod != nullptr) Kovra::ReleaseFModInstance();
  if (!available) GTEST_SKIP() << "the second music library is not built yet";

  CopyFixture(test_support::kMp3Mono, "mtone.mp3");
  // The file is the same one that loads below, so only the manager's flag can make this fail. The
  // temporary manager is gone before the next one is made.
  EXPECT_FALSE(MakeManager(false)->LoadSound(0, "mtone"));

  auto manager = MakeManager(true);
  ASSERT_TRUE(manager->LoadSound(0, "mtone"));
  const platform::PcmFormat format = manager->Buffer(0)->format();
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.samples_per_second, 22050u);
  EXPECT_NEAR(manager->BufferSize(0), 11025 * 2.0, 4096);
  const std::vector<uint8_t> cached = ReadBytes(CachedFile("mtone"));
  // 71 fixed bytes and the 9 of "mtone.mp3"; the assert also keeps the read of the name at 46
  // inside the file.
  ASSERT_GT(cached.size(), 71u + 9);
  EXPECT_EQ(Text(cached, 46, 9), "mtone.mp3");
  ASSERT_TRUE(manager->GetSoundInstance(0)->Play(false, false));
  EXPECT_GT(sound_test::Render(8000).Rms(0, 2000, 8000), 4000);
}

// ---- The converted copies ------------------------------------------------------------

TEST_F(SoundFilesTest, TheConvertedFileHasItsExactLayout) {
  CopyFixture(test_support::kOggStereo, "abc.ogg");
  // Has to come before the load, which stores the source's time in the copy.
  stdfs::last_write_time(dir_.file("abc.ogg"), KnownTime());
  auto manager = MakeManager();
  ASSERT_TRUE(manager->LoadSound(0, "abc"));
  const std::vector<uint8_t> pcm = manager->Samples(0);
  const uint32_t d = manager->BufferSize(0);
  ASSERT_EQ(pcm.size(), d);

  const std::vector<uint8_t> file = ReadBytes(CachedFile("abc"));
  // 71 fixed bytes plus the 7 of "abc.ogg"; the offsets below from 53 on depend on that name
  // length.
  ASSERT_EQ(file.size(), 78u + d);
  EXPECT_EQ(Text(file, 0, 4), "RIFF");
  // The same value as for a file with a plain 44-byte header: the "dep " and "xor " chunks are not
  // counted in it.
  EXPECT_EQ(Le32(file, 4), d + 36);
  EXPECT_EQ(Text(file, 8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(file, 16), 16u);
  EXPECT_EQ(Le16(file, 20), 1);
  EXPECT_EQ(Le16(file, 22), 2);
  EXPECT_EQ(Le32(file, 24), 44100u);
  EXPECT_EQ(Le32(file, 28), 176400u);
  EXPECT_EQ(Le16(file, 32), 4);
  EXPECT_EQ(Le16(file, 34), 16);
  EXPECT_EQ(Text(file, 36, 4), "dep ");
  // 2 bytes of name length + 7 of name + 8 of file time.
  EXPECT_EQ(Le32(file, 40), 17u);
  EXPECT_EQ(Le16(file, 44), 7);
  EXPECT_EQ(Text(file, 46, 7), "abc.ogg");
  EXPECT_EQ(Le64(file, 53), kKnownFileTime);
  // No pad byte after the odd-sized "dep " and "xor " chunks.
  EXPECT_EQ(Text(file, 61, 4), "xor ");
  EXPECT_EQ(Le32(file, 65), 1u);
  const uint8_t scramble = file[69];
  EXPECT_EQ(scramble, Kovra::DSoundManager::kScrambleByte);
  // XOR with zero would change nothing, and the comparison below could no longer tell scrambled
  // samples from plain ones.
  EXPECT_NE(scramble, 0);
  EXPECT_EQ(Text(file, 70, 4), "data");
  EXPECT_EQ(Le32(file, 74), d);
  std::vector<uint8_t> stored(file.begin() + 78, file.end());
  // XOR undoes itself, so the same byte turns the stored samples back into the loaded ones.
  for (uint8_t& b : stored) b ^= scramble;
  EXPECT_EQ(stored, pcm);
  // The instance keeps hearing plain samples while the copy is written.
  EXPECT_EQ(manager->Samples(0), pcm);
  EXPECT_EQ(Kovra::DSoundManager::GetSourceFileTime(dir_.file("abc.ogg")), kKnownFileTime);
  // A missing source has time zero, the same value that is stored for a source inside a package.
  EXPECT_EQ(Kovra::DSoundManager::GetSourceFileTime(dir_.file("none.ogg")), 0u);
}

TEST_F(SoundFilesTest, TheConvertedFileIsReadUntilItsSourceChanges) {
  platform::fs::create_directory(dir_.file("sounds"));
  const std::string source = dir_.file("sounds/click.ogg");
  CopyFixture(test_support::kOggMono, "sounds/click.ogg");
  stdfs::last_write_time(source, KnownTime());

  std::vector<uint8_t> decoded;
  {
    // The manager lives only in this block, so the next one starts with an empty table and has to
    // go to the disk.
    auto manager = MakeManager();
    ASSERT_TRUE(manager->LoadSound(0, "sounds\\click"));
    decoded = manager->Samples(0);
    ASSERT_TRUE(Exists(CachedFile("sounds/click")));
  }
  // The source can no longer be decoded but keeps its time: the next start
  // reads the converted file.
  test_support::WriteBytes(source, std::vector<uint8_t>(500, 0x4F));
  // Rewriting the source gave it a new time; without putting the old one back the copy would count
  // as stale and the garbage would be decoded.
  stdfs::last_write_time(source, KnownTime());
  {
    auto manager = MakeManager();
    ASSERT_TRUE(manager->LoadSound(0, "sounds\\click"));
    EXPECT_EQ(manager->Samples(0), decoded);
  }
  // A new time makes the copy stale; the broken source then fails.
  stdfs::last_write_time(source, KnownTime() + std::chrono::seconds(2));
  // That this fails shows two things: the changed time is noticed, and a stale copy is not used as
  // a fallback when the source cannot be decoded.
  EXPECT_FALSE(MakeManager()->LoadSound(0, "sounds\\click"));

  // A good source with a new time is decoded again and the copy rewritten.
  CopyFixture(test_support::kOggMono, "sounds/click.ogg");
  // Three seconds on, so the time differs from the one stored in the copy, which is still
  // KnownTime().
  stdfs::last_write_time(source, KnownTime() + std::chrono::seconds(3));
  auto manager = MakeManager();
  ASSERT_TRUE(manager->LoadSound(0, "sounds\\click"));
  EXPECT_EQ(manager->Samples(0), decoded);
  // The name "sounds/click.ogg" has 16 characters, so the time follows at 46 + 16 = 62. Three
  // seconds are 30000000 units, which shows that the copy was written anew.
  EXPECT_EQ(Le64(ReadBytes(CachedFile("sounds/click")), 46 + 16), kKnownFileTime + 3 * 10000000ull);
}

TEST_F(SoundFilesTest, ASourceInAPackageHasTimeZeroAndItsCopyStaysCurrent) {
  const std::vector<uint8_t> ogg = ReadBytes(test_support::SoundFixture(test_support::kOggMono));
  pak_test::WritePackage(dir_.file("sounds.pak"),
                         {{"pak.ogg", std::string(ogg.begin(), ogg.end())}});
  std::vector<uint8_t> decoded;
  {
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(dir_.file("sounds.pak")));
    // Declared after the package and before the manager: destruction runs in reverse, so the
    // manager goes first and the package is withdrawn before it is destroyed.
    pak_test::Published published(&pak);
    auto manager = MakeManager();
    ASSERT_TRUE(manager->LoadSound(0, "pak"));
    decoded = manager->Samples(0);
  }
  // Makes sure the samples came out of the package and not from a loose file, and that the second
  // load below has no source to decode.
  EXPECT_FALSE(Exists(dir_.file("pak.ogg")));
  const std::vector<uint8_t> file = ReadBytes(CachedFile("pak"));
  ASSERT_GT(file.size(), 61u);
  EXPECT_EQ(Text(file, 46, 7), "pak.ogg");
  EXPECT_EQ(Le64(file, 53), 0u);

  // Without the package the source is nowhere, and the copy still serves.
  auto manager = MakeManager();
  // The copy holds time zero and a source that cannot be found also has time zero, so the two
  // match and the copy counts as current.
  ASSERT_TRUE(manager->LoadSound(0, "pak"));
  EXPECT_EQ(manager->Samples(0), decoded);
}

TEST_F(SoundFilesTest, NamesThatCannotBeMirroredInTheCacheLoadWithoutACopy) {
  // The current folder two levels down, so that ".." names stay inside the
  // test's folder.
  for (const char* folder : {"work", "work/inner", "work/inner/sub", "abs"})
    platform::fs::create_directory(dir_.file(folder));
  // The names below are resolved from here: "..\..\x" reaches x.ogg in the test's folder and
  // "sub\..\y" reaches y.ogg next to ab.ogg. The fixture's destructor restores the old current
  // folder.
  platform::fs::set_current_directory(dir_.file("work/inner"));
  const std::vector<uint8_t> ogg = ReadBytes(test_support::SoundFixture(test_support::kOggMono));
  test_support::WriteBytes(dir_.file("work/inner/ab.ogg"), ogg);
  test_support::WriteBytes(dir_.file("work/inner/y.ogg"), ogg);
  test_support::WriteBytes(dir_.file("x.ogg"), ogg);
  test_support::WriteBytes(dir_.file("abs/tone.ogg"), ogg);

  // In order: a name of two letters (three, as in "abc" above, are enough for a copy), an absolute
  // path, the same with a drive letter, a path that climbs out of the current folder, and one that
  // stays inside it but still contains "..".
  const std::string names[] = {"ab", dir_.file("abs/tone"), "C:" + dir_.file("abs/tone"),
                               "..\\..\\x", "sub\\..\\y"};
  auto manager = MakeManager();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(manager->LoadSound(0, name));
    // The table keeps the name exactly as asked for, backslashes and drive letter included.
    EXPECT_EQ(manager->FileName(0), name);
    EXPECT_TRUE(CachedFiles().empty());
  }
  // Joined to the cache folder as it stands, "..\..\x" would climb from appdata/cached to the
  // test's folder. CachedFiles() looks only under appdata and would miss a copy written there.
  EXPECT_FALSE(Exists(dir_.file("x.wav")));
  EXPECT_FALSE(Exists(dir_.file("appdata/x.wav")));
}

TEST_F(SoundFilesTest, TheCacheFolderCanBeMoved) {
  CopyFixture(test_support::kOggMono, "moved.ogg");
  auto manager = MakeManager();
  EXPECT_EQ(manager->GetCacheFolder(), dir_.path() + "/appdata/cached");
  manager->SetCacheFolder(dir_.path() + "\\elsewhere\\cached");
  ASSERT_TRUE(manager->LoadSound(0, "moved"));
  // The test creates neither "elsewhere" nor "cached" in it, so the manager has to make both, from
  // a path given with backslashes.
  EXPECT_TRUE(Exists(dir_.file("elsewhere/cached/moved.wav")));
  EXPECT_TRUE(CachedFiles().empty());
}

TEST_F(SoundFilesTest, AConvertedFileNamingALongSourceIsNeverCurrent) {
  // The reader keeps 255 bytes of the name and takes the next 8 as the time.
  const std::string longName(300, 'n');
  // Built by hand, as a copy with so long a source name is needed: a format chunk for mono 16-bit
  // at 8000 Hz, then "dep " and the data, without an "xor " chunk.
  std::vector<uint8_t> file;
  auto put = [&](std::initializer_list<uint8_t> bytes) { file.insert(file.end(), bytes); };
  auto put32 = [&](uint32_t v) {
    put({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  auto text = [&](const std::string& s) { file.insert(file.end(), s.begin(), s.end()); };
  text("RIFF");
  put32(0);
  text("WAVEfmt ");
  put32(16);
  put({1, 0, 1, 0});
  put32(8000);
  put32(16000);
  put({2, 0, 16, 0});
  text("dep ");
  // 300 bytes of name + 2 of length + 8 of time = 310. The length goes in low byte first: 300 is
  // 0x012C, so 0x2C, then 0x01.
  put32(static_cast<uint32_t>(longName.size()) + 10);
  put({static_cast<uint8_t>(longName.size()), static_cast<uint8_t>(longName.size() >> 8)});
  text(longName);
  // The stored time is zero, which would match the missing source. The refusal must therefore come
  // from the name: after 255 bytes the next 8 are still letters 'n', which read as a time are far
  // from zero.
  put32(0);
  put32(0);
  text("data");
  put32(4);
  put({1, 2, 3, 4});
  Write("long.wav", file);
  auto manager = MakeManager();
  // ReadWav takes the file name with its extension and is called directly, so no other source can
  // be tried in its place.
  EXPECT_FALSE(manager->ReadWav(0, "long.wav"));

  // The same file with a short name of no file on disk (time zero) is read.
  std::vector<uint8_t> shortFile(file.begin(), file.begin() + 36);
  auto appendTo = [&shortFile](const std::vector<uint8_t>& bytes) {
    shortFile.insert(shortFile.end(), bytes.begin(), bytes.end());
  };
  // The "dep " chunk of 13 bytes: 2 of length, the 3 of "abc" and 8 of zero time. It follows the
  // 36 bytes of RIFF header and format chunk shared with the long file, so the name is what
  // decides between the two results.
  appendTo({'d', 'e', 'p', ' ', 13, 0, 0, 0, 3, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0});
  appendTo({'x', 'o', 'r', ' ', 1, 0, 0, 0, 0x0F});
  // The samples are stored XORed with 0x0F: 0x0E gives 1, 0x0D gives 2, 0x0C gives 3 and 0x0B
  // gives 4, as expected below.
  appendTo({'d', 'a', 't', 'a', 4, 0, 0, 0, 0x0E, 0x0D, 0x0C, 0x0B});
  Write("short.wav", shortFile);
  ASSERT_TRUE(manager->ReadWav(0, "short.wav"));
  EXPECT_EQ(manager->Samples(0), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
