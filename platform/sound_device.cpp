// The process's sound output: static PCM buffers played as voices of one
// mixer, which feeds one SDL audio device (or, in manual mode, only
// render_frames). See sound_device.h for what callers rely on.
#include "platform/sound_device.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace platform {

namespace sound {
// Turns playing buffers and registered mix sources into one stream of 16-bit stereo frames. Both
// are listed in the process-wide Mixer; Render, called from SDL's audio thread or through
// render_frames, goes through them under the mixer lock, adds them up as floats, scales the sum by
// the master volume and clips it. Buffer methods take the same lock to change a voice, so a change
// is heard from the next render on. Sound devices and mix sources are also counted as users of the
// output: the first one opens the SDL device and the last one to leave closes it.
double volume_to_gain(int32_t hundredths_db) {
  if (hundredths_db <= kVolumeMin) return 0.0;
  return std::pow(10.0, hundredths_db / 2000.0);
}
}  // namespace sound

namespace {

// Positions count source frames in 32.32 fixed point, so that resampling
// steps add up without drift and the sample index is a shift away.
constexpr int kFractionBits = 32;
// One over 2^32: turns the low 32 bits of a position into a weight from 0 to 1 for interpolation.
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// The sample memory of a buffer and its duplicates.
struct Samples {
  // Held through shared_ptr by a buffer and its duplicates, and freed with the last of them. The
  // format and frame count are set at creation and not changed afterwards, which lets the mixer
  // rely on them.
  PcmFormat format;
  uint32_t frames = 0;
  std::vector<uint8_t> bytes;
};

// One buffer's playing state; the mixer keeps the playing ones in a list.
struct Voice {
  // A primary voice has no samples and is never put in the mixer's list, so methods must test this
  // flag before they touch samples.
  bool primary = false;
  PcmFormat primary_format;  // what set_format gave the primary buffer
  std::shared_ptr<Samples> samples;
  uint64_t position = 0;  // source frames, 32.32
  // Source frames to advance per output frame; this default of 1.0 plays at the output's own rate.
  uint64_t step = uint64_t{1} << kFractionBits;
  uint32_t frequency = 0;
  // Outside a render, true exactly while the mixer's list holds this voice. Changing one without
  // the other would leave it unheard or have it mixed twice.
  bool playing = false;
  bool looping = false;
  int32_t volume = 0;
  int32_t pan = 0;
  // Derived from volume and pan by UpdateGains, so that mixing needs no powers; they have to be
  // recomputed whenever either one changes.
  float gain_left = 1.0f, gain_right = 1.0f;
  uint32_t loop_start = 0, loop_end = 0;  // loop_end 0: none
  // The copy a lock hands out; written back by unlock under the mixer's
  // lock, so a voice sharing the samples never reads half-written bytes.
  bool locked = false;
  uint32_t lock_offset = 0;
  std::vector<uint8_t> staging;
};

// MixOne has just four cases, for one or two channels of 8 or 16 bits, and treats whatever isn't 1
// or 8 as 2 or 16. Other formats must therefore be turned away here.
bool ValidFormat(const PcmFormat& f, uint32_t max_rate) {
  return (f.channels == 1 || f.channels == 2) &&
         (f.bits_per_sample == 8 || f.bits_per_sample == 16) && f.samples_per_second >= 100 &&
         f.samples_per_second <= max_rate;
}

// The quotient is rounded down to a multiple of 2^-32 frame. A frequency of half the output rate
// gives 2^31, so each source frame lasts for two output frames.
uint64_t StepFor(uint32_t frequency) {
  return (uint64_t{frequency} << kFractionBits) / uint64_t{sound::kOutputRate};
}

// A pan of 2000 leaves the right at full gain and multiplies the left by volume_to_gain(-2000),
// which is 10^-1 = 0.1 as long as -2000 lies above kVolumeMin. The volume's own gain applies to
// both sides.
void UpdateGains(Voice& v) {
  const double gain = sound::volume_to_gain(v.volume);
  // Pan attenuates the far side only, as DirectSound does.
  const double left = v.pan > 0 ? sound::volume_to_gain(-v.pan) : 1.0;
  const double right = v.pan < 0 ? sound::volume_to_gain(v.pan) : 1.0;
  v.gain_left = static_cast<float>(gain * left);
  v.gain_right = static_cast<float>(gain * right);
}

// Brings a stored sample to the range from -1 up to just under 1. 8-bit samples are unsigned with
// silence at 128, so 0 gives -1.0 and 255 gives 127/128. 16-bit ones are signed and put together
// low byte first, so they need no alignment: bytes 00 80 give -32768, which is -1.0.
template <int kBits>
inline float SampleAt(const uint8_t* p) {
  if constexpr (kBits == 8) {
    return (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
  } else {
    const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    return s * (1.0f / 32768.0f);
  }
}

// Adds up to `frames` output frames of the voice into `mix`; a voice that
// runs off its end without looping stops there and rewinds.
template <int kChannels, int kBits>
void MixVoice(Voice& v, float* mix, int frames) {
  const Samples& s = *v.samples;
  constexpr int kBlock = kChannels * kBits / 8;
  const uint8_t* data = s.bytes.data();
  const bool looping = v.looping;
  // The end is exclusive. Loop points count only while looping; a voice played once runs from its
  // position to the last frame and ignores them.
  const uint32_t end = looping && v.loop_end != 0 ? v.loop_end : s.frames;
  const uint32_t restart = looping ? v.loop_start : 0;
  // A buffer smaller than one frame has no frames at all. Stopping here also guarantees a loop
  // length above zero, which the remainders below divide by.
  if (end == 0 || restart >= end) {
    v.playing = false;
    v.position = 0;
    return;
  }
  const uint64_t end_fixed = uint64_t{end} << kFractionBits;
  const uint64_t restart_fixed = uint64_t{restart} << kFractionBits;
  const uint64_t loop_length = end_fixed - restart_fixed;
  const uint64_t step = v.step;
  const float gl = v.gain_left, gr = v.gain_right;
  uint64_t pos = v.position;
  // A position at or past the end can come from set_current_position, which accepts the buffer's
  // very end, or from loop points set while the voice was further on.
  if (pos >= end_fixed) {
    if (!looping) {
      v.playing = false;
      v.position = 0;
      return;
    }
    pos = restart_fixed + (pos - end_fixed) % loop_length;
  }
  for (int k = 0; k < frames; ++k) {
    // pos is below end at the top of each round, and end never exceeds the frame count, so the
    // reads below need no range check.
    const uint32_t i = static_cast<uint32_t>(pos >> kFractionBits);
    // The neighbour to interpolate towards. At the last frame a looping voice takes the loop's
    // first frame, which joins the seam smoothly; a voice played once takes the same frame again.
    const uint32_t j = i + 1 < end ? i + 1 : (looping ? restart : i);
    // The cast to 32 bits drops the whole frames and leaves the fraction. At position 2.25 the
    // result is frame 2 plus a quarter of the difference to frame 3.
    const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFractionScale;
    const uint8_t* a = data + size_t{i} * kBlock;
    const uint8_t* b = data + size_t{j} * kBlock;
    if constexpr (kChannels == 1) {
      const float x = SampleAt<kBits>(a);
      const float y = x + (SampleAt<kBits>(b) - x) * f;
      mix[2 * k] += y * gl;
      mix[2 * k + 1] += y * gr;
    } else {
      const float xl = SampleAt<kBits>(a), xr = SampleAt<kBits>(a + kBits / 8);
      const float yl = xl + (SampleAt<kBits>(b) - xl) * f;
      const float yr = xr + (SampleAt<kBits>(b + kBits / 8) - xr) * f;
      mix[2 * k] += yl * gl;
      mix[2 * k + 1] += yr * gr;
    }
    pos += step;
    if (pos >= end_fixed) {
      if (!looping) {
        v.playing = false;
        v.position = 0;
        // The rest of the mix is left alone, so other voices keep what they added. The voice is
        // still in the list here; RenderLocked takes it out after its loop.
        return;
      }
      // The overshoot is kept so that the loop's pitch doesn't waver: with a loop from 100 to 300,
      // 305.5 becomes 105.5. The remainder covers steps longer than the loop: from 100 to 102,
      // 105.5 becomes 101.5.
      pos = restart_fixed + (pos - end_fixed) % loop_length;
    }
  }
  v.position = pos;
}

// Chooses the sample layout once per voice and chunk, so that the loop over the frames has no
// format tests in it.
void MixOne(Voice& v, float* mix, int frames) {
  const PcmFormat& f = v.samples->format;
  if (f.channels == 1)
    f.bits_per_sample == 8 ? MixVoice<1, 8>(v, mix, frames) : MixVoice<1, 16>(v, mix, frames);
  else
    f.bits_per_sample == 8 ? MixVoice<2, 8>(v, mix, frames) : MixVoice<2, 16>(v, mix, frames);
}

// The process-wide state. The mixer lock guards voices, sources, master
// volume and failure hooks; it is recursive so that a source may ask the
// mixer things from inside mix_into. The output lock guards opening and
// closing the SDL device and is never taken under the mixer lock (closing
// waits for the callback, which takes the mixer lock).
struct Mixer {
  std::recursive_mutex lock;
  // Not owned. A buffer's destructor takes its voice out under the lock, so no pointer here
  // outlives its voice.
  std::vector<Voice*> voices;  // playing
  // Not owned either: a source must be taken out with remove_mix_source before it is destroyed.
  std::vector<MixSource*> sources;
  // 65535 is full volume, 0 silence.
  uint32_t master = 65535;
  // How many coming calls are to fail, and the code they report; each failed call lowers the count
  // by one.
  int fail_creations = 0, fail_creation_result = sound::kErrGeneric;
  int fail_duplications = 0, fail_duplication_result = sound::kErrGeneric;

  std::mutex output_lock;
  // Counts users in manual mode too, where there is no device, so a count above zero does not mean
  // that device is set.
  int users = 0;
  bool manual = false;
  SDL_AudioDeviceID device = 0;
};

Mixer& TheMixer() {
  // Never destroyed: SDL's thread may still call in while statics go away.
  static Mixer* mixer = new Mixer;
  return *mixer;
}

// Mixes `frames` frames (at most kChunk) into `out`; mixer lock held.
constexpr int kChunk = 1024;

void RenderLocked(Mixer& m, int16_t* out, int frames) {
  // Room for one chunk exactly, which is why Render splits longer requests. Floats let several
  // loud voices add up beyond full scale without wrapping; clipping waits for the end.
  float mix[kChunk * 2];
  std::fill(mix, mix + 2 * frames, 0.0f);
  bool ended = false;
  for (Voice* v : m.voices) {
    MixOne(*v, mix, frames);
    ended |= !v->playing;
  }
  // Finished voices are removed after the loop, since erasing inside it would invalidate the
  // iteration over the same vector.
  if (ended) std::erase_if(m.voices, [](const Voice* v) { return !v->playing; });
  if (!m.sources.empty()) {
    // A source may leave the mix from inside its own call.
    const std::vector<MixSource*> sources = m.sources;
    for (MixSource* s : sources)
      if (std::find(m.sources.begin(), m.sources.end(), s) != m.sources.end())
        s->mix_into(mix, frames);
  }
  // Sources are added before this scaling, so the master volume applies to them as well as to the
  // voices.
  const float scale = 32768.0f * static_cast<float>(m.master) / 65535.0f;
  for (int i = 0; i < 2 * frames; ++i) {
    // Limited before the conversion, since a value beyond 16 bits would not survive the cast. A
    // full-scale 1.0 at full volume becomes 32768 and is written as 32767.
    const float x = mix[i] * scale;
    out[i] = x >= 32767.0f    ? int16_t{32767}
             : x <= -32768.0f ? int16_t{-32768}
                              : static_cast<int16_t>(std::lrintf(x));
  }
}

// The lock is held over all chunks, so no other thread can change a voice halfway through a
// request. 2500 frames are mixed as 1024, 1024 and 452.
void Render(int16_t* out, int frames) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  while (frames > 0) {
    const int n = std::min(frames, kChunk);
    RenderLocked(m, out, n);
    out += 2 * n;
    frames -= n;
  }
}

void AudioCallback(void*, Uint8* stream, int len) {
  // SDL gives the length in bytes, and a stereo frame of two 16-bit samples takes 4: 4096 bytes
  // are 1024 frames.
  Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

// An empty handler with the signature ALSA asks for; it drops the message.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// While SDL looks for a device, ALSA prints every step that failed to
// standard error itself: eight lines on a machine without a sound card, at
// every try. They are kept quiet; one line says what came of the try.
class QuietSoundLibraries {
 public:
  QuietSoundLibraries() { snd_lib_error_set_handler(QuietAlsaError); }
  // A null handler makes ALSA go back to its own printing, so errors after the attempt show up as
  // usual.
  ~QuietSoundLibraries() { snd_lib_error_set_handler(nullptr); }
  QuietSoundLibraries(const QuietSoundLibraries&) = delete;
  QuietSoundLibraries& operator=(const QuietSoundLibraries&) = delete;
};

// Said once per run: the sound manager and the music layer each try the
// output, and the second try fails as the first did.
std::atomic<bool> g_silence_said{false};

void SayRunningSilent(const std::string& reason) {
  // exchange sets the flag and returns its old value in one step, so of two threads failing
  // together just one prints.
  if (g_silence_said.exchange(true)) return;
  std::fprintf(stderr, "No sound output could be opened (%s): the program runs silent.\n",
               reason.c_str());
  std::fflush(stderr);
}

// Opens the output for one more user; false when no device can be had.
bool AcquireOutput() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.output_lock);
  // With the output already open, or in manual mode, joining is a matter of counting.
  // ReleaseOutput must be called once for each success.
  if (m.users > 0 || m.manual) {
    ++m.users;
    return true;
  }
  std::string failure;
  {
    QuietSoundLibraries quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      // The text is copied at once, since SDL's later calls may replace it.
      failure = SDL_GetError();
    } else {
      SDL_AudioSpec want{};
      want.freq = sound::kOutputRate;
      // Signed 16-bit samples in the machine's byte order, which is what the callback's cast to
      // int16_t relies on.
      want.format = AUDIO_S16SYS;
      want.channels = sound::kOutputChannels;
      want.samples = 1024;
      want.callback = AudioCallback;
      SDL_AudioSpec have{};
      // No changes allowed: SDL converts to whatever the device wants.
      const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device == 0) {
        failure = SDL_GetError();
        // Undoes the successful init above, as SDL counts inits and quits of a subsystem.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      } else {
        m.device = device;
      }
    }
  }
  if (m.device == 0) {
    SayRunningSilent(failure.empty() ? "no audio device" : failure);
    return false;
  }
  // Counted only after success: a failed attempt leaves the count at 0, and the next caller tries
  // to open the device again.
  m.users = 1;
  // SDL opens devices paused; the callback begins to run with this call.
  SDL_PauseAudioDevice(m.device, 0);
  return true;
}

