#pragma once
// What the mini-game tests share: recorders of the actions a game posts and
// the byte helpers their fuzz seeds are made of.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

namespace mini_games_test {

using Fades = std::vector<std::shared_ptr<halvo::orlen_vale::AlphaFaderImageRenderable>>;

// Every alpha fade added to the render sets, in order.
inline void RecordFades(halvo::mobrin_game::ActionDispatcher& actions, Fades& fades) {
  actions.subscribe(
      halvo::mobrin_game::action_names::add_renderable,
      [&fades](const halvo::mobrin_game::logic::BaseAction& action) {
        const auto& added = action.parameter<halvo::mobrin_game::logic::AddRenderableParameter>();
        if (auto fade = std::dynamic_pointer_cast<halvo::orlen_vale::AlphaFaderImageRenderable>(
                added.renderable))
          fades.push_back(fade);
      });
}

// The name of every script record run as a custom action, in order.
inline void RecordCustomActions(halvo::mobrin_game::ActionDispatcher& actions,
                                std::vector<std::string>& names) {
  actions.subscribe(
      halvo::mobrin_game::action_names::custom_action,
      [&names](const halvo::mobrin_game::logic::BaseAction& action) {
        if (const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>())
          names.push_back(record->name());
      });
}

// The text of every action of that name that carries one, in order.
inline void RecordTexts(halvo::mobrin_game::ActionDispatcher& actions,
                        const halvo::mobrin_game::ActionName& name,
                        std::vector<std::string>& texts) {
  actions.subscribe(name, [&texts](const halvo::mobrin_game::logic::BaseAction& action) {
    if (const auto* text = action.find_parameter<std::string>()) texts.push_back(*text);
  });
}

// The head of a saved-game seed: the exceptions byte, then the record's
// length (two bytes, little-endian) and bytes.
inline std::string SavedHead(const std::string& record, char exceptions = 2) {
  std::string bytes(1, exceptions);
  bytes += static_cast<char>(record.size() & 0xFF);
  bytes += static_cast<char>(record.size() >> 8);
  return bytes + record;
}

// A record seed: the record's length (two bytes, little-endian), its bytes,
// then the op records.
inline std::string RecordSeed(const std::string& record, const std::string& ops) {
  const auto size = static_cast<uint16_t>(record.size());
  std::string out;
  out.push_back(static_cast<char>(size & 0xFF));
  out.push_back(static_cast<char>(size >> 8));
  return out + record + ops;
}

// A text as a length byte and its bytes.
inline std::string LengthText(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text;
}

// A pool text by index, or raw bytes (a byte of 200, the length, the bytes).
inline std::string Pool(int index) { return std::string(1, static_cast<char>(index)); }
inline std::string Raw(const std::string& text) {
  return std::string(1, static_cast<char>(200)) + static_cast<char>(text.size()) + text;
}

// The object as a shared reference on an object stream, as a saved scene
// holds it.
template <class T>
std::string SharedRecord(const std::shared_ptr<T>& object) {
  halvo_test::Written written;
  written.out << object;
  return written.bytes();
}

}  // namespace mini_games_test
