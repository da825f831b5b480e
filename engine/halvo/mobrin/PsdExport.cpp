/*
 * Writes layered images into an uncompressed 8-bit RGBA Photoshop file and builds file names for
 * exported scenes. save_psd first has prepare check the layers and work out the lengths, because
 * the format puts a length ahead of the data it covers and the output runs strictly front to back.
 * The prepared layers go out as a run of records, then as channel planes, followed by a flattened
 * composite. Output buffers the bytes and remembers a failure, so the writers need no checks of
 * their own. The result takes its final name only after the temporary file was flushed and closed.
 */
#include "halvo/mobrin/PsdExport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/graphics/MemoryImage.h"
#include "platform/fs.h"

namespace halvo::mobrin {

PsdLayer::PsdLayer() = default;

namespace {

constexpr size_t kMaxNameLength = 255;  // the name's length is one byte
constexpr uint64_t kHeaderSize = 26;
// Signature 4, id 2, empty name 2, data length 4 and data 16 bytes, as write_header puts them out.
constexpr uint32_t kResourcesSize = 28;
// Rectangle 16, channel count 2, channel entries 4 x 6, signature and blend mode 8, opacity to
// filler 4, extra length 4, mask length 4, blending ranges 4 + 40: together 106. The name is
// counted apart. A field added to write_layer_record must be added here too, or the lengths
// written ahead of the data stop matching it.
constexpr uint64_t kLayerRecordFixedSize = 106;
// The record, and per channel its compression word.
constexpr uint64_t kLayerFixedSize = kLayerRecordFixedSize + 4 * 2;

// Alpha, red, green, blue: the channel ids and where each sits in a pixel.
struct Channel {
  int16_t id;
  int shift;
};
// Records and channel data both follow this order, which keeps them paired. write_composite skips
// the alpha entry by starting at index 1, so alpha has to stay first.
constexpr Channel kChannels[4] = {{-1, 24}, {0, 16}, {1, 8}, {2, 0}};

// What a layer is written as.
struct PreparedLayer {
  std::string name;   // as written, at most 255 bytes
  uint32_t name_pad;  // N: length byte, name and zero bytes, a multiple of 4
  int32_t top, left, bottom, right;
  uint32_t width, height;
  // Borrowed from the image, not copied: the images must stay alive and unchanged until save_psd
  // returns.
  const uint32_t* pixels;  // null when the image has no area
  bool visible;
  uint8_t opacity;
};

// Big-endian output through a buffer onto a platform file; the first
// failure sticks.
class Output {
 public:
  explicit Output(platform::fs::Handle handle) : handle_(handle) { buffer_.reserve(kCapacity); }

  // The buffer is drained the moment it fills, so there is room for at least one byte at each pass
  // and the loop advances. After a failure further bytes are dropped.
  void bytes(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0 && ok_) {
      const size_t room = kCapacity - buffer_.size();
      const size_t part = std::min(room, count);
      buffer_.insert(buffer_.end(), p, p + part);
      p += part;
      count -= part;
      if (buffer_.size() == kCapacity) drain();
    }
  }
  // Goes out in blocks of at most 256 bytes, so even a canvas-sized run needs no large buffer.
  void fill(uint8_t value, size_t count) {
    const uint8_t block[256] = {};
    uint8_t filled[256];
    std::memset(filled, value, sizeof filled);
    const uint8_t* source = value == 0 ? block : filled;
    while (count > 0) {
      const size_t part = std::min(count, sizeof filled);
      bytes(source, part);
      count -= part;
    }
  }
  void u8(uint8_t value) { bytes(&value, 1); }
  void u16(uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    bytes(b, 2);
  }
  void u32(uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    bytes(b, 4);
  }
  void i16(int16_t value) { u16(static_cast<uint16_t>(value)); }
  void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
  void text(const char* four) { bytes(four, 4); }

  // Everything out and on the disk.
  bool finish() {
    drain();
    return ok_ && platform::fs::flush(handle_);
  }

 private:
  static constexpr size_t kCapacity = 1 << 16;

