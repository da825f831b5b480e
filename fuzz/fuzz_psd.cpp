// The layered PSD writer on random layers, each result checked by a
// structural reader of its own: a written file must hold exactly the header,
// the resolution resource, one record per layer (box, channel entries, blend
// fields, opacity, visibility flag, the name as cut and padded), the layer
// pixels channel by channel, and a composite that equals the visible layers
// laid over white pixel by pixel, with nothing left over. A refusal must
// match a limit that was really crossed, and leave no file behind.
//
// The input: canvas width and height (1 + byte % 64 each), the layer count
// (byte % 8), then per layer a flags byte (bit 0 hidden, bit 1 no image,
// bit 2 a position near the end of the int range, bit 3 a name of 200 bytes
// more), the opacity, the width and height (byte % 17 each), x and y (signed
// bytes), the name's length and its bytes, and 4 bytes (ARGB) per pixel.
// Whatever the input lacks is read as zero bytes.
//
// Seeds (fuzz/corpus/fuzz_psd/): no layers; one opaque layer; two layers
// overlapping with see-through pixels, one hanging off the canvas's left and
// top; a hidden layer; a long name; a layer without an image; a position
// whose edge leaves the int range; empty layer images.
//
// A longer run (clang, from the top folder), with a folder of your own
// (WORK below) that collects the inputs it finds; the seeds stay as they are:
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_psd -max_total_time=600 -max_len=4096 WORK fuzz/corpus/fuzz_psd
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/PsdExport.h"
#include "platform/fs.h"

namespace {

constexpr const char* kTarget = "fuzz_psd";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | byte();
    return w;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Source {
  std::string name;
  int w = 0, h = 0, x = 0, y = 0;
  bool visible = true;
  bool has_image = true;
  uint8_t opacity = 255;
  std::vector<uint32_t> pixels;
};

// Reads the file as the format lays it out; every read is bounded.
class Reader {
 public:
  explicit Reader(std::vector<uint8_t> bytes) : b_(std::move(bytes)) {}
  int64_t be(int size) {
    Check(pos_ + size <= b_.size(), "file ends early");
    int64_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | b_[pos_++];
    return v;
  }
  int64_t sbe(int size) {
    const int64_t v = be(size);
    const int64_t half = int64_t{1} << (8 * size - 1);
    return v >= half ? v - 2 * half : v;
  }
  std::string text(size_t n) {
    Check(pos_ + n <= b_.size(), "file ends early");
    std::string s(b_.begin() + pos_, b_.begin() + pos_ + n);
    pos_ += n;
    return s;
  }
  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ == b_.size(); }

 private:
  std::vector<uint8_t> b_;
  size_t pos_ = 0;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return platform::fs::attributes(path).has_value(); }

