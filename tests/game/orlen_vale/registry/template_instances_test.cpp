// The stream instances the game's saves need, over the game's own classes:
// one value of each element type of each table written into one object
// stream and read back. Checked: the values, the class of every object read,
// and that every reference to one object in the stream reads back as one
// object (vectors, lists, map keys, records and weak pointers alike). Then
// the property value updaters, one value of each type in each form.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "framework/base/Color.h"
#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
// Keeps the container types below short enough to read. It is the same type as std::shared_ptr, so
// overloads and stream operators see no difference.
template <class T>
using Ptr = std::shared_ptr<T>;

// Everything written in order into one stream, then read back in order into
// default values of the same types.
template <class... Ts>
std::tuple<Ts...> round_trip(const Ts&... values) {
  // One buffer serves both directions: a stringbuf keeps separate read and write positions, so
  // reading starts at the first byte without a seek or a copy.
  std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  // The header goes in once, ahead of the values, and read_header() takes it off again before the
  // first value is read. The two calls must stay paired or the reader starts at the wrong byte.
  out.write_header();
  (out << ... << values);
  // The values all went through one OStream and all come back through one IStream. The identity
  // checks in the tests depend on this, since they compare pointers that came from different
  // arguments of the same call.
  halvo::io::IStream in(&buffer);
  in.read_header();
  // Ts is deduced without the const of the parameters, so the elements can be assigned by the
  // reader. Each type must be default constructible; shared pointers start null and containers
  // start empty.
  std::tuple<Ts...> read;
  // The fold groups to the left, so element 0 is read first, then element 1, and so on: the order
  // in which the values were written. The formats are not searched by name, so order is what
  // matches a value to its place.
  std::apply([&](auto&... each) { (in >> ... >> each); }, read);
  // The tuple owns what was read. The buffer and both streams end here, so an object in it lives
  // on through the shared pointers in the tuple alone.
  return read;
}

// Twelve values go through one stream. The first, the eleventh (weak) and the twelfth all refer to
// the object "key", which gives the identity checks at the end something to compare.
TEST(TemplateInstances, SharedAndWeakPointersOfEachCountedClass) {
  const auto by_name = std::make_shared<ov::ItemByNameSceneObject>("key", 3);
  const auto by_contour = std::make_shared<ov::ItemByContourSceneObject>("vase", 4);
  const auto by_type = std::make_shared<ov::ItemByTypeSceneObject>("coin", 5);
  const auto group = std::make_shared<ov::ItemsByType>("coin", 4, 2);
  const auto inventory = std::make_shared<ov::InventoryGameObject>();
  const auto scene_input = std::make_shared<ov::OrlenValeSceneInputHandler>();
  const auto camera_input = std::make_shared<ov::CameraInputHandler>();
  const auto by_name_task = std::make_shared<ov::NecessaryObjectsByNameSceneObject>();
  const auto by_type_task = std::make_shared<ov::NecessaryObjectsByTypeSceneObject>();
  const auto spot = std::make_shared<ov::FindDifferenciesSpotSceneObject>("crack", "walls");
  // Can be locked after the read because name1, from the same tuple, keeps the object alive.
  const std::weak_ptr<ov::ItemByNameSceneObject> weak = by_name;

  // The names bind by position and must follow the argument order. Note the near twins: name1 and
  // type1 are the items, while by_name1 and by_type1 are the two NecessaryObjects tasks.
  const auto [name1, contour1, type1, group1, inventory1, scene_input1, camera_input1, by_name1,
              by_type1, spot1, weak1, name2] =
      round_trip(by_name, by_contour, by_type, group, inventory, scene_input, camera_input,
                 by_name_task, by_type_task, spot, weak, by_name);
  // An ASSERT, because the checks below dereference these pointers; a null one has to end the test
  // here. The weak pointer and the repeated one are left to the comparisons at the end.
  ASSERT_TRUE(name1 && contour1 && type1 && group1 && inventory1 && scene_input1 && camera_input1 &&
              by_name1 && by_type1 && spot1);
  EXPECT_EQ(name1->name(), "key");
  EXPECT_EQ(contour1->name(), "vase");
  EXPECT_EQ(type1->name(), "coin");
  EXPECT_EQ(group1->type_name(), "coin");
  EXPECT_EQ(group1->needed(), 2u);
  EXPECT_EQ(spot1->name(), "crack");
  EXPECT_EQ(spot1->game_name(), "walls");
  // Each read as its own class.
  const auto& name_object = *name1;
  const auto& scene_input_object = *scene_input1;
  const auto& camera_input_object = *camera_input1;
  // typeid applied to a reference to a polymorphic object gives its dynamic type, so an object
  // made as some other class in the hierarchy would be noticed even though the pointer type fits.
  EXPECT_EQ(typeid(name_object), typeid(ov::ItemByNameSceneObject));
  EXPECT_EQ(typeid(scene_input_object), typeid(ov::OrlenValeSceneInputHandler));
  EXPECT_EQ(typeid(camera_input_object), typeid(ov::CameraInputHandler));
  // The weak pointer and the second shared one are the first object again.
  EXPECT_EQ(weak1.lock(), name1);
  EXPECT_EQ(name2, name1);
}

