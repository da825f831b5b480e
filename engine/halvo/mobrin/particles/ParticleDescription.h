#pragma once
// A particle effect's description: the fixed 128-byte little-endian record
// of a ".psi" file, used in memory in the same layout.
#include <cstddef>
#include <cstdint>
#include <string>

namespace halvo::mobrin {

// A colour of four channels, each nominally 0 to 1.
struct ParticleColor {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;

  void set(float r, float g, float b, float a) { red = r, green = g, blue = b, alpha = a; }
  ParticleColor scaled(float factor) const {
    return {red * factor, green * factor, blue * factor, alpha * factor};
  }
  ParticleColor& operator+=(const ParticleColor& other) {
    red += other.red, green += other.green, blue += other.blue, alpha += other.alpha;
    return *this;
  }
  // 0xAARRGGBB, each channel times 255 truncated. Channels are clamped to
  // 0..1 first (NaN counts as 0), so one never spills into its neighbour.
  uint32_t to_argb() const;
};

struct ParticleDescription {
  // Bit 17 of the blend word: set = normal alpha blending, clear = additive.
  static constexpr int32_t kNormalBlendBit = 0x00020000;
  static constexpr size_t kRecordSize = 128;

  int32_t blend = 0;
  int32_t emission_rate = 0;       // particles per second
  float lifetime = 0.0f;           // of the emitter, seconds; -1 = endless
  float particle_life_min = 0.0f;  // seconds
  float particle_life_max = 0.0f;
  float direction = 0.0f;  // radians: 0 = up on screen, growing clockwise
  float spread = 0.0f;     // radians: full width of the cone
  uint8_t relative = 0;    // non-zero: direction relative to the emitter's movement
  uint8_t unused[3] = {0, 0, 0};
  // The eight fields below are stored in the file times 100.
  float speed_min = 0.0f;
  float speed_max = 0.0f;
  float gravity_min = 0.0f;
  float gravity_max = 0.0f;
  float radial_accel_min = 0.0f;
  float radial_accel_max = 0.0f;
  float tangential_accel_min = 0.0f;
  float tangential_accel_max = 0.0f;
  float size_start = 0.0f;  // scale factor of the image
  float size_end = 0.0f;
  float size_variation = 0.0f;  // 0 to 1
  float spin_start = 0.0f;      // radians per second
  float spin_end = 0.0f;
  float spin_variation = 0.0f;
  ParticleColor color_start;
  ParticleColor color_end;
  float color_variation = 0.0f;  // red, green and blue
  float alpha_variation = 0.0f;

  bool normal_blending() const { return (blend & kNormalBlendBit) != 0; }
};

// The record as stored: `size` bytes of a file. Fewer than 128 bytes, or a
// record holding a float that is not finite, is damaged and gives the empty
// (all-zero) description, which emits nothing. Bytes past the record are
// ignored. The eight times-100 fields are divided by 100.
ParticleDescription read_particle_description(const void* bytes, size_t size);

// Reads the record from a file (package entry first, then the disk). Only a
// plain relative path is opened (no "..", no absolute path, no drive); a
// refused, missing, short or damaged file gives the empty description.
ParticleDescription load_particle_description(const std::string& path);
// The same with `value` stored in the blend word.
ParticleDescription load_particle_description_with_image(const std::string& path, int32_t value);

}  // namespace halvo::mobrin
