// The JPEG 2000 decoder over openjpeg. The caller's stream has no size and
// only seeks from the start, while openjpeg needs the length (a last
// tile-part or box may run "to the end"), so the open reads the whole file
// into memory, within a limit, and openjpeg reads from there.
#include "platform/j2k_codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace platform {

// Everything one open image owns. openjpeg keeps a raw pointer to this object for its callbacks,
// so it must stay at one address from OpenCodec until it is destroyed.
struct J2KDecoder {
  J2KStream stream{};
  void* user = nullptr;
  std::vector<uint8_t> bytes;
  uint64_t position = 0;  // openjpeg's position in bytes; may pass the end
  opj_codec_t* codec = nullptr;
  opj_stream_t* input = nullptr;
  opj_image_t* image = nullptr;
  // Valid levels run from 0, the full size, to resolutions - 1; each level halves both sides.
  int resolutions = 1;  // levels every component has
  // Set when a decode is started, whether or not it succeeds.
  bool decoded = false;
  std::string message;  // the first error openjpeg reported

  // Also cleans up after an open that failed part way, so any of these may still be null. The
  // caller's stream is closed here as well, which is why the error paths of the open need no
  // cleanup of their own once this object holds the stream.
  ~J2KDecoder() {
    if (image != nullptr) opj_image_destroy(image);
    if (codec != nullptr) opj_destroy_codec(codec);
    if (input != nullptr) opj_stream_destroy(input);
    if (stream.close != nullptr) stream.close(user);
  }
};

namespace {

// The outcome is kept per thread, so a call on one thread does not disturb the error another is
// about to read.
thread_local int tLastError = kJ2KOk;
thread_local std::string tLastDetail;

// Returns its argument so a function can record and return a result in one statement. Leaving out
// `detail` clears the text of an earlier failure.
int Report(int code, const std::string& detail = {}) {
  tLastError = code;
  tLastDetail = detail;
  return code;
}

// ---- The file in memory, read by openjpeg --------------------------------

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* data) {
  // The end is signalled by -1, since openjpeg does not take 0 as the end. The test also covers a
  // position beyond the data, which would make the subtraction below wrap.
  auto* d = static_cast<J2KDecoder*>(data);
  if (d->position >= d->bytes.size()) return static_cast<OPJ_SIZE_T>(-1);  // the end
  // Near the end the read is short: with 100 bytes left, a request for 4096 returns 100.
  const size_t n = std::min<uint64_t>(count, d->bytes.size() - d->position);
  std::memcpy(buffer, d->bytes.data() + d->position, n);
  d->position += n;
  return n;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* data) {
  auto* d = static_cast<J2KDecoder*>(data);
  // Moving back past the start is refused. Moving past the end is allowed, and the next read
  // reports the end.
  if (count < 0 && static_cast<uint64_t>(-count) > d->position) return -1;
  // A negative count becomes a huge unsigned number, but the sum wraps back to the right place:
  // position 10 and count -4 give 6.
  d->position += static_cast<uint64_t>(count);
  return count;
}

OPJ_BOOL SeekTo(OPJ_OFF_T offset, void* data) {
  if (offset < 0) return OPJ_FALSE;
  static_cast<J2KDecoder*>(data)->position = static_cast<uint64_t>(offset);
  return OPJ_TRUE;
}

// Keeps the first message because later ones tend to be consequences of it. The trailing newline
// is removed so the text can stand inside another message.
void KeepError(const char* text, void* data) {
  auto* d = static_cast<J2KDecoder*>(data);
  if (!d->message.empty() || text == nullptr) return;
  d->message = text;
  while (!d->message.empty() && d->message.back() == '\n') d->message.pop_back();
}

void Ignore(const char*, void*) {}