void ReleaseOutput() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.output_lock);
  if (m.users <= 0) return;
  if (--m.users > 0) return;
  // Users gained in manual mode leave without a device to close. Where there is one, closing and
  // quitting mirror the steps of AcquireOutput.
  if (m.device != 0) {
    SDL_CloseAudioDevice(m.device);
    m.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

// The mixer lock must be held. The position stays, so a later play goes on from there, unlike a
// voice that reached its end, which is rewound.
void StopLocked(Mixer& m, Voice& v) {
  if (!v.playing) return;
  v.playing = false;
  std::erase(m.voices, &v);
}

}  // namespace

// ---- SoundBuffer ----------------------------------------------------------------

struct SoundBuffer::State : Voice {};

SoundBuffer::SoundBuffer(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundBuffer::~SoundBuffer() {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  // Taking the lock waits for a render in progress, so the voice leaves the list before its memory
  // goes. The samples live on if a duplicate still holds them.
  StopLocked(m, *state_);
}

// Hands out a private copy of the range, so the caller can write at leisure while the mixer goes
// on playing the old bytes. The pointer holds until unlock. The flag belongs to this voice alone:
// a duplicate can lock the same bytes, and the later unlock's copy stands.
int SoundBuffer::lock(uint32_t offset, uint32_t size, void** region, uint32_t* region_size) {
  if (region == nullptr) return sound::kErrInvalidParam;
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  Voice& v = *state_;
  if (v.primary) return sound::kErrInvalidCall;
  if (v.locked) return sound::kErrInvalidCall;
  const uint64_t total = v.samples->bytes.size();
  // Added in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and pass.
  if (size == 0 || uint64_t{offset} + size > total) return sound::kErrInvalidParam;
  try {
    v.staging.assign(v.samples->bytes.begin() + offset, v.samples->bytes.begin() + offset + size);
  } catch (const std::bad_alloc&) {
    return sound::kErrOutOfMemory;
  }
  // Set after the copy has succeeded, so running out of memory leaves the buffer unlocked.
  v.locked = true;
  v.lock_offset = offset;
  *region = v.staging.data();
  if (region_size != nullptr) *region_size = size;
  return sound::kOk;
}

int SoundBuffer::unlock(void* region, uint32_t region_size) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  Voice& v = *state_;
  if (!v.locked) return sound::kErrInvalidCall;
  // Wrong arguments leave the lock in force, so the caller can still unlock with the right ones.
  if (region != v.staging.data() || region_size > v.staging.size()) return sound::kErrInvalidParam;
  // Everything written into the region is kept, whatever length is reported.
  std::memcpy(v.samples->bytes.data() + v.lock_offset, v.staging.data(), v.staging.size());
  v.locked = false;
  // Swapping with an empty vector gives the memory back, where clear would keep its capacity. The
  // region's pointer is dead from here on.
  std::vector<uint8_t>().swap(v.staging);
  return sound::kOk;
}

