// JPEG files through libjpeg(-turbo): the reader takes its bytes through the
// package-aware file functions, the writer writes a plain file. The library
// reports errors through an error exit that jumps back to the setjmp of the
// function that made the coder, so those functions hold no object with a
// destructor: what must be freed is freed by hand in the jump's landing.
//
// Both directions use libjpeg-turbo's BGRA/BGRX pixel layouts, which on a
// little-endian machine are the 0xAARRGGBB words themselves: rows are
// decoded straight into the pixels and coded straight from them.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <bit>
#include <csetjmp>
#include <cstdint>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"

#if !defined(JCS_EXTENSIONS) || !defined(JCS_ALPHA_EXTENSIONS)
#error "libjpeg-turbo's extended colour spaces are needed"
#endif

namespace ImageLib {

static_assert(std::endian::native == std::endian::little);

namespace {

// ---- Errors --------------------------------------------------------------

struct JumpingErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // Set for the refusals of our own, which have no library message.
  const char* ownMessage;
};

// The library's message goes out through its own routine; then back to the
// coder's caller.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
  if (errors->ownMessage != nullptr)
    std::fprintf(stderr, "JPEG: %s\n", errors->ownMessage);
  else
    (*cinfo->err->output_message)(cinfo);
  std::longjmp(errors->jump, 1);
}

[[noreturn]] void Refuse(j_common_ptr cinfo, const char* why) {
  reinterpret_cast<JumpingErrorManager*>(cinfo->err)->ownMessage = why;
  ErrorExit(cinfo);
}

// A progressive file may hold any number of scans, each a pass over the
// whole image: a small hostile file could keep the decoder busy for
// minutes. Real encoders write a dozen or so.
constexpr int kMaxScans = 500;

void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->progressive_mode && d->input_scan_number > kMaxScans)
    Refuse(cinfo, "too many progressive scans");
}

// ---- Input through the package-aware file functions ----------------------

constexpr size_t kInputBufferSize = 4096;

struct PakSource {
  jpeg_source_mgr pub;
  PakFileHandle* file;
  JOCTET* buffer;
  bool atStart;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<PakSource*>(cinfo->src)->atStart = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<PakSource*>(cinfo->src);
  size_t got = PakFRead(src->buffer, 1, kInputBufferSize, src->file);
  if (got == 0) {
    if (src->atStart) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A short file: the image decoded so far is kept, ended by a fake
    // end-of-image marker.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = got;
  src->atStart = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void UsePakSource(j_decompress_ptr cinfo, PakFileHandle* file) {
  auto* src = static_cast<PakSource*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(PakSource)));
  src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputBufferSize));
  src->file = file;
  src->atStart = true;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  cinfo->src = &src->pub;
}

// ---- Reading -------------------------------------------------------------

// Four-component files are CMYK as Adobe's programs write it, inverted
// (0 is full ink), which is how libjpeg hands it over (a YCCK file is turned
// into that CMYK by the library). Each word is converted in place from the
// C, M, Y, K bytes the library left in it.
void CmykToArgb(uint32_t* pixels, size_t count) {
  auto mix = [](uint32_t ink, uint32_t black) { return (ink * black + 127) / 255; };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t w = pixels[i];
    const uint32_t c = w & 0xFF, m = (w >> 8) & 0xFF, y = (w >> 16) & 0xFF, k = w >> 24;
    pixels[i] = 0xFF000000u | mix(c, k) << 16 | mix(m, k) << 8 | mix(y, k);
  }
}

// The decoded image, or null. No object with a destructor lives here, since
// a library error jumps back into the middle of this function.
Image* DecodeJpeg(PakFileHandle* file) {
  jpeg_decompress_struct cinfo{};
  JumpingErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = LimitScans;
  // Changed after the setjmp, read in its landing: volatile so that the
  // jump cannot leave a stale copy in a register.
  Image* volatile image = nullptr;
  if (setjmp(errors.jump)) {
    delete image;
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  UsePakSource(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeAllowed(cinfo.image_width, cinfo.image_height))
    Refuse(reinterpret_cast<j_common_ptr>(&cinfo), "image too large");

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Grey and colour alike come out as blue, green, red and an opaque alpha.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4)
    Refuse(reinterpret_cast<j_common_ptr>(&cinfo), "unexpected output layout");

  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  image = new Image;
  if (!image->Allocate(width, height))
    Refuse(reinterpret_cast<j_common_ptr>(&cinfo), "image too large");
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(image->bits + size_t{cinfo.output_scanline} * width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (cmyk) CmykToArgb(image->bits, size_t(width) * size_t(height));
  // Whatever follows the last row is of no interest: no finish, which
  // could still fail on trailing bytes after the image is complete.
  jpeg_destroy_decompress(&cinfo);
  return image;
}

// ---- Writing -------------------------------------------------------------

// True when the whole image was coded into the open file.
bool EncodeJpeg(FILE* out, const Image& image, int quality) {
  jpeg_compress_struct cinfo{};
  JumpingErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  // The words read as blue, green, red and an ignored byte: the alpha is
  // dropped and the colour coded as RGB.
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library only reads the row; its interface is not const.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        const_cast<uint32_t*>(image.bits + size_t{cinfo.next_scanline} * size_t(image.width)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::unique_ptr<Image> GetJPEGImage(const std::string& fileName) {
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return nullptr;
  std::unique_ptr<Image> image(DecodeJpeg(file));
  PakFClose(file);
  return image;
}

bool WriteJPEGImage(const std::string& fileName, const Image& image, int quality) {
  // An image without pixels has nothing to write; refused before a file is
  // made. A zero size is left to the coder, which refuses it.
  if (image.bits == nullptr && image.width > 0 && image.height > 0) return false;
  FILE* out = std::fopen(fileName.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = EncodeJpeg(out, image, quality);
  // What was written stays, also after a coder error.
  const bool closed = std::fclose(out) == 0;
  return written && closed;
}

}  // namespace ImageLib
