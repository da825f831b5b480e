#include <cstdio>
#include <cstring>
#include <ostream>

#include "halvo/AbstractFactory.h"
#include "halvo/Log.h"
#include "halvo/Refs.h"
#include "halvo/RefsIo.h"
#include "halvo/Registry.h"
#include "halvo/stream.h"

namespace halvo::io {

// ---- error details ------------------------------------------------------------------

namespace {

// Appends the text, cut to the room left; returns the characters written.
int put_text(char* buffer, int size, const char* text) {
  if (!buffer || size <= 0) return 0;
  const int wanted = std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
  if (wanted < 0) return 0;
  return wanted < size ? wanted : size - 1;
}

}  // namespace

InvalidFactoryNameLengthError::InvalidFactoryNameLengthError(int32_t length_value,
                                                             const char* context_text,
                                                             ErrorInfo* next_link)
    : ErrorInfo(context_text, next_link), length(length_value) {}

int InvalidFactoryNameLengthError::format(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  char text[64];
  std::snprintf(text, sizeof text, "Invalid factory name length (%d).", static_cast<int>(length));
  const int written = put_text(buffer, size, text);
  return written + ErrorInfo::format(buffer + written, size - written);
}

InvalidFactoryIdError::InvalidFactoryIdError(int32_t id_value, int32_t count_value,
                                             const char* context_text, ErrorInfo* next_link)
    : ErrorInfo(context_text, next_link), id(id_value), count(count_value) {}

int InvalidFactoryIdError::format(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  char text[128];
  std::snprintf(
      text, sizeof text,
      "Invalid factory id (%d) while loading object. There are %d factories loaded at this time.",
      static_cast<int>(id), static_cast<int>(count));
  const int written = put_text(buffer, size, text);
  return written + ErrorInfo::format(buffer + written, size - written);
}

// ---- Registry -----------------------------------------------------------------------

Registry::~Registry() = default;

void Registry::clear() {
  clear_tables();
  clear_factories();
}

// ---- BasicRegistry ----------------------------------------------------------------

BasicRegistry::~BasicRegistry() = default;

uint32_t BasicRegistry::name_hash(const char* bytes, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    hash *= 16777619u;
    hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i])));
  }
  return hash;
}

void BasicRegistry::clear_tables() {
  things_read_.clear();
  things_written_.clear();
  read_info_.clear();
  block_objects_.clear();
  object_blocks_.clear();
  gone_.clear();
  pending_kind_ = ThingKind::unknown;
  pending_tag_ = 0;
  next_identity_ = 2;
}

void BasicRegistry::clear_factories() {
  factories_read_.clear();
  names_written_.clear();
}

bool BasicRegistry::write_reference(OStream& stream, const void* thing, const char* factory_name,
                                    bool inline_thing) {
  int32_t tag = 0;
  bool known = false;
  if (inline_thing) {
    tag = 1;
  } else if (thing) {
    const auto found = things_written_.find(thing);
    if (found != things_written_.end()) {
      tag = found->second;
      known = true;
    } else {
      // Identities come from a counter, never from an address: unique in the
      // pass, and never 0 or 1, which mean null and inline.
      if (next_identity_ < 2) next_identity_ = 2;
      tag = static_cast<int32_t>(next_identity_++);
    }
  }
  stream << tag;
  if (!stream.good()) return false;
  if (inline_thing) return write_factory(stream, factory_name);
  if (!thing || known) return false;
  if (!write_factory(stream, factory_name)) return false;
  things_written_.emplace(thing, tag);
  return true;
}

bool BasicRegistry::read_reference(IStream& stream, ReferencePair& pair, int32_t& tag) {
  tag = 0;
  int32_t value = 0;
  stream >> value;
  if (!stream.good() || value == 0) return false;
  tag = value;
  if (value != 1) {
    const auto found = things_read_.find(value);
    if (found != things_read_.end()) {
      void* thing = found->second;
      if (thing) {
        // A value factory asks for a count block; no factory or an object
        // factory asks for an object (or, without factory, plain storage).
        const ThingKind kind = kind_of(thing);
        const bool wants_storage = pair.factory && pair.factory->value_capacity() > 0;
        const bool fits =
            kind == ThingKind::unknown || (wants_storage  ? kind == ThingKind::count_block
                                           : pair.factory ? kind == ThingKind::object
                                                          : kind != ThingKind::count_block);
        if (!fits) {
          char text[96];
          std::snprintf(text, sizeof text, "Invalid reference (%d) to a thing of another kind.",
                        static_cast<int>(value));
          stream.format_error(text);
          return false;
        }
      }
      pair.thing = thing;
      return false;
    }
    if (gone_.count(value)) {
      char text[96];
      std::snprintf(text, sizeof text, "Invalid reference (%d) to a thing that no longer exists.",
                    static_cast<int>(value));
      stream.format_error(text);
      return false;
    }
  }
  const bool need = pair.factory == nullptr;
  AbstractFactory* factory = read_factory(stream, need);
  if (need) pair.factory = factory;
  pending_tag_ = value;
  pending_kind_ = !pair.factory                        ? ThingKind::value
                  : pair.factory->value_capacity() > 0 ? ThingKind::count_block
                                                       : ThingKind::object;
  return true;
}

