#pragma once
// What the .a3d tests share: hand-made bytes of every block by the published
// layouts, the writer's and reader's entry points over memory buffers, an
// animation with a part of every kind, and the seed corpus of the fuzz
// target fuzz/fuzz_a3d.cpp, which these tests write and keep in step:
// a3d_seeds() below gives the files of fuzz/corpus/fuzz_a3d, each a selector
// byte (bit 1: exceptions masked off; bit 2: a buffer that cannot seek) and
// a stream. They are animations written by the system's writer, with and
// without a header, and hand-made damaged streams (huge and -2 counts, wrong
// tags, unknown and wrong-class factory names, shared tags, NaN key times,
// bad indices). The corpus is rewritten by
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_a3d_test --gtest_filter='A3dFuzzSeeds.*'
// (with HALVO_FUZZ_A3D_CORPUS=<tree>/fuzz/corpus/fuzz_a3d in the environment
// when the build does not name the folder).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "halvo/Exception.h"
#include "halvo/Refs.h"
#include "halvo/Registry.h"
#include "halvo/g/Interpolators.h"
#include "halvo/g/TransformationController.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Factories.h"
#include "halvo/mobrin/a3d/TextureControllers.h"
#include "halvo/stream.h"

namespace a3d_test {

namespace a3d = halvo::mobrin::a3d;
namespace g = halvo::g;
using halvo::io::IStream;
using halvo::io::OStream;

// ---- hand-made bytes --------------------------------------------------------------------

// Little-endian bytes of a stream, spelled out field by field.
class Bytes {
 public:
  Bytes& i32(int32_t value) { return put(&value, 4); }
  Bytes& u32(uint32_t value) { return put(&value, 4); }
  Bytes& u16(uint16_t value) { return put(&value, 2); }
  Bytes& u8(uint8_t value) { return put(&value, 1); }
  Bytes& f32(float value) { return put(&value, 4); }
  // int32 length, then the characters.
  Bytes& text(const std::string& value) {
    i32(static_cast<int32_t>(value.size()));
    bytes_ += value;
    return *this;
  }
  Bytes& raw(const std::string& value) {
    bytes_ += value;
    return *this;
  }
  Bytes& add(const Bytes& other) { return raw(other.bytes_); }
  // A reference to an object met for the first time, in a stream without
  // size prefixes: its tag, then the factory named in full (0, length, name).
  Bytes& new_object(int32_t tag, const std::string& factory) {
    return i32(tag).i32(0).text(factory);
  }
  // The same with a factory named before, by its 1-based number.
  Bytes& object_of_known_factory(int32_t tag, int32_t factory_id) {
    return i32(tag).i32(factory_id);
  }
  // A null counted reference: no object, no count block.
  Bytes& null_counted() { return i32(0).i32(0); }

