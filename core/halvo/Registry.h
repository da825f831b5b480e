#pragma once
// The object and factory registries of an object stream. A reference carries
// the writer's identity of a thing, so a thing written several times is
// stored once and read back as one shared thing; its first occurrence names
// the factory that makes it on reading. Registry2 serves every stream with a
// header, Registry1 the legacy streams without one; they differ only in the
// layout of a factory reference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "halvo/Exception.h"

namespace halvo {
class AbstractFactory;
}

namespace halvo::io {

class IStream;
class OStream;

// A thing and the factory that makes or made it, passed in and out of
// read_reference: the factory goes in as the caller's (or null) and comes out
// as the one the stream named when the caller gave none.
struct ReferencePair {
  void* thing = nullptr;
  AbstractFactory* factory = nullptr;
};

// "Invalid factory name length (<length>)."
class InvalidFactoryNameLengthError : public ErrorInfo {
 public:
  explicit InvalidFactoryNameLengthError(int32_t length, const char* context = nullptr,
                                         ErrorInfo* next = nullptr);
  int format(char* buffer, int size) const override;

  int32_t length;
};

// "Invalid factory id (<id>) while loading object. There are <count> factories
// loaded at this time."
class InvalidFactoryIdError : public ErrorInfo {
 public:
  InvalidFactoryIdError(int32_t id, int32_t count, const char* context = nullptr,
                        ErrorInfo* next = nullptr);
  int format(char* buffer, int size) const override;

  int32_t id;
  int32_t count;
};

class Registry {
 public:
  virtual ~Registry();
  // Bytes of the tag record a stream reserves before reading a reference.
  int32_t tag_size() const { return tag_size_; }

  // clear_tables, then clear_factories.
  virtual void clear();
  virtual void clear_tables() = 0;
  virtual void clear_factories() = 0;
  // Writes the reference; true when the thing's body must follow.
  virtual bool write_reference(OStream& stream, const void* thing, const char* factory_name,
                               bool inline_thing) = 0;
  // Reads a reference; true when a body follows (pair.factory then names its
  // factory when the caller gave none). tag receives the tag read (0 first).
  virtual bool read_reference(IStream& stream, ReferencePair& pair, int32_t& tag) = 0;
  // The tag now stands for the thing (tag 1 is never recorded).
  virtual void add_object(void* thing, int32_t tag) = 0;
  virtual void remove_object(int32_t tag) = 0;
  // Reads a reference and its factory reference, not the body.
  virtual bool skip_reference(IStream& stream) = 0;

 protected:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

 private:
  int32_t tag_size_ = 4;
};

class BasicRegistry : public Registry {
 public:
  ~BasicRegistry() override;

  void clear_tables() override;
  void clear_factories() override;
  bool write_reference(OStream& stream, const void* thing, const char* factory_name,
                       bool inline_thing) override;
  bool read_reference(IStream& stream, ReferencePair& pair, int32_t& tag) override;
  void add_object(void* thing, int32_t tag) override;
  void remove_object(int32_t tag) override;
  bool skip_reference(IStream& stream) override;

  // Writes a factory reference for the name; false when the stream failed.
  virtual bool write_factory(OStream& stream, const char* name) = 0;
  // Reads a factory reference; null for an unknown name or a failure. need:
  // the caller gave no factory, so a name without one is worth a warning.
  virtual AbstractFactory* read_factory(IStream& stream, bool need) = 0;

  // The names-written map hashes names with 32-bit FNV-1 over their bytes,
  // each byte sign-extended before the XOR.
  static uint32_t name_hash(const char* bytes, size_t size);

