// Image-file decoding against the libraries used directly on the same
// files, in one run:
//   - PNG (1024 x 768 RGBA): our reader against libpng's simplified API
//     (png_image_begin_read_from_file / png_image_finish_read to BGRA);
//   - JPEG (1024 x 768, quality 90, 4:2:0): our reader against TurboJPEG
//     (the file read into memory, then tjDecompress2 to BGRA);
//   - JPEG 2000 (1024 x 768 RGB, 9/7 wavelet at 20:1, six levels): our
//     reader against openjpeg (a file stream, the header, the decode, and
//     the planes put together as BGRA).
// The files are made at start from one natural-looking picture (gradients,
// soft discs, a little noise) in a private temporary folder. Each case
// reports pixels per second; at the end a table gives the ratio of ours to
// the library's (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <png.h>
#include <stdlib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"

#include "bench_common.h"

namespace {

// The size of the one picture behind all three files. Each case counts this fixed size per pass
// rather than the decoded one, so both sides of a format are measured in the same unit.
constexpr int kWidth = 1024, kHeight = 768;
// Widening one factor first makes the product 64-bit: 1024 x 768 = 786432 pixels per decode, later
// multiplied by the iteration count.
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

// ---- The picture and its files ---------------------------------------------------

std::vector<uint32_t> NaturalPicture(uint32_t seed) {
  // The generator's sequence is fixed by the standard, so one seed gives the same random draws in
  // each run. The draws for a disc sit in a braced list, which C++ evaluates left to right; plain
  // function arguments would have no such order.
  std::mt19937 rng(seed);
  struct Disc {
    double x, y, r;
    double red, green, blue;
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 40; ++i)
    discs.push_back({double(rng() % kWidth), double(rng() % kHeight), 20.0 + rng() % 200,
                     double(rng() % 256), double(rng() % 256), double(rng() % 256)});
  std::vector<uint32_t> px(static_cast<size_t>(kPixels));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Red rises from left to right and green from top to bottom, each ending just under 255.
      // Blue is a sine wave along the diagonals, between 28 and 228.
      double r = 255.0 * x / kWidth, g = 255.0 * y / kHeight;
      double b = 128 + 100 * std::sin((x + y) * 0.01);
      for (const Disc& d : discs) {
        // The distance is in units of the disc's radius, so values below 1 lie inside it. The
        // weight k is 1 at the centre, 0.75 at half the radius and 0 at the rim, so discs have no
        // hard edge. Later discs blend over earlier ones.
        const double dist = std::hypot(x - d.x, y - d.y) / d.r;
        if (dist < 1) {
          const double k = 1 - dist * dist;
          r += (d.red - r) * k;
          g += (d.green - g) * k;
          b += (d.blue - b) * k;
        }
      }
      // The cast to int comes before the subtraction because rng() is unsigned and would wrap
      // below zero. The result is -2 to 2, and one draw serves all three channels of a pixel.
      const int noise = int(rng() % 5) - 2;
      // The clamp keeps a value within its byte: 254 with noise 2 gives 256, which unclamped would
      // carry into the next channel when shifted.
      auto ch = [noise](double v) { return uint32_t(std::clamp(int(v) + noise, 0, 255)); };
      // A soft alpha: opaque in the middle, fading to the edges.
      const double edge = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y}) / 64.0;
      // A border pixel gets alpha 0, one 32 pixels in gets 0.5 * 255 = 127, and from 64 pixels
      // inwards the cap holds it at 255.
      const uint32_t a = uint32_t(std::min(1.0, edge) * 255);
      px[size_t(y) * kWidth + x] = a << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
    }
  return px;
}

