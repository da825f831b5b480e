// PNG files through libpng: the reader takes its bytes through the
// package-aware file functions, the writer writes a plain file. libpng
// reports errors by jumping back to the setjmp of the function that made the
// coder, so those functions hold no object with a destructor: what must be
// freed on an error is freed by hand in the jump's landing.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"

namespace ImageLib {

// Pixels are 0xAARRGGBB words read and written as bytes blue, green, red,
// alpha: that is the word's layout only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

void ReadFromPak(png_structp png, png_bytep data, size_t length) {
  auto* file = static_cast<PakFileHandle*>(png_get_io_ptr(png));
  if (PakFRead(data, 1, length, file) != length) png_error(png, "Read Error");
}

// The decoded image, or null. No object with a destructor lives here, since
// a library error jumps back into the middle of this function.
Image* DecodePng(PakFileHandle* file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  // Changed after the setjmp, read in its landing: volatile so that the
  // jump cannot leave a stale copy in a register.
  Image* volatile image = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    delete image;
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, file, ReadFromPak);
  // Only the chunks that make the pixels are read: libpng would otherwise
  // allocate a text or profile chunk at the length the file claims, before
  // it finds the file far shorter.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!SizeAllowed(width, height)) png_error(png, "Image too large");

  // Every layout becomes 8-bit blue, green, red, alpha: palettes, low bit
  // depths and transparency chunks expanded, 16-bit samples scaled down
  // (their rows would not fit one word per pixel), grey copied into the
  // three colours, an opaque alpha added where the file has none.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "Unexpected row layout");

  image = new Image;
  if (!image->Allocate(static_cast<int>(width), static_cast<int>(height)))
    png_error(png, "Image too large");
  // Rows go straight into the pixels; an interlaced image visits every row
  // once per pass, each pass filling in its own pixels.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(image->bits + size_t{y} * width), nullptr);
  png_read_end(png, nullptr);

  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

// True when the whole image was coded into the open file.
bool EncodePng(FILE* out, const Image& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_8 significant{};
  significant.red = significant.green = significant.blue = significant.alpha = 8;
  png_set_sBIT(png, info, &significant);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(image.bits + size_t(y) * image.width));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::unique_ptr<Image> GetPNGImage(const std::string& fileName) {
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return nullptr;
  std::unique_ptr<Image> image(DecodePng(file));
  PakFClose(file);
  return image;
}

bool WritePNGImage(const std::string& fileName, const Image& image) {
  // An image without pixels has nothing to write; refused before a file is
  // made. A zero size is left to the coder, which refuses it.
  if (image.bits == nullptr && image.width > 0 && image.height > 0) return false;
  FILE* out = std::fopen(fileName.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = EncodePng(out, image);
  // What was written stays, also after a coder error.
  const bool closed = std::fclose(out) == 0;
  return written && closed;
}

}  // namespace ImageLib
