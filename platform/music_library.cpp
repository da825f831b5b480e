/*
 * Plays two families of sound. Songs (tracker modules and streams) are rendered here in software:
 * the mixer's thread calls mix_into, which adds each playing song to the mix. Samples live in
 * sound device buffers, and each numbered channel plays a duplicate of its sample's buffer, so the
 * device does that mixing. init joins the mixer and tries to open a device; without one, samples
 * stay in plain memory and channels only count as playing. start and stop gate both families
 * through output_stopped, and free_all takes everything down in a fixed order.
 */
#include "platform/music_library.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/audio_decoders.h"
#include "platform/fs.h"
#include "platform/sound_device.h"

namespace platform {

namespace {

constexpr int kRate = sound::kOutputRate;
constexpr size_t kDecodeChunkFrames = 1024;
// Files read whole from disk (modules, samples) are never larger than this.
constexpr int64_t kMaxFileBytes = 256 * 1024 * 1024;

int clamp_percent(int percent) { return std::clamp(percent, 0, 100); }

// A sample buffer's volume in hundredths of a decibel for a linear gain.
int32_t gain_to_volume(double gain) {
  // The logarithm has no value at zero, so silence is handled first. Otherwise a gain of 1.0 gives
  // 0 and 0.5 gives 2000 * log10(0.5), rounded to -602.
  if (gain <= 0.0) return sound::kVolumeMin;
  const double hundredths = std::round(2000.0 * std::log10(gain));
  return static_cast<int32_t>(std::clamp<double>(hundredths, sound::kVolumeMin, sound::kVolumeMax));
}

// Reads a whole file through the platform's file functions (either
// separator, any letter case); false when it cannot be read or is too large.
bool read_file(const std::string& path, std::vector<uint8_t>* out) {
  const fs::Handle file = fs::open(path, fs::access_read, fs::share_read | fs::share_write,
                                   fs::Disposition::open_existing);
  if (file == fs::invalid_handle) return false;
  const int64_t size = fs::size(file);
  // An empty file passes and gives an empty vector; callers that need content must check for it.
  bool ok = size >= 0 && size <= kMaxFileBytes;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    size_t done = 0;
    while (ok && done < out->size()) {
      const int64_t got = fs::read(file, out->data() + done, out->size() - done);
      // A read may return less than was asked, so the loop goes on. Getting nothing before the
      // expected size is reached counts as failure, never as a shorter file.
      if (got <= 0)
        ok = false;
      else
        done += static_cast<size_t>(got);
    }
  }
  fs::close(file);
  return ok;
}

// Gives the layout bits of a sample's mode. A count other than 1 is taken as stereo and a width
// other than 8 as 16 bits, so callers pass only those layouts.
uint32_t mode_for(int channels, int bits) {
  return (channels == 1 ? music::kModeMono : music::kModeStereo) |
         (bits == 8 ? music::kMode8Bits : music::kMode16Bits);
}

// A song: a tracker module or a stream decoded while it plays.
struct Song {
  // Chooses which half of the song is in use: `module` when true, `decoder` with its pending
  // frames when false. Code that touches either one must test this first.
  bool is_module = false;
  int state = music::kStopped;
  // Reached its end by itself (not stopped by a call): playing it again
  // without a restart starts it over, as a finished channel does.
  bool ended = false;
  bool loop = false;
  int volume = 100;
  double amplify = 1.0;  // modules: amplify / 50

  openmpt_module* module = nullptr;

  std::unique_ptr<audio::StreamDecoder> decoder;
  // Decoded source frames not yet played (stereo float) and the fractional
  // read position in them; the step is the source rate over the output's.
  std::vector<float> pending;
  double position = 0.0;
  double step = 1.0;
  bool decoder_done = false;

  ~Song() {
    // The module is a raw handle owned by the song, so a Song must not be copied; the songs map
    // holds each one through a unique_ptr.
    if (module != nullptr) openmpt_module_destroy(module);
  }
};

}  // namespace

struct MusicSample {
  int channels = 2;
  int bits = 16;
  uint32_t frequency = 44100;
  uint32_t frames = 0;
  uint32_t mode = 0;
  uint32_t loop_start = 0;
  uint32_t loop_length = 0;  // 0: the loop is the whole sample
  // The samples live in a mixer buffer when there is an output, else here
  // (moved into a buffer when the sample is first played with one).
  std::unique_ptr<SoundBuffer> buffer;
  std::vector<uint8_t> bytes;