// The seven objects here are deliberately shared between containers. For example, n2 is reached
// from weak_names, name_vector, name_list, as a key of name_flags and from the "desk" record, and
// all five must give one object after the read.
TEST(TemplateInstances, ContainersOfTheGamesElementTypes) {
  const auto n1 = std::make_shared<ov::ItemByNameSceneObject>("n1", 1);
  const auto n2 = std::make_shared<ov::ItemByNameSceneObject>("n2", 2);
  const auto c1 = std::make_shared<ov::ItemByContourSceneObject>("c1", 1);
  const auto t1 = std::make_shared<ov::ItemByTypeSceneObject>("t1", 1);
  const auto m1 = std::make_shared<ov::MaterialSceneObject>("m1", 1);
  const auto g1 = std::make_shared<ov::ItemsByType>("coin", 3, 0);
  const auto s1 = std::make_shared<ov::FindDifferenciesSpotSceneObject>("s1", "walls");

  const std::map<std::string, int> group_counts{{"coins", 3}, {"keys", -1}};
  // Written before any container that owns n1 or n2, so the reader meets these objects through
  // weak pointers first. They have to survive until name_vector, five values later, takes
  // ownership; moving this behind name_vector would lose that case.
  const std::vector<std::weak_ptr<ov::ItemByNameSceneObject>> weak_names{n1, n2};
  const std::vector<Ptr<ov::ItemByContourSceneObject>> contour_vector{c1};
  const std::list<Ptr<ov::ItemByContourSceneObject>> contour_list{c1};
  // Maps with pointer keys are ordered by address, and the objects read have new addresses. A
  // single entry keeps the checks through begin() independent of that order.
  const std::map<Ptr<ov::ItemByContourSceneObject>, bool> contour_flags{{c1, true}};
  // The inner braces fill task_list and then pending_items. Here both hold c1; the "desk" record
  // below puts n1 in the first and n2 in the second, so swapped members would show.
  const std::map<std::string, ov::TaskContextRecord<ov::ItemByContourSceneObject>> contour_contexts{
      {"shelf", {{c1}, {c1}}}};
  const std::vector<Ptr<ov::ItemByNameSceneObject>> name_vector{n1, n2};
  const std::list<Ptr<ov::ItemByNameSceneObject>> name_list{n2};
  const std::list<Ptr<ov::MaterialSceneObject>> material_list{m1};
  const std::map<Ptr<ov::ItemByNameSceneObject>, bool> name_flags{{n2, false}};
  const std::map<std::string, ov::TaskContextRecord<ov::ItemByNameSceneObject>> name_contexts{
      {"desk", {{n1}, {n2}}}};
  const std::vector<Ptr<ov::ItemsByType>> groups{g1};
  const std::map<Ptr<ov::ItemByTypeSceneObject>, bool> type_flags{{t1, true}};
  const std::map<std::string, ov::AttachedParticlesRecord> particles{
      {"smoke", {"gui/smoke", "smoke.psi", Vector2<int>(3, -4)}}};
  const std::vector<ov::CatStageRecord<ov::MaterialSceneObject>> cat_stages{{m1, 7}};
  // The empty text in the middle must keep its place: if it were dropped, the vector would come
  // back with two elements and the comparison would fail.
  const std::vector<std::string> plates{"left", "", "right"};
  // The same spot twice, to cover a repeated reference inside one container as well as between
  // containers.
  const std::vector<Ptr<ov::FindDifferenciesSpotSceneObject>> spots{s1, s1};
  const std::vector<ov::ConstellationRecord> constellations{
      {"swan", {"a", "b"}, {{"a", {"b"}}, {"b", {"a"}}}}};
  const std::map<std::string, std::set<std::string>> links{{"a", {"b", "c"}}};
  ov::ShyupItemRecord shyup_item;
  shyup_item.path = "items/cup";
  shyup_item.image_id = "cup";
  shyup_item.value = 9;
  shyup_item.placed = true;
  // The two coordinates differ, as do the two dimensions below, so an exchange of the pair would
  // be caught. The negative x also covers the sign.
  shyup_item.position = Point2<int>(-5, 6);
  shyup_item.dimensions = Dimensions2<int>(40, 30);
  const std::vector<ov::ShyupItemRecord> shyup_items{shyup_item};

  // Twenty names for twenty arguments, bound by position. A container added to the call needs its
  // name at the same place here.
  const auto [group_counts1, weak_names1, contour_vector1, contour_list1, contour_flags1,
              contour_contexts1, name_vector1, name_list1, material_list1, name_flags1,
              name_contexts1, groups1, type_flags1, particles1, cat_stages1, plates1, spots1,
              constellations1, links1, shyup_items1] =
      round_trip(group_counts, weak_names, contour_vector, contour_list, contour_flags,
                 contour_contexts, name_vector, name_list, material_list, name_flags, name_contexts,
                 groups, type_flags, particles, cat_stages, plates, spots, constellations, links,
                 shyup_items);

  // These three hold plain values and can be compared with the originals whole. Containers of
  // pointers cannot, because the objects read are new ones; they are compared with each other
  // below.
  EXPECT_EQ(group_counts1, group_counts);
  EXPECT_EQ(plates1, plates);
  EXPECT_EQ(links1, links);
  // One object per object written, whichever container referred to it.
  ASSERT_EQ(name_vector1.size(), 2u);
  // The reference pointers for the name checks: the other containers must lead to these same two
  // objects.
  const auto n1r = name_vector1[0];
  const auto n2r = name_vector1[1];
  ASSERT_TRUE(n1r && n2r);
  EXPECT_EQ(n1r->name(), "n1");
  EXPECT_EQ(n2r->name(), "n2");
  ASSERT_EQ(weak_names1.size(), 2u);
  EXPECT_EQ(weak_names1[0].lock(), n1r);
  EXPECT_EQ(weak_names1[1].lock(), n2r);
  // List equality compares the shared pointers by address, so this checks both the length and the
  // identity of the element.
  EXPECT_EQ(name_list1, std::list<Ptr<ov::ItemByNameSceneObject>>{n2r});
  ASSERT_EQ(name_flags1.size(), 1u);
  EXPECT_EQ(name_flags1.begin()->first, n2r);
  EXPECT_FALSE(name_flags1.begin()->second);
  ASSERT_EQ(name_contexts1.count("desk"), 1u);
  EXPECT_EQ(name_contexts1.at("desk").task_list, std::vector<Ptr<ov::ItemByNameSceneObject>>{n1r});
  EXPECT_EQ(name_contexts1.at("desk").pending_items,
            std::list<Ptr<ov::ItemByNameSceneObject>>{n2r});

  ASSERT_EQ(contour_vector1.size(), 1u);
  const auto c1r = contour_vector1[0];
  ASSERT_TRUE(c1r);
  EXPECT_EQ(c1r->name(), "c1");
  EXPECT_EQ(contour_list1.front(), c1r);
  ASSERT_EQ(contour_flags1.size(), 1u);
  EXPECT_EQ(contour_flags1.begin()->first, c1r);
  EXPECT_TRUE(contour_flags1.begin()->second);
  EXPECT_EQ(contour_contexts1.at("shelf").task_list.front(), c1r);
  EXPECT_EQ(contour_contexts1.at("shelf").pending_items.front(), c1r);

  ASSERT_EQ(material_list1.size(), 1u);
  const auto m1r = material_list1.front();
  ASSERT_TRUE(m1r);
  EXPECT_EQ(m1r->name(), "m1");
  ASSERT_EQ(cat_stages1.size(), 1u);
  // The stage record and material_list must share one object, across a record member and a list
  // element.
  EXPECT_EQ(cat_stages1[0].object, m1r);
  EXPECT_EQ(cat_stages1[0].delay, 7);

  ASSERT_EQ(groups1.size(), 1u);
  EXPECT_EQ(groups1[0]->type_name(), "coin");
  EXPECT_EQ(groups1[0]->total(), 3u);
  ASSERT_EQ(type_flags1.size(), 1u);
  EXPECT_EQ(type_flags1.begin()->first->name(), "t1");

  ASSERT_EQ(particles1.count("smoke"), 1u);
  EXPECT_EQ(particles1.at("smoke").image_id, "gui/smoke");
  EXPECT_EQ(particles1.at("smoke").psi, "smoke.psi");
  EXPECT_EQ(particles1.at("smoke").offset, Vector2<int>(3, -4));

  ASSERT_EQ(spots1.size(), 2u);
  ASSERT_TRUE(spots1[0]);
  EXPECT_EQ(spots1[0], spots1[1]);
  EXPECT_EQ(spots1[0]->game_name(), "walls");

  ASSERT_EQ(constellations1.size(), 1u);
  EXPECT_EQ(constellations1[0].name, "swan");
  // The nested containers hold texts, so they can be compared directly with the source record.
  EXPECT_EQ(constellations1[0].stars, constellations[0].stars);
  EXPECT_EQ(constellations1[0].links, constellations[0].links);

  ASSERT_EQ(shyup_items1.size(), 1u);
  const ov::ShyupItemRecord& item = shyup_items1[0];
  EXPECT_EQ(item.path, "items/cup");
  EXPECT_EQ(item.image_id, "cup");
  EXPECT_EQ(item.value, 9u);
  EXPECT_TRUE(item.placed);
  EXPECT_EQ(item.position, Point2<int>(-5, 6));
  EXPECT_EQ(item.dimensions, Dimensions2<int>(40, 30));
}

