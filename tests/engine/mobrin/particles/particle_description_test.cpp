// Particle descriptions read from .psi files: the record's layout and the
// times-100 fields, files from packages, and short, damaged, missing and
// refused files, which give the empty description and so no emission.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/particles/ParticleEmitter.h"
#include "particles_test_support.h"
#include "support/TempDir.h"

namespace {

using halvo::mobrin::load_particle_description;
using halvo::mobrin::ParticleDescription;
using halvo::mobrin::ParticleEmitter;
using halvo::mobrin::read_particle_description;
using particles_test::psi_bytes;

// memcmp compares bit patterns and any padding, not values, so 0.0f and -0.0f would differ here
// and a NaN would match its own copy.
bool same_bytes(const ParticleDescription& a, const ParticleDescription& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The whole record is compared with a default-constructed one, so a description that was filled
// only in part counts as not empty.
bool is_empty(const ParticleDescription& d) { return same_bytes(d, ParticleDescription()); }

// A description whose every field differs from the others.
ParticleDescription distinct() {
  ParticleDescription d;
  // Bit 17 (0x00020000) plus low bits, so a reader that kept only the blending bit would not
  // reproduce the word.
  d.blend = 0x00020005;
  d.emission_rate = 40;
  d.lifetime = 2.5f;
  d.particle_life_min = 0.25f;
  d.particle_life_max = 0.75f;
  d.direction = 0.5f;
  d.spread = 1.25f;
  d.relative = 1;
  d.speed_min = 1.5f;
  d.speed_max = 2.5f;
  d.gravity_min = 0.125f;
  d.gravity_max = 0.375f;
  d.radial_accel_min = -0.5f;
  d.radial_accel_max = 0.5f;
  d.tangential_accel_min = -0.25f;
  d.tangential_accel_max = 0.75f;
  d.size_start = 1.0f;
  d.size_end = 3.0f;
  d.size_variation = 0.5f;
  d.spin_start = 2.0f;
  d.spin_end = 4.0f;
  d.spin_variation = 0.25f;
  d.color_start.set(0.1f, 0.2f, 0.3f, 0.4f);
  d.color_end.set(0.5f, 0.6f, 0.7f, 0.8f);
  d.color_variation = 0.125f;
  d.alpha_variation = 0.0625f;
  return d;
}

// The record is built without psi_bytes, so an offset mistake shared by that helper and the reader
// cannot cancel out.
TEST(ParticleDescription, RecordLayoutAsStored) {
  // Hand-placed bytes at the stored offsets.
  unsigned char record[128] = {};
  // Copying with memcpy places the value in host byte order without needing the byte array to be
  // aligned for it.
  const auto put_int = [&](size_t at, int32_t v) { std::memcpy(record + at, &v, 4); };
  const auto put_float = [&](size_t at, float v) { std::memcpy(record + at, &v, 4); };
  put_int(0, 0x00020000);
  put_int(4, 50);
  put_float(8, -1.0f);
  put_float(20, 0.5f);
  // One byte only: 29 to 31 stay zero and the next field starts at 32. The value 7, not 1, shows
  // that the byte is kept and not reduced to a flag.
  record[28] = 7;
  put_float(32, 250.0f);   // speed minimum, times 100
  // The eight scaled floats run from 32 in steps of 4, so the last is at 32 + 7 * 4 = 60 and the
  // first unscaled one at 64.
  put_float(60, -75.0f);   // tangential maximum, times 100
  put_float(64, 1.5f);     // size at birth, as stored
  put_float(88, 0.25f);    // red at birth
  // Each colour is four floats with alpha last: birth takes 88 to 103, death starts at 104, so its
  // alpha is at 104 + 12 = 116.
  put_float(116, 0.75f);   // alpha at death
  put_float(124, 0.125f);  // alpha variation
  const ParticleDescription d = read_particle_description(record, sizeof record);
  EXPECT_TRUE(d.normal_blending());
  EXPECT_EQ(d.emission_rate, 50);
  EXPECT_EQ(d.lifetime, -1.0f);
  EXPECT_EQ(d.direction, 0.5f);
  EXPECT_EQ(d.relative, 7);
  // The divided fields are compared with a tolerance for rounding; those taken as stored must
  // match exactly.
  EXPECT_FLOAT_EQ(d.speed_min, 2.5f);
  EXPECT_FLOAT_EQ(d.tangential_accel_max, -0.75f);
  EXPECT_EQ(d.size_start, 1.5f);
  EXPECT_EQ(d.color_start.red, 0.25f);
  EXPECT_EQ(d.color_end.alpha, 0.75f);
  EXPECT_EQ(d.alpha_variation, 0.125f);
}

TEST(ParticleDescription, TheEightHundredthsFieldsAreDividedAndNothingElse) {
  const ParticleDescription plain = distinct();
  // The temporary string lives until the end of this statement, so the pointer stays valid for the
  // whole call.
  const ParticleDescription read = read_particle_description(psi_bytes(plain).data(), 128);
  using F = float ParticleDescription::*;
  for (F f :
       {&ParticleDescription::speed_min, &ParticleDescription::speed_max,
        &ParticleDescription::gravity_min, &ParticleDescription::gravity_max,
        &ParticleDescription::radial_accel_min, &ParticleDescription::radial_accel_max,
        &ParticleDescription::tangential_accel_min, &ParticleDescription::tangential_accel_max})
    EXPECT_FLOAT_EQ(read.*f, plain.*f);
  // Everything else is taken as stored.
  ParticleDescription rest = read;
  // Overwriting the eight fields already checked takes their rounding out of the byte comparison
  // below, which then judges the remaining fields exactly.
  for (F f :
       {&ParticleDescription::speed_min, &ParticleDescription::speed_max,
        &ParticleDescription::gravity_min, &ParticleDescription::gravity_max,
        &ParticleDescription::radial_accel_min, &ParticleDescription::radial_accel_max,
        &ParticleDescription::tangential_accel_min, &ParticleDescription::tangential_accel_max})
    rest.*f = plain.*f;
  // A ninth field divided by mistake would show here, for example size_start arriving as 0.01 and
  // not 1.0.
  EXPECT_TRUE(same_bytes(rest, plain));
}

class ParticleFiles : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& bytes) {
    // A name without a folder yields the temporary folder itself, which already exists, and that
    // is not an error.
    std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
    dir_.write(name, bytes);
  }
  // Must stay declared before here_: members are built in this order and here_ takes its path from
  // dir_. On teardown here_ goes first.
  test_support::TempDir dir_;
  // Descriptions are named relative to the current folder.
  pak_test::CurrentFolder here_{dir_.path()};
};

