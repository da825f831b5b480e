/*
 * Stores and loads material blocks, and keeps a material's images in step with its texture names.
 * read fills in the names, resolve_textures turns them into images from the cache, and
 * set_texture_index then picks which one is current. A material with one name leaves the image
 * array empty, and the methods branch on that. The uses held on cached textures are tracked apart
 * from the images themselves.
 */
#include "halvo/mobrin/a3d/Material.h"

#include <utility>

#include "halvo/mobrin/a3d/Factories.h"
#include "halvo/stream.h"

namespace halvo::mobrin::a3d {

namespace {
// Whatever uses materials reads and copies them by class name: the factory table
// is linked in with them.
[[gnu::used]] const FactoryEntry* (*const link_factory_table)() = &a3d_factories;
}  // namespace

namespace {
// The first versions with a draw mode, with texture names, and with draw
// modes passed to the display unchecked.
constexpr int32_t draw_mode_from = 1;
constexpr int32_t texture_names_from = 2;
constexpr int32_t any_draw_mode_from = 3;
}  // namespace

Material::~Material() = default;

// The field order must match read. Controllers follow only if the stream is still good.
void Material::write(io::OStream& out) const {
  out << version_written << texture_name << alpha << draw_mode << texture_names;
  if (out.good()) g::ControlledObj::write(out);
}

void Material::read(io::IStream& in) {
  int32_t version = 0;
  in >> version >> texture_name >> alpha;
  // Reset first, so a version 0 block does not keep the draw mode of an earlier read.
  draw_mode = normal;
  if (version >= draw_mode_from) in >> draw_mode;
  // A draw mode of 5 becomes normal in a version 2 block but is kept as 5 in version 3.
  if (version < any_draw_mode_from && draw_mode != normal && draw_mode != additive &&
      draw_mode != multiply)
    draw_mode = normal;
  if (version >= texture_names_from)
    in >> texture_names;
  else
    texture_names.clear();
  if (in.good()) g::ControlledObj::read(in);
}

void Material::set_texture_index(int32_t index) {
  // With no image array the index is stored unchecked and the current texture stays.
  if (textures.empty()) {
    texture_index = index;
    return;
  }
  if (index < 0 || static_cast<size_t>(index) >= textures.size()) return;
  texture_index = index;
  current_texture = textures[static_cast<size_t>(index)];
}

// Takes the cache lock again although the loader already holds it, so the lock has to nest within
// one thread. New uses are collected before the old ones go, so a texture in both sets stays in
// use throughout. `acquired` is declared after the lock and is therefore destroyed first,
// releasing the old uses while the lock is held.
void Material::resolve_textures(const std::string& folder_string, int32_t mode) {
  TextureCache& cache = TextureCache::instance();
  TextureCache::Lock lock;
  TextureUses acquired;
  folder = folder_string;
  if (texture_names.empty()) {
    TextureCache::Acquired texture = cache.acquire_counted(texture_name, folder, mode);
    acquired.add(std::move(texture.key));
    current_texture = std::move(texture.image);
  } else {
    textures.assign(texture_names.size(), nullptr);
    for (size_t i = 0; i < texture_names.size(); ++i) {
      TextureCache::Acquired texture = cache.acquire_counted(texture_names[i], folder, mode);
      acquired.add(std::move(texture.key));
      textures[i] = std::move(texture.image);
    }
    current_texture = textures.front();
  }
  // The earlier uses leave with `acquired`.
  texture_uses_.swap(acquired);
}

void Material::replace_texture(const std::string& name,
                               const std::shared_ptr<Kovra::Image>& image) {
  if (texture_names.empty()) {
    if (texture_name == name) current_texture = image;
    return;
  }
  // Before resolution this creates null entries, so an image can be placed early.
  textures.resize(texture_names.size());
  for (size_t i = 0; i < texture_names.size(); ++i) {
    if (texture_names[i] == name) textures[i] = image;
  }
}

// Images are compared by pointer, not by content.
bool Material::same_fields(const Material& other) const {
  return texture_index == other.texture_index && alpha == other.alpha &&
         draw_mode == other.draw_mode && texture_name == other.texture_name &&
         texture_names == other.texture_names && textures == other.textures &&
         current_texture == other.current_texture && folder == other.folder &&
         texture_matrix == other.texture_matrix;
}

}  // namespace halvo::mobrin::a3d
