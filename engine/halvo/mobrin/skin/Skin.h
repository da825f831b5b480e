#pragma once
// The skin: every screen, control and spot is addressed by a skin path
// (slash-separated element names such as "root/gui/button") and asks the
// skin for its layout values, images, fonts, animations and display texts.
// Four sources are joined:
//   - the values file, read once into a flat map of "<path>/@<name>" keys;
//   - the layout properties: every typed value read through the skin becomes
//     a property of the set named by the path, and from then on the property
//     (editable by the designers) wins over the values file;
//   - the resource manager, for images and fonts by resource id;
//   - the texts file, a node tree of wide display texts that can be changed
//     and saved back.
//
// Two skins exist process-wide: the language skin (skin()) over the language
// layout manager, and the common skin (common_skin()) over the common one.
//
// Threads: the resource threads resolve 3D textures through get_image, so
// the values, the texts and the caches are guarded by one lock per skin.
// Files are loaded outside that lock (a texture load holds the texture
// cache's lock and calls back into the skin); two threads asking for the
// same new file at once may both load it, and the first result stored wins.
// The layout managers and the resource manager are not locked by the skin.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"

namespace Kovra {
class Font;
class Image;
class ImageFont;
class MemoryImage;
class ResourceManager;
}  // namespace Kovra

namespace halvo::mobrin {

class AnimationData;
struct ParticleDescription;

namespace a3d {
class Animation;
class AnimationRender;
}  // namespace a3d

namespace xml {
class Document;
}

class Skin {
 public:
  using ImagePtr = std::shared_ptr<Kovra::Image>;
  using AnimationPtr = std::shared_ptr<a3d::Animation>;
  using AnimationDataPtr = std::shared_ptr<AnimationData>;
  // Substitutions of formatted_text, applied in key order.
  using Substitutions = std::map<std::wstring, std::wstring>;

  // The language skin: the resource manager (not owned; may be null, then
  // nothing is looked up by id or loaded by file) parses the manifest
  // skin_resources_file() and its language variant (insert_suffix), then
  // the values and texts files are loaded.
  Skin(Kovra::ResourceManager* resource_manager, const std::string& values_file,
       const std::string& language, const std::string& texts_file);
  // The same without the manifests; common selects the common layout
  // manager instead of the language one.
  Skin(Kovra::ResourceManager* resource_manager, const std::string& values_file,
       const std::string& language, const std::string& texts_file, bool common);
  ~Skin();
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  // ---- Files ----------------------------------------------------------------
  // Reads the values file (when named; a missing or broken file gives no
  // values) and, when named, remembers the texts file and loads it (an empty
  // document when it cannot be read).
  void load(const std::string& values_file, const std::string& texts_file);
  // Writes the texts back to their file; nothing without one.
  void save();

  // ---- Resources by id ------------------------------------------------------
  // Loads the group; with delayed loading nothing is loaded and the result
  // is true. A failure is logged and thrown (std::runtime_error) with the
  // manager's error text.
  bool load_resources(const std::string& group);
  void unload_resources(const std::string& group);
  // The image or font of a resource: loaded on first use with delayed
  // loading, otherwise only when its group is loaded. image and font throw
  // "Image resource not found: <id>" / "Font resource not found: <id>";
  // the find_ forms give null. The resource manager owns them.
  Kovra::MemoryImage* image(const std::string& id);
  Kovra::MemoryImage* find_image(const std::string& id);
  Kovra::Font* font(const std::string& id);
  Kovra::Font* find_font(const std::string& id);

  // ---- Raw values (values file only) ---------------------------------------
  // The value of path + "/@" + name in 8 bits, or the default.
  std::string attribute(const std::string& path, const std::string& name,
                        const std::string& default_text) const;
  // "position", "dimensions", "offset": two integers, else (0, 0).
  math::Point2<int> read_position(const std::string& path) const;
  math::Dimensions2<int> read_dimensions(const std::string& path) const;
  math::Vector2<int> read_offset(const std::string& path) const;
  // "color": three or four integers, else opaque black.
  Kovra::Color read_color(const std::string& path) const;

