// The darkness and ultraviolet renderables under random overlay and ray
// sizes (0 included), positions far outside and pointer paths. Outside the
// cut the working image must stay the source (darkness) or transparent
// (ultraviolet).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"

namespace {

namespace ov = halvo::orlen_vale;

// One instance is handed to both renderables, so a single cursor change in the loop is there for
// both. The overrides are empty because the target only sets the cursor position.
class Pointer : public halvo::mobrin_game::logic::BaseInputHandler {
 public:
  void on_cursor_move() override {}
  void on_select_press() override {}
  void on_select_release() override {}
  void write(halvo::io::OStream&) const override {}
  void read(halvo::io::IStream&) override {}
};

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    // Exhausted input reads as zeros, so every caller can read on without checking how much is
    // left.
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  int32_t word() {
    uint32_t v = 0;
    // The first byte is the most significant: 00 00 01 02 gives 258. If the input ends after FF
    // FF, the missing low bytes are zeros and the result is -65536.
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return static_cast<int32_t>(v);
  }
};

std::shared_ptr<Kovra::MemoryImage> image(int w, int h, uint32_t seed) {
  auto made = std::make_shared<Kovra::MemoryImage>();
  std::vector<uint32_t> words(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = seed * 2654435761u + static_cast<uint32_t>(i) * 40503u;
  made->SetBits(words.data(), w, h);
  return made;
}

// A position: small near the picture, or anywhere in the int range.
int position(Reader& in) {
  // An odd byte takes the next four bytes as a full int; an even one takes a single signed byte,
  // -128 to 127, so 02 F0 gives -16.
  const uint8_t kind = in.byte();
  return (kind & 1) ? in.word() : static_cast<int8_t>(in.byte());
}

// Runs after every update and aborts on the first broken rule. A missing working image passes.
void check_outside(ov::LightRenderable& r, const std::vector<uint32_t>& source, bool dark) {
  const auto& working = r.working_image();
  if (!working) return;
  const int w = working->GetWidth();
  const int h = working->GetHeight();
  const uint32_t* bits = working->GetBits();
  if (bits == nullptr || static_cast<size_t>(w) * static_cast<size_t>(h) != source.size())
    std::abort();
  const ov::LightCutRect cut = r.cut_rect();
  // The cut is half-open: right and bottom may equal the width and height. An empty cut may hold
  // any coordinates, and then every pixel is compared below.
  if (!cut.empty() && (cut.left < 0 || cut.top < 0 || cut.right > w || cut.bottom > h))
    std::abort();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!cut.empty() && x >= cut.left && x < cut.right && y >= cut.top && y < cut.bottom)
        continue;
      const size_t i = static_cast<size_t>(y) * w + x;
      if (bits[i] != (dark ? source[i] : 0u)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const int w = in.byte() % 40;
  const int h = in.byte() % 40;
  const int rw = in.byte() % 40;
  const int rh = in.byte() % 40;
  const uint32_t seed = static_cast<uint32_t>(in.word());
  auto source = image(w, h, seed);
  // Copied before the renderables receive the shared source image, so a write into that image
  // cannot change the expected pixels.
  const std::vector<uint32_t> source_pixels(source->GetBits(),
                                            source->GetBits() + static_cast<size_t>(w) * h);
  // The changed seed gives the ray other pixels than the source at equal indexes.
  auto ray = image(rw, rh, seed ^ 0x9E3779B9u);
  auto pointer = std::make_shared<Pointer>();
  ov::DarknessSceneObjectRenderable dark(source, 0);
  ov::UltraVioletSceneObjectRenderable uv(source, 0);
  for (ov::LightRenderable* r :
       {static_cast<ov::LightRenderable*>(&dark), static_cast<ov::LightRenderable*>(&uv)}) {
    r->set_position({position(in), position(in)});
    r->set_input_handler(pointer);
    r->set_ray_image(ray);
  }
  // Each pass consumes at least the operation byte, so the loop ends with the input.
  while (in.size > 0) {
    switch (in.byte() % 6) {
      case 0:
      case 1:
        pointer->set_cursor_position({position(in), position(in)});
        break;
      case 2:
        dark.set_lantern_on(in.byte() & 1);
        uv.set_lantern_on(in.byte() & 1);
        break;
      case 3:
        uv.set_visible(in.byte() & 1);
        break;
      case 4:
        // Only the darkness moves here; the ultraviolet keeps its starting position.
        dark.set_position({position(in), position(in)});
        break;
      default:
        break;
    }
    dark.update(0.01f);
    uv.update(0.01f);
    check_outside(dark, source_pixels, true);
    check_outside(uv, source_pixels, false);
  }
  return 0;
}