int SoundBuffer::set_format(const PcmFormat& format) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  if (!state_->primary) return sound::kErrInvalidCall;
  if (!ValidFormat(format, 200000)) return sound::kErrInvalidParam;
  // Stored for format and frequency to report. The mixer never reads it, so the output's rate and
  // sample size don't change.
  state_->primary_format = format;
  return sound::kOk;
}

PcmFormat SoundBuffer::format() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  return state_->primary ? state_->primary_format : state_->samples->format;
}

uint32_t SoundBuffer::size() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  return state_->primary ? 0 : static_cast<uint32_t>(state_->samples->bytes.size());
}

int SoundBuffer::play(bool looping) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  Voice& v = *state_;
  if (v.primary) return sound::kOk;  // the primary buffer always plays the mix
  // Set even when the voice is already playing, so a second play switches looping on or off
  // without a restart. The position is not touched either.
  v.looping = looping;
  if (!v.playing) {
    v.playing = true;
    m.voices.push_back(&v);
  }
  return sound::kOk;
}

int SoundBuffer::stop() {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  StopLocked(m, *state_);
  return sound::kOk;
}

int SoundBuffer::set_current_position(uint32_t byte_offset) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  Voice& v = *state_;
  if (v.primary) return sound::kErrInvalidCall;
  if (byte_offset > v.samples->bytes.size()) return sound::kErrInvalidParam;
  // The division rounds down to a whole frame, which keeps channels and sample bytes in step:
  // offset 10 with 4-byte frames is frame 2. An offset equal to the size is accepted, and the next
  // render then wraps or stops the voice.
  v.position = uint64_t{byte_offset / static_cast<uint32_t>(v.samples->format.block_align())}
               << kFractionBits;
  return sound::kOk;
}