  // Bytes per frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4.
  uint32_t block_align() const { return static_cast<uint32_t>(channels * bits / 8); }
  // Multiplied in 32 bits; make_sample has already checked the same product in 64 bits against the
  // buffer limit.
  uint32_t size() const { return frames * block_align(); }
};

namespace {

// A numbered channel of the sample face: a duplicate of its sample's buffer.
struct Channel {
  // Not owned. It must be cleared before the sample is erased, which drop_channel_voice does.
  MusicSample* sample = nullptr;
  std::unique_ptr<SoundBuffer> voice;
  int volume = 100;
  bool looping = false;
  // `paused` and `held` are never both set: pausing a held channel turns held into paused, and
  // resuming while the output is stopped turns it back. `silent` is set only on a channel without
  // a voice.
  bool paused = false;
  bool held = false;    // playing, but held while the library's output is stopped
  bool silent = false;  // "playing" without an output to be heard on
};

}  // namespace

// Two locks, never held together the wrong way round: `songs_lock` guards the
// songs and is taken by the mixer's thread inside mix_into (under the mixer's
// own lock), so nothing calls into the mixer while holding it; `samples_lock`
// guards samples and channels, whose calls go into the mixer, and is never
// taken inside mix_into.
struct MusicLibrary::Impl final : MixSource {
  mutable std::mutex songs_lock;
  std::map<MusicHandle, std::unique_ptr<Song>> songs;
  MusicHandle next_handle = 1;
  int module_volume = 100;
  int stream_volume = 100;
  uint32_t buffer_ms = 500;
  // Working space for one song's frames and for decoded integers, kept between mixes so that the
  // mixer's thread seldom allocates. Both belong to songs_lock.
  std::vector<float> scratch;
  std::vector<int16_t> decode_scratch;

  std::atomic<int> sample_volume{100};
  // Atomic because start and stop write it under samples_lock while mix_into reads it under
  // songs_lock.
  std::atomic<bool> output_stopped{false};

  mutable std::mutex samples_lock;
  std::unique_ptr<SoundDevice> device;
  // True once the library is a mix source. Kept apart from `device`, which may be null even after
  // a successful init.
  bool joined = false;
  // Keyed by the sample's own address, so a pointer from a caller is looked up before it is ever
  // dereferenced.
  std::map<const MusicSample*, std::unique_ptr<MusicSample>> samples;
  // An entry appears when a channel is first played or given a volume, and stays until free_all,
  // so its volume outlasts the samples played on it.
  std::map<int, Channel> channels;

  // ---- Songs (songs_lock held) ----------------------------------------------

  Song* find_song(MusicHandle handle) const {
    const auto it = songs.find(handle);
    return it == songs.end() ? nullptr : it->second.get();
  }

  // Takes songs_lock itself, unlike its neighbours, so callers must not hold it.
  MusicHandle add_song(std::unique_ptr<Song> song) {
    std::lock_guard<std::mutex> hold(songs_lock);
    // Handle 0 means failure to callers. The search skips it, and skips handles still in use,
    // which matters once the counter has wrapped around.
    MusicHandle handle = next_handle;
    while (handle == 0 || songs.count(handle) != 0) ++handle;
    next_handle = handle + 1;
    songs[handle] = std::move(song);
    return handle;
  }

  // Multiplies the song's own volume, the global volume of its kind and, for modules, the
  // amplification. A stream at 50 under a global volume of 80 gives 0.4; a module with
  // amplification 2.0 at the same settings gives 0.8.
  double song_gain(const Song& song) const {
    const int global = song.is_module ? module_volume : stream_volume;
    return song.volume / 100.0 * global / 100.0 * (song.is_module ? song.amplify : 1.0);
  }

  void rewind(Song& song) {
    if (song.is_module) {
      openmpt_module_set_position_seconds(song.module, 0.0);
    } else {
      // If the seek fails the stream is marked as finished, so the next mix finds no frames and
      // stops the song. Pending frames belong to the old place and are dropped with the fractional
      // position.
      song.decoder_done = !song.decoder->seek(0);
      song.pending.clear();
      song.position = 0.0;
    }
    song.ended = false;
  }