TEST_F(ParticleFiles, FileReadsAsTheRecord) {
  write("particles/take_item.psi", psi_bytes(distinct()));
  const ParticleDescription d = load_particle_description("particles/take_item.psi");
  EXPECT_FLOAT_EQ(d.speed_max, 2.5f);
  EXPECT_FLOAT_EQ(d.gravity_max, 0.375f);
  EXPECT_EQ(d.emission_rate, 40);
  // Bytes after the record are ignored.
  write("longer.psi", psi_bytes(distinct()) + std::string(50, '\x7f'));
  // The file is 128 + 50 = 178 bytes, and equality with d shows that none of the 0x7f tail reaches
  // a field.
  EXPECT_TRUE(same_bytes(load_particle_description("longer.psi"), d));
  // The variant with a value in the blend word.
  const ParticleDescription with =
      halvo::mobrin::load_particle_description_with_image("particles/take_item.psi", 77);
  // 77 replaces the stored 0x00020005, while the rate below still comes from the file.
  EXPECT_EQ(with.blend, 77);
  EXPECT_EQ(with.emission_rate, 40);
}

TEST_F(ParticleFiles, PackageEntriesAreRead) {
  PakInterface pak;
  // Declared after pak, so it is destroyed first, while the object whose address it was given
  // still exists.
  pak_test::Published published(&pak);
  pak_test::WritePackage(dir_.file("data.pak"),
                         {{"particles\\sparkle.psi", psi_bytes(distinct())}});
  ASSERT_TRUE(pak.AddPakFile(dir_.file("data.pak")));
  // No loose file of this name is written, so the 40 can come only from the package. The entry is
  // stored with a backslash and asked for with a slash.
  EXPECT_EQ(load_particle_description("particles/sparkle.psi").emission_rate, 40);
}

TEST_F(ParticleFiles, PathConstructorDividesByHundredToo) {
  write("direct.psi", psi_bytes(distinct()));
  const ParticleEmitter emitter("direct.psi", Kovra::SharedImageHandle(), 0.0f);
  EXPECT_TRUE(same_bytes(emitter.description(), load_particle_description("direct.psi")));
  // An absolute value is needed as well: the comparison above would also hold if both paths left
  // the speed at 150.
  EXPECT_FLOAT_EQ(emitter.description().speed_min, 1.5f);
}