// A JPEG 2000 codestream written by openjpeg itself.
bool WriteJpeg2000(const std::string& path, const std::vector<uint32_t>& px) {
  // Zeroing leaves the origin offsets at 0 and the samples unsigned. The loop then gives the three
  // planes equal size and full resolution.
  opj_image_cmptparm_t parts[3] = {};
  for (auto& p : parts) {
    p.dx = p.dy = 1;
    p.w = kWidth;
    p.h = kHeight;
    p.prec = 8;
  }
  opj_image_t* image = opj_image_create(3, parts, OPJ_CLRSPC_SRGB);
  if (image == nullptr) return false;
  // opj_image_create sizes only the component planes. The extent of the image itself has to be set
  // by the caller before encoding.
  image->x1 = kWidth;
  image->y1 = kHeight;
  // openjpeg takes one int per sample in separate planes. Alpha is dropped here, so the JPEG 2000
  // file holds colour only.
  for (size_t i = 0; i < px.size(); ++i) {
    image->comps[0].data[i] = int((px[i] >> 16) & 0xFF);
    image->comps[1].data[i] = int((px[i] >> 8) & 0xFF);
    image->comps[2].data[i] = int(px[i] & 0xFF);
  }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // One quality layer at a ratio of 20:1, which the encoder honours because cp_disto_alloc selects
  // allocation by rate. From 786432 x 3 bytes that aims at about 118 KB.
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 20;
  parameters.cp_disto_alloc = 1;
  // Selects the lossy 9/7 wavelet. The colour transform set with tcp_mct needs three components of
  // equal size, as built above.
  parameters.irreversible = 1;
  parameters.tcp_mct = 1;
  // This codec writes a bare codestream without the JP2 container, so the openjpeg reading case
  // must ask for the same codec.
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  // The chain tests both pointers before using them, keeps the order setup, start, encode, end,
  // and stops at the first failure. The cleanup below runs in either case.
  const bool ok = codec != nullptr && stream != nullptr &&
                  opj_setup_encoder(codec, &parameters, image) &&
                  opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  if (stream != nullptr) opj_stream_destroy(stream);
  if (codec != nullptr) opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok;
}

// The benchmark's files, made once in a private folder removed at exit.
struct Files {
  std::string folder, png, jpeg, j2k;
  // Becomes true only when all three files were written; Ready() tests it.
  bool made = false;
};

// The lambda runs once, on the first call. That call comes from Ready(), ahead of a case's timing
// loop, so making the files is not timed.
const Files& TheFiles() {
  static const Files files = [] {
    Files f;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bench-images-XXXXXX";
    // mkdtemp replaces the X's in place, which is why it gets the string's writable buffer. If it
    // fails, made stays false.
    if (mkdtemp(pattern.data()) == nullptr) return f;
    f.folder = pattern;
    f.png = f.folder + "/picture.png";
    f.jpeg = f.folder + "/picture.jpg";
    f.j2k = f.folder + "/picture.j2k";
    std::vector<uint32_t> px = NaturalPicture(7);
    const auto image = ImageLib::Image::Borrow(px.data(), kWidth, kHeight);
    f.made = ImageLib::WritePNGImage(f.png, *image) &&
             ImageLib::WriteJPEGImage(f.jpeg, *image, 90) && WriteJpeg2000(f.j2k, px);
    ImageLib::InitJPEG2000();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(TheFiles().folder, ec);
    });
    return f;
  }();
  return files;
}

// SkipWithError only marks the case as failed and does not leave it, so callers must return when
// this gives false.
bool Ready(benchmark::State& state) {
  if (TheFiles().made) return true;
  state.SkipWithError("the test files could not be made");
  return false;
}

// Stream buffer iterators deliver raw bytes without skipping whitespace. A file that cannot be
// opened gives an empty vector.
std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// ---- PNG -------------------------------------------------------------------------