// Reads the caller's stream from its start to its end.
int ReadWhole(J2KDecoder& d, size_t maxBytes) {
  if (!d.stream.seek(d.user, 0)) return kJ2KReadFailed;
  constexpr size_t kChunk = size_t{64} << 10;
  for (;;) {
    const size_t had = d.bytes.size();
    // The limit is tested after the data is in, so at most one chunk beyond it is held in memory.
    // With a limit of 100000 and full reads, sizes 0 and 65536 continue and 131072 is refused; a
    // file of exactly 100000 bytes passes.
    if (had > maxBytes) return kJ2KTooLarge;
    d.bytes.resize(had + kChunk);
    // A callback that returns more than it was asked for is cut to the chunk, so the resize below
    // cannot count bytes that were never read. Short reads are fine, as zero alone ends the loop.
    const size_t got = std::min(d.stream.read(d.user, d.bytes.data() + had, kChunk), kChunk);
    d.bytes.resize(had + got);
    if (got == 0) return kJ2KOk;
  }
}

bool StartsWith(const std::vector<uint8_t>& bytes, const uint8_t* signature, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

// The codestream's SOC and SIZ markers; the JP2 signature box.
constexpr uint8_t kCodestreamSignature[] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                     0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// Rounds up, as JPEG 2000 does for the size of a reduced image: 1025 at power 3 gives (1025 + 7)
// >> 3 = 129. The 64-bit type leaves room for the added term when a coordinate is near 2^32.
int64_t CeilDivPow2(int64_t value, int power) {
  return (value + (int64_t{1} << power) - 1) >> power;
}

// Reads the header and checks the image against the limits.
int OpenCodec(J2KDecoder& d, const J2KLimits& limits) {
  // The format is chosen by the leading bytes alone, so the two signatures decide which files are
  // accepted.
  OPJ_CODEC_FORMAT format;
  if (StartsWith(d.bytes, kCodestreamSignature, sizeof kCodestreamSignature))
    format = OPJ_CODEC_J2K;
  else if (StartsWith(d.bytes, kJp2Signature, sizeof kJp2Signature))
    format = OPJ_CODEC_JP2;
  else
    return kJ2KUnknownFormat;

  // The codec, stream and image go straight into `d`, so each early return below leaves their
  // release to the destructor.
  d.codec = opj_create_decompress(format);
  if (d.codec == nullptr) return kJ2KBadHeader;
  // Installed before the setup and the header read, so that their errors already reach `message`.
  opj_set_error_handler(d.codec, KeepError, &d);
  opj_set_warning_handler(d.codec, Ignore, nullptr);
  opj_set_info_handler(d.codec, Ignore, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(d.codec, &parameters)) return kJ2KBadHeader;

  const size_t bufferSize = std::clamp<size_t>(d.bytes.size(), 4096, size_t{1} << 20);
  d.input = opj_stream_create(bufferSize, OPJ_TRUE);
  if (d.input == nullptr) return kJ2KBadHeader;
  // The null argument is the free function: `d` belongs to the caller, and openjpeg must not
  // release it with the stream.
  opj_stream_set_user_data(d.input, &d, nullptr);
  opj_stream_set_user_data_length(d.input, d.bytes.size());
  opj_stream_set_read_function(d.input, ReadBytes);
  opj_stream_set_skip_function(d.input, SkipBytes);
  opj_stream_set_seek_function(d.input, SeekTo);
  if (!opj_read_header(d.input, d.codec, &d.image) || d.image == nullptr) return kJ2KBadHeader;

  const opj_image_t& image = *d.image;
  // The coordinates are unsigned, so an empty or reversed area is rejected before any width is
  // computed.
  if (image.x1 <= image.x0 || image.y1 <= image.y0) return kJ2KBadHeader;
  const int64_t width = int64_t{image.x1} - image.x0, height = int64_t{image.y1} - image.y0;
  // The sides are tested first, so the product is formed only from sides within the limit.
  if (width > limits.maxSide || height > limits.maxSide || width * height > limits.maxPixels)
    return kJ2KTooLarge;
  // Four is also the number of row pointers Convert has room for.
  if (image.numcomps < 1 || image.numcomps > 4 || image.comps == nullptr) return kJ2KUnsupported;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    // At most 16 bits keeps the conversion table at 65536 entries, and dx and dy are later used as
    // divisors, so they must not be 0.
    if (comp.prec < 1 || comp.prec > 16 || comp.dx < 1 || comp.dy < 1) return kJ2KUnsupported;
  }

  // Levels that every component has: a reduced decode needs them all.
  d.resolutions = 32;
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(d.codec)) {
    const opj_tile_info_v2_t& tile = info->m_default_tile_info;
    for (OPJ_UINT32 c = 0; c < info->nbcomps && tile.tccp_info != nullptr; ++c)
      d.resolutions =
          std::min<int>(d.resolutions, static_cast<int>(tile.tccp_info[c].numresolutions));
    opj_destroy_cstr_info(&info);
  }
  // A value still at 32 means nothing lowered it, for instance because there was no codestream
  // information; then the full size alone is offered.
  if (d.resolutions < 1 || d.resolutions == 32) d.resolutions = 1;
  return kJ2KOk;
}