  // ---- Typed values: the property first, else the values file, which then
  // becomes the property --------------------------------------------------
  math::Point2<int> position(const std::string& path);
  math::Dimensions2<int> dimensions(const std::string& path);
  math::Vector2<int> offset(const std::string& path);
  Kovra::Color color(const std::string& path);
  // True exactly for "true" in any letter case; a missing or empty value
  // takes the default.
  bool bool_value(const std::string& path, const std::string& name, bool default_value);
  // A whole decimal number. Without a default a text that is no number
  // throws "Attempt to read incorrect value of parameter '<name>' on a path
  // '<path>'"; so does a property text that is no number.
  float float_value(const std::string& path, const std::string& name);
  float float_value(const std::string& path, const std::string& name, float default_value);
  // float_value truncated toward zero (held within the int range).
  int int_value(const std::string& path, const std::string& name);
  int int_value(const std::string& path, const std::string& name, int default_value);
  // The text unchanged; a missing or empty value gives the default.
  std::string string_value(const std::string& path, const std::string& name,
                           const std::string& default_text);
  // The data folder followed by the "path" value. The value is stored data:
  // only a plain relative name is used (anything else counts as empty).
  std::string path(const std::string& path);
  // get_image of path().
  ImagePtr path_image(const std::string& path, bool no_cache = false);
  // A new placement holding the animation of data folder + "path" (not
  // cached; a missing texture shows a message); without animation when the
  // value is empty, not a plain relative name, or the file does not load.
  std::shared_ptr<a3d::AnimationRender> path_animation(const std::string& path);
  // The particle description of data folder + "psi" (empty when missing).
  ParticleDescription psi(const std::string& path);
  // font() of the resource id in "id"; null when the id is empty.
  Kovra::Font* path_font(const std::string& path);

  // ---- Existence --------------------------------------------------------------
  // full_path is "<holder path>/@<name>"; without "@" it throws "Invalid path
  // at attempt to check up existence of attribute". True when the skin's
  // layout manager has the property, or the values file has the key (then
  // the property is added).
  bool value_exist(const std::string& full_path);
  bool value_exist(const std::string& path, const std::string& name);
  // string_value into out when value_exist; else false and out unchanged.
  bool try_string_value(const std::string& path, const std::string& name, std::string& out);

  // ---- Files by path, loaded at most once per path unless no_cache ----------
  // The language copy of the file first, then the file itself; a file that
  // loads neither way is remembered as missing (empty).
  ImagePtr get_image(const std::string& file_path, bool no_cache = false);
  AnimationPtr get_a3d_animation(const std::string& file_path, bool no_cache = false);
  // A new image font from the language copy or the file itself; not cached;
  // empty for an empty path or when neither file exists.
  std::shared_ptr<Kovra::ImageFont> get_font(const std::string& file_path);
  // The frames of an image: a grid of the image's cels when it has no file
  // path (never cached), else the cached data of its path, its frame cache
  // file, or its grid.
  AnimationDataPtr animation_data(const Kovra::Image& image, bool no_cache = false);
  // By image path: the cache, the frame cache file, else the image's frames;
  // empty when there is no image either.
  AnimationDataPtr animation_data(const std::string& image_path, bool no_cache = false);
  // By image path with a known sheet: the cache, the frame cache file of a
  // non-empty path, else a grid of columns x rows over the sheet.
  AnimationDataPtr animation_data(const std::string& image_path,
                                  const math::Dimensions2<int>& sheet, int columns, int rows,
                                  bool no_cache = false);

  // ---- Texts --------------------------------------------------------------------
  // The text of the node at path, or of the attribute for "<node>/@<name>";
  // the path itself (widened) when there is none.
  std::wstring text(const std::string& path) const;
  // text() with every key of the substitutions replaced by its value
  // (replace_keys); a missing text gives the path without replacements.
  std::wstring formatted_text(const std::string& path, const Substitutions& substitutions) const;
  // Stores the text at the node or attribute path, making what is missing;
  // a new attribute with an empty text gets its own name as value.
  void set_text(const std::string& path, const std::wstring& text);
  // The text as set_text keeps it at the path: an attribute's text as the
  // 8-bit code page holds it ('?' for a character it has not, one for a
  // surrogate pair), a node's text as it is.
  static std::wstring text_as_stored(const std::string& path, const std::wstring& text);
  void remove_attribute(const std::string& node_path, const std::string& attribute_name);
  bool text_exists(const std::string& path) const;
  bool text_exists(const std::string& path, const std::string& name) const;
  // The part before / after the last "/@" (the whole path / empty when
  // there is none).
  static std::string node_path(const std::string& path);
  static std::string attribute_name(const std::string& path);

