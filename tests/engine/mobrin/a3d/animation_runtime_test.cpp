// Playing and drawing animations: the render chunks (placement, y flip,
// half-pixel shift, texture matrix, depth order, morph blending, discrete
// transforms), the caching by time, what reaches the drawing context (alpha,
// filter, override, batches, the context put back), hit tests, boxes,
// durations, nodes, and the pixels of a written and read animation against
// its triangles drawn directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/a3d/animation_test_support.h"

namespace {

using namespace animation_test;
using a3d_test::keys_of;
namespace g = halvo::g;
using Kovra::TexturedVertex;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An animation of one mesh object: a triangle at the chunk coordinates
// given, textured.
struct OneTriangle {
  OneTriangle() {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    object.mesh.vertices = {at_chunk(0, 0), at_chunk(8, 0, 0, 1, 0), at_chunk(0, 8, 0, 0, 1)};
    object.mesh.indices = {0, 1, 2};
    give_texture(object.material, texture);
  }
  a3d::Material& material() { return animation.mesh_objects.front().material; }

  std::shared_ptr<Kovra::MemoryImage> texture = make_image(4, 4, 0xFFFF0000);
  a3d::Animation animation;
};

// ---- chunks -------------------------------------------------------------------------------

TEST(AnimationChunks, VertexIsPlacedFlippedShiftedAndTextureMapped) {
  a3d::Animation animation;
  a3d::MeshObject& object = animation.mesh_objects.emplace_back();
  object.mesh.vertices = {
      {1, 2, 3, 0.25f, 0.5f, 0xFF112233}, {4, 5, 6, 1, 0, 0x80FFFFFF}, {7, 8, -9, 0, 1, 0}};
  object.mesh.indices = {0, 1, 2, 2, 1};  // the incomplete triangle is kept, not drawn
  object.transform.set_default_position(Vector3f(10, 20, 30));
  object.transform.set_default_scale(Vector3f(2, 1, 1));
  // u' = 2u + 0.5v + 0.1 + 0.2, v' = 3v + 0.3 + 0.4: both the third and the
  // fourth row act, as the coordinates enter as (u, v, 1, 1).
  Matrix4 texture;
  texture.set(0, 2.0f);
  texture.set(4, 0.5f);
  texture.set(5, 3.0f);
  texture.set(8, 0.1f);
  texture.set(9, 0.3f);
  texture.set(12, 0.2f);
  texture.set(13, 0.4f);
  object.material.texture_matrix = texture;

  animation.get_render_chunks(0.0f);
  ASSERT_EQ(animation.render_chunks.size(), 1u);
  const a3d::Animation::RenderChunk& chunk = *animation.render_chunks[0];
  EXPECT_EQ(chunk.material, &object.material);
  ASSERT_EQ(chunk.vertices.size(), 5u);
  const struct {
    float x, y, u, v;
    uint32_t colour;
  } expected[] = {
      // P = (2x + 10, y + 20, z + 30); chunk (P.x - 0.5, -P.y - 0.5)
      {11.5f, -22.5f, 2 * 0.25f + 0.5f * 0.5f + 0.3f, 3 * 0.5f + 0.7f, 0xFF112233},
      {17.5f, -25.5f, 2.3f, 0.7f, 0x80FFFFFF},
      {23.5f, -28.5f, 0.5f + 0.3f, 3.0f + 0.7f, 0},
      {23.5f, -28.5f, 0.8f, 3.7f, 0},
      {17.5f, -25.5f, 2.3f, 0.7f, 0x80FFFFFF},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TexturedVertex& v = chunk.vertices[i];
    EXPECT_FLOAT_EQ(v.x, expected[i].x);
    EXPECT_FLOAT_EQ(v.y, expected[i].y);
    EXPECT_FLOAT_EQ(v.u, expected[i].u);
    EXPECT_FLOAT_EQ(v.v, expected[i].v);
    EXPECT_EQ(v.color, expected[i].colour);
  }
  // The negated z of the last vertex: 5 + 30.
  EXPECT_FLOAT_EQ(chunk.depth, -36.0f);
}

TEST(AnimationChunks, DiscreteTransformActsBeforeTheKeyedOne) {
  for (const bool has_discrete : {true, false}) {
    SCOPED_TRACE(has_discrete);
    a3d::Animation animation;
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    object.mesh.vertices = {{1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
    object.mesh.indices = {0, 1, 2};
    object.transform.set_default_position(Vector3f(10, 0, 0));
    object.discrete_transform.set_default_scale(Vector3f(2, 2, 2));
    object.has_discrete_transform = has_discrete;
    animation.get_render_chunks(0.0f);
    // Scaled first, then moved: (1, 0) -> (2, 0) -> (12, 0). Moved first it
    // would be (22, 0); without the flag the scale is left out: (11, 0).
    EXPECT_FLOAT_EQ(animation.render_chunks[0]->vertices[0].x, has_discrete ? 11.5f : 10.5f);
    EXPECT_FLOAT_EQ(animation.render_chunks[0]->vertices[1].y, has_discrete ? -2.5f : -1.5f);
  }
}

TEST(AnimationChunks, SortedByDepthAndDrawnInThatOrder) {
  a3d::Animation animation;
  std::shared_ptr<Kovra::MemoryImage> textures[3] = {
      make_image(2, 2, 0xFF0000FF), make_image(2, 2, 0xFF00FF00), make_image(2, 2, 0xFFFF0000)};
  // Depths 3, -1 and 0.5 (the negated z).
  const float z[3] = {-3.0f, 1.0f, -0.5f};
  for (int i = 0; i < 3; ++i) {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    make_rectangle(object, 0, 0, 4, 4, z[i]);
    give_texture(object.material, textures[i]);
  }
  animation.get_render_chunks(1.0f);
  ASSERT_EQ(animation.render_chunks.size(), 3u);
  EXPECT_FLOAT_EQ(animation.render_chunks[0]->depth, -1.0f);
  EXPECT_FLOAT_EQ(animation.render_chunks[1]->depth, 0.5f);
  EXPECT_FLOAT_EQ(animation.render_chunks[2]->depth, 3.0f);
  EXPECT_EQ(animation.render_chunks[0]->material, &animation.mesh_objects[1].material);

  RecordingImage image;
  Kovra::Graphics g(&image);
  animation.render_at(g, 0, 0, 1.0f, 1.0f, Color(255, 255, 255, 255));
  ASSERT_EQ(image.calls.size(), 3u);
  EXPECT_EQ(image.calls[0].texture, textures[1].get());
  EXPECT_EQ(image.calls[1].texture, textures[2].get());
  EXPECT_EQ(image.calls[2].texture, textures[0].get());

  // A later build at another time keeps the chunks, rebuilt in place.
  animation.mesh_objects[0].mesh.vertices[0].z = 5.0f;  // the last vertex decides: no change
  animation.mesh_objects[0].mesh.vertices[3].z = 5.0f;  // depth 3 becomes -5
  animation.get_render_chunks(2.0f);
  EXPECT_FLOAT_EQ(animation.render_chunks[0]->depth, -5.0f);
  EXPECT_EQ(animation.render_chunks[0]->material, &animation.mesh_objects[0].material);
}

TEST(AnimationChunks, NotANumberDepthsSortAfterTheOthers) {
  a3d::Animation animation;
  for (const float z : {kNaN, 2.0f, kNaN, -2.0f}) {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    make_rectangle(object, 0, 0, 1, 1, z);
  }
  animation.get_render_chunks(0.0f);
  EXPECT_FLOAT_EQ(animation.render_chunks[0]->depth, -2.0f);
  EXPECT_FLOAT_EQ(animation.render_chunks[1]->depth, 2.0f);
  EXPECT_TRUE(std::isnan(animation.render_chunks[2]->depth));
  EXPECT_TRUE(std::isnan(animation.render_chunks[3]->depth));
}

TEST(AnimationChunks, RebuiltOncePerTime) {
  OneTriangle one;
  a3d::Animation& animation = one.animation;
  RecordingImage image;
  Kovra::Graphics g(&image);
  const char* build = "a3d::Animation::render.create_static_mesh_chunks";
  const char* set_time = "a3d::Animation::set_time";
  const int builds = scope_count(build);
  animation.render_at(g, 0, 0, 0.5f, 1.0f, Color(255, 255, 255, 255));
  EXPECT_EQ(scope_count(build), builds + 1);

  // Changed geometry shows only once the time changes: the same time reuses
  // the chunks (and the box and hit tests with them).
  animation.mesh_objects[0].mesh.vertices[0].x = 100.0f;
  animation.render_at(g, 0, 0, 0.5f, 1.0f, Color(255, 255, 255, 255));
  animation.dimensions(0.5f);
  animation.get_pixel({1.0f, 1.0f}, 0.5f);
  EXPECT_EQ(scope_count(build), builds + 1);
  ASSERT_EQ(image.calls.size(), 2u);
  EXPECT_FLOAT_EQ(image.calls[1].vertices[0].x, 0.0f);

  animation.render_at(g, 0, 0, 0.75f, 1.0f, Color(255, 255, 255, 255));
  EXPECT_EQ(scope_count(build), builds + 2);
  EXPECT_FLOAT_EQ(image.calls[2].vertices[0].x, 99.5f);

  // Moving the controllers is cached the same way.
  const int moves = scope_count(set_time);
  animation.set_time(3.0f);
  animation.get_render_chunks(3.0f);
  animation.set_time(3.0f);
  EXPECT_EQ(animation.last_set_time, 3.0f);
  EXPECT_EQ(scope_count(set_time), moves + 3);  // scopes open; the work is skipped
}

TEST(AnimationChunks, FreshlyReadAnimationFindsMinusOneCurrent) {
  const auto read = a3d_test::read_animation(a3d_test::write_animation(OneTriangle().animation));
  ASSERT_TRUE(read.animation);
  a3d::Animation& animation = *read.animation;
  EXPECT_EQ(animation.chunk_time, -1.0f);
  animation.get_render_chunks(-1.0f);
  EXPECT_TRUE(animation.render_chunks.empty());
  const halvo::math::Box2 none = animation.dimensions(-1.0f);
  EXPECT_EQ(none.left(), kNoMin);
  EXPECT_EQ(none.right(), kNoMax);
  const halvo::math::Box2 box = animation.dimensions(0.0f);
  EXPECT_EQ(animation.render_chunks.size(), 1u);
  EXPECT_FLOAT_EQ(box.left(), 0.0f);
  EXPECT_FLOAT_EQ(box.right(), 8.0f);
}

TEST(AnimationChunks, IndicesOutOfRangeGiveAnEmptyChunk) {
  // Files are checked when read; an animation built in code is not, and
  // must still never read past its vertices.
  a3d::Animation animation;
  a3d::MeshObject& bad_static = animation.mesh_objects.emplace_back();
  bad_static.mesh.vertices = {at_chunk(0, 0), at_chunk(1, 0), at_chunk(0, 1)};
  bad_static.mesh.indices = {0, 1, 3};
  a3d::MeshObject& negative = animation.mesh_objects.emplace_back();
  negative.mesh.vertices = bad_static.mesh.vertices;
  negative.mesh.indices = {0, -1, 2};
  a3d::MeshObject& bad_key = animation.mesh_objects.emplace_back();
  bad_key.morph.targets = {bad_static.mesh.vertices};
  bad_key.morph.indices = {0, 1, 2};
  bad_key.morph.key_track.insert({1, 0.0f});
  a3d::MeshObject& no_keys = animation.mesh_objects.emplace_back();
  no_keys.morph.targets = {bad_static.mesh.vertices};
  no_keys.morph.indices = {0, 1, 2};
  a3d::MeshObject& short_target = animation.mesh_objects.emplace_back();
  short_target.morph.targets = {bad_static.mesh.vertices, {at_chunk(0, 0)}};
  short_target.morph.indices = {0, 1, 2};
  short_target.morph.key_track.insert({0, 0.0f});
  short_target.morph.key_track.insert({1, 1.0f});
  short_target.morph.morph_time = 0.5f;

  animation.get_render_chunks(0.0f);
  ASSERT_EQ(animation.render_chunks.size(), 5u);
  for (const auto& chunk : animation.render_chunks) EXPECT_TRUE(chunk->vertices.empty());
  const halvo::math::Box2 box = animation.dimensions(0.0f);
  EXPECT_EQ(box.left(), kNoMin);
}

// ---- morphs -------------------------------------------------------------------------------

// Three targets of one triangle; target k lies 10k to the right and carries
// its own colour. Keys: target 0 at 1 s, target 1 at 2 s, target 2 at 4 s.
a3d::Animation morph_animation() {
  a3d::Animation animation;
  a3d::MeshObject& object = animation.mesh_objects.emplace_back();
  const uint32_t colours[3] = {0xFF102030, 0xFF506070, 0x00FFFFFF};
  for (int k = 0; k < 3; ++k) {
    const float dx = 10.0f * static_cast<float>(k);
    const float u = 0.25f * static_cast<float>(k);
    object.morph.targets.push_back({at_chunk(dx, 0, 0, u, 0, colours[k]),
                                    at_chunk(dx + 4, 0, 0, u, 0, colours[k]),
                                    at_chunk(dx, 4, 0, u, 0, colours[k])});
  }
  object.morph.indices = {0, 1, 2};
  object.morph.key_track.insert({0, 1.0f});
  object.morph.key_track.insert({1, 2.0f});
  object.morph.key_track.insert({2, 4.0f});
  return animation;
}

TEST(AnimationMorph, KeysFoundAroundTheMorphTime) {
  const struct {
    float morph_time;
    float x;  // of the first chunk vertex
    float u;
    uint32_t colour;
  } cases[] = {
      {0.5f, 0.0f, 0.0f, 0xFF102030},     // before the first key: the first alone
      {1.0f, 0.0f, 0.0f, 0xFF102030},     // at the first key: f = 0
      {1.5f, 5.0f, 0.125f, 0xFF304050},   // halfway: each channel halfway
      {2.0f, 10.0f, 0.25f, 0xFF506070},   // exactly at a middle key: that key, f = 0
      {3.0f, 15.0f, 0.375f, 0x7FA8B0B8},  // alpha 255 + round(-127.5)
      {4.0f, 20.0f, 0.5f, 0x00FFFFFF},    // at the last key: the last alone
      {9.0f, 20.0f, 0.5f, 0x00FFFFFF},
      {kNaN, 20.0f, 0.5f, 0x00FFFFFF},  // no key lies after no time: the last
  };
  a3d::Animation animation = morph_animation();
  float t = 0.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.morph_time);
    animation.mesh_objects[0].morph.morph_time = c.morph_time;
    animation.get_render_chunks(t += 1.0f);
    const TexturedVertex& v = animation.render_chunks[0]->vertices[0];
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.u, c.u);
    EXPECT_EQ(v.color, c.colour);
  }
}

