/*
 * Draws what a slot place shows: the entry's picture, or a red box with text while there is none,
 * plus a counter. A factory picks the class from the entry's type, and the panel then sets the
 * rectangle that each draw reads back. Pictures are looked up inside draw and kept, so a missing
 * one is tried again on the next draw. The scene and global pictures share one draw and differ
 * only in the lookup_image it calls; the by-type picture has its own draw and takes its numbers
 * from the task's record.
 */
#include "halvo/orlen_vale/inventory/InventorySlotRenderable.h"

#include <string>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Rect.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/ImageFont.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Path.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* counter_layout = "root/gui/inventory_multi_slot";
constexpr const char* by_type_layout = "root/gui/necessary_objects_by_type";
constexpr const char* by_type_counter_text = "root/tasks/by_type/@counter";

// Windows' ANSI character set.
constexpr int ansi_char_set = 0;

// The slot is a reference to the caller's static pointer, so the font made on the first call is
// stored there and later calls find it again.
Kovra::SysFont& make_placeholder_font(Kovra::SysFont*& slot) {
  if (!slot)
    slot =
        new Kovra::SysFont(Kovra::gFontHost, "Courier New", 12, ansi_char_set, false, false, false);
  // The font outlives the application it was made under when one program
  // runs several in turn; its pages go to the current one.
  slot->app = Kovra::gFontHost;
  return *slot;
}

// One font for the item pictures and one for the by-type pictures, made on
// first use and kept for the program's life.
Kovra::SysFont& item_placeholder_font() {
  static Kovra::SysFont* font = nullptr;
  return make_placeholder_font(font);
}
Kovra::SysFont& by_type_placeholder_font() {
  static Kovra::SysFont* font = nullptr;
  return make_placeholder_font(font);
}

// The rectangle filled in red with the text centred on it in black.
void draw_placeholder(Kovra::Graphics& g, const Kovra::Rect& r, Kovra::SysFont& font,
                      const std::string& text) {
  // The fill needs its own colour, so the caller's is kept and put back at the end.
  const Kovra::Color previous = g.GetColor();
  g.SetColor(Kovra::Color(255, 0, 0));
  g.FillRect(r);
  const std::wstring wide = halvo::to_wide(text);
  // Text wider than the box gives a negative half-difference and sticks out equally on both sides.
  // DrawString takes a baseline, hence the ascent: in a box at y 100 of height 80, a font of
  // height 16 and ascent 12 is drawn at 100 + 32 + 12 = 144.
  const int x = r.x + (r.width - font.StringWidth(wide)) / 2;
  const int y = r.y + (r.height - font.GetHeight()) / 2 + font.GetAscent();
  // The clip is the whole application area, not the box, so a long name stays readable beyond the
  // box's edges. Without an application the box itself is the clip.
  const Kovra::Rect client =
      Kovra::gKovraApp != nullptr
          ? Kovra::Rect(0, 0, Kovra::gKovraApp->width, Kovra::gKovraApp->height)
          : r;
  font.DrawString(&g, x, y, wide, Kovra::Color(0, 0, 0), client);
  g.SetColor(previous);
}

// The size starts as the image's own and the offset as zero; after the fit they give the drawn
// size and its shift from the rectangle's corner.
void draw_fitted(Kovra::Graphics& g, Kovra::MemoryImage& image, const Kovra::Rect& r) {
  math::Dimensions2<int> size(image.GetWidth(), image.GetHeight());
  math::Vector2<int> offset;
  mobrin::fit_centered(math::Dimensions2<int>(r.width, r.height), size, offset);
  mobrin::draw_image_stretched(&image, &g, r.x + offset.x, r.y + offset.y, size.width, size.height);
}

// Gives null when the entry has no game, the game has no current scene resources, or the name is
// unknown there; the draw methods answer each of these with the placeholder.
std::shared_ptr<Kovra::MemoryImage> scene_resource(const InventorySlotGameObject& entry,
                                                   const std::string& name) {
  const auto* game = entry.game();
  const auto resources = game ? current_scene_resources(*game) : nullptr;
  return resources ? resources->resource(name) : nullptr;
}

}  // namespace

InventorySlotRenderable::~InventorySlotRenderable() = default;

void InventorySlotRenderable::draw(Kovra::Graphics& /*g*/) {}