  // Decodes until `frames` source frames are pending or the stream ends; a
  // looping stream goes on from its start.
  void fill(Song& song, size_t frames) {
    const int channels = song.decoder->channels();
    // Room for two channels whatever the stream has; a mono stream uses the first half.
    decode_scratch.resize(kDecodeChunkFrames * 2);
    bool rewound = false;
    while (song.pending.size() / 2 < frames && !song.decoder_done) {
      const size_t got = song.decoder->read(decode_scratch.data(), kDecodeChunkFrames);
      if (got == 0) {
        // A looping stream that gives nothing right after a rewind is empty
        // or broken: it ends instead of spinning.
        if (song.loop && !rewound && song.decoder->seek(0)) {
          rewound = true;
          continue;
        }
        song.decoder_done = true;
        break;
      }
      rewound = false;
      const size_t at = song.pending.size();
      song.pending.resize(at + got * 2);
      float* out = song.pending.data() + at;
      for (size_t i = 0; i < got; ++i) {
        // Scales 16-bit values to the range -1 to just under 1: 16384 becomes 0.5 and -32768
        // becomes -1.0. A mono value is copied to both sides, so pending data is always stereo.
        const float left = decode_scratch[i * channels] * (1.0f / 32768.0f);
        const float right =
            channels == 2 ? decode_scratch[i * channels + 1] * (1.0f / 32768.0f) : left;
        out[2 * i] = left;
        out[2 * i + 1] = right;
      }
    }
  }

  // Renders up to `frames` frames of the song into `out`; fewer at its end.
  size_t render(Song& song, float* out, size_t frames) {
    if (song.is_module) {
      size_t done = 0;
      while (done < frames) {
        // libopenmpt renders at the output rate itself, so modules need no resampling here. It may
        // give fewer frames than asked; only 0 means the end, which an endlessly repeating module
        // does not reach.
        const size_t got = openmpt_module_read_interleaved_float_stereo(
            song.module, kRate, frames - done, out + 2 * done);
        if (got == 0) break;
        done += got;
      }
      return done;
    }
    size_t done = 0;
    for (; done < frames; ++done) {
      const size_t index = static_cast<size_t>(song.position);
      // Interpolation needs the frame at the index and the one after it. Asking for a further
      // chunk keeps the decoder from being called for every output frame. Once decoder_done is
      // set, fill returns at once and the remaining frames are played out.
      if (song.pending.size() / 2 < index + 2) fill(song, index + 2 + kDecodeChunkFrames);
      const size_t available = song.pending.size() / 2;
      if (index >= available) break;
      const float* a = song.pending.data() + 2 * index;
      if (index + 1 < available) {
        // Linear interpolation between the two source frames around the
        // position (exact copies when the rates match).
        const float t = static_cast<float>(song.position - static_cast<double>(index));
        out[2 * done] = a[0] + (a[2] - a[0]) * t;
        out[2 * done + 1] = a[1] + (a[3] - a[1]) * t;
      } else {
        // The last frame of the stream has no successor, so it is repeated unchanged.
        out[2 * done] = a[0];
        out[2 * done + 1] = a[1];
      }
      // With a source at half the output rate the step is 0.5, so the positions run 0, 0.5, 1.0
      // and every second output frame lies midway between two source frames.
      song.position += song.step;
    }
    // Played frames are dropped.
    const size_t consumed = std::min(static_cast<size_t>(song.position), song.pending.size() / 2);
    song.pending.erase(song.pending.begin(), song.pending.begin() + 2 * consumed);
    song.position -= static_cast<double>(consumed);
    return done;
  }

  // Called by the mixer for each block. Songs are added to what `mix` already holds, never written
  // over it, and songs_lock is held throughout, so a song cannot be freed or moved while it is
  // being rendered.
  void mix_into(float* mix, int frames) override {
    if (frames <= 0) return;
    std::lock_guard<std::mutex> hold(songs_lock);
    // Returns without touching any song: each keeps its state and position, and goes on from there
    // after start().
    if (output_stopped.load()) return;
    scratch.resize(static_cast<size_t>(frames) * 2);
    for (auto& [handle, song_ptr] : songs) {
      Song& song = *song_ptr;
      if (song.state != music::kPlaying) continue;
      const size_t done = render(song, scratch.data(), static_cast<size_t>(frames));
      const float gain = static_cast<float>(song_gain(song));
      for (size_t i = 0; i < done * 2; ++i) mix[i] += scratch[i] * gain;
      // A short block means the song ran out. The frames it did give are already mixed; `ended`
      // makes the next channel_play rewind even without a restart.
      if (done < static_cast<size_t>(frames)) {
        song.state = music::kStopped;
        song.ended = true;
      }
    }
  }

  // ---- Samples and channels (samples_lock held) ------------------------------

