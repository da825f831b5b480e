/*
 * Builds the table that ties the game's classes to their factory names. One static FactoryTable
 * holds a GameFactory member for each class, created with that class's factory_name, followed by
 * an array that pairs each member's name with its address. The table is built during static
 * initialisation and lasts until exit, and game_factories() hands out the start of the array. The
 * array points back into the table's own members, so declaration order matters and the table has
 * to stay where it was built.
 */
#include "halvo/orlen_vale/registry/GameFactories.h"

#include "halvo/orlen_vale/dialogs/DialogResources.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/mini_games/monolith/MonolithMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ButtonSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CatSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ClickNotifyMaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CompleteConditionSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DarknessSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NotePadPrintPasswordHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/OVSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletLanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletSceneObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"

namespace halvo::orlen_vale {

namespace {

// Made in this order at start-up and unregistered in the opposite order at
// exit. The names are all different, so none shadows another.
struct FactoryTable {
  // The template argument picks the class and the initialiser picks the name, and nothing ties the
  // two together. A row with CatSceneObject as the argument but another class's factory_name could
  // still compile and would put the wrong class behind that name. A new class needs its include, a
  // member here, a row in the array below and a matching game_factory_count.
  GameFactory<OrlenValeGame> orlen_vale_game{OrlenValeGame::factory_name};
  GameFactory<TutorialProfileObject> tutorial_profile_object{TutorialProfileObject::factory_name};
  GameFactory<OrlenValeScene> orlen_vale_scene{OrlenValeScene::factory_name};
  // The inventory, its items, the global items and the items by type are separate classes with a
  // factory each. The scene objects with similar names further down are different classes again,
  // so check the ending GameObject or SceneObject when editing a row.
  GameFactory<InventoryGameObject> inventory_game_object{InventoryGameObject::factory_name};
  GameFactory<InventoryItemGameObject> inventory_item_game_object{
      InventoryItemGameObject::factory_name};
  // No include above carries this class's name; its declaration arrives through one of the other
  // headers. An include that looks unused may therefore be the one this row needs.
  GameFactory<GlobalInventoryItemGameObject> global_inventory_item_game_object{
      GlobalInventoryItemGameObject::factory_name};
  GameFactory<InventoryItemsByTypeGameObject> inventory_items_by_type_game_object{
      InventoryItemsByTypeGameObject::factory_name};
  GameFactory<HintGameObject> hint_game_object{HintGameObject::factory_name};
  // This class is called a factory itself but is treated like the others: it is the template
  // argument of a GameFactory and is listed under its own factory_name.
  GameFactory<ZoomedContentFactory> zoomed_content_factory{ZoomedContentFactory::factory_name};
  // The scene objects start here. Members are initialised strictly in the order they are declared,
  // so moving a row changes when its factory is created and, in reverse, when it is destroyed.
  GameFactory<OVSceneObject> ov_scene_object{OVSceneObject::factory_name};
  GameFactory<RenderableSceneObject> renderable_scene_object{RenderableSceneObject::factory_name};
  GameFactory<MaterialSceneObject> material_scene_object{MaterialSceneObject::factory_name};
  GameFactory<CirclesSceneObject> circles_scene_object{CirclesSceneObject::factory_name};
  GameFactory<ObjectInHandSceneObject> object_in_hand_scene_object{
      ObjectInHandSceneObject::factory_name};
  GameFactory<ButtonSceneObject> button_scene_object{ButtonSceneObject::factory_name};
  GameFactory<ContainerSceneObject> container_scene_object{ContainerSceneObject::factory_name};
  GameFactory<ClickNotifyMaterialSceneObject> click_notify_material_scene_object{
      ClickNotifyMaterialSceneObject::factory_name};
  // Like the global inventory item, this class has no include of its own name and depends on
  // another header to declare it.
  GameFactory<ContainerFaderSceneObject> container_fader_scene_object{
      ContainerFaderSceneObject::factory_name};
  GameFactory<TakeableSceneObject> takeable_scene_object{TakeableSceneObject::factory_name};
  // Items come in by name, by type and by contour, here and again in the NecessaryObjects rows
  // below. The member names differ by one word, so a copied row needs its class, member name and
  // factory_name changed together.
  GameFactory<ItemByNameSceneObject> item_by_name_scene_object{ItemByNameSceneObject::factory_name};
  GameFactory<ItemByTypeSceneObject> item_by_type_scene_object{ItemByTypeSceneObject::factory_name};
  GameFactory<ItemByContourSceneObject> item_by_contour_scene_object{
      ItemByContourSceneObject::factory_name};
  GameFactory<MultiItemByNameSceneObject> multi_item_by_name_scene_object{
      MultiItemByNameSceneObject::factory_name};
  // The scene side of the inventory items. These two rows are independent of the
  // InventoryItemGameObject and GlobalInventoryItemGameObject rows above, and both sets are needed
  // for all four names to be in the table.
  GameFactory<InventoryItemSceneObject> inventory_item_scene_object{
      InventoryItemSceneObject::factory_name};
  GameFactory<GlobalInventoryItemSceneObject> global_inventory_item_scene_object{
      GlobalInventoryItemSceneObject::factory_name};
  GameFactory<UltraVioletSceneObject> ultra_violet_scene_object{
      UltraVioletSceneObject::factory_name};
  GameFactory<DarknessSceneObject> darkness_scene_object{DarknessSceneObject::factory_name};
  GameFactory<LanternSceneObject> lantern_scene_object{LanternSceneObject::factory_name};
  // The lantern and the ultraviolet lantern each have a row, because a factory covers only the one
  // class given as its argument.
  GameFactory<UltraVioletLanternSceneObject> ultra_violet_lantern_scene_object{
      UltraVioletLanternSceneObject::factory_name};
  GameFactory<DynamicSceneObject> dynamic_scene_object{DynamicSceneObject::factory_name};
  GameFactory<TriggerSceneObject> trigger_scene_object{TriggerSceneObject::factory_name};
  GameFactory<ItemsByNameGroupManagerSceneObject> items_by_name_group_manager_scene_object{
      ItemsByNameGroupManagerSceneObject::factory_name};
  GameFactory<CameraSceneObject> camera_scene_object{CameraSceneObject::factory_name};
  GameFactory<CatSceneObject> cat_scene_object{CatSceneObject::factory_name};
  GameFactory<KeyHolderSceneObject> key_holder_scene_object{KeyHolderSceneObject::factory_name};
  GameFactory<SoundsSceneObject> sounds_scene_object{SoundsSceneObject::factory_name};
  // These three must not be mixed up with the ItemBy rows: they are separate classes with their
  // own names, even though they use the same three kinds.
  GameFactory<NecessaryObjectsByNameSceneObject> necessary_objects_by_name_scene_object{
      NecessaryObjectsByNameSceneObject::factory_name};
  GameFactory<NecessaryObjectsByTypeSceneObject> necessary_objects_by_type_scene_object{
      NecessaryObjectsByTypeSceneObject::factory_name};
  GameFactory<NecessaryObjectsByContourSceneObject> necessary_objects_by_contour_scene_object{
      NecessaryObjectsByContourSceneObject::factory_name};
  GameFactory<CompleteConditionSceneObject> complete_condition_scene_object{
      CompleteConditionSceneObject::factory_name};
  // From here the table also holds classes that are not named as scene objects, such as input
  // handlers and resources. They use the same template and the same kind of array row, so the
  // array needs no special cases.
  GameFactory<OrlenValeSceneInputHandler> orlen_vale_scene_input_handler{
      OrlenValeSceneInputHandler::factory_name};
  GameFactory<CameraInputHandler> camera_input_handler{CameraInputHandler::factory_name};
  // A class of its own, distinct from both InventoryItemsByTypeGameObject and
  // ItemByTypeSceneObject above, despite the similar names.
  GameFactory<ItemsByType> items_by_type{ItemsByType::factory_name};
  GameFactory<SceneResourcesObject> scene_resources_object{SceneResourcesObject::factory_name};
  // Another class without an include of its own name, so its declaration depends on one of the
  // headers above.
  GameFactory<DialogPageSceneActionDispatcher> dialog_page_scene_action_dispatcher{
      DialogPageSceneActionDispatcher::factory_name};
  GameFactory<DialogResources> dialog_resources{DialogResources::factory_name};
  // The base class is listed under its own name in addition to the particular mini-games that
  // follow, so removing its row would drop that name even with all the others in place.
  GameFactory<BaseMiniGameSceneObject> base_mini_game_scene_object{
      BaseMiniGameSceneObject::factory_name};
  GameFactory<FindDifferenciesMiniGameSceneObject> find_differencies_mini_game_scene_object{
      FindDifferenciesMiniGameSceneObject::factory_name};
  GameFactory<PipesMiniGameSceneObject> pipes_mini_game_scene_object{
      PipesMiniGameSceneObject::factory_name};
  // Three classes share the FindDifferencies prefix: the mini-game above, this spot and the plain
  // scene object below. The spelling is part of the class and header names, so it has to be kept
  // in each place that refers to them.
  GameFactory<FindDifferenciesSpotSceneObject> find_differencies_spot_scene_object{
      FindDifferenciesSpotSceneObject::factory_name};
  GameFactory<FindDifferenciesSceneObject> find_differencies_scene_object{
      FindDifferenciesSceneObject::factory_name};
  GameFactory<StarSkyMiniGameSceneObject> star_sky_mini_game_scene_object{
      StarSkyMiniGameSceneObject::factory_name};
  GameFactory<ShootBatsMiniGameSceneObject> shoot_bats_mini_game_scene_object{
      ShootBatsMiniGameSceneObject::factory_name};
  GameFactory<ShyupMiniGameSceneObject> shyup_mini_game_scene_object{
      ShyupMiniGameSceneObject::factory_name};
  GameFactory<PasswordHolderSceneObject> password_holder_scene_object{
      PasswordHolderSceneObject::factory_name};
  GameFactory<NotePadPrintPasswordHolderSceneObject> note_pad_print_password_holder_scene_object{
      NotePadPrintPasswordHolderSceneObject::factory_name};
  // The last factory created and so the first one destroyed. A new factory has to be declared
  // above the array, because the array reads the members while it is being initialised.
  GameFactory<MonolithMiniGameSceneObject> monolith_mini_game_scene_object{
      MonolithMiniGameSceneObject::factory_name};

