#pragma once
// The material of a mesh object: its texture (one name, or a sequence of
// names), opacity, draw mode and texture matrix. Its controllers drive the
// alpha, the texture index and the texture matrix.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "halvo/g/ControlledObj.h"
#include "halvo/mobrin/a3d/Matrix.h"
#include "halvo/mobrin/a3d/TextureCache.h"

namespace Kovra {
class Image;
}

namespace halvo::mobrin::a3d {

class Material : public g::ControlledObj {
 public:
  // The version the material block is written with.
  static constexpr int32_t version_written = 3;
  // The display's draw modes; a block of a version below 3 may hold only
  // these.
  enum DrawMode : int32_t { normal = 0, additive = 1, multiply = 2 };

  Material() = default;
  // The fields and deep copies of the controllers; the copy takes uses of
  // its own of the cached textures the original holds.
  Material(const Material& other) = default;
  Material& operator=(const Material&) = delete;
  // Releases the texture-cache uses this material acquired, and only those.
  ~Material() override;

  // The material block: version 3, texture name, alpha, draw mode, texture
  // names, then the controller list.
  void write(io::OStream& out) const override;
  // A block of any version: draw mode from version 1 (0 before, and a value
  // outside the display's modes becomes 0 below version 3), texture names
  // from version 2.
  void read(io::IStream& in) override;

  void set_alpha(float value) { alpha = value; }
  // Stores the index; once textures are resolved the texture at the index
  // becomes current. An index outside the resolved textures is ignored, so a
  // controller can never select past the end.
  void set_texture_index(int32_t index);
  void set_texture_matrix(const Matrix4& matrix) { texture_matrix = matrix; }

  // Stores the folder and acquires the textures from the texture cache
  // (TextureCache.h): with no texture names the single texture becomes
  // current; otherwise one texture per name, in order, and the first becomes
  // current (the texture index is left as it is). Uses acquired by an
  // earlier resolution are released afterwards.
  void resolve_textures(const std::string& folder_string, int32_t mode);
  // Puts the image in place of the textures of the name (compared whole,
  // extension included): with no texture names the current texture when the
  // single name matches; otherwise every matching entry of the texture array
  // (resized to the names first), the current texture left alone.
  void replace_texture(const std::string& name, const std::shared_ptr<Kovra::Image>& image);
  // The cache keys this material holds a use of.
  const std::vector<std::string>& acquired_textures() const { return texture_uses_.keys(); }

  // Fields equal, controllers not compared.
  bool same_fields(const Material& other) const;

  int32_t texture_index = 0;
  float alpha = 1.0f;
  int32_t draw_mode = normal;
  // The single texture's file name; texture_names, when not empty, takes
  // its place as a sequence.
  std::string texture_name;
  std::vector<std::string> texture_names;
  // One image per texture name and the image drawn, filled when the
  // textures are resolved; empty until then.
  std::vector<std::shared_ptr<Kovra::Image>> textures;
  std::shared_ptr<Kovra::Image> current_texture;
  // The folder the textures were resolved from.
  std::string folder;
  // Applied to (u, v, 1, 1) of every vertex.
  Matrix4 texture_matrix;

 private:
  TextureUses texture_uses_;
};

}  // namespace halvo::mobrin::a3d