BasicRegistry::ThingKind BasicRegistry::kind_for_tag(int32_t tag) const {
  return tag == pending_tag_ ? pending_kind_ : ThingKind::unknown;
}

void BasicRegistry::add_object(void* thing, int32_t tag) {
  if (tag == 1) return;
  auto found = things_read_.find(tag);
  if (found != things_read_.end() && found->second && found->second != thing) {
    read_info_.erase(found->second);
  }
  things_read_[tag] = thing;
  if (thing) read_info_[thing] = ReadInfo{kind_for_tag(tag), tag};
  if (tag == pending_tag_) {
    pending_tag_ = 0;
    pending_kind_ = ThingKind::unknown;
  }
}

void BasicRegistry::remove_object(int32_t tag) {
  if (tag == 1) return;
  const auto found = things_read_.find(tag);
  if (found == things_read_.end()) return;
  const void* thing = found->second;
  things_read_.erase(found);
  if (!thing) return;
  read_info_.erase(thing);
  // The object goes with its tag (its body failed): a count block read for
  // it inside that body must not dispose of it a second time. The block
  // keeps one use count that nobody returns, and is freed with its last
  // weak count, as blocks held by a stream's shared-pointer bridge are.
  const auto block = object_blocks_.find(thing);
  if (block != object_blocks_.end()) {
    ++static_cast<PtrRefsData*>(const_cast<void*>(block->second))->use_count;
  }
  unlink_block(thing);
}

void BasicRegistry::unlink_block(const void* thing) noexcept {
  const auto block = object_blocks_.find(thing);
  if (block != object_blocks_.end()) {
    block_objects_.erase(block->second);
    object_blocks_.erase(block);
  }
  const auto object = block_objects_.find(thing);
  if (object != block_objects_.end()) {
    if (object->second) object_blocks_.erase(object->second);
    block_objects_.erase(object);
  }
}

void BasicRegistry::forget(const void* thing) {
  const auto info = read_info_.find(thing);
  if (info == read_info_.end()) return;
  remove_object(info->second.tag);
}

void BasicRegistry::mark_gone(const void* thing) noexcept {
  if (!thing) return;
  const auto info = read_info_.find(thing);
  if (info == read_info_.end()) return;
  const int32_t tag = info->second.tag;
  read_info_.erase(info);
  const auto found = things_read_.find(tag);
  if (found != things_read_.end() && found->second == thing) things_read_.erase(found);
  // Unlike remove_object, no count is added: the thing is gone already.
  unlink_block(thing);
  try {
    gone_.insert(tag);
  } catch (...) {
    // Without memory for the mark the tag is only forgotten: a later
    // reference to it then fails as an unknown one, still never freed.
  }
}

BasicRegistry::ThingKind BasicRegistry::kind_of(const void* thing) const {
  const auto found = read_info_.find(thing);
  return found == read_info_.end() ? ThingKind::unknown : found->second.kind;
}

const void* BasicRegistry::block_object(const void* block) const {
  const auto found = block_objects_.find(block);
  return found == block_objects_.end() ? nullptr : found->second;
}

const void* BasicRegistry::object_block(const void* object) const {
  const auto found = object_blocks_.find(object);
  return found == object_blocks_.end() ? nullptr : found->second;
}

void BasicRegistry::note_block(const void* block, const void* object) {
  block_objects_[block] = object;
  if (object) object_blocks_[object] = block;
}

bool BasicRegistry::skip_reference(IStream& stream) {
  int32_t tag = 0;
  stream >> tag;
  if (!stream.good() || tag == 0) return false;
  if (tag != 1 && (things_read_.count(tag) || gone_.count(tag))) return true;
  read_factory(stream, false);
  return true;
}

AbstractFactory* BasicRegistry::read_factory_name(IStream& stream, int32_t length, bool need) {
  // 0 and everything above 4096 taken as unsigned (so every negative length).
  if (length == 0 || static_cast<uint32_t>(length) > 4096u) {
    log_channels::io_error().line()
        << "Invalid factory name length (" << length << ")." << std::endl;
    InvalidFactoryNameLengthError detail(length);
    stream.fail(state::failed, &detail);
    return nullptr;
  }
  char name[4097] = {};
  if (stream.input_guard()) stream.read_raw(name, length);
  if (!stream.good()) {
    log_channels::io_error().line() << "Reading factory name failed." << std::endl;
    return nullptr;
  }
  AbstractFactory* factory = find_factory(name);
  // Also null: ids given later by the writer stay in step.
  factories_read_.push_back(factory);
  if (!factory && need)
    log_channels::io_warning().line() << '`' << name << "' factory not found." << std::endl;
  return factory;
}

