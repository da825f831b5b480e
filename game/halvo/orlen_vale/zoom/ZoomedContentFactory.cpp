/*
 * Turns a content type into the control shown inside a close-up. The constructor fills a table of
 * builders, and create_content picks one and gives it a property holder bound to the current
 * scene. The builders reach the scene's pictures through the factory's game, so the factory must
 * belong to a game before it can create anything.
 */
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"

#include <cstdint>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/controls/Statics.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"
#include "halvo/orlen_vale/zoom/PrintPasswordContent.h"

namespace halvo::orlen_vale {

namespace {

// Gives null without a game; the builders below then still return a control, only without its
// picture.
std::shared_ptr<SceneResourcesObject> factory_scene_resources(const ZoomedContentFactory& factory) {
  const auto* game = factory.game();
  return game ? current_scene_resources(*game) : nullptr;
}

// A static image that keeps the scene's picture alive as long as it shows
// it: the close-up may outlive a reload of the scene's table.
class SharedPictureImage : public mobrin::StaticImage {
 public:
  // The base class gets a bare pointer, so picture_ holds the share that keeps the picture valid.
  // A null picture leaves the control without an image.
  explicit SharedPictureImage(std::shared_ptr<Kovra::MemoryImage> picture)
      : mobrin::StaticImage(std::string()), picture_(std::move(picture)) {
    if (picture_) set_image(picture_.get());
  }

 private:
  std::shared_ptr<Kovra::MemoryImage> picture_;
};
}  // namespace

ZoomedContentFactory::ZoomedContentFactory() {
  register_builder("static_image", build_static_image_content);
  register_builder("static_text", build_static_text_content);
  register_builder("print_password", build_print_password_content);
}

ZoomedContentFactory::~ZoomedContentFactory() = default;

void ZoomedContentFactory::write(io::OStream& stream) const { stream << int32_t{0}; }

// The version must be read even though it is unused, so that the stream stands after it for
// whatever is read next.
void ZoomedContentFactory::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

// Registering a type again replaces its builder, and removing an unknown type does nothing.
void ZoomedContentFactory::register_builder(const std::string& content_type, Builder builder) {
  if (builder)
    builders_[content_type] = std::move(builder);
  else
    builders_.erase(content_type);
}

std::shared_ptr<mobrin::Control> ZoomedContentFactory::create_content(
    const std::string& content_type, const std::string& path) {
  const auto found = builders_.find(content_type);
  // An unknown type is refused before any scene or property is looked at.
  if (found == builders_.end() || !game()) return nullptr;
  const auto scene = current_scene_of(*game());
  if (!scene) return nullptr;
  // The holder lives only for this call, so a builder may read from it but must not keep a
  // reference to it.
  mobrin::MobrinPropertyHolder holder(path, scene->name());
  // A copy: a builder may register others.
  const Builder builder = found->second;
  return builder(holder, *this);
}

std::shared_ptr<ZoomedContentFactory> find_zoomed_content_factory(
    const halvo::mobrin_game::logic::BaseGame& game) {
  // Objects are tried in index order and those of other types are skipped, so with two factories
  // the lower index wins.
  for (size_t i = 0; i < game.object_count(); ++i) {
    if (auto factory = std::dynamic_pointer_cast<ZoomedContentFactory>(game.object_at(i)))
      return factory;
  }
  return nullptr;
}

std::shared_ptr<mobrin::Control> build_static_image_content(mobrin::MobrinPropertyHolder& holder,
                                                            ZoomedContentFactory& factory) {
  // The name is read once, so an open close-up keeps its picture when the property changes.
  const std::string name = holder.get_string("image", "");
  const auto resources = factory_scene_resources(factory);
  // set_image gives the control the picture's size.
  return std::make_shared<SharedPictureImage>(resources ? resources->resource(name) : nullptr);
}

std::shared_ptr<mobrin::Control> build_static_text_content(mobrin::MobrinPropertyHolder& holder,
                                                           ZoomedContentFactory& factory) {
  // Only the path is handed on, because the control makes its own holders that last as long as it
  // does.
  return std::make_shared<ImageWithTextControl>(holder.path(), factory_scene_resources(factory));
}

}  // namespace halvo::orlen_vale
