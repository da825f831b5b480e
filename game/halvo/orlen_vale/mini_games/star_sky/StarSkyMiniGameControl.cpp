/*
 * Draws the star puzzle and turns presses into links between stars. The owner object holds the
 * stars and constellations, and this control keeps the pictures, titles, lines and running fades
 * built from them. build() must run before play, because it reads the colours, fonts and image ids
 * that the later steps use. A press links the active star with the pressed one and moves the
 * highlight. Each update_game() then advances fades and layers, retires hint lines and looks for
 * constellations that have become complete. busy_time_ is shared by these steps and covers the
 * longest animation still running.
 */
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "framework/base/Rect.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarConnectionRenderable.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarImageRenderable.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;
namespace game = halvo::mobrin_game;
using halvo::properties::make_property_value_updater;
using halvo::properties::make_value_updater;
using Point = halvo::math::Point2<int>;
using Dimensions = halvo::math::Dimensions2<int>;

namespace {

// Positions are summed in 64 bits and brought back here, so a sum past the int range lands on the
// nearest limit instead of overflowing.
int clamp_to_int(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// The centre of a star's box with integer halves, in 64 bits.
void center_of(const StarSkyStar& star, int64_t& x, int64_t& y) {
  // An odd size rounds towards the left and top: a box at x 10 with width 5 has its centre at 10 +
  // 2 = 12.
  x = int64_t{star.position().x} + star.dimensions().width / 2;
  y = int64_t{star.position().y} + star.dimensions().height / 2;
}

std::shared_ptr<game::AlphaImageRenderableController> alpha_fade(
    const std::shared_ptr<game::ImageRenderable>& image, float from, float to, float seconds) {
  return std::make_shared<game::AlphaImageRenderableController>(image, from, to, seconds);
}

// The picture leaves its layer once its fade has ended.
void remove_when_done(game::AlphaImageRenderableController& fade,
                      const std::shared_ptr<game::ImageRenderable>& image) {
  // The end action holds the picture weakly, so it does not keep the picture alive itself and does
  // nothing if the picture is already gone when the fade ends.
  const std::weak_ptr<game::ImageRenderable> weak = image;
  fade.set_on_done([weak] {
    if (auto picture = weak.lock()) picture->remove();
  });
}

}  // namespace

// The result is never null, but for text without width, or a font without height, it is an image
// on which Create was not called, so a caller must not count on it having a size.
std::shared_ptr<Kovra::MemoryImage> render_text_image(Kovra::Font& font, const Kovra::Color& color,
                                                      const std::wstring& text) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  const int width = font.StringWidth(text);
  const int height = font.GetHeight();
  if (width <= 0 || height <= 0) return image;
  image->Create(width, height);
  image->ClearPixels();
  Kovra::Graphics graphics(image.get());
  // The y passed is the baseline, not the top of the text. Using the ascent puts the tallest
  // letters at the upper edge of the image.
  font.DrawString(&graphics, 0, font.GetAscent(), text, color, Kovra::Rect(0, 0, width, height));
  return image;
}

// Takes the middle of the box around all the figure's stars, not the average of their centres, so
// a cluster on one side does not pull the point towards it. An index out of range gives (0, 0).
Point constellation_center(const StarSkyMiniGameSceneObject& owner, std::size_t constellation) {
  if (constellation >= owner.constellation_count()) return Point(0, 0);
  const auto& figure = owner.constellation_at(constellation);
  // The limits start inverted so that the first star found replaces all four. If no star is found,
  // the 64-bit sum still works out: (-2147483648 - 2147483647) / 2 + 2147483647 is 0, so the
  // result is (0, 0). In int the subtraction would overflow.
  int64_t min_x = std::numeric_limits<int>::max(), min_y = std::numeric_limits<int>::max();
  int64_t max_x = std::numeric_limits<int>::min(), max_y = std::numeric_limits<int>::min();
  for (std::size_t i = 0; i < figure.star_count(); ++i) {
    const auto star = owner.find_star(figure.star_at(i));
    if (!star) continue;
    min_x = std::min<int64_t>(min_x, star->position().x);
    min_y = std::min<int64_t>(min_y, star->position().y);
    max_x = std::max<int64_t>(max_x, int64_t{star->position().x} + star->dimensions().width);
    max_y = std::max<int64_t>(max_y, int64_t{star->position().y} + star->dimensions().height);
  }
  // Half the span is added to the lower edge. Stars covering x 10 to 30 and 50 to 70 give (70 -
  // 10) / 2 + 10 = 40.
  return Point(clamp_to_int((max_x - min_x) / 2 + min_x), clamp_to_int((max_y - min_y) / 2 + min_y));
}