  const std::string& str() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  Bytes& put(const void* value, size_t size) {
    bytes_.append(static_cast<const char*>(value), size);
    return *this;
  }
  std::string bytes_;
};

// The object stream header: the 17 magic bytes and the flags word (0: no
// size prefixes, 2: a size before every object body).
inline std::string header(int32_t flags = 0) {
  return Bytes().raw("halvo::io::Stream").i32(flags).str();
}

// The factory names of the .a3d files.
namespace names {
inline const std::string alpha =
    "class halvo::g::MethodLinearController<class halvo::mobrin::a3d::Material,float,{public: void "
    "__thiscall halvo::mobrin::a3d::Material::set_alpha(float),0}>";
inline const std::string morph_time =
    "class halvo::g::MethodLinearController<class halvo::mobrin::a3d::MeshMorph,float,{public: "
    "void __thiscall halvo::mobrin::a3d::MeshMorph::set_morph_time(float),0}>";
inline const std::string material = "class halvo::mobrin::a3d::Material";
inline const std::string mesh_morph = "class halvo::mobrin::a3d::MeshMorph";
inline const std::string float_keys =
    "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<float> >";
inline const std::string texture_sequence = "class halvo::mobrin::a3d::TextureSequence";
inline const std::string texture_animation_controller =
    "class halvo::mobrin::a3d::TextureAnimationController";
}  // namespace names

// Record pieces, by the published layouts (not by the writer).
namespace wire {

struct ControllerFields {
  bool enabled = true;
  bool finished = false;
  int32_t mode = 1;
  float start = 0.0f;
  float end = std::numeric_limits<float>::infinity();
  float offset = 0.0f;
  float speed = 1.0f;
};

// The controller record as written (tag 0xFF02), target null.
inline Bytes controller(const ControllerFields& f = {}) {
  return Bytes()
      .u16(0xFF02)
      .u8(f.enabled)
      .u8(f.finished)
      .i32(0)
      .i32(f.mode)
      .f32(f.start)
      .f32(f.end)
      .f32(f.offset)
      .f32(f.speed);
}

// A float controller's body without an interpolator: the controller record
// given, the version byte, a null counted reference, the default value.
inline Bytes float_controller(const Bytes& record, float default_value) {
  return Bytes().add(record).u8(0).null_counted().f32(default_value);
}

inline Bytes vertex(float x, float y, float z, float u, float v, uint32_t colour) {
  return Bytes().i32(0).f32(x).f32(y).f32(z).f32(u).f32(v).u32(colour);
}

inline Bytes identity_pivot() {
  Bytes pivot;
  for (int i = 0; i < 16; ++i) pivot.f32(i % 5 == 0 ? 1.0f : 0.0f);
  return pivot;
}

// Defaults (position, rotation x y z w, scale) and the pivot.
inline Bytes placement(float x = 0, float y = 0, float z = 0) {
  return Bytes().f32(x).f32(y).f32(z).f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).f32(1).add(
      identity_pivot());
}

// The record of a controller without keys once read: its range is that of
// no keys (start 100000, end 0).
inline Bytes keyless_controller() {
  return controller({true, false, 1, 100000.0f, 0.0f, 0.0f, 1.0f});
}

// A transformation controller without keys, as written (tag -254).
inline Bytes transform(float x = 0, float y = 0, float z = 0) {
  return Bytes()
      .add(keyless_controller())
      .i32(-254)
      .null_counted()
      .null_counted()
      .null_counted()
      .add(placement(x, y, z));
}

// A discrete transformation controller without keys.
inline Bytes discrete_transform(float x = 0, float y = 0, float z = 0) {
  return Bytes()
      .add(keyless_controller())
      .i32(0)
      .null_counted()
      .null_counted()
      .null_counted()
      .add(placement(x, y, z));
}

// A key track: tag (or none when tag is 0), range, keys (value, time).
inline Bytes key_track(int32_t tag, float first, float last,
                       const std::vector<std::pair<int32_t, float>>& keys) {
  Bytes track;
  if (tag != 0) track.i32(tag);
  track.f32(first).f32(last).i32(static_cast<int32_t>(keys.size()));
  for (const auto& [value, time] : keys) track.i32(value).f32(time);
  return track;
}

// A material block of version 3 with the controller references given.
inline Bytes material(const std::string& texture, float alpha, int32_t draw_mode,
                      const std::vector<std::string>& texture_names, int32_t controller_count = 0,
                      const Bytes& controllers = Bytes()) {
  Bytes block;
  block.i32(3).text(texture).f32(alpha).i32(draw_mode).i32(
      static_cast<int32_t>(texture_names.size()));
  for (const std::string& name : texture_names) block.text(name);
  return block.i32(controller_count).add(controllers);
}

// A static-mesh block.
inline Bytes static_mesh(const std::vector<int32_t>& indices, const std::vector<Bytes>& vertices) {
  Bytes block;
  block.i32(0).i32(static_cast<int32_t>(indices.size()));
  for (const int32_t index : indices) block.i32(index);
  block.i32(static_cast<int32_t>(vertices.size()));
  for (const Bytes& v : vertices) block.add(v);
  return block;
}

// A morph block of version 1 with the given targets, track and indices.
inline Bytes morph(const std::vector<std::vector<Bytes>>& targets, const Bytes& track,
                   const std::vector<int32_t>& indices, int32_t controller_count = 0,
                   const Bytes& controllers = Bytes()) {
  Bytes block;
  block.i32(1).i32(static_cast<int32_t>(targets.size()));
  for (const auto& target : targets) {
    block.i32(static_cast<int32_t>(target.size()));
    for (const Bytes& v : target) block.add(v);
  }
  block.add(track).i32(static_cast<int32_t>(indices.size()));
  for (const int32_t index : indices) block.i32(index);
  return block.i32(controller_count).add(controllers);
}

// The morph block a new morph writes.
inline Bytes empty_morph() {
  return morph({}, key_track(-255, 3.4028235e38f, 1.1754944e-38f, {}), {});
}

// A mesh-object block of version 1 with the parts given.
inline Bytes mesh_object(const Bytes& mesh, const Bytes& morph_block, const Bytes& material_block,
                         bool discrete = false) {
  return Bytes()
      .i32(1)
      .add(mesh)
      .add(morph_block)
      .add(material_block)
      .add(transform())
      .add(discrete_transform())
      .u8(discrete);
}

// One triangle over three vertices, nothing else animated.
inline Bytes triangle_object() {
  return mesh_object(
      static_mesh({0, 1, 2}, {vertex(0, 0, 0, 0, 0, 0xFFFFFFFF), vertex(1, 0, 0, 1, 0, 0xFF00FF00),
                              vertex(0, 1, 0, 0, 1, 0xFF0000FF)}),
      empty_morph(), material("t.png", 1.0f, 0, {}));
}

// An Animation body of version 1.
inline Bytes body(const std::vector<Bytes>& objects,
                  const std::vector<std::pair<std::string, Bytes>>& nodes = {}) {
  Bytes b;
  b.i32(1).i32(static_cast<int32_t>(objects.size()));
  for (const Bytes& object : objects) b.add(object);
  b.i32(static_cast<int32_t>(nodes.size()));
  for (const auto& [name, node] : nodes) b.text(name).add(node);
  return b;
}

}  // namespace wire

