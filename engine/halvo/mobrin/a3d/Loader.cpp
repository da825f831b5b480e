#include "halvo/mobrin/a3d/Loader.h"

#include <exception>

#include "framework/pak/PakFile.h"
#include "halvo/Log.h"
#include "halvo/mobrin/PakIFStream.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/TextureCache.h"

namespace halvo::mobrin::a3d {

namespace {

LogChannel& load_warning() {
  static LogChannel& channel = *new LogChannel("animationA3d", log_kind::warning, 0);
  return channel;
}

void report_unreadable(const std::string& path, const char* why) {
  load_warning().line() << "Cannot read the animation file " << path << ": " << why << std::endl;
}

// The folder of the path with a "/" after it; empty for a path without a
// folder.
std::string texture_folder(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos || separator == 0) return {};
  return path.substr(0, separator) + "/";
}

}  // namespace

std::shared_ptr<Animation> load_a3d_animation(const std::string& path, int32_t mode) {
  TextureCache::Lock lock;
  if (!PakFileExists(path)) return nullptr;

  auto animation = std::make_shared<Animation>();
  try {
    // Opening reads the stream header; the body follows it.
    PakIFStream stream(path);
    if (!stream.is_open()) return nullptr;
    animation->read(stream);
    if (!stream.good()) {
      report_unreadable(path, "the file ends early or cannot be read");
      return nullptr;
    }
  } catch (const std::exception& failure) {
    // A stream failure, or data the animation cannot be drawn from.
    report_unreadable(path, failure.what());
    return nullptr;
  }

  resolve_textures(*animation, texture_folder(path), mode);
  return animation;
}

void resolve_textures(Animation& animation, const std::string& folder, int32_t mode) {
  TextureCache::Lock lock;
  for (MeshObject& object : animation.mesh_objects) object.material.resolve_textures(folder, mode);
}

void replace_texture(Animation& animation, const std::string& name,
                     const std::shared_ptr<Kovra::Image>& image) {
  for (MeshObject& object : animation.mesh_objects) object.material.replace_texture(name, image);
}

}  // namespace halvo::mobrin::a3d