void CheckFile(const std::string& path, uint32_t cw, uint32_t ch,
               const std::vector<Source>& layers) {
  Reader r(ReadAll(path));
  Check(r.text(4) == "8BPS" && r.be(2) == 1 && r.be(4) == 0 && r.be(2) == 0, "signature");
  Check(r.be(2) == 4 && r.be(4) == ch && r.be(4) == cw && r.be(2) == 8 && r.be(2) == 3,
        "header fields");
  Check(r.be(4) == 0, "colour mode data");
  Check(r.be(4) == 28 && r.text(4) == "8BIM" && r.be(2) == 1005 && r.be(2) == 0 && r.be(4) == 16,
        "resource head");
  for (int axis = 0; axis < 2; ++axis) {
    Check(r.be(4) == (72 << 16) && r.be(2) == 1 && r.be(2) == 2, "resolution");
  }
  const int64_t section = r.be(4);
  const size_t section_start = r.pos();
  const int64_t info = r.be(4);
  const size_t info_start = r.pos();
  Check(section == info + 8, "section length");
  Check(r.sbe(2) == -static_cast<int64_t>(layers.size()), "layer count");

  std::vector<size_t> pads;
  for (const Source& s : layers) {
    Check(r.sbe(4) == s.y && r.sbe(4) == s.x, "top left");
    Check(r.sbe(4) == int64_t{s.y} + s.h && r.sbe(4) == int64_t{s.x} + s.w, "bottom right");
    Check(r.be(2) == 4, "channel count");
    const int ids[4] = {-1, 0, 1, 2};
    for (int id : ids) {
      Check(r.sbe(2) == id && r.be(4) == int64_t{s.w} * s.h + 2, "channel entry");
    }
    Check(r.text(4) == "8BIM" && r.text(4) == "norm", "blend mode");
    Check(r.be(1) == s.opacity && r.be(1) == 0, "opacity, clipping");
    Check(r.be(1) == (s.visible ? 8 : 10) && r.be(1) == 0, "flags");
    const std::string name = s.name.empty() ? "Unnamed" : s.name.substr(0, 255);
    const size_t pad = (name.size() + 4) / 4 * 4;
    Check(r.be(4) == static_cast<int64_t>(pad) + 48 && r.be(4) == 0 && r.be(4) == 40, "extra data");
    for (int i = 0; i < 10; ++i) Check(r.be(2) == 0 && r.be(2) == 0xFFFF, "blending ranges");
    Check(r.be(1) == static_cast<int64_t>(name.size()) && r.text(name.size()) == name, "name");
    for (size_t i = 1 + name.size(); i < pad; ++i) Check(r.be(1) == 0, "name padding");
    pads.push_back(pad);
  }
  for (const Source& s : layers) {
    const int shifts[4] = {24, 16, 8, 0};
    for (int shift : shifts) {
      Check(r.be(2) == 0, "channel compression");
      for (uint32_t p : s.pixels) Check(r.be(1) == ((p >> shift) & 0xFF), "channel byte");
    }
  }
  Check(r.pos() == info_start + static_cast<size_t>(info), "layer info length");
  Check(r.be(4) == 0, "global layer mask");
  Check(r.pos() == section_start + static_cast<size_t>(section), "section end");
  Check(r.be(2) == 0, "composite compression");

  // Pixel by pixel: every visible layer that covers it, bottom first.
  std::vector<uint8_t> planes[3];
  for (auto& plane : planes) plane.assign(size_t{cw} * ch, 255);
  for (uint32_t cy = 0; cy < ch; ++cy) {
    for (uint32_t cx = 0; cx < cw; ++cx) {
      for (const Source& s : layers) {
        const int64_t lx = int64_t{cx} - s.x, ly = int64_t{cy} - s.y;
        if (!s.visible || lx < 0 || ly < 0 || lx >= s.w || ly >= s.h) continue;
        const uint32_t p = s.pixels[static_cast<size_t>(ly * s.w + lx)];
        const float a = static_cast<float>(p >> 24) / 255.0f;
        for (int c = 0; c < 3; ++c) {
          uint8_t& old = planes[c][size_t{cy} * cw + cx];
          const float src = static_cast<float>((p >> (16 - 8 * c)) & 0xFF);
          const int v = static_cast<int>(src * a + 0.5f) +
                        static_cast<int>(static_cast<float>(old) * (1.0f - a) + 0.5f);
          old = static_cast<uint8_t>(std::min(v, 255));
        }
      }
    }
  }
  for (const auto& plane : planes) {
    for (uint8_t v : plane) Check(r.be(1) == v, "composite colour");
  }
  for (size_t i = 0; i < size_t{cw} * ch; ++i) Check(r.be(1) == 255, "composite alpha");
  Check(r.at_end(), "bytes after the composite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint32_t cw = 1 + in.byte() % 64;
  const uint32_t ch = 1 + in.byte() % 64;
  const int count = in.byte() % 8;
  std::vector<Source> sources;
  std::vector<halvo::mobrin::PsdLayer> layers;
  bool missing = false, too_big = false;
  for (int i = 0; i < count; ++i) {
    Source s;
    const uint8_t flags = in.byte();
    s.visible = (flags & 1) == 0;
    s.has_image = (flags & 2) == 0;
    s.opacity = in.byte();
    s.w = in.byte() % 17;
    s.h = in.byte() % 17;
    s.x = static_cast<int8_t>(in.byte());
    s.y = static_cast<int8_t>(in.byte());
    if (flags & 4) s.x = std::numeric_limits<int>::max() - 16 + (s.x & 15);
    size_t name_length = in.byte();
    if (flags & 8) name_length += 200;
    for (size_t k = 0; k < name_length; ++k) s.name.push_back(static_cast<char>(in.byte()));
    for (int k = 0; k < s.w * s.h; ++k) s.pixels.push_back(in.word());
    missing = missing || !s.has_image;
    too_big = too_big || int64_t{s.x} + s.w > std::numeric_limits<int32_t>::max();

    halvo::mobrin::PsdLayer layer;
    layer.name = s.name;
    layer.position = {s.x, s.y};
    layer.visible = s.visible;
    layer.opacity = s.opacity;
    if (s.has_image) {
      layer.image = std::make_shared<Kovra::MemoryImage>(nullptr);
      layer.image->SetBits(s.pixels.data(), s.w, s.h, true);
      Check(layer.image->GetWidth() == s.w && layer.image->GetHeight() == s.h, "image size");
    }
    layers.push_back(std::move(layer));
    sources.push_back(std::move(s));
  }

  const std::string path = fuzz_support::ScratchFolder(kTarget) + "out.psd";
  platform::fs::delete_file(path);
  const halvo::mobrin::PsdResult result = halvo::mobrin::save_psd(cw, ch, layers, path);
  using halvo::mobrin::PsdResult;
  if (missing) {
    Check(result == PsdResult::missing_image, "a layer without an image is refused");
  } else if (too_big) {
    Check(result == PsdResult::bad_size, "an edge beyond 32 bits is refused");
  } else {
    Check(result == PsdResult::written, "a writable file is written");
  }
  if (result != PsdResult::written) {
    Check(!Exists(path), "a refusal writes nothing");
    return 0;
  }
  CheckFile(path, cw, ch, sources);
  // Nothing but the file itself is left in the folder.
  const auto entries = platform::fs::list(fuzz_support::ScratchFolder(kTarget) + "*");
  Check(entries.size() == 1 && entries[0].name == "out.psd", "no temporary left behind");
  return 0;
}
