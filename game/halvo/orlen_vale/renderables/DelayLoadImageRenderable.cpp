#include "halvo/orlen_vale/renderables/DelayLoadImageRenderable.h"

#include <algorithm>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Path.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

namespace {

// Windows' ANSI character set.
constexpr int ansi_char_set = 0;
// The widest placeholder made; a longer text is cut at its right edge.
constexpr int widest_placeholder = 4096;

Kovra::SysFont& placeholder_font() {
  static Kovra::SysFont font(Kovra::gFontHost, "Courier New", 12, ansi_char_set, false, false,
                             false);
  // The font outlives the application it was made under when one program
  // runs several in turn; the pages it renders later go to the current one.
  font.app = Kovra::gFontHost;
  return font;
}

}  // namespace

DelayLoadImageRenderable::DelayLoadImageRenderable(std::weak_ptr<SceneResourcesObject> resources,
                                                   int32_t deep_level)
    : ImageRenderable(nullptr, deep_level), resources_(std::move(resources)) {}

DelayLoadImageRenderable::~DelayLoadImageRenderable() = default;

void DelayLoadImageRenderable::on_image_loaded() {}

std::shared_ptr<Kovra::MemoryImage> DelayLoadImageRenderable::placeholder_image(
    const std::string& text) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  auto& font = placeholder_font();
  const std::wstring wide = halvo::to_wide(text);
  const int width = std::min(font.StringWidth(wide), widest_placeholder);
  const int height = font.GetLineSpacing();
  if (width <= 0 || height <= 0) return image;
  image->Create(width, height);
  Kovra::Graphics graphics(image.get());
  graphics.SetColor(Kovra::Color(255, 255, 255));
  graphics.FillRect(0, 0, width, height);
  // Within the application's client area, as any text drawn for the screen.
  const Kovra::Rect client =
      Kovra::gKovraApp != nullptr
          ? Kovra::Rect(0, 0, Kovra::gKovraApp->width, Kovra::gKovraApp->height)
          : Kovra::Rect(0, 0, width, height);
  font.DrawString(&graphics, 0, font.GetAscent(), wide, Kovra::Color(0, 0, 0), client);
  return image;
}

void DelayLoadImageRenderable::update(float) {
  if (image()) return;
  const auto table = resources_.lock();
  if (!table || table->loaded_count() < table->resource_count()) return;
  const std::string id = image_id();
  auto loaded = table->resource(id);
  if (!loaded) {
    std::string path;
    loaded = placeholder_image(table->resource_path(id, path) ? path : id);
  }
  set_image(std::move(loaded));
  on_image_loaded();
}

}  // namespace halvo::orlen_vale