// ---- Options -------------------------------------------------------------

// "bpp=4,rl=<level>"; false for anything else.
bool ParseOptions(const char* options, int* level) {
  *level = 0;
  // No options, or an empty string, means level 0.
  if (options == nullptr) return true;
  std::string text = options;
  size_t start = 0;
  // A trailing comma fails: in "rl=1," the second item is empty and has no '='. Without the comma,
  // `start` ends one past the text and the loop stops.
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
    // One or two digits and nothing else, so stoi can neither throw nor overflow.
    if (value.empty() || value.size() > 2 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const int number = std::stoi(value);
    // The output is written as 4 bytes per pixel, so no other value can be honoured. The level is
    // not range-checked here; j2k_decode does that against the image.
    if (key == "bpp") {
      if (number != 4) return false;
    } else if (key == "rl") {
      *level = number;
    } else {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// ---- Conversion to ARGB --------------------------------------------------

// One component as the output reads it: a table from each sample value to
// 8 bits, and for each output column the sample to take.
struct Channel {
  // Points into openjpeg's image, so a Channel must not outlive it.
  const OPJ_INT32* data = nullptr;
  int64_t width = 0;
  std::vector<uint8_t> to8;
  int32_t offset = 0;  // moves signed samples to 0..max
  int32_t max = 255;
  std::vector<uint32_t> columns;
  int64_t rowOrigin = 0;  // the component's first row on the level's grid
  uint32_t dy = 1;
  int64_t height = 0;

  uint32_t At(const OPJ_INT32* row, int x) const {
    // Signed 8-bit samples of -128..127 move to 0..255. The clamp then keeps the index inside the
    // table, since lossy decoding can overshoot the nominal range.
    const int64_t v = int64_t{row[columns[x]]} + offset;
    return to8[std::clamp<int64_t>(v, 0, max)];
  }
  const OPJ_INT32* Row(int64_t gridY) const {
    // With dy = 2 and origin 0, grid rows 4 and 5 both read sample row 2. The clamp repeats the
    // edge row where the component ends short of the image.
    const int64_t r = std::clamp<int64_t>(gridY / dy - rowOrigin, 0, height - 1);
    return data + r * width;
  }
};

Channel MakeChannel(const opj_image_comp_t& comp, int level, int64_t gridX0, int width) {
  Channel ch;
  ch.data = comp.data;
  ch.width = comp.w;
  ch.height = comp.h;
  ch.dy = comp.dy;
  ch.max = static_cast<int32_t>((int64_t{1} << comp.prec) - 1);
  ch.offset = comp.sgnd ? static_cast<int32_t>(int64_t{1} << (comp.prec - 1)) : 0;
  // One entry per possible sample value, filled with rounding: for 10 bits, 512 gives (512 * 255 +
  // 511) / 1023 = 128, where plain division would give 127.
  ch.to8.resize(size_t(ch.max) + 1);
  for (int64_t v = 0; v <= ch.max; ++v)
    ch.to8[size_t(v)] = uint8_t((v * 255 + ch.max / 2) / ch.max);
  // The component's first sample on this level's grid, in its own units.
  const int64_t columnOrigin = CeilDivPow2(comp.x0, level);
  ch.rowOrigin = CeilDivPow2(comp.y0, level);
  // Works out each column once instead of for each pixel. With dx = 2, grid start 0 and width 5
  // the samples are 0, 0, 1, 1, 2, so a subsampled component is stretched by repeating its
  // samples.
  ch.columns.resize(size_t(width));
  for (int x = 0; x < width; ++x)
    ch.columns[size_t(x)] = static_cast<uint32_t>(
        std::clamp<int64_t>((gridX0 + x) / comp.dx - columnOrigin, 0, int64_t{comp.w} - 1));
  return ch;
}

int Convert(const opj_image_t& image, int level, int width, int height, uint8_t* out, int pitch) {
  // Output pixel (0, 0) lies at this point of the level's grid, which is not 0 when the image has
  // an offset.
  const int64_t gridX0 = CeilDivPow2(image.x0, level), gridY0 = CeilDivPow2(image.y0, level);
  std::vector<Channel> channels;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    // Covers a component that was left without samples, before its pointer is used.
    if (comp.data == nullptr || comp.w == 0 || comp.h == 0) return kJ2KDecodeFailed;
    channels.push_back(MakeChannel(comp, level, gridX0, width));
  }
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + int64_t{y} * pitch);
    const OPJ_INT32* src[4];
    for (size_t c = 0; c < channels.size(); ++c) src[c] = channels[c].Row(gridY0 + y);
    switch (channels.size()) {
      case 1:
        // The multiplication copies the grey value into red, green and blue: 0x80 becomes
        // 0x808080.
        for (int x = 0; x < width; ++x)
          row[x] = 0xFF000000u | channels[0].At(src[0], x) * 0x010101u;
        break;
      // The second component of two is used as alpha.
      case 2:
        for (int x = 0; x < width; ++x)
          row[x] = channels[1].At(src[1], x) << 24 | channels[0].At(src[0], x) * 0x010101u;
        break;
      case 3:
        for (int x = 0; x < width; ++x)
          row[x] = 0xFF000000u | channels[0].At(src[0], x) << 16 | channels[1].At(src[1], x) << 8 |
                   channels[2].At(src[2], x);
        break;
      // This is the four-component case, since OpenCodec lets through 1 to 4; the fourth becomes
      // alpha.
      default:
        for (int x = 0; x < width; ++x)
          row[x] = channels[3].At(src[3], x) << 24 | channels[0].At(src[0], x) << 16 |
                   channels[1].At(src[1], x) << 8 | channels[2].At(src[2], x);
        break;
    }
  }
  return kJ2KOk;
}

}  // namespace

