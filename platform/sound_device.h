#pragma once
// Sound output: one mixer of our own feeding one SDL audio device at
// 44.1 kHz, 16-bit stereo, in place of the DirectSound device and buffers the
// code above was written for.
//
// A SoundDevice hands out static PCM buffers (8-bit unsigned or 16-bit
// signed, mono or stereo, 100..200000 samples per second) that hold a whole
// sound, and duplicates of them that share the sample memory but play with
// their own position, volume, pan and frequency. Every buffer that plays is a
// voice of the process-wide mixer; other sources (the music layer) join the
// same mix through MixSource.
//
// Threads: every call may come from any thread; the mixer takes its one lock
// inside each call (the code above takes none), and SDL's audio thread mixes
// under the same lock.
//
// Tests: with set_manual_output(true) no SDL device is opened; the mix
// advances only when render_frames is called, so a test hears exactly the
// frames it asks for. Failure hooks make the next buffer creation or
// duplication fail.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class Window;

// Results of the device's calls: 0 is success, the rest name the failures the
// callers tell apart (their values are our own).
namespace sound {
inline constexpr int kOk = 0;
inline constexpr int kErrAllocated = 1;      // no output device could be had
inline constexpr int kErrInvalidCall = 2;    // the call does not fit the object's state
inline constexpr int kErrInvalidParam = 3;   // an argument is out of range
inline constexpr int kErrOutOfMemory = 4;    // the buffer is too large
inline constexpr int kErrUninitialized = 5;  // the device is gone
inline constexpr int kErrGeneric = 6;        // an injected or unclassified failure

// Cooperative levels; the mixer accepts both and behaves alike.
inline constexpr int kLevelNormal = 1;
inline constexpr int kLevelPriority = 2;

// GetStatus bits.
inline constexpr uint32_t kStatusPlaying = 0x1;
inline constexpr uint32_t kStatusLooping = 0x4;

// Volume in hundredths of a decibel, 0 full, -10000 silent; pan likewise,
// -10000 full left (right channel silent) to 10000 full right.
inline constexpr int32_t kVolumeMin = -10000;
inline constexpr int32_t kVolumeMax = 0;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanRight = 10000;
inline constexpr uint32_t kFrequencyMin = 100;
inline constexpr uint32_t kFrequencyMax = 100000;

// The largest static buffer, in bytes.
inline constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

// The output format of the mix.
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

// Linear gain of a volume in hundredths of a decibel: 10^(v / 2000).
double volume_to_gain(int32_t hundredths_db);
}  // namespace sound

struct PcmFormat {
  int channels = 2;                 // 1 or 2
  uint32_t samples_per_second = 44100;
  int bits_per_sample = 16;         // 8 (unsigned) or 16 (signed little-endian)
  int block_align() const { return channels * bits_per_sample / 8; }
};

class SoundDevice;

// One static buffer or a duplicate of one. Deleting it lets it go; the
// samples live while any buffer sharing them lives.
class SoundBuffer {
 public:
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // Access to the sample bytes [offset, offset + size): one region, no
  // wrap-around. Bytes written between lock and unlock are kept. The primary
  // buffer has no samples and refuses.
  int lock(uint32_t offset, uint32_t size, void** region, uint32_t* region_size);
  int unlock(void* region, uint32_t region_size);

  // The primary buffer takes the output format it is given (the mix stays
  // 44.1 kHz stereo); other buffers refuse.
  int set_format(const PcmFormat& format);
  PcmFormat format() const;
  uint32_t size() const;  // bytes of sample data

  // Plays from the current position, once or looping.
  int play(bool looping);
  int stop();
  int set_current_position(uint32_t byte_offset);
  uint32_t current_position() const;  // bytes
  int set_volume(int32_t hundredths_db);  // clamped to -10000..0
  int32_t volume() const;
  int set_pan(int32_t pan);  // clamped to -10000..10000
  int32_t pan() const;
  int set_frequency(uint32_t hz);  // 100..100000, else kErrInvalidParam
  uint32_t frequency() const;
  // A loop that plays [start_frame, end_frame) after the first pass (the
  // music layer's intro-and-loop samples); end 0 means the buffer's end.
  int set_loop_points(uint32_t start_frame, uint32_t end_frame);
  uint32_t status() const;  // kStatus* bits

 private:
  friend class SoundDevice;
  struct State;
  explicit SoundBuffer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A source that adds its own sound to the mix (the music layer).
class MixSource {
 public:
  virtual ~MixSource() = default;
  // Adds `frames` frames of interleaved stereo at 44.1 kHz to `mix`
  // (1.0 = full scale). Called with the mixer's lock held.
  virtual void mix_into(float* mix, int frames) = 0;
};

class SoundDevice {
 public:
  // The device for the window, on the process's one output (opened by the
  // first device or music library, closed with the last). Null, with the
  // reason in *result, when no output can be opened: the caller runs silent.
  static std::unique_ptr<SoundDevice> create(Window* window, int* result = nullptr);
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  int set_cooperative_level(Window* window, int level);
  // A static buffer of `bytes` bytes of silence in the format, or the
  // primary buffer (no samples, takes set_format). Null with the reason.
  std::unique_ptr<SoundBuffer> create_buffer(const PcmFormat& format, uint32_t bytes,
                                             int* result = nullptr);
  std::unique_ptr<SoundBuffer> create_primary_buffer(int* result = nullptr);
  // A buffer sharing the source's samples, stopped at position 0 with
  // volume 0, pan 0 and the source's frequency.
  std::unique_ptr<SoundBuffer> duplicate(const SoundBuffer& source, int* result = nullptr);

 private:
  SoundDevice();
};

// ---- The process-wide output ------------------------------------------------

// The master gain of everything mixed (0..65535, 65535 = unchanged): an
// in-process gain, never the system's mixer. Starts at 65535.
uint32_t master_volume();
void set_master_volume(uint32_t value);

// Joins or leaves the mix; a source is removed before it is destroyed.
// Opening the output (if no device or library has) is part of joining.
bool add_mix_source(MixSource* source);
void remove_mix_source(MixSource* source);

// Tests: no SDL device; the mix runs only in render_frames. Set before the
// first device or library is made.
void set_manual_output(bool manual);
bool manual_output();
// Mixes `frames` frames of interleaved 16-bit stereo at 44.1 kHz into `out`,
// advancing every voice and source; what the SDL device would have played.
void render_frames(int16_t* out, int frames);
// Failure injection: the next N buffer creations or duplications fail with
// the given result (tests only).
void fail_next_buffer_creations(int count, int result);
void fail_next_duplications(int count, int result);
// Output open count and voices playing (tests).
int output_users();
int playing_voices();

}  // namespace platform