TEST(AnimationMorph, MorphTimeComesFromItsController) {
  a3d::Animation animation = morph_animation();
  auto* controller = new a3d::MorphTimeController;
  controller->set_interpolator(
      keys_of<g::LinearInterpolator<g::LinearKey<float>>>({{0.0f, 0.0f}, {8.0f, 4.0f}}));
  controller->compute_range();
  controller->set_mode(g::Controller::clamp);
  animation.mesh_objects[0].morph.add_controller(halvo::Refs<g::Controller>(controller));
  animation.get_render_chunks(1.0f);  // morph time 2: target 1
  EXPECT_EQ(animation.render_chunks[0]->vertices[0].x, 10.0f);
  animation.get_render_chunks(3.0f);  // morph time 6: target 2
  EXPECT_EQ(animation.render_chunks[0]->vertices[0].x, 20.0f);
}

// ---- what reaches the context --------------------------------------------------------------

TEST(AnimationRenderCall, AlphaOfTheColourTimesTheMaterials) {
  const struct {
    int32_t colour_alpha;
    float material_alpha;
    int32_t drawn;  // -1: nothing drawn
  } cases[] = {
      {255, 1.0f, 255}, {255, 0.5f, 127}, {100, 0.5f, 50},
      {255, 0.0f, -1},  {0, 1.0f, -1},    {255, 2.0f, 255},  // above 1: kept at 255, never wrapped
      {300, 1.0f, 255}, {255, -0.5f, -1}, {255, kNaN, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour_alpha << " x " << c.material_alpha);
    OneTriangle one;
    one.material().alpha = c.material_alpha;
    RecordingImage image;
    Kovra::Graphics g(&image);
    one.animation.render_at(g, 0, 0, 0.0f, 1.0f, Color(10, 20, 30, c.colour_alpha));
    if (c.drawn < 0) {
      EXPECT_TRUE(image.calls.empty());
      continue;
    }
    ASSERT_EQ(image.calls.size(), 1u);
    EXPECT_EQ(image.calls[0].color, Color(10, 20, 30, c.drawn));
    EXPECT_EQ(image.calls[0].texture, one.texture.get());
  }
}