StarSkyMiniGameControl::StarSkyMiniGameControl(StarSkyMiniGameSceneObject& owner)
    : owner_(&owner) {
  const Dimensions client = game_window_size();
  // path_() and scene_name_() both read owner_, which is why it is set in the initializer list
  // before this call. The window size is passed as the control's initial size.
  layout_holder_ = std::make_shared<mobrin::PropertyControlHolder>(this, path_(), Point(0, 0),
                                                                   client, scene_name_());
}

StarSkyMiniGameControl::~StarSkyMiniGameControl() {
  // No end action may reach a control on its way out.
  controllers_.finish_all();
}

std::string StarSkyMiniGameControl::path_() const { return owner_->config_path(); }

std::string StarSkyMiniGameControl::scene_name_() const { return owner_->manager_id(); }

std::weak_ptr<SceneResourcesObject> StarSkyMiniGameControl::resources_() const {
  return object_scene_resources(*owner_);
}

// Takes the maximum and not the sum, because the animations run side by side. With 0.5 seconds
// left, a request for 2 gives 2, and a request for 0.2 changes nothing.
void StarSkyMiniGameControl::keep_busy_(float seconds) { busy_time_ = std::max(busy_time_, seconds); }

// A grow time of 0 is used for saved links and hint lines, while a link the player has just made
// passes link_grow_time. The caller still has to set the colour and add the line to a layer.
StarSkyMiniGameControl::Line StarSkyMiniGameControl::make_line_(
    const std::shared_ptr<StarSkyStar>& from, const std::shared_ptr<StarSkyStar>& to,
    float grow_time) const {
  return std::make_shared<StarSkyStarConnectionRenderable>(resources_(), connection_dot_image_,
                                                           from, to, grow_time);
}

