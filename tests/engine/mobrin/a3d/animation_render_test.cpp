// Placing animations on screen: the placement matrix (scale, position,
// mirror, a parent's node), what a placement hands to the drawing, its box,
// hit tests and end; and the seed corpus of the drawing fuzz target.
//
// The corpus fuzz/corpus/fuzz_a3d_render holds animations made by the
// system's writer; it is rewritten by
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_a3d_runtime_test
//     --gtest_filter='AnimationRenderSeeds.*'
// The folder is the one the build names (HALVO_FUZZ_A3D_RENDER_CORPUS), or
// the one given by that name in the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "halvo/Log.h"
#include "halvo/mobrin/a3d/AnimationRender.h"
#include "halvo/mobrin/a3d/TextureControllers.h"
#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/a3d/animation_test_support.h"
#include "support/FuzzCorpus.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace animation_render_test {

namespace {

using namespace animation_test;
using a3d::AnimationRender;
using a3d_test::keys_of;
using halvo::math::Box2;
namespace g = halvo::g;

// One triangle with a chunk vertex at (3, 4), covering the box (3, 4) to
// (11, 12); textured, its alpha controller running 0 to 1.5 s and a node
// "hand" that moves from (10, 20) to (30, 40) over 2 s.
struct Placed {
  Placed() {
    animation = std::make_shared<a3d::Animation>();
    a3d::MeshObject& object = animation->mesh_objects.emplace_back();
    object.mesh.vertices = {at_chunk(3, 4), at_chunk(11, 4, 0, 1, 0), at_chunk(3, 12, 0, 0, 1)};
    object.mesh.indices = {0, 1, 2};
    give_texture(object.material, texture);
    g::TransformationController& hand = animation->named_nodes["hand"];
    hand.set_position_keys(keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
        {{Vector3f(10, 20, 0), 0.0f}, {Vector3f(30, 40, 0), 2.0f}}));
    settle_ranges(*animation);
    hand.set_mode(g::Controller::clamp);
    auto* alpha = new a3d::AlphaController;
    alpha->set_interpolator(
        keys_of<g::LinearInterpolator<g::LinearKey<float>>>({{1.0f, 0.0f}, {1.0f, 1.5f}}));
    alpha->compute_range();
    object.material.add_controller(halvo::Refs<g::Controller>(alpha));
    placement->set_animation(animation);
  }

  // Where the placement takes the chunk vertex (3, 4).
  halvo::math::Point2<float> first_vertex() {
    RecordingImage image;
    Kovra::Graphics g(&image);
    placement->render(g);
    if (image.calls.empty()) return {std::nanf(""), std::nanf("")};
    return {image.calls[0].vertices[0].x, image.calls[0].vertices[0].y};
  }

  std::shared_ptr<Kovra::MemoryImage> texture = make_image(2, 2, 0xFFFFFFFF);
  std::shared_ptr<a3d::Animation> animation;
  std::shared_ptr<AnimationRender> placement = std::make_shared<AnimationRender>();
};

TEST(AnimationRenderPlacement, NewPlacementDrawsAtTheOriginInWhite) {
  AnimationRender empty;
  EXPECT_EQ(empty.time(), 0.0f);
  EXPECT_EQ(empty.position(), halvo::math::Point2<float>(0, 0));
  EXPECT_EQ(empty.scale(), 1.0f);
  EXPECT_EQ(empty.colour(), Color(255, 255, 255, 255));
  EXPECT_FALSE(empty.mirror());
  EXPECT_EQ(empty.draw_mode_override(), -1);
  EXPECT_EQ(empty.draw_mode_filter(), -1);
  EXPECT_FALSE(empty.has_animation());
  EXPECT_EQ(empty.parent(), nullptr);
  EXPECT_TRUE(empty.transform().is_identity());
  RecordingImage image;
  Kovra::Graphics g(&image);
  empty.render(g);
  EXPECT_TRUE(image.calls.empty());
  EXPECT_EQ(empty.get_pixel({0, 0}), 0u);
  EXPECT_FALSE(empty.is_finished());

  Placed placed;
  placed.animation->mesh_objects[0].material.draw_mode = a3d::Material::additive;
  placed.placement->render(g);
  ASSERT_EQ(image.calls.size(), 1u);
  EXPECT_FLOAT_EQ(image.calls[0].vertices[0].x, 3.0f);
  EXPECT_FLOAT_EQ(image.calls[0].vertices[0].y, 4.0f);
  EXPECT_EQ(image.calls[0].color, Color(255, 255, 255, 255));
  EXPECT_EQ(image.calls[0].draw_mode, a3d::Material::additive);
}

