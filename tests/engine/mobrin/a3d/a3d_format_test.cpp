// The .a3d format: hand-made bytes of every accepted block version read as
// published and write back at the versions written; ordering rules of keys
// and nodes; the checks after reading; counts bounded by the bytes left; and
// the faults of shared, foreign and misplaced controllers.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/Image.h"
#include "halvo/Exception.h"
#include "halvo/g/LinearController.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Factories.h"
#include "engine/mobrin/a3d/a3d_test_support.h"
#include "support/AllocationWatch.h"

namespace {

namespace a3d = halvo::mobrin::a3d;
namespace g = halvo::g;
using a3d_test::Bytes;
using a3d_test::header;
using a3d_test::read_animation;
namespace wire = a3d_test::wire;
namespace names = a3d_test::names;

// An animation read from a stream that must read.
std::shared_ptr<a3d::Animation> read_ok(const std::string& stream) {
  // The expectations report the reader's message but do not stop the test, so the result may be
  // null. That is why the callers assert on it before they look inside.
  const a3d_test::Read read = read_animation(stream);
  EXPECT_FALSE(read.raised) << read.message;
  EXPECT_TRUE(read.animation);
  return read.animation;
}

// The animation written with a header of flags 0 (no size prefixes), as the
// hand-made streams are.
std::string write_unsized(const a3d::Animation& animation) {
  std::stringbuf buffer(std::ios_base::out);
  halvo::io::OStream out(&buffer);
  // Set before writing, so that the result can be compared byte for byte with header() followed by
  // a hand-made body. With size prefixes in the stream the two would differ even for equal
  // content.
  out.set_flags(0);
  a3d::write_a3d(out, animation);
  return buffer.str();
}

// One mesh object around the given material, morph or static mesh.
Bytes object_with_material(const Bytes& material) {
  // The static mesh and the morph are empty and have no indices, so the checks after reading have
  // nothing to object to in them. A failure then comes from the material block handed in.
  return wire::mesh_object(wire::static_mesh({}, {}), wire::empty_morph(), material);
}
Bytes object_with_morph(const Bytes& morph) {
  return wire::mesh_object(wire::static_mesh({}, {}), morph, wire::material("", 1, 0, {}));
}

std::vector<float> times_of(const a3d::MeshMorph& morph) {
  std::vector<float> times;
  // The times are taken in stored order, so comparing the list shows both which keys were kept and
  // that they are sorted.
  for (const auto& key : morph.key_track.keys()) times.push_back(key.time);
  return times;
}

// ---- block versions ---------------------------------------------------------------------

struct MaterialCase {
  const char* name;
  Bytes block;  // the material block as found in a file
  // This and the names are what the material must hold after reading, which is not always what the
  // block says: the version 2 block carries mode 5 and expects 0.
  int32_t draw_mode;
  std::vector<std::string> texture_names;
};

TEST(A3dVersions, MaterialBlocksOfEveryVersionReadAndWriteBackAsVersion3) {
  // The blocks grow with the version: 0 has the name, alpha and a controller count, 1 adds the
  // draw mode, and 2 and 3 add texture names before the controller count. Mode 5 becomes 0 in
  // versions 1 and 2 and is kept in 3, while mode 2 is already kept in version 1.
  const MaterialCase cases[] = {
      {"version 0: no draw mode, no names", Bytes().i32(0).text("t.png").f32(0.5f).i32(0), 0, {}},
      {"version 1, mode 2 kept", Bytes().i32(1).text("t.png").f32(0.5f).i32(2).i32(0), 2, {}},
      {"version 1, mode 5 becomes 0", Bytes().i32(1).text("t.png").f32(0.5f).i32(5).i32(0), 0, {}},
      {"version 2, mode 5 becomes 0",
       Bytes().i32(2).text("t.png").f32(0.5f).i32(5).i32(2).text("a").text("b").i32(0),
       0,
       {"a", "b"}},
      {"version 3, mode 5 kept",
       Bytes().i32(3).text("t.png").f32(0.5f).i32(5).i32(1).text("a").i32(0),
       5,
       {"a"}},
  };
  for (const MaterialCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto animation = read_ok(header() + wire::body({object_with_material(c.block)}).str());
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->mesh_objects.size(), 1u);
    const a3d::Material& material = animation->mesh_objects[0].material;
    EXPECT_EQ(material.texture_name, "t.png");
    EXPECT_EQ(material.alpha, 0.5f);
    EXPECT_EQ(material.draw_mode, c.draw_mode);
    EXPECT_EQ(material.texture_names, c.texture_names);
    // The last integer of each block is the controller count of 0. Finding the list empty, with
    // the names intact, shows that the reader took neither a field too many nor one too few for
    // the version.
    EXPECT_TRUE(material.controllers().empty());
    // The expected bytes use the mode after conversion. A mode 5 from a version 1 block is written
    // as 0, so it does not come back to life when the result is read as version 3.
    EXPECT_EQ(write_unsized(*animation),
              header() + wire::body({object_with_material(wire::material("t.png", 0.5f, c.draw_mode,
                                                                         c.texture_names))})
                             .str());
  }
}

struct TrackCase {
  const char* name;
  int32_t tag;  // 0: no tag
};

