#pragma once
// The object stream: a binary channel over any std::streambuf for values,
// containers and graphs of halvo::io::Object. Objects keep their identity
// through the stream's registry (halvo/Registry.h) and are made on reading
// by the class factories (halvo/AbstractFactory.h). All integers on the wire
// are little-endian; int32 is a signed 32-bit integer.
//
// Every count and length read from a stream is checked against the bytes
// that remain before anything is allocated for it; when the buffer cannot
// tell what remains, storage grows in bounded steps as the data arrives.
#include <bit>
#include <cstdint>
#include <ios>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "halvo/Exception.h"
#include "halvo/Refs.h"

static_assert(std::endian::native == std::endian::little,
              "the stream writes values in their in-memory form, which must be little-endian");

namespace halvo {
class AbstractFactory;
// The literal name registered for a class (AbstractFactory.h).
const char* type_name_of(const std::type_info& type);
}  // namespace halvo

namespace halvo::io {

class Registry;
class Registry1;
class IStream;
class OStream;
class StreamBufEx;
class BasicFileBuf;

class Object {
 public:
  // Writes the object's body; the base writes nothing.
  virtual void write(OStream& stream) const;
  // Reads the body into a default-constructed object; the base reads nothing.
  virtual void read(IStream& stream);
  virtual ~Object();
};

// A class that derives from this as well as from Object is never held in a
// cycle of owning pointers. Reading refuses, as a format error, an owning
// pointer (shared, not weak) to such an object while its body is still
// being read: the object would own, through its own body, what holds it,
// and nothing would free the two. A pointer to an object whose body is over
// cannot close a cycle, and neither can a weak one.
class AcyclicObject {
 protected:
  ~AcyclicObject() = default;
};

class Failure : public halvo::Exception {
 public:
  // "i/o error"
  Failure();
  explicit Failure(const char* message);
  explicit Failure(const ErrorInfo& chain);
};

namespace state {
constexpr int32_t no_buffer = 1, short_transfer = 2, failed = 4, position = 8;
}
namespace flags {
constexpr int32_t reserved = 1, size_prefixes = 2, no_header = 4;
}

namespace stream {
class BoostRegistry;
}

// The ordered set of shared pointers that keeps objects read only through
// weak pointers alive for the life of a stream pass.
using KeepAliveSet = std::set<std::shared_ptr<const void>>;

class Stream {
 public:
  Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Empty unless an owner sets it; names the stream in failure messages when
  // the buffer cannot.
  virtual const std::string& name() const { return name_; }
  virtual ~Stream();

  // Frees the bridge and the keep-alive set, stores the buffer and the
  // registry (not owned), state 1 without a buffer and 0 with, exceptions 13,
  // flags 2.
  void init(std::streambuf* buffer, Registry* registry);
  // The same with a file buffer, which is also the buffer extension.
  void init(BasicFileBuf* buffer, Registry* registry);

  std::streambuf* buffer() const { return buffer_; }
  StreamBufEx* buffer_extension() const { return extension_; }
  int32_t state() const { return state_; }
  void set_state(int32_t value) { state_ = value; }
  int32_t exceptions() const { return exceptions_; }
  void set_exceptions(int32_t value) { exceptions_ = value; }
  int32_t flags() const { return flags_; }
  void set_flags(int32_t value) { flags_ = value; }

  // Bit 4 clear (bit 2 alone still counts as good).
  bool good() const { return (state_ & state::failed) == 0; }
  // No bit other than 8: transfers may go on.
  bool can_transfer() const { return (state_ & ~state::position) == 0; }

  // Adds the bits (and 1 more when there is no buffer), then raises when the
  // state meets the exceptions, with the given detail (may be null).
  void fail(int32_t bits, ErrorInfo* detail = nullptr);
  // Raises when the state and the exceptions share a bit.
  void raise_if_masked(ErrorInfo* detail = nullptr);
  // Reports and throws a Failure whose message is the detail (or "i/o
  // error") followed by the stream's description.
  [[noreturn]] void throw_failure_(ErrorInfo* detail);