  // Has to stay the last member: each row calls name() on a factory and takes its address, so the
  // factories must already exist. A row names its member twice, and both must match or a name
  // would lead to another class's factory. There are 57 rows in member order, from the game at
  // index 0 to the monolith mini-game at index 56. With a game_factory_count of 56 this would not
  // compile; with 58 it would compile and leave a last entry without a name or factory.
  FactoryEntry entries[game_factory_count] = {
      {orlen_vale_game.name().c_str(), &orlen_vale_game},
      {tutorial_profile_object.name().c_str(), &tutorial_profile_object},
      {orlen_vale_scene.name().c_str(), &orlen_vale_scene},
      {inventory_game_object.name().c_str(), &inventory_game_object},
      {inventory_item_game_object.name().c_str(), &inventory_item_game_object},
      {global_inventory_item_game_object.name().c_str(), &global_inventory_item_game_object},
      {inventory_items_by_type_game_object.name().c_str(), &inventory_items_by_type_game_object},
      {hint_game_object.name().c_str(), &hint_game_object},
      {zoomed_content_factory.name().c_str(), &zoomed_content_factory},
      {ov_scene_object.name().c_str(), &ov_scene_object},
      {renderable_scene_object.name().c_str(), &renderable_scene_object},
      {material_scene_object.name().c_str(), &material_scene_object},
      {circles_scene_object.name().c_str(), &circles_scene_object},
      {object_in_hand_scene_object.name().c_str(), &object_in_hand_scene_object},
      {button_scene_object.name().c_str(), &button_scene_object},
      {container_scene_object.name().c_str(), &container_scene_object},
      {click_notify_material_scene_object.name().c_str(), &click_notify_material_scene_object},
      {container_fader_scene_object.name().c_str(), &container_fader_scene_object},
      {takeable_scene_object.name().c_str(), &takeable_scene_object},
      {item_by_name_scene_object.name().c_str(), &item_by_name_scene_object},
      {item_by_type_scene_object.name().c_str(), &item_by_type_scene_object},
      {item_by_contour_scene_object.name().c_str(), &item_by_contour_scene_object},
      {multi_item_by_name_scene_object.name().c_str(), &multi_item_by_name_scene_object},
      {inventory_item_scene_object.name().c_str(), &inventory_item_scene_object},
      {global_inventory_item_scene_object.name().c_str(), &global_inventory_item_scene_object},
      {ultra_violet_scene_object.name().c_str(), &ultra_violet_scene_object},
      {darkness_scene_object.name().c_str(), &darkness_scene_object},
      {lantern_scene_object.name().c_str(), &lantern_scene_object},
      {ultra_violet_lantern_scene_object.name().c_str(), &ultra_violet_lantern_scene_object},
      {dynamic_scene_object.name().c_str(), &dynamic_scene_object},
      {trigger_scene_object.name().c_str(), &trigger_scene_object},
      {items_by_name_group_manager_scene_object.name().c_str(),
       &items_by_name_group_manager_scene_object},
      {camera_scene_object.name().c_str(), &camera_scene_object},
      {cat_scene_object.name().c_str(), &cat_scene_object},
      {key_holder_scene_object.name().c_str(), &key_holder_scene_object},
      {sounds_scene_object.name().c_str(), &sounds_scene_object},
      {necessary_objects_by_name_scene_object.name().c_str(),
       &necessary_objects_by_name_scene_object},
      {necessary_objects_by_type_scene_object.name().c_str(),
       &necessary_objects_by_type_scene_object},
      {necessary_objects_by_contour_scene_object.name().c_str(),
       &necessary_objects_by_contour_scene_object},
      {complete_condition_scene_object.name().c_str(), &complete_condition_scene_object},
      {orlen_vale_scene_input_handler.name().c_str(), &orlen_vale_scene_input_handler},
      {camera_input_handler.name().c_str(), &camera_input_handler},
      {items_by_type.name().c_str(), &items_by_type},
      {scene_resources_object.name().c_str(), &scene_resources_object},
      {dialog_page_scene_action_dispatcher.name().c_str(), &dialog_page_scene_action_dispatcher},
      {dialog_resources.name().c_str(), &dialog_resources},
      {base_mini_game_scene_object.name().c_str(), &base_mini_game_scene_object},
      {find_differencies_mini_game_scene_object.name().c_str(),
       &find_differencies_mini_game_scene_object},
      {pipes_mini_game_scene_object.name().c_str(), &pipes_mini_game_scene_object},
      {find_differencies_spot_scene_object.name().c_str(), &find_differencies_spot_scene_object},
      {find_differencies_scene_object.name().c_str(), &find_differencies_scene_object},
      {star_sky_mini_game_scene_object.name().c_str(), &star_sky_mini_game_scene_object},
      {shoot_bats_mini_game_scene_object.name().c_str(), &shoot_bats_mini_game_scene_object},
      {shyup_mini_game_scene_object.name().c_str(), &shyup_mini_game_scene_object},
      {password_holder_scene_object.name().c_str(), &password_holder_scene_object},
      {note_pad_print_password_holder_scene_object.name().c_str(),
       &note_pad_print_password_holder_scene_object},
      {monolith_mini_game_scene_object.name().c_str(), &monolith_mini_game_scene_object},
  };
};

// The only instance, visible in this source file alone. It must not be copied or moved to another
// object, because the copied rows would still point at the factories of the first table. Its
// construction is what creates the factories, and its destruction at exit ends them, so pointers
// taken from the array must not be used after that.
FactoryTable table;

}  // namespace

// Returns a pointer to the first row and no length, so callers have to stop at game_factory_count
// themselves. The rows are read-only through this pointer and are not the caller's to free. Code
// that runs during the static initialisation of another source file should not rely on this, since
// the table may not have been built yet and its rows may still be null.
const FactoryEntry* game_factories() { return table.entries; }

}  // namespace halvo::orlen_vale
