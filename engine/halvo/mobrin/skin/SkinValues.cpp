// The skin's values: the values file, the typed getters (the layout property
// first, else the values file, which then becomes the property) and the
// existence checks.
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

#include "framework/xml/XMLParser.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/Profile.h"
#include "halvo/StdErrors.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/a3d/AnimationRender.h"
#include "halvo/mobrin/a3d/Loader.h"
#include "halvo/mobrin/a3d/TextureCache.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The channel is never deleted, so the reference stays valid even while static objects are being
// destroyed at exit.
LogChannel& skin_warnings() {
  static LogChannel& channel = *new LogChannel("skin", log_kind::warning, 0);
  return channel;
}

// The property of the holder's set (its bases included), or null; an
// unbound holder has none. A value lives in one of the two application
// managers: one that the other manager holds is pulled over first, so the
// first read already gives what every later read gives.
const properties::Property* find_property(const MobrinPropertyHolder& holder,
                                          const std::string& name, bool common) {
  const properties::Properties* set = holder.properties();
  if (set == nullptr) return nullptr;
  move_property_to_manager(set->name(), name, common);
  return set->find(name);
}

// Two integers separated by one character each; anything else is (0, 0).
template <class Pair>
Pair parse_pair(const std::string& text) {
  Pair value{0, 0};
  // On failure the whole pair is reset, so a number that was read before the bad part does not
  // survive.
  if (!properties::conversion::parse(text, value)) value = Pair{0, 0};
  return value;
}

// Three to five integers; fewer give opaque black, a fifth is ignored.
Kovra::Color parse_color(const std::string& text) {
  Kovra::Color value;
  if (!properties::conversion::parse_passed_color(text, value)) value = Kovra::Color::OpaqueBlack;
  return value;
}