// The order matters: the dot image, colours and fonts are read first, because build_connections()
// and the titles use them. The layout holder from the constructor supplies the values.
void StarSkyMiniGameControl::build() {
  const std::weak_ptr<SceneResourcesObject> resources = resources_();
  const std::string background = layout_holder_->get_string("background", "");
  layers_.add(std::make_shared<DelayLoadSimpleImageRenderable>(background, resources, 0),
              background_layer);

  for (std::size_t i = 0; i < owner_->star_count(); ++i) {
    const auto star = owner_->star_at(i);
    const auto holder = owner_->star_holder_at(i);
    if (!star || !holder) continue;
    auto picture = StarSkyStarImageRenderable::create(*holder, resources, 0);
    star_renderables_[star->name()] = picture;
    layers_.add(std::move(picture), stars_layer);
  }

  // The field's present value is passed as the default, so a missing property leaves it as it was.
  // The colours below follow the same pattern and also hand over an updater that writes into the
  // field.
  connection_dot_image_ = layout_holder_->get_string("connection_dot_image", connection_dot_image_);
  connected_line_color_ = layout_holder_->get_color("connected_line_color", connected_line_color_,
                                                    make_value_updater(&connected_line_color_));
  not_connected_line_color_ =
      layout_holder_->get_color("not_connected_line_color", not_connected_line_color_,
                                make_value_updater(&not_connected_line_color_));
  line_color_hint_ = layout_holder_->get_color("line_color_hint", line_color_hint_,
                                               make_value_updater(&line_color_hint_));
  active_star_image_id_ = layout_holder_->get_string("active_star_image", "");

  {
    // Same path as the layout but a different property manager: title fonts and colours belong to
    // the language, so a translation can have its own.
    mobrin::MobrinPropertyHolder language(layout_holder_->path(),
                                          mobrin::lang_property_manager_id);
    const OrlenValeScene* scene = owner_->game_scene();
    const std::shared_ptr<game::GameResources> fonts = scene ? game_resources_of(*scene) : nullptr;
    // Yields null without a scene, without its resources or without a font name. A null font
    // switches its kind of title off: show_sky_title() returns at once, and the thumbs get no task
    // title.
    auto font = [&](const char* name) -> std::shared_ptr<Kovra::Font> {
      const std::string font_name = language.get_string(name, "");
      if (!fonts || font_name.empty()) return nullptr;
      return fonts->font(font_name);
    };
    titles_on_sky_font_ = font("titles_on_sky_font");
    titles_on_sky_color_ = language.get_color("titles_on_sky_color", titles_on_sky_color_);
    titles_on_task_font_ = font("titles_on_task_font");
    titles_on_task_color_ = language.get_color("titles_on_task_color", titles_on_task_color_);
  }

  // Has to come after the dot image and line colours above, since the lines are created with them.
  build_connections();

  sky_titles_.clear();
  sky_title_images_.clear();
  thumbs_.clear();
  for (std::size_t c = 0; c < owner_->constellation_count(); ++c) {
    const auto& figure = owner_->constellation_at(c);
    const std::string& name = figure.name();
    const std::string constellation_path = owner_->constellation_path(name);
    ConstellationThumb record;
    if (titles_on_task_font_) {
      // The task title uses the same text key as the title on the sky, so the two show the same
      // name in different fonts.
      mobrin::MobrinPropertyHolder title(constellation_path + "/on_sky_title", scene_name_());
      const std::wstring text = mobrin::skin().text(title.get_string("title_key", ""));
      record.task_title = std::make_shared<game::ImageRenderable>(
          render_text_image(*titles_on_task_font_, titles_on_task_color_, text));
      layers_.add(record.task_title, titles_layer);
    }
    record.thumb = std::make_shared<DelayLoadSimpleImageRenderable>("", resources, 0);
    record.spot = std::make_shared<mobrin::BasicSpot>();
    record.holder = std::make_shared<mobrin::PropertySpotHolder>(
        record.spot.get(), this, constellation_path + "/thumb", scene_name_(), false);
    // The holder and the thumb end up in the same record. The weak reference keeps the updater
    // from holding on to a thumb that update_completed_() has since replaced.
    const std::weak_ptr<DelayLoadSimpleImageRenderable> weak_thumb = record.thumb;
    const std::string image_id = record.holder->get_string(
        "image_id", "",
        make_property_value_updater<const std::string&>([weak_thumb](const std::string& id) {
          if (auto thumb = weak_thumb.lock()) thumb->set_image_id(id);
        }));
    // These copies are taken because the record is moved into the map next, which leaves its own
    // pointers empty.
    auto thumb = record.thumb;
    auto task_title = record.task_title;
    auto holder = record.holder;
    thumbs_[name] = std::move(record);
    // The record must already be in thumbs_ here: on_thumb_moved() looks it up by name and does
    // nothing when it is missing.
    holder->get_point("position", Point(0, 0),
                      make_property_value_updater<const Point&>(
                          [this, name](const Point& point) { on_thumb_moved(point, name); }));
    // In design mode the delayed picture is given an update straight away, so that its real size
    // can be written to the spot. If there is still no picture, the size stays as configured.
    if (is_design_mode()) {
      thumb->update(0.0f);
      if (const auto& picture = thumb->image())
        holder->set_dimensions(Dimensions(picture->GetWidth(), picture->GetHeight()));
    }
    // A figure that is complete from the start gets its final look without fades: an image id
    // "bear" becomes "bear_complete". For the others the task title stays hidden until
    // update_completed_() reveals it.
    if (figure.is_complete()) {
      show_sky_title(name, false);
      thumb->set_image_id(image_id + "_complete");
    } else if (task_title) {
      task_title->set_visible(false);
    }
    layers_.add(thumb, thumbs_layer);
  }
}

