#include "halvo/AbstractFactory.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace halvo {

namespace {

// Filled by the static initialisers of the factories, read afterwards; made
// on first use so that any static initialiser may register.
std::unordered_map<std::string, AbstractFactory*>& factory_table() {
  static std::unordered_map<std::string, AbstractFactory*> table;
  return table;
}

std::atomic<uint64_t> table_lookups{0};

AbstractFactory* look_up(const std::string& name) {
  table_lookups.fetch_add(1, std::memory_order_relaxed);
  const auto& table = factory_table();
  const auto found = table.find(name);
  return found == table.end() ? nullptr : found->second;
}

// The literals that name each class (the last registered wins).
std::unordered_map<std::type_index, std::vector<const char*>>& type_names() {
  static std::unordered_map<std::type_index, std::vector<const char*>> names;
  return names;
}

// Readable names of classes without factory, kept so the text stays valid.
struct FallbackNames {
  std::mutex lock;
  std::unordered_map<std::type_index, std::string> names;
};
FallbackNames& fallback_names() {
  static FallbackNames names;
  return names;
}

}  // namespace

// ---- AbstractFactory ---------------------------------------------------------------

AbstractFactory::AbstractFactory() = default;

AbstractFactory::AbstractFactory(const char* type_name) : name_(type_name ? type_name : "") {
  auto& table = factory_table();
  const auto found = table.find(name_);
  if (found == table.end()) {
    shadowed_ = nullptr;
    table.emplace(name_, this);
  } else {
    shadowed_ = found->second;
    found->second = this;
  }
}

AbstractFactory::~AbstractFactory() {
  if (name_.empty()) return;
  auto& table = factory_table();
  const auto found = table.find(name_);
  if (found != table.end() && found->second != this) {
    // A later factory shadows this one and lives on: take this one out of
    // its chain, leaving the table alone.
    for (AbstractFactory* factory = found->second; factory; factory = factory->shadowed_) {
      if (factory->shadowed_ == this) {
        factory->shadowed_ = shadowed_;
        return;
      }
    }
    return;
  }
  if (shadowed_) {
    table[name_] = shadowed_;
  } else if (found != table.end()) {
    table.erase(found);
  }
}

int32_t AbstractFactory::value_capacity() const { return 0; }

// ---- lookup ---------------------------------------------------------------------

AbstractFactory* find_factory(const std::string& type_name) {
  if (AbstractFactory* factory = look_up(type_name)) return factory;
  std::string renamed = type_name;
  if (!find_factory_alias(renamed)) return nullptr;
  return look_up(renamed);
}

AbstractFactory* find_factory(const char* type_name) {
  return find_factory(std::string(type_name ? type_name : ""));
}

bool find_factory_alias(std::string& name) {
  static const struct {
    const char* old_name;
    const char* new_name;
  } aliases[] = {
      {"windows::", "win::"},    {"graphics::", "g::"},   {"mathematics::", "math::"},
      {"scene_graph::", "sg::"}, {"direct3d::", "d3d::"},
  };
  bool rewritten = false;
  for (const auto& alias : aliases) {
    const std::string old_name = alias.old_name;
    size_t position = 0;
    while ((position = name.find(old_name, position)) != std::string::npos) {
      // Searching on from the replacement: the new names never contain an old one.
      name.replace(position, old_name.size(), alias.new_name);
      rewritten = true;
    }
  }
  return rewritten;
}

// ---- type names -----------------------------------------------------------------

namespace detail {

void record_type_name(const std::type_info& type, const char* name) {
  type_names()[std::type_index(type)].push_back(name);
}

void forget_type_name(const std::type_info& type, const char* name) {
  auto& names = type_names();
  const auto found = names.find(std::type_index(type));
  if (found == names.end()) return;
  auto& list = found->second;
  for (auto it = list.end(); it != list.begin();) {
    --it;
    if (*it == name) {
      list.erase(it);
      break;
    }
  }
  if (list.empty()) names.erase(found);
}

uint64_t factory_table_lookups() { return table_lookups.load(std::memory_order_relaxed); }

}  // namespace detail

const char* type_name_of(const std::type_info& type) {
  const auto& names = type_names();
  const auto found = names.find(std::type_index(type));
  if (found != names.end() && !found->second.empty()) return found->second.back();
  auto& fallback = fallback_names();
  std::lock_guard<std::mutex> hold(fallback.lock);
  auto [entry, added] = fallback.names.try_emplace(std::type_index(type));
  if (added) entry->second = readable_type_name(type);
  return entry->second.c_str();
}

// ---- FactoryExc -------------------------------------------------------------------

FactoryExc::FactoryExc(std::string name, int code) : name_(std::move(name)), code_(code) {}

void FactoryExc::fill_message(char* buffer) const {
  std::snprintf(buffer, message_size, "Factory<%s> not found", name_.c_str());
}

// The reported locations are fixed texts of the failure log (one line per
// form), the same in every build: literals, not this file's own positions.
[[noreturn]] void throw_factory_exception(const char* name) {
  const FactoryExc failure(name ? name : "", 0);
  report_failure(
      SourceLocation{"..\\src\\halvo\\AbstractFactory", 297, "halvo::throw_factory_exception"},
      failure);
  throw FactoryExc(name ? name : "", 0);
}

[[noreturn]] void throw_factory_exception(const std::string& name) {
  const FactoryExc failure(name, 0);
  report_failure(
      SourceLocation{"..\\src\\halvo\\AbstractFactory", 302, "halvo::throw_factory_exception"},
      failure);
  throw FactoryExc(name, 0);
}

}  // namespace halvo