  Registry* registry() const { return registry_; }
  bool owns_registry() const { return owns_registry_; }
  // Frees the bridge and the keep-alive set and deletes an owned registry
  // unless the registry is the current one.
  void set_registry(Registry* registry);
  // A new Registry2, owned.
  void create_default_registry();

  // Frees the bridge and the keep-alive set and clears the registry's
  // tables; the input side also forgets its header length.
  virtual void reset();

  // Made on first use; freed by reset and the destructor.
  stream::BoostRegistry* boost_registry();
  KeepAliveSet* weak_keepalive();

  // Bytes left before the end of an input buffer when it can tell
  // (seekable), else -1. The read position is kept.
  int64_t remaining_input();

  // Fails the stream as a format error: logs the text on the "halvo.io" error
  // channel, adds 4 (5 without buffer) and raises if masked with the text.
  void format_error(const char* text);

 protected:
  // Tell and seek on one direction: -1 without buffer or after a failure.
  int64_t tell_in(std::ios_base::openmode which);
  int64_t seek_to_in(int64_t position, std::ios_base::openmode which);
  void free_bridge();
  // The bridge when one was made, else null.
  stream::BoostRegistry* bridge_if_made() const { return bridge_; }

  std::string name_;

 private:
  std::streambuf* buffer_ = nullptr;
  StreamBufEx* extension_ = nullptr;
  Registry* registry_ = nullptr;
  bool owns_registry_ = false;
  int32_t state_ = state::no_buffer;
  int32_t exceptions_ = 13;
  int32_t flags_ = flags::size_prefixes;
  stream::BoostRegistry* bridge_ = nullptr;
  KeepAliveSet* keepalive_ = nullptr;
};

class OStream : public virtual Stream {
 public:
  OStream();
  OStream(std::streambuf* buffer, Registry* registry = nullptr);

  // A count of 0 succeeds at once; a short write adds 6 (7 without buffer),
  // raises if masked and reports false.
  bool write_raw(const void* bytes, int32_t count);
  // The output guard: true = proceed.
  bool output_guard();
  int64_t tell();
  int64_t seek_to(int64_t position);

  // The 17 magic bytes "halvo::io::Stream" and the int32 flags.
  void write_header();
  // A reference to the object and, on its first occurrence, its factory name
  // and its body (with a size prefix under flag 2).
  void write_object(const Object* object, const char* factory_name, bool inline_object);
  // A shared plain value: reference, then (first occurrence) int32 size and
  // the bytes.
  void write_block(const void* pointer, int32_t size, const char* type_name, bool inline_value);

 private:
  // The object's own write; an exception from it marks the stream (5).
  void write_body(const Object* object);
};

class IStream : public virtual Stream {
 public:
  // Left for a file stream to initialise.
  IStream();
  IStream(std::streambuf* buffer, Registry* registry = nullptr);
  ~IStream() override;

  // Reads exactly count bytes; fewer add 6 (7 without buffer), raise if masked.
  void read_raw(void* bytes, int32_t count);
  // Up to count bytes after the input guard; returns how many came.
  int32_t read_some(void* bytes, int32_t count);
  // The input guard: true = proceed.
  bool input_guard();

  // Offsets from the beginning count from the end of the header.
  int64_t seek(int64_t offset, std::ios_base::seekdir direction);
  int64_t tell();
  int64_t seek_to(int64_t position);

  // Reads the header when there is one; otherwise makes the stream a legacy
  // stream read from its start position.
  void read_header();
  int32_t header_length() const { return header_length_; }
  Registry1* legacy_registry() const { return legacy_registry_; }

  // Reads a reference and, when a body follows, creates and reads the object
  // through the given factory (or the one the stream names).
  // accepts, when given, is asked about a newly created object before its body
  // is read (and about one read earlier): an object it refuses is a format
  // error ("Object of unexpected class.") and is not returned; a new one is
  // destroyed and never recorded. created, when given, tells whether the
  // returned object was made by this call (a first occurrence) rather than
  // found among the objects read before.
  Object* read_object(AbstractFactory* factory, bool (*accepts)(const Object*) = nullptr,
                      bool* created = nullptr);
  // Reads a shared plain value. Its int32 size must fit the bytes that
  // remain. With a factory it must also lie within capacity, the bytes the
  // factory's storage holds (-1: its value_capacity()), and the bytes are
  // read before the storage is made: a failed read makes no storage and gives
  // none back, so whatever the caller made the factory for stays the
  // caller's. Without a factory the storage comes from halvo::Allocator and
  // belongs to the caller. A known tag that stands for an object is refused
  // as a format error.
  void* read_block(AbstractFactory* factory, int32_t capacity = -1);
  // Skips a size-prefixed body: its int32 length, then the bytes.
  bool skip_object();
  bool skip_bytes(int32_t count);