 private:
  // The worker of float_value and int_value.
  float float_variator_(const std::string& path, const std::string& name, bool has_default,
                        float default_value);
  // The text of a value whose property, when it exists, holds the text as
  // is: the property's text, else the attribute (or the default when the
  // attribute is empty), which is then added as the property.
  std::string string_property_(const std::string& path, const std::string& name,
                               const std::string& default_text);
  // The stored path-like value ("path", "psi"), or empty when it is not a
  // plain relative name.
  std::string relative_value_(const std::string& path, const std::string& name);
  bool text_exists_locked_(const std::string& path) const;
  std::wstring text_locked_(const std::string& path, bool& found) const;

  bool common_;
  std::string texts_file_;
  std::map<std::string, std::wstring> values_;
  std::unique_ptr<xml::Document> texts_;
  std::string language_;
  Kovra::ResourceManager* resource_manager_;
  std::map<std::string, ImagePtr> image_cache_;
  std::map<std::string, AnimationDataPtr> animation_data_cache_;
  std::map<std::string, AnimationPtr> animation_cache_;
  // Guards values_, texts_, texts_file_ and the three caches. Recursive: a
  // getter may call another while holding it.
  mutable std::recursive_mutex lock_;
};

// ---- The two process-wide skins ---------------------------------------------------
// Calling either before its skin was made throws std::logic_error.
Skin& skin();
Skin& common_skin();
// A new language skin over skin_values_file(), skin_language() and
// skin_texts_file(), replacing an earlier one; it becomes the texture
// cache's loader of 3D textures.
void create_skin(Kovra::ResourceManager* resource_manager);
// A new common skin over the common values file, without texts.
void create_common_skin(Kovra::ResourceManager* resource_manager);
inline void create_second_skin(Kovra::ResourceManager* resource_manager) {
  create_common_skin(resource_manager);
}
// create_... then load_resources of the group.
bool init_skin(Kovra::ResourceManager* resource_manager, const std::string& group);
bool init_common_skin(Kovra::ResourceManager* resource_manager, const std::string& group);
void destroy_skin();
void destroy_common_skin();

// ---- Process-wide settings, read when a skin is made or a path is built ---------
// The language suffix is skin_language() / set_skin_language() of Paths.h.
std::string skin_values_file();
void set_skin_values_file(const std::string& file);
void set_common_skin_values_file(const std::string& file);
std::string skin_texts_file();
void set_skin_texts_file(const std::string& file);
// "properties/resources.xml" until set.
std::string skin_resources_file();
void set_skin_resources_file(const std::string& file);
// "data/" until set; a folder is stored with "/" appended unless it ends
// with "/" or "\" (an empty folder stays empty: the current folder).
std::string data_folder();
void set_data_folder(const std::string& folder);

// The names start-up uses for the same settings.
inline void set_lang_properties_path(const std::string& file) { set_skin_values_file(file); }
inline void set_properties_path(const std::string& file) { set_common_skin_values_file(file); }
inline void set_lang_strings_path(const std::string& file) { set_skin_texts_file(file); }
inline void set_skin_resources_path(const std::string& file) { set_skin_resources_file(file); }
// set_skin_language of Paths.h: one plain name, else refused with false.
bool set_language(std::string_view language);

// 0 x 0 until set.
void set_screen_dimensions(int width, int height);
math::Dimensions2<int> screen_dimensions();

// ---- Helpers ------------------------------------------------------------------------
// "_" and the suffix inserted before the extension of the file name (from
// its last "." after the last "/" or "\"), or appended when it has none:
// "xml/resources.xml" and "en" give "xml/resources_en.xml".
std::string insert_suffix(const std::string& file_name, const std::string& suffix);
// Every occurrence of each key, in key order, replaced by its value; the
// search goes on after the inserted value, so a value holding its key is
// not replaced again. Empty keys are skipped.
std::string replace_keys(const std::string& text, const std::map<std::string, std::string>& keys);
std::wstring replace_keys(const std::wstring& text,
                          const std::map<std::wstring, std::wstring>& keys);

}  // namespace halvo::mobrin