  MusicSample* find_sample(const MusicSample* sample) const {
    const auto it = samples.find(sample);
    return it == samples.end() ? nullptr : it->second.get();
  }

  Channel* find_channel(int channel) {
    const auto it = channels.find(channel);
    return it == channels.end() ? nullptr : &it->second;
  }

  // A sample of silence in its own memory, or in a mixer buffer when there
  // is an output.
  MusicSample* make_sample(int channel_count, int bits, uint32_t frequency, uint32_t frames,
                           uint32_t mode) {
    // Computed in 64 bits so the limit is tested against the true size: 0x40000000 frames of
    // 16-bit stereo are 4 GiB, which would wrap to 0 in 32 bits.
    const uint64_t bytes = uint64_t{frames} * channel_count * (bits / 8);
    if (frames == 0 || bytes > sound::kMaxBufferBytes || frequency < 100 || frequency > 200000)
      return nullptr;
    auto sample = std::make_unique<MusicSample>();
    sample->channels = channel_count;
    sample->bits = bits;
    sample->frequency = frequency;
    sample->frames = frames;
    sample->mode = mode;
    if (device) {
      PcmFormat format;
      format.channels = channel_count;
      format.bits_per_sample = bits;
      format.samples_per_second = frequency;
      sample->buffer = device->create_buffer(format, static_cast<uint32_t>(bytes));
      if (!sample->buffer) return nullptr;
    } else {
      try {
        // 8-bit samples are unsigned with silence at 128, 16-bit ones are signed with silence at
        // 0.
        sample->bytes.assign(static_cast<size_t>(bytes), bits == 8 ? uint8_t{128} : uint8_t{0});
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
    }
    // The map takes ownership, and the raw address becomes the handle the caller keeps.
    MusicSample* raw = sample.get();
    samples[raw] = std::move(sample);
    return raw;
  }

  // Moves a sample made before the output into a mixer buffer.
  bool ensure_buffer(MusicSample& sample) {
    if (sample.buffer) return true;
    if (!device) return false;
    PcmFormat format;
    format.channels = sample.channels;
    format.bits_per_sample = sample.bits;
    format.samples_per_second = sample.frequency;
    auto buffer = device->create_buffer(format, sample.size());
    if (!buffer) return false;
    void* region = nullptr;
    uint32_t length = 0;
    if (buffer->lock(0, sample.size(), &region, &length) != sound::kOk) return false;
    std::memcpy(region, sample.bytes.data(), std::min<size_t>(length, sample.bytes.size()));
    buffer->unlock(region, length);
    sample.buffer = std::move(buffer);
    sample.bytes = {};
    return true;
  }

  // Turns start and length into start and end. Start 100 with length 50 gives 100 to 150; start
  // 100 with length 0 loops from 100 to the sample's last frame. With both zero, 0 and 0 are
  // passed on.
  void apply_loop_points(const MusicSample& sample, SoundBuffer& voice) {
    if (sample.loop_length == 0 && sample.loop_start == 0) {
      voice.set_loop_points(0, 0);
    } else {
      const uint32_t end =
          sample.loop_length == 0 ? sample.frames : sample.loop_start + sample.loop_length;
      voice.set_loop_points(sample.loop_start, std::min(end, sample.frames));
    }
  }

  // A voice stores its final volume, so this must run again whenever the channel's or the global
  // sample volume changes. Both at 50 give a gain of 0.25, which is -1204 hundredths of a decibel.
  void apply_channel_volume(Channel& channel) {
    if (!channel.voice) return;
    channel.voice->set_volume(
        gain_to_volume(channel.volume / 100.0 * sample_volume.load() / 100.0));
  }

  // Leaves the channel's volume alone, since that belongs to the channel and not to the sample it
  // was playing.
  void drop_channel_voice(Channel& channel) {
    if (channel.voice) channel.voice->stop();
    channel.voice.reset();
    channel.sample = nullptr;
    channel.paused = channel.held = channel.silent = false;
  }

  // Voices go before the samples they duplicate, and samples before the device that made their
  // buffers. Volumes, the stopped flag and the handle counter stay as they are, so init can follow
  // and old song handles are not given out again at once.
  void free_all() {
    {
      std::lock_guard<std::mutex> hold(samples_lock);
      for (auto& [number, channel] : channels) drop_channel_voice(channel);
      channels.clear();
      samples.clear();
      device.reset();
      joined = false;
    }
    // Called with neither lock held: the mixer may be inside mix_into waiting for songs_lock, and
    // holding that here could lock both threads up.
    remove_mix_source(this);  // no mix_into runs after this
    std::lock_guard<std::mutex> hold(songs_lock);
    songs.clear();
  }
};

MusicLibrary::MusicLibrary() : impl_(std::make_unique<Impl>()) {}

// The mixer holds a plain pointer to Impl, so it must be removed as a source before impl_ is
// destroyed.
MusicLibrary::~MusicLibrary() { impl_->free_all(); }

// ---- Output --------------------------------------------------------------------

bool MusicLibrary::init() {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  if (m.joined) return true;
  if (!add_mix_source(&m)) return false;
  // A missing device is not a failure: songs need only the mixer, and samples fall back to their
  // own memory.
  m.device = SoundDevice::create(nullptr);
  m.joined = true;
  return true;
}

void MusicLibrary::free() { impl_->free_all(); }

void MusicLibrary::start() {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  // Lets songs be mixed again. Held channels resume from where their voices stopped; paused ones
  // stay paused until they are resumed themselves.
  m.output_stopped = false;
  for (auto& [number, channel] : m.channels)
    if (channel.held) {
      channel.held = false;
      if (channel.voice) channel.voice->play(channel.looping);
    }
}

void MusicLibrary::stop() {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  m.output_stopped = true;
  // Only voices that are sounding now are held. One that has already finished is left alone,
  // otherwise start() would play it a second time.
  for (auto& [number, channel] : m.channels)
    if (channel.voice && !channel.paused &&
        (channel.voice->status() & sound::kStatusPlaying) != 0) {
      channel.voice->stop();
      channel.held = true;
    }
}

void MusicLibrary::set_config(int option, uint32_t value) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  switch (option) {
    case music::kConfigBuffer:
      m.buffer_ms = value;
      break;
    case music::kConfigStreamVolume:
      // Capped while still unsigned, so a huge value becomes 100 and not a negative volume after
      // the cast.
      m.stream_volume = static_cast<int>(std::min<uint32_t>(value, 100));
      break;
    case music::kConfigModuleVolume:
      m.module_volume = static_cast<int>(std::min<uint32_t>(value, 100));
      break;
    default:
      break;
  }
}