uint32_t j2k_version() { return kJ2KInterfaceVersion; }

J2KDecoder* j2k_open_custom(const J2KStream& stream, void* user, const J2KLimits& limits) {
  if (stream.seek == nullptr || stream.read == nullptr) {
    // No decoder exists yet to close the stream, so it is done by hand. The stream is thus taken
    // over even when the open fails.
    if (stream.close != nullptr) stream.close(user);
    Report(kJ2KInvalidArgument);
    return nullptr;
  }
  auto d = std::make_unique<J2KDecoder>();
  d->stream = stream;
  d->user = user;
  int result;
  // Running out of memory while loading the file is reported as too large, not thrown to the
  // caller.
  try {
    result = ReadWhole(*d, limits.maxFileBytes);
  } catch (const std::bad_alloc&) {
    result = kJ2KTooLarge;
  }
  if (result == kJ2KOk) result = OpenCodec(*d, limits);
  if (result != kJ2KOk) {
    // The detail is copied into the thread's string before the decoder that holds it is destroyed
    // on return.
    Report(result, d->message);
    return nullptr;
  }
  Report(kJ2KOk);
  return d.release();
}

// A null decoder is accepted, as delete ignores it. The last error is reset, so it must be read
// before closing.
void j2k_close(J2KDecoder* decoder) {
  delete decoder;
  Report(kJ2KOk);
}

int j2k_get_info(J2KDecoder* decoder, int* width, int* height, int* components) {
  if (decoder == nullptr || width == nullptr || height == nullptr || components == nullptr)
    return Report(kJ2KInvalidArgument);
  // Never null here, because the open hands out a decoder only after its header has been read.
  const opj_image_t& image = *decoder->image;
  *width = static_cast<int>(image.x1 - image.x0);
  *height = static_cast<int>(image.y1 - image.y0);
  *components = static_cast<int>(image.numcomps);
  return Report(kJ2KOk);
}