TEST(AnimationRenderPlacement, ScaleThenPositionAndTheMirror) {
  Placed placed;
  placed.placement->set_scale(2.0f);
  placed.placement->set_position(100, 50);
  EXPECT_EQ(placed.first_vertex(), halvo::math::Point2<float>(106, 58));
  placed.placement->set_mirror(true);
  EXPECT_EQ(placed.first_vertex(), halvo::math::Point2<float>(94, 58));
  const Vector3f p =
      halvo::mobrin::transform_point(Vector3f(3, 4, 0), placed.placement->transform());
  EXPECT_FLOAT_EQ(p.x, 94.0f);
  EXPECT_FLOAT_EQ(p.y, 58.0f);
  placed.placement->set_position(halvo::math::Point2<float>(0, 0));
  EXPECT_EQ(placed.first_vertex(), halvo::math::Point2<float>(-6, 8));
}

TEST(AnimationRenderPlacement, ColourAndDrawModesReachTheDrawing) {
  Placed placed;
  placed.placement->set_colour(10, 20, 30, 200);
  placed.placement->set_draw_mode_override(2);
  RecordingImage image;
  Kovra::Graphics g(&image);
  placed.placement->render(g);
  ASSERT_EQ(image.calls.size(), 1u);
  EXPECT_EQ(image.calls[0].color, Color(10, 20, 30, 200));
  EXPECT_EQ(image.calls[0].draw_mode, 2);
  placed.placement->set_draw_mode_filter(1);
  placed.placement->render(g);
  EXPECT_EQ(image.calls.size(), 1u) << "the normal-mode chunk is filtered out";
}

TEST(AnimationRenderPlacement, OutBoxIsThePlacedBoxAndStaysOrdered) {
  Placed placed;
  EXPECT_EQ(AnimationRender().out_box().right(), 0.0f);
  const struct {
    bool mirror;
    float left, top, right, bottom;
  } cases[] = {
      {false, 106, 58, 122, 74}, {true, 78, 58, 94, 74},  // the mirrored box, still left < right
  };
  placed.placement->set_scale(2.0f);
  placed.placement->set_position(100, 50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mirror);
    placed.placement->set_mirror(c.mirror);
    const Box2 box = placed.placement->out_box();
    EXPECT_FLOAT_EQ(box.left(), c.left);
    EXPECT_FLOAT_EQ(box.top(), c.top);
    EXPECT_FLOAT_EQ(box.right(), c.right);
    EXPECT_FLOAT_EQ(box.bottom(), c.bottom);
  }
  // A negative scale turns the box over on both axes; it stays ordered.
  placed.placement->set_scale(-1.0f);
  const Box2 turned = placed.placement->out_box();
  EXPECT_LT(turned.left(), turned.right());
  EXPECT_LT(turned.top(), turned.bottom());
}

TEST(AnimationRenderPlacement, FinishedJustAfterTheDuration) {
  Placed placed;
  ASSERT_FLOAT_EQ(placed.animation->duration(), 2.0f);  // the node's range ends last
  placed.placement->set_time(2.0f);
  EXPECT_FALSE(placed.placement->is_finished());
  placed.placement->advance(std::nextafter(2.0f, 3.0f) - 2.0f);
  EXPECT_GT(placed.placement->time(), 2.0f);
  EXPECT_TRUE(placed.placement->is_finished());
  placed.placement->set_animation(nullptr);
  EXPECT_FALSE(placed.placement->is_finished());
}

TEST(AnimationRenderPlacement, FollowsTheNodeOfItsParent) {
  Placed parent;
  parent.placement->set_position(200, 100);
  parent.placement->set_scale(2.0f);
  parent.placement->set_mirror(true);  // not applied to the child
  parent.placement->set_time(1.0f);    // the node at (20, 30)
  Placed child;
  child.placement->set_position(5, 0);
  child.placement->set_parent(parent.placement, "hand");
  EXPECT_EQ(child.placement->parent(), parent.placement);
  EXPECT_EQ(child.placement->node_name(), "hand");
  // (3, 4) + (5, 0) = (8, 4); through the node's model-space move (20, 30)
  // and its closing y flip: (28, -34); x 2 + (200, 100).
  EXPECT_EQ(child.first_vertex(), halvo::math::Point2<float>(256, 32));
  parent.placement->set_time(5.0f);  // clamped at the last key, (30, 40): (38, -44)
  EXPECT_EQ(child.first_vertex(), halvo::math::Point2<float>(276, 12));
  // A parent's own parent is not followed.
  Placed grandparent;
  grandparent.placement->set_position(1000, 1000);
  parent.placement->set_parent(grandparent.placement, "hand");
  EXPECT_EQ(child.first_vertex(), halvo::math::Point2<float>(276, 12));
  // An unknown node is the identity: the parent's scale and position remain.
  child.placement->set_parent(parent.placement, "foot");
  EXPECT_EQ(child.first_vertex(), halvo::math::Point2<float>(216, 108));
}

