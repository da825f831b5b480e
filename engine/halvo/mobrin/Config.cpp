/*
 * Keeps settings as text in named sections, fills them from XML documents, writes them back and
 * converts the text on access. Lookups and additions split a key into section and attribute name
 * in one helper, so both sides agree on its form. Values declared at file scope register
 * themselves with one of two process-wide configurations during static initialisation. The
 * start-up function then parses the files, lets the registered values add or repair their entries,
 * and saves the result. It has to run before application values are read, because those are cached
 * at that point, while user values are converted from the text on every read.
 */
#include "halvo/mobrin/Config.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "framework/pak/PakFile.h"
#include "framework/xml/XMLParser.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/StdErrors.h"
#include "halvo/mobrin/Paths.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace halvo::mobrin {
namespace {

// Allocated once and not destroyed, so a save or a conversion that fails during static destruction
// can still be logged.
LogChannel& config_error_channel() {
  static LogChannel& channel = *new LogChannel("MobrinWrapper.Config", log_kind::error, 0);
  return channel;
}

// The line recorded is the one in here, the same for all callers, so the operation name is what
// tells them apart.
[[noreturn]] void conversion_failed(const char* operation, const char* message) {
  throw_domain_error(SourceLocation{"ConfigAttribute", __LINE__, operation}, message);
}

// from_chars takes no '+'; the text form of a number may carry one.
std::string_view without_plus(std::string_view text) {
  // "+5" becomes "5", while a lone "+", "+-5" and "++5" keep their plus and so fail in from_chars.
  // Without the check on the second character "+-5" would be read as -5.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

template <class T>
bool parse_whole(std::string_view text, T& out) {
  text = without_plus(text);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<T>)
    result = std::from_chars(text.data(), end, out, std::chars_format::general);
  else
    result = std::from_chars(text.data(), end, out, 10);
  // Both tests are needed: from_chars reports success for "12px" after reading 12, and only the
  // end pointer shows the rest. A number out of range for T fails through ec.
  return result.ec == std::errc() && result.ptr == end;
}

template <class T>
std::string decimal_text(T value, const char* operation) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) conversion_failed(operation, "Cannot convert value to string");
  return std::string(buffer, result.ptr);
}

// Section and attribute name of a key: the attribute after the last "@", the
// section before the character ahead of it (normally the slash).
struct KeyParts {
  std::string_view section;
  std::string_view name;
};

// For "options/@sound" the "@" is at 8, so the section is the first 7 characters, "options", and
// the name is "sound". A key without "@" is wholly a name in the section with the empty name, and
// so is what follows an "@" at position 0.
KeyParts split_key(std::string_view key) {
  const size_t at = key.rfind('@');
  if (at == std::string_view::npos) return {std::string_view(), key};
  return {key.substr(0, at == 0 ? 0 : at - 1), key.substr(at + 1)};
}

// A document without a byte-order mark is Windows-1251, as this writer
// saves it; the reader hands its bytes over one per unit.
bool has_unicode_mark(const std::string& path) {
  PakFileHandle* file = PakFOpen(path, "rb");
  if (file == nullptr) return false;
  unsigned char mark[3] = {};
  const size_t count = PakFRead(mark, 1, sizeof mark, file);
  PakFClose(file);
  // The UTF-16 marks take two bytes and the UTF-8 mark three, so the count is tested first; a
  // shorter file leaves the remaining bytes at zero.
  if (count >= 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)))
    return true;
  return count == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF;
}

// With a mark the reader has decoded real characters, which are converted to code page 1251.
// Without one each unit still holds a raw byte, and narrowing it restores the original; a unit
// above 0xFF has no such byte and becomes "?".
std::string to_ansi(const std::wstring& text, bool unicode) {
  if (unicode) return platform::utf16_to_cp1251(text);
  std::string out;
  out.reserve(text.size());
  for (const wchar_t unit : text)
    out.push_back(static_cast<uint32_t>(unit) <= 0xFF ? static_cast<char>(unit) : '?');
  return out;
}

// Tab, line feed and carriage return are written as character references because an XML parser
// turns the literal characters into spaces inside an attribute value. Going character by character
// keeps the ampersands added here from being escaped again.
void append_escaped(std::string& out, const std::string& text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

// Goes through the assignment operators of ConfigAttribute, so a new key gets the same text as an
// assigned one; a bool gives "true" or "false".
template <class T>
std::string text_form(const T& value) {
  ConfigAttribute attribute;
  attribute = value;
  return attribute.text();
}

}  // namespace

// ---- ConfigAttribute --------------------------------------------------------------------