TEST(A3dVersions, KeyTracksTaggedOldOrNotReadTheSameKeysAndWriteBackTagged) {
  const TrackCase cases[] = {{"tag -255", -255}, {"tag -256", -256}, {"no tag", 0}};
  // Two targets of two vertices each, so the key values 0 and 1 and the indices 0, 1, 1 pass the
  // checks made after reading.
  const std::vector<std::vector<Bytes>> targets = {
      {wire::vertex(0, 0, 0, 0, 0, 1), wire::vertex(1, 0, 0, 0, 0, 2)},
      {wire::vertex(0, 2, 0, 0, 0, 3), wire::vertex(2, 0, 0, 0, 0, 4)}};
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The range 0.25 to 0.75 is deliberately narrower than the key times 0 to 1. It shows that a
    // key track keeps the range in its record, where a controller's range is worked out from the
    // keys instead.
    const Bytes track = wire::key_track(c.tag, 0.25f, 0.75f, {{0, 0.0f}, {1, 1.0f}});
    const auto animation = read_ok(
        header() + wire::body({object_with_morph(wire::morph(targets, track, {0, 1, 1}))}).str());
    ASSERT_TRUE(animation);
    const a3d::MeshMorph& morph = animation->mesh_objects[0].morph;
    EXPECT_EQ(morph.key_track.first_time(), 0.25f);
    EXPECT_EQ(morph.key_track.last_time(), 0.75f);
    ASSERT_EQ(morph.key_track.size(), 2u);
    EXPECT_EQ(morph.key_track.keys()[1].value, 1);
    EXPECT_EQ(morph.targets.size(), 2u);
    EXPECT_EQ(morph.indices, (std::vector<int32_t>{0, 1, 1}));
    // Whichever tag was read, -255 is written. The two other cases therefore do not return their
    // own bytes, and the expected track is built separately from the one read.
    const Bytes written = wire::key_track(-255, 0.25f, 0.75f, {{0, 0.0f}, {1, 1.0f}});
    EXPECT_EQ(
        write_unsized(*animation),
        header() + wire::body({object_with_morph(wire::morph(targets, written, {0, 1, 1}))}).str());
  }
}

TEST(A3dVersions, AMorphOfVersion0IsFourBytesAndLeavesTheMorphEmpty) {
  // The material that follows must be read from the fifth byte on.
  const Bytes object = wire::mesh_object(wire::static_mesh({}, {}), Bytes().i32(0),
                                         wire::material("after.png", 0.25f, 1, {}));
  // If the reader looked for target counts after the version, it would take them from the
  // material's bytes, and the name, draw mode and written bytes checked below would no longer
  // agree.
  const auto animation = read_ok(header() + wire::body({object}).str());
  ASSERT_TRUE(animation);
  const a3d::MeshObject& read = animation->mesh_objects[0];
  EXPECT_TRUE(read.morph.targets.empty());
  EXPECT_TRUE(read.morph.key_track.empty());
  EXPECT_TRUE(read.morph.indices.empty());
  EXPECT_TRUE(read.morph.controllers().empty());
  EXPECT_EQ(read.material.texture_name, "after.png");
  EXPECT_EQ(read.material.draw_mode, 1);
  // The four-byte morph is not written back as it was found: the output holds a complete empty
  // morph block, followed by the same material.
  EXPECT_EQ(write_unsized(*animation),
            header() + wire::body({wire::mesh_object(wire::static_mesh({}, {}), wire::empty_morph(),
                                                     wire::material("after.png", 0.25f, 1, {}))})
                           .str());
}

struct ControllerCase {
  const char* name;
  Bytes record;  // the controller record as found in a file
  // From here on the fields are the state expected after reading. Where a record has no room for a
  // field, the expected value is the one a controller has without it: not finished, mode 1, offset
  // 0, speed 1.
  bool enabled;
  bool finished;
  int32_t mode;
  float offset;
  float speed;
};

