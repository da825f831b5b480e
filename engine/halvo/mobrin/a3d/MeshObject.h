#pragma once
// One textured triangle mesh of an animation: its keyframed transforms, its
// material, its fixed geometry and its morph. A plain value: copying copies
// every member (the controllers of the material and the morph deeply).
#include <cstdint>

#include "halvo/g/TransformationController.h"
#include "halvo/mobrin/a3d/Material.h"
#include "halvo/mobrin/a3d/MeshMorph.h"
#include "halvo/mobrin/a3d/StaticMesh.h"

namespace halvo::mobrin::a3d {

struct MeshObject {
  // The version the mesh-object block is written with; below 1 a block has
  // no discrete transform and no flag.
  static constexpr int32_t version_written = 1;

  g::TransformationController transform;
  // Applied before the transform, and only when the flag says so.
  g::DiscreteTransformationController discrete_transform;
  Material material;
  StaticMesh mesh;
  MeshMorph morph;
  bool has_discrete_transform = false;
};

// The mesh-object block: version, static mesh, morph, material, transform,
// then (from version 1) the discrete transform and the flag byte. Reading
// expects a new mesh object; a block below version 1 leaves it an empty
// discrete transform with the range of no keys, as a read one has.
void write_mesh_object(io::OStream& out, const MeshObject& object);
void read_mesh_object(io::IStream& in, MeshObject& object);

}  // namespace halvo::mobrin::a3d