  void drain() {
    size_t done = 0;
    while (ok_ && done < buffer_.size()) {
      // A write may take only part of the buffer, so the loop goes on from where it stopped. A
      // count of 0 is treated as a failure too, or the loop could spin forever.
      const int64_t n = platform::fs::write(handle_, buffer_.data() + done, buffer_.size() - done);
      if (n <= 0) {
        ok_ = false;
      } else {
        done += static_cast<size_t>(n);
      }
    }
    buffer_.clear();
  }

  platform::fs::Handle handle_;
  std::vector<uint8_t> buffer_;
  bool ok_ = true;
};

bool fits_int32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// Checks every layer and fills `out`; the layer section's info length S and
// the whole file's size come back in the last two.
PsdResult prepare(uint32_t canvas_width, uint32_t canvas_height,
                  const std::vector<PsdLayer>& layers, std::vector<PreparedLayer>& out,
                  uint64_t& info_length, uint64_t& file_size) {
  // Runs over all the layers before anything else, so a null image is reported as missing_image
  // even when the canvas size is bad as well.
  for (const PsdLayer& layer : layers) {
    if (layer.image == nullptr) return PsdResult::missing_image;
  }
  if (canvas_width == 0 || canvas_height == 0 || canvas_width > psd_max_side ||
      canvas_height > psd_max_side || layers.size() > psd_max_layers) {
    return PsdResult::bad_size;
  }
  // Starts with the 2 bytes of the layer count.
  info_length = 2;
  out.reserve(layers.size());
  for (const PsdLayer& layer : layers) {
    Kovra::MemoryImage& image = *layer.image;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (width < 0 || height < 0 || static_cast<uint32_t>(width) > psd_max_side ||
        static_cast<uint32_t>(height) > psd_max_side) {
      return PsdResult::bad_size;
    }
    // Added in 64 bits, since the sum can leave the int range: x = 2147483647 with a width of 1
    // gives 2147483648, which the record's 32-bit field cannot hold.
    const int64_t right = int64_t{layer.position.x} + width;
    const int64_t bottom = int64_t{layer.position.y} + height;
    if (!fits_int32(right) || !fits_int32(bottom)) return PsdResult::bad_size;
    PreparedLayer p;
    p.name = layer.name.empty() ? std::string("Unnamed") : layer.name.substr(0, kMaxNameLength);
    // Rounds the length byte plus the name up to a multiple of 4: "Unnamed" has 7 bytes, (7 + 4) &
    // ~3 = 8, no padding; 8 bytes give 12, so 3 zero bytes follow.
    p.name_pad = static_cast<uint32_t>((p.name.size() + 4) & ~size_t{3});
    p.top = layer.position.y;
    p.left = layer.position.x;
    p.bottom = static_cast<int32_t>(bottom);
    p.right = static_cast<int32_t>(right);
    p.width = static_cast<uint32_t>(width);
    p.height = static_cast<uint32_t>(height);
    p.pixels = nullptr;
    if (width > 0 && height > 0) {
      p.pixels = image.GetBits();
      if (p.pixels == nullptr) return PsdResult::missing_image;
    }
    p.visible = layer.visible;
    p.opacity = layer.opacity;
    // The four planes hold one byte per pixel each. Every term is even, so the info length comes
    // out even without a padding byte.
    info_length += kLayerFixedSize + p.name_pad + uint64_t{4} * p.width * p.height;
    // Stop adding as soon as the file cannot be written anyway.
    if (info_length > psd_max_file_size) return PsdResult::bad_size;
    out.push_back(std::move(p));
  }
  // The terms stand in file order; the 8 covers the info length field and the empty global mask,
  // the 2 the composite's compression word. A 10 x 10 canvas with one 10 x 10 layer "Unnamed" has
  // an info length of 2 + 114 + 8 + 400 = 524 and a file size of 1000.
  file_size = kHeaderSize + 4 + 4 + kResourcesSize + 4 + (info_length + 8) + 2 +
              uint64_t{4} * canvas_width * canvas_height;
  if (file_size > psd_max_file_size) return PsdResult::bad_size;
  return PsdResult::written;
}

void write_header(Output& out, uint32_t canvas_width, uint32_t canvas_height) {
  out.text("8BPS");
  out.u16(1);
  out.fill(0, 6);
  out.u16(4);  // red, green, blue and alpha
  out.u32(canvas_height);
  out.u32(canvas_width);
  out.u16(8);
  out.u16(3);  // RGB
  out.u32(0);  // no colour mode data
  // One resource: 72 pixels per inch both ways, sizes shown in centimetres.
  out.u32(kResourcesSize);
  out.text("8BIM");
  out.u16(1005);
  out.u16(0);  // empty name, padded to even length
  out.u32(16);
  for (int axis = 0; axis < 2; ++axis) {
    // Fixed point with 16 fraction bits, hence the shift.
    out.u32(72u << 16);
    out.u16(1);
    out.u16(2);
  }
}

void write_layer_record(Output& out, const PreparedLayer& layer) {
  out.i32(layer.top);
  out.i32(layer.left);
  out.i32(layer.bottom);
  out.i32(layer.right);
  out.u16(4);
  // The 2 is the compression word that write_channels puts before each plane.
  const uint32_t channel_length = layer.width * layer.height + 2;
  for (const Channel& channel : kChannels) {
    out.i16(channel.id);
    out.u32(channel_length);
  }
  out.text("8BIM");
  out.text("norm");
  out.u8(layer.opacity);
  out.u8(0);                          // clipping
  out.u8(layer.visible ? 8 : 8 | 2);  // bit 1: hidden
  out.u8(0);
  // Length of what follows in this record: 4 for the mask length, 4 + 40 for the blending ranges,
  // then the padded name.
  out.u32(layer.name_pad + 48);
  out.u32(0);  // no layer mask
  out.u32(40);
  // Ten pairs of two 16-bit words fill the 40 bytes just announced.
  for (int i = 0; i < 10; ++i) {
    out.u16(0);
    out.u16(0xFFFF);
  }
  out.u8(static_cast<uint8_t>(layer.name.size()));
  out.bytes(layer.name.data(), layer.name.size());
  out.fill(0, layer.name_pad - 1 - layer.name.size());
}

// Splits the packed pixels into planes, a row at a time; `row` is passed in so that its memory is
// reused between layers. A layer without area writes just its four compression words, matching a
// channel length of 2.
void write_channels(Output& out, const PreparedLayer& layer, std::vector<uint8_t>& row) {
  row.resize(layer.width);
  for (const Channel& channel : kChannels) {
    out.u16(0);  // raw
    for (uint32_t y = 0; y < layer.height; ++y) {
      const uint32_t* pixel = layer.pixels + size_t{y} * layer.width;
      for (uint32_t x = 0; x < layer.width; ++x) {
        row[x] = static_cast<uint8_t>(pixel[x] >> channel.shift);
      }
      out.bytes(row.data(), row.size());
    }
  }
}

// The composite, one plane at a time and one row at a time, so that no
// canvas-sized buffer is needed: every colour channel blends on its own.
void write_composite(Output& out, uint32_t canvas_width, uint32_t canvas_height,
                     const std::vector<PreparedLayer>& layers) {
  std::vector<uint8_t> row(canvas_width);
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = kChannels[plane + 1].shift;
    for (uint32_t cy = 0; cy < canvas_height; ++cy) {
      // Each row starts white, which shows wherever no visible layer covers the canvas. Layers are
      // then blended in list order, so later ones lie on top.
      std::fill(row.begin(), row.end(), uint8_t{255});
      for (const PreparedLayer& layer : layers) {
        if (!layer.visible || layer.pixels == nullptr) continue;
        const int64_t y = int64_t{cy} - layer.top;
        if (y < 0 || y >= layer.height) continue;
        // Clips the row to the canvas, in layer coordinates. With left = -10, a layer 200 wide and
        // a canvas 100 wide, x runs from 10 to 109 and lands on columns 0 to 99. A layer wholly
        // outside gives an empty range.
        const int64_t first = std::max<int64_t>(0, -int64_t{layer.left});
        const int64_t last = std::min<int64_t>(layer.width, int64_t{canvas_width} - layer.left);
        const uint32_t* pixels = layer.pixels + static_cast<size_t>(y) * layer.width;
        for (int64_t x = first; x < last; ++x) {
          const uint32_t pixel = pixels[x];
          const float a = static_cast<float>(pixel >> 24) / 255.0f;
          const auto source = static_cast<float>((pixel >> shift) & 0xFF);
          uint8_t& old = row[static_cast<size_t>(x + layer.left)];
          // Both shares are rounded separately: source 200 at alpha 128 over white gives 100 + 127
          // = 227. The clamp below keeps the sum within a byte.
          const int blended = static_cast<int>(source * a + 0.5f) +
                              static_cast<int>(static_cast<float>(old) * (1.0f - a) + 0.5f);
          old = static_cast<uint8_t>(std::min(blended, 255));
        }
      }
      out.bytes(row.data(), row.size());
    }
  }
  out.fill(255, size_t{canvas_width} * canvas_height);  // every pixel opaque
}