TEST(AnimationRenderPlacement, ParentGoneOrWithoutAnimationCountsAsNone) {
  Placed child;
  child.placement->set_position(5, 0);
  const halvo::math::Point2<float> alone(8, 4);
  {
    Placed parent;
    parent.placement->set_position(200, 100);
    child.placement->set_parent(parent.placement, "hand");
    EXPECT_NE(child.first_vertex(), alone);
    parent.placement->set_animation(nullptr);
    EXPECT_EQ(child.first_vertex(), alone);
    parent.placement->set_animation(parent.animation);
    EXPECT_NE(child.first_vertex(), alone);
  }
  // The parent is destroyed: held weakly, it is simply gone.
  EXPECT_EQ(child.placement->parent(), nullptr);
  EXPECT_EQ(child.first_vertex(), alone);
  const Box2 box = child.placement->out_box();
  EXPECT_FLOAT_EQ(box.left(), 8.0f);
  child.placement->clear_parent();
  EXPECT_EQ(child.placement->node_name(), "");
}

TEST(AnimationRenderPlacement, HitTestInTheAnimationsOwnSpace) {
  Placed placed;
  placed.placement->set_position(100, 50);
  placed.placement->set_scale(3.0f);  // neither applies to the point
  EXPECT_EQ(placed.placement->get_pixel({5, 7}), 0xFFFFFFFFu);
  EXPECT_EQ(placed.placement->get_pixel({-5, 7}), 0u);
  placed.placement->set_mirror(true);
  EXPECT_EQ(placed.placement->get_pixel({-5, 7}), 0xFFFFFFFFu) << "asked for (5, 7)";
  EXPECT_EQ(placed.placement->get_pixel({5, 7}), 0u);
  // The lowest int has no positive twin; negated as a float it is far away.
  EXPECT_EQ(placed.placement->get_pixel({std::numeric_limits<int>::min(), 7}), 0u);
  // At the placement's time: the alpha of 1.5 s is past the controller's
  // last key, still 1.
  placed.placement->set_time(1.5f);
  EXPECT_EQ(placed.placement->get_pixel({-5, 7}), 0xFFFFFFFFu);
}

// ---- the fuzz target's seed corpus --------------------------------------------------------

// Static meshes in three draw modes at three depths, and a grid of 200
// triangles sharing their vertices, tilted in depth.
a3d::Animation static_meshes() {
  a3d::Animation animation;
  for (int mode = 0; mode < 3; ++mode) {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    const float offset = 4.0f * static_cast<float>(mode);
    make_rectangle(object, offset - 3, offset - 2, offset + 2, offset + 3, 1.0f - mode,
                   0xFF00FF00u >> (8 * mode));
    object.material.draw_mode = mode;
    object.material.alpha = 0.25f + 0.25f * static_cast<float>(mode);
    object.material.texture_name = "mode" + std::to_string(mode) + ".png";
  }
  a3d::MeshObject& grid = animation.mesh_objects.emplace_back();
  for (int y = 0; y <= 10; ++y) {
    for (int x = 0; x <= 10; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      grid.mesh.vertices.push_back({fx * 2 - 10, 10 - fy * 2, 0.1f * fx, fx / 10, fy / 10, 0});
    }
  }
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const int32_t at = y * 11 + x;
      grid.mesh.indices.insert(grid.mesh.indices.end(),
                               {at, at + 1, at + 12, at, at + 12, at + 11});
    }
  }
  settle_ranges(animation);
  return animation;
}

