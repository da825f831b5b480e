#pragma once
// A morph: stored vertex sets (targets) that share one list of triangles,
// and a key track that says which target shows at which morph time. Its
// controllers drive the morph time.
#include <cstdint>
#include <vector>

#include "halvo/g/ControlledObj.h"
#include "halvo/g/Interpolators.h"
#include "halvo/mobrin/a3d/StaticMesh.h"

namespace halvo::mobrin::a3d {

class MeshMorph : public g::ControlledObj {
 public:
  using KeyTrack = g::LinearInterpolator<g::LinearKey<int32_t>>;

  // The version the morph block is written with; below 1 a block holds its
  // version alone.
  static constexpr int32_t version_written = 1;

  MeshMorph() = default;
  // The fields and deep copies of the controllers.
  MeshMorph(const MeshMorph& other) = default;
  MeshMorph& operator=(const MeshMorph&) = delete;
  ~MeshMorph() override;

  // The morph block: version 1, targets, key track, indices, controllers.
  void write(io::OStream& out) const override;
  // A block of any version; one below 1 leaves the morph empty.
  void read(io::IStream& in) override;

  void set_morph_time(float value) { morph_time = value; }

  // Fields equal (the key track's range and keys included), controllers not
  // compared.
  bool same_fields(const MeshMorph& other) const;

  std::vector<std::vector<Vertex>> targets;
  // Key value: the number of a target.
  KeyTrack key_track;
  // Triangles, three indices each, into every target.
  std::vector<int32_t> indices;
  float morph_time = 0.0f;
};

}  // namespace halvo::mobrin::a3d