  void reset() override;

  // Objects nested deeper than this are refused as a format error, so a
  // damaged stream cannot exhaust the call stack.
  static constexpr int32_t max_object_depth = 1000;

  // One read of the stream: an object, a shared plain value, a counted
  // reference or a container. Reads nest. Until the outermost one ends, the
  // stream keeps a count of every count block it made (see pin): an object
  // that a body lets go of, or that a failed object held, is not destroyed
  // while an enclosing object is still being read, and once it is, its tag
  // is no longer handed out.
  class ReadScope {
   public:
    explicit ReadScope(IStream& in) : in_(in) { ++in_.open_reads_; }
    ~ReadScope() {
      if (--in_.open_reads_ == 0) in_.release_pins();
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    IStream& in_;
  };

  // Whether the object's body is being read now (a read in progress lies
  // inside it).
  bool is_being_read(const Object* object) const;
  // For an owning pointer about to be handed out for the object: true (and a
  // format error) when the object is an AcyclicObject whose body is still
  // being read.
  bool refuses_owning_reference(const Object* object);

  // Holds one count of a count block that this stream made until the
  // outermost read ends. Then objects that nothing else holds are destroyed
  // and their tags (and those of their blocks) stand for things that no
  // longer exist: a later reference to them is a format error. Outside any
  // read nothing is pinned.
  void pin(PtrRefs* block);

 private:
  Object* construct_object(AbstractFactory* factory, const int32_t& tag,
                           bool (*accepts)(const Object*));
  // Destroys an object whose body failed through its factory.
  void destroy_failed(AbstractFactory* factory, Object* object);

  // Gives back the pins when the outermost read ends.
  void release_pins() noexcept;