TEST(A3dVersions, ControllerRecordsOfEveryVersionReadAndWriteBackTagged0xFF02) {
  const float inf = std::numeric_limits<float>::infinity();
  // In the two short records enabled is a 32-bit integer, and any non-zero value counts, so 7
  // reads as true. The 0xFF01 record has a single byte for it and goes on straight to the next
  // field, so reading a finished byte there would shift the mode, offset and speed.
  const ControllerCase cases[] = {
      {"0xFF02", wire::controller({false, true, 0, 5, 6, 0.5f, 2}), false, true, 0, 0.5f, 2},
      {"0xFF01: no finished byte",
       Bytes().u16(0xFF01).u8(1).i32(0).i32(2).f32(5).f32(6).f32(0.25f).f32(3), true, false, 2,
       0.25f, 3},
      {"0xFF00: enabled and target only", Bytes().u16(0xFF00).i32(0).i32(0), false, false, 1, 0, 1},
      {"untagged: enabled and target only", Bytes().i32(7).i32(0), true, false, 1, 0, 1},
  };
  for (const ControllerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes list =
        Bytes().new_object(2, names::alpha).add(wire::float_controller(c.record, 0.5f));
    const auto animation = read_ok(
        header() + wire::body({object_with_material(wire::material("", 1, 0, {}, 1, list))}).str());
    ASSERT_TRUE(animation);
    const auto& controllers = animation->mesh_objects[0].material.controllers();
    ASSERT_EQ(controllers.size(), 1u);
    const auto* alpha = dynamic_cast<const a3d::AlphaController*>(controllers.front().get());
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->enabled(), c.enabled);
    EXPECT_EQ(alpha->finished(), c.finished);
    EXPECT_EQ(alpha->mode(), c.mode);
    EXPECT_EQ(alpha->time_offset(), c.offset);
    EXPECT_EQ(alpha->speed(), c.speed);
    EXPECT_EQ(alpha->default_value(), 0.5f);
    // The range comes from the keys: none here.
    EXPECT_EQ(alpha->start_time(), 3.4028235e38f);
    // With no keys the range runs from the largest float down to 0. The times 5 and 6 stored in
    // the first two records are thus dropped on reading, and the written record expected below
    // carries the empty range in their place.
    EXPECT_EQ(alpha->end_time(), 0.0f);
    const Bytes written =
        Bytes()
            .new_object(2, names::alpha)
            .add(wire::float_controller(wire::controller({c.enabled, c.finished, c.mode,
                                                          3.4028235e38f, 0, c.offset, c.speed}),
                                        0.5f));
    EXPECT_EQ(
        write_unsized(*animation),
        header() +
            wire::body({object_with_material(wire::material("", 1, 0, {}, 1, written))}).str());
    (void)inf;
  }
}