uint32_t MusicLibrary::config(int option) const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  switch (option) {
    case music::kConfigBuffer:
      return m.buffer_ms;
    case music::kConfigStreamVolume:
      return static_cast<uint32_t>(m.stream_volume);
    case music::kConfigModuleVolume:
      return static_cast<uint32_t>(m.module_volume);
    default:
      return 0;
  }
}

// The two locks are taken one after the other, never nested. Songs pick up their new volumes at
// the next mix, while each channel's voice has to be told.
void MusicLibrary::set_global_volumes(int module_percent, int sample_percent, int stream_percent) {
  Impl& m = *impl_;
  {
    std::lock_guard<std::mutex> hold(m.songs_lock);
    m.module_volume = clamp_percent(module_percent);
    m.stream_volume = clamp_percent(stream_percent);
  }
  std::lock_guard<std::mutex> hold(m.samples_lock);
  m.sample_volume = clamp_percent(sample_percent);
  for (auto& [number, channel] : m.channels) m.apply_channel_volume(channel);
}

// ---- Songs from memory -------------------------------------------------------------

MusicHandle MusicLibrary::load_module(const void* data, size_t size, uint32_t flags) {
  if (data == nullptr || size == 0) return 0;
  // Loading is slow next to mixing: it runs outside the lock.
  int error = 0;
  openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                              nullptr, openmpt_error_func_ignore,
                                                              nullptr, &error, nullptr, nullptr);
  if (module == nullptr) return 0;
  auto song = std::make_unique<Song>();
  song->is_module = true;
  song->module = module;
  song->loop = (flags & music::kFlagLoop) != 0;
  // libopenmpt takes -1 as repeat for ever and 0 as play once.
  openmpt_module_set_repeat_count(module, song->loop ? -1 : 0);
  return impl_->add_song(std::move(song));
}

MusicHandle MusicLibrary::create_stream(const void* data, size_t size, uint32_t flags) {
  if (data == nullptr || size == 0) return 0;
  auto decoder = audio::open_stream(data, size);
  if (!decoder) return 0;
  auto song = std::make_unique<Song>();
  // Source frames to advance per output frame; render adds it to the position each time.
  song->step = static_cast<double>(decoder->rate()) / kRate;
  song->decoder = std::move(decoder);
  song->loop = (flags & music::kFlagLoop) != 0;
  return impl_->add_song(std::move(song));
}