uint32_t SoundBuffer::current_position() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  const Voice& v = *state_;
  if (v.primary) return 0;
  // The fraction is dropped, so the result is always a multiple of the frame size; after a voice
  // has run out it is 0.
  return static_cast<uint32_t>(v.position >> kFractionBits) *
         static_cast<uint32_t>(v.samples->format.block_align());
}

int SoundBuffer::set_volume(int32_t hundredths_db) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  // Values out of range are brought to the nearest limit rather than refused, and volume returns
  // the limited value. On a primary buffer the volume is kept but has no effect on the mix.
  state_->volume = std::clamp(hundredths_db, sound::kVolumeMin, sound::kVolumeMax);
  UpdateGains(*state_);
  return sound::kOk;
}

int32_t SoundBuffer::volume() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  return state_->volume;
}

int SoundBuffer::set_pan(int32_t pan) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  state_->pan = std::clamp(pan, sound::kPanLeft, sound::kPanRight);
  UpdateGains(*state_);
  return sound::kOk;
}

int32_t SoundBuffer::pan() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  return state_->pan;
}

int SoundBuffer::set_frequency(uint32_t hz) {
  if (hz < sound::kFrequencyMin || hz > sound::kFrequencyMax) return sound::kErrInvalidParam;
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  if (state_->primary) return sound::kErrInvalidCall;
  state_->frequency = hz;
  // The position counts source frames, so it stays valid: a playing voice goes on from the same
  // place at its new speed and pitch.
  state_->step = StepFor(hz);
  return sound::kOk;
}

