#include "halvo/stream.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "halvo/AbstractFactory.h"
#include "halvo/Allocator.h"
#include "halvo/Log.h"
#include "halvo/Registry.h"
#include "halvo/io/FileBuf.h"

namespace halvo::io {

namespace {

constexpr char magic[] = "halvo::io::Stream";
constexpr int32_t magic_size = 17;
static_assert(sizeof(magic) == magic_size + 1);

// Strings and values whose size cannot be checked against what remains are
// read in steps of this many bytes, so storage grows only as data arrives.
constexpr int32_t read_step = 64 * 1024;

// The trace of written objects goes to a channel that records nothing.
LogChannel& trace_channel() { return log_channels::discard(); }

void trace(const char* text) {
  LogLine line = trace_channel().line();
  if (line) line << text << '\n';
}

void trace_object(const char* factory_name) {
  LogLine line = trace_channel().line();
  if (!line) return;
  std::string name;
  for (const char* c = factory_name ? factory_name : ""; *c; ++c) {
    if (*c == '<')
      name += "&lt;";
    else if (*c == '>')
      name += "&gt;";
    else
      name += *c;
  }
  line << "<object tag=\"" << name << "\">" << '\n';
}

// What the registry knows a thing read earlier to be (unknown for registries
// that do not tell).
BasicRegistry::ThingKind kind_of(Registry* registry, const void* thing) {
  if (auto* basic = dynamic_cast<BasicRegistry*>(registry)) return basic->kind_of(thing);
  return BasicRegistry::ThingKind::unknown;
}

struct DepthGuard {
  explicit DepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  int32_t& depth_;
};

// The object on the stack of bodies being read while its body is read.
struct ReadingGuard {
  ReadingGuard(std::vector<const Object*>& reading, const Object* object) : reading_(reading) {
    reading_.push_back(object);
  }
  ~ReadingGuard() { reading_.pop_back(); }
  ReadingGuard(const ReadingGuard&) = delete;
  ReadingGuard& operator=(const ReadingGuard&) = delete;

