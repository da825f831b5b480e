#pragma once
// Loading .a3d files: the file is found through the package functions (a
// package entry or a file on disk), read through the package stream, and
// every material gets its textures from the texture cache (TextureCache.h),
// looked up in the folder of the file.
//
// Loads run on the main thread and on the resource threads; each holds the
// texture cache's lock from the look-up of the file to its last texture.
#include <cstdint>
#include <memory>
#include <string>

namespace Kovra {
class Image;
}

namespace halvo::mobrin::a3d {

class Animation;

// A new animation with its textures resolved; missing textures are reported
// by mode (missing_texture in TextureCache.h). Empty when the file does not
// exist or cannot be opened (nothing reported), and when it cannot be read
// whole or holds damaged data (reported on the log channel "animationA3d"):
// never a part of an animation.
std::shared_ptr<Animation> load_a3d_animation(const std::string& path, int32_t mode);

// Material::resolve_textures on the material of every mesh object, in order.
void resolve_textures(Animation& animation, const std::string& folder, int32_t mode);

// Material::replace_texture on the material of every mesh object.
void replace_texture(Animation& animation, const std::string& name,
                     const std::shared_ptr<Kovra::Image>& image);

}  // namespace halvo::mobrin::a3d
