#pragma once
// Small game classes for the logic's tests: each hook writes a line into the
// current journal, so a test compares the order of hooks with a list. The
// fuzz target fuzz/fuzz_game_read.cpp reads with the same four stream
// classes, so the bytes these write are that target's seeds.
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/mobrin_game/users/BaseProfileObject.h"
#include "halvo/stream.h"

namespace game_test {

namespace logic = halvo::mobrin_game::logic;
using halvo::io::IStream;
using halvo::io::OStream;

// Where the hooks write; nothing is written while it is null.
inline std::vector<std::string>* journal = nullptr;
inline void note(std::string line) {
  if (journal) journal->push_back(std::move(line));
}
// Points the journal at the lines for its own life, so a test that fails by
// an exception leaves no pointer behind.
class Recording {
 public:
  explicit Recording(std::vector<std::string>& lines) { journal = &lines; }
  ~Recording() { journal = nullptr; }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
};

// A scene object with a label (its name for the lookups). Stream body:
// int32 0, the label.
class Item : public logic::BaseSceneObject {
 public:
  Item() = default;
  explicit Item(std::string label) : label_(std::move(label)) {}
  void write(OStream& stream) const override { stream << int32_t{0} << label_; }
  void read(IStream& stream) override {
    int32_t version = 0;
    stream >> version >> label_;
  }
  void update(float) override {
    note(label_ + ".update");
    if (on_update_once) std::exchange(on_update_once, nullptr)();
  }
  void on_added() override { note(label_ + ".on_added"); }
  void on_removed() override { note(label_ + ".on_removed"); }
  void on_activate() override { note(label_ + ".on_activate"); }
  void on_deactivate() override { note(label_ + ".on_deactivate"); }
  const std::string& name() const { return label_; }

  // Run by the next update only.
  std::function<void()> on_update_once;

 private:
  std::string label_;
};

// An input handler with a label. Stream body: int32 0, the label.
class Handler : public logic::BaseInputHandler {
 public:
  Handler() = default;
  explicit Handler(std::string label) : label_(std::move(label)) {}
  void write(OStream& stream) const override { stream << int32_t{0} << label_; }
  void read(IStream& stream) override {
    int32_t version = 0;
    stream >> version >> label_;
  }
  void on_added() override { note(label_ + ".on_added"); }
  void on_removed() override { note(label_ + ".on_removed"); }
  void on_activate() override {
    note(label_ + ".on_activate");
    BaseInputHandler::on_activate();
  }
  void on_deactivate() override {
    note(label_ + ".on_deactivate");
    BaseInputHandler::on_deactivate();
  }
  void on_cursor_move() override {
    note(label_ + ".on_cursor_move " + std::to_string(cursor_position().x) + "," +
         std::to_string(cursor_position().y));
  }
  void on_select_press() override { note(label_ + ".on_select_press"); }
  void on_select_release() override { note(label_ + ".on_select_release"); }
  const std::string& name() const { return label_; }

 private:
  std::string label_;
};

// A game object with a label. Stream body: int32 0, the label.
class Counter : public logic::BaseGameObject {
 public:
  Counter() = default;
  explicit Counter(std::string label) : label_(std::move(label)) {}
  void write(OStream& stream) const override { stream << int32_t{0} << label_; }
  void read(IStream& stream) override {
    int32_t version = 0;
    stream >> version >> label_;
  }
  void update(float) override { note(label_ + ".update"); }
  void on_added() override { note(label_ + ".on_added"); }
  void on_removed() override { note(label_ + ".on_removed"); }
  void on_activate() override { note(label_ + ".on_activate"); }
  void on_deactivate() override { note(label_ + ".on_deactivate"); }
  const std::string& name() const { return label_; }

 private:
  std::string label_;
};

inline std::string label_of(const logic::BaseSceneObject* object) {
  if (auto* item = dynamic_cast<const Item*>(object)) return item->name();
  if (auto* handler = dynamic_cast<const Handler*>(object)) return handler->name();
  return "?";
}

// A scene that notes its hooks (by its name) and holds one more shared
// reference, to an object of its own or none. Stream body: the scene's, then
// that reference.
class Room : public logic::BaseScene {
 public:
  Room() = default;
  explicit Room(std::string name) : BaseScene(std::move(name)) {}
  void write(OStream& stream) const override {
    BaseScene::write(stream);
    stream << focus;
  }
  void read(IStream& stream) override {
    BaseScene::read(stream);
    stream >> focus;
  }
  void update(float seconds) override {
    note(name() + ".update");
    BaseScene::update(seconds);
  }
  void on_added() override { note(name() + ".on_added"); }
  void on_removed() override { note(name() + ".on_removed"); }
  void on_activate() override {
    note(name() + ".on_activate");
    BaseScene::on_activate();
  }
  void on_deactivate() override {
    note(name() + ".on_deactivate");
    BaseScene::on_deactivate();
  }
  void on_object_added(const std::shared_ptr<logic::BaseSceneObject>& object) override {
    note(name() + ".on_object_added(" + label_of(object.get()) + ")");
  }
  void on_object_removed(const std::shared_ptr<logic::BaseSceneObject>& object) override {
    note(name() + ".on_object_removed(" + label_of(object.get()) + ")");
  }
  void on_object_activated(const std::shared_ptr<logic::BaseSceneObject>& object) override {
    note(name() + ".on_object_activated(" + label_of(object.get()) + ")");
  }
  void on_object_deactivated(const std::shared_ptr<logic::BaseSceneObject>& object) override {
    note(name() + ".on_object_deactivated(" + label_of(object.get()) + ")");
  }

