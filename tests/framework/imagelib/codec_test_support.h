#pragma once
// What the PNG, JPEG and JPEG 2000 tests share: pictures of known pixels,
// files written and read with libpng and libjpeg called directly (the
// independent coder and decoder the readers and writers are checked
// against), and small file helpers.
//
// libpng and libjpeg report errors by jumping back to a setjmp: the
// functions that make a coder hold no object with a destructor; what they
// fill lives in their caller.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"

namespace codec_test {

// Pixels as 0xAARRGGBB words, row after row from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Content a camera or a painter could make: smooth gradients, a few soft
// discs, a little noise, and (when asked) an alpha that ramps across the
// picture with holes of full transparency. Coders meet both flat areas and
// detail.
inline Picture NaturalPicture(int width, int height, uint32_t seed, bool withAlpha) {
  std::mt19937 rng(seed);
  Picture p{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
  struct Disc {
    double x, y, r;
    int red, green, blue;
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 6; ++i)
    discs.push_back({double(rng() % width), double(rng() % height),
                     4.0 + double(rng() % (1 + std::max(width, height) / 3)), int(rng() % 256),
                     int(rng() % 256), int(rng() % 256)});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r = 255.0 * x / std::max(1, width - 1);
      double g = 255.0 * y / std::max(1, height - 1);
      double b = 128 + 100 * std::sin((x + y) * 0.05);
      for (const Disc& d : discs) {
        const double dist = std::hypot(x - d.x, y - d.y) / d.r;
        if (dist < 1) {
          const double k = 1 - dist * dist;
          r = r * (1 - k) + d.red * k;
          g = g * (1 - k) + d.green * k;
          b = b * (1 - k) + d.blue * k;
        }
      }
      const int noise = int(rng() % 9) - 4;
      auto channel = [noise](double v) {
        return uint32_t(std::clamp(int(std::lround(v)) + noise, 0, 255));
      };
      uint32_t a = 0xFF;
      if (withAlpha) {
        a = uint32_t(255 * x / std::max(1, width - 1));
        if ((x / 8 + y / 8) % 5 == 0) a = 0;
      }
      p.argb[size_t(y) * width + x] = a << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
  return p;
}

// A case's description as a name: letters and digits, runs of anything
// else as one underscore.
inline std::string Slug(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c))
      name += char(std::tolower(c));
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// The folder a seed generator writes to, from FUZZ_SEED_FOLDER; empty when
// it is not set (the generators are run by hand, never by the suite).
inline std::string SeedFolder() {
  const char* folder = std::getenv("FUZZ_SEED_FOLDER");
  return folder != nullptr ? folder : "";
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A package interface published for its life: images may be read from the
// packages added to it, and it records the largest single read asked of it
// (a reader must never ask for a length a damaged file claims).
class RecordingPak : public PakInterface {
 public:
  RecordingPak() : old_(PublishedPakInterface().exchange(this)) {}
  ~RecordingPak() override { PublishedPakInterface().store(old_); }
  RecordingPak(const RecordingPak&) = delete;
  RecordingPak& operator=(const RecordingPak&) = delete;

  size_t FRead(void* buffer, size_t element_size, size_t count, PakFileHandle* handle) override {
    const size_t asked = element_size * count;
    size_t seen = largest_.load();
    while (asked > seen && !largest_.compare_exchange_weak(seen, asked)) {
    }
    return PakInterface::FRead(buffer, element_size, count, handle);
  }
  size_t largestRead() const { return largest_.load(); }

 private:
  PakInterfaceBase* old_;
  std::atomic<size_t> largest_{0};
};

// Adds a package holding `bytes` as the entry `entry` (a name that exists
// on no disk); false when the package is refused.
inline bool AddPackageWith(RecordingPak& pak, const std::string& packagePath,
                           const std::string& entry, const std::string& bytes) {
  pak_test::WritePackage(packagePath, {{entry, bytes}});
  return pak.AddPakFile(packagePath);
}

// The pixels equal the picture; says where the first ones differ.
inline ::testing::AssertionResult SamePixels(const Picture& expected, const uint32_t* bits,
                                             int width, int height) {
  if (bits == nullptr) return ::testing::AssertionFailure() << "no image";
  if (width != expected.width || height != expected.height)
    return ::testing::AssertionFailure() << "size " << width << "x" << height;
  int wrong = 0;
  auto failure = ::testing::AssertionFailure();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t want = expected.at(x, y), got = bits[size_t(y) * width + x];
      if (want != got && ++wrong <= 5)
        failure << "(" << x << "," << y << "): 0x" << std::hex << got << ", expected 0x" << want
                << std::dec << "; ";
    }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return failure << wrong << " pixels differ";
}

inline ::testing::AssertionResult SamePixels(const Picture& expected,
                                             const ImageLib::Image* image) {
  if (image == nullptr) return ::testing::AssertionFailure() << "no image";
  return SamePixels(expected, image->bits, image->width, image->height);
}

// ---- PNG through libpng --------------------------------------------------

// What a PNG file's header and sBIT chunk say.
struct PngHeader {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  bool hasSignificantBits = false;
  png_color_8 significantBits{};
};

namespace detail {
// Fills *out; false on a libpng error.
inline bool ReadPngReference(FILE* in, Picture* out, PngHeader* header,
                             std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, in);
  png_read_info(png, info);
  int bitDepth, colorType, interlace;
  png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colorType, &interlace,
               nullptr, nullptr);
  header->bitDepth = bitDepth;
  header->colorType = colorType;
  header->interlace = interlace;
  png_color_8p sbit = nullptr;
  header->hasSignificantBits = png_get_sBIT(png, info, &sbit) != 0;
  if (header->hasSignificantBits) header->significantBits = *sbit;
  // Everything to 8-bit RGBA, in file order, with no gamma correction.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out->width = int(header->width);
  out->height = int(header->height);
  out->argb.assign(size_t(out->width) * out->height, 0);
  // Rows of bytes R, G, B, A straight into the words; turned into ARGB
  // afterwards, so the order of the words is computed here, not assumed.
  rows.resize(header->height);
  for (png_uint_32 y = 0; y < header->height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(&out->argb[size_t(y) * header->width]);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  for (uint32_t& w : out->argb) {
    const auto* b = reinterpret_cast<const uint8_t*>(&w);
    w = uint32_t(b[3]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
  }
  return true;
}
}  // namespace detail

// libpng's own reader, expanding everything to 8-bit RGBA without gamma
// correction; false when libpng refuses the file.
inline bool ReadPngReference(const std::string& path, Picture* out, PngHeader* header = nullptr) {
  PngHeader ignored;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::vector<png_bytep> rows;
  const bool ok = detail::ReadPngReference(in, out, header != nullptr ? header : &ignored, rows);
  std::fclose(in);
  return ok;
}

// A PNG file of any layout, written by libpng from rows of packed samples.
struct PngLayout {
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;  // tRNS of a palette image
  bool keyed = false;                  // tRNS of a grey or RGB image
  png_color_16 key{};
  // gAMA, cHRM, tEXt and zTXt chunks, and the image data split over many
  // small IDAT chunks.
  bool manyChunks = false;
};

namespace detail {
inline bool WritePng(FILE* out, const PngLayout& layout, int width, int height,
                     const std::vector<png_bytep>& rows) {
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
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), layout.bitDepth,
               layout.colorType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty())
    png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
  if (!layout.paletteAlpha.empty())
    png_set_tRNS(png, info, layout.paletteAlpha.data(), int(layout.paletteAlpha.size()), nullptr);
  if (layout.keyed) png_set_tRNS(png, info, nullptr, 0, &layout.key);
  if (layout.manyChunks) {
    png_set_gAMA(png, info, 0.45455);
    png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    static char key1[] = "Title", text1[] = "several chunks", key2[] = "Comment",
                text2[] = "a compressed comment, long enough to be worth compressing at all";
    png_text texts[2] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = key1;
    texts[0].text = text1;
    texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[1].key = key2;
    texts[1].text = text2;
    png_set_text(png, info, texts, 2);
    png_set_compression_buffer_size(png, 64);
  }
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace detail

inline bool WritePngFile(const std::string& path, const PngLayout& layout, int width, int height,
                         const std::vector<std::vector<png_byte>>& rows) {
  std::vector<png_bytep> pointers;
  for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = detail::WritePng(out, layout, width, height, pointers);
  return std::fclose(out) == 0 && ok;
}

// ---- JPEG through libjpeg ------------------------------------------------

// How a JPEG file is coded.
struct JpegLayout {
  int components = 3;  // 1 grey, 3 colour (YCbCr), 4 CMYK (Adobe, inverted)
  int hSampling = 1;   // of the first component; 2 2 is 4:2:0, 2 1 is 4:2:2
  int vSampling = 1;
  bool progressive = false;
  int restartRows = 0;  // a restart marker every this many MCU rows
  bool ycck = false;    // four components coded as YCCK instead of CMYK
  int quality = 90;
};

// What a JPEG file's header says.
struct JpegFacts {
  int width = 0, height = 0, components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  bool progressive = false;
  bool adobeMarker = false;
  int hSampling = 0, vSampling = 0;
  int restartInterval = 0;
  int quality = 0;  // not recoverable; left 0
  bool baseline = false;
};

namespace detail {
struct JumpingErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
[[noreturn]] inline void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}
inline void Quiet(j_common_ptr, int) {}

// Samples are interleaved bytes, `components` per pixel.
inline bool WriteJpeg(FILE* out, const JpegLayout& layout, int width, int height,
                      const std::vector<uint8_t>& samples) {
  jpeg_compress_struct cinfo{};
  JumpingErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JumpOut;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = layout.components;
  cinfo.in_color_space = layout.components == 1   ? JCS_GRAYSCALE
                         : layout.components == 4 ? JCS_CMYK
                                                  : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (layout.components == 4 && layout.ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  jpeg_set_quality(&cinfo, layout.quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = layout.hSampling;
  cinfo.comp_info[0].v_samp_factor = layout.vSampling;
  for (int c = 1; c < cinfo.num_components; ++c)
    cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (layout.components == 4 && !layout.ycck)
    for (int c = 0; c < 4; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (layout.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = layout.restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        &samples[size_t(cinfo.next_scanline) * width * size_t(layout.components)]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// libjpeg's default decode: grey, RGB or CMYK samples as the file has them.
inline bool ReadJpeg(FILE* in, std::vector<uint8_t>* samples, JpegFacts* facts) {
  jpeg_decompress_struct cinfo{};
  JumpingErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JumpOut;
  errors.pub.emit_message = Quiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  facts->width = int(cinfo.image_width);
  facts->height = int(cinfo.image_height);
  facts->components = cinfo.num_components;
  facts->space = cinfo.jpeg_color_space;
  facts->progressive = cinfo.progressive_mode != 0;
  facts->adobeMarker = cinfo.saw_Adobe_marker != 0;
  facts->hSampling = cinfo.comp_info[0].h_samp_factor;
  facts->vSampling = cinfo.comp_info[0].v_samp_factor;
  facts->restartInterval = int(cinfo.restart_interval);
  facts->baseline = !cinfo.progressive_mode && !cinfo.arith_code && cinfo.data_precision == 8;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
  samples->assign(stride * cinfo.output_height, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &(*samples)[size_t(cinfo.output_scanline) * stride];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}
}  // namespace detail

inline bool WriteJpegFile(const std::string& path, const JpegLayout& layout, int width, int height,
                          const std::vector<uint8_t>& samples) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = detail::WriteJpeg(out, layout, width, height, samples);
  return std::fclose(out) == 0 && ok;
}

// libjpeg's default decode of the file as samples (grey, RGB or the CMYK
// the file holds); false when libjpeg refuses it.
inline bool ReadJpegSamples(const std::string& path, std::vector<uint8_t>* samples,
                            JpegFacts* facts) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  const bool ok = detail::ReadJpeg(in, samples, facts);
  std::fclose(in);
  return ok;
}

// The picture a JPEG file shows, from libjpeg's default decode: grey
// spread over the colours; CMYK as Adobe writes it (inverted: 255 is no
// ink), each colour the product of its ink and the black, rounded.
inline bool ReadJpegReference(const std::string& path, Picture* out, JpegFacts* facts = nullptr) {
  JpegFacts ignored;
  JpegFacts& f = facts != nullptr ? *facts : ignored;
  std::vector<uint8_t> s;
  if (!ReadJpegSamples(path, &s, &f)) return false;
  out->width = f.width;
  out->height = f.height;
  out->argb.resize(size_t(f.width) * f.height);
  const int n = f.components == 1 ? 1 : f.components == 4 ? 4 : 3;
  for (size_t i = 0; i < out->argb.size(); ++i) {
    const uint8_t* p = &s[i * n];
    uint32_t r, g, b;
    if (n == 1) {
      r = g = b = p[0];
    } else if (n == 3) {
      r = p[0], g = p[1], b = p[2];
    } else {
      const double k = p[3] / 255.0;
      r = uint32_t(std::lround(p[0] * k));
      g = uint32_t(std::lround(p[1] * k));
      b = uint32_t(std::lround(p[2] * k));
    }
    out->argb[i] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  return true;
}

}  // namespace codec_test