ConfigAttribute::operator int() const {
  // "2147483648" is out of range for a 32-bit int and throws, as do the empty text and "1.5".
  int value = 0;
  if (!parse_whole(text_, value))
    conversion_failed("halvo::mobrin::ConfigAttribute::operator int",
                      "Cannot convert value to Int");
  return value;
}

ConfigAttribute::operator unsigned int() const {
  unsigned int value = 0;
  // "-1" would otherwise wrap round to the largest value.
  if (text_.find('-') != std::string::npos || !parse_whole(text_, value))
    conversion_failed("halvo::mobrin::ConfigAttribute::operator unsigned int",
                      "Cannot convert value to UInt");
  return value;
}

ConfigAttribute::operator float() const {
  float value = 0;
  // Infinity and NaN would poison the step length and the volumes.
  if (!parse_whole(text_, value) || !std::isfinite(value))
    conversion_failed("halvo::mobrin::ConfigAttribute::operator float",
                      "Cannot convert value to float");
  return value;
}

ConfigAttribute::operator bool() const {
  // The comparison is exact: "True", "+1" and "1 " throw.
  if (text_ == "true" || text_ == "1") return true;
  if (text_ == "false" || text_ == "0") return false;
  conversion_failed("halvo::mobrin::ConfigAttribute::operator bool",
                    "Cannot convert value to bool");
}

ConfigAttribute& ConfigAttribute::operator=(int value) {
  text_ = decimal_text(value, "halvo::mobrin::ConfigAttribute::operator =");
  return *this;
}

ConfigAttribute& ConfigAttribute::operator=(unsigned int value) {
  text_ = decimal_text(value, "halvo::mobrin::ConfigAttribute::operator =");
  return *this;
}

ConfigAttribute& ConfigAttribute::operator=(float value) {
  text_ = float_to_config_text(value);
  return *this;
}

ConfigAttribute& ConfigAttribute::operator=(bool value) {
  text_ = value ? "true" : "false";
  return *this;
}

// Nine significant digits are enough for any float to read back as the same value. The price is
// visible rounding: 0.032f is written as 0.0320000015.
std::string float_to_config_text(float value) {
  // As printf's %.9g, without the locale's decimal point.
  char buffer[48];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  if (result.ec != std::errc())
    conversion_failed("halvo::mobrin::ConfigAttribute::operator =",
                      "Cannot convert value to string");
  return std::string(buffer, result.ptr);
}

// ---- Config -----------------------------------------------------------------------------

bool Config::load(const std::string& path) {
  // Cleared before the file is opened, so a failed load leaves no sections of an earlier file
  // behind.
  sections_.clear();
  Kovra::XMLParser parser;
  if (!parser.OpenFile(path)) return false;
  const bool unicode = has_unicode_mark(path);
  Kovra::XMLElement element;
  while (parser.NextElement(&element)) {
    // Elements without attributes hold no values and would leave empty sections.
    if (element.kind != Kovra::XMLElement::KIND_START_TAG || element.attributes.empty()) continue;
    std::string section = to_ansi(element.path + L"/" + element.value, unicode);
    // Drops everything up to the first slash: "root/app" becomes "app", the section that split_key
    // finds in "app/@dt".
    section.erase(0, section.find('/') + 1);
    // Elements with the same path share one section. Their pairs are appended in file order, and
    // find returns the earliest of a repeated name.
    Section& pairs = sections_[section];
    for (const auto& [name, value] : element.attributes)
      pairs.emplace_back(to_ansi(name, unicode), ConfigAttribute(to_ansi(value, unicode)));
  }
  // The loop also ends on a parse error, so only this test tells a complete document from a broken
  // one.
  if (!parser.HasFailed()) return true;

  // A broken file is kept aside: start-up saves the defaults in its place.
  sections_.clear();
  const std::string bad = path + ".bad";
  const bool kept = platform::fs::replace(path, bad);
  config_error_channel().line() << "Configuration file " << path << " rejected, line "
                                << parser.GetCurrentLineNum() << ": "
                                << platform::utf16_to_cp1251(parser.GetErrorText())
                                << (kept ? "; kept as " + bad : std::string()) << std::endl;
  return false;
}

std::string Config::to_text() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n";
  for (const auto& [name, pairs] : sections_) {
    // The closing of the element is written with the last pair, so a section without pairs would
    // leave its tag open.
    if (pairs.empty()) continue;
    out += "  <";
    out += name;
    out += "\r\n";
    for (size_t i = 0; i < pairs.size(); ++i) {
      out += "    ";
      out += pairs[i].first;
      out += "=\"";
      append_escaped(out, pairs[i].second.text());
      out += i + 1 == pairs.size() ? "\"/>\r\n" : "\"\r\n";
    }
  }
  out += "</root>\r\n";
  return out;
}