  std::shared_ptr<logic::BaseSceneObject> focus;
};

inline std::string label_of(const logic::BaseGameObject* object) {
  if (auto* counter = dynamic_cast<const Counter*>(object)) return counter->name();
  if (auto* scene = dynamic_cast<const logic::BaseScene*>(object)) return scene->name();
  return "?";
}

// "A: x y z": the scene's name and its objects in scene order.
inline std::string order_of(const logic::BaseScene& scene) {
  std::string line = scene.name() + ":";
  for (size_t i = 0; i < scene.object_count(); ++i)
    line += " " + label_of(scene.object_at(i).get());
  return line;
}

// A game that notes its hooks as "game.<hook>".
class RecordingGame : public logic::BaseGame {
 public:
  void on_update(float) override { note("game.on_update"); }
  void on_object_added(const std::shared_ptr<logic::BaseGameObject>& object) override {
    note("game.on_object_added(" + label_of(object.get()) + ")");
  }
  void on_object_removed(const std::shared_ptr<logic::BaseGameObject>& object) override {
    note("game.on_object_removed(" + label_of(object.get()) + ")");
  }
  void on_attached() override {
    note("game.on_attached");
    BaseGame::on_attached();
  }
  void on_detached() override {
    note("game.on_detached");
    BaseGame::on_detached();
  }
};

// The registered names of the four stream classes, one table for the tests.
struct TestFactories {
  logic::ObjectFactory<Item> item{"class game_read_test::Item"};
  logic::ObjectFactory<Handler> handler{"class game_read_test::Handler"};
  logic::ObjectFactory<Counter> counter{"class game_read_test::Counter"};
  logic::ObjectFactory<Room> room{"class game_read_test::Room"};
};
inline TestFactories test_factories;

// Little-endian bytes as the stream lays them out.
struct Bytes {
  std::string data;
  Bytes& i32(int32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      data.push_back(static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF));
    return *this;
  }
  // int32 length, then the bytes.
  Bytes& str(std::string_view text) {
    i32(static_cast<int32_t>(text.size()));
    data.append(text);
    return *this;
  }
  // A body under the size prefix of the stream: int32 byte count, the bytes.
  Bytes& body(const Bytes& inner) {
    i32(static_cast<int32_t>(inner.data.size()));
    data += inner.data;
    return *this;
  }
  Bytes& raw(std::string_view bytes) {
    data.append(bytes);
    return *this;
  }
};

// How the stream writes a shared pointer (halvo/stream.h, halvo/RefsIo.h,
// halvo/Registry.h): as a counted reference, that is the object's reference
// and then the reference of its count block.
//  - A reference is an int32 identity: 0 for null, else numbered from 2 in
//    the order things are first written in the stream.
//  - On an object's first occurrence its factory follows: a name not written
//    before as int32 0, then the name as a string (int32 length and bytes);
//    a name written before as its int32 id (1, 2, ... in order of first
//    use). Then the body, under flag 2 prefixed by its int32 byte count.
//  - The count block is the shared plain value "long": on its first
//    occurrence its reference, its factory ("long"), int32 size 4 and the
//    int32 0 the stream always holds for the count.
//  - A later occurrence of the object is the two identities alone.
// A null shared pointer is therefore int32 0, int32 0.

// The first occurrence of an object with a new factory name, then its new
// count block, whose factory reference is given.
inline Bytes first_object(int32_t identity, const Bytes& factory, const Bytes& body, int32_t block,
                          const Bytes& block_factory) {
  Bytes out;
  out.i32(identity).raw(factory.data).body(body);
  out.i32(block).raw(block_factory.data).i32(4).i32(0);
  return out;
}
inline Bytes new_name(const char* name) { return Bytes{}.i32(0).str(name); }
inline Bytes known(int32_t id) { return Bytes{}.i32(id); }
inline Bytes labelled(const char* label) { return Bytes{}.i32(0).str(label); }

// The 17 magic bytes and the int32 flags 2 (bodies carry their size).
inline std::string stream_header() { return Bytes{}.raw("halvo::io::Stream").i32(2).data; }

// What an output stream over memory writes (no header unless asked).
template <class Write>
std::string written(Write write, bool header = false) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  OStream out(&buffer);
  if (header) out.write_header();
  write(out);
  return buffer.str();
}

// The profile object of the session tests: notes its hooks by its name.
class Profile : public logic::BaseProfileObject {
 public:
  explicit Profile(std::string name) : BaseProfileObject(std::move(name)) {}
  void write(OStream& stream) const override { stream << int32_t{0}; }
  void read(IStream& stream) override {
    int32_t version = 0;
    stream >> version;
  }
  void update(float) override { note(name() + ".update"); }
  void on_attached() override { note(name() + ".on_attached"); }
  void on_detached() override { note(name() + ".on_detached"); }
};

}  // namespace game_test
