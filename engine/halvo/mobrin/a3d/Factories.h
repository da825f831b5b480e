#pragma once
// The factories of the animation classes that a stream creates by class
// name or a deep copy clones: the controllers of materials and morphs, the
// interpolators held by counted reference, the texture animations, and the
// material and the morph themselves (the targets of controllers). They are
// registered at start-up under the names written in .a3d files.
#include <cstddef>

#include "halvo/g/LinearController.h"
#include "halvo/mobrin/a3d/Material.h"
#include "halvo/mobrin/a3d/MeshMorph.h"

namespace halvo {
class AbstractFactory;
}

namespace halvo::mobrin::a3d {

// The float controllers that set a material's alpha and a morph's time. The
// two share a record but not a class: each is created under its own name.
using AlphaController = g::MethodLinearController<Material, float, &Material::set_alpha>;
using MorphTimeController = g::MethodLinearController<MeshMorph, float, &MeshMorph::set_morph_time>;

struct FactoryEntry {
  const char* name;
  AbstractFactory* factory;
};

// The fourteen factories, in the order they are constructed.
inline constexpr size_t factory_count = 14;
const FactoryEntry* a3d_factories();

}  // namespace halvo::mobrin::a3d
