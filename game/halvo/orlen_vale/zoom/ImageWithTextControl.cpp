/*
 * Draws one picture with a text over it, all set up by the constructor. The picture is looked up
 * once and gives the control its size. The text's key, font and colour arrive through updaters
 * that write into the text spot and mark the control dirty, so drawing only uses what they stored.
 */
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"

#include "framework/base/Color.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

// Without resources the level name is empty, and the control is still built.
std::string owner_scene_name(const std::shared_ptr<SceneResourcesObject>& resources) {
  return resources ? resources->owner_scene_name() : std::string();
}

}  // namespace

ImageWithTextControl::ImageWithTextControl(
    const std::string& path, const std::shared_ptr<SceneResourcesObject>& scene_resources)
    : scene_resources_(scene_resources),
      text_holder_(&text_, this, path + "/text", owner_scene_name(scene_resources), false),
      text_style_(path + "/text", mobrin::lang_property_manager_id) {
  const std::string scene_name = owner_scene_name(scene_resources);
  {
    // This holder ends with the block, so a later edit of the picture's name does not reach the
    // control.
    mobrin::MobrinPropertyHolder holder(path, scene_name);
    const std::string name = holder.get_string("image", "");
    if (scene_resources) image_ = scene_resources->resource(name);
    // Without a picture no size is set here, and on_draw shows the text alone.
    if (image_) set_dimensions({image_->GetWidth(), image_->GetHeight()});
  }
  text_holder_.get_string(
      "text_key", "",
      properties::make_property_value_updater<const std::string&>([this](const std::string& key) {
        text_.set_text(mobrin::skin().text(key));
        mark_dirty();
      }));
  text_style_.get_string(
      "font", "",
      properties::make_property_value_updater<const std::string&>([this](const std::string& name) {
        // The resources are locked anew for each font change, because the control holds them only
        // weakly. Once they are gone the spot is given a null font.
        const auto resources = scene_resources_.lock();
        const auto game_resources = resources ? scene_object_game_resources(resources) : nullptr;
        font_ = game_resources ? game_resources->font(name) : nullptr;
        // The spot gets a bare pointer, so font_ has to go on owning the font as long as the spot
        // may draw with it.
        text_.set_font(font_.get());
        mark_dirty();
      }));
  text_style_.get_color("color", Kovra::Color(0, 0, 0, 255),
                        properties::make_property_value_updater<const Kovra::Color&>(
                            [this](const Kovra::Color& color) {
                              text_.set_color(color);
                              mark_dirty();
                            }));
  text_.set_horizontal_alignment(1);
  text_.set_vertical_alignment(1);
}

ImageWithTextControl::~ImageWithTextControl() = default;

void ImageWithTextControl::on_draw(Kovra::Graphics& graphics) {
  if (image_) graphics.DrawImage(image_.get(), 0, 0);
  text_.draw(graphics);
}

}  // namespace halvo::orlen_vale