TEST(A3dVersions, TransformRecordsTaggedMinus254Minus255OrNotReadTheSamePlacement) {
  const std::string discrete_keys =
      "class halvo::g::DiscreteInterpolator<struct halvo::g::DiscreteKey<class "
      "halvo::math::Vector3<float> > >";
  struct Case {
    const char* name;
    Bytes record;
  };
  // The records agree up to the controller and from the placement on; the tag decides what lies
  // between. Without a tag or with -254 there are three key references, and with -255 three more
  // follow, which must be consumed for the placement to be found.
  const Case cases[] = {
      {"tag -254", Bytes()
                       .add(wire::controller())
                       .i32(-254)
                       .null_counted()
                       .null_counted()
                       .null_counted()
                       .add(wire::placement(1, 2, 3))},
      {"tag -255 with three unused discrete references",
       Bytes()
           .add(wire::controller())
           .i32(-255)
           .null_counted()
           .null_counted()
           .null_counted()
           // A discrete interpolator that is read and let go, then two nulls.
           .new_object(2, discrete_keys)
           .u8(0)
           .f32(0)
           .f32(1)
           .i32(1)
           .f32(7)
           .f32(7)
           .f32(7)
           .f32(0)
           .i32(3)
           .i32(0)
           .text("long")
           .i32(4)
           .i32(0)
           .null_counted()
           .null_counted()
           .add(wire::placement(1, 2, 3))},
      {"no tag", Bytes()
                     .add(wire::controller())
                     .null_counted()
                     .null_counted()
                     .null_counted()
                     .add(wire::placement(1, 2, 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put together piece by piece because the transform record is the part that varies. The order
    // is version, static mesh, morph, material, transform, discrete transform and the flag byte.
    const Bytes object = Bytes()
                             .i32(1)
                             .add(wire::static_mesh({}, {}))
                             .add(wire::empty_morph())
                             .add(wire::material("", 1, 0, {}))
                             .add(c.record)
                             .add(wire::discrete_transform())
                             .u8(0);
    const auto animation = read_ok(header() + wire::body({object}).str());
    ASSERT_TRUE(animation);
    const g::TransformationController& transform = animation->mesh_objects[0].transform;
    EXPECT_EQ(transform.default_position(), g::Vector3f(1, 2, 3));
    // Holds for the -255 case too, although its record carries a discrete key with the value 7, 7,
    // 7. That interpolator must not end up as the position keys.
    EXPECT_FALSE(transform.position_keys());
    EXPECT_EQ(write_unsized(*animation),
              header() + wire::body({Bytes()
                                         .i32(1)
                                         .add(wire::static_mesh({}, {}))
                                         .add(wire::empty_morph())
                                         .add(wire::material("", 1, 0, {}))
                                         .add(wire::transform(1, 2, 3))
                                         .add(wire::discrete_transform())
                                         .u8(0)})
                             .str());
  }
}

TEST(A3dVersions, AMeshObjectBelowVersion1HasNoDiscreteTransformAndWritesBackFaithfully) {
  // Every version is read; below 1 (negative ones too) the block ends after
  // the transform, without a discrete transform or a flag byte.
  struct Case {
    const char* name;
    int32_t version;
  };
  // The negative versions show that the test in the reader has to be "below 1" on a signed number.
  // Comparing with 0, or treating the version as unsigned, would go on to look for a discrete
  // transform that is not in the block.
  const std::vector<Case> cases = {{"version 0", 0},
                                   {"version -1", -1},
                                   {"the version the fuzzer found", -1124007936},
                                   {"the lowest version", std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes old_object = Bytes()
                                 .i32(c.version)
                                 .add(wire::static_mesh({}, {}))
                                 .add(wire::empty_morph())
                                 .add(wire::material("old", 1, 0, {}))
                                 .add(wire::transform(1, 0, 0));
    // A second object right after it, with the flag set, shows where the
    // first one ended.
    const Bytes new_object = wire::mesh_object(wire::static_mesh({}, {}), wire::empty_morph(),
                                               wire::material("new", 1, 0, {}), true);
    const auto animation = read_ok(header() + wire::body({old_object, new_object}).str());
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->mesh_objects.size(), 2u);
    EXPECT_FALSE(animation->mesh_objects[0].has_discrete_transform);
    EXPECT_EQ(animation->mesh_objects[0].transform.default_position(), g::Vector3f(1, 0, 0));
    EXPECT_EQ(animation->mesh_objects[1].material.texture_name, "new");
    // The flag is the last byte of the second object, so finding it set shows that both objects
    // were read to their proper ends.
    EXPECT_TRUE(animation->mesh_objects[1].has_discrete_transform);
    // It is written as version 1 with an empty discrete transform, whose
    // range is that of no keys, as reading that block back gives it: what
    // was read writes back the same after a second reading.
    const Bytes rewritten = Bytes()
                                .i32(1)
                                .add(wire::static_mesh({}, {}))
                                .add(wire::empty_morph())
                                .add(wire::material("old", 1, 0, {}))
                                .add(wire::transform(1, 0, 0))
                                .add(wire::discrete_transform())
                                .u8(0);
    const std::string written = write_unsized(*animation);
    EXPECT_EQ(written, header() + wire::body({rewritten, new_object}).str());
    const auto again = read_ok(written);
    ASSERT_TRUE(again);
    // The first stream cannot serve for this comparison, since its old object changes version when
    // written. From the second stream on, reading and writing must leave the bytes alone.
    EXPECT_EQ(write_unsized(*again), written);
  }
}

TEST(A3dVersions, AnAnimationOfVersion0HasNoNamedNodes) {
  // Nothing follows the mesh objects: reading a node count would fail.
  const auto animation =
      read_ok(header() + Bytes().i32(0).i32(1).add(wire::triangle_object()).str());
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->mesh_objects.size(), 1u);
  EXPECT_TRUE(animation->named_nodes.empty());
  // No byte of this stream gives a chunk time, so -1 is the value an animation is left with when
  // none was read.
  EXPECT_EQ(animation->chunk_time, -1.0f);
  // The output is in the current version, so it gains a node count that the input did not have.
  EXPECT_EQ(write_unsized(*animation), header() + wire::body({wire::triangle_object()}).str());
}

TEST(A3dVersions, AHeaderlessStreamReadsAsALegacyStream) {
  // Legacy factory references name a new factory by length and bytes alone.
  const Bytes list =
      Bytes().i32(2).text(names::alpha).add(wire::float_controller(wire::controller(), 0.5f));
  const auto animation =
      read_ok(wire::body({object_with_material(wire::material("", 1, 0, {}, 1, list))}).str());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->mesh_objects[0].material.controllers().size(), 1u);
  // The cast shows that the legacy reference led to the right factory and not merely to some
  // controller. The reference is spelled by hand above, as tag, length and name, where the streams
  // with a header use new_object.
  EXPECT_NE(dynamic_cast<const a3d::AlphaController*>(
                animation->mesh_objects[0].material.controllers().front().get()),
            nullptr);
}

// ---- counts and order ---------------------------------------------------------------------

TEST(A3dCounts, ACountOfMinus2IsFollowedByTheRealCount) {
  // After the version 0 both counts of this mesh, of the indices and of the vertices, are written
  // as -2 and then 3. Taking -2 as the count itself would leave the 3 to be read as the first
  // element.
  const Bytes mesh = Bytes()
                         .i32(0)
                         .i32(-2)
                         .i32(3)
                         .i32(0)
                         .i32(1)
                         .i32(2)
                         .i32(-2)
                         .i32(3)
                         .add(wire::vertex(0, 0, 0, 0, 0, 0))
                         .add(wire::vertex(1, 0, 0, 0, 0, 0))
                         .add(wire::vertex(0, 1, 0, 0, 0, 0));
  const Bytes material =
      Bytes().i32(3).text("").f32(1).i32(0).i32(-2).i32(3).text("a").text("b").text("c").i32(0);
  const Bytes object = wire::mesh_object(mesh, wire::empty_morph(), material);
  // The same form is used for the mesh objects, so the body is built by hand: version 1, the count
  // as -2 and 3, three objects and 0 named nodes. A misread count inside any object would put the
  // next one out of place.
  const auto animation = read_ok(
      header() + Bytes().i32(1).i32(-2).i32(3).add(object).add(object).add(object).i32(0).str());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->mesh_objects.size(), 3u);
  for (const a3d::MeshObject& read : animation->mesh_objects) {
    EXPECT_EQ(read.mesh.indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(read.mesh.vertices.size(), 3u);
    EXPECT_EQ(read.material.texture_names, (std::vector<std::string>{"a", "b", "c"}));
  }
}

TEST(A3dCounts, EqualKeyTimesKeepTheFirstKeyAndNonFiniteTimesAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Unnumbered
  const std::vector<std::vector<Bytes>> targets = {{wire::vertex(0, 0, 0, 0, 0, 0)},
                                                   {wire::vertex(1, 0, 0, 0, 0, 0)},
                                                   {wire::vertex(2, 0, 0, 0, 0, 0)}};
  // The pairs are value and time. The NaN and infinite times go, (0, 0.5) gives way to the earlier
  // (1, 0.5), and (0, 0.0) sorts to the front, which leaves times 0 and 0.5. Three targets exist
  // so that the dropped keys with value 2 would have been valid but for their times.
  const Bytes track =
      wire::key_track(-255, 0, 1, {{1, 0.5f}, {2, nan}, {0, 0.5f}, {2, inf}, {0, 0.0f}});
  const auto animation =
      read_ok(header() + wire::body({object_with_morph(wire::morph(targets, track, {0}))}).str());
  ASSERT_TRUE(animation);
  const a3d::MeshMorph& morph = animation->mesh_objects[0].morph;
  EXPECT_EQ(times_of(morph), (std::vector<float>{0.0f, 0.5f}));
  ASSERT_EQ(morph.key_track.size(), 2u);
  // The times alone cannot tell which of the two keys at 0.5 was kept. The value 1 belongs to the
  // first, the value 0 to the one that came later.
  EXPECT_EQ(morph.key_track.keys()[1].value, 1);
}

TEST(A3dCounts, NodesOfOneNameLeaveTheLastAndNodesAreKeptInNameOrder) {
  // The names arrive as b, a, b with positions 1, 2 and 3. The later b replaces the earlier, the
  // opposite of the rule for equal key times, and the output has a before b whatever order was
  // read.
  const auto animation = read_ok(header() + wire::body({}, {{"b", wire::transform(1, 0, 0)},
                                                            {"a", wire::transform(2, 0, 0)},
                                                            {"b", wire::transform(3, 0, 0)}})
                                                .str());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->named_nodes.size(), 2u);
  EXPECT_EQ(animation->named_nodes.at("a").default_position().x, 2.0f);
  EXPECT_EQ(animation->named_nodes.at("b").default_position().x, 3.0f);
  EXPECT_EQ(
      write_unsized(*animation),
      header() +
          wire::body({}, {{"a", wire::transform(2, 0, 0)}, {"b", wire::transform(3, 0, 0)}}).str());
}