// Recreates the lines for links the figures already hold, for example after a saved state was
// read. They are fully grown from the start.
void StarSkyMiniGameControl::build_connections() {
  std::map<std::string, std::shared_ptr<StarSkyStar>> by_name;
  for (std::size_t i = 0; i < owner_->star_count(); ++i) {
    if (auto star = owner_->star_at(i)) by_name[star->name()] = std::move(star);
  }
  auto star_named = [&](const std::string& name) -> std::shared_ptr<StarSkyStar> {
    const auto it = by_name.find(name);
    return it != by_name.end() ? it->second : nullptr;
  };
  // Shared by all figures and filled in both directions, so A-B and B-A give one line, and a pair
  // that two figures have in common is drawn for the first of them.
  std::set<std::pair<std::string, std::string>> drawn;
  for (std::size_t c = 0; c < owner_->constellation_count(); ++c) {
    const auto& figure = owner_->constellation_at(c);
    const bool complete = figure.is_complete();
    for (std::size_t i = 0; i < figure.star_count(); ++i) {
      const std::string& s = figure.star_at(i);
      std::set<std::string> linked;
      if (!figure.links_of(s, linked)) continue;
      for (const std::string& t : linked) {
        if (!drawn.insert({s, t}).second) continue;
        drawn.insert({t, s});
        const auto from = star_named(s);
        const auto to = star_named(t);
        if (!from || !to) continue;
        Line line = make_line_(from, to, 0.0f);
        line->set_color(complete ? connected_line_color_ : not_connected_line_color_);
        // Lines of an unfinished figure are filed under its index, to be recoloured on completion.
        // A complete figure gets no entry here, which keeps update_completed_() from celebrating
        // it again.
        if (!complete) open_connections_[c].push_back(line);
        layers_.add(std::move(line), lines_layer);
      }
    }
  }
}

// Moves the thumb and places the task title centred under its box. It goes through the record, so
// a replacement thumb made on completion follows later moves too.
void StarSkyMiniGameControl::on_thumb_moved(const Point& position, const std::string& name) {
  const auto it = thumbs_.find(name);
  if (it == thumbs_.end() || !it->second.thumb) return;
  ConstellationThumb& record = it->second;
  record.thumb->set_position(position);
  const auto& title = record.task_title;
  if (!title || !title->image()) return;
  const Dimensions box = record.holder->get_dimensions("dimensions", Dimensions(0, 0));
  // A thumb at x 100 with a box 80 wide and a title 50 wide puts the title at 100 + 15 = 115. A
  // title 100 wide starts left of the thumb, at 90.
  title->set_position(
      Point(clamp_to_int(int64_t{position.x} + (int64_t{box.width} - title->image()->GetWidth()) / 2),
            clamp_to_int(int64_t{position.y} + box.height)));
}

