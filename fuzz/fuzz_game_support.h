#pragma once
// What the fuzz targets of the game's scene objects share: the level's
// property managers, edits of the level that run its updaters, an object read
// through the class factory, save/load round trips and a running scene with
// its input handler and hint battery. Only for targets that link the game.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/stream.h"

namespace fuzz_game_support {

// A game with nothing of its own, for sessions that need one.
class Game : public halvo::mobrin_game::logic::BaseGame {};

// The registry of property managers, published for its own life and saving
// nothing; the level "room" reads the file given.
class LevelRegistry {
 public:
  explicit LevelRegistry(const std::string& room_file) {
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager("room", room_file);
  }
  ~LevelRegistry() { halvo::mobrin::set_property_manager_registry(nullptr); }
  LevelRegistry(const LevelRegistry&) = delete;
  LevelRegistry& operator=(const LevelRegistry&) = delete;

  // Empty common and language managers, from the target's scratch folder.
  void add_empty_common_and_language(const char* target) {
    registry.add_manager(halvo::mobrin::common_property_manager_id,
                         fuzz_support::ScratchTextFile(target, "properties.xml", "<root/>"));
    registry.add_manager(halvo::mobrin::lang_property_manager_id,
                         fuzz_support::ScratchTextFile(target, "properties_en.xml", "<root/>"));
  }

  halvo::mobrin::PropertyManagerRegistry registry;
};

// The level file of the target, written into its scratch folder once.
inline const std::string& LevelFile(const char* target, const char* text) {
  static const std::string file = fuzz_support::ScratchTextFile(target, "room.xml", text);
  return file;
}

// Sets an existing or new property of the manager, running its updaters.
inline void SetProperty(halvo::properties::PropertyManager& manager, const std::string& path,
                        const std::string& name, const std::string& value) {
  halvo::properties::Properties* set = manager.find_properties(path);
  if (set == nullptr) set = manager.add_properties(path);
  if (halvo::properties::Property* property = set->find_own(name))
    property->set_value(value);
  else
    set->add_property(std::make_shared<halvo::properties::Property>(name, value));
}

// The same on the level "room", when it is there.
inline void SetLevelProperty(const std::string& path, const std::string& name,
                             const std::string& value) {
  if (halvo::properties::PropertyManager* level = halvo::mobrin::find_property_manager("room"))
    SetProperty(*level, path, name, value);
}

// The input read byte by byte (a missing byte reads 0), for targets whose
// input starts with a record: two length bytes, little-endian, and the bytes.
struct RecordInput {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  uint8_t byte() { return at < size ? data[at++] : 0; }
  // The record; its length is taken modulo max_bytes + 1.
  std::string record(size_t max_bytes) {
    return record_of((byte() | (size_t{byte()} << 8)) % (max_bytes + 1));
  }
  // A length byte (mod 32) and that many raw bytes.
  std::string text() { return record_of(byte() % 32); }
  // Two bytes, each times 4.
  halvo::math::Point2<int> point() {
    const int x = byte() * 4;
    return {x, byte() * 4};
  }

 private:
  std::string record_of(size_t length) {
    std::string out;
    for (size_t i = 0; i < length && at < size; ++i) out.push_back(static_cast<char>(data[at++]));
    return out;
  }
};

// The object the class factory makes, its record read from the bytes (on a
// stream that cannot seek); a fresh one of that name when the record does
// not read.
template <class T>
std::shared_ptr<T> FromRecord(const char* target, const std::string& bytes,
                              const std::string& fallback_name) {
  halvo::AbstractFactory* factory = halvo::find_factory(T::factory_name);
  fuzz_support::Check(factory != nullptr, target, "no factory");
  auto* object = static_cast<halvo::io::Object*>(factory->create_obj());
  std::shared_ptr<T> made(dynamic_cast<T*>(object));
  fuzz_support::Check(made != nullptr, target, "the factory made another class");
  const auto buffer = fuzz_support::MemoryBuffer(true, bytes);
  halvo::io::IStream in(buffer.get());
  try {
    made->read(in);
  } catch (const std::exception&) {
  }
  if (!in.good()) return std::make_shared<T>(fallback_name);
  return made;
}

// The head of a saved-game input: byte 0 picks the stream's exceptions (13,
// 5 or 0 by its value mod 3), bytes 1 and 2 the length of the object stream
// that follows (little-endian, at most the bytes left).
struct SavedHead {
  SavedHead(const uint8_t* data, size_t size) {
    static constexpr int32_t masks[] = {13, 5, 0};
    exceptions = masks[data[0] % 3];
    if (pos < size) length = data[pos++];
    if (pos < size) length |= static_cast<size_t>(data[pos++]) << 8;
    length = std::min(length, size - pos);
  }
  // The bytes after the object stream.
  size_t rest() const { return pos + length; }

  int32_t exceptions = 0;
  size_t pos = 1;
  size_t length = 0;
};

// Reads the value from the head's object stream (header first) with its
// exceptions; whether it read. A failure raised with exceptions off is a
// finding.
template <class Value>
bool ReadSaved(const char* target, const uint8_t* data, const SavedHead& head, Value& value) {
  const std::string bytes(reinterpret_cast<const char*>(data) + head.pos, head.length);
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(head.exceptions);
  try {
    in.read_header();
    if (in.good()) in >> value;
    return in.good();
  } catch (const halvo::Exception&) {
    fuzz_support::Check(head.exceptions != 0, target, "a failure was raised with exceptions off");
    return false;
  }
}

// The game read from the head's object stream, or a fresh one of that name
// when the stream is empty; null when the stream does not read to a game.
template <class T>
std::shared_ptr<T> SavedOrFresh(const char* target, const uint8_t* data, const SavedHead& head,
                                const std::string& fresh_name) {
  if (head.length == 0) return std::make_shared<T>(fresh_name);
  std::shared_ptr<T> game;
  if (!ReadSaved(target, data, head, game)) return nullptr;
  return game;
}

// What write puts on a stream after its header.
template <class Write>
std::string Written(const char* target, Write&& write) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  write(out);
  fuzz_support::Check(out.good(), target, "writing to memory failed");
  return buffer.str();
}