TEST(A3dCounts, ANodeThatFailsToReadEndsTheNodesAndIsNotKept) {
  // The second node's controller is cut short: with exceptions off the
  // reader keeps the first node and stops.
  const std::string stream = header() + Bytes()
                                            .i32(1)
                                            .i32(0)
                                            .i32(2)
                                            .text("a")
                                            .add(wire::transform(2, 0, 0))
                                            .text("b")
                                            .add(wire::controller())
                                            .str();
  std::stringbuf buffer(stream, std::ios_base::in);
  halvo::io::IStream in(&buffer);
  // Has to be set before anything is read. With exceptions on, the cut record would raise out of
  // read and the state left behind could not be looked at in this way.
  in.set_exceptions(0);
  in.read_header();
  a3d::Animation animation;
  // Read straight into a local animation, so that what was gathered before the failure can still
  // be inspected. The count promised two nodes, but the second ends after its controller record.
  animation.read(in);
  EXPECT_FALSE(in.good());
  ASSERT_EQ(animation.named_nodes.size(), 1u);
  EXPECT_EQ(animation.named_nodes.count("a"), 1u);
}

struct HugeCountCase {
  const char* name;
  std::string stream;
};

TEST(A3dCounts, CountsBeyondTheBytesLeftFailWithoutAllocatingForThem) {
  // 2147483632, close to the largest 32-bit count and still positive, so it cannot be mistaken for
  // the -2 form. At four bytes each, that many indices would take nearly 8 GiB.
  const int32_t huge = 0x7FFFFFF0;
  const Bytes empty_static = wire::static_mesh({}, {});
  const Bytes plain_material = wire::material("", 1, 0, {});
  // Each stream is well formed up to the one count under test, so the reader gets as far as that
  // count. Little or nothing follows it, far less than such a number of elements could need.
  const HugeCountCase cases[] = {
      {"mesh objects", Bytes().i32(1).i32(huge).add(wire::triangle_object()).str()},
      {"mesh objects after -2",
       Bytes().i32(1).i32(-2).i32(huge).add(wire::triangle_object()).str()},
      {"named nodes", Bytes().i32(1).i32(0).i32(huge).text("n").add(wire::transform()).str()},
      {"indices", wire::body({wire::mesh_object(Bytes().i32(0).i32(huge).i32(0),
                                                wire::empty_morph(), plain_material)})
                      .str()},
      {"vertices", wire::body({wire::mesh_object(Bytes().i32(0).i32(0).i32(huge).add(
                                                     wire::vertex(0, 0, 0, 0, 0, 0)),
                                                 wire::empty_morph(), plain_material)})
                       .str()},
      {"morph targets", wire::body({wire::mesh_object(empty_static, Bytes().i32(1).i32(huge).i32(0),
                                                      plain_material)})
                            .str()},
      {"morph keys",
       wire::body(
           {wire::mesh_object(empty_static, Bytes().i32(1).i32(0).i32(-255).f32(0).f32(1).i32(huge),
                              plain_material)})
           .str()},
      {"texture names",
       wire::body({wire::mesh_object(empty_static, wire::empty_morph(),
                                     Bytes().i32(3).text("").f32(1).i32(0).i32(huge).text("a"))})
           .str()},
      {"controllers",
       wire::body(
           {wire::mesh_object(empty_static, wire::empty_morph(),
                              Bytes().i32(3).text("").f32(1).i32(0).i32(0).i32(huge).i32(0))})
           .str()},
      {"texture name length", wire::body({wire::mesh_object(empty_static, wire::empty_morph(),
                                                            Bytes().i32(3).i32(huge).raw("abc"))})
                                  .str()},
  };
  for (const HugeCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and before the read, so the peak belongs to this stream alone.
    test_support::AllocationWatch allocations;
    const a3d_test::Read read = read_animation(header() + c.stream);
    EXPECT_TRUE(read.raised);
    EXPECT_FALSE(read.animation);
    // The limit of 1 MiB leaves room for the small objects and the message. Reserving even one
    // byte per promised element would take about 2 GB and go far past it.
    EXPECT_LT(allocations.peak(), 1u << 20);
  }
}