// The text key comes from the scene's properties, but the position comes from the language's
// properties under the same path, so a translated title can sit elsewhere. Without a sky font
// nothing is shown.
void StarSkyMiniGameControl::show_sky_title(const std::string& name, bool animate) {
  if (!titles_on_sky_font_) return;
  const std::string path = owner_->constellation_path(name) + "/on_sky_title";
  mobrin::MobrinPropertyHolder keys(path, scene_name_());
  const std::string key = keys.get_string("title_key", "");
  SkyTitle record;
  record.spot = std::make_shared<mobrin::BasicSpot>();
  record.holder = std::make_shared<mobrin::PropertySpotHolder>(
      record.spot.get(), this, path, std::string(mobrin::lang_property_manager_id), false);
  auto title = std::make_shared<game::ImageRenderable>(
      render_text_image(*titles_on_sky_font_, titles_on_sky_color_, mobrin::skin().text(key)));
  if (is_design_mode() && title->image())
    record.holder->set_dimensions(
        Dimensions(title->image()->GetWidth(), title->image()->GetHeight()));
  const std::weak_ptr<game::ImageRenderable> weak = title;
  record.holder->get_point("position", Point(0, 0),
                           make_property_value_updater<const Point&>([weak](const Point& point) {
                             if (auto shown = weak.lock()) shown->set_position(point);
                           }));
  // The record is kept because its holder carries the position updater. The updater refers to the
  // picture weakly.
  sky_titles_.push_back(std::move(record));
  if (animate) {
    // Set to zero before the picture joins its layer, so that it cannot be drawn at full strength
    // ahead of the first step of the fade.
    title->set_alpha(0.0f);
    controllers_.add(alpha_fade(title, 0.0f, 1.0f, complete_fade_time));
  }
  layers_.add(title, titles_layer);
  sky_title_images_.push_back(std::move(title));
}

void StarSkyMiniGameControl::update_game(float seconds) {
  controllers_.update(seconds);
  layers_.update(seconds);
  // The last step may leave this slightly below zero. That is harmless to keep_busy_(), whose
  // maximum then takes the new duration whole.
  if (busy_time_ > 0.0f) busy_time_ -= seconds;
  update_hints();
  update_completed_();
}

// Compares the open lines with the owner's state instead of being told of a completion. Erasing
// the entry afterwards makes the change happen once per figure, and erase() supplies the next
// iterator.
void StarSkyMiniGameControl::update_completed_() {
  for (auto it = open_connections_.begin(); it != open_connections_.end();) {
    const std::size_t c = it->first;
    if (c >= owner_->constellation_count() || !owner_->constellation_at(c).is_complete()) {
      ++it;
      continue;
    }
    for (const Line& line : it->second) line->fade_to(connected_line_color_, complete_fade_time);
    const std::string name = owner_->constellation_at(c).name();
    show_sky_title(name, true);
    const auto found = thumbs_.find(name);
    if (found != thumbs_.end() && found->second.thumb) {
      ConstellationThumb& record = found->second;
      // The old and new thumbs cross-fade over the same time. The old one needs its own pointer,
      // because the record is about to refer to the new one.
      const auto old_thumb = record.thumb;
      auto fade_out = alpha_fade(old_thumb, 1.0f, 0.0f, complete_fade_time);
      remove_when_done(*fade_out, old_thumb);
      controllers_.add(std::move(fade_out));
      const std::string old_id = record.holder ? record.holder->get_string("image_id", "") : "";
      record.thumb =
          std::make_shared<DelayLoadSimpleImageRenderable>(old_id + "_complete", resources_(), 0);
      // Position is copied by hand because the property was applied to the old thumb. Without this
      // the new one would appear at its default place.
      record.thumb->set_position(old_thumb->position());
      record.thumb->set_alpha(0.0f);
      controllers_.add(alpha_fade(record.thumb, 0.0f, 1.0f, complete_fade_time));
      if (record.task_title) {
        record.task_title->set_visible(true);
        record.task_title->set_alpha(0.0f);
        controllers_.add(alpha_fade(record.task_title, 0.0f, 1.0f, complete_fade_time));
      }
      layers_.add(record.thumb, thumbs_layer);
    }
    keep_busy_(complete_fade_time);
    it = open_connections_.erase(it);
  }
}