namespace updaters_test {

using halvo::properties::make_property_value_updater;
using halvo::properties::make_value_updater;

// One property text through an updater of each value type the game's
// classes make, in each form they use; the value that arrives.
TEST(TemplateInstances, PropertyValueUpdatersOfEachValueType) {
  // Stored values.
  Vector2<int> vector;
  unsigned int count = 0;
  Point2<int> point;
  float scale = 0.0f;
  // Counts calls of the optional callback. One update must raise it to exactly 1; the other
  // updaters below are made without a callback.
  int changes = 0;
  make_value_updater(&vector, [&] { ++changes; })->update("4; -2");
  make_value_updater(&count)->update("17");
  // A comma separates the coordinates here and a semicolon in the vector above; both forms must be
  // read.
  make_value_updater(&point)->update("-3, 8");
  make_value_updater(&scale)->update("0.25");
  EXPECT_EQ(vector, Vector2<int>(4, -2));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(count, 17u);
  EXPECT_EQ(point, Point2<int>(-3, 8));
  // Exact comparison is fine: 0.25, like 1.5 further down, has an exact binary float
  // representation.
  EXPECT_EQ(scale, 0.25f);

  // Setters by value and callables taking a constant reference.
  Point2<int> set_point;
  Dimensions2<int> set_size;
  // Starts at a value other than the one expected, as do the float, bool and text targets, so a
  // setter that is not called fails its check.
  int set_int = 0;
  float set_float = 0.0f;
  bool set_bool = false;
  std::string set_text;
  Kovra::Color set_color;
  // The template argument is spelled out because it cannot be deduced from a lambda. It names the
  // setter's parameter type, by value here and by constant reference for the size, text and
  // colour.
  make_property_value_updater<Point2<int>>([&](Point2<int> v) { set_point = v; })->update("1;2");
  make_property_value_updater<const Dimensions2<int>&>([&](const Dimensions2<int>& v) {
    set_size = v;
  })->update("30; 40");
  make_property_value_updater<int>([&](int v) { set_int = v; })->update("-7");
  make_property_value_updater<float>([&](float v) { set_float = v; })->update("1.5");
  make_property_value_updater<bool>([&](bool v) { set_bool = v; })->update("true");
  make_property_value_updater<const std::string&>([&](const std::string& v) {
    set_text = v;
  })->update("caption");
  make_property_value_updater<const Kovra::Color&>([&](const Kovra::Color& v) {
    set_color = v;
  })->update("10; 20; 30");
  EXPECT_EQ(set_point, Point2<int>(1, 2));
  EXPECT_EQ(set_size, Dimensions2<int>(30, 40));
  EXPECT_EQ(set_int, -7);
  EXPECT_EQ(set_float, 1.5f);
  EXPECT_TRUE(set_bool);
  EXPECT_EQ(set_text, "caption");
  // Three components were given, so the fourth, alpha, must come out as 255.
  EXPECT_EQ(set_color, Kovra::Color(10, 20, 30, 255));
}

}  // namespace updaters_test

}  // namespace
