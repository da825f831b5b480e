#pragma once
// Configuration files: sections of key and text pairs read from and written
// to small XML documents, values declared at file scope with a key and a
// default, and the start-up sequence that loads, completes and writes back
// the application and the user configuration.
//
// Keys have the form section path, "/@", attribute name ("options/@sound").
// Values are stored as text and converted on access; a text that does not
// convert throws std::domain_error out of Config::get. The declared values
// catch it, log it and fall back to their default.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::mobrin {

// One value as 8-bit text.
class ConfigAttribute {
 public:
  ConfigAttribute() = default;
  explicit ConfigAttribute(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }

  // The whole text must convert: no blanks, nothing after the number.
  // Throw std::domain_error "Cannot convert value to Int" / "UInt" /
  // "float" / "bool".
  explicit operator int() const;
  explicit operator unsigned int() const;  // no sign other than '+'
  explicit operator float() const;         // finite values only
  explicit operator bool() const;          // "true", "1", "false", "0"
  explicit operator std::string() const { return text_; }

  // The text forms: decimal, 9 significant digits ("%.9g"), "true" or
  // "false", the text itself.
  ConfigAttribute& operator=(int value);
  ConfigAttribute& operator=(unsigned int value);
  ConfigAttribute& operator=(float value);
  ConfigAttribute& operator=(bool value);
  ConfigAttribute& operator=(std::string value) {
    text_ = std::move(value);
    return *this;
  }

 private:
  std::string text_;
};

// The text form of a float as written to configuration files.
std::string float_to_config_text(float value);

class BasicConfigValue;

class Config {
 public:
  using Pair = std::pair<std::string, ConfigAttribute>;
  using Section = std::vector<Pair>;
  using Sections = std::map<std::string, Section>;

  Config() = default;
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Clears the sections (not the registered values) and reads the file.
  // False when it cannot be opened, or when it is no well-formed document:
  // then the sections stay empty and the file is renamed "<path>.bad" so
  // that the next save does not overwrite it unseen.
  bool load(const std::string& path);
  // Writes the file atomically (a temporary file, flushed to disk, then
  // moved over the old one). False when it could not be written; the old
  // file is then untouched.
  bool save(const std::string& path) const;
  // The document save writes.
  std::string to_text() const;

  // The first pair of the key's section with the attribute name; null when
  // absent.
  ConfigAttribute* find(std::string_view key);
  const ConfigAttribute* find(std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // Adds the key with the text; it is appended even when present.
  void set(std::string_view key, std::string text);

  // The default when the key is absent, else the converted text (which may
  // throw std::domain_error). T: bool, int, unsigned int, float, std::string.
  template <class T>
  T get(std::string_view key, const T& default_value) const;
  // Replaces the text of a present key, else adds the key. Bools are written
  // "1"/"0" over an existing key and "true"/"false" for a new one.
  template <class T>
  void write(std::string_view key, const T& value);
  void write(std::string_view key, const char* value) { write(key, std::string(value)); }

  // Registered values, in registration order; not owned, never removed.
  void register_value(BasicConfigValue* value) { values_.push_back(value); }
  const std::vector<BasicConfigValue*>& values() const { return values_; }
  // Calls load on every registered value; true when any returned true.
  bool load_values();

  const Sections& sections() const { return sections_; }
  void clear() { sections_.clear(); }

 private:
  std::vector<BasicConfigValue*> values_;
  Sections sections_;
};

// The two process-wide configurations, made on first use.
Config* app_config();
Config* user_config();

class BasicConfigValue {
 public:
  virtual ~BasicConfigValue() = default;
  // Completes the configuration with this value's default where needed;
  // see the derived classes for the result.
  virtual bool load() = 0;
  const std::string& key() const { return key_; }

 protected:
  explicit BasicConfigValue(std::string key) : key_(std::move(key)) {}

 private:
  std::string key_;
};

// A value of the application configuration, read once at start-up.
// T: bool, int, float, std::string.
template <class T>
class ConfigValueReadOnly : public BasicConfigValue {
 public:
  ConfigValueReadOnly(std::string key, T default_value);
  // Writes the default when the key is missing or its text does not convert
  // (logged), then caches the value. True when the configuration changed.
  bool load() override;
  const T& value() const { return value_; }
  const T& default_value() const { return default_; }
  void set_default(const T& value) { default_ = value; }

 private:
  T default_;
  T value_{};
};

// A value of the user configuration, read on every get and changed in
// memory by set. T: bool, unsigned int.
template <class T>
class UserConfigValue : public BasicConfigValue {
 public:
  UserConfigValue(std::string key, T default_value);
  // Writes the default when the key is missing or its text does not convert
  // (logged). Always true.
  bool load() override;
  // A text that does not convert gives the default (logged).
  T get() const;
  void set(const T& value);
  const T& default_value() const { return default_; }

 private:
  T default_;
};

// The engine's own keys.
float config_dt();                          // app/@dt, seconds per update step
bool config_dt_fixed();                     // app/@dt_fixed
bool config_use_visual_property_holders();  // app/@use_visual_property_holders
int config_mouse_hover_time();              // app/@mouse_hover_time, -1: the system's
bool config_can_edit_text();                // debug/@can_edit_text
// debug/@design_mode of the application configuration; false without one
// or for a text that is no bool.
bool config_design_mode();
// Replaces the default of app/@dt; call before the configuration is read.
void set_default_dt(float seconds);

// The three configuration files of a run.
struct ConfigFilePaths {
  std::string application;    // "config/<name>.cfg.xml" beside the program
  std::string user;           // "config/<name>_user.cfg.xml" in the product folder
  std::string fallback_user;  // "config/<name>_user.cfg.xml" beside the program
};
// Built from the configuration name (empty: the program's base name, else
// "config"). Fixes the application paths (init_paths).
ConfigFilePaths config_file_paths(std::string_view config_name);

// Loads both configurations: the application file; the user file, else the
// fallback copy. Adds the defaults of missing keys, saves the application
// file when keys were added and always saves the user file (creating the
// folders). Failures are logged; false when a save failed.
bool load_config_files(const ConfigFilePaths& paths);

}  // namespace halvo::mobrin