// A new file beside `path` that no one else has, or invalid_handle.
platform::fs::Handle create_temporary(const std::string& path, std::string& temporary) {
  // Seeded from the clock once and shared by all threads, so calls at the same time try different
  // names.
  static std::atomic<uint64_t> counter{
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  for (int attempt = 0; attempt < 32; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08llx.tmp",
                  static_cast<unsigned long long>(counter.fetch_add(1) & 0xFFFFFFFFu));
    temporary = path + suffix;
    const platform::fs::Handle handle =
        platform::fs::open(temporary, platform::fs::access_write, platform::fs::share_none,
                           platform::fs::Disposition::create_new);
    if (handle != platform::fs::invalid_handle) return handle;
    // An existing file means a name clash, worth another number; if nothing is there, a new name
    // would not help.
    if (!platform::fs::attributes(temporary)) break;  // failed for another reason than a clash
  }
  return platform::fs::invalid_handle;
}

bool is_plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Compared unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not mistaken for
    // control characters where char is signed.
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

PsdResult save_psd(uint32_t canvas_width, uint32_t canvas_height,
                   const std::vector<PsdLayer>& layers, const std::string& path) {
  std::vector<PreparedLayer> prepared;
  uint64_t info_length = 0, file_size = 0;
  const PsdResult checked =
      prepare(canvas_width, canvas_height, layers, prepared, info_length, file_size);
  if (checked != PsdResult::written) return checked;

  std::string temporary;
  const platform::fs::Handle handle = create_temporary(path, temporary);
  if (handle == platform::fs::invalid_handle) return PsdResult::cannot_write;

  Output out(handle);
  write_header(out, canvas_width, canvas_height);
  out.u32(static_cast<uint32_t>(info_length + 8));
  out.u32(static_cast<uint32_t>(info_length));
  // Negative: the composite's alpha is the first alpha channel.
  out.i16(static_cast<int16_t>(-static_cast<int32_t>(prepared.size())));
  for (const PreparedLayer& layer : prepared) write_layer_record(out, layer);
  std::vector<uint8_t> row;
  for (const PreparedLayer& layer : prepared) write_channels(out, layer, row);
  out.u32(0);  // no global layer mask
  out.u16(0);  // raw composite
  write_composite(out, canvas_width, canvas_height, prepared);

  const bool written = out.finish();
  // Closed on its own line, not inside the condition, so the handle is released after a failed
  // write too and before the file is renamed or deleted.
  const bool closed = platform::fs::close(handle);
  // Until this replace succeeds, a file already at `path` has not been written to.
  if (written && closed && platform::fs::replace(temporary, path)) return PsdResult::written;
  platform::fs::delete_file(temporary);
  return PsdResult::cannot_write;
}

// "intro" with "menu" gives "psd_scenes/intro_menu.psd", and without a sub-scene
// "psd_scenes/intro.psd". A name that is not plain gives an empty string, which callers must check
// for.
std::string psd_scene_file_name(const std::string& scene, const std::string& sub_scene) {
  if (!is_plain_name(scene) || (!sub_scene.empty() && !is_plain_name(sub_scene))) return {};
  std::string name = "psd_scenes/" + scene;
  if (!sub_scene.empty()) name += "_" + sub_scene;
  return name + ".psd";
}

}  // namespace halvo::mobrin