 private:
  std::vector<const Object*>& reading_;
};

}  // namespace

// ---- Object, Failure -------------------------------------------------------------

void Object::write(OStream&) const {}
void Object::read(IStream&) {}
Object::~Object() = default;

Failure::Failure() : Exception("i/o error") {}
Failure::Failure(const char* message) : Exception(message) {}
Failure::Failure(const ErrorInfo& chain) : Exception(chain) {}

// ---- Stream ------------------------------------------------------------------------

Stream::Stream() = default;

Stream::~Stream() {
  free_bridge();
  if (owns_registry_) delete registry_;
}

void Stream::free_bridge() {
  delete bridge_;
  bridge_ = nullptr;
  delete keepalive_;
  keepalive_ = nullptr;
}

void Stream::init(std::streambuf* buffer, Registry* registry) {
  free_bridge();
  buffer_ = buffer;
  extension_ = nullptr;
  // An owned registry would be lost by the replacement.
  if (owns_registry_ && registry_ != registry) delete registry_;
  registry_ = registry;
  owns_registry_ = false;
  state_ = buffer ? 0 : state::no_buffer;
  exceptions_ = 13;
  flags_ = flags::size_prefixes;
}

void Stream::init(BasicFileBuf* buffer, Registry* registry) {
  init(static_cast<std::streambuf*>(buffer), registry);
  extension_ = buffer;
}

void Stream::fail(int32_t bits, ErrorInfo* detail) {
  state_ |= bits;
  if (!buffer_) state_ |= state::no_buffer;
  raise_if_masked(detail);
}

void Stream::raise_if_masked(ErrorInfo* detail) {
  if (state_ & exceptions_) throw_failure_(detail);
}

void Stream::throw_failure_(ErrorInfo* detail) {
  TextualErrorInfo fallback("i/o error");
  ErrorInfo* inner = detail ? detail : &fallback;
  std::string description;
  const char* context = nullptr;
  if (!inner->context || !*inner->context) {
    if (extension_) {
      context = extension_->name();
    } else if (buffer_) {
      description = readable_type_name(typeid(*buffer_));
      context = description.c_str();
    } else {
      context = name_.c_str();
    }
  }
  ErrorInfo link(context, inner);
  Failure failure(link);
  // The reported location is a fixed text of the failure log, the same in
  // every build: a literal, not this file's own position.
  report_failure(SourceLocation{"..\\src\\halvo\\stream", 75, "halvo::io::Stream::throw_failure_"},
                 failure);
  throw failure;
}

void Stream::format_error(const char* text) {
  log(log_channels::io_error(), text);
  TextualErrorInfo info(text);
  fail(state::failed, &info);
}

void Stream::set_registry(Registry* registry) {
  if (registry == registry_) return;
  free_bridge();
  if (owns_registry_) delete registry_;
  owns_registry_ = false;
  registry_ = registry;
}

void Stream::create_default_registry() {
  // The bridge stays: a shared pointer being written may be what needs the
  // registry.
  Registry* made = new Registry2;
  if (owns_registry_) delete registry_;
  registry_ = made;
  owns_registry_ = true;
}

void Stream::reset() {
  free_bridge();
  if (registry_) registry_->clear();
}

stream::BoostRegistry* Stream::boost_registry() {
  if (!bridge_) bridge_ = new stream::BoostRegistry;
  return bridge_;
}

KeepAliveSet* Stream::weak_keepalive() {
  if (!keepalive_) keepalive_ = new KeepAliveSet;
  return keepalive_;
}

int64_t Stream::tell_in(std::ios_base::openmode which) {
  if (!buffer_ || (state_ & state::failed)) return -1;
  return static_cast<int64_t>(buffer_->pubseekoff(0, std::ios_base::cur, which));
}

int64_t Stream::seek_to_in(int64_t position, std::ios_base::openmode which) {
  if (!buffer_ || (state_ & state::failed) || position == -1) return -1;
  return static_cast<int64_t>(buffer_->pubseekpos(std::streampos(position), which));
}

int64_t Stream::remaining_input() {
  const int64_t current = tell_in(std::ios_base::in);
  if (current < 0) return -1;
  const int64_t end =
      static_cast<int64_t>(buffer_->pubseekoff(0, std::ios_base::end, std::ios_base::in));
  const int64_t back = seek_to_in(current, std::ios_base::in);
  if (back != current) {
    format_error("Seek failed while measuring the remaining data.");
    return -1;
  }
  if (end < 0) return -1;
  return end > current ? end - current : 0;
}

// ---- OStream -----------------------------------------------------------------------

OStream::OStream() = default;

OStream::OStream(std::streambuf* buffer, Registry* registry) { init(buffer, registry); }

bool OStream::output_guard() {
  if (!can_transfer()) return false;
  if (!buffer()) {
    fail(state::failed);
    return false;
  }
  return true;
}

bool OStream::write_raw(const void* bytes, int32_t count) {
  if (count == 0) return true;
  const std::streamsize written =
      buffer() && count > 0 ? buffer()->sputn(static_cast<const char*>(bytes), count) : 0;
  if (written < count || count < 0) {
    fail(state::short_transfer | state::failed);
    return false;
  }
  return true;
}

int64_t OStream::tell() { return tell_in(std::ios_base::out); }

int64_t OStream::seek_to(int64_t position) { return seek_to_in(position, std::ios_base::out); }

void OStream::write_header() {
  if (tell() == -1) set_flags(flags() & ~flags::size_prefixes);
  if (output_guard()) write_raw(magic, magic_size);
  *this << flags();
}

void OStream::write_object(const Object* object, const char* factory_name, bool inline_object) {
  if (!registry()) create_default_registry();
  if (!registry()->write_reference(*this, object, factory_name, inline_object)) {
    trace("<reference/>");
    return;
  }
  trace_object(factory_name);
  if (!(flags() & flags::size_prefixes)) {
    write_body(object);
  } else {
    const int64_t start = tell();
    *this << int32_t{-1};
    if (good()) {
      write_body(object);
      const int64_t end = tell();
      if (seek_to(start) == -1) {
        // The placeholder stays: a reader cannot skip this body.
        fail(state::position);
      } else {
        *this << static_cast<int32_t>(end - start - 4);
        if (good() && seek_to(end) == -1) fail(state::failed);
      }
    }
  }
  trace("</object>");
}

void OStream::write_body(const Object* object) {
  try {
    object->write(*this);
  } catch (...) {
    set_state(state() | state::no_buffer | state::failed);
    throw;
  }
}

void OStream::write_block(const void* pointer, int32_t size, const char* type_name,
                          bool inline_value) {
  if (!registry()) create_default_registry();
  if (!registry()->write_reference(*this, pointer, type_name, inline_value)) return;
  *this << size;
  if (output_guard()) write_raw(pointer, size);
}

// ---- IStream -----------------------------------------------------------------------

IStream::IStream() = default;

IStream::IStream(std::streambuf* buffer, Registry* registry) { init(buffer, registry); }

IStream::~IStream() {
  // Only a read that is still open holds pins; none is when the stream goes.
  release_pins();
  if (registry() == legacy_registry_) set_registry(nullptr);
  delete legacy_registry_;
}

bool IStream::input_guard() {
  // A missing buffer adds 1 as well.
  if (can_transfer() && buffer()) return true;
  fail(state::failed);
  return false;
}

void IStream::read_raw(void* bytes, int32_t count) {
  if (count == 0) return;
  std::streamsize got = 0;
  if (buffer() && count > 0) {
    try {
      got = buffer()->sgetn(static_cast<char*>(bytes), count);
    } catch (...) {
      set_state(state() | state::no_buffer | state::failed);
      throw;
    }
  }
  if (got < count || count < 0) fail(state::short_transfer | state::failed);
}

int32_t IStream::read_some(void* bytes, int32_t count) {
  if (!input_guard()) return 0;
  if (count <= 0) return 0;
  std::streamsize got = 0;
  try {
    got = buffer()->sgetn(static_cast<char*>(bytes), count);
  } catch (...) {
    set_state(state() | state::no_buffer | state::failed);
    throw;
  }
  if (got < count) fail(got == 0 ? (state::short_transfer | state::failed) : state::short_transfer);
  return static_cast<int32_t>(got);
}

int64_t IStream::seek(int64_t offset, std::ios_base::seekdir direction) {
  if (!buffer() || (state() & state::failed)) return -1;
  if (direction == std::ios_base::beg) offset += header_length_;
  return static_cast<int64_t>(buffer()->pubseekoff(offset, direction, std::ios_base::in));
}

int64_t IStream::tell() { return tell_in(std::ios_base::in); }

int64_t IStream::seek_to(int64_t position) { return seek_to_in(position, std::ios_base::in); }

void IStream::reset() {
  Stream::reset();
  header_length_ = 0;
}

void IStream::read_header() {
  const int64_t start = tell();
  if (start == -1) set_flags(flags() & ~flags::size_prefixes);
  // Every header read starts with a fresh registry.
  if (registry() == legacy_registry_) set_registry(nullptr);
  delete legacy_registry_;
  legacy_registry_ = nullptr;
  set_registry(nullptr);
  header_length_ = 0;

  const int32_t saved_state = state();
  const int32_t saved_exceptions = exceptions();
  // Only a missing buffer may raise while the first word is tried.
  struct ExceptionsGuard {
    IStream& stream;
    int32_t saved;
    bool active = true;
    ~ExceptionsGuard() {
      if (active) stream.set_exceptions(saved);
    }
  } guard{*this, saved_exceptions};
  set_exceptions(state::no_buffer);
  if (!buffer()) set_state(state() | state::no_buffer);
  if (state() & state::no_buffer) raise_if_masked();

  char word[4] = {};
  if (input_guard()) read_raw(word, 4);
  const bool came = good();

  // The bits a short first word set are discarded.
  set_state(saved_state | (buffer() ? 0 : state::no_buffer));
  raise_if_masked();
  guard.active = false;
  set_exceptions(saved_exceptions);
  if (!buffer()) set_state(state() | state::no_buffer);
  raise_if_masked();

  if (came && std::memcmp(word, magic, 4) == 0) {
    char rest[magic_size - 4];
    if (read_some(rest, magic_size - 4) == magic_size - 4 &&
        std::memcmp(rest, magic + 4, magic_size - 4) == 0) {
      int32_t header_flags = 0;
      *this >> header_flags;
      if (good()) {
        set_flags((header_flags & ~flags::reserved) | (flags() & ~flags::size_prefixes));
        const int64_t end = tell();
        header_length_ = start >= 0 && end >= start ? static_cast<int32_t>(end - start) : 0;
        return;
      }
    }
  }

  // A legacy stream without a header: read from its first byte.
  set_state(buffer() ? 0 : state::no_buffer);
  raise_if_masked();
  legacy_registry_ = new Registry1;
  set_registry(legacy_registry_);
  set_flags(flags() & ~flags::size_prefixes);
  if (seek_to(start) == -1) {
    TextualErrorInfo info("Failed to open legacy stream.");
    fail(state::failed, &info);
  }
}

Object* IStream::read_object(AbstractFactory* factory, bool (*accepts)(const Object*),
                             bool* created) {
  if (created) *created = false;
  ReadScope scope(*this);
  if (!registry()) create_default_registry();
  int32_t tag = 0;
  ReferencePair pair;
  pair.factory = factory;
  if (!registry()->read_reference(*this, pair, tag)) {
    if (!pair.thing) return nullptr;
    const auto kind = kind_of(registry(), pair.thing);
    if (kind != BasicRegistry::ThingKind::unknown && kind != BasicRegistry::ThingKind::object) {
      format_error("Reference to a value where an object was expected.");
      return nullptr;
    }
    auto* object = static_cast<Object*>(pair.thing);
    if (accepts && !accepts(object)) {
      format_error("Object of unexpected class.");
      return nullptr;
    }
    return object;
  }
  if (pair.thing) throw_exception("NOT IMPLEMENTED");

  AbstractFactory* maker = factory ? factory : pair.factory;
  if (maker) {
    Object* object = construct_object(maker, tag, accepts);
    if (created) *created = object != nullptr;
    return object;
  }

  // No factory: skip the body by its size; the tag stands for null from now on.
  if (!skip_object()) return nullptr;
  registry()->add_object(nullptr, tag);
  log(log_channels::io_warning(), "Object skipped.");
  fail(state::position);
  return nullptr;
}

Object* IStream::construct_object(AbstractFactory* factory, const int32_t& tag,
                                  bool (*accepts)(const Object*)) {
  const bool prefixed = (flags() & flags::size_prefixes) != 0;
  int32_t size = 0;
  if (prefixed) {
    *this >> size;
    if (!good()) return nullptr;
  }
  if (depth_ >= max_object_depth) {
    format_error("Objects nested too deeply.");
    return nullptr;
  }
  DepthGuard depth(depth_);

  const int64_t start = prefixed ? tell() : -1;
  const std::string name = factory->name();

  auto* object = static_cast<Object*>(factory->create_obj());
  if (!object) return nullptr;
  if (accepts && !accepts(object)) {
    factory->delete_obj(object);
    format_error("Object of unexpected class.");
    return nullptr;
  }
  try {
    registry()->add_object(object, tag);
  } catch (...) {
    factory->delete_obj(object);
    throw;
  }
  try {
    ReadingGuard reading(reading_, object);
    object->read(*this);
  } catch (...) {
    try {
      registry()->remove_object(tag);
    } catch (...) {
    }
    destroy_failed(factory, object);
    throw;
  }

  // The size check; it cannot measure where positions cannot be told.
  if (prefixed && start != -1) {
    const int64_t end = tell();
    if (end - start != size) {
      const bool more = end > start + size;
      log_channels::error().line() << "Object: " << name << " - "
                                   << (more ? "loaded more than must" : "loaded less than must");
      try {
        set_state(state() | state::no_buffer | state::failed);
        raise_if_masked();
      } catch (...) {
        // The tag goes first, as when the body throws: counted references
        // made inside the body then leave the object to this destruction.
        try {
          registry()->remove_object(tag);
        } catch (...) {
        }
        destroy_failed(factory, object);
        throw;
      }
    }
  }
  return object;
}

bool IStream::is_being_read(const Object* object) const {
  return std::find(reading_.begin(), reading_.end(), object) != reading_.end();
}

bool IStream::refuses_owning_reference(const Object* object) {
  if (!is_being_read(object) || !dynamic_cast<const AcyclicObject*>(object)) return false;
  format_error("Owning reference to an object whose body is still being read.");
  return true;
}

void IStream::destroy_failed(AbstractFactory* factory, Object* object) {
  // Shared pointers read inside the body may already own the object.
  if (stream::BoostRegistry* bridge = bridge_if_made())
    bridge->disown(dynamic_cast<const void*>(object));
  factory->delete_obj(object);
}

void* IStream::read_block(AbstractFactory* factory, int32_t capacity) {
  ReadScope scope(*this);
  if (!registry()) create_default_registry();
  int32_t tag = 0;
  ReferencePair pair;
  pair.factory = factory;
  if (!registry()->read_reference(*this, pair, tag)) {
    if (pair.thing && kind_of(registry(), pair.thing) == BasicRegistry::ThingKind::object) {
      format_error("Reference to an object where a value was expected.");
      return nullptr;
    }
    return pair.thing;
  }
  if (pair.thing) throw_exception("NOT IMPLEMENTED");

  AbstractFactory* maker = factory ? factory : pair.factory;
  int32_t size = 0;
  *this >> size;
  if (!good() || !detail::check_count(*this, size, 1, "length")) return nullptr;

  if (maker) {
    // The bytes come first; the storage is made only once all of them came.
    if (capacity < 0) capacity = maker->value_capacity();
    if (size > capacity) {
      char text[64];
      std::snprintf(text, sizeof text, "Invalid length (%" PRId32 ").", size);
      format_error(text);
      return nullptr;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    read_raw(bytes.data(), size);
    if (!good()) return nullptr;
    void* storage = maker->create_obj();
    if (!storage) return nullptr;
    if (size > 0) std::memcpy(storage, bytes.data(), static_cast<size_t>(size));
    try {
      registry()->add_object(storage, tag);
    } catch (...) {
      maker->delete_obj(storage);
      throw;
    }
    return storage;
  }

  // A large value is gathered step by step before its storage is made, so
  // a size that no data backs allocates nothing big.
  std::string staged;
  if (size > read_step) {
    for (int32_t done = 0; done < size && good();) {
      const int32_t step = std::min(read_step, size - done);
      staged.resize(static_cast<size_t>(done + step));
      read_raw(staged.data() + done, step);
      done += step;
    }
    if (!good()) return nullptr;
  }
  void* storage = Allocator::allocate(static_cast<size_t>(size));
  try {
    if (!staged.empty())
      std::memcpy(storage, staged.data(), staged.size());
    else
      read_raw(storage, size);
  } catch (...) {
    Allocator::free(storage);
    throw;
  }
  if (!good()) {
    Allocator::free(storage);
    return nullptr;
  }
  try {
    registry()->add_object(storage, tag);
  } catch (...) {
    Allocator::free(storage);
    throw;
  }
  return storage;
}

void IStream::pin(PtrRefs* block) {
  if (!block || open_reads_ == 0) return;
  pinned_.push_back(block);
  block->add_ref();
}

void IStream::release_pins() noexcept {
  if (pinned_.empty()) return;
  std::vector<PtrRefs*> pinned;
  pinned.swap(pinned_);
  // First the use counts: an object that nothing else holds is destroyed
  // now. Its destructor may release other pinned blocks; the weak counts,
  // still held, keep every pinned block valid until it is looked at below.
  for (PtrRefs* block : pinned) {
    if (--block->use_count <= 0) block->dispose();
  }
  // Then the registry learns which things are gone, before the blocks that
  // nothing holds any more are freed with their weak counts. The registry
  // knows a block by the address of its counts.
  auto* registry = dynamic_cast<BasicRegistry*>(this->registry());
  for (PtrRefs* block : pinned) {
    if (registry) {
      const PtrRefsData* data = block;
      if (block->use_count <= 0) registry->mark_gone(registry->block_object(data));
      // A block about to be freed, or whose object is gone, can no longer
      // be joined. (A block whose object the stream destroyed after a failed
      // body keeps a use count nobody returns, and goes with its last weak
      // count.)
      if (block->use_count <= 0 || block->weak_count <= 1) registry->mark_gone(data);
    }
    block->release_weak();
  }
}

bool IStream::skip_object() {
  int32_t length = 0;
  *this >> length;
  if (!good()) return false;
  return skip_bytes(length);
}

bool IStream::skip_bytes(int32_t count) {
  const char* error = nullptr;
  if (!(flags() & flags::size_prefixes)) {
    error = "Failed to skip object.";
  } else if (count == -1) {
    error = "Data length is not available for skipping.";
  } else {
    // A negative length would step back over data already read.
    const int64_t result = !buffer() || !good() || count < 0
                               ? -1
                               : static_cast<int64_t>(buffer()->pubseekoff(
                                     count, std::ios_base::cur, std::ios_base::in));
    if (result != -1) return true;
    error = "Seek failed while skipping data.";
  }
  format_error(error);
  return false;
}

// ---- Strings ------------------------------------------------------------------------

namespace {

// Checks a stored string length; -1 = read nothing.
int32_t checked_length(IStream& in, int32_t length, int32_t unit) {
  if (length == -1 || length == 0) return -1;
  return detail::check_count(in, length, unit, "length") ? length : -1;
}

// An int32 count of units, then the units; nothing more for an empty text.
template <class Unit>
OStream& write_units(OStream& out, const std::basic_string<Unit>& units) {
  out << static_cast<int32_t>(units.size());
  if (out.good() && !units.empty() && out.output_guard())
    out.write_raw(units.data(), static_cast<int32_t>(units.size() * sizeof(Unit)));
  return out;
}

// A text stored as units of Unit (bytes, or UTF-16 units). The count is
// checked against the bytes that remain, and the units are gathered step by
// step as they arrive, so a count that no data backs allocates nothing big.
// A stored -1 reads as empty; a failed read leaves the text empty.
template <class Unit, class Char>
IStream& read_units(IStream& in, std::basic_string<Char>& value) {
  constexpr auto unit_size = static_cast<int32_t>(sizeof(Unit));
  value.clear();
  int32_t length = 0;
  in >> length;
  if (!in.good()) return in;
  length = checked_length(in, length, unit_size);
  if (length <= 0) return in;
  constexpr int32_t step_units = read_step / unit_size;
  std::basic_string<Unit> units;
  for (int32_t done = 0; done < length;) {
    const int32_t step = std::min(step_units, length - done);
    units.resize(static_cast<size_t>(done + step));
    if (in.input_guard()) in.read_raw(units.data() + done, step * unit_size);
    if (!in.good()) return in;
    done += step;
  }
  if constexpr (std::is_same_v<Unit, Char>)
    value = std::move(units);
  else
    value.assign(units.begin(), units.end());
  return in;
}

}  // namespace

OStream& operator<<(OStream& out, const std::string& value) { return write_units(out, value); }

IStream& operator>>(IStream& in, std::string& value) { return read_units<char>(in, value); }

OStream& operator<<(OStream& out, const std::wstring& value) {
  // wchar_t is 32 bits here; the stream holds UTF-16 units, so a character
  // beyond U+FFFF goes as its surrogate pair. Units that are already UTF-16
  // (surrogates included) go as they are.
  std::u16string units;
  units.reserve(value.size());
  for (const wchar_t c : value) {
    const auto code = static_cast<uint32_t>(c);
    if (code <= 0xFFFF) {
      units.push_back(static_cast<char16_t>(code));
    } else if (code <= 0x10FFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      // No UTF-16 form: failing beats writing a different character.
      if (out.output_guard()) out.format_error("Invalid character in a wide string.");
      return out;
    }
  }
  return write_units(out, units);
}

IStream& operator>>(IStream& in, std::wstring& value) { return read_units<char16_t>(in, value); }

// ---- Counts --------------------------------------------------------------------------

namespace detail {

bool check_count(IStream& in, int32_t count, int64_t min_bytes, const char* what) {
  const int64_t bytes = static_cast<int64_t>(count) * (min_bytes > 0 ? min_bytes : 1);
  bool valid = count >= 0;
  // Small counts are left to the reads themselves; only large ones are worth
  // asking the buffer what remains.
  if (valid && bytes > reserve_limit) {
    const int64_t remaining = in.remaining_input();
    if (!in.good()) return false;
    valid = remaining < 0 || bytes <= remaining;
  }
  if (!valid) {
    char text[64];
    std::snprintf(text, sizeof text, "Invalid %s (%" PRId32 ").", what, count);
    in.format_error(text);
  }
  return valid;
}

int32_t read_sequence_count(IStream& in, int64_t min_bytes) {
  int32_t count = 0;
  in >> count;
  if (!in.good()) return -1;
  // -2 marks a count that follows in the next word; a second marker is no count.
  if (count == -2) {
    in >> count;
    if (!in.good()) return -1;
  }
  if (!check_count(in, count, min_bytes)) return -1;
  return count;
}

}  // namespace detail

// ---- The shared-pointer bridge -------------------------------------------------------

namespace stream {

BoostRegistry::~BoostRegistry() {
  for (auto& [key, entry] : entries_) {
    // Only the weak count goes back: the use count the bridge held keeps the
    // Refs machinery from ever disposing of an object shared pointers own.
    for (PtrRefs* block : entry.blocks) block->release_weak();
    entry.blocks.clear();
    entry.pointer.reset();
  }
}

PtrRefs* BoostRegistry::block_for(const void* key) const {
  auto found = entries_.find(key);
  if (found == entries_.end() || found->second.blocks.empty()) return nullptr;
  return found->second.blocks.front();
}

void BoostRegistry::store(const void* key, std::shared_ptr<const void> pointer, PtrRefs* block) {
  Entry fresh;
  fresh.pointer = std::move(pointer);
  if (block) {
    block->add_ref();
    fresh.blocks.push_back(block);
  }
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    entries_.emplace(key, std::move(fresh));
    return;
  }
  // Replaced: the old entry gives up its blocks as at teardown.
  for (PtrRefs* old : found->second.blocks) old->release_weak();
  found->second = std::move(fresh);
}

std::shared_ptr<const void> BoostRegistry::owner_for(const void* key, PtrRefs* block) {
  auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.pointer) return nullptr;
  Entry& entry = found->second;
  if (block) {
    bool known = false;
    for (PtrRefs* held : entry.blocks) known = known || held == block;
    if (!known) {
      block->add_ref();
      entry.blocks.push_back(block);
    }
  }
  return entry.pointer;
}

void BoostRegistry::disown(const void* key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  if (auto* deleter = std::get_deleter<BridgeDeleter>(entry.pointer)) deleter->disowned = true;
  for (PtrRefs* block : entry.blocks) block->release_weak();
  entries_.erase(found);
}

}  // namespace stream

}  // namespace halvo::io