// Shows a marker at the middle of the figure and fades in lines between neighbours in its star
// list: A, B, C, A gives A-B, B-C and C-A. update_hints() takes them away again.
void StarSkyMiniGameControl::show_hint(std::size_t constellation) {
  if (constellation >= owner_->constellation_count()) return;
  HintGroup group;
  group.marker = std::make_shared<HintRenderable>();
  const OrlenValeScene* scene = owner_->game_scene();
  if (const auto pictures = scene ? game_resources_of(*scene) : nullptr)
    group.marker->set_image(pictures->image(HintRenderable::image_name));
  group.marker->set_position(constellation_center(*owner_, constellation));
  layers_.add(group.marker, hints_layer);
  const auto& figure = owner_->constellation_at(constellation);
  std::set<std::pair<std::string, std::string>> met;
  // Same colour with alpha 0, so the fade changes the opacity and not the hue.
  Kovra::Color hidden = line_color_hint_;
  hidden.alpha = 0;
  // Written as i + 1 < count because the count is unsigned: count - 1 would wrap round for a
  // figure without stars.
  for (std::size_t i = 0; i + 1 < figure.star_count(); ++i) {
    const std::string& a = figure.star_at(i);
    const std::string& b = figure.star_at(i + 1);
    // A star list may pass the same pair twice, in either direction. A, B, A gives one line, not
    // two on top of each other.
    if (met.count({a, b}) != 0 || met.count({b, a}) != 0) continue;
    met.insert({a, b});
    Line line = make_line_(owner_->find_star(a), owner_->find_star(b), 0.0f);
    line->set_color(hidden);
    line->fade_to(line_color_hint_, hint_fade_time);
    layers_.add(line, hints_layer);
    group.lines.push_back(std::move(line));
    keep_busy_(hint_fade_time);
  }
  hint_groups_.push_back(std::move(group));
}

// A line's phase is read from its state, not stored: while fading it is left alone, at rest and
// visible it starts to fade out, at rest with alpha 0 it is removed. A new line begins at alpha 0
// too, so show_hint() must start its fade at once or it would be dropped here.
void StarSkyMiniGameControl::update_hints() {
  for (auto group = hint_groups_.begin(); group != hint_groups_.end();) {
    for (auto line = group->lines.begin(); line != group->lines.end();) {
      if ((*line)->is_fading()) {
        ++line;
        continue;
      }
      if ((*line)->color().alpha == 0) {
        (*line)->remove();
        line = group->lines.erase(line);
        continue;
      }
      Kovra::Color gone = (*line)->color();
      gone.alpha = 0;
      (*line)->fade_to(gone, hint_fade_time);
      keep_busy_(hint_fade_time);
      ++line;
    }
    if (!group->lines.empty()) {
      ++group;
      continue;
    }
    // The marker goes once its group has no lines left, which for a figure of one star is the
    // first update. Its alpha serves as a number of seconds: 0.6 keeps the control busy for at
    // least 0.6 seconds.
    keep_busy_(group->marker->alpha());
    group->marker->fast_remove();
    group = hint_groups_.erase(group);
  }
}

// A star whose box contains the point wins at once, and going from last to first lets the later
// star win where boxes overlap. Otherwise the star with the nearest centre is taken, if it lies
// within pick_distance.
std::shared_ptr<StarSkyStar> StarSkyMiniGameControl::find_star_at(const Point& local) const {
  std::shared_ptr<StarSkyStar> nearest;
  float nearest_distance = std::numeric_limits<float>::infinity();
  for (std::size_t i = owner_->star_count(); i-- > 0;) {
    auto star = owner_->star_at(i);
    if (!star) continue;
    const int64_t left = star->position().x;
    const int64_t top = star->position().y;
    // Right and bottom edges are outside: a star at x 10 with width 5 is hit from 10 to 14. The
    // edges are 64-bit, so the sums cannot overflow.
    if (local.x >= left && local.x < left + star->dimensions().width && local.y >= top &&
        local.y < top + star->dimensions().height)
      return star;
    int64_t cx, cy;
    center_of(*star, cx, cy);
    const auto dx = static_cast<float>(local.x - cx);
    const auto dy = static_cast<float>(local.y - cy);
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance < nearest_distance) {
      nearest_distance = distance;
      nearest = std::move(star);
    }
  }
  // Without stars the distance is still infinite, so the comparison fails and null is returned.
  return nearest_distance <= pick_distance ? nearest : nullptr;
}