uint32_t SoundBuffer::frequency() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  return state_->primary ? state_->primary_format.samples_per_second : state_->frequency;
}

int SoundBuffer::set_loop_points(uint32_t start_frame, uint32_t end_frame) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  Voice& v = *state_;
  if (v.primary) return sound::kErrInvalidCall;
  const uint32_t frames = v.samples->frames;
  // An end of 0 stands for the buffer's end. With 1000 frames, (200, 0) loops from 200 to 1000,
  // while (1000, 0) is refused because the loop would be empty.
  const uint32_t end = end_frame == 0 ? frames : end_frame;
  if (end > frames || start_frame >= end) return sound::kErrInvalidParam;
  v.loop_start = start_frame;
  // The 0 is stored as given, as MixVoice also takes it to mean the whole length.
  v.loop_end = end_frame;
  return sound::kOk;
}

uint32_t SoundBuffer::status() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  const Voice& v = *state_;
  if (!v.playing) return 0;
  return sound::kStatusPlaying | (v.looping ? sound::kStatusLooping : 0);
}

// ---- SoundDevice ----------------------------------------------------------------

SoundDevice::SoundDevice() = default;

// Gives back the one use that create acquired. Buffers keep no link to the device and may outlive
// it.
SoundDevice::~SoundDevice() { ReleaseOutput(); }