AbstractFactory* BasicRegistry::factory_by_id(IStream& stream, int32_t id) {
  if (id >= 1 && static_cast<size_t>(id) <= factories_read_.size())
    return factories_read_[static_cast<size_t>(id) - 1];
  return invalid_factory_id(stream, id);
}

AbstractFactory* BasicRegistry::invalid_factory_id(IStream& stream, int32_t id) {
  const int32_t count = static_cast<int32_t>(factories_read_.size());
  log_channels::io_error().line() << "Invalid factory id (" << id
                                  << ") while loading object. There are " << count
                                  << " factories loaded at the time." << std::endl;
  InvalidFactoryIdError detail(id, count);
  stream.fail(state::failed, &detail);
  return nullptr;
}

// ---- counted references -------------------------------------------------------------

namespace detail {

void write_count_block(OStream& out, PtrRefs* block) {
  PtrRefsData* data = block;
  if (!data) {
    out.write_block(nullptr, static_cast<int32_t>(sizeof data->use_count), "long", false);
    return;
  }
  // The stream always holds 0, whatever the live count: a reader counts only
  // the references it builds itself.
  const int32_t saved = data->use_count;
  data->use_count = 0;
  try {
    out.write_block(data, static_cast<int32_t>(sizeof data->use_count), "long", false);
  } catch (...) {
    data->use_count = saved;
    throw;
  }
  data->use_count = saved;
}

PtrRefs* check_count_block(IStream& in, Object* object, bool created, PtrRefsData* data,
                           PtrRefs* made) {
  auto* registry = dynamic_cast<BasicRegistry*>(in.registry());
  const bool is_new = made && data == static_cast<PtrRefsData*>(made);
  if (is_new) {
    // The counts are the reader's own, whatever the stream held.
    data->use_count = 0;
    data->weak_count = 0;
  }
  if (!registry) {
    if (is_new) in.pin(made);
    return data ? static_cast<PtrRefs*>(data) : nullptr;
  }

  bool valid;
  if (!data) {
    valid = object == nullptr && in.good();
  } else if (is_new) {
    // A new block takes charge of the object; an object that another block
    // already holds would be disposed of twice.
    const void* claimed = object ? registry->object_block(object) : nullptr;
    valid = object && !claimed;
    if (valid) {
      registry->note_block(data, object);
      // Whatever the block holds stays alive until the outermost read ends,
      // however the references to it made in between are dropped.
      in.pin(made);
    } else {
      registry->forget(data);
      made->destroy();  // never given out: counts 0, 0, and the object is not its own
    }
  } else {
    valid = registry->kind_of(data) == BasicRegistry::ThingKind::count_block && object &&
            registry->block_object(data) == object;
  }
  if (valid) return data ? static_cast<PtrRefs*>(data) : nullptr;

  // A fresh object that no block holds belongs to nobody: it goes now.
  if (created && object && !registry->object_block(object)) {
    registry->forget(object);
    delete object;
  }
  if (in.good()) in.format_error("Counted reference does not match its count block.");
  return nullptr;
}

void drop_unclaimed(IStream& in, Object* object, bool created) {
  if (!created || !object) return;
  auto* registry = dynamic_cast<BasicRegistry*>(in.registry());
  if (!registry || registry->object_block(object)) return;
  registry->forget(object);
  delete object;
}

}  // namespace detail

bool BasicRegistry::write_factory_reference(OStream& stream, const char* name,
                                            FactoryLayout layout) {
  const bool legacy = layout == FactoryLayout::legacy;
  const auto known = names_written_.find(name);
  if (known != names_written_.end()) {
    if (legacy) stream << int32_t{0};
    stream << known->second;
    if (!stream.good()) {
      log_channels::io_error().line() << "Failed to write factory id." << std::endl;
      return false;
    }
    return true;
  }
  if (!legacy) stream << int32_t{0};
  const auto length = static_cast<int32_t>(std::strlen(name));
  stream << length;
  if (stream.output_guard()) stream.write_raw(name, length);
  if (!stream.good()) {
    log_channels::io_error().line() << "Failed to write factory name." << std::endl;
    return false;
  }
  names_written_.emplace(name, static_cast<int32_t>(names_written_.size()) + 1);
  return true;
}

}  // namespace halvo::io