mobrin::EventInterest StarSkyMiniGameControl::accepts_event(const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.as_cursor() != nullptr);
}

// An event that already has a handler is left alone. Inside the control, cursor moves and presses
// are reported as handled even when no star is near, while other kinds of event are declined.
mobrin::EventHandled StarSkyMiniGameControl::handle_event(mobrin::events::Event& event) {
  if (event.handler() != nullptr) return mobrin::EventHandled(false);
  const mobrin::CursorEvent* cursor = event.as_cursor();
  if (cursor == nullptr || !contains(cursor->position())) return mobrin::EventHandled(false);
  if (event.kind() == mobrin::EventKind::position) return mobrin::EventHandled(true);
  if (event.kind() != mobrin::EventKind::select_press) return mobrin::EventHandled(false);
  // Star positions are relative to the control, so its origin is subtracted before the search.
  const Point origin = absolute_position();
  press_(Point(clamp_to_int(int64_t{cursor->position().x} - origin.x),
               clamp_to_int(int64_t{cursor->position().y} - origin.y)));
  return mobrin::EventHandled(true);
}

// Links the active star to the pressed one, which then becomes active, so pressing A, B, C in turn
// tries A-B and then B-C. A press away from the stars ends the chain, because select_() then gets
// null.
void StarSkyMiniGameControl::press_(const Point& local) {
  const std::shared_ptr<StarSkyStar> clicked = find_star_at(local);
  if (clicked && active_star_) {
    // The later figure takes a pair two figures share; the other gets it at
    // the next click of the same pair.
    for (std::size_t c = owner_->constellation_count(); c-- > 0;) {
      auto& figure = owner_->constellation_at(c);
      const std::string& a = active_star_->name();
      const std::string& b = clicked->name();
      if (figure.has_link(a, b) || !figure.is_link_allowed(a, b)) continue;
      Line line = make_line_(active_star_, clicked, link_grow_time);
      line->set_color(not_connected_line_color_);
      // Filed under the same figure that receives the link below, so that the line is recoloured
      // with the others if this link completes it.
      open_connections_[c].push_back(line);
      layers_.add(std::move(line), lines_layer);
      figure.add_link(a, b);
      keep_busy_(link_grow_time);
      break;
    }
  }
  // Runs after the loop, which still needs the previous active star and refers to its name.
  // Pressing the active star again leaves its highlight as it is.
  if (clicked != active_star_) select_(clicked);
}