  // What a thing read through this registry is. A damaged stream can point
  // an object reference at a count block or the other way round; a known tag
  // of the wrong kind is refused as a format error instead of being handed
  // out (the kind follows from the factory that made the thing).
  enum class ThingKind : uint8_t {
    unknown,      // not read through this registry (or forgotten)
    object,       // made by an object factory
    value,        // plain storage from the allocator (read without a factory)
    count_block,  // storage made by a value factory: a counted reference's block
  };
  ThingKind kind_of(const void* thing) const;
  // The object a count block read in this pass was made for (null when the
  // block is unknown or stands for no object).
  const void* block_object(const void* block) const;
  // The count block that holds an object read in this pass, or null.
  const void* object_block(const void* object) const;
  // Notes that a new count block now holds the object.
  void note_block(const void* block, const void* object);
  // Erases the tag that stands for the thing (it was destroyed).
  void forget(const void* thing);
  // The thing, read earlier in this pass, no longer exists: its tag now
  // stands for nothing that can be handed out, and a later reference to it
  // is a format error. Null or a thing not read here does nothing.
  void mark_gone(const void* thing) noexcept;

  // Factory names read so far (ids 1 to this count are valid).
  size_t factories_read() const { return factories_read_.size(); }

 protected:
  BasicRegistry() = default;

  // Reads length bytes of a factory name and looks it up; appends the result
  // to the factories read (also null), so later ids stay in step.
  AbstractFactory* read_factory_name(IStream& stream, int32_t length, bool need);
  // Logs, marks the stream failed and raises when masked; returns null.
  AbstractFactory* invalid_factory_id(IStream& stream, int32_t id);
  // The factory for a 1-based id, or null after reporting an invalid id.
  AbstractFactory* factory_by_id(IStream& stream, int32_t id);

  // The two layouts of a factory reference differ in which kind begins with
  // an int32 0.
  enum class FactoryLayout {
    headed,  // known name: id; new name: 0, length, bytes
    legacy,  // known name: 0, id; new name: length, bytes
  };
  // Writes the factory reference of a name (not empty) in the layout; a new
  // name is entered with the next id. Logs and reports false when the stream
  // failed.
  bool write_factory_reference(OStream& stream, const char* name, FactoryLayout layout);

 private:
  // Drops the pairing of an object and its count block, from either side.
  void unlink_block(const void* thing) noexcept;
  struct NameHash {
    size_t operator()(const std::string& name) const { return name_hash(name.data(), name.size()); }
  };
  struct ReadInfo {
    ThingKind kind = ThingKind::unknown;
    int32_t tag = 0;
  };
  // The kind a thing recorded under the tag gets: set by a reference read
  // with a body, used by the add_object that follows it.
  ThingKind kind_for_tag(int32_t tag) const;

  std::unordered_map<int32_t, void*> things_read_;
  std::vector<AbstractFactory*> factories_read_;
  std::unordered_map<const void*, int32_t> things_written_;  // thing -> identity
  std::unordered_map<std::string, int32_t, NameHash> names_written_;

  // Per thing read: its kind and its tag.
  std::unordered_map<const void*, ReadInfo> read_info_;
  // Count blocks read -> the object each was made for, and back.
  std::unordered_map<const void*, const void*> block_objects_;
  std::unordered_map<const void*, const void*> object_blocks_;
  // Tags of things read in this pass and destroyed since.
  std::unordered_set<int32_t> gone_;
  ThingKind pending_kind_ = ThingKind::unknown;
  int32_t pending_tag_ = 0;
  // Identities of things written come from this counter: never 0 or 1.
  uint32_t next_identity_ = 2;
};

// Factory references: new name = 0, length, bytes; known name = id.
class Registry2 : public BasicRegistry {
 public:
  bool write_factory(OStream& stream, const char* name) override;
  AbstractFactory* read_factory(IStream& stream, bool need) override;
};

// Legacy factory references: new name = length (not 0), bytes; known name = 0, id.
class Registry1 : public BasicRegistry {
 public:
  bool write_factory(OStream& stream, const char* name) override;
  AbstractFactory* read_factory(IStream& stream, bool need) override;
};

}  // namespace halvo::io