bool Config::save(const std::string& path) const {
  const bool ok = platform::fs::write_replacing(path, to_text(), path + ".tmp", {});
  if (!ok) config_error_channel().line() << "Cannot save configuration file " << path << std::endl;
  return ok;
}

ConfigAttribute* Config::find(std::string_view key) {
  return const_cast<ConfigAttribute*>(static_cast<const Config*>(this)->find(key));
}

// The pointer refers into the section's vector: adding a key to the same section may move the
// pairs, and load or clear destroys them. Don't keep it across such calls.
const ConfigAttribute* Config::find(std::string_view key) const {
  const KeyParts parts = split_key(key);
  const auto section = sections_.find(std::string(parts.section));
  if (section == sections_.end()) return nullptr;
  for (const Pair& pair : section->second)
    if (pair.first == parts.name) return &pair.second;
  return nullptr;
}

// Does not look for an existing pair. A second pair of the same name stays hidden behind the first
// in find, which is why write searches before it calls this.
void Config::set(std::string_view key, std::string text) {
  const KeyParts parts = split_key(key);
  sections_[std::string(parts.section)].emplace_back(std::string(parts.name),
                                                     ConfigAttribute(std::move(text)));
}

// The default stands in for an absent key alone; a key present with an empty text throws for the
// number types and bool.
template <class T>
T Config::get(std::string_view key, const T& default_value) const {
  const ConfigAttribute* attribute = find(key);
  return attribute ? static_cast<T>(*attribute) : default_value;
}

template <class T>
void Config::write(std::string_view key, const T& value) {
  if (ConfigAttribute* attribute = find(key)) {
    // Assigned as a string, since the bool assignment would store "true" or "false". The bool
    // conversion accepts both forms.
    if constexpr (std::is_same_v<T, bool>)
      *attribute = std::string(value ? "1" : "0");
    else
      *attribute = value;
    return;
  }
  set(key, text_form(value));
}

bool Config::load_values() {
  bool any = false;
  // load stands on the left of the "or" so that it runs for every value. The other way round, the
  // first true would skip the values after it.
  for (BasicConfigValue* value : values_) any = value->load() || any;
  return any;
}

// The template bodies are in this source file, so other sources can link against these types and
// no others.
template bool Config::get(std::string_view, const bool&) const;
template int Config::get(std::string_view, const int&) const;
template unsigned int Config::get(std::string_view, const unsigned int&) const;
template float Config::get(std::string_view, const float&) const;
template std::string Config::get(std::string_view, const std::string&) const;
template void Config::write(std::string_view, const bool&);
template void Config::write(std::string_view, const int&);
template void Config::write(std::string_view, const unsigned int&);
template void Config::write(std::string_view, const float&);
template void Config::write(std::string_view, const std::string&);

Config* app_config() {
  // Never destroyed: the user file is written back while the application
  // object goes away, which may be during static destruction.
  static Config* config = new Config;
  return config;
}

Config* user_config() {
  static Config* config = new Config;
  return config;
}

// ---- declared values --------------------------------------------------------------------

namespace {

// Whether the key's text converts to T; a failure is logged.
template <class T>
bool converts(const Config& config, const std::string& key, T& out) {
  // The assignment happens after the conversion, so out keeps its old value on failure. An absent
  // key yields T{} without throwing, hence find in the handler cannot return null.
  try {
    out = config.get(key, T{});
    return true;
  } catch (const std::domain_error& error) {
    config_error_channel().line() << "Configuration value " << key << "=\""
                                  << config.find(key)->text() << "\": " << error.what()
                                  << "; the default is used" << std::endl;
    return false;
  }
}

}  // namespace

// app_config creates its object on first call, so registering works whatever order the static
// objects of different source files are built in. The configuration keeps the bare pointer, so the
// value must live as long as load_values may be called.
template <class T>
ConfigValueReadOnly<T>::ConfigValueReadOnly(std::string key, T default_value)
    : BasicConfigValue(std::move(key)), default_(std::move(default_value)) {
  app_config()->register_value(this);
}

template <class T>
bool ConfigValueReadOnly<T>::load() {
  Config& config = *app_config();
  // A false result means the file's text was usable. Otherwise the default replaces it in the
  // configuration, and the true result makes load_config_files save the application file.
  if (config.has(key()) && converts(config, key(), value_)) return false;
  config.write(key(), default_);
  value_ = default_;
  return true;
}

template <class T>
UserConfigValue<T>::UserConfigValue(std::string key, T default_value)
    : BasicConfigValue(std::move(key)), default_(std::move(default_value)) {
  user_config()->register_value(this);
}