void MusicLibrary::free_module(MusicHandle module) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  const auto it = m.songs.find(module);
  // Modules and streams share one map and one range of handles, so the kind is checked: a stream's
  // handle given here does nothing, and free_stream ignores modules likewise.
  if (it == m.songs.end() || !it->second->is_module) return;
  m.songs.erase(it);
}

void MusicLibrary::free_stream(MusicHandle stream) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  const auto it = m.songs.find(stream);
  if (it == m.songs.end() || it->second->is_module) return;
  m.songs.erase(it);
}

bool MusicLibrary::channel_play(MusicHandle handle, bool restart) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(handle);
  if (song == nullptr) return false;
  // Without a restart, a paused or stopped song goes on from where it was, because channel_stop
  // keeps the position. Only a song that ran out is rewound anyway.
  if (restart || song->ended) m.rewind(*song);
  song->state = music::kPlaying;
  return true;
}

bool MusicLibrary::channel_stop(MusicHandle handle) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(handle);
  if (song == nullptr) return false;
  song->state = music::kStopped;
  return true;
}

bool MusicLibrary::channel_pause(MusicHandle handle) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(handle);
  // Only a playing song can be paused, so a stopped one never reports itself as paused.
  if (song == nullptr || song->state != music::kPlaying) return false;
  song->state = music::kPaused;
  return true;
}

int MusicLibrary::channel_state(MusicHandle handle) const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  const Song* song = m.find_song(handle);
  // An unknown or freed handle looks the same as a stopped song.
  return song == nullptr ? music::kStopped : song->state;
}

void MusicLibrary::channel_set_flags(MusicHandle handle, uint32_t flags) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(handle);
  if (song == nullptr) return;
  song->loop = (flags & music::kFlagLoop) != 0;
  if (song->is_module) openmpt_module_set_repeat_count(song->module, song->loop ? -1 : 0);
}

void MusicLibrary::channel_set_volume(MusicHandle handle, int percent) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(handle);
  if (song != nullptr) song->volume = clamp_percent(percent);
}

void MusicLibrary::set_module_order(MusicHandle module, int order) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(module);
  if (song == nullptr || !song->is_module) return;
  // An order outside the module's list is ignored and the module plays on where it was.
  if (order < 0 || order >= openmpt_module_get_num_orders(song->module)) return;
  openmpt_module_set_position_order_row(song->module, order, 0);
  // Without this, channel_play would treat a finished song as ended and rewind it, losing the
  // position just set. set_stream_position clears the flag for the same reason.
  song->ended = false;
}

void MusicLibrary::set_stream_position(MusicHandle stream, uint64_t byte_offset) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(stream);
  if (song == nullptr || song->is_module) return;
  // Offsets count bytes of 16-bit output, so a stereo frame takes 4: offset 176400 is frame 44100.
  // An offset inside a frame is rounded down to its start.
  const uint64_t frame = byte_offset / (static_cast<uint64_t>(song->decoder->channels()) * 2);
  // Past the end the decoder stays at its end: the song plays nothing more.
  song->decoder_done = !song->decoder->seek(frame);
  song->pending.clear();
  song->position = 0.0;
  song->ended = false;
}

void MusicLibrary::set_module_amplify(MusicHandle module, int amplify) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  Song* song = m.find_song(module);
  // 50 is neutral: it gives 1.0, while 100 doubles the level and 0 silences the module.
  if (song != nullptr && song->is_module) song->amplify = clamp_percent(amplify) / 50.0;
}

// ---- Samples ------------------------------------------------------------------------

MusicSample* MusicLibrary::sample_load(const std::string& path) {
  // Reading and decoding happen before the lock is taken, so channel calls are not held up by a
  // slow load.
  std::vector<uint8_t> file;
  if (!read_file(path, &file)) return nullptr;
  audio::DecodedAudio audio;
  if (!audio::decode_file(file.data(), file.size(), &audio, sound::kMaxBufferBytes)) return nullptr;
  // Frees the encoded bytes before the sample's storage is allocated, so the two do not add up in
  // memory.
  file = {};
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  MusicSample* sample = m.make_sample(audio.channels, audio.bits, audio.rate, audio.frames(),
                                      mode_for(audio.channels, audio.bits));
  if (sample == nullptr) return nullptr;
  const uint32_t size = sample->size();
  if (sample->buffer) {
    void* region = nullptr;
    uint32_t length = 0;
    if (sample->buffer->lock(0, size, &region, &length) != sound::kOk) {
      // make_sample has already entered the sample in the map, so it has to be taken out again
      // here.
      m.samples.erase(sample);
      return nullptr;
    }
    std::memcpy(region, audio.pcm.data(), std::min<size_t>(length, audio.pcm.size()));
    sample->buffer->unlock(region, length);
  } else {
    std::memcpy(sample->bytes.data(), audio.pcm.data(), std::min<size_t>(size, audio.pcm.size()));
  }
  return sample;
}