namespace detail {
// The value read by read from the bytes after their header.
template <class Read>
auto ReadBack(const char* target, const std::string& bytes, Read&& read) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.read_header();
  auto copy = read(in);
  fuzz_support::Check(in.good(), target, "what was written does not read");
  return copy;
}
}  // namespace detail

// A copy read from what the object writes; the copy writes the same bytes.
template <class T>
std::shared_ptr<T> SavedAndLoaded(const char* target, const T& object) {
  const auto writing = [](const T& from) {
    return [&from](halvo::io::OStream& out) { from.write(out); };
  };
  const std::string first = Written(target, writing(object));
  auto copy = detail::ReadBack(target, first, [](halvo::io::IStream& in) {
    auto made = std::make_shared<T>();
    made->read(in);
    return made;
  });
  fuzz_support::Check(Written(target, writing(*copy)) == first, target,
                      "writing back is not stable");
  return copy;
}

using ObjectList = std::vector<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>;

// Copies read from what the objects write; the copies write the same bytes.
inline ObjectList SavedAndLoaded(const char* target, const ObjectList& objects) {
  const auto writing = [](const ObjectList& from) {
    return [&from](halvo::io::OStream& out) { out << from; };
  };
  const std::string first = Written(target, writing(objects));
  ObjectList copies = detail::ReadBack(target, first, [](halvo::io::IStream& in) {
    ObjectList read;
    in >> read;
    return read;
  });
  fuzz_support::Check(Written(target, writing(copies)) == first, target,
                      "writing back is not stable");
  return copies;
}

// The running session: the scene "room" current, its resources loaded, its
// input handler, the hint battery and a takeable to hint at.
struct World {
  World() {
    game->add_object(scene);
    game->set_current_scene(scene);
    session.set_game(game);
    scene->add_object(resources);
    resources->load_all();
    scene->add_object(input);
    scene->add_object(item);
    game->add_object(battery);
    session.actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable,
        [this](const halvo::mobrin_game::logic::BaseAction& action) {
          fades.push_back(
              action.parameter<halvo::mobrin_game::logic::AddRenderableParameter>().renderable);
        });
  }
  ~World() { session.remove_game(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The fades first, then the game.
  void update(float seconds) {
    for (const auto& fade : std::vector(fades))
      if (!fade->is_removed()) fade->update(seconds);
    std::erase_if(fades, [](const auto& fade) { return fade->is_removed(); });
    game->update(seconds);
  }
  bool holds(const halvo::mobrin_game::logic::BaseSceneObject* object) const {
    return scene->find_object(object) != nullptr;
  }
  // A game out of its scene has given the scene's clicks and the battery back.
  void check_released(const char* target) const {
    fuzz_support::Check(input->block_count() == 0 && !battery->has_hint_handler(), target,
                        "a game out of its scene kept the clicks or the battery");
  }
  // The game leaves its scene (when in it) and comes back.
  void leave_and_return(const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& game,
                        const char* target) {
    if (holds(game.get())) {
      scene->remove_object(game.get());
      check_released(target);
    }
    scene->add_object(game);
  }
  // The game is saved and a loaded copy takes its place.
  template <class T>
  void reload(std::shared_ptr<T>& game, const char* target) {
    auto copy = SavedAndLoaded(target, *game);
    if (holds(game.get())) scene->remove_object(game.get());
    check_released(target);
    game = std::move(copy);
    scene->add_object(game);
  }
  // A finished game has left: a fresh one of that name takes its place.
  // Whether it did.
  template <class T>
  bool replace_finished(std::shared_ptr<T>& game, const char* target,
                        const std::string& fresh_name) {
    if (holds(game.get())) return false;
    check_released(target);
    game = std::make_shared<T>(fresh_name);
    scene->add_object(game);
    return true;
  }
  // The game leaves for good.
  void finish(halvo::mobrin_game::logic::BaseSceneObject* game, const char* target) {
    scene->remove_object(game);
    check_released(target);
  }

  halvo::mobrin_game::logic::BaseGameSession session;
  std::shared_ptr<halvo::orlen_vale::OrlenValeGame> game =
      std::make_shared<halvo::orlen_vale::OrlenValeGame>();
  std::shared_ptr<halvo::orlen_vale::OrlenValeScene> scene =
      std::make_shared<halvo::orlen_vale::OrlenValeScene>("room");
  std::shared_ptr<halvo::orlen_vale::SceneResourcesObject> resources =
      std::make_shared<halvo::orlen_vale::SceneResourcesObject>();
  std::shared_ptr<halvo::orlen_vale::OrlenValeSceneInputHandler> input =
      std::make_shared<halvo::orlen_vale::OrlenValeSceneInputHandler>();
  std::shared_ptr<halvo::orlen_vale::TakeableSceneObject> item =
      std::make_shared<halvo::orlen_vale::TakeableSceneObject>("key", 1);
  std::shared_ptr<halvo::orlen_vale::HintGameObject> battery =
      std::make_shared<halvo::orlen_vale::HintGameObject>();
  std::vector<std::shared_ptr<halvo::mobrin_game::BaseRenderable>> fades;
};

}  // namespace fuzz_game_support