  Registry1* legacy_registry_ = nullptr;
  int32_t header_length_ = 0;
  int32_t depth_ = 0;
  // The objects whose bodies are being read, outermost first.
  std::vector<const Object*> reading_;
  int32_t open_reads_ = 0;
  std::vector<PtrRefs*> pinned_;
};

// ---- Values ------------------------------------------------------------------------
// Each value is written as its raw in-memory bytes through the guard.

namespace detail {
// long and unsigned long are 8 bytes here, where a "long" of the formats is
// 4: streamed, one would silently take 8 bytes (or be cut by its caller).
// Formats use int32_t/uint32_t for it and long long for 64-bit values.
template <class T>
concept platform_long = std::is_same_v<T, long> || std::is_same_v<T, unsigned long>;
template <class T>
constexpr bool holds_platform_long() {
  if constexpr (std::is_enum_v<T>)
    return platform_long<std::underlying_type_t<T>>;
  else
    return platform_long<T>;
}

template <class T>
OStream& write_value(OStream& out, const T& value) {
  static_assert(!holds_platform_long<T>(), "long has no fixed width on the wire");
  if (out.output_guard()) out.write_raw(&value, static_cast<int32_t>(sizeof(T)));
  return out;
}
template <class T>
IStream& read_value(IStream& in, T& value) {
  static_assert(!holds_platform_long<T>(), "long has no fixed width on the wire");
  if (in.input_guard()) in.read_raw(&value, static_cast<int32_t>(sizeof(T)));
  return in;
}

// Checks a count read from the stream before anything is made for it: a
// negative count, or one whose elements (each at least min_bytes) cannot fit
// the bytes that remain, fails the stream as "Invalid <what> (<count>).".
// False = stop.
bool check_count(IStream& in, int32_t count, int64_t min_bytes, const char* what = "element count");
// Reserve no more than this many bytes for a container in advance; beyond it
// the container grows as its elements actually arrive.
constexpr int64_t reserve_limit = 64 * 1024;

// The fewest bytes one element of T takes on the wire.
template <class T>
constexpr int64_t min_wire_size() {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
    return sizeof(T);
  else
    return 1;
}

// The object's address as a key for the bridge (the whole object's address
// for polymorphic classes, so every base of one object finds one entry).
template <class T>
const void* object_key(T* object) {
  if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<const void*>(object);
  else
    return static_cast<const void*>(object);
}
template <class T>
bool is_a(const Object* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}
}  // namespace detail

// Plain structures (vectors of floats, matrices...) travel as their raw
// bytes in one transfer; their own operators call these.
template <class T>
OStream& write_plain(OStream& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
  return detail::write_value(out, value);
}
template <class T>
IStream& read_plain(IStream& in, T& value) {
  static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
  return detail::read_value(in, value);
}

#define HALVO_STREAM_VALUE(type)                                                                   \
  inline OStream& operator<<(OStream& out, type value) { return detail::write_value(out, value); } \
  inline IStream& operator>>(IStream& in, type& value) { return detail::read_value(in, value); }
HALVO_STREAM_VALUE(char)
HALVO_STREAM_VALUE(signed char)
HALVO_STREAM_VALUE(unsigned char)
HALVO_STREAM_VALUE(char16_t)
HALVO_STREAM_VALUE(int16_t)
HALVO_STREAM_VALUE(uint16_t)
HALVO_STREAM_VALUE(int32_t)
HALVO_STREAM_VALUE(uint32_t)
HALVO_STREAM_VALUE(long long)
HALVO_STREAM_VALUE(unsigned long long)
HALVO_STREAM_VALUE(float)
HALVO_STREAM_VALUE(double)
#undef HALVO_STREAM_VALUE

// One byte. A damaged stream may hold any byte there: every byte other than
// 0 reads as true, since a bool can hold no third value.
inline OStream& operator<<(OStream& out, bool value) { return detail::write_value(out, value); }
inline IStream& operator>>(IStream& in, bool& value) {
  unsigned char byte = 0;
  if (!in.input_guard()) return in;
  in.read_raw(&byte, 1);
  if (in.good()) value = byte != 0;
  return in;
}

// A "long" of the formats is 4 bytes: classes write int32_t/uint32_t for it.
// long itself (and int64_t, size_t, which are long here) is refused, so a
// mistaken one cannot change the layout unnoticed.
OStream& operator<<(OStream& out, long value) = delete;
OStream& operator<<(OStream& out, unsigned long value) = delete;
IStream& operator>>(IStream& in, long& value) = delete;
IStream& operator>>(IStream& in, unsigned long& value) = delete;

// Enumerations travel as their underlying integer (never a long).
template <class E>
requires std::is_enum_v<E> &&(!detail::holds_platform_long<E>())OStream& operator<<(OStream& out,
                                                                                    E value) {
  return detail::write_value(out, value);
}
template <class E>
requires std::is_enum_v<E> &&(!detail::holds_platform_long<E>())IStream& operator>>(IStream& in,
                                                                                    E& value) {
  return detail::read_value(in, value);
}

// int32 length, then the characters (no terminating zero). A stored length
// of -1 reads as an empty string.
OStream& operator<<(OStream& out, const std::string& value);
IStream& operator>>(IStream& in, std::string& value);
// int32 count of UTF-16 units, then 2 bytes per unit. A character beyond
// U+FFFF is written as its surrogate pair (and read back as those two
// units); one beyond U+10FFFF fails the stream.
OStream& operator<<(OStream& out, const std::wstring& value);
IStream& operator>>(IStream& in, std::wstring& value);

template <class A, class B>
OStream& operator<<(OStream& out, const std::pair<A, B>& value) {
  return out << value.first << value.second;
}
template <class A, class B>
IStream& operator>>(IStream& in, std::pair<A, B>& value) {
  return in >> value.first >> value.second;
}

// ---- Containers ----------------------------------------------------------------------

namespace detail {
template <class C>
OStream& write_sequence(OStream& out, const C& container) {
  out << static_cast<int32_t>(container.size());
  if (!out.good()) return out;
  for (const auto& element : container) {
    out << element;
    if (!out.good()) break;
  }
  return out;
}

// Reads the count of a sequence (following one -2 marker). -1 = stop.
int32_t read_sequence_count(IStream& in, int64_t min_bytes);

template <class C>
IStream& read_sequence(IStream& in, C& container) {
  using T = typename C::value_type;
  container.clear();
  // Elements dropped on the way (a failed one) stay alive until the read ends.
  IStream::ReadScope scope(in);
  const int32_t count = read_sequence_count(in, min_wire_size<T>());
  if (count <= 0) return in;
  if constexpr (requires { container.reserve(0); }) {
    const int64_t limit = reserve_limit / static_cast<int64_t>(sizeof(T) ? sizeof(T) : 1);
    container.reserve(static_cast<size_t>(count < limit ? count : (limit > 0 ? limit : 1)));
  }
  for (int32_t i = 0; i < count; ++i) {
    container.emplace_back();
    in >> container.back();
    // Stopping at the first failed element (which is dropped): every later
    // read would be refused.
    if (!in.good()) {
      container.pop_back();
      break;
    }
  }
  return in;
}

template <class C>
IStream& read_set(IStream& in, C& container) {
  using T = typename C::value_type;
  container.clear();
  // Elements dropped as duplicates stay alive until the read ends.
  IStream::ReadScope scope(in);
  int32_t count = 0;
  in >> count;
  if (!in.good() || !check_count(in, count, min_wire_size<T>())) return in;
  for (; count > 0; --count) {
    T element{};
    in >> element;
    if (!in.good()) break;
    container.insert(std::move(element));
  }
  return in;
}

template <class M>
IStream& read_map(IStream& in, M& container) {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  container.clear();
  // A value replaced by a repeated key stays alive until the read ends, so
  // later references to it within the read stay valid.
  IStream::ReadScope scope(in);
  int32_t count = 0;
  in >> count;
  if (!in.good() || !check_count(in, count, min_wire_size<K>() + min_wire_size<V>())) return in;
  for (; count > 0; --count) {
    K key{};
    in >> key;
    if (!in.good()) break;
    V value{};
    in >> value;
    if (!in.good()) break;
    // A repeated key keeps the last value read.
    container[std::move(key)] = std::move(value);
  }
  return in;
}
}  // namespace detail

template <class T, class A>
OStream& operator<<(OStream& out, const std::vector<T, A>& value) {
  return detail::write_sequence(out, value);
}
template <class T, class A>
IStream& operator>>(IStream& in, std::vector<T, A>& value) {
  return detail::read_sequence(in, value);
}
template <class T, class A>
OStream& operator<<(OStream& out, const std::list<T, A>& value) {
  return detail::write_sequence(out, value);
}
template <class T, class A>
IStream& operator>>(IStream& in, std::list<T, A>& value) {
  return detail::read_sequence(in, value);
}
template <class T, class L, class A>
OStream& operator<<(OStream& out, const std::set<T, L, A>& value) {
  return detail::write_sequence(out, value);
}
template <class T, class L, class A>
IStream& operator>>(IStream& in, std::set<T, L, A>& value) {
  return detail::read_set(in, value);
}
template <class K, class V, class L, class A>
OStream& operator<<(OStream& out, const std::map<K, V, L, A>& value) {
  return detail::write_sequence(out, value);
}
template <class K, class V, class L, class A>
IStream& operator>>(IStream& in, std::map<K, V, L, A>& value) {
  return detail::read_map(in, value);
}

// ---- Objects by raw pointer ------------------------------------------------------
// Written by reference with the name of the object's dynamic class; read
// with the factory the stream names. An object that is not of the pointer's
// class fails the stream instead of being returned.

template <class T>
requires std::is_base_of_v<Object, T> OStream& operator<<(OStream& out, T* const& object) {
  const char* name = object ? halvo::type_name_of(typeid(*object)) : "";
  out.write_object(object, name, false);
  return out;
}
template <class T>
requires std::is_base_of_v<Object, T> IStream& operator>>(IStream& in, T*& object) {
  object = static_cast<T*>(in.read_object(nullptr, &detail::is_a<T>));
  return in;
}

// ---- Shared and weak pointers ---------------------------------------------------
// A shared pointer travels as the halvo::Refs<T> that the stream's bridge
// keeps for its object (the Refs operators are in halvo/RefsIo.h, which
// must be included where these are used).

namespace stream {

// The deleter of the shared pointers a stream makes for objects it reads. A
// stream that destroys an object whose body failed (after shared pointers
// read inside that body took charge of it) disowns them first, so nothing
// deletes the object twice.
struct BridgeDeleter {
  bool disowned = false;
  void operator()(const Object* object) const {
    if (!disowned) delete object;
  }
};

// One entry per object: the shared pointer the stream handed out or was
// given, and the count blocks that stand for the object in the stream. The
// bridge holds one use count and one weak count of each block; on teardown
// it gives up the weak counts only, so the Refs machinery never deletes an
// object that shared pointers own.
class BoostRegistry {
 public:
  struct Entry {
    std::shared_ptr<const void> pointer;
    std::vector<PtrRefs*> blocks;
  };

