#pragma once
// Music: our stand-in for the two closed music libraries the code above was
// written for, mixed into the process's one sound output (see
// platform/sound_device.h). Linked, never loaded from a path.
//
// It offers the operations those libraries' callers use, in two faces:
// - songs from memory on handles: tracker modules (libopenmpt), started at an
//   order, and streams (Ogg Vorbis through Tremor, MP3 through mpg123, PCM
//   WAV) decoded while they play, started at a byte offset of their decoded
//   16-bit PCM; a loop flag, per-song volume, pause, and the states the
//   callers read;
// - whole decoded samples played on numbered channels, with loop points, and
//   modules read from files on disk.
// Volumes are percentages (0..100, 100 = as recorded); the global volumes
// scale modules, samples and streams.
//
// Threads: any thread may call; the library locks inside, and its songs are
// mixed on SDL's audio thread (or in platform::render_frames in tests).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace music {
// Flags of load_module, create_stream and channel_set_flags.
inline constexpr uint32_t kFlagLoop = 0x4;
inline constexpr uint32_t kFlagRamp = 0x200;            // accepted; volume ramping is always on
inline constexpr uint32_t kFlagPositionReset = 0x8000;  // accepted; notes always stop on a move

// channel_state answers.
inline constexpr int kStopped = 0;
inline constexpr int kPlaying = 1;
inline constexpr int kStalled = 2;
inline constexpr int kPaused = 3;

// set_config options.
inline constexpr int kConfigBuffer = 0;         // milliseconds of buffering (accepted, not used)
inline constexpr int kConfigStreamVolume = 5;   // global stream volume, percent
inline constexpr int kConfigModuleVolume = 6;   // global module volume, percent

// Sample mode bits.
inline constexpr uint32_t kModeLoopOff = 0x1;
inline constexpr uint32_t kModeLoopNormal = 0x2;
inline constexpr uint32_t kMode8Bits = 0x8;  // 8-bit samples are unsigned, as in WAV files
inline constexpr uint32_t kMode16Bits = 0x10;
inline constexpr uint32_t kModeMono = 0x20;
inline constexpr uint32_t kModeStereo = 0x40;

// Loop modes of set_channel_loop_mode.
inline constexpr int kLoopOff = 1;
inline constexpr int kLoopNormal = 2;

// Channel numbers of the sample face.
inline constexpr int kMaxChannels = 1024;
}  // namespace music

using MusicHandle = uint32_t;  // 0: none
struct MusicSample;             // a whole decoded sample; owned by its library

class MusicLibrary {
 public:
  MusicLibrary();
  // Frees every song and sample and leaves the output.
  ~MusicLibrary();
  MusicLibrary(const MusicLibrary&) = delete;
  MusicLibrary& operator=(const MusicLibrary&) = delete;

  // ---- Output --------------------------------------------------------------
  // Joins the output. False when no output can be opened: everything still
  // works but is never heard, and playing songs never end.
  bool init();
  // Frees every song and sample and leaves the output.
  void free();
  // Stops and restarts the library's whole output (songs keep their states).
  void start();
  void stop();
  void set_config(int option, uint32_t value);
  uint32_t config(int option) const;
  void set_global_volumes(int module_percent, int sample_percent, int stream_percent);

  // ---- Songs from memory ---------------------------------------------------
  // A module from its file bytes (copied); 0 when libopenmpt cannot read it.
  MusicHandle load_module(const void* data, size_t size, uint32_t flags);
  // A stream over the file bytes, which the caller keeps unchanged until
  // free_stream; the format is found from the bytes. 0 when none decodes.
  MusicHandle create_stream(const void* data, size_t size, uint32_t flags);
  void free_module(MusicHandle module);
  void free_stream(MusicHandle stream);

  // For a module or a stream handle; unknown handles do nothing (false, or
  // kStopped).
  bool channel_play(MusicHandle handle, bool restart);  // restart: from the start
  bool channel_stop(MusicHandle handle);
  bool channel_pause(MusicHandle handle);
  int channel_state(MusicHandle handle) const;
  void channel_set_flags(MusicHandle handle, uint32_t flags);
  void channel_set_volume(MusicHandle handle, int percent);
  // Modules: to the start of that order (ignored when out of range).
  void set_module_order(MusicHandle module, int order);
  // Streams: to that byte of the decoded 16-bit PCM (clamped to its end).
  void set_stream_position(MusicHandle stream, uint64_t byte_offset);
  // Modules: 0..100, 50 plays as recorded.
  void set_module_amplify(MusicHandle module, int amplify);

  // ---- Samples on numbered channels, modules from files --------------------
  // A WAV, Ogg Vorbis or MP3 file on disk decoded whole; null when it cannot
  // be opened or does not decode. Mode: mono or stereo, 8 or 16 bits.
  MusicSample* sample_load(const std::string& path);
  // A sample of silence; null for 0 frames, an unknown mode or a size over
  // platform::sound::kMaxBufferBytes.
  MusicSample* sample_alloc(uint32_t frames, uint32_t mode, uint32_t frequency);
  void sample_free(MusicSample* sample);
  // The bytes [offset, offset + length) of the sample; false past its end.
  bool sample_lock(MusicSample* sample, uint32_t offset, uint32_t length, void** region,
                   uint32_t* region_length);
  void sample_unlock(MusicSample* sample, void* region, uint32_t region_length);
  // Loop [start, start + length) frames after the first pass.
  void sample_set_loop_points(MusicSample* sample, uint32_t start, uint32_t length);
  uint32_t sample_length(const MusicSample* sample) const;  // frames
  uint32_t sample_frequency(const MusicSample* sample) const;
  uint32_t sample_mode(const MusicSample* sample) const;

  // Channels 0..kMaxChannels-1; others do nothing.
  bool play_sample(int channel, MusicSample* sample);  // from the start
  void stop_channel(int channel);
  void set_channel_volume(int channel, int percent);
  void set_channel_paused(int channel, bool paused);
  void set_channel_loop_mode(int channel, int mode);
  bool is_channel_playing(int channel) const;

  // A module from a file on disk; 0 when it cannot be read.
  MusicHandle load_module_file(const std::string& path);

  // Tests: songs, samples and channels alive.
  int song_count() const;
  int sample_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