MusicSample* MusicLibrary::sample_alloc(uint32_t frames, uint32_t mode, uint32_t frequency) {
  constexpr uint32_t kKnown = music::kModeLoopOff | music::kModeLoopNormal | music::kMode8Bits |
                              music::kMode16Bits | music::kModeMono | music::kModeStereo;
  // Unknown bits and contradictory pairs are refused. With neither bit of a pair given, the choice
  // is mono and 16 bits, so mode 0 makes a 16-bit mono sample.
  if ((mode & ~kKnown) != 0) return nullptr;
  if ((mode & music::kModeMono) != 0 && (mode & music::kModeStereo) != 0) return nullptr;
  if ((mode & music::kMode8Bits) != 0 && (mode & music::kMode16Bits) != 0) return nullptr;
  const int channels = (mode & music::kModeStereo) != 0 ? 2 : 1;
  const int bits = (mode & music::kMode8Bits) != 0 ? 8 : 16;
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  // The layout bits the caller left out are filled in with what was chosen.
  return m.make_sample(channels, bits, frequency, frames, mode | mode_for(channels, bits));
}

void MusicLibrary::sample_free(MusicSample* sample) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  // A pointer that is not in the map is ignored. For a known one, channels must drop their voices
  // before the erase, or they would keep a dangling sample pointer.
  if (m.find_sample(sample) == nullptr) return;
  for (auto& [number, channel] : m.channels)
    if (channel.sample == sample) m.drop_channel_voice(channel);
  m.samples.erase(sample);
}

bool MusicLibrary::sample_lock(MusicSample* sample, uint32_t offset, uint32_t length, void** region,
                               uint32_t* region_length) {
  if (region == nullptr || region_length == nullptr) return false;
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  MusicSample* s = m.find_sample(sample);
  // Written as a subtraction so that nothing wraps: with size 100, offset 60 and length 0xFFFFFFF0
  // the sum would wrap to 44 and pass, while comparing with 100 - 60 = 40 refuses it.
  if (s == nullptr || length == 0 || offset > s->size() || length > s->size() - offset)
    return false;
  if (s->buffer) return s->buffer->lock(offset, length, region, region_length) == sound::kOk;
  *region = s->bytes.data() + offset;
  *region_length = length;
  return true;
}

void MusicLibrary::sample_unlock(MusicSample* sample, void* region, uint32_t region_length) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  MusicSample* s = m.find_sample(sample);
  // A sample in its own memory was written in place, so there is nothing to hand back.
  if (s != nullptr && s->buffer) s->buffer->unlock(region, region_length);
}

void MusicLibrary::sample_set_loop_points(MusicSample* sample, uint32_t start, uint32_t length) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  MusicSample* s = m.find_sample(sample);
  if (s == nullptr || start >= s->frames) return;
  s->loop_start = start;
  // Cut to the sample's end: with 1000 frames, start 900 and length 400 become length 100. This
  // also keeps start plus length from overflowing in apply_loop_points. Voices already made are
  // updated below; others get the points when played.
  s->loop_length = std::min(length, s->frames - start);
  for (auto& [number, channel] : m.channels)
    if (channel.sample == s && channel.voice) m.apply_loop_points(*s, *channel.voice);
}

uint32_t MusicLibrary::sample_length(const MusicSample* sample) const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  const MusicSample* s = m.find_sample(sample);
  return s == nullptr ? 0 : s->frames;
}

uint32_t MusicLibrary::sample_frequency(const MusicSample* sample) const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  const MusicSample* s = m.find_sample(sample);
  return s == nullptr ? 0 : s->frequency;
}

uint32_t MusicLibrary::sample_mode(const MusicSample* sample) const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  const MusicSample* s = m.find_sample(sample);
  return s == nullptr ? 0 : s->mode;
}