// A morph of three targets, its time driven back and forth by its
// controller, placed by a keyed rotation and a discrete scale.
a3d::Animation morphs() {
  a3d::Animation animation;
  a3d::MeshObject& object = animation.mesh_objects.emplace_back();
  for (int k = 0; k < 3; ++k) {
    const float s = 1.0f + static_cast<float>(k);
    object.morph.targets.push_back({{-s, -s, 0, 0, 0, 0xFFFF0000},
                                    {s, -s, 0, 1, 0, 0xFF00FF00},
                                    {s, s, 0.5f, 1, 1, 0xFF0000FF},
                                    {-s, s, 0, 0, 1, 0}});
  }
  object.morph.indices = {0, 1, 2, 0, 2, 3};
  object.morph.key_track.insert({0, 0.0f});
  object.morph.key_track.insert({2, 0.5f});
  object.morph.key_track.insert({1, 1.0f});
  object.morph.key_track.set_first_time(0.0f);
  object.morph.key_track.set_last_time(1.0f);
  auto* time = new a3d::MorphTimeController;
  time->set_interpolator(
      keys_of<g::LinearInterpolator<g::LinearKey<float>>>({{0.0f, 0.0f}, {1.0f, 2.0f}}));
  time->compute_range();
  time->set_mode(g::Controller::ping_pong);
  object.morph.add_controller(halvo::Refs<g::Controller>(time));
  object.transform.set_rotation_keys(keys_of<g::LinearInterpolator<g::LinearKey<g::Quaternionf>>>(
      {{g::Quaternionf(0, 0, 0, 1), 0.0f}, {g::Quaternionf(0, 0, 1, 0), 3.0f}}));
  object.has_discrete_transform = true;
  object.discrete_transform.set_scale_keys(
      keys_of<g::DiscreteInterpolator<g::DiscreteKey<Vector3f>>>(
          {{Vector3f(1, 1, 1), 0.0f}, {Vector3f(2, 1, 1), 1.0f}}));
  object.material.texture_name = "morph.png";
  settle_ranges(animation);
  return animation;
}

// Texture sequences: a flip-book over four names, a switcher over three,
// and animated and stepped texture matrices, the flip-book shared by two
// controllers.
a3d::Animation texture_sequences() {
  a3d::Animation animation;
  a3d::MeshObject& book = animation.mesh_objects.emplace_back();
  make_rectangle(book, -4, -4, 4, 4);
  book.material.texture_names = {"f0.png", "f1.png", "f2.png", "f3.png"};
  auto sequence = std::make_shared<a3d::TextureSequence>();
  sequence->set_frame_count(4);
  sequence->set_frame_duration(0.2f);
  for (int i = 0; i < 2; ++i) {
    auto* flip = new a3d::TextureAnimationController;
    flip->set_animation(sequence);
    flip->set_start_time(sequence->animation_start_time());
    flip->set_end_time(sequence->animation_end_time());
    book.material.add_controller(halvo::Refs<g::Controller>(flip));
  }
  auto* scroll = new a3d::TextureTransformationController;
  scroll->keys(a3d::TextureChannel::offset_v).insert({0.0f, 0.0f});
  scroll->keys(a3d::TextureChannel::offset_v).insert({1.0f, 2.0f});
  scroll->keys(a3d::TextureChannel::scale_u).insert({2.0f, 1.0f});
  scroll->compute_range();
  book.material.add_controller(halvo::Refs<g::Controller>(scroll));

  a3d::MeshObject& switched = animation.mesh_objects.emplace_back();
  make_rectangle(switched, 2, 2, 12, 6, 0.5f);
  switched.material.texture_names = {"s0.png", "s1.png", "s2.png"};
  auto switcher = std::make_shared<a3d::TextureSwitcher>();
  switcher->set_texture_names(switched.material.texture_names);
  switcher->set_texture_count(3);
  switcher->add_key(0.0f, 2);
  switcher->add_key(0.5f, 0);
  switcher->add_key(1.0f, 1);
  auto* use = new a3d::TextureAnimationController;
  use->set_animation(switcher);
  use->set_start_time(switcher->animation_start_time());
  use->set_end_time(switcher->animation_end_time());
  switched.material.add_controller(halvo::Refs<g::Controller>(use));
  auto* steps = new a3d::DiscreteTextureTransformationController;
  steps->keys(a3d::TextureChannel::rotation_angle).insert({0.0f, 0.0f});
  steps->keys(a3d::TextureChannel::rotation_angle).insert({1.5f, 0.5f});
  steps->compute_range();
  switched.material.add_controller(halvo::Refs<g::Controller>(steps));
  settle_ranges(animation);
  return animation;
}

