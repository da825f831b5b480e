#pragma once
// A name with a map of text properties: the form in which designers' script
// actions travel (as the payload of "custom_action") and are stored. Values
// are text: floats "%0.2f" (with a '.' whatever the locale), booleans "true"
// and "false", points as two numbers joined by "; ".
#include <map>
#include <string>

#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"

namespace halvo::io {
class OStream;
class IStream;
}  // namespace halvo::io

namespace halvo::mobrin_game {

class NamedProperties {
 public:
  using Map = std::map<std::string, std::string>;

  NamedProperties() = default;
  explicit NamedProperties(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const Map& properties() const { return properties_; }
  Map& properties() { return properties_; }

  // Stores the value's text under the key, replacing any value there.
  void set(const std::string& key, const std::string& value);
  void set(const std::string& key, const char* value);
  void set(const std::string& key, int value);
  void set(const std::string& key, float value);  // "%0.2f"
  void set(const std::string& key, bool value);   // "true" / "false"

  // Each returns false and leaves `out` alone when the key is missing;
  // otherwise converts the value and returns true, except get_point and
  // get_vector, which return false for a value without two integers.
  bool get_string(const std::string& key, std::string& out) const;
  // As the C library reads numbers, with '.' whatever the locale: leading
  // blanks, an optional sign, then as much as reads as a number; text that is
  // no number gives 0. A float beyond the range gives infinity (too big) or 0
  // (too small); an int beyond the range of int is clamped to it.
  bool get_float(const std::string& key, float& out) const;
  bool get_int(const std::string& key, int& out) const;
  // True exactly when the text is "true".
  bool get_bool(const std::string& key, bool& out) const;
  // The first two integers, x first; each integer is followed by exactly one
  // separator character, blanks before a number or a separator skipped: so
  // "5; 7" and "5,7" both give (5, 7).
  bool get_point(const std::string& key, math::Point2<int>& out) const;
  bool get_vector(const std::string& key, math::Vector2<int>& out) const;

  friend bool operator==(const NamedProperties& a, const NamedProperties& b) {
    return a.name_ == b.name_ && a.properties_ == b.properties_;
  }

 private:
  std::string name_;
  Map properties_;
};

// int32 0 (version), the name, then the map: int32 count and per entry in key
// order the key and the value. Reading stops at the first failed read and
// keeps the pairs read before it.
io::OStream& operator<<(io::OStream& out, const NamedProperties& properties);
io::IStream& operator>>(io::IStream& in, NamedProperties& properties);

}  // namespace halvo::mobrin_game