bool MusicLibrary::play_sample(int channel_number, MusicSample* sample) {
  if (channel_number < 0 || channel_number >= music::kMaxChannels) return false;
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  MusicSample* s = m.find_sample(sample);
  if (s == nullptr) return false;
  Channel& channel = m.channels[channel_number];
  // The same sample played again reuses its voice; another sample needs a new duplicate.
  if (channel.sample != s) m.drop_channel_voice(channel);
  channel.sample = s;
  channel.looping = (s->mode & music::kModeLoopNormal) != 0;
  channel.paused = channel.held = channel.silent = false;
  // A true result from ensure_buffer implies a device, since buffers come only from it and
  // free_all drops both together.
  if (!channel.voice && m.ensure_buffer(*s)) channel.voice = m.device->duplicate(*s->buffer);
  if (!channel.voice) {
    // No output to be heard on: the channel counts as playing, and never ends.
    channel.silent = true;
    return true;
  }
  // A reused voice may still be sounding or stand in mid-sample, so it is stopped and set back.
  // Loop points and volume follow before play, so the first sound already has them.
  channel.voice->stop();
  channel.voice->set_current_position(0);
  m.apply_loop_points(*s, *channel.voice);
  m.apply_channel_volume(channel);
  if (m.output_stopped.load())
    channel.held = true;
  else
    channel.voice->play(channel.looping);
  return true;
}

void MusicLibrary::stop_channel(int channel_number) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  Channel* channel = m.find_channel(channel_number);
  if (channel == nullptr) return;
  // The voice and sample stay attached, so playing the same sample again needs no new duplicate.
  if (channel->voice) channel->voice->stop();
  channel->paused = channel->held = channel->silent = false;
}

void MusicLibrary::set_channel_volume(int channel_number, int percent) {
  if (channel_number < 0 || channel_number >= music::kMaxChannels) return;
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  // Kept for a channel not played yet: the next sample on it starts at it.
  Channel& channel = m.channels[channel_number];
  channel.volume = clamp_percent(percent);
  m.apply_channel_volume(channel);
}

void MusicLibrary::set_channel_paused(int channel_number, bool paused) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  Channel* channel = m.find_channel(channel_number);
  if (channel == nullptr || !channel->voice || paused == channel->paused) return;
  if (paused) {
    // A held channel counts as sounding although its voice is stopped. A finished one does not, so
    // it cannot be paused and then brought back by resuming.
    const bool sounding = channel->held || (channel->voice->status() & sound::kStatusPlaying) != 0;
    if (!sounding) return;
    channel->voice->stop();  // keeps its position
    channel->held = false;
    channel->paused = true;
  } else {
    channel->paused = false;
    if (m.output_stopped.load())
      channel->held = true;
    else
      channel->voice->play(channel->looping);
  }
}

void MusicLibrary::set_channel_loop_mode(int channel_number, int mode) {
  if (mode != music::kLoopOff && mode != music::kLoopNormal) return;
  Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  Channel* channel = m.find_channel(channel_number);
  if (channel == nullptr) return;
  // Lasts only until the next play_sample, which sets looping from the sample's mode. A paused or
  // held channel uses the new value when its voice is played again.
  channel->looping = mode == music::kLoopNormal;
  // Play on a playing buffer only changes its looping.
  if (channel->voice && (channel->voice->status() & sound::kStatusPlaying) != 0)
    channel->voice->play(channel->looping);
}

bool MusicLibrary::is_channel_playing(int channel_number) const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  const auto it = m.channels.find(channel_number);
  if (it == m.channels.end()) return false;
  const Channel& channel = it->second;
  // A paused channel has not ended.
  if (channel.silent || channel.paused || channel.held) return true;
  return channel.voice && (channel.voice->status() & sound::kStatusPlaying) != 0;
}

MusicHandle MusicLibrary::load_module_file(const std::string& path) {
  std::vector<uint8_t> file;
  if (!read_file(path, &file) || file.empty()) return 0;
  // The local bytes may go once this returns, because libopenmpt keeps no pointer to them. The
  // module plays once unless channel_set_flags turns looping on.
  return load_module(file.data(), file.size(), 0);
}

int MusicLibrary::song_count() const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.songs_lock);
  // Counts modules and streams together, including stopped and finished ones, until they are
  // freed.
  return static_cast<int>(m.songs.size());
}

int MusicLibrary::sample_count() const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> hold(m.samples_lock);
  return static_cast<int>(m.samples.size());
}

}  // namespace platform
