#pragma once
// The small value records that the game's scene objects keep in containers
// and write into saved games. A record carries no class name in the stream:
// it is written as an int32 0 (its version) followed by its fields; the
// reader reads that int32, ignores its value, and reads the fields in the
// same order. Records that hold game objects are templates over the
// object's class, so that each game file makes the instance it needs.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/RefsIo.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/MathIo.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace detail {
inline void write_record_version(io::OStream& out) { out << int32_t{0}; }
// Every version reads alike: the value is read and dropped.
inline void skip_record_version(io::IStream& in) {
  int32_t version = 0;
  in >> version;
}
}  // namespace detail

// The task lists of a task context that is not the current one: the items
// shown and the items waiting for a place. Saved by the by-name and
// by-contour task lists, keyed by context name.
template <class Item>
struct TaskContextRecord {
  std::vector<std::shared_ptr<Item>> task_list;
  std::list<std::shared_ptr<Item>> pending_items;
};

template <class Item>
io::OStream& operator<<(io::OStream& out, const TaskContextRecord<Item>& record) {
  detail::write_record_version(out);
  return out << record.task_list << record.pending_items;
}
template <class Item>
io::IStream& operator>>(io::IStream& in, TaskContextRecord<Item>& record) {
  detail::skip_record_version(in);
  return in >> record.task_list >> record.pending_items;
}

// A particle system that follows a renderable scene object: the gui image
// it draws, its particle description file and its offset from the object's
// renderable position. Keyed by name.
struct AttachedParticlesRecord {
  std::string image_id;
  std::string psi;
  math::Vector2<int> offset;
};

inline io::OStream& operator<<(io::OStream& out, const AttachedParticlesRecord& record) {
  detail::write_record_version(out);
  return out << record.image_id << record.psi << record.offset;
}
inline io::IStream& operator>>(io::IStream& in, AttachedParticlesRecord& record) {
  detail::skip_record_version(in);
  return in >> record.image_id >> record.psi >> record.offset;
}

// One stage of the cat: the picture object shown at that stage and how many
// taken items it waits for before it is shown.
template <class Material>
struct CatStageRecord {
  std::shared_ptr<Material> object;
  int32_t delay = 0;
};

template <class Material>
io::OStream& operator<<(io::OStream& out, const CatStageRecord<Material>& record) {
  detail::write_record_version(out);
  return out << record.object << record.delay;
}
template <class Material>
io::IStream& operator>>(io::IStream& in, CatStageRecord<Material>& record) {
  detail::skip_record_version(in);
  return in >> record.object >> record.delay;
}

// A constellation of the star sky: its type name, its star names in figure
// order, and the links drawn so far (each stored in both directions).
struct ConstellationRecord {
  std::string name;
  std::vector<std::string> stars;
  std::map<std::string, std::set<std::string>> links;
};

inline io::OStream& operator<<(io::OStream& out, const ConstellationRecord& record) {
  detail::write_record_version(out);
  return out << record.name << record.stars << record.links;
}
inline io::IStream& operator>>(io::IStream& in, ConstellationRecord& record) {
  detail::skip_record_version(in);
  return in >> record.name >> record.stars >> record.links;
}

// One item of the shyup puzzle. The wire order differs from the field
// order: path, value, placed, image id, position, dimensions.
struct ShyupItemRecord {
  std::string path;
  std::string image_id;
  uint32_t value = 0;
  bool placed = false;
  math::Point2<int> position{0, 0};
  math::Dimensions2<int> dimensions{50, 50};
};

inline io::OStream& operator<<(io::OStream& out, const ShyupItemRecord& record) {
  detail::write_record_version(out);
  return out << record.path << record.value << record.placed << record.image_id << record.position
             << record.dimensions;
}
inline io::IStream& operator>>(io::IStream& in, ShyupItemRecord& record) {
  detail::skip_record_version(in);
  return in >> record.path >> record.value >> record.placed >> record.image_id >> record.position >>
         record.dimensions;
}

}  // namespace halvo::orlen_vale