// Fades out the highlight of the previous star and fades in the new one. A null star does only the
// first half. Each star has its own highlight entry, so several can be fading at the same time.
void StarSkyMiniGameControl::select_(const std::shared_ptr<StarSkyStar>& star) {
  if (active_star_) {
    const auto it = highlights_.find(active_star_->name());
    if (it != highlights_.end() && it->second.image) {
      StarHighlight& old = it->second;
      const float alpha = old.image->alpha();
      // The time shrinks with the alpha to keep the speed even: a highlight that has reached only
      // 0.25 takes a quarter of highlight_fade_out_time.
      const float seconds = alpha * highlight_fade_out_time;
      // The running fade is ended first, so that two controllers do not drive the alpha of one
      // picture. The alpha to start from was read before this.
      if (old.fade) old.fade->finish();
      old.fade = alpha_fade(old.image, alpha, 0.0f, seconds);
      remove_when_done(*old.fade, old.image);
      controllers_.add(old.fade);
      keep_busy_(seconds);
    }
  }
  active_star_ = star;
  // The picture is fetched at the first selection, and tried again at later ones while it is still
  // missing. Until then stars can be selected and linked, just without a highlight.
  if (!active_star_image_) {
    if (const auto table = resources_().lock())
      active_star_image_ = table->resource(active_star_image_id_);
  }
  if (!active_star_ || !active_star_image_) return;
  StarHighlight& shown = highlights_[active_star_->name()];
  // A finished fade-out removes the picture from its layer, so a star selected again later needs a
  // new one.
  if (!shown.image || shown.image->is_removed()) {
    shown.image = std::make_shared<game::ImageRenderable>(active_star_image_);
    shown.image->set_alpha(0.0f);
    layers_.add(shown.image, highlights_layer);
  }
  if (!shown.fade || shown.fade->is_finished()) {
    shown.fade = alpha_fade(shown.image, 0.0f, 1.0f, highlight_fade_in_time);
    keep_busy_(highlight_fade_in_time);
  } else {
    // A fade-out still runs: turn back from where it stands.
    shown.fade->finish();
    const float alpha = shown.image->alpha();
    // Only the remaining part is timed: from alpha 0.25 the way back to 1 takes three quarters of
    // highlight_fade_in_time.
    const float seconds = (1.0f - alpha) * highlight_fade_in_time;
    shown.fade = alpha_fade(shown.image, alpha, 1.0f, seconds);
    keep_busy_(seconds);
  }
  const Point position = active_star_->position();
  const Dimensions box = active_star_->dimensions();
  // Centres the highlight on the star: a star at x 100 and 20 wide with a highlight 50 wide gives
  // 100 + 10 - 25 = 85.
  shown.image->set_position(
      Point(clamp_to_int(int64_t{position.x} + box.width / 2 - active_star_image_->GetWidth() / 2),
            clamp_to_int(int64_t{position.y} + box.height / 2 - active_star_image_->GetHeight() / 2)));
  controllers_.add(shown.fade);
}

void StarSkyMiniGameControl::on_draw(Kovra::Graphics& graphics) { layers_.draw(graphics); }

std::shared_ptr<StarSkyStarImageRenderable> StarSkyMiniGameControl::star_renderable(
    const std::string& name) const {
  const auto it = star_renderables_.find(name);
  return it != star_renderables_.end() ? it->second : nullptr;
}

// Once a figure has been completed during play, this is the replacement thumb, not the one that is
// fading out.
std::shared_ptr<DelayLoadSimpleImageRenderable> StarSkyMiniGameControl::thumb(
    const std::string& constellation) const {
  const auto it = thumbs_.find(constellation);
  return it != thumbs_.end() ? it->second.thumb : nullptr;
}

// Null for an unknown name, and also for a known one when no task title font is set.
std::shared_ptr<game::ImageRenderable> StarSkyMiniGameControl::task_title(
    const std::string& constellation) const {
  const auto it = thumbs_.find(constellation);
  return it != thumbs_.end() ? it->second.task_title : nullptr;
}

// Null until the star has first been selected with a highlight picture available. Afterwards the
// entry stays, so the image returned may already have been removed from its layer.
std::shared_ptr<game::ImageRenderable> StarSkyMiniGameControl::highlight(
    const std::string& star) const {
  const auto it = highlights_.find(star);
  return it != highlights_.end() ? it->second.image : nullptr;
}

// Returns a copy of the list across all hint groups, so the caller can go through it while
// update_hints() changes the groups. The lines themselves are shared.
std::vector<StarSkyMiniGameControl::Line> StarSkyMiniGameControl::hint_lines() const {
  std::vector<Line> lines;
  for (const HintGroup& group : hint_groups_)
    lines.insert(lines.end(), group.lines.begin(), group.lines.end());
  return lines;
}

}  // namespace halvo::orlen_vale
