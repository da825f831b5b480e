// Class factories: the process-wide table with shadowing, the old namespace
// names, the factory operations, type names and the factory exception.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "halvo/AbstractFactory.h"
#include "core/log_test_support.h"
#include "halvo/stream.h"

namespace {

using ::testing::HasSubstr;
namespace io = halvo::io;

// The literal names of this file's classes.
namespace names {
// The classes really live in an unnamed namespace, so "factory_test::" can come only from these
// literals. Finding it in a result proves that the registered name was used and not one made from
// the type.
constexpr const char* counted = "class factory_test::Counted";
constexpr const char* mixed = "class factory_test::Mixed";
// No lasting factory uses this name. The shadowing tests need it free when they start and must
// leave it free for each other.
constexpr const char* shadow = "class factory_test::Shadow";
// Uses the new namespace name, so that the old spelling "halvo::graphics::Renamed" can be
// rewritten to it.
constexpr const char* renamed = "class halvo::g::Renamed";
}  // namespace names

// Counts the living Counted and Mixed objects together. Tests compare it with a value taken
// beforehand, not with zero.
int live_objects = 0;

class Counted : public io::Object {
 public:
  Counted() { ++live_objects; }
  // Written out because an implicit copy constructor would not count the copy, while the
  // destructor would still subtract it.
  Counted(const Counted& other) : io::Object(other), value(other.value) { ++live_objects; }
  ~Counted() override { --live_objects; }
  int32_t value = 3;
};

// io::Object is not the first base: its address differs from the object's.
struct Payload {
  // The virtual destructor also matters for the layout: under the ABI of GCC and Clang, a first
  // base without virtual functions would let io::Object move to the start of Mixed, and the
  // address checks would fail.
  virtual ~Payload() = default;
  int64_t padding[3] = {1, 2, 3};
};
class Mixed : public Payload, public io::Object {
 public:
  Mixed() { ++live_objects; }
  Mixed(const Mixed& other) : Payload(other), io::Object(other), text(other.text) {
    ++live_objects;
  }
  ~Mixed() override { --live_objects; }
  std::string text = "mixed";
};

class Renamed : public io::Object {};
// Has no factory on purpose, to reach the fallback for type names.
class Unnamed : public io::Object {};

// These register themselves when constructed, before main runs the tests, and stay in the table
// until the program ends.
halvo::Factory<Counted, 3> counted_factory{names::counted};
halvo::Factory<Mixed, 3> mixed_factory{names::mixed};
halvo::Factory<Renamed, 3> renamed_factory{names::renamed};

// ---- the table ---------------------------------------------------------------------

TEST(FactoryTable, RegisteredFactoriesAreFoundByTheirLiteralName) {
  EXPECT_EQ(halvo::find_factory(names::counted), &counted_factory);
  EXPECT_EQ(halvo::find_factory(std::string(names::mixed)), &mixed_factory);
  EXPECT_EQ(counted_factory.name(), names::counted);
  EXPECT_EQ(halvo::find_factory("class factory_test::Nothing"), nullptr);
  EXPECT_EQ(halvo::find_factory(static_cast<const char*>(nullptr)), nullptr);
}

TEST(FactoryTable, ALaterFactoryShadowsAnEarlierOneForItsLifetime) {
  // The table is shared by the whole process, so a factory left under this name by another test
  // would spoil the pointers checked below.
  ASSERT_EQ(halvo::find_factory(names::shadow), nullptr);
  auto first = std::make_unique<halvo::Factory<Counted, 3>>(names::shadow);
  EXPECT_EQ(first->shadowed(), nullptr);
  auto second = std::make_unique<halvo::Factory<Counted, 3>>(names::shadow);
  EXPECT_EQ(second->shadowed(), first.get());
  EXPECT_EQ(halvo::find_factory(names::shadow), second.get());
  // The later factory remembers the one it replaced, so its end puts that one back instead of
  // erasing the name.
  second.reset();
  EXPECT_EQ(halvo::find_factory(names::shadow), first.get());
  first.reset();
  EXPECT_EQ(halvo::find_factory(names::shadow), nullptr);
}

TEST(FactoryTable, DestroyingAShadowedFactoryFirstLeavesTheTableSound) {
  // Out of order: the earlier factory goes while the later one lives. The
  // later one stays registered, and its own end erases the name instead of
  // restoring a factory that no longer exists.
  auto first = std::make_unique<halvo::Factory<Counted, 3>>(names::shadow);
  auto second = std::make_unique<halvo::Factory<Counted, 3>>(names::shadow);
  auto third = std::make_unique<halvo::Factory<Counted, 3>>(names::shadow);
  // The chain is third, second, first. Taking out the middle must link third to first and leave
  // the table entry alone, as second was not the registered one.
  second.reset();
  EXPECT_EQ(halvo::find_factory(names::shadow), third.get());
  EXPECT_EQ(third->shadowed(), first.get());
  // Third now has nothing left to restore, which is why its own end erases the name.
  first.reset();
  EXPECT_EQ(third->shadowed(), nullptr);
  EXPECT_EQ(halvo::find_factory(names::shadow), third.get());
  third.reset();
  EXPECT_EQ(halvo::find_factory(names::shadow), nullptr);
}

TEST(FactoryTable, AnUnregisteredFactoryHasNoNameAndTouchesNothing) {
  // Implements the required operations but is never given a name, so it is not entered in the
  // table.
  struct Plain : halvo::AbstractFactory {
    void* allocate() override { return nullptr; }
    void delete_obj(void*) override {}
    void* create_obj() override { return nullptr; }
    void* uninitialized_copy(void*, const void*) override { return nullptr; }
  };
  {
    Plain plain;
    EXPECT_TRUE(plain.name().empty());
    EXPECT_EQ(plain.value_capacity(), 0);
  }
  // Checked after the block so that the destructor has run too: neither end of its life may leave
  // an entry under the empty name.
  EXPECT_EQ(halvo::find_factory(""), nullptr);
}

// ---- old namespace names ---------------------------------------------------------------

struct AliasCase {
  const char* name;
  const char* rewritten;  // null: nothing to rewrite
};

// The quotation marks keep the empty name visible in the test output.
void PrintTo(const AliasCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class FactoryAlias : public ::testing::TestWithParam<AliasCase> {};

TEST_P(FactoryAlias, RewritesEveryOccurrenceOfEachOldNamespace) {
  std::string name = GetParam().name;
  // Rewrites the string in place and tells whether anything changed, hence the copy of the
  // parameter above.
  const bool changed = halvo::find_factory_alias(name);
  if (GetParam().rewritten) {
    EXPECT_TRUE(changed);
    EXPECT_EQ(name, GetParam().rewritten);
  } else {
    EXPECT_FALSE(changed);
    // When nothing matches, the caller's string must be left as it was.
    EXPECT_EQ(name, GetParam().name);
  }
}

// After one row for each old namespace come repeated and mixed ones. The last three must stay
// unchanged: a name already new, an empty one, and "graphics:X", whose single colon does not make
// it a namespace.
INSTANTIATE_TEST_SUITE_P(
    Names, FactoryAlias,
    ::testing::Values(
        AliasCase{"class halvo::windows::Frame", "class halvo::win::Frame"},
        AliasCase{"class halvo::graphics::Controller", "class halvo::g::Controller"},
        AliasCase{"class halvo::mathematics::Vector3<float>", "class halvo::math::Vector3<float>"},
        AliasCase{"class halvo::scene_graph::Node", "class halvo::sg::Node"},
        AliasCase{"class halvo::direct3d::Texture", "class halvo::d3d::Texture"},
        AliasCase{
            "class halvo::graphics::LinearInterpolator<struct halvo::graphics::LinearKey<float> >",
            "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<float> >"},
        AliasCase{"class graphics::graphics::X", "class g::g::X"},
        AliasCase{"class halvo::graphics::A<class halvo::mathematics::B>",
                  "class halvo::g::A<class halvo::math::B>"},
        AliasCase{"class halvo::g::Controller", nullptr}, AliasCase{"", nullptr},
        AliasCase{"class graphics:X", nullptr}));

TEST(FactoryAlias, AnOldNameFindsTheFactoryRegisteredUnderTheNewOne) {
  // The name as given is not in the table; rewritten to "class halvo::g::Renamed" it is. Both
  // overloads have to take this second step.
  EXPECT_EQ(halvo::find_factory("class halvo::graphics::Renamed"), &renamed_factory);
  EXPECT_EQ(halvo::find_factory(std::string("class halvo::graphics::Renamed")), &renamed_factory);
}

TEST(FactoryAlias, AnAbsentNameIsLookedUpOnceOrTwiceWhenItHasOldNames) {
  auto lookups = [](const char* name) {
    // The counter belongs to the whole process and keeps growing, so only the difference around
    // one call has a meaning.
    const uint64_t before = halvo::detail::factory_table_lookups();
    EXPECT_EQ(halvo::find_factory(name), nullptr);
    return halvo::detail::factory_table_lookups() - before;
  };
  EXPECT_EQ(lookups("class factory_test::Absent"), 1u);
  // One lookup for the name as given and one for "class halvo::g::Absent". The name above holds no
  // old namespace, so it costs no second lookup.
  EXPECT_EQ(lookups("class halvo::graphics::Absent"), 2u);
  // A registered name is found by its first lookup.
  const uint64_t before = halvo::detail::factory_table_lookups();
  EXPECT_EQ(halvo::find_factory(names::counted), &counted_factory);
  EXPECT_EQ(halvo::detail::factory_table_lookups() - before, 1u);
}

// ---- factory operations ---------------------------------------------------------------

TEST(FactoryOperations, CreateAndDeleteTravelAsObjectPointers) {
  for (halvo::AbstractFactory* factory : {static_cast<halvo::AbstractFactory*>(&counted_factory),
                                          static_cast<halvo::AbstractFactory*>(&mixed_factory)}) {
    const int before = live_objects;
    void* made = factory->create_obj();
    // The untyped pointer holds the address of the io::Object part. It may be cast back only to
    // that type; a direct cast to Mixed would give a wrong address.
    auto* object = static_cast<io::Object*>(made);
    EXPECT_EQ(live_objects, before + 1);
    EXPECT_STREQ(halvo::type_name_of(typeid(*object)), factory->name().c_str());
    factory->delete_obj(made);
    EXPECT_EQ(live_objects, before);
    // Deleting null is allowed and does nothing.
    factory->delete_obj(nullptr);
  }
  // The object part of a Mixed is not at its start: the factory converts.
  void* made = mixed_factory.create_obj();
  // The dynamic cast moves from the io::Object part to the start of the whole Mixed, so the two
  // addresses differ below.
  auto* mixed = dynamic_cast<Mixed*>(static_cast<io::Object*>(made));
  ASSERT_NE(mixed, nullptr);
  EXPECT_NE(static_cast<void*>(mixed), made);
  EXPECT_EQ(mixed->text, "mixed");
  mixed_factory.delete_obj(made);
}

TEST(FactoryOperations, CloningAllocatesThenCopyConstructsInPlace) {
  Mixed source;
  source.text = "copied";
  // Taken after the source exists, so the clone alone accounts for the one extra object.
  const int before = live_objects;
  // As the animation runtime clones: the factory by the dynamic type's name,
  // raw storage, then the copy in it.
  halvo::AbstractFactory* factory = halvo::find_factory(halvo::type_name_of(typeid(source)));
  ASSERT_EQ(factory, &mixed_factory);
  void* storage = factory->allocate();
  ASSERT_NE(storage, nullptr);
  // The source must be converted to io::Object before it becomes an untyped pointer, since the
  // factory expects that address. Passing the address of the Mixed itself would compile, but point
  // at its Payload part.
  void* clone = factory->uninitialized_copy(storage, static_cast<const io::Object*>(&source));
  auto* copy = dynamic_cast<Mixed*>(static_cast<io::Object*>(clone));
  ASSERT_NE(copy, nullptr);
  // The whole object starts where the storage does, although the returned pointer leads to the
  // io::Object part inside it.
  EXPECT_EQ(static_cast<void*>(copy), storage);
  EXPECT_EQ(copy->text, "copied");
  EXPECT_EQ(live_objects, before + 1);
  factory->delete_obj(clone);  // destroys and frees what allocate gave
  EXPECT_EQ(live_objects, before);
}

TEST(TypeNames, AreTheRegisteredLiteralsOrTheReadableNameWithoutFactory) {
  EXPECT_STREQ(halvo::type_name_of(typeid(Counted)), names::counted);
  EXPECT_STREQ(halvo::type_name_of(typeid(Renamed)), names::renamed);
  const char* fallback = halvo::type_name_of(typeid(Unnamed));
  EXPECT_EQ(std::string(fallback), halvo::readable_type_name(typeid(Unnamed)));
  // Compares pointers, not texts: the fallback name is made once and stays valid for later
  // callers.
  EXPECT_EQ(halvo::type_name_of(typeid(Unnamed)), fallback);  // kept, not made again
  {
    // A second factory for a class names it while it lives.
    halvo::Factory<Counted, 3> other("class factory_test::CountedToo");
    // The newest factory for a class decides its name, even when it is registered under a
    // different one. Once it is gone, the earlier name must come back.
    EXPECT_STREQ(halvo::type_name_of(typeid(Counted)), "class factory_test::CountedToo");
  }
  EXPECT_STREQ(halvo::type_name_of(typeid(Counted)), names::counted);
}

// ---- the factory exception --------------------------------------------------------------

TEST(FactoryException, MessageNamesTheFactoryAndIsCutToTheBuffer) {
  const halvo::FactoryExc failure("class factory_test::Missing");
  EXPECT_STREQ(failure.what(), "Factory<class factory_test::Missing> not found");
  EXPECT_EQ(failure.code(), 0);
  const halvo::FactoryExc copy(failure);
  EXPECT_STREQ(copy.what(), "Factory<class factory_test::Missing> not found");

  // "Factory<" takes 8 of the 2047 characters, so 2039 of the 3000 letters fit and the closing ">
  // not found" is lost.
  const halvo::FactoryExc longer(std::string(3000, 'n'));
  const std::string text = longer.what();
  EXPECT_EQ(text.size(), 2047u);
  EXPECT_EQ(text.substr(0, 9), "Factory<n");
}

class FactoryExceptionLog : public log_test::ProcessLogTest {};

TEST_F(FactoryExceptionLog, ThrowingReportsTheLocationOfEachForm) {
  write_config("[!] *\n[exception] *\n");
  try {
    halvo::throw_factory_exception("class factory_test::Gone");
  } catch (const halvo::FactoryExc& failure) {
    EXPECT_EQ(failure.factory_name(), "class factory_test::Gone");
    EXPECT_STREQ(failure.what(), "Factory<class factory_test::Gone> not found");
  }
  try {
    // The std::string form is a separate overload with a location of its own, which is why the log
    // must hold both 297 and 302.
    halvo::throw_factory_exception(std::string("class factory_test::Lost"));
  } catch (const halvo::FactoryExc& failure) {
    EXPECT_STREQ(failure.what(), "Factory<class factory_test::Lost> not found");
  }
  // Read once after both throws, as both reports go to the same log.
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("class halvo::FactoryExc\n"));
  EXPECT_THAT(
      log,
      HasSubstr("    ..\\src\\halvo\\AbstractFactory(297) : halvo::throw_factory_exception : \n"));
  EXPECT_THAT(log, HasSubstr("    Factory<class factory_test::Gone> not found\n"));
  EXPECT_THAT(
      log,
      HasSubstr("    ..\\src\\halvo\\AbstractFactory(302) : halvo::throw_factory_exception : \n"));
}

}  // namespace