int j2k_get_resolution_dimensions(J2KDecoder* decoder, int level, int* width, int* height) {
  if (decoder == nullptr || width == nullptr || height == nullptr || level < 0 ||
      level >= decoder->resolutions)
    return Report(kJ2KInvalidArgument);
  // Both edges are rounded and then subtracted, which can differ from halving the width: x0 = 1
  // and x1 = 10 at level 1 give 5 - 1 = 4, not 5.
  const opj_image_t& image = *decoder->image;
  *width = static_cast<int>(CeilDivPow2(image.x1, level) - CeilDivPow2(image.x0, level));
  *height = static_cast<int>(CeilDivPow2(image.y1, level) - CeilDivPow2(image.y0, level));
  return Report(kJ2KOk);
}

int j2k_decode(J2KDecoder* decoder, uint32_t** buffer, size_t* size, const char* options,
               int* pitch) {
  if (decoder == nullptr || buffer == nullptr || *buffer == nullptr || size == nullptr ||
      pitch == nullptr)
    return Report(kJ2KInvalidArgument);
  int level = 0;
  if (!ParseOptions(options, &level)) return Report(kJ2KBadOptions);
  int width = 0, height = 0;
  // Also the range check for the level. The failure is reported as bad options, because the level
  // came from there.
  if (j2k_get_resolution_dimensions(decoder, level, &width, &height) != kJ2KOk)
    return Report(kJ2KBadOptions);
  // The last row needs its pixels but no padding: for 100 by 10 with a pitch of 512, 9 * 512 + 400
  // = 5008 bytes are enough. The pitch must be a multiple of 4 because rows are written as 32-bit
  // pixels.
  if (*pitch < 0 || *pitch % 4 != 0 || int64_t{*pitch} < int64_t{width} * 4 ||
      uint64_t(*size) < uint64_t(height - 1) * uint64_t(*pitch) + uint64_t(width) * 4)
    return Report(kJ2KBufferTooSmall);
  // Comes after the argument checks, so a call refused for a small buffer or bad options can be
  // repeated. Once decoding starts the codec's input is used up, and even a failed attempt is
  // final.
  if (decoder->decoded) return Report(kJ2KAlreadyDecoded);
  decoder->decoded = true;

  // The reduction has to be set between reading the header and decoding.
  if (level > 0 && !opj_set_decoded_resolution_factor(decoder->codec, OPJ_UINT32(level)))
    return Report(kJ2KBadOptions, decoder->message);
  if (!opj_decode(decoder->codec, decoder->input, decoder->image) ||
      !opj_end_decompress(decoder->codec, decoder->input))
    return Report(kJ2KDecodeFailed, decoder->message);
  // Convert allocates its tables, and running out of memory there becomes a result code too.
  try {
    return Report(Convert(*decoder->image, level, width, height,
                          reinterpret_cast<uint8_t*>(*buffer), *pitch));
  } catch (const std::bad_alloc&) {
    return Report(kJ2KTooLarge);
  }
}

int j2k_last_error() { return tLastError; }

// Returns fixed strings, which the caller must not free.
const char* j2k_error_text(int code) {
  switch (code) {
    case kJ2KOk:
      return "no error";
    case kJ2KInvalidArgument:
      return "invalid argument";
    case kJ2KReadFailed:
      return "the stream could not be read";
    case kJ2KUnknownFormat:
      return "not a JPEG 2000 codestream or JP2 file";
    case kJ2KBadHeader:
      return "damaged header";
    case kJ2KTooLarge:
      return "image too large";
    case kJ2KUnsupported:
      return "unsupported components or precision";
    case kJ2KBadOptions:
      return "unknown decoding options";
    case kJ2KBufferTooSmall:
      return "output buffer too small";
    case kJ2KDecodeFailed:
      return "damaged or truncated image data";
    case kJ2KAlreadyDecoded:
      return "already decoded";
    default:
      return "unknown error";
  }
}

// Refers to the calling thread's own string, so the next call that reports a result changes the
// text; copy it to keep it.
const std::string& j2k_last_error_detail() { return tLastDetail; }

}  // namespace platform