TEST(AnimationRenderCall, ContextIsPutBackAsItWas) {
  OneTriangle one;
  one.material().alpha = 0.5f;
  one.material().draw_mode = a3d::Material::additive;
  RecordingImage image;
  Kovra::Graphics g(&image);
  g.SetColor(Color(1, 2, 3, 4));
  g.SetDrawMode(2);
  g.SetColorizeImages(false);
  one.animation.render_at(g, 0, 0, 0.0f, 1.0f, Color(255, 255, 255, 255));
  ASSERT_EQ(image.calls.size(), 1u);
  // While drawing: colorized, the material's mode, the chunk's colour.
  EXPECT_EQ(image.calls[0].draw_mode, 1);
  EXPECT_EQ(image.calls[0].color, Color(255, 255, 255, 127));
  EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 4));
  EXPECT_EQ(g.GetDrawMode(), 2);
  EXPECT_FALSE(g.GetColorizeImages());
}

TEST(AnimationRenderCall, FilterAndOverrideOfDrawModes) {
  a3d::Animation animation;
  std::shared_ptr<Kovra::MemoryImage> textures[3];
  for (int mode = 0; mode < 3; ++mode) {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    make_rectangle(object, 0, 0, 2, 2, -static_cast<float>(mode));  // drawn in mode order
    object.material.draw_mode = mode;
    textures[mode] = make_image(2, 2, 0xFF000000u | static_cast<uint32_t>(mode));
    give_texture(object.material, textures[mode]);
  }
  const struct {
    int32_t override_mode, filter;
    std::vector<int> drawn_textures;
    std::vector<int> modes;
  } cases[] = {
      {-1, -1, {0, 1, 2}, {0, 1, 2}},
      {-1, 1, {1}, {1}},
      {2, -1, {0, 1, 2}, {2, 2, 2}},
      {2, 1, {1}, {2}},
      {7, 0, {0}, {7}},  // other modes are handed on unchanged
      {-1, 5, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "override " << c.override_mode << " filter " << c.filter);
    RecordingImage image;
    Kovra::Graphics g(&image);
    animation.render(g, Matrix4(), 0.0f, Color(255, 255, 255, 255), c.override_mode, c.filter);
    ASSERT_EQ(image.calls.size(), c.drawn_textures.size());
    for (size_t i = 0; i < image.calls.size(); ++i) {
      EXPECT_EQ(image.calls[i].texture, textures[c.drawn_textures[i]].get());
      EXPECT_EQ(image.calls[i].draw_mode, c.modes[i]);
    }
    EXPECT_EQ(g.GetDrawMode(), 0);
  }
}