// A device object stands for one use of the shared output, so several can exist over the same SDL
// device. The window is not used.
std::unique_ptr<SoundDevice> SoundDevice::create(Window*, int* result) {
  if (!AcquireOutput()) {
    if (result != nullptr) *result = sound::kErrAllocated;
    return nullptr;
  }
  if (result != nullptr) *result = sound::kOk;
  return std::unique_ptr<SoundDevice>(new SoundDevice());
}

// Checks the level and stores nothing; both accepted levels behave alike.
int SoundDevice::set_cooperative_level(Window*, int level) {
  return level == sound::kLevelNormal || level == sound::kLevelPriority ? sound::kOk
                                                                        : sound::kErrInvalidParam;
}

std::unique_ptr<SoundBuffer> SoundDevice::create_buffer(const PcmFormat& format, uint32_t bytes,
                                                        int* result) {
  auto fail = [result](int code) {
    if (result != nullptr) *result = code;
    return std::unique_ptr<SoundBuffer>();
  };
  {
    Mixer& m = TheMixer();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    // Tested before the arguments, so a call with a bad format uses up one of the requested
    // failures too. The block ends the lock before the samples are allocated, which keeps a large
    // allocation from holding up the audio thread.
    if (m.fail_creations > 0) {
      --m.fail_creations;
      return fail(m.fail_creation_result);
    }
  }
  if (!ValidFormat(format, 200000) || bytes == 0 || bytes > sound::kMaxBufferBytes)
    return fail(sound::kErrInvalidParam);
  auto state = std::make_unique<SoundBuffer::State>();
  try {
    auto samples = std::make_shared<Samples>();
    samples->format = format;
    // Filled with silence, which is the middle value 128 for unsigned 8-bit samples and 0 for
    // signed 16-bit ones.
    samples->bytes.assign(bytes, format.bits_per_sample == 8 ? uint8_t{128} : uint8_t{0});
    // Bytes beyond the last whole frame can be locked but are not played: 10 bytes of 16-bit
    // stereo make 2 frames.
    samples->frames = bytes / static_cast<uint32_t>(format.block_align());
    state->samples = std::move(samples);
  } catch (const std::bad_alloc&) {
    return fail(sound::kErrOutOfMemory);
  }
  state->frequency = format.samples_per_second;
  state->step = StepFor(format.samples_per_second);
  if (result != nullptr) *result = sound::kOk;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(std::move(state)));
}