// ---- buffers ---------------------------------------------------------------------------

// A memory buffer that cannot tell or set positions, as a pipe.
class SequentialBuf : public std::streambuf {
 public:
  explicit SequentialBuf(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 private:
  std::string data_;
};

// ---- reading and writing ------------------------------------------------------------------

// The animation as the system writes it: header (flags 2, sizes before
// bodies) through a seekable buffer; headerless through a legacy registry,
// without size prefixes.
inline std::string write_animation(const a3d::Animation& animation, bool with_header = true) {
  std::stringbuf buffer(std::ios_base::out);
  if (with_header) {
    OStream out(&buffer);
    a3d::write_a3d(out, animation);
  } else {
    halvo::io::Registry1 legacy;
    OStream out(&buffer, &legacy);
    out.set_flags(0);
    animation.write(out);
  }
  return buffer.str();
}

struct Read {
  std::shared_ptr<a3d::Animation> animation;  // null when the read failed
  bool raised = false;                        // a halvo::Exception ended it
  std::string message;
};

// Reads an .a3d stream (header optional) the way the selector says.
inline Read read_animation(const std::string& bytes, bool exceptions = true,
                           bool sequential = false) {
  Read result;
  std::unique_ptr<std::streambuf> buffer;
  if (sequential)
    buffer = std::make_unique<SequentialBuf>(bytes);
  else
    buffer = std::make_unique<std::stringbuf>(bytes, std::ios_base::in);
  IStream in(buffer.get());
  in.set_exceptions(exceptions ? 13 : 0);
  try {
    result.animation = a3d::read_a3d(in);
  } catch (const halvo::Exception& failure) {
    result.raised = true;
    result.message = failure.what();
  }
  return result;
}

// Drives every material and morph at a few times: the controllers read must
// be applicable to whatever list they were found in.
inline void drive(a3d::Animation& animation) {
  for (const float t : {0.0f, 0.5f, 3.0f, -1.0f, 1e30f}) {
    for (a3d::MeshObject& object : animation.mesh_objects) {
      object.transform.apply(t);
      if (object.has_discrete_transform) object.discrete_transform.apply(t);
      object.material.set_time(t);
      object.morph.set_time(t);
    }
  }
}

// What the fuzz target checks of one input (selector byte, stream): an
// animation that reads writes back, reads again and writes again the same
// bytes; its copy writes them too; and its materials and morphs can be
// driven. Read: the stream read as an animation; sound: every check held.
struct SeedCheck {
  bool read = false;
  bool sound = true;
};

inline SeedCheck check_seed(const std::string& input) {
  SeedCheck check;
  if (input.empty()) return check;
  const auto selector = static_cast<uint8_t>(input[0]);
  const Read first = read_animation(input.substr(1), (selector & 1) == 0, (selector & 2) != 0);
  if (!first.animation) return check;
  check.read = true;
  const std::string written = write_animation(*first.animation);
  const Read again = read_animation(written);
  check.sound = again.animation && write_animation(*again.animation) == written;
  {
    a3d::Animation copy(*first.animation);
    check.sound = check.sound && write_animation(copy) == written;
    drive(copy);
  }
  drive(*first.animation);
  return check;
}

// ---- seeds ----------------------------------------------------------------------------

template <class Keys>
halvo::Refs<Keys> keys_of(std::initializer_list<typename Keys::Key> keys) {
  halvo::Refs<Keys> track(new Keys);
  for (const auto& key : keys) track->insert(key);
  track->set_first_time(keys.begin()->time);
  track->set_last_time((keys.end() - 1)->time);
  return track;
}

// An animation as reading would leave it, with a part of every kind: two mesh objects (one with a
// discrete transform and a morph), keyed transforms, materials with every
// controller class (an alpha controller shared by both materials, a texture
// animation shared by two controllers), and two named nodes.
inline std::shared_ptr<a3d::Animation> sample_animation() {
  using g::Quaternionf;
  using g::Vector3f;
  auto animation = std::make_shared<a3d::Animation>();
  a3d::MeshObject& first = animation->mesh_objects.emplace_back();
  a3d::MeshObject& second = animation->mesh_objects.emplace_back();

  first.mesh.vertices = {{0, 0, 0, 0, 0, 0xFFFFFFFF},
                         {1, 0, 0, 1, 0, 0xFF00FF00},
                         {0, 1, 0, 0, 1, 0xFF0000FF},
                         {1, 1, 0.5f, 1, 1, 0x80FFFFFF}};
  first.mesh.indices = {0, 1, 2, 2, 1, 3};
  first.transform.set_position_keys(keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
      {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(10, 5, 0), 2.0f}}));
  first.transform.set_rotation_keys(keys_of<g::LinearInterpolator<g::LinearKey<Quaternionf>>>(
      {{Quaternionf(0, 0, 0, 1), 0.0f}, {Quaternionf(0, 0, 0.70710677f, 0.70710677f), 1.0f}}));
  first.transform.set_default_scale(Vector3f(2, 2, 2));
  first.material.texture_name = "wood.png";
  first.material.alpha = 0.75f;
  first.material.draw_mode = a3d::Material::additive;

  auto alpha = new a3d::AlphaController;
  alpha->set_interpolator(
      keys_of<g::LinearInterpolator<g::LinearKey<float>>>({{0.0f, 0.0f}, {1.0f, 1.5f}}));
  alpha->set_default_value(1.0f);
  alpha->set_mode(g::Controller::ping_pong);
  alpha->compute_range();
  const halvo::Refs<g::Controller> shared_alpha(alpha);
  first.material.add_controller(shared_alpha);

  auto sequence = std::make_shared<a3d::TextureSequence>();
  sequence->set_frame_count(4);
  sequence->set_frame_duration(0.25f);
  auto flipbook = new a3d::TextureAnimationController;
  flipbook->set_animation(sequence);
  flipbook->set_start_time(sequence->animation_start_time());
  flipbook->set_end_time(sequence->animation_end_time());
  first.material.add_controller(halvo::Refs<g::Controller>(flipbook));
  auto scroll = new a3d::TextureTransformationController;
  scroll->keys(a3d::TextureChannel::offset_u).insert({0.5f, 1.0f});
  scroll->set_default_value(a3d::TextureChannel::scale_v, 2.0f);
  scroll->compute_range();
  first.material.add_controller(halvo::Refs<g::Controller>(scroll));

  second.mesh.vertices = first.mesh.vertices;
  second.mesh.indices = {3, 2, 1};
  second.has_discrete_transform = true;
  second.discrete_transform.set_default_position(Vector3f(1, 2, 3));
  second.discrete_transform.set_scale_keys(
      keys_of<g::DiscreteInterpolator<g::DiscreteKey<Vector3f>>>(
          {{Vector3f(1, 1, 1), 0.0f}, {Vector3f(3, 3, 3), 1.0f}}));
  second.material.texture_names = {"a.png", "b.png", "c.png"};
  second.material.draw_mode = a3d::Material::multiply;
  second.material.add_controller(shared_alpha);
  auto switcher = std::make_shared<a3d::TextureSwitcher>();
  switcher->set_texture_names({"a.png", "b.png", "c.png"});
  switcher->set_texture_count(3);
  switcher->add_key(0.0f, 0);
  switcher->add_key(1.0f, 2);
  for (int i = 0; i < 2; ++i) {
    auto uses_switcher = new a3d::TextureAnimationController;
    uses_switcher->set_animation(switcher);
    uses_switcher->set_start_time(switcher->animation_start_time());
    uses_switcher->set_end_time(switcher->animation_end_time());
    second.material.add_controller(halvo::Refs<g::Controller>(uses_switcher));
  }
  auto steps = new a3d::DiscreteTextureTransformationController;
  steps->keys(a3d::TextureChannel::rotation_angle).insert({1.5f, 0.5f});
  steps->compute_range();
  second.material.add_controller(halvo::Refs<g::Controller>(steps));

  second.morph.targets = {first.mesh.vertices, second.mesh.vertices};
  second.morph.targets[1][0].x = -1;
  second.morph.indices = {0, 1, 2};
  second.morph.key_track.insert({0, 0.0f});
  second.morph.key_track.insert({1, 1.0f});
  second.morph.key_track.set_first_time(0.0f);
  second.morph.key_track.set_last_time(1.0f);
  auto morph_time = new a3d::MorphTimeController;
  morph_time->set_default_value(0.25f);
  morph_time->compute_range();
  second.morph.add_controller(halvo::Refs<g::Controller>(morph_time));

  animation->named_nodes["hand"].set_default_position(Vector3f(4, 5, 6));
  animation->named_nodes["head"].set_rotation_keys(
      keys_of<g::LinearInterpolator<g::LinearKey<Quaternionf>>>(
          {{Quaternionf(0, 0, 0, 1), 0.0f}, {Quaternionf(0, 1, 0, 0), 1.0f}}));
  // Every range as reading sets it, from the keys: the sample writes what
  // reading it back gives.
  for (a3d::MeshObject& object : animation->mesh_objects) {
    object.transform.compute_range();
    object.discrete_transform.compute_range();
  }
  for (auto& [name, node] : animation->named_nodes) node.compute_range();
  return animation;
}