TEST(AnimationRenderCall, LargeChunksAreDrawnInBatchesOfFiveThousand) {
  const struct {
    int triangles;
    std::vector<int> batches;
  } cases[] = {
      {5000, {5000}},
      {5001, {5000, 1}},
      {12000, {5000, 5000, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.triangles);
    OneTriangle one;
    a3d::StaticMesh& mesh = one.animation.mesh_objects[0].mesh;
    mesh.vertices.push_back(at_chunk(50, 60));  // only the last triangle uses it
    mesh.indices.clear();
    for (int i = 0; i + 1 < c.triangles; ++i) mesh.indices.insert(mesh.indices.end(), {0, 1, 2});
    mesh.indices.insert(mesh.indices.end(), {0, 1, 3});
    RecordingImage image;
    Kovra::Graphics g(&image);
    one.animation.render_at(g, 10, 20, 0.0f, 1.0f, Color(255, 255, 255, 255));
    ASSERT_EQ(image.calls.size(), c.batches.size());
    for (size_t i = 0; i < c.batches.size(); ++i)
      EXPECT_EQ(image.calls[i].vertices.size(), 3u * static_cast<size_t>(c.batches[i]));
    const TexturedVertex& last = image.calls.back().vertices.back();
    EXPECT_FLOAT_EQ(last.x, 60.0f);
    EXPECT_FLOAT_EQ(last.y, 80.0f);
  }
}

TEST(AnimationRenderCall, PlacementsOfRenderAtAndRenderFlipped) {
  // A chunk vertex (3, 4), as the placement of a screen animation takes it.
  a3d::Animation animation;
  a3d::MeshObject& object = animation.mesh_objects.emplace_back();
  object.mesh.vertices = {at_chunk(3, 4), at_chunk(5, 4), at_chunk(3, 6)};
  object.mesh.indices = {0, 1, 2};
  give_texture(object.material, make_image(1, 1, 0xFFFFFFFF));
  RecordingImage image;
  Kovra::Graphics g(&image);
  animation.render_at(g, 100, 50, 0.0f, 2.0f, Color(255, 255, 255, 255));
  animation.render_at(g, halvo::math::Point2<float>(100, 50), 0.0f, 2.0f,
                      Color(255, 255, 255, 255));
  animation.render_flipped(g, 100, 50, 0.0f, 2.0f, Color(255, 255, 255, 255));
  ASSERT_EQ(image.calls.size(), 3u);
  EXPECT_FLOAT_EQ(image.calls[0].vertices[0].x, 106.0f);
  EXPECT_FLOAT_EQ(image.calls[0].vertices[0].y, 58.0f);
  EXPECT_FLOAT_EQ(image.calls[1].vertices[0].x, 106.0f);
  EXPECT_FLOAT_EQ(image.calls[1].vertices[0].y, 58.0f);
  EXPECT_FLOAT_EQ(image.calls[2].vertices[0].x, 106.0f);
  EXPECT_FLOAT_EQ(image.calls[2].vertices[0].y, 42.0f);
}

TEST(AnimationRenderCall, UntexturedMaterialDrawsNothingButCounts) {
  OneTriangle one;
  one.material().current_texture.reset();
  RecordingImage image;
  Kovra::Graphics g(&image);
  one.animation.render_at(g, 0, 0, 0.0f, 1.0f, Color(255, 255, 255, 255));
  EXPECT_TRUE(image.calls.empty());
  const halvo::math::Box2 box = one.animation.dimensions(0.0f);
  EXPECT_FLOAT_EQ(box.left(), 0.0f);
  EXPECT_FLOAT_EQ(box.right(), 8.0f);
}

// ---- hit tests and boxes ------------------------------------------------------------------

TEST(AnimationGetPixel, BoxEdgesAndTheColourDrawn) {
  // An opaque square over the box (0, 0) to (10, 10).
  a3d::Animation animation;
  a3d::MeshObject& object = animation.mesh_objects.emplace_back();
  make_rectangle(object, 0, 0, 10, 10);
  give_texture(object.material, make_image(4, 4, 0xFFC08040));
  const halvo::math::Box2 box = animation.dimensions(0.0f);
  EXPECT_EQ(box.left(), 0.0f);
  EXPECT_EQ(box.top(), 0.0f);
  EXPECT_EQ(box.right(), 10.0f);
  EXPECT_EQ(box.bottom(), 10.0f);

  const char* render = "a3d::Animation::render";
  const struct {
    float x, y;
    uint32_t pixel;
    bool drawn;
  } cases[] = {
      {0.0f, 5.0f, 0xFFC08040, true},    // left edge: inside
      {5.0f, 0.0f, 0xFFC08040, true},    // top edge: inside
      {9.25f, 9.25f, 0xFFC08040, true},  // the last pixel
      {10.0f, 5.0f, 0, false},           // right edge: outside, nothing drawn
      {5.0f, 10.0f, 0, false},           // bottom edge: outside
      {-0.01f, 5.0f, 0, false},          // left of the box
      {kNaN, 5.0f, 0, false},            //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const int renders = scope_count(render);
    EXPECT_EQ(animation.get_pixel({c.x, c.y}, 0.0f), c.pixel);
    EXPECT_EQ(scope_count(render), renders + (c.drawn ? 1 : 0));
  }
}

TEST(AnimationGetPixel, SameColourAsDrawingTheWholeAnimationAtThePoint) {
  // Overlapping translucent triangles of every size in two chunks: the hit
  // test may leave out what cannot reach its pixel, but the pixel must come
  // out as a draw of everything leaves it.
  a3d::Animation animation;
  for (int c = 0; c < 2; ++c) {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    for (int i = 0; i < 150; ++i) {
      const float x = static_cast<float>((i * 37 + c * 11) % 40) * 0.75f;
      const float y = static_cast<float>((i * 53 + c * 7) % 40) * 0.5f;
      const float size = 0.5f + static_cast<float>(i % 9) * (i % 13 == 0 ? 6.0f : 0.75f);
      const int32_t base = static_cast<int32_t>(object.mesh.vertices.size());
      object.mesh.vertices.push_back(at_chunk(x, y, 0.01f * c, 0, 0));
      object.mesh.vertices.push_back(at_chunk(x + size, y + 0.3f * size, 0, 1, 0.5f));
      object.mesh.vertices.push_back(at_chunk(x + 0.2f * size, y + size, 0, 0.5f, 1));
      object.mesh.indices.insert(object.mesh.indices.end(), {base, base + 1, base + 2});
    }
    object.material.alpha = c == 0 ? 1.0f : 0.6f;
    give_texture(object.material, checker_texture(4, 0xFF2060A0u + 0x100000u * c, 0x90F0C020));
  }
  const halvo::math::Box2 box = animation.dimensions(0.0f);
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    const halvo::math::Point2<float> p(
        box.left() + (box.right() - box.left()) * (i % 20) / 20.0f + 0.13f,
        box.top() + (box.bottom() - box.top()) * (i / 20) / 20.0f + 0.29f);
    auto image = make_image(2, 2, 0);
    {
      Kovra::Graphics g(image.get());
      animation.render_at(g, -p.x, -p.y, 0.0f, 1.0f, Color(255, 255, 255, 255));
    }
    const uint32_t drawn = image->GetBits()[0];
    ASSERT_EQ(animation.get_pixel(p, 0.0f), drawn) << p.x << ", " << p.y;
    hits += drawn != 0;
  }
  EXPECT_GT(hits, 100);
  EXPECT_LT(hits, 400);
}

