// a3d-write: writes an .a3d animation described in text, through the
// engine's own writer, so the content generator never spells the format.
//
//   a3d-write OUT.a3d < DESCRIPTION
//
// One command a line ('#' starts a comment line):
//   object TEXTURE                    a new mesh object with its texture
//   vertex X Y Z U V COLOUR           a vertex of the current object (COLOUR
//                                     as ARGB hex: FFFFFFFF)
//   triangle A B C                    three vertex indices
//   position TIME X Y Z               a position key of the current object
//   rotation TIME X Y Z W             a rotation key (a quaternion)
//   scale TIME X Y Z                  a scale key
// Exit status 0 on success, 1 on an error (with a message on stderr), 2 on
// wrong usage.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "halvo/Exception.h"
#include "halvo/Refs.h"
#include "halvo/g/Interpolators.h"
#include "halvo/g/TransformationController.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/stream.h"

namespace {

namespace a3d = halvo::mobrin::a3d;
namespace g = halvo::g;
using Transform = g::TransformationController;

struct Failure {
  std::string message;
};

struct Tracks {
  halvo::Refs<Transform::VectorKeys> position;
  halvo::Refs<Transform::RotationKeys> rotation;
  halvo::Refs<Transform::VectorKeys> scale;
};

template <class Keys, class Value>
void add_key(halvo::Refs<Keys>& keys, const Value& value, float time) {
  if (!keys) keys = halvo::Refs<Keys>(new Keys);
  keys->insert({value, time});
  if (keys->size() == 1) {
    keys->set_first_time(time);
    keys->set_last_time(time);
  }
  keys->set_first_time(std::min(keys->first_time(), time));
  keys->set_last_time(std::max(keys->last_time(), time));
}

void finish(a3d::MeshObject& object, Tracks& tracks) {
  if (tracks.position) object.transform.set_position_keys(tracks.position);
  if (tracks.rotation) object.transform.set_rotation_keys(tracks.rotation);
  if (tracks.scale) object.transform.set_scale_keys(tracks.scale);
  object.transform.compute_range();
  object.discrete_transform.compute_range();
  tracks = Tracks();
}

a3d::Animation parse(std::istream& in) {
  a3d::Animation animation;
  a3d::MeshObject* object = nullptr;
  Tracks tracks;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string command;
    if (!(words >> command) || command[0] == '#') continue;
    const auto bad = [&] {
      return Failure{"line " + std::to_string(number) + ": cannot read \"" + line + "\""};
    };
    if (command == "object") {
      if (object != nullptr) finish(*object, tracks);
      object = &animation.mesh_objects.emplace_back();
      if (!(words >> object->material.texture_name)) throw bad();
      continue;
    }
    if (object == nullptr) throw Failure{"line " + std::to_string(number) + ": no object yet"};
    if (command == "vertex") {
      float x, y, z, u, v;
      std::string colour;
      if (!(words >> x >> y >> z >> u >> v >> colour)) throw bad();
      object->mesh.vertices.push_back(
          {x, y, z, u, v, static_cast<uint32_t>(std::stoul(colour, nullptr, 16))});
    } else if (command == "triangle") {
      int32_t a, b, c;
      if (!(words >> a >> b >> c)) throw bad();
      object->mesh.indices.insert(object->mesh.indices.end(), {a, b, c});
    } else if (command == "position" || command == "scale") {
      float t, x, y, z;
      if (!(words >> t >> x >> y >> z)) throw bad();
      add_key(command == "position" ? tracks.position : tracks.scale, g::Vector3f(x, y, z), t);
    } else if (command == "rotation") {
      float t, x, y, z, w;
      if (!(words >> t >> x >> y >> z >> w)) throw bad();
      add_key(tracks.rotation, g::Quaternionf(x, y, z, w), t);
    } else {
      throw Failure{"line " + std::to_string(number) + ": unknown command \"" + command + "\""};
    }
  }
  if (object != nullptr) finish(*object, tracks);
  return animation;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: a3d-write OUT.a3d < DESCRIPTION\n");
    return 2;
  }
  try {
    const a3d::Animation animation = parse(std::cin);
    std::filebuf file;
    if (file.open(argv[1], std::ios::out | std::ios::binary | std::ios::trunc) == nullptr)
      throw Failure{std::string("cannot write ") + argv[1]};
    {
      halvo::io::OStream out(&file);
      a3d::write_a3d(out, animation);
    }
    if (file.close() == nullptr) throw Failure{std::string("cannot write ") + argv[1]};
  } catch (const Failure& failure) {
    std::fprintf(stderr, "a3d-write: %s\n", failure.message.c_str());
    return 1;
  } catch (const halvo::Exception& failure) {
    std::fprintf(stderr, "a3d-write: %s\n", failure.what());
    return 1;
  }
  return 0;
}