// Caches nothing: the conversion is a trial whose result is dropped, made so that a bad text is
// replaced by the default before the file is saved.
template <class T>
bool UserConfigValue<T>::load() {
  Config& config = *user_config();
  T ignored{};
  if (!config.has(key()) || !converts(config, key(), ignored)) config.write(key(), default_);
  return true;
}

// Converts the stored text on each call, so a set is seen at once; a text that does not convert is
// logged on each call too.
template <class T>
T UserConfigValue<T>::get() const {
  T value{};
  if (!user_config()->has(key())) return T{};
  return converts(*user_config(), key(), value) ? value : default_;
}

// Changes the configuration in memory; the file follows at the next save of the user
// configuration.
template <class T>
void UserConfigValue<T>::set(const T& value) {
  user_config()->write(key(), value);
}

template class ConfigValueReadOnly<bool>;
template class ConfigValueReadOnly<int>;
template class ConfigValueReadOnly<float>;
template class ConfigValueReadOnly<std::string>;
template class UserConfigValue<bool>;
template class UserConfigValue<unsigned int>;

// ---- the engine's keys ------------------------------------------------------------------

namespace {
// When the keys are missing, load_values appends them in registration order, which within this
// file is the order of declaration. That fixes the order of the attributes in the saved section.
ConfigValueReadOnly<float> dt_value("app/@dt", 0.032f);
ConfigValueReadOnly<bool> dt_fixed_value("app/@dt_fixed", true);
ConfigValueReadOnly<bool> use_visual_property_holders_value("app/@use_visual_property_holders",
                                                            false);
ConfigValueReadOnly<int> mouse_hover_time_value("app/@mouse_hover_time", -1);
ConfigValueReadOnly<bool> can_edit_text_value("debug/@can_edit_text", false);
}  // namespace

// These return the values cached by load. A later write to the application configuration does not
// reach them until load_values runs again.
float config_dt() { return dt_value.value(); }
bool config_dt_fixed() { return dt_fixed_value.value(); }
bool config_use_visual_property_holders() { return use_visual_property_holders_value.value(); }
int config_mouse_hover_time() { return mouse_hover_time_value.value(); }
bool config_can_edit_text() { return can_edit_text_value.value(); }

// Asks the configuration directly instead of through a declared value, so the key is not added to
// the file by load_values, and a change in memory takes effect on the next call.
bool config_design_mode() {
  const Config* config = app_config();
  if (config == nullptr) return false;
  try {
    return config->get<bool>("debug/@design_mode", false);
  } catch (const std::exception&) {
    return false;
  }
}
// Changes the default but not the cached value, so it has to come before load_values. A usable
// app/@dt in the file still wins.
void set_default_dt(float seconds) { dt_value.set_default(seconds); }

// ---- the files of a run -----------------------------------------------------------------

ConfigFilePaths config_file_paths(std::string_view config_name) {
  init_paths();
  const std::string program_folder = process_path();
  ConfigFilePaths paths;
  // Without a program folder both paths name the same file, relative to the current directory.
  if (program_folder.empty()) {
    paths.application = "_halvo.cfg.xml";
    paths.fallback_user = "_halvo.cfg.xml";
  } else {
    // The folder is joined without a separator, so it has to end with one.
    paths.application = program_folder + "config/" + std::string(config_name) + ".cfg.xml";
    paths.fallback_user = program_folder + "config/" + std::string(config_name) + "_user.cfg.xml";
  }
  std::string name(config_name);
  if (name.empty()) {
    PathBuffer base;
    if (base.set_module_base_name() != 0) name.assign(base.data(), base.length());
  }
  if (name.empty()) name = "config";
  paths.user = user_file_path("config/" + name + "_user.cfg.xml");
  return paths;
}

bool load_config_files(const ConfigFilePaths& paths) {
  bool saved = true;
  Config& app = *app_config();
  // Not fatal: the sections are then empty, and load_values below fills in the defaults, as on a
  // first run.
  if (!app.load(paths.application))
    log_channels::error().line() << "Cannot load application configuration file" << std::endl;
  if (app.load_values()) {
    create_directories(paths.application.c_str());
    // save stands on the left so that it runs whatever saved holds; the same applies to the user
    // file below.
    saved = app.save(paths.application) && saved;
  }

  Config& user = *user_config();
  // The fallback is tried when the user file is missing and also when it is malformed. Each load
  // starts from empty sections, so the two files do not mix.
  if (!user.load(paths.user) && !user.load(paths.fallback_user))
    log_channels::error().line() << "Cannot load user configuration file" << std::endl;
  user.load_values();
  create_directories(paths.user.c_str());
  // Saved to the user path even when the fallback was read, so the next run finds its settings
  // there.
  saved = user.save(paths.user) && saved;
  return saved;
}

}  // namespace halvo::mobrin