TEST(AnimationGetPixel, TranslucentAndUncoveredPointsInsideTheBox) {
  // A triangle: its box holds points it does not cover.
  OneTriangle one;
  one.material().alpha = 0.5f;
  give_texture(one.material(), make_image(2, 2, 0xFF00FF00));
  const uint32_t covered = one.animation.get_pixel({1.0f, 1.0f}, 0.0f);
  EXPECT_NE(covered >> 8 & 0xFF, 0u) << "green drawn";
  EXPECT_EQ(covered & 0x00FF00FF, 0u);
  EXPECT_LT(covered >> 24, 0xFFu) << "drawn with the material's alpha";
  EXPECT_EQ(one.animation.get_pixel({7.5f, 7.5f}, 0.0f), 0u);
}

TEST(AnimationGetPixel, AnimationWithoutVerticesHasTheEmptyBox) {
  a3d::Animation animation;
  animation.mesh_objects.emplace_back();  // neither static nor morph indices
  const halvo::math::Box2 box = animation.dimensions(0.0f);
  EXPECT_EQ(box.left(), kNoMin);
  EXPECT_EQ(box.top(), kNoMin);
  EXPECT_EQ(box.right(), kNoMax);
  EXPECT_EQ(box.bottom(), kNoMax);
  for (const float x : {0.0f, kNoMin, kNoMax, -1e7f})
    EXPECT_EQ(animation.get_pixel({x, x}, 0.0f), 0u);
  EXPECT_EQ(a3d::Animation().dimensions(1.0f).left(), kNoMin);
}

