// Playing and drawing .a3d animations read from arbitrary bytes. One input is
// an .a3d stream (with its object stream header, or a headerless legacy
// body). An animation that reads gets generated textures for every texture
// name, as the loader would give it, and is then, at three times: drawn
// into a 64 x 64 image (placed, and through a placement following a node of
// itself), measured, and hit-tested at its box's corners and centre and just
// outside it. Its duration, repetition and nodes are asked for too.
//
// Reading may end in the core library's failures (halvo::Exception), nothing
// else; drawing and the queries never fail: no crash, overrun, leak or hang.
// Besides the sanitizers the target checks that a point outside the box
// gives 0, that the drawing context is put back as it was, and that nothing
// is written past the image.
//
// The seed corpus in fuzz/corpus/fuzz_a3d_render is written by the placement
// tests from the system's writer (tests/engine/mobrin/a3d/
// animation_render_test.cpp tells how). A longer run:
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_a3d_render -max_total_time=60 WORK fuzz/corpus/fuzz_a3d_render

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Exception.h"
#include "halvo/Log.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/AnimationRender.h"
#include "halvo/mobrin/a3d/Factories.h"
#include "halvo/stream.h"

namespace {

namespace a3d = halvo::mobrin::a3d;
using Kovra::Color;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_a3d_render: %s\n", what);
  std::abort();
}

std::shared_ptr<a3d::Animation> read(const std::string& bytes) {
  std::stringbuf buffer(bytes, std::ios_base::in);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(13);
  try {
    return a3d::read_a3d(in);
  } catch (const halvo::Exception&) {
    return nullptr;
  }
}

std::shared_ptr<Kovra::Image> texture(uint32_t even, uint32_t odd) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  const uint32_t words[16] = {even, odd, even, odd, odd, even, odd, even,
                              even, odd, even, odd, odd, even, odd, even};
  image->SetBits(words, 4, 4, true);
  return image;
}

// One image per texture name (a few images shared among them), the first
// current, as resolving would leave a material.
void give_textures(a3d::Animation& animation) {
  static const std::shared_ptr<Kovra::Image> images[3] = {texture(0xFFE04010, 0x8020A0F0),
                                                          texture(0xFF30C030, 0x00FFFFFF),
                                                          texture(0x40FFFFFF, 0xFF0000FF)};
  for (a3d::MeshObject& object : animation.mesh_objects) {
    a3d::Material& material = object.material;
    const size_t count = std::max<size_t>(1, material.texture_names.size());
    material.textures.clear();
    for (size_t i = 0; i < count; ++i) material.textures.push_back(images[i % 3]);
    material.current_texture = material.textures.front();
  }
}

bool box_is_empty(const halvo::math::Box2& box) {
  return !(box.left() <= box.right()) || !(box.top() <= box.bottom());
}

void check_context(const Kovra::Graphics& g) {
  if (!(g.GetColor() == Color(1, 2, 3, 4)) || g.GetDrawMode() != 0 || g.GetColorizeImages())
    fail("the drawing context was not put back");
}

void check_input(const std::string& input) {
  const auto animation = read(input);
  if (!animation) return;
  give_textures(*animation);

  Kovra::MemoryImage image(nullptr);
  image.Create(64, 64);
  Kovra::Graphics g(&image);
  g.SetColor(Color(1, 2, 3, 4));

  // A placement following the first node of the animation's own.
  auto parent = std::make_shared<a3d::AnimationRender>();
  parent->set_animation(animation);
  parent->set_position(32, 32);
  parent->set_scale(2.0f);
  auto child = std::make_shared<a3d::AnimationRender>();
  child->set_animation(animation);
  child->set_mirror(true);
  child->set_colour(255, 128, 64, 200);
  child->set_draw_mode_filter(0);
  child->set_parent(parent, animation->named_nodes.empty() ? std::string("none")
                                                           : animation->named_nodes.begin()->first);

  for (const float t : {0.0f, 0.6f, 7.25f}) {
    animation->render_at(g, 32, 32, t, 8.0f, Color(255, 255, 255, 255));
    check_context(g);
    parent->set_time(t);
    child->set_time(t * 0.5f);
    child->render(g);
    check_context(g);
    const halvo::math::Box2 placed = child->out_box();
    if (!(placed.left() <= placed.right()) && !std::isnan(placed.left()) &&
        !std::isnan(placed.right()))
      fail("a placement's box is not ordered");
    child->get_pixel({3, -4});
    child->is_finished();

    const halvo::math::Box2 box = animation->dimensions(t);
    const float cx = box.left() * 0.5f + box.right() * 0.5f;
    const float cy = box.top() * 0.5f + box.bottom() * 0.5f;
    animation->get_pixel({box.left(), box.top()}, t);
    animation->get_pixel({cx, cy}, t);
    if (!box_is_empty(box) && animation->get_pixel({box.right(), cy}, t) != 0)
      fail("a point outside the box was hit");
  }
  animation->duration();
  animation->is_looped();
  for (const auto& [name, node] : animation->named_nodes) {
    animation->node_matrix(name, 1.5f);
    animation->node_position(name, -2.0f);
  }
  const uint32_t* bits = image.GetBits();
  if (bits != nullptr && bits[64 * 64] != Kovra::MemoryImage::kGuardWord)
    fail("drawing wrote past the image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Failures are reported to the log; nothing of it is wanted here. The
  // factories are named so that they are linked and registered.
  static const bool ready = (halvo::set_log_limit(7, -2147483647), a3d::a3d_factories() != nullptr);
  (void)ready;
  check_input(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
