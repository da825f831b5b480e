#pragma once
// A designers' aid: images placed on a canvas written as a layered Photoshop
// document ("8BPS", version 1, 8-bit RGB with an alpha channel, no
// compression), with a flattened composite of the visible layers over white.
// The scene exports itself this way, one layer per object and shadow.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "halvo/math/Point2.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin {

struct PsdLayer {
  PsdLayer();

  // Written as "Unnamed" when empty; only the first 255 bytes are kept.
  std::string name;
  // 32-bit ARGB pixels, row by row. Required.
  std::shared_ptr<Kovra::MemoryImage> image;
  // Canvas position of the image's top-left pixel.
  math::Point2<int> position;
  // Hidden layers are written but left out of the composite.
  bool visible = true;
  // Written into the layer record only; the composite ignores it.
  uint8_t opacity = 255;
};

enum class PsdResult {
  written,
  missing_image,  // a layer without an image (or an image without pixels)
  bad_size,       // beyond what the format can hold (see save_psd)
  cannot_write,   // the file could not be made, written or put in place
};

// The format's limits: canvas and layer sides, layer count and file size.
inline constexpr uint32_t psd_max_side = 30000;
inline constexpr size_t psd_max_layers = 32767;
inline constexpr uint64_t psd_max_file_size = 0x7FFFFFFF;

// Writes the layers (the first is the bottom one) on a canvas of the given
// size into the file, replacing any existing one through a temporary file in
// the same folder, so a failed write leaves the old file as it was. The
// caller makes the folder. Refused before anything is written: a layer
// without an image; a canvas side of 0 or above psd_max_side; a layer side
// above psd_max_side; a layer whose edges leave the 32-bit range; more than
// psd_max_layers layers; a file above psd_max_file_size.
PsdResult save_psd(uint32_t canvas_width, uint32_t canvas_height,
                   const std::vector<PsdLayer>& layers, const std::string& path);

// Where a scene's export goes: "psd_scenes/" + scene + ".psd", or with
// "_" + sub-scene before the extension when a sub-scene is shown. Empty when
// a name is not a plain file name (empty, ".", "..", a separator, a drive
// colon or a control character), so stored names never lead outside the
// export folder.
std::string psd_scene_file_name(const std::string& scene, const std::string& sub_scene = {});

}  // namespace halvo::mobrin