// ---- duration, repetition, nodes ------------------------------------------------------------

// A mesh object and a node, every controller clamped, transforms without
// keys; the alpha controller's range and mode as given.
a3d::Animation timed_animation(float alpha_start, float alpha_end, int32_t alpha_mode) {
  a3d::Animation animation;
  animation.mesh_objects.emplace_back();
  animation.named_nodes["node"];
  settle_ranges(animation);
  auto* alpha = new a3d::AlphaController;
  alpha->set_start_time(alpha_start);
  alpha->set_end_time(alpha_end);
  alpha->set_mode(alpha_mode);
  a3d::MeshObject& object = animation.mesh_objects[0];
  object.material.add_controller(halvo::Refs<g::Controller>(alpha));
  object.material.add_controller(halvo::Refs<g::Controller>());  // an empty entry is passed over
  object.transform.set_mode(g::Controller::clamp);
  object.discrete_transform.set_mode(g::Controller::clamp);
  animation.named_nodes["node"].set_mode(g::Controller::clamp);
  return animation;
}

TEST(AnimationDuration, LatestEndOfTheControllersWithARange) {
  // Keyless transforms run from 100000 to 0: they lower the start only.
  EXPECT_FLOAT_EQ(timed_animation(0.0f, 1.5f, 0).duration(), 1.5f);
  // Every controller's start equal to its end: no duration.
  a3d::Animation equal = timed_animation(2.0f, 2.0f, 0);
  equal.mesh_objects[0].transform.set_start_time(3.0f);
  equal.mesh_objects[0].transform.set_end_time(3.0f);
  equal.named_nodes["node"].set_start_time(0.0f);
  equal.named_nodes["node"].set_end_time(0.0f);
  EXPECT_EQ(equal.duration(), 0.0f);
  // A node's and a morph's controllers count too.
  a3d::Animation node = timed_animation(0.0f, 1.5f, 0);
  node.named_nodes["node"].set_end_time(4.0f);
  node.named_nodes["node"].set_start_time(1.0f);
  EXPECT_FLOAT_EQ(node.duration(), 4.0f);
  a3d::Animation morph = timed_animation(0.0f, 1.5f, 0);
  auto* morph_time = new a3d::MorphTimeController;
  morph_time->set_start_time(0.5f);
  morph_time->set_end_time(2.5f);
  morph.mesh_objects[0].morph.add_controller(halvo::Refs<g::Controller>(morph_time));
  EXPECT_FLOAT_EQ(morph.duration(), 2.5f);
  // The discrete transform only when the mesh object uses it.
  a3d::Animation discrete = timed_animation(0.0f, 1.5f, 0);
  discrete.mesh_objects[0].discrete_transform.set_start_time(0.0f);
  discrete.mesh_objects[0].discrete_transform.set_end_time(7.0f);
  EXPECT_FLOAT_EQ(discrete.duration(), 1.5f);
  discrete.mesh_objects[0].has_discrete_transform = true;
  EXPECT_FLOAT_EQ(discrete.duration(), 7.0f);
  // No controllers at all.
  EXPECT_EQ(a3d::Animation().duration(), 0.0f);
}