TEST_F(ParticleFiles, ShortDamagedMissingAndRefusedFilesGiveTheEmptyDescription) {
  const std::string good = psi_bytes(distinct());
  std::string nan_size = good;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Offset 64 is the size at birth; below, 36 is the speed maximum and 116 the alpha at death.
  // Infinity divided by 100 is still infinite, so scaling does not hide it.
  std::memcpy(nan_size.data() + 64, &nan, 4);
  std::string inf_speed = good;
  const float inf = std::numeric_limits<float>::infinity();
  std::memcpy(inf_speed.data() + 36, &inf, 4);
  std::string inf_alpha = good;
  std::memcpy(inf_alpha.data() + 116, &inf, 4);
  write("empty.psi", "");
  // These eight bytes include the rate of 40, so keeping the part that was read would give an
  // emitting description.
  write("eight.psi", good.substr(0, 8));
  write("short.psi", good.substr(0, 127));
  write("nan.psi", nan_size);
  write("inf_speed.psi", inf_speed);
  write("inf_alpha.psi", inf_alpha);
  write("good.psi", good);
  // The folder has to exist so that "sub/../good.psi" leads to a readable file; its empty result
  // then comes from the path being refused, not from a missing file.
  std::filesystem::create_directories(dir_.file("sub"));

  struct Case {
    const char* path;
    const char* why;
  };
  const Case cases[] = {
      {"empty.psi", "empty file"},
      {"eight.psi", "blend word and rate only"},
      {"short.psi", "one byte short"},
      {"nan.psi", "a size that is not a number"},
      {"inf_speed.psi", "an infinite speed"},
      {"inf_alpha.psi", "an infinite colour"},
      {"missing.psi", "no such file"},
      {"", "empty name"},
      {"sub/../good.psi", "a parent step"},
      {"../good.psi", "outside the root"},
      {"c:good.psi", "a drive"},
      {"/good.psi", "absolute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ParticleDescription d = load_particle_description(c.path);
    EXPECT_TRUE(is_empty(d));

    // Such a description emits nothing, and its emitter is spent at once.
    ParticleEmitter emitter(d, Kovra::SharedImageHandle(), 0.0f);
    emitter.start_at(10.0f, 10.0f);
    // One second in all. At the good record's rate of 40 and particle lives of at least 0.25 s,
    // some particles would still be out at the end.
    for (int i = 0; i < 100; ++i) emitter.update(0.01f);
    EXPECT_EQ(emitter.particle_count(), 0);
    EXPECT_TRUE(emitter.is_spent());
  }
  // The same file loads under its plain name, so the refusals above are not due to its contents.
  EXPECT_EQ(load_particle_description("good.psi").emission_rate, 40);
}

TEST(ParticleDescription, BytesInMemoryAreBoundedByTheirSize) {
  const std::string good = psi_bytes(distinct());
  for (size_t size : {size_t{0}, size_t{1}, size_t{64}, size_t{127}})
    EXPECT_TRUE(is_empty(read_particle_description(good.data(), size))) << size;
  // The size is the full 128, so the length check alone cannot reject this call.
  EXPECT_TRUE(is_empty(read_particle_description(nullptr, 128)));
  EXPECT_FALSE(is_empty(read_particle_description(good.data(), 128)));
}

// Channels are scaled by 255 and truncated: 0.5 gives 127.5, packed as 0x7F, and 0.25 gives 63.75,
// packed as 0x3F. Alpha takes the top byte, then red, green and blue.
TEST(ParticleColor, PackingClampsEachChannel) {
  struct Case {
    float r, g, b, a;
    uint32_t argb;
  };
  // NaN fails every ordered comparison, so a clamp has to deal with it deliberately; the expected
  // channel is 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {1.0f, 0.0f, 0.5f, 1.0f, 0xFFFF007Fu},
      {2.0f, -1.0f, 0.5f, 1.5f, 0xFFFF007Fu},  // unclamped, red would spill into alpha
      {0.0f, 0.0f, 0.0f, -0.5f, 0x00000000u},
      {nan, 1.0f, nan, 0.25f, 0x3F00FF00u},
  };
  for (const Case& c : cases) {
    halvo::mobrin::ParticleColor color;
    color.set(c.r, c.g, c.b, c.a);
    EXPECT_EQ(color.to_argb(), c.argb);
  }
}

}  // namespace