// The generated seed corpus: a selector byte, then a stream; named by file.
inline std::vector<std::pair<std::string, std::string>> a3d_seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&](const std::string& name, uint8_t selector, const std::string& stream) {
    seeds.emplace_back(name, std::string(1, static_cast<char>(selector)) + stream);
  };
  using namespace wire;

  const auto sample = sample_animation();
  add("sample", 0, write_animation(*sample));
  add("sample_masked", 1, write_animation(*sample));
  add("sample_sequential", 2, write_animation(*sample));
  add("sample_legacy", 0, write_animation(*sample, false));
  add("empty", 0, write_animation(a3d::Animation()));
  add("empty_legacy_masked", 1, write_animation(a3d::Animation(), false));

  const std::string h = header();
  add("triangle", 0, h + body({triangle_object()}, {{"n", transform(1, 2, 3)}}).str());
  // A count of -2 is followed by the real count.
  add("count_marker", 0, h + Bytes().i32(1).i32(-2).i32(1).add(triangle_object()).i32(0).str());
  // Counts far beyond the bytes that follow.
  add("huge_objects", 0, h + Bytes().i32(1).i32(0x7FFFFFFF).add(triangle_object()).str());
  add("huge_vertices", 1,
      h + Bytes()
              .i32(1)
              .i32(1)
              .i32(1)
              .i32(0)
              .i32(0)
              .i32(0x10000000)
              .add(vertex(0, 0, 0, 0, 0, 0))
              .str());
  add("huge_nodes", 0, h + Bytes().i32(1).i32(0).i32(0x7FFFFFF0).text("n").add(transform()).str());
  add("huge_keys", 0,
      h + body({mesh_object(static_mesh({}, {}),
                            morph({}, Bytes().i32(-255).f32(0).f32(1).i32(0x7FFFFFFF), {}),
                            material("", 1, 0, {}))})
              .str());
  // Key tracks without a tag and with the old tag; a controller record
  // without a tag.
  add("untagged_track", 2,
      h + body({mesh_object(static_mesh({}, {}),
                            morph({{vertex(0, 0, 0, 0, 0, 0)}}, key_track(0, 0, 1, {{0, 0}}), {0}),
                            material("", 1, 0, {}))})
              .str());
  add("old_track_tag", 0,
      h + body({mesh_object(
                   static_mesh({}, {}),
                   morph({{vertex(0, 0, 0, 0, 0, 0)}}, key_track(-256, 0, 1, {{0, 0}}), {0}),
                   material("", 1, 0, {}))})
              .str());
  add("untagged_controller", 0,
      h + body({mesh_object(static_mesh({}, {}), empty_morph(),
                            material("", 1, 0, {}, 1,
                                     Bytes()
                                         .new_object(2, names::alpha)
                                         .add(float_controller(Bytes().i32(1).i32(0), 0.5f))))})
              .str());
  // A factory name no factory carries, and classes that are no controller
  // or belong to another kind of object.
  add("unknown_factory", 0,
      h + body({mesh_object(static_mesh({}, {}), empty_morph(),
                            material("", 1, 0, {}, 1,
                                     Bytes()
                                         .new_object(2, "class halvo::g::NoSuchController")
                                         .add(float_controller(controller(), 0.5f))))})
              .str());
  add("material_as_controller", 0,
      h + body({mesh_object(
                   static_mesh({}, {}), empty_morph(),
                   material("", 1, 0, {}, 1,
                            Bytes().new_object(2, names::material).add(material("x", 1, 0, {}))))})
              .str());
  add("alpha_in_morph", 0,
      h + body({mesh_object(static_mesh({}, {}),
                            morph({}, key_track(-255, 0, 0, {}), {}, 1,
                                  Bytes()
                                      .new_object(2, names::alpha)
                                      .add(float_controller(controller(), 0.5f))),
                            material("", 1, 0, {}))})
              .str());
  // One controller in two lists: the second time by its tag alone.
  add("shared_tag", 0,
      h + body({mesh_object(static_mesh({}, {}), empty_morph(),
                            material("", 1, 0, {}, 1,
                                     Bytes()
                                         .new_object(2, names::alpha)
                                         .add(float_controller(controller(), 0.5f)))),
                mesh_object(static_mesh({}, {}), empty_morph(),
                            material("", 1, 0, {}, 2, Bytes().i32(2).i32(2)))})
              .str());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  add("nan_times", 0,
      h + body({mesh_object(
                   static_mesh({}, {}),
                   morph({{vertex(0, 0, 0, 0, 0, 0)}},
                         key_track(-255, nan, nan, {{0, nan}, {0, 1}}), {0}),
                   material("", nan, 0, {}, 1,
                            Bytes()
                                .new_object(2, names::alpha)
                                .add(float_controller(
                                    controller({true, false, 2, nan, nan, nan, nan}), nan))))})
              .str());
  add("static_index_out_of_range", 0,
      h + body({mesh_object(
                   static_mesh({0, 1, 3}, {vertex(0, 0, 0, 0, 0, 0), vertex(1, 0, 0, 0, 0, 0),
                                           vertex(0, 1, 0, 0, 0, 0)}),
                   empty_morph(), material("", 1, 0, {}))})
              .str());
  add("morph_key_out_of_range", 0,
      h + body({mesh_object(
                   static_mesh({}, {}),
                   morph({{vertex(0, 0, 0, 0, 0, 0)}}, key_track(-255, 0, 1, {{1, 0}}), {0}),
                   material("", 1, 0, {}))})
              .str());
  return seeds;
}

}  // namespace a3d_test