TEST(AnimationDuration, LoopedWhenAnyControllerRepeats) {
  EXPECT_FALSE(timed_animation(0.0f, 1.0f, g::Controller::clamp).is_looped());
  EXPECT_TRUE(timed_animation(0.0f, 1.0f, g::Controller::loop).is_looped());
  EXPECT_TRUE(timed_animation(0.0f, 1.0f, g::Controller::ping_pong).is_looped());
  a3d::Animation node = timed_animation(0.0f, 1.0f, g::Controller::clamp);
  node.named_nodes["node"].set_mode(g::Controller::loop);
  EXPECT_TRUE(node.is_looped());
  a3d::Animation discrete = timed_animation(0.0f, 1.0f, g::Controller::clamp);
  discrete.mesh_objects[0].discrete_transform.set_mode(g::Controller::loop);
  EXPECT_FALSE(discrete.is_looped());
  discrete.mesh_objects[0].has_discrete_transform = true;
  EXPECT_TRUE(discrete.is_looped());
  EXPECT_FALSE(a3d::Animation().is_looped());
}

TEST(AnimationNodes, MatrixAndPositionInScreenOrientation) {
  a3d::Animation animation;
  g::TransformationController& hand = animation.named_nodes["hand"];
  hand.set_position_keys(keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
      {{Vector3f(10, 20, 0), 0.0f}, {Vector3f(30, 40, 0), 2.0f}}));
  hand.compute_range();
  hand.set_mode(g::Controller::clamp);
  const Matrix4 m = animation.node_matrix("hand", 1.0f);
  const Vector3f origin = halvo::mobrin::transform_point(Vector3f(0, 0, 0), m);
  EXPECT_FLOAT_EQ(origin.x, 20.0f);
  EXPECT_FLOAT_EQ(origin.y, -30.0f);
  const Vector3f up = halvo::mobrin::transform_point(Vector3f(0, 1, 0), m);
  EXPECT_FLOAT_EQ(up.y, -31.0f) << "model y up becomes screen y down";
  const halvo::math::Point2<float> p = animation.node_position("hand", 9.0f);  // clamped: 2 s
  EXPECT_FLOAT_EQ(p.x, 30.0f);
  EXPECT_FLOAT_EQ(p.y, -40.0f);

  // The pivot comes first.
  Matrix4 pivot;
  pivot.set(12, 5.0f);
  hand.set_pivot_matrix(pivot);
  const Vector3f moved =
      halvo::mobrin::transform_point(Vector3f(0, 0, 0), animation.node_matrix("hand", 0.0f));
  EXPECT_FLOAT_EQ(moved.x, 10.0f);  // pivot x inverse pivot x move: (5 - 5 + 10)
  EXPECT_TRUE(animation.node_matrix("foot", 1.0f).is_identity());
  EXPECT_EQ(animation.node_position("foot", 1.0f), halvo::math::Point2<float>(0, 0));
}

// ---- pixels -----------------------------------------------------------------------------

// A writer-made animation: a keyed, textured, scrolled quad at half alpha
// (depth 0) and a morph triangle in front of it (depth -1). Its textures
// are given to it after reading, as the loader would.
std::shared_ptr<a3d::Animation> written_and_read() {
  a3d::Animation source;
  a3d::MeshObject& quad = source.mesh_objects.emplace_back();
  make_rectangle(quad, 0, 0, 10, 8);
  quad.transform.set_position_keys(keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
      {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(8, 4, 0), 1.0f}}));
  auto* alpha = new a3d::AlphaController;
  alpha->set_default_value(0.5f);
  alpha->compute_range();
  quad.material.add_controller(halvo::Refs<g::Controller>(alpha));
  auto* scroll = new a3d::TextureTransformationController;
  scroll->set_default_value(a3d::TextureChannel::offset_u, 0.25f);
  scroll->compute_range();
  quad.material.add_controller(halvo::Refs<g::Controller>(scroll));
  quad.material.texture_name = "quad.png";

  a3d::MeshObject& morph = source.mesh_objects.emplace_back();
  morph.morph.targets = {
      {at_chunk(0, 0, 1, 0, 0), at_chunk(16, 0, 1, 1, 0), at_chunk(0, 16, 1, 0, 1)},
      {at_chunk(8, 0, 1, 0, 0), at_chunk(24, 0, 1, 1, 0), at_chunk(8, 16, 1, 0, 1)}};
  morph.morph.indices = {0, 1, 2};
  morph.morph.key_track.insert({0, 0.0f});
  morph.morph.key_track.insert({1, 1.0f});
  auto* morph_time = new a3d::MorphTimeController;
  morph_time->set_interpolator(
      keys_of<g::LinearInterpolator<g::LinearKey<float>>>({{0.0f, 0.0f}, {1.0f, 1.0f}}));
  morph_time->compute_range();
  morph.morph.add_controller(halvo::Refs<g::Controller>(morph_time));
  morph.material.texture_name = "morph.png";
  settle_ranges(source);

  auto read = a3d_test::read_animation(a3d_test::write_animation(source));
  if (!read.animation) return nullptr;
  give_texture(read.animation->mesh_objects[0].material,
               checker_texture(8, 0xFFE04010, 0x8020A0F0));
  give_texture(read.animation->mesh_objects[1].material,
               checker_texture(4, 0xFF30C030, 0xC0FFFF00));
  return read.animation;
}