// A whole decimal number, optionally signed; "inf", "nan", numbers beyond
// the float range and any text around the number are refused.
bool parse_float(const std::string& text, float& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // std::from_chars takes a leading minus but no plus, so the plus is skipped by hand. The check
  // behind it refuses "+-5", which would otherwise be read as -5.
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') return false;
  }
  if (begin == end) return false;
  float parsed = 0.0f;
  const auto [stop, error] = std::from_chars(begin, end, parsed, std::chars_format::general);
  // All the text must be used up, so "12px" fails although 12 was read. from_chars itself accepts
  // "inf" and "nan", hence the test for a finite number. The caller's value is written only on
  // success.
  if (error != std::errc() || stop != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// Truncated toward zero, held within the int range.
int truncate_to_int(float value) {
  // A double holds both int limits exactly, a float does not hold INT_MAX. The limits are tested
  // before the cast because casting a number outside the int range is undefined: 3e9 gives
  // INT_MAX, -2.7 gives -2.
  const double whole = std::trunc(static_cast<double>(value));
  if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (whole <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(whole);
}

std::string lowered(std::string text) {
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
  // be, so each goes through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

[[noreturn]] void report_cast_error(const std::string& path, const std::string& name) {
  const std::string text =
      "Attempt to read incorrect value of parameter '" + name + "' on a path '" + path + "'";
  throw_runtime_error(HALVO_SOURCE_LOCATION, text.c_str());
}

}  // namespace

// ---- The values file -------------------------------------------------------------------

void Skin::load(const std::string& values_file, const std::string& texts_file) {
  // The values are gathered in a local map without the lock, so other threads can go on reading
  // the skin while the files are parsed. A throw from either file leaves the present values and
  // texts as they were.
  std::map<std::string, std::wstring> read;
  if (!values_file.empty()) {
    Kovra::XMLParser parser;
    Kovra::XMLElement element;
    if (parser.OpenFile(values_file)) {
      while (parser.NextElement(&element)) {
        if (element.kind == Kovra::XMLElement::KIND_START_TAG && !element.attributes.empty()) {
          // The key has the same form that attribute() builds: a tag "button" under "skin" with
          // the attribute "color" is stored as "skin/button/@color". Element text is stored under
          // the element's path alone. A key met again replaces the earlier value.
          const std::string prefix =
              to_narrow(element.path) + "/" + to_narrow(element.value) + "/@";
          for (const auto& [name, value] : element.attributes)
            read[prefix + to_narrow(name)] = value;
        } else if (element.kind == Kovra::XMLElement::KIND_TEXT) {
          read[to_narrow(element.path)] = element.value;
        }
      }
    }
  }
  // The texts are read outside the lock too; only the swap is guarded.
  std::unique_ptr<xml::Document> texts;
  if (!texts_file.empty()) {
    texts = std::make_unique<xml::Document>();
    texts->load(texts_file);
  }
  Lock guard(lock_);
  // New values are merged in: keys from earlier loads remain unless this file has them too. The
  // texts document, in contrast, is replaced as a whole. A typed getter still prefers a property
  // that already exists over a value loaded here.
  for (auto& [key, value] : read) values_[key] = std::move(value);
  if (texts) {
    texts_file_ = texts_file;
    texts_ = std::move(texts);
  }
}

// Looks only in the values file's map, not at the properties, so the read_ methods built on it
// give the file's value even where a property says otherwise.
std::string Skin::attribute(const std::string& path, const std::string& name,
                            const std::string& default_text) const {
  Lock guard(lock_);
  const auto found = values_.find(path + "/@" + name);
  return found == values_.end() ? default_text : to_narrow(found->second);
}

math::Point2<int> Skin::read_position(const std::string& path) const {
  return parse_pair<math::Point2<int>>(attribute(path, "position", ""));
}

math::Dimensions2<int> Skin::read_dimensions(const std::string& path) const {
  return parse_pair<math::Dimensions2<int>>(attribute(path, "dimensions", ""));
}

math::Vector2<int> Skin::read_offset(const std::string& path) const {
  return parse_pair<math::Vector2<int>>(attribute(path, "offset", ""));
}

Kovra::Color Skin::read_color(const std::string& path) const {
  return parse_color(attribute(path, "color", ""));
}

// ---- Typed values ----------------------------------------------------------------------

math::Point2<int> Skin::position(const std::string& path) {
  // Held from the lookup to the creation of the property, so two threads cannot both find it
  // missing. The mutex is recursive because attribute() locks it again further down.
  Lock guard(lock_);
  MobrinPropertyHolder holder(path, common_);
  const math::Point2<int> zero(0, 0);
  if (find_property(holder, "position", common_) != nullptr)
    return holder.get_point("position", zero);
  const math::Point2<int> value = read_position(path);
  // Called for its effect, not its result: the value read from the file is handed over as the
  // default and becomes the property, which later calls then find first. The other typed getters
  // end the same way.
  holder.get_point("position", value);
  return value;
}

math::Dimensions2<int> Skin::dimensions(const std::string& path) {
  Lock guard(lock_);
  MobrinPropertyHolder holder(path, common_);
  const math::Dimensions2<int> zero(0, 0);
  if (find_property(holder, "dimensions", common_) != nullptr)
    return holder.get_dimensions("dimensions", zero);
  const math::Dimensions2<int> value = read_dimensions(path);
  holder.get_dimensions("dimensions", value);
  return value;
}

math::Vector2<int> Skin::offset(const std::string& path) {
  Lock guard(lock_);
  MobrinPropertyHolder holder(path, common_);
  const math::Vector2<int> zero(0, 0);
  if (find_property(holder, "offset", common_) != nullptr) return holder.get_vector("offset", zero);
  const math::Vector2<int> value = read_offset(path);
  holder.get_vector("offset", value);
  return value;
}

Kovra::Color Skin::color(const std::string& path) {
  Lock guard(lock_);
  MobrinPropertyHolder holder(path, common_);
  if (find_property(holder, "color", common_) != nullptr)
    return holder.get_color("color", Kovra::Color::OpaqueBlack);
  const Kovra::Color value = read_color(path);
  holder.get_color("color", value);
  return value;
}

bool Skin::bool_value(const std::string& path, const std::string& name, bool default_value) {
  Lock guard(lock_);
  MobrinPropertyHolder holder(path, common_);
  std::string text;
  if (const properties::Property* property = find_property(holder, name, common_)) {
    text = property->value();
  } else {
    text = attribute(path, name, "");
    // An attribute that is absent and one that is present but empty both take the default.
    if (text.empty()) text = default_value ? "true" : "false";
    holder.get_string(name, text);
  }
  // Only "true", in any letter case, counts as true; "1" and "yes" are false. The property keeps
  // the text as it was written.
  return lowered(text) == "true";
}

// Shared by the float and int getters. Without a default, a missing or unreadable value throws;
// with one, the default is returned and also becomes the property.
float Skin::float_variator_(const std::string& path, const std::string& name, bool has_default,
                            float default_value) {
  ProfileScope scope("Skin::float_variator_()");
  Lock guard(lock_);
  MobrinPropertyHolder holder(path, common_);
  float value = 0.0f;
  if (const properties::Property* property = find_property(holder, name, common_)) {
    // The default covers only the values file. A property whose text is no number throws even when
    // the caller gave a default.
    if (!parse_float(property->value(), value)) report_cast_error(path, name);
    return value;
  }
  if (!parse_float(attribute(path, name, ""), value)) {
    // Throws before the property is made, so a failed read leaves nothing behind for the next one
    // to find.
    if (!has_default) report_cast_error(path, name);
    value = default_value;
  }
  holder.get_float(name, value);
  return value;
}

float Skin::float_value(const std::string& path, const std::string& name) {
  return float_variator_(path, name, false, 0.0f);
}

float Skin::float_value(const std::string& path, const std::string& name, float default_value) {
  return float_variator_(path, name, true, default_value);
}

// The number is read as a float and then truncated, so "12.9" gives 12.
int Skin::int_value(const std::string& path, const std::string& name) {
  return truncate_to_int(float_variator_(path, name, false, 0.0f));
}

int Skin::int_value(const std::string& path, const std::string& name, int default_value) {
  // The default passes through float as well, which is exact for whole numbers up to 16777216 in
  // size. INT_MAX becomes 2147483648.0 on the way and is held back to INT_MAX by
  // truncate_to_int().
  return truncate_to_int(float_variator_(path, name, true, static_cast<float>(default_value)));
}

// The default replaces only an empty text from the values file; an existing property is returned
// as it is, even when empty. Since the default becomes the property, the first caller's default is
// also what later callers get.
std::string Skin::string_property_(const std::string& path, const std::string& name,
                                   const std::string& default_text) {
  Lock guard(lock_);
  MobrinPropertyHolder holder(path, common_);
  if (const properties::Property* property = find_property(holder, name, common_))
    return property->value();
  std::string text = attribute(path, name, "");
  if (text.empty()) text = default_text;
  holder.get_string(name, text);
  return text;
}

std::string Skin::string_value(const std::string& path, const std::string& name,
                               const std::string& default_text) {
  return string_property_(path, name, default_text);
}

std::string Skin::relative_value_(const std::string& path, const std::string& name) {
  std::string text = string_property_(path, name, "");
  // The value comes from a file: it may only name something inside the
  // data folder.
  if (!text.empty() && !is_plain_relative_path(text, true)) {
    skin_warnings().line() << "Skin value " << path << "/@" << name
                           << " is not a plain relative path and is ignored: " << text << std::endl;
    // Only the returned copy is emptied. The property keeps the refused text, so the check and its
    // warning come again with each read.
    text.clear();
  }
  return text;
}

std::string Skin::path(const std::string& path) {
  // A missing or refused value leaves the data folder alone as the result.
  return data_folder() + relative_value_(path, "path");
}

Skin::ImagePtr Skin::path_image(const std::string& path, bool no_cache) {
  // The parameter hides the method of the same name, hence this->.
  return get_image(this->path(path), no_cache);
}

// The result is never null: without a usable path or a loaded animation, the render is returned
// with no animation set.
std::shared_ptr<a3d::AnimationRender> Skin::path_animation(const std::string& path) {
  auto render = std::make_shared<a3d::AnimationRender>();
  // Taken from relative_value_() and not from path(), whose result would no longer show that the
  // value was empty once the data folder stands before it.
  const std::string text = relative_value_(path, "path");
  if (!text.empty()) {
    // Loaded outside the skin's lock, like every file.
    if (AnimationPtr animation =
            a3d::load_a3d_animation(data_folder() + text, a3d::missing_texture::report_message_box))
      render->set_animation(std::move(animation));
  }
  return render;
}

ParticleDescription Skin::psi(const std::string& path) {
  return load_particle_description(data_folder() + relative_value_(path, "psi"));
}

Kovra::Font* Skin::path_font(const std::string& path) {
  const std::string id = string_property_(path, "id", "");
  if (id.empty()) return nullptr;
  return font(id);
}

// ---- Existence ----------------------------------------------------------------------------

bool Skin::value_exist(const std::string& full_path) {
  ProfileScope scope("Skin::value_exist()");
  // The last "@" counts: "skin/button/@color" is split into the holder path "skin/button" and the
  // name "color". A path without one throws.
  const size_t at = full_path.rfind('@');
  if (at == std::string::npos)
    throw_runtime_error(HALVO_SOURCE_LOCATION,
                        "Invalid path at attempt to check up existence of attribute");
  // The character before "@" (normally "/") belongs to neither part.
  const std::string holder_path = full_path.substr(0, at == 0 ? 0 : at - 1);
  const std::string name = full_path.substr(at + 1);
  Lock guard(lock_);
  // Must come before the lookup, since a property held by the other manager would otherwise not be
  // seen below.
  move_property_to_manager(holder_path, name, common_);
  if (MobrinPropertyManager* manager = property_manager(common_)) {
    if (const properties::Properties* set = manager->find_properties(holder_path))
      if (set->find(name) != nullptr) return true;
  }
  if (values_.count(full_path) == 0) return false;
  // The check has an effect: a value known only from the file becomes a property here, as it would
  // on a first read. The holder is made only after the value is known to exist.
  MobrinPropertyHolder holder(holder_path, common_);
  holder.get_string(name, attribute(holder_path, name, ""));
  return true;
}

bool Skin::value_exist(const std::string& path, const std::string& name) {
  return value_exist(path + "/@" + name);
}

bool Skin::try_string_value(const std::string& path, const std::string& name, std::string& out) {
  // Held over both calls, so the value cannot change between the check and the read; both lock the
  // recursive mutex again. When the value does not exist, out keeps what it had.
  Lock guard(lock_);
  if (!value_exist(path, name)) return false;
  out = string_value(path, name, "");
  return true;
}

}  // namespace halvo::mobrin
