// The factories of the animation classes: their wire names, the old
// "graphics::" spelling, and every class recreated by its own factory, from a
// stream and by copy, with equal fields.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "halvo/AbstractFactory.h"
#include "halvo/g/Interpolators.h"
#include "halvo/mobrin/a3d/Factories.h"
#include "halvo/mobrin/a3d/Material.h"
#include "halvo/mobrin/a3d/MeshMorph.h"
#include "halvo/mobrin/a3d/TextureControllers.h"
#include "engine/mobrin/a3d/a3d_test_support.h"
#include "halvo/stream.h"

namespace {

// The dynamic type of an object reached through a smart pointer.
template <class T>
const std::type_info& TypeOf(const T& object) {
  // typeid on a reference to a polymorphic class is worked out at run time, so an io::Object&
  // yields the class actually made. The callers pass a dereferenced pointer, which is why they
  // assert that it is not null first.
  return typeid(object);
}

namespace a3d = halvo::mobrin::a3d;
namespace g = halvo::g;
namespace io = halvo::io;
using a3d_test::Bytes;

// The names written in .a3d files, in the order the factories are made.
const char* const wire_names[] = {
    "class halvo::g::MethodLinearController<class halvo::mobrin::a3d::Material,float,{public: void "
    "__thiscall halvo::mobrin::a3d::Material::set_alpha(float),0}>",
    "class halvo::mobrin::a3d::Material",
    "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<float> >",
    "class halvo::mobrin::a3d::MeshMorph",
    "class halvo::g::MethodLinearController<class halvo::mobrin::a3d::MeshMorph,float,{public: "
    "void "
    "__thiscall halvo::mobrin::a3d::MeshMorph::set_morph_time(float),0}>",
    "class halvo::mobrin::a3d::TextureTransformationController",
    "class halvo::mobrin::a3d::TextureAnimationController",
    "class halvo::mobrin::a3d::TextureSequence",
    "class halvo::mobrin::a3d::TextureSwitcher",
    "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<class "
    "halvo::math::Vector3<float> > >",
    "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<class "
    "halvo::math::Quaternion<float> > >",
    "class halvo::mobrin::a3d::DiscreteTextureTransformationController",
    "class halvo::g::DiscreteInterpolator<struct halvo::g::DiscreteKey<class "
    "halvo::math::Vector3<float> > >",
    "class halvo::g::DiscreteInterpolator<struct halvo::g::DiscreteKey<class "
    "halvo::math::Quaternion<float> > >",
};

// The object's body as its own write gives it.
std::string body_of(const io::Object& object) {
  std::stringbuf buffer(std::ios_base::out);
  io::OStream out(&buffer);
  // With flags 0 and no header the buffer holds nothing but the body, so two objects can be
  // compared by comparing their strings. The flags have to be set before write, which puts its
  // bytes out under them.
  out.set_flags(0);
  object.write(out);
  EXPECT_TRUE(out.good());
  return buffer.str();
}

// A stream holding the object by reference under the name (header with
// size prefixes, as the writer makes it).
std::string stream_of(const io::Object& object, const char* name) {
  std::stringbuf buffer(std::ios_base::out);
  io::OStream out(&buffer);
  // The header goes first because read_back reads one before it asks for the object. The name is
  // passed in rather than looked up, so the test decides which factory the reader has to find.
  out.write_header();
  out.write_object(&object, name, false);
  EXPECT_TRUE(out.good());
  return buffer.str();
}

// Reads the one object of such a stream; the caller owns it.
std::unique_ptr<io::Object> read_back(const std::string& stream) {
  std::stringbuf buffer(stream, std::ios_base::in);
  io::IStream in(&buffer);
  in.read_header();
  // The raw pointer is owned from the moment it is returned, so the failing expectation below
  // cannot leak it. That expectation does not stop the test, so a null can reach the caller, who
  // has to assert on the result.
  std::unique_ptr<io::Object> object(in.read_object(nullptr));
  EXPECT_TRUE(in.good());
  return object;
}

// Inserts the keys, then sets the range by hand from the first and last entries of the list. The
// list must therefore be non-empty and in time order: the keys (3, 0.5) and (4, 1.5) give the
// range 0.5 to 1.5, and a single key gives a range of no length.
template <class K>
void fill_keys(g::detail::KeySet<K>& keys, std::initializer_list<K> list) {
  for (const K& key : list) keys.insert(key);
  keys.set_first_time(list.begin()->time);
  keys.set_last_time((list.end() - 1)->time);
}

// Sets a field of every kind to something other than its default, so that a
// factory that made the wrong class, or a copy that lost a field, shows.
void fill_controller(g::Controller& controller) {
  // Covers what the controllers have in common. Start and end times are left out on purpose, since
  // each filler that calls this derives them afterwards from its own keys or animation.
  controller.set_enabled(false);
  controller.set_mode(g::Controller::ping_pong);
  controller.set_time_offset(0.5f);
  controller.set_speed(2.0f);
}

// Gives each class fields of its own; a controller's range is set as
// reading sets it, from its keys.
using Filler = std::function<void(io::Object&)>;
// Entry i belongs to wire_names[i] and to entry i of the factory table. The dynamic_cast to a
// reference throws std::bad_cast when the object is of another class, so an entry out of order
// fails the test instead of filling the wrong object.
const Filler fillers[] = {
    [](io::Object& o) {
      auto& c = dynamic_cast<a3d::AlphaController&>(o);
      fill_controller(c);
      halvo::Refs<g::LinearInterpolator<g::LinearKey<float>>> keys(
          new g::LinearInterpolator<g::LinearKey<float>>);
      fill_keys(*keys, {g::LinearKey<float>(0.0f, 0.0f), g::LinearKey<float>(1.0f, 2.0f)});
      c.set_interpolator(keys);
      c.set_default_value(0.25f);
      // Has to follow set_interpolator, because the range is taken from its keys, here times 0 to
      // 2. Reading works the range out again, so a range left as it was would make the body read
      // back differ from the one written.
      c.compute_range();
    },
    [](io::Object& o) {
      auto& m = dynamic_cast<a3d::Material&>(o);
      m.texture_name = "t.png";
      m.alpha = 0.5f;
      m.draw_mode = 7;
      m.texture_names = {"a.png", "b.png"};
    },
    [](io::Object& o) {
      fill_keys(dynamic_cast<g::LinearInterpolator<g::LinearKey<float>>&>(o),
                {g::LinearKey<float>(3.0f, 0.5f), g::LinearKey<float>(4.0f, 1.5f)});
    },
    [](io::Object& o) {
      auto& m = dynamic_cast<a3d::MeshMorph&>(o);
      // Two targets of one vertex each, so index 0 fits both and the key values 0 and 1 below name
      // existing targets. Keep the three in step when changing any of them.
      m.targets = {{{1, 2, 3, 4, 5, 6}}, {{7, 8, 9, 10, 11, 12}}};
      m.indices = {0, 0, 0};
      fill_keys(m.key_track, {g::LinearKey<int>(0, 0.0f), g::LinearKey<int>(1, 1.0f)});
    },
    [](io::Object& o) {
      auto& c = dynamic_cast<a3d::MorphTimeController&>(o);
      fill_controller(c);
      c.set_default_value(0.75f);
      // No interpolator is set here, so this gives the range of a controller without keys, the
      // same one that reading such a record works out.
      c.compute_range();
    },
    [](io::Object& o) {
      auto& c = dynamic_cast<a3d::TextureTransformationController&>(o);
      fill_controller(c);
      // A key goes into one channel and a default value into another, so that a mix-up of channels
      // or a loss of either kind of field shows in the bytes.
      c.keys(a3d::TextureChannel::offset_u).insert({0.5f, 1.0f});
      c.set_default_value(a3d::TextureChannel::scale_v, 3.0f);
      c.compute_range();
    },
    [](io::Object& o) {
      auto& c = dynamic_cast<a3d::TextureAnimationController&>(o);
      fill_controller(c);
      auto sequence = std::make_shared<a3d::TextureSequence>();
      sequence->set_frame_count(5);
      c.set_animation(sequence);
      // The range comes from the sequence here, not from keys, so the frame count must be set
      // before these two calls. With another order the times would be those of a sequence that has
      // not been given its five frames.
      c.set_start_time(sequence->animation_start_time());
      c.set_end_time(sequence->animation_end_time());
    },
    [](io::Object& o) {
      auto& s = dynamic_cast<a3d::TextureSequence&>(o);
      s.set_frame_count(10);
      s.set_frame_duration(0.1f);
      s.set_sequence_start(1.0f);
    },
    [](io::Object& o) {
      auto& s = dynamic_cast<a3d::TextureSwitcher&>(o);
      s.set_texture_names({"x", "y"});
      s.set_texture_count(2);
      s.add_key(0.5f, 1);
      s.set_switcher_end(9.0f);
    },
    [](io::Object& o) {
      fill_keys(dynamic_cast<g::LinearInterpolator<g::LinearKey<g::Vector3f>>&>(o),
                {g::LinearKey<g::Vector3f>(g::Vector3f(1, 2, 3), 0.5f)});
    },
    [](io::Object& o) {
      fill_keys(dynamic_cast<g::LinearInterpolator<g::LinearKey<g::Quaternionf>>&>(o),
                {g::LinearKey<g::Quaternionf>(g::Quaternionf(0, 0, 1, 0), 0.5f)});
    },
    [](io::Object& o) {
      auto& c = dynamic_cast<a3d::DiscreteTextureTransformationController&>(o);
      fill_controller(c);
      c.keys(a3d::TextureChannel::rotation_angle).insert({1.0f, 0.5f});
      c.compute_range();
    },
    [](io::Object& o) {
      fill_keys(dynamic_cast<g::DiscreteInterpolator<g::DiscreteKey<g::Vector3f>>&>(o),
                {g::DiscreteKey<g::Vector3f>(g::Vector3f(4, 5, 6), 0.25f)});
    },
    [](io::Object& o) {
      fill_keys(dynamic_cast<g::DiscreteInterpolator<g::DiscreteKey<g::Quaternionf>>&>(o),
                {g::DiscreteKey<g::Quaternionf>(g::Quaternionf(1, 0, 0, 0), 0.25f)});
    },
};
// These two checks catch a wrong length at compile time but not a wrong order. The order of the
// names is compared in the first test, and that of the fillers shows through their casts.
static_assert(std::size(wire_names) == a3d::factory_count);
static_assert(std::size(fillers) == a3d::factory_count);

TEST(A3dFactories, TheTableCarriesTheWireNamesInOrderAndEachIsRegistered) {
  const a3d::FactoryEntry* entries = a3d::a3d_factories();
  for (size_t i = 0; i < a3d::factory_count; ++i) {
    SCOPED_TRACE(wire_names[i]);
    // The position matters as well as the name, since the other tests pair names, factories and
    // fillers by index. The lookup must return the very same factory object as the table, not
    // merely an equal one.
    EXPECT_STREQ(entries[i].name, wire_names[i]);
    EXPECT_EQ(halvo::find_factory(wire_names[i]), entries[i].factory);
  }
}

TEST(A3dFactories, NamesSpelledWithGraphicsFindTheSameFactories) {
  for (const char* name : wire_names) {
    std::string old_name = name;
    bool renamed = false;
    // Renames each occurrence, as a template name can hold several: the float interpolator has one
    // for itself and one for its key. The search resumes at the replaced spot, which is enough to
    // end the loop, because "halvo::graphics::" does not itself contain "halvo::g::".
    for (size_t at = old_name.find("halvo::g::"); at != std::string::npos;
         at = old_name.find("halvo::g::", at)) {
      old_name.replace(at, 10, "halvo::graphics::");
      renamed = true;
    }
    // Names such as that of Material hold no "halvo::g::" at all. Looking them up would compare a
    // factory with itself and prove nothing.
    if (!renamed) continue;
    SCOPED_TRACE(old_name);
    EXPECT_EQ(halvo::find_factory(old_name), halvo::find_factory(name));
  }
}

TEST(A3dFactories, EveryClassIsRecreatedByItsFactoryWithEqualFields) {
  const a3d::FactoryEntry* entries = a3d::a3d_factories();
  for (size_t i = 0; i < a3d::factory_count; ++i) {
    SCOPED_TRACE(entries[i].name);
    halvo::AbstractFactory* factory = entries[i].factory;
    std::unique_ptr<io::Object> made(static_cast<io::Object*>(factory->create_obj()));
    ASSERT_TRUE(made);
    // The body before filling is kept to show that the filler changed something the record
    // carries. Without that check the equal bodies further down would also hold for two untouched
    // objects.
    const std::string fresh = body_of(*made);
    fillers[i](*made);
    const std::string filled = body_of(*made);
    EXPECT_NE(filled, fresh) << "the fields set do not show in the record";

    // Through a stream, by the name alone.
    const std::unique_ptr<io::Object> read = read_back(stream_of(*made, entries[i].name));
    ASSERT_TRUE(read);
    EXPECT_EQ(TypeOf(*read), TypeOf(*made));
    EXPECT_EQ(body_of(*read), filled);
    // The stream writes it under the same name.
    EXPECT_STREQ(halvo::type_name_of(TypeOf(*read)), entries[i].name);

    // By copy, as a deep copy clones it.
    void* storage = factory->allocate();
    auto* copy = static_cast<io::Object*>(factory->uninitialized_copy(storage, made.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TypeOf(*copy), TypeOf(*made));
    EXPECT_EQ(body_of(*copy), filled);
    // The copy was built in storage from this factory's allocate, so it goes back through the same
    // factory rather than through a unique_ptr. The expectations in between do not leave the test,
    // so this line is reached once the copy is known to exist.
    factory->delete_obj(copy);
  }
}

TEST(A3dFactories, TheTwoSetterControllersShareARecordButStayDistinct) {
  halvo::AbstractFactory* alpha = halvo::find_factory(wire_names[0]);
  halvo::AbstractFactory* morph_time = halvo::find_factory(wire_names[4]);
  ASSERT_TRUE(alpha && morph_time);
  ASSERT_NE(alpha, morph_time);

  // One record read under each name gives each class.
  const Bytes record = a3d_test::wire::float_controller(a3d_test::wire::controller(), 0.5f);
  struct Case {
    const char* name;
    const std::type_info& type;
    float alpha;       // of a material driven by it
    float morph_time;  // of a morph driven by it
  };
  // A material starts with alpha 1 and a morph with morph time 0. The controller of one class must
  // bring its own object to 0.5 and leave the other at its starting value, which gives the pairs
  // 0.5 and 0, then 1 and 0.5.
  const Case cases[] = {{wire_names[0], typeid(a3d::AlphaController), 0.5f, 0.0f},
                        {wire_names[4], typeid(a3d::MorphTimeController), 1.0f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = a3d_test::header() + Bytes().new_object(2, c.name).add(record).str();
    std::unique_ptr<io::Object> object = read_back(stream);
    ASSERT_TRUE(object);
    EXPECT_EQ(TypeOf(*object), c.type);
    auto* controller = dynamic_cast<g::Controller*>(object.get());
    ASSERT_NE(controller, nullptr);
    a3d::Material material;
    a3d::MeshMorph morph;
    // Both objects are offered to each controller, so the wrong kind of target is tried as well as
    // the right one. set_target has to come before apply, which acts on the target last set.
    for (io::Object* target :
         {static_cast<io::Object*>(&material), static_cast<io::Object*>(&morph)}) {
      controller->set_target(target);
      controller->apply(1.0f);
    }
    EXPECT_EQ(material.alpha, c.alpha);
    EXPECT_EQ(morph.morph_time, c.morph_time);
  }
}

TEST(A3dFactories, AStreamNamingTheGraphicsNamespaceReadsTheClass) {
  std::string old_name = wire_names[0];
  // One replacement is enough, as this name holds "halvo::g::" once. The old spelling goes through
  // the stream reader here, whereas the lookup test above asks for the factory directly.
  old_name.replace(old_name.find("halvo::g::"), 10, "halvo::graphics::");
  const std::string stream = a3d_test::header() + Bytes()
                                                      .new_object(2, old_name)
                                                      .add(a3d_test::wire::float_controller(
                                                          a3d_test::wire::controller(), 0.5f))
                                                      .str();
  const std::unique_ptr<io::Object> object = read_back(stream);
  ASSERT_TRUE(object);
  EXPECT_EQ(TypeOf(*object), typeid(a3d::AlphaController));
}

}  // namespace