// Named nodes with keyed and pivoted transforms, and one alpha controller
// shared by the materials of three mesh objects.
a3d::Animation nodes_and_shared_controllers() {
  a3d::Animation animation;
  auto* alpha = new a3d::AlphaController;
  alpha->set_interpolator(
      keys_of<g::LinearInterpolator<g::LinearKey<float>>>({{0.2f, 0.0f}, {1.0f, 2.0f}}));
  alpha->compute_range();
  alpha->set_mode(g::Controller::clamp);
  const halvo::Refs<g::Controller> shared(alpha);
  for (int i = 0; i < 3; ++i) {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    const float x = 5.0f * static_cast<float>(i);
    make_rectangle(object, x, 0, x + 4, 4, -static_cast<float>(i));
    object.transform.set_position_keys(keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
        {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(0, 3, 0), 1.0f}}));
    object.material.add_controller(shared);
  }
  g::TransformationController& hand = animation.named_nodes["hand"];
  hand.set_position_keys(keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
      {{Vector3f(4, 5, 0), 0.0f}, {Vector3f(-4, 5, 0), 2.0f}}));
  Matrix4 pivot;
  pivot.set(12, 2.0f);
  pivot.set(0, 2.0f);
  hand.set_pivot_matrix(pivot);
  g::TransformationController& head = animation.named_nodes["head"];
  head.set_rotation_keys(keys_of<g::LinearInterpolator<g::LinearKey<g::Quaternionf>>>(
      {{g::Quaternionf(0, 0, 0, 1), 0.0f},
       {g::Quaternionf(0, 0, 0.70710677f, 0.70710677f), 1.0f}}));
  head.set_default_scale(Vector3f(1, 2, 1));
  settle_ranges(animation);
  return animation;
}

// The seeds: file name and bytes.
std::vector<std::pair<std::string, std::string>> render_seeds() {
  using a3d_test::write_animation;
  std::vector<std::pair<std::string, std::string>> seeds;
  const auto sample = a3d_test::sample_animation();
  seeds.emplace_back("sample", write_animation(*sample));
  seeds.emplace_back("sample_legacy", write_animation(*sample, false));
  seeds.emplace_back("static_meshes", write_animation(static_meshes()));
  seeds.emplace_back("morphs", write_animation(morphs()));
  seeds.emplace_back("texture_sequences", write_animation(texture_sequences()));
  seeds.emplace_back("nodes_and_shared_controllers",
                     write_animation(nodes_and_shared_controllers()));
  seeds.emplace_back("empty", write_animation(a3d::Animation()));
  return seeds;
}

// Empty when neither the environment nor the build names it.
std::string corpus_folder() {
  if (const char* given = std::getenv("HALVO_FUZZ_A3D_RENDER_CORPUS")) return given;
#ifdef HALVO_FUZZ_A3D_RENDER_CORPUS
  return HALVO_FUZZ_A3D_RENDER_CORPUS;
#else
  return {};
#endif
}

TEST(AnimationRenderSeeds, EverySeedReadsAndDraws) {
  halvo::set_log_limit(7, -2147483647);
  for (const auto& [name, bytes] : render_seeds()) {
    SCOPED_TRACE(name);
    const auto read = a3d_test::read_animation(bytes);
    ASSERT_TRUE(read.animation) << read.message;
    if (name == "empty") continue;
    a3d::Animation& animation = *read.animation;
    for (a3d::MeshObject& object : animation.mesh_objects) {
      a3d::Material& material = object.material;
      material.textures.assign(std::max<size_t>(1, material.texture_names.size()),
                               make_image(2, 2, 0xFF808080));
      material.current_texture = material.textures.front();
    }
    auto image = make_image(64, 64, 0);
    Kovra::Graphics g(image.get());
    for (const float t : {0.0f, 0.6f, 7.25f}) {
      // Normal mode throughout: the memory image draws no other.
      animation.render_at(g, 32, 32, t, 2.0f, Color(255, 255, 255, 255), 0);
      const Box2 box = animation.dimensions(t);
      EXPECT_LE(box.left(), box.right()) << t;
    }
    const uint32_t* bits = image->GetBits();
    EXPECT_TRUE(std::any_of(bits, bits + 64 * 64, [](uint32_t p) { return p != 0; }));
  }
}

TEST(AnimationRenderSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  const std::string folder = corpus_folder();
  if (folder.empty()) GTEST_SKIP() << "the build names no corpus folder";
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(folder, render_seeds(), 8192);
}

}  // namespace

}  // namespace animation_render_test
