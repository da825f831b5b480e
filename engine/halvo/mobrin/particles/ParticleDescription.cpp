/*
 * Turns the bytes of a particle record into a checked, ready-to-use description, and packs
 * floating-point colours into 32-bit ones. Loading runs from the path check through the package
 * read and the length check to a test that the floats are finite, and ends in
 * read_particle_description, which scales the hundredths. A failure at any stage yields a
 * default-constructed description; its emission rate of 0 means an emitter given it produces
 * nothing, so callers get no error to handle.
 */
#include "halvo/mobrin/particles/ParticleDescription.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "framework/pak/PakFile.h"
#include "halvo/Log.h"
#include "halvo/mobrin/Paths.h"

namespace halvo::mobrin {

// The record is used in memory exactly as it lies in the file.
static_assert(std::endian::native == std::endian::little, "the record is little-endian");
// The record is copied as one block, so a field that is added, moved or resized would silently
// shift the ones behind it; these checks stop the build instead. Seven four-byte fields put
// relative at 28, and its byte plus the three unused ones bring speed_min to 32.
static_assert(sizeof(ParticleColor) == 16);
static_assert(sizeof(ParticleDescription) == ParticleDescription::kRecordSize);
static_assert(offsetof(ParticleDescription, relative) == 28);
static_assert(offsetof(ParticleDescription, speed_min) == 32);
static_assert(offsetof(ParticleDescription, tangential_accel_max) == 60);
static_assert(offsetof(ParticleDescription, size_start) == 64);
static_assert(offsetof(ParticleDescription, color_start) == 88);
static_assert(offsetof(ParticleDescription, color_end) == 104);
static_assert(offsetof(ParticleDescription, alpha_variation) == 124);

namespace {

LogChannel& warning_channel() {
  static LogChannel& channel = *new LogChannel("particles", log_kind::warning, 0);
  return channel;
}

using Field = float ParticleDescription::*;

// The fields stored in the file times 100.
constexpr Field kHundredths[] = {&ParticleDescription::speed_min,
                                 &ParticleDescription::speed_max,
                                 &ParticleDescription::gravity_min,
                                 &ParticleDescription::gravity_max,
                                 &ParticleDescription::radial_accel_min,
                                 &ParticleDescription::radial_accel_max,
                                 &ParticleDescription::tangential_accel_min,
                                 &ParticleDescription::tangential_accel_max};

// The other floats of the record, colours apart.
constexpr Field kPlainFloats[] = {&ParticleDescription::lifetime,
                                  &ParticleDescription::particle_life_min,
                                  &ParticleDescription::particle_life_max,
                                  &ParticleDescription::direction,
                                  &ParticleDescription::spread,
                                  &ParticleDescription::size_start,
                                  &ParticleDescription::size_end,
                                  &ParticleDescription::size_variation,
                                  &ParticleDescription::spin_start,
                                  &ParticleDescription::spin_end,
                                  &ParticleDescription::spin_variation,
                                  &ParticleDescription::color_variation,
                                  &ParticleDescription::alpha_variation};

bool finite(const ParticleColor& c) {
  return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue) &&
         std::isfinite(c.alpha);
}

// The two tables and the two colours together cover the float fields of the record. A float added
// to the record must be entered in one of the tables, or a damaged value in it would pass
// unnoticed.
bool all_floats_finite(const ParticleDescription& d) {
  for (const Field f : kHundredths)
    if (!std::isfinite(d.*f)) return false;
  for (const Field f : kPlainFloats)
    if (!std::isfinite(d.*f)) return false;
  return finite(d.color_start) && finite(d.color_end);
}

}  // namespace

// Example: alpha 1, red 0.5, green 0 and blue 0.25 give 255, 127, 0 and 63, packed as 0xFF7F003F.
uint32_t ParticleColor::to_argb() const {
  const auto channel = [](float value) -> uint32_t {
    // NaN fails both comparisons and gives 0.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint32_t>(value * 255.0f);
  };
  return channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

ParticleDescription read_particle_description(const void* bytes, size_t size) {
  ParticleDescription d;
  if (bytes == nullptr || size < ParticleDescription::kRecordSize) return ParticleDescription();
  std::memcpy(&d, bytes, ParticleDescription::kRecordSize);
  if (!all_floats_finite(d)) return ParticleDescription();
  // A stored speed of 250 becomes 2.5 here. The division must happen once per record, so the input
  // has to be the raw file bytes and not a description already converted.
  for (const Field f : kHundredths) d.*f /= 100.0f;
  return d;
}

ParticleDescription load_particle_description(const std::string& path) {
  if (!is_plain_relative_path(path)) {
    warning_channel().line() << "Particle description refused, not a plain relative name: \""
                             << path << '"' << std::endl;
    return ParticleDescription();
  }
  PakFileHandle* file = PakFOpen(path, "rb");
  if (file == nullptr) return ParticleDescription();
  unsigned char record[ParticleDescription::kRecordSize];
  const size_t got = PakFRead(record, 1, sizeof record, file);
  PakFClose(file);
  if (got < sizeof record) {
    warning_channel().line() << "Particle description too short (" << got
                             << " bytes), nothing is emitted: " << path << std::endl;
    return ParticleDescription();
  }
  ParticleDescription d;
  std::memcpy(&d, record, sizeof record);
  // read_particle_description makes the same test but says nothing; testing here first lets the
  // log name the damaged file.
  if (!all_floats_finite(d)) {
    warning_channel().line() << "Particle description damaged (a value is not a number), "
                             << "nothing is emitted: " << path << std::endl;
    return ParticleDescription();
  }
  return read_particle_description(record, got);
}

// The blend word is replaced even when the load failed; the emission rate is still 0 then, so
// nothing is emitted.
ParticleDescription load_particle_description_with_image(const std::string& path, int32_t value) {
  ParticleDescription d = load_particle_description(path);
  d.blend = value;
  return d;
}

}  // namespace halvo::mobrin
