#pragma once
// Interned names: every action name (and many other identifiers) becomes a
// small integer once, through one table for the whole process, so comparing
// two names compares two ints. Ids depend on the order in which texts are
// first met, so they never go to a file; files carry the text.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvo::io {
class OStream;
class IStream;
}  // namespace halvo::io

namespace halvo::mobrin_game {

// Text <-> id, ids from 0 in the order texts are first interned; nothing is
// ever removed. Locked, because the scene preparers read scenes (and so
// intern the names in them) on worker threads.
class ActionNameTable {
 public:
  ActionNameTable() = default;
  ActionNameTable(const ActionNameTable&) = delete;
  ActionNameTable& operator=(const ActionNameTable&) = delete;

  // The id of the text, making the next one when the text is new.
  int32_t intern(std::string_view text);
  // The text of an id; the empty text for an id never handed out.
  const std::string& name(int32_t id) const;
  // How many texts were interned.
  int32_t size() const;

  // The process-wide table, made on first use and never destroyed, so names
  // stay printable while other statics are torn down.
  static ActionNameTable& instance();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> ids_;
  std::deque<std::string> names_;  // by id; a deque keeps references stable
};

class ActionName {
 public:
  // The name of the empty text.
  ActionName();
  explicit ActionName(std::string_view text);
  explicit ActionName(const char* text) : ActionName(std::string_view(text)) {}
  explicit ActionName(const std::string& text) : ActionName(std::string_view(text)) {}

  const std::string& name() const;

  friend bool operator==(ActionName a, ActionName b) { return a.id == b.id; }
  friend bool operator!=(ActionName a, ActionName b) { return a.id != b.id; }
  // Only a map key: the order of ids, not of texts.
  friend bool operator<(ActionName a, ActionName b) { return a.id < b.id; }

  int32_t id = 0;
};

// int32 0 (version), then the text as a string; reading interns the text
// (a name first met in a file gets a fresh id). A failed read leaves the
// name as it was.
io::OStream& operator<<(io::OStream& out, const ActionName& name);
io::IStream& operator>>(io::IStream& in, ActionName& name);

}  // namespace halvo::mobrin_game