std::unique_ptr<SoundBuffer> SoundDevice::create_primary_buffer(int* result) {
  auto state = std::make_unique<SoundBuffer::State>();
  state->primary = true;
  state->primary_format = PcmFormat{};
  if (result != nullptr) *result = sound::kOk;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(std::move(state)));
}

std::unique_ptr<SoundBuffer> SoundDevice::duplicate(const SoundBuffer& source, int* result) {
  auto fail = [result](int code) {
    if (result != nullptr) *result = code;
    return std::unique_ptr<SoundBuffer>();
  };
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  if (m.fail_duplications > 0) {
    --m.fail_duplications;
    return fail(m.fail_duplication_result);
  }
  const Voice& from = *source.state_;
  if (from.primary) return fail(sound::kErrInvalidCall);
  auto state = std::make_unique<SoundBuffer::State>();
  // The pointer is shared, not the bytes copied, so an unlock on either buffer changes what both
  // play. Frequency and step are taken over; volume, pan, loop points and position start from
  // their defaults.
  state->samples = from.samples;
  state->frequency = from.frequency;
  state->step = from.step;
  if (result != nullptr) *result = sound::kOk;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(std::move(state)));
}

// ---- The process-wide output ------------------------------------------------------

uint32_t master_volume() {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  return m.master;
}

void set_master_volume(uint32_t value) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  m.master = std::min<uint32_t>(value, 65535);
}

// Adding a source a second time succeeds without taking another use of the output, so one
// remove_mix_source is enough.
bool add_mix_source(MixSource* source) {
  if (source == nullptr) return false;
  Mixer& m = TheMixer();
  {
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    if (std::find(m.sources.begin(), m.sources.end(), source) != m.sources.end()) return true;
  }
  // Called between the two locked blocks because the output lock must not be taken under the mixer
  // lock. The list may change in that gap, hence the second search.
  if (!AcquireOutput()) return false;
  bool added = false;
  {
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    if (std::find(m.sources.begin(), m.sources.end(), source) == m.sources.end()) {
      m.sources.push_back(source);
      added = true;
    }
  }
  // Another thread added it meanwhile: it keeps one reference only.
  if (!added) ReleaseOutput();
  return true;
}

void remove_mix_source(MixSource* source) {
  Mixer& m = TheMixer();
  {
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    const auto it = std::find(m.sources.begin(), m.sources.end(), source);
    // An unknown source ends the call here, so a use that was never acquired is not released.
    if (it == m.sources.end()) return;
    m.sources.erase(it);
  }
  ReleaseOutput();
}

void set_manual_output(bool manual) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.output_lock);
  // Looked at when the next user arrives. A device that is already open stays open and keeps
  // calling back.
  m.manual = manual;
}

bool manual_output() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.output_lock);
  return m.manual;
}

// Runs the same mixing as the callback, and so moves the same voices on. out must have room for
// two samples per frame.
void render_frames(int16_t* out, int frames) {
  if (out == nullptr || frames <= 0) return;
  Render(out, frames);
}

void fail_next_buffer_creations(int count, int result) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  // A negative count becomes 0, which cancels failures still pending.
  m.fail_creations = std::max(count, 0);
  m.fail_creation_result = result;
}

void fail_next_duplications(int count, int result) {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  m.fail_duplications = std::max(count, 0);
  m.fail_duplication_result = result;
}

int output_users() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.output_lock);
  return m.users;
}

int playing_voices() {
  Mixer& m = TheMixer();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  // Voices that ran out have left the list by the end of the render in which they did, so they are
  // not counted.
  return static_cast<int>(m.voices.size());
}

}  // namespace platform
