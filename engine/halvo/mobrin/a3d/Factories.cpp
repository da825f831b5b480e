/*
 * Builds one factory object per animation class at start-up and lists them by name in an array. A
 * single static table holds both the factories and the array, so the pointers handed out by
 * a3d_factories stay valid until the program's exit. Inside the table the factories come first,
 * because the array is filled from their names. Material.cpp keeps a reference to a3d_factories,
 * which pulls this table into a program that links materials.
 */
#include "halvo/mobrin/a3d/Factories.h"

#include "halvo/AbstractFactory.h"
#include "halvo/g/Interpolators.h"
#include "halvo/g/Keys.h"
#include "halvo/mobrin/a3d/TextureControllers.h"

namespace halvo::mobrin::a3d {

namespace {

using FloatKeys = g::LinearInterpolator<g::LinearKey<float>>;
using VectorKeys = g::LinearInterpolator<g::LinearKey<g::Vector3f>>;
using RotationKeys = g::LinearInterpolator<g::LinearKey<g::Quaternionf>>;
using DiscreteVectorKeys = g::DiscreteInterpolator<g::DiscreteKey<g::Vector3f>>;
using DiscreteRotationKeys = g::DiscreteInterpolator<g::DiscreteKey<g::Quaternionf>>;

// The names written in .a3d files, one factory each, constructed in this
// order (lookup is by name, so the order has no effect). Names spelling the
// namespace "graphics::" find these through the core library's aliases.
struct FactoryTable {
  // Adjacent literals are joined with nothing between them, so the space ending "{public: " is
  // part of the name: the result reads "{public: void __thiscall ...". Dropping it would give a
  // different name, and a lookup by the full string would miss.
  Factory<AlphaController, 3> alpha_controller{
      "class halvo::g::MethodLinearController<class halvo::mobrin::a3d::Material,float,{public: "
      "void __thiscall halvo::mobrin::a3d::Material::set_alpha(float),0}>"};
  Factory<Material, 3> material{"class halvo::mobrin::a3d::Material"};
  // Template arguments keep their own keyword, here "struct" for the key type, and the closing
  // brackets are written "> >" with a space.
  Factory<FloatKeys, 3> float_keys{
      "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<float> >"};
  Factory<MeshMorph, 3> mesh_morph{"class halvo::mobrin::a3d::MeshMorph"};
  Factory<MorphTimeController, 3> morph_time_controller{
      "class halvo::g::MethodLinearController<class halvo::mobrin::a3d::MeshMorph,float,{public: "
      "void __thiscall halvo::mobrin::a3d::MeshMorph::set_morph_time(float),0}>"};
  Factory<TextureTransformationController, 3> texture_transformation{
      "class halvo::mobrin::a3d::TextureTransformationController"};
  Factory<TextureAnimationController, 3> texture_animation_controller{
      "class halvo::mobrin::a3d::TextureAnimationController"};
  Factory<TextureSequence, 3> texture_sequence{"class halvo::mobrin::a3d::TextureSequence"};
  Factory<TextureSwitcher, 3> texture_switcher{"class halvo::mobrin::a3d::TextureSwitcher"};
  // The string, not the alias, decides what is matched: the code says g::Vector3f, while the name
  // spells out halvo::math::Vector3<float>.
  Factory<VectorKeys, 3> vector_keys{
      "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<class "
      "halvo::math::Vector3<float> > >"};
  Factory<RotationKeys, 3> rotation_keys{
      "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<class "
      "halvo::math::Quaternion<float> > >"};
  Factory<DiscreteTextureTransformationController, 3> discrete_texture_transformation{
      "class halvo::mobrin::a3d::DiscreteTextureTransformationController"};
  // Holds the same value type as vector_keys, so the two names differ just in the interpolator and
  // key words.
  Factory<DiscreteVectorKeys, 3> discrete_vector_keys{
      "class halvo::g::DiscreteInterpolator<struct halvo::g::DiscreteKey<class "
      "halvo::math::Vector3<float> > >"};
  Factory<DiscreteRotationKeys, 3> discrete_rotation_keys{
      "class halvo::g::DiscreteInterpolator<struct halvo::g::DiscreteKey<class "
      "halvo::math::Quaternion<float> > >"};

  // Must stay below the factories: members are initialised in declaration order, and these
  // initialisers call name() on them. The entries point at members of this same object, so a
  // copied table would still refer to the original. A new factory needs a row here and a higher
  // factory_count; too many rows do not compile, while too few leave null entries at the end.
  FactoryEntry entries[factory_count] = {
      {alpha_controller.name().c_str(), &alpha_controller},
      {material.name().c_str(), &material},
      {float_keys.name().c_str(), &float_keys},
      {mesh_morph.name().c_str(), &mesh_morph},
      {morph_time_controller.name().c_str(), &morph_time_controller},
      {texture_transformation.name().c_str(), &texture_transformation},
      {texture_animation_controller.name().c_str(), &texture_animation_controller},
      {texture_sequence.name().c_str(), &texture_sequence},
      {texture_switcher.name().c_str(), &texture_switcher},
      {vector_keys.name().c_str(), &vector_keys},
      {rotation_keys.name().c_str(), &rotation_keys},
      {discrete_texture_transformation.name().c_str(), &discrete_texture_transformation},
      {discrete_vector_keys.name().c_str(), &discrete_vector_keys},
      {discrete_rotation_keys.name().c_str(), &discrete_rotation_keys},
  };
};

// Registered at start-up, unregistered at exit.
FactoryTable table;

}  // namespace

// Points at the first of factory_count entries; no end marker follows them, so callers count.
// During static initialisation of another source file the table may not be constructed yet, and
// its entries then still read as null.
const FactoryEntry* a3d_factories() { return table.entries; }

}  // namespace halvo::mobrin::a3d