  BoostRegistry() = default;
  BoostRegistry(const BoostRegistry&) = delete;
  BoostRegistry& operator=(const BoostRegistry&) = delete;
  virtual ~BoostRegistry();

  // The block that stands for the object when it is written; null when
  // none was made yet.
  PtrRefs* block_for(const void* key) const;
  // Records the pointer and the block (taking a count of the block) under
  // the key, replacing any entry.
  void store(const void* key, std::shared_ptr<const void> pointer, PtrRefs* block);
  // The owning pointer recorded for the key (empty when none); a block not
  // seen for the key yet is kept too, so that no block read for the object
  // can ever dispose of it.
  std::shared_ptr<const void> owner_for(const void* key, PtrRefs* block);
  // The object under the key is being destroyed by the stream: shared
  // pointers the stream made for it will not delete it, and its entry goes.
  void disown(const void* key);

  size_t size() const { return entries_.size(); }

 private:
  std::map<const void*, Entry> entries_;
};

}  // namespace stream

template <class T>
OStream& operator<<(OStream& out, const std::shared_ptr<T>& pointer) {
  Refs<T> refs;
  if (T* object = pointer.get()) {
    stream::BoostRegistry* bridge = out.boost_registry();
    const void* key = detail::object_key(object);
    PtrRefs* block = bridge->block_for(key);
    if (!block) {
      Refs<T> fresh(object);  // a new block with counts 1, 1
      block = fresh.block();
      bridge->store(key, std::shared_ptr<const void>(pointer), block);
    }
    refs.reset(object, block);
  }
  out << refs;
  return out;
}

namespace detail {
// A shared pointer read for an owner (owning) or for a weak pointer.
template <class T>
IStream& read_shared(IStream& in, std::shared_ptr<T>& pointer, bool owning) {
  Refs<T> refs;
  in >> refs;
  std::shared_ptr<T> result;
  if (T* object = refs.get()) {
    if (owning && in.refuses_owning_reference(object)) {
      pointer.reset();
      return in;
    }
    stream::BoostRegistry* bridge = in.boost_registry();
    const void* key = detail::object_key(object);
    std::shared_ptr<const void> owner = bridge->owner_for(key, refs.block());
    if (owner) {
      result = std::shared_ptr<T>(owner, object);
    } else {
      result = std::shared_ptr<T>(object, stream::BridgeDeleter{});
      bridge->store(key, std::shared_ptr<const void>(result), refs.block());
    }
  }
  pointer = std::move(result);
  return in;
}
}  // namespace detail

template <class T>
IStream& operator>>(IStream& in, std::shared_ptr<T>& pointer) {
  return detail::read_shared(in, pointer, true);
}

template <class T>
OStream& operator<<(OStream& out, const std::weak_ptr<T>& pointer) {
  return out << pointer.lock();
}

template <class T>
IStream& operator>>(IStream& in, std::weak_ptr<T>& pointer) {
  std::shared_ptr<T> shared;
  detail::read_shared(in, shared, false);
  if (shared) in.weak_keepalive()->insert(std::shared_ptr<const void>(shared));
  pointer = shared;
  return in;
}

}  // namespace halvo::io