InventorySlotItemRenderable::InventorySlotItemRenderable(
    const std::shared_ptr<InventorySlotGameObject>& entry)
    : entry_(entry),
      counter_holder_(std::make_unique<mobrin::MobrinPropertyHolder>(
          counter_layout, mobrin::lang_property_manager_id)) {
  // The holder is this picture's, so its updaters never outlive it.
  const auto fetch_font = [this](const std::string& font_name) {
    // The entry is held weakly, so a font change that arrives after it has gone leaves the current
    // font alone.
    const auto live = entry_.lock();
    if (!live) return;
    const auto resources = game_resources_of(*live);
    font_ = resources ? resources->font(font_name) : nullptr;
  };
  // The same function handles the first value, returned here, and later changes, passed to the
  // updater. If no font is found, font_ stays null and draw leaves the counter out.
  fetch_font(counter_holder_->get_string(
      "font", std::string(),
      properties::make_property_value_updater<const std::string&>(fetch_font)));
  counter_color_ = counter_holder_->get_color(
      "color", Kovra::Color(0, 0, 0),
      properties::make_property_value_updater<const Kovra::Color&>(
          [this](const Kovra::Color& color) { counter_color_ = color; }));
}

InventorySlotItemRenderable::~InventorySlotItemRenderable() = default;

std::shared_ptr<InventorySlotGameObject> InventorySlotItemRenderable::shown_entry() const {
  return entry_.lock();
}

std::string InventorySlotItemRenderable::image_name(const InventorySlotGameObject& entry) {
  // The holder is local, so the value is read once and not followed. For an entry "key" in state
  // "open" the key ends in "/states/open", and without an "image" there the name is
  // "inventory/key".
  mobrin::MobrinPropertyHolder state(
      scene_object_key(entry.scene_name(), entry.sub_scene(), entry.name()) + "/states/" +
          entry.state(),
      entry.scene_name());
  return state.get_string("image", "inventory/" + entry.name());
}

std::shared_ptr<Kovra::MemoryImage> InventorySlotItemRenderable::lookup_image() {
  const auto entry = entry_.lock();
  if (!entry) return nullptr;
  return scene_resource(*entry, image_name(*entry));
}

std::shared_ptr<Kovra::MemoryImage> GlobalInventorySlotItemRenderable::lookup_image() {
  // The image name is built as for a scene item; only the place it is looked up in differs. That
  // place does not depend on the current scene.
  const auto entry = shown_entry();
  if (!entry) return nullptr;
  const auto resources = game_resources_of(*entry);
  return resources ? resources->image(image_name(*entry)) : nullptr;
}

int InventorySlotItemRenderable::stack_count(const InventorySlotGameObject& entry) {
  // The inventory is remembered weakly and searched for again once the remembered one has gone, so
  // the picture neither keeps it alive nor searches on each draw.
  auto inventory = inventory_.lock();
  if (!inventory && entry.game()) {
    inventory = find_inventory_game_object(*entry.game());
    inventory_ = inventory;
  }
  if (!inventory) return 0;
  for (size_t i = 0; i < inventory->slot_count(); ++i) {
    const auto top = inventory->slot_top_item(i);
    // The match is by slot key, not by identity, so the count is found even when another entry of
    // the same stack is now on top.
    if (top && top->slot_key() == entry.slot_key())
      return static_cast<int>(inventory->slot_size(i));
  }
  return 0;
}

void InventorySlotItemRenderable::draw(Kovra::Graphics& g) {
  const auto entry = entry_.lock();
  if (!entry) return;
  // A lookup happens on the first draw, after a state change, and on each draw while the image is
  // missing. The state is stored before the lookup, which reads it from the entry itself.
  if (!image_ || entry->state() != shown_state_) {
    shown_state_ = entry->state();
    image_ = lookup_image();
  }
  const Kovra::Rect r(position().x, position().y, dimensions().width, dimensions().height);
  if (!image_)
    draw_placeholder(g, r, item_placeholder_font(), entry->name());
  else
    draw_fitted(g, *image_, r);

  // The counter is optional: the picture is already drawn, and without a font nothing more is
  // done.
  if (!font_) return;
  const int count = stack_count(*entry);
  // A count of 0, when no inventory or matching slot is found, is treated like a single item: no
  // number.
  if (count <= 1) return;
  const std::wstring text = std::to_wstring(count);
  const Kovra::Color previous_color = g.GetColor();
  Kovra::Font* previous_font = g.GetFont();
  g.SetFont(font_.get());
  g.SetColor(counter_color_);
  // Right-aligned, with the baseline raised by the part of the font below it: for a bottom edge at
  // 180, height 16 and ascent 12 the baseline is 176, so the text's lowest row stays inside the
  // place.
  g.DrawString(text, r.x + r.width - font_->StringWidth(text),
               r.y + r.height + font_->GetAscent() - font_->GetHeight());
  g.SetFont(previous_font);
  g.SetColor(previous_color);
}