void BM_Png_Ours(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    auto image = ImageLib::GetPNGImage(TheFiles().png);
    if (image == nullptr) state.SkipWithError("our reader failed");
    benchmark::DoNotOptimize(image);
  }
  // Items are pixels, so the items per second that the benchmark library derives are pixels per
  // second.
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Png_Libpng(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    // The simplified API needs a zeroed structure with its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> px;
    if (png_image_begin_read_from_file(&image, TheFiles().png.c_str())) {
      // The format is chosen after the header read, which fills in the structure, and before
      // finish_read, which converts to it.
      image.format = PNG_FORMAT_BGRA;
      px.resize(size_t(image.width) * image.height);
      // A row stride of 0 means tightly packed rows, matching the buffer of one uint32_t per
      // pixel.
      if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr))
        state.SkipWithError("libpng failed");
    }
    benchmark::DoNotOptimize(px.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// ---- JPEG ------------------------------------------------------------------------

void BM_Jpeg_Ours(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    auto image = ImageLib::GetJPEGImage(TheFiles().jpeg);
    if (image == nullptr) state.SkipWithError("our reader failed");
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Jpeg_TurboJpeg(benchmark::State& state) {
  if (!Ready(state)) return;
  // The decompressor is created once and reused, so its setup stays outside the timing.
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    // The file is read again in each pass because our reader also starts from a path.
    std::vector<unsigned char> bytes = ReadAll(TheFiles().jpeg);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    std::vector<uint32_t> px;
    if (tjDecompressHeader3(tj, bytes.data(), bytes.size(), &width, &height, &subsampling,
                            &colorspace) == 0) {
      px.resize(size_t(width) * height);
      // The pitch is in bytes: 1024 pixels x 4 = 4096 per row, with no padding.
      if (tjDecompress2(tj, bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(px.data()),
                        width, width * 4, height, TJPF_BGRA, 0) != 0)
        state.SkipWithError("TurboJPEG failed");
    }
    benchmark::DoNotOptimize(px.data());
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// ---- JPEG 2000 -------------------------------------------------------------------

void BM_Jpeg2000_Ours(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    auto image = ImageLib::GetJPEG2000Image(TheFiles().j2k);
    if (image == nullptr) state.SkipWithError("our reader failed");
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Jpeg2000_Openjpeg(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    // Decoding consumes the stream, so the stream and codec are made afresh in each pass. OPJ_TRUE
    // opens the file for reading.
    opj_stream_t* stream = opj_stream_create_default_file_stream(TheFiles().j2k.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Starts as null so the cleanup can tell whether the header read created an image.
    opj_image_t* image = nullptr;
    std::vector<uint32_t> px;
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
        opj_decode(codec, stream, image) && opj_end_decompress(codec, stream) &&
        image->numcomps == 3) {
      const size_t count = size_t(image->comps[0].w) * image->comps[0].h;
      px.resize(count);
      const OPJ_INT32 *r = image->comps[0].data, *g = image->comps[1].data,
                      *b = image->comps[2].data;
      // The planes are interleaved into one word per pixel. Alpha is set to 255 since the file has
      // none, and the clamp keeps each sample inside its own byte.
      for (size_t i = 0; i < count; ++i)
        px[i] = 0xFF000000u | uint32_t(std::clamp(r[i], 0, 255)) << 16 |
                uint32_t(std::clamp(g[i], 0, 255)) << 8 | uint32_t(std::clamp(b[i], 0, 255));
    } else {
      state.SkipWithError("openjpeg failed");
    }
    benchmark::DoNotOptimize(px.data());
    if (image != nullptr) opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// RatioReporter builds these function names again as strings, so a renamed case needs its table
// row changed too.
BENCHMARK(BM_Png_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg2000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg2000_Openjpeg)->Unit(benchmark::kMillisecond);

// Prints the runs as usual, then each format's speed as a ratio to the
// library's (above 1: ours is faster).
class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%-10s %14s %14s %12s %8s\n", "format", "ours px/s", "library px/s", "library",
                "ratio");
    // Each entry serves both as table text and as part of a benchmark name: "Jpeg2000" and
    // "Openjpeg" give BM_Jpeg2000_Ours and BM_Jpeg2000_Openjpeg.
    const struct {
      const char* name;
      const char* library;
    } rows[] = {{"Png", "Libpng"}, {"Jpeg", "TurboJpeg"}, {"Jpeg2000", "Openjpeg"}};
    for (const auto& row : rows) {
      const double ours = bench_common::Rate(std::string("BM_") + row.name + "_Ours");
      const double theirs = bench_common::Rate(std::string("BM_") + row.name + "_" + row.library);
      // A format without a positive rate for our reader gets no row.
      if (ours <= 0) continue;
      std::printf("%-10s %14.4g %14.4g %12s %8.3f\n", row.name, ours, theirs, row.library,
                  bench_common::Ratio(ours, theirs));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