// ---- checks after reading ----------------------------------------------------------------

struct InvalidCase {
  const char* name;
  Bytes object;
  const char* block;  // named in the message
};

TEST(A3dValidation, IndicesAndKeysThatDrawingCannotUseAreRefusedNamingTheBlock) {
  // The two vertex lists differ in length by one, so index 2 is valid for the first and just out
  // of range for the second.
  const std::vector<Bytes> three = {wire::vertex(0, 0, 0, 0, 0, 0), wire::vertex(1, 0, 0, 0, 0, 0),
                                    wire::vertex(0, 1, 0, 0, 0, 0)};
  const std::vector<Bytes> two = {three[0], three[1]};
  const Bytes one_key = wire::key_track(-255, 0, 1, {{0, 0}});
  const Bytes material = wire::material("", 1, 0, {});
  // The faults sit right at the limits: index 3 with vertices 0 to 2, or key value 1 with a single
  // target. For a morph the shortest target sets the limit, so index 2 is refused with targets of
  // three and two vertices, although it fits the first.
  const InvalidCase cases[] = {
      {"static index at the vertex count",
       wire::mesh_object(wire::static_mesh({0, 1, 3}, three), wire::empty_morph(), material),
       "static mesh"},
      {"negative static index",
       wire::mesh_object(wire::static_mesh({0, -1, 2}, three), wire::empty_morph(), material),
       "static mesh"},
      {"static indices without vertices",
       wire::mesh_object(wire::static_mesh({0, 0, 0}, {}), wire::empty_morph(), material),
       "static mesh"},
      {"morph key naming no target",
       object_with_morph(
           wire::morph({three}, wire::key_track(-255, 0, 1, {{0, 0}, {1, 1}}), {0, 1, 2})),
       "morph"},
      {"negative morph key",
       object_with_morph(wire::morph({three}, wire::key_track(-255, 0, 1, {{-1, 0}}), {0, 1, 2})),
       "morph"},
      {"morph indices without keys",
       object_with_morph(wire::morph({three}, wire::key_track(-255, 0, 1, {}), {0, 1, 2})),
       "morph"},
      {"morph index beyond the shorter target",
       object_with_morph(
           wire::morph({three, two}, wire::key_track(-255, 0, 1, {{0, 0}, {1, 1}}), {0, 1, 2})),
       "morph"},
      {"morph indices without targets", object_with_morph(wire::morph({}, one_key, {0, 0, 0})),
       "morph"},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A sound object first, so the message must name the second.
    const a3d_test::Read read =
        read_animation(header() + wire::body({wire::triangle_object(), c.object}).str());
    EXPECT_TRUE(read.raised);
    EXPECT_FALSE(read.animation);
    // Objects are counted from 0, so this is the second one, the faulty object after the sound
    // triangle.
    EXPECT_NE(read.message.find("mesh object 1"), std::string::npos) << read.message;
    EXPECT_NE(read.message.find(c.block), std::string::npos) << read.message;
  }
}

TEST(A3dValidation, MorphsWithoutIndicesAndSoundMorphsPass) {
  const std::vector<Bytes> three = {wire::vertex(0, 0, 0, 0, 0, 0), wire::vertex(1, 0, 0, 0, 0, 0),
                                    wire::vertex(0, 1, 0, 0, 0, 0)};
  // Keys are looked at only when the morph is drawn, i.e. has indices.
  const auto undrawn = read_ok(
      header() +
      wire::body({object_with_morph(wire::morph({}, wire::key_track(-255, 0, 1, {{4, 0}}), {}))})
          .str());
  // Key value 4 names a target that does not exist, yet nothing is refused because the index list
  // is empty. The same kind of morph with indices is among the refused cases above.
  EXPECT_TRUE(undrawn);
  const auto sound = read_ok(
      header() +
      wire::body({object_with_morph(wire::morph(
                     {three, three}, wire::key_track(-255, 0, 1, {{0, 0}, {1, 1}}), {2, 1, 0}))})
          .str());
  // This morph lies just inside the limits: key values 0 and 1 with two targets, and a highest
  // index of 2 with three vertices in each.
  EXPECT_TRUE(sound);
}