// Unlike the item picture, this one owns a share of its entry, so the entry lives at least as long
// as the picture.
InventorySlotItemsByTypeRenderable::InventorySlotItemsByTypeRenderable(
    std::shared_ptr<InventorySlotGameObject> entry)
    : entry_(std::move(entry)) {}

InventorySlotItemsByTypeRenderable::~InventorySlotItemsByTypeRenderable() = default;

void InventorySlotItemsByTypeRenderable::draw(Kovra::Graphics& g) {
  if (!entry_) return;
  const std::string image_id = "inventory/" + entry_->name();
  if (!image_) image_ = scene_resource(*entry_, image_id);
  const Kovra::Rect r(position().x, position().y, dimensions().width, dimensions().height);
  if (!image_)
    draw_placeholder(g, r, by_type_placeholder_font(), image_id);
  else
    draw_fitted(g, *image_, r);

  // The counter is set up on the first draw and its layout read just once, so later changes to the
  // font or colours do not reach an existing picture.
  if (!counter_) {
    counter_ = std::make_shared<mobrin::TextSpot>();
    counter_->set_horizontal_alignment(1);
    counter_->set_vertical_alignment(1);
    mobrin::MobrinPropertyHolder layout(by_type_layout, mobrin::lang_property_manager_id);
    const std::string font_name = layout.get_string("font", std::string());
    const Kovra::Color color = layout.get_color("color", Kovra::Color(0, 0, 0));
    // The current value serves as the default, so the strip stays white when the layout names no
    // colour.
    back_color_ = layout.get_color("back_color", back_color_);
    const auto resources = game_resources_of(*entry_);
    counter_font_ = resources ? resources->font(font_name) : nullptr;
    counter_->set_font(counter_font_.get());
    counter_->set_color(color);
  }
  // Placed anew on each draw because the panel may have moved the place. The strip is one font
  // height tall and ends at the place's bottom edge.
  if (Kovra::Font* font = counter_->font()) {
    const int height = font->GetHeight();
    counter_->set_dimensions(math::Dimensions2<int>(r.width, height));
    counter_->set_position(math::Point2<int>(r.x, r.y + r.height - height));
  }
  const auto* by_type = dynamic_cast<const InventoryItemsByTypeGameObject*>(entry_.get());
  const auto record = by_type ? by_type->record() : nullptr;
  // The text is rebuilt only when the remaining count differs from the last one shown. That starts
  // at -1, which no count equals, so a task with 0 remaining still gets its text; the comparison
  // is in 64 bits so that -1 cannot wrap to a large unsigned value.
  if (record && static_cast<int64_t>(record->remaining()) != shown_remaining_) {
    shown_remaining_ = static_cast<int32_t>(record->remaining());
    const uint32_t needed = record->needed();
    // The subtraction is unsigned, so the remaining count is capped at the needed one: 5 needed
    // and 2 remaining give 3 found, while 7 remaining give 0 instead of wrapping.
    const uint32_t found = needed - std::min(needed, record->remaining());
    counter_->set_text(mobrin::skin().formatted_text(
        by_type_counter_text,
        {{L"%current%", std::to_wstring(found)}, {L"%total%", std::to_wstring(needed)}}));
  }
  // The strip is filled before the text is drawn, and over the picture, so the counts stay legible
  // on it.
  const Kovra::Color previous = g.GetColor();
  g.SetColor(back_color_);
  g.FillRect(counter_->position().x, counter_->position().y, counter_->dimensions().width,
             counter_->dimensions().height);
  counter_->draw(g);
  g.SetColor(previous);
}

std::shared_ptr<InventorySlotRenderable> make_inventory_slot_renderable(
    const std::shared_ptr<InventorySlotGameObject>& entry) {
  if (!entry) return nullptr;
  // The special classes are tested first; an entry that is neither gets the scene-item picture.
  if (std::dynamic_pointer_cast<GlobalInventoryItemGameObject>(entry))
    return std::make_shared<GlobalInventorySlotItemRenderable>(entry);
  if (std::dynamic_pointer_cast<InventoryItemsByTypeGameObject>(entry))
    return std::make_shared<InventorySlotItemsByTypeRenderable>(entry);
  return std::make_shared<InventorySlotItemRenderable>(entry);
}

}  // namespace halvo::orlen_vale