TEST(AnimationPixels, WrittenAnimationDrawsAsItsTrianglesDrawnDirectly) {
  const std::shared_ptr<a3d::Animation> animation = written_and_read();
  ASSERT_TRUE(animation);
  auto drawn = make_image(64, 64, 0xFF000000);
  {
    Kovra::Graphics g(drawn.get());
    animation->render_at(g, 20, 12, 0.5f, 2.0f, Color(255, 255, 255, 255));
  }

  // The golden: the same triangles worked out by hand and drawn through the
  // context directly. At 0.5 s the quad has moved by (4, 2) in model space
  // (chunk (cx + 4, cy - 2)), its texture scrolled by -0.25 in u; the morph
  // is halfway, 4 units to the right. Screen = chunk x 2 + (20, 12).
  auto golden = make_image(64, 64, 0xFF000000);
  {
    Kovra::Graphics g(golden.get());
    g.SetColorizeImages(true);
    auto vertex = [](float x, float y, float u, float v) {
      TexturedVertex out;
      out.x = x, out.y = y, out.u = u, out.v = v, out.color = 0;
      return out;
    };
    const TexturedVertex morph[3] = {vertex(28, 12, 0, 0), vertex(60, 12, 1, 0),
                                     vertex(28, 44, 0, 1)};
    g.SetColor(Color(255, 255, 255, 255));
    g.DrawTexturedTriangles(animation->mesh_objects[1].material.current_texture.get(), morph, 1);
    const TexturedVertex tl = vertex(28, 8, -0.25f, 0), tr = vertex(48, 8, 0.75f, 0),
                         br = vertex(48, 24, 0.75f, 1), bl = vertex(28, 24, -0.25f, 1);
    const TexturedVertex quad[6] = {tl, tr, br, tl, br, bl};
    g.SetColor(Color(255, 255, 255, 127));
    g.DrawTexturedTriangles(animation->mesh_objects[0].material.current_texture.get(), quad, 2);
  }

  int changed = 0;
  const uint32_t* ours = drawn->GetBits();
  const uint32_t* theirs = golden->GetBits();
  for (int i = 0; i < 64 * 64; ++i) {
    ASSERT_EQ(ours[i], theirs[i]) << "pixel " << i % 64 << ", " << i / 64;
    if (theirs[i] != 0xFF000000) ++changed;
  }
  // Both parts are on the picture: the morph triangle's 512 pixels and the
  // quad's 320, overlapping.
  EXPECT_GT(changed, 500);

  // The hit test draws the same way: in white, so a point of the morph
  // outside the quad shows its texel itself (an opaque one, at u 1/16 and
  // v 9/16 of the triangle).
  EXPECT_EQ(animation->get_pixel({4.5f, 8.5f}, 0.5f), 0xFF30C030u);
}

TEST(AnimationPixels, DrawingOnTwoThreadsAtOnce) {
  // Each thread its own animation and image: no buffer may be shared
  // between calls.
  auto run = [](int seed, std::vector<uint32_t>& out) {
    a3d::Animation animation;
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    const float s = 4.0f + static_cast<float>(seed);
    for (int i = 0; i < 200; ++i) {
      const float x = static_cast<float>((i * 7 + seed * 13) % 56);
      const float y = static_cast<float>((i * 11 + seed * 5) % 56);
      const int32_t base = static_cast<int32_t>(object.mesh.vertices.size());
      object.mesh.vertices.push_back(at_chunk(x, y, 0, 0, 0));
      object.mesh.vertices.push_back(at_chunk(x + s, y, 0, 1, 0));
      object.mesh.vertices.push_back(at_chunk(x, y + s, 0, 0, 1));
      object.mesh.indices.insert(object.mesh.indices.end(), {base, base + 1, base + 2});
    }
    give_texture(
        object.material,
        checker_texture(4, 0xFF000000u | static_cast<uint32_t>(seed * 0x111111), 0xFFFFFFFF));
    auto image = make_image(64, 64, 0);
    for (int round = 0; round < 30; ++round) {
      Kovra::Graphics g(image.get());
      animation.render_at(g, 0, 0, static_cast<float>(round % 3), 1.0f, Color(255, 255, 255, 255));
    }
    out.assign(image->GetBits(), image->GetBits() + 64 * 64);
  };
  std::vector<uint32_t> alone[2], together[2];
  run(1, alone[0]);
  run(2, alone[1]);
  std::thread first([&] { run(1, together[0]); });
  std::thread second([&] { run(2, together[1]); });
  first.join();
  second.join();
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
  EXPECT_NE(alone[0], alone[1]);
}

}  // namespace
