#pragma once
// The JPEG 2000 decoder the image loader expects: a handle opened on a
// stream of the caller's callbacks, the image's size, the size of each
// resolution level, and a decode into the caller's buffer of 32-bit ARGB
// words. Codestreams (.j2k) and JP2 box files (.jp2) are both read, told
// apart by their signatures. Built over openjpeg; nothing above the layer
// sees that library.
//
// Errors are reported as a result code, and also kept as this thread's last
// error, so decoders on several threads never see each other's failures.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The interface version this decoder offers; callers refuse older ones.
constexpr uint32_t kJ2KInterfaceVersion = 0x120000;
uint32_t j2k_version();

// Result codes.
enum J2KResult : int {
  kJ2KOk = 0,
  kJ2KInvalidArgument = 1,  // a null handle, a null output, a negative level
  kJ2KReadFailed = 2,       // the stream could not be positioned or read
  kJ2KUnknownFormat = 3,    // neither a codestream nor a JP2 file
  kJ2KBadHeader = 4,        // the header is damaged
  kJ2KTooLarge = 5,         // the image or the file is above the limits
  kJ2KUnsupported = 6,      // more than four components, odd precisions
  kJ2KBadOptions = 7,       // an option text the decoder does not know
  kJ2KBufferTooSmall = 8,   // the caller's buffer or pitch cannot hold the image
  kJ2KDecodeFailed = 9,     // the coded data is damaged or cut short
  kJ2KAlreadyDecoded = 10,  // a handle decodes once
};

// The caller's stream. Every callback gets the user data given to the open.
struct J2KStream {
  // Moves to `offset` bytes from the start of the data; true when it could.
  bool (*seek)(void* user, uint64_t offset);
  // Reads up to `size` bytes into `buffer`; the count read, 0 at the end.
  size_t (*read)(void* user, void* buffer, size_t size);
  // Called once when the decoder needs the stream no more (the handle is
  // closed, or the open failed); may be null.
  void (*close)(void* user);
};

// What a file may ask for; anything above is refused before the decoder
// allocates for it.
struct J2KLimits {
  int64_t maxSide = 16384;
  int64_t maxPixels = int64_t{1} << 25;
  size_t maxFileBytes = size_t{256} << 20;
};

struct J2KDecoder;

// Reads the stream from its start and the image's header. Null on failure,
// with this thread's last error set.
J2KDecoder* j2k_open_custom(const J2KStream& stream, void* user, const J2KLimits& limits = {});
void j2k_close(J2KDecoder* decoder);

// The full image size and its number of components (1 grey, 2 grey and
// alpha, 3 RGB, 4 RGB and alpha).
int j2k_get_info(J2KDecoder* decoder, int* width, int* height, int* components);

// The size of the image at resolution `level` (0 the full size, each level
// halving it, rounded up); kJ2KInvalidArgument for a level the file lacks.
int j2k_get_resolution_dimensions(J2KDecoder* decoder, int level, int* width, int* height);

// Decodes the image into *buffer, *size bytes with *pitch bytes from the
// start of one row to the next. Each pixel becomes 0xAARRGGBB: grey spread
// over red, green and blue, alpha from the alpha component (0xFF when there
// is none), samples of other precisions scaled to 8 bits, signed ones moved
// up by half their range, sub-sampled components repeated over the pixels
// they cover. Options, comma-separated: "bpp=4" (32-bit output, the only
// one) and "rl=<level>" (the resolution level to decode, 0 by default);
// anything else is kJ2KBadOptions. A handle decodes once.
int j2k_decode(J2KDecoder* decoder, uint32_t** buffer, size_t* size, const char* options,
               int* pitch);

// The result of this thread's last call, a fixed text for a code, and the
// decoder's own words about this thread's last failure (empty when it said
// nothing).
int j2k_last_error();
const char* j2k_error_text(int code);
const std::string& j2k_last_error_detail();

}  // namespace platform