// ---- the writer ----------------------------------------------------------------------------

TEST(A3dWriter, WhatTheWriterWritesReadsBackToTheSameBytesWithOrWithoutHeader) {
  const auto sample = a3d_test::sample_animation();
  const std::string written = a3d_test::write_animation(*sample);
  const auto read = read_ok(written);
  ASSERT_TRUE(read);
  EXPECT_EQ(a3d_test::write_animation(*read), written);
  // The argument false leaves the header out, so the reader takes the legacy path. Writing the
  // result with a header must give the first bytes again, which shows that the animation is the
  // same whichever form it came from.
  const auto legacy = read_ok(a3d_test::write_animation(*sample, false));
  ASSERT_TRUE(legacy);
  EXPECT_EQ(a3d_test::write_animation(*legacy), written);

  // Equal bytes would also result if a field were lost in the first writing, as it would be absent
  // both times. These checks therefore go back to the sample and its known values.
  ASSERT_EQ(read->mesh_objects.size(), 2u);
  const a3d::MeshObject& second = read->mesh_objects[1];
  EXPECT_TRUE(second.has_discrete_transform);
  EXPECT_EQ(second.material.texture_names, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(second.material.draw_mode, a3d::Material::multiply);
  EXPECT_TRUE(second.morph.same_fields(sample->mesh_objects[1].morph));
  EXPECT_TRUE(read->mesh_objects[0].material.same_fields(sample->mesh_objects[0].material));
  EXPECT_EQ(read->mesh_objects[0].mesh, sample->mesh_objects[0].mesh);
  EXPECT_EQ(read->named_nodes.size(), 2u);
  EXPECT_EQ(read->named_nodes.at("hand").default_position(), g::Vector3f(4, 5, 6));
}

TEST(A3dWriter, ACopyKeepsSharedControllersSharedAndWritesTheSameBytes) {
  const auto sample = a3d_test::sample_animation();
  const a3d::Animation copy(*sample);
  // Equal bytes do not show whether the copy still points into the sample, so the controllers and
  // their targets are compared by address afterwards.
  EXPECT_EQ(a3d_test::write_animation(copy), a3d_test::write_animation(*sample));
  // The alpha controller of both materials: one copy, new, in both lists.
  const g::Controller* first = copy.mesh_objects[0].material.controllers().back().get();
  const g::Controller* second = copy.mesh_objects[1].material.controllers().back().get();
  EXPECT_EQ(first, second);
  EXPECT_NE(first, sample->mesh_objects[0].material.controllers().back().get());
  EXPECT_NE(dynamic_cast<const a3d::AlphaController*>(first), nullptr);
  // Its target is one of the copied materials, never a clone made only to
  // be a target.
  const halvo::io::Object* target = first->target();
  // One controller in two lists has a single target, so either material will do, but it must be a
  // material of the copy. A target left in the sample would let the copy drive the original's
  // fields.
  EXPECT_TRUE(target == &copy.mesh_objects[0].material || target == &copy.mesh_objects[1].material);
  for (const a3d::MeshObject& object : copy.mesh_objects) {
    // Nothing is shared among these, so the check is stricter: the controllers in a morph's list
    // must point to that very morph, at its address in the copy.
    for (const auto& entry : object.morph.controllers()) EXPECT_EQ(entry->target(), &object.morph);
  }
}

// ---- controllers that do not belong ------------------------------------------------------

TEST(A3dControllers, AControllerMetAgainByItsTagJoinsOneCountBlock) {
  const Bytes first_list =
      Bytes().new_object(2, names::alpha).add(wire::float_controller(wire::controller(), 0.5f));
  // Two references to tag 2 and nothing else: neither a name nor a record follows, because the
  // object was already read for the first material. The count of 2 makes the same controller stand
  // twice in one list.
  const Bytes again = Bytes().i32(2).i32(2);
  const auto animation = read_ok(
      header() + wire::body({object_with_material(wire::material("", 1, 0, {}, 1, first_list)),
                             object_with_material(wire::material("", 1, 0, {}, 2, again))})
                     .str());
  ASSERT_TRUE(animation);
  const auto& one = animation->mesh_objects[0].material.controllers();
  const auto& two = animation->mesh_objects[1].material.controllers();
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(one.front().get(), two.front().get());
  // Equal object pointers are not enough. If an entry had a count block of its own, its last
  // holder would free the controller while the others still pointed to it.
  EXPECT_EQ(one.front().block(), two.front().block());
  EXPECT_EQ(one.front().block(), two.back().block());
  // One count per entry: freeing the animation frees the controller once.
  EXPECT_EQ(one.front().use_count(), 3);
}

TEST(A3dControllers, ListEntriesThatAreNoControllersAreRefused) {
  struct Case {
    const char* name;
    Bytes entry;
  };
  // The first two are objects with known factories and proper records, refused because a
  // controller is expected in that place. The third has a sound controller record, so the unknown
  // name is the sole reason to refuse it.
  const Case cases[] = {
      {"a material", Bytes().new_object(2, names::material).add(wire::material("x", 1, 0, {}))},
      {"a texture animation",
       Bytes().new_object(2, names::texture_sequence).i32(0).f32(0.1f).f32(0).i32(3)},
      {"a name no factory carries", Bytes()
                                        .new_object(2, "class halvo::g::NoSuchController")
                                        .add(wire::float_controller(wire::controller(), 0.5f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const a3d_test::Read read = read_animation(
        header() +
        wire::body({object_with_material(wire::material("", 1, 0, {}, 1, c.entry))}).str());
    EXPECT_TRUE(read.raised);
    EXPECT_FALSE(read.animation);
  }
}

TEST(A3dControllers, AMaterialControllerInAMorphsListLeavesTheMorphAlone) {
  // The controllers need different tags, 2 and 3, as both are new objects in one stream. The morph
  // block comes before the material, so its entry takes the lower tag.
  const Bytes alpha =
      Bytes().new_object(2, names::alpha).add(wire::float_controller(wire::controller(), 0.5f));
  const Bytes morph_time = Bytes()
                               .new_object(3, names::morph_time)
                               .add(wire::float_controller(wire::controller(), 0.75f));
  const auto animation = read_ok(
      header() +
      wire::body({wire::mesh_object(wire::static_mesh({}, {}),
                                    wire::morph({}, wire::key_track(-255, 0, 0, {}), {}, 1, alpha),
                                    wire::material("", 1, 0, {}, 1, morph_time))})
          .str());
  ASSERT_TRUE(animation);
  a3d::MeshObject& object = animation->mesh_objects[0];
  object.morph.set_time(1.0f);
  object.material.set_time(1.0f);
  // Had a controller reached the wrong object, 0.5 or 0.75 would show up here. Morph time 0 and
  // alpha 1 are the values held before set_time, so both objects were left alone.
  EXPECT_EQ(object.morph.morph_time, 0.0f);
  EXPECT_EQ(object.material.alpha, 1.0f);

  // In their own lists they drive their own objects.
  const auto proper =
      read_ok(header() +
              wire::body(
                  {wire::mesh_object(
                      wire::static_mesh({}, {}),
                      wire::morph({}, wire::key_track(-255, 0, 0, {}), {}, 1,
                                  Bytes()
                                      .new_object(2, names::morph_time)
                                      .add(wire::float_controller(wire::controller(), 0.75f))),
                      wire::material("", 1, 0, {}, 1,
                                     Bytes()
                                         .new_object(3, names::alpha)
                                         .add(wire::float_controller(wire::controller(), 0.5f))))})
                  .str());
  ASSERT_TRUE(proper);
  proper->mesh_objects[0].morph.set_time(1.0f);
  proper->mesh_objects[0].material.set_time(1.0f);
  // The controllers have no keys, so what they set is their default value: 0.75 for the morph time
  // and 0.5 for alpha.
  EXPECT_EQ(proper->mesh_objects[0].morph.morph_time, 0.75f);
  EXPECT_EQ(proper->mesh_objects[0].material.alpha, 0.5f);
}

// ---- the material's setters ------------------------------------------------------------------

TEST(A3dMaterial, SetTextureIndexIgnoresAnIndexOutsideTheResolvedTextures) {
  auto first = std::make_shared<Kovra::Image>();
  auto second = std::make_shared<Kovra::Image>();
  struct Case {
    int32_t index;
    bool resolved;          // textures filled
    int32_t stored;         // texture index afterwards
    Kovra::Image* current;  // current texture afterwards
  };
  // With two textures the indices 0 and 1 are stored and select an image, while 2 and -1 change
  // nothing. With no textures there is no range to check against, so 5 is stored as it is and the
  // current texture stays null.
  const Case cases[] = {
      {1, true, 1, second.get()}, {0, true, 0, first.get()}, {2, true, 7, nullptr},
      {-1, true, 7, nullptr},     {5, false, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    a3d::Material material;
    if (c.resolved) material.textures = {first, second};
    // 7 is neither a tried index nor the default 0, so finding it afterwards proves that the call
    // was ignored. It is assigned directly because the setter would refuse it once two textures
    // are there.
    material.texture_index = 7;
    material.set_texture_index(c.index);
    EXPECT_EQ(material.texture_index, c.stored);
    EXPECT_EQ(material.current_texture.get(), c.current);
  }
}

TEST(A3dMaterial, SettersStoreAlphaMatrixAndMorphTime) {
  a3d::Material material;
  EXPECT_TRUE(material.texture_matrix.is_identity());
  EXPECT_EQ(material.texture_index, 0);
  EXPECT_EQ(material.draw_mode, 0);
  material.set_alpha(0.25f);
  halvo::mobrin::Matrix4 matrix;
  // One element is changed so that the matrix is no longer the identity a material starts with.
  // Otherwise a setter that did nothing would pass the comparison below.
  matrix.set(3, 0, 5.0f);
  material.set_texture_matrix(matrix);
  EXPECT_EQ(material.alpha, 0.25f);
  EXPECT_EQ(material.texture_matrix, matrix);
  a3d::MeshMorph morph;
  EXPECT_EQ(morph.morph_time, 0.0f);
  morph.set_morph_time(1.5f);
  EXPECT_EQ(morph.morph_time, 1.5f);
}

}  // namespace
