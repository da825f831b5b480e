/*
 * Stores and restores a morph as one sequential block and compares two morphs. Writing and reading
 * must keep the same order: version, targets, key track, indices, then the base class's
 * controllers. Both check the stream between stages, so a failed read keeps the stages finished
 * before it. The morph time is not in the block, and reading leaves it unchanged.
 */
#include "halvo/mobrin/a3d/MeshMorph.h"

#include <algorithm>

#include "halvo/mobrin/a3d/Factories.h"
#include "halvo/stream.h"

namespace halvo::mobrin::a3d {

namespace {
// Whatever uses morphs reads and copies them by class name: the factory table
// is linked in with them.
[[gnu::used]] const FactoryEntry* (*const link_factory_table)() = &a3d_factories;
}  // namespace

MeshMorph::~MeshMorph() = default;

void MeshMorph::write(io::OStream& out) const {
  out << version_written << static_cast<int32_t>(targets.size());
  for (const std::vector<Vertex>& target : targets) {
    if (!out.good()) return;
    write_vertices(out, target);
  }
  if (!out.good()) return;
  key_track.write(out);
  out << indices;
  if (out.good()) g::ControlledObj::write(out);
}

void MeshMorph::read(io::IStream& in) {
  targets.clear();
  key_track = KeyTrack();
  indices.clear();
  int32_t version = 0;
  in >> version;
  // An older block ends here, so nothing after its version is consumed.
  if (!in.good() || version < version_written) return;
  // Each target takes at least its own count.
  const int32_t count = io::detail::read_sequence_count(in, 4);
  if (count > 0) {
    // Caps only the advance allocation, so a huge count cannot claim memory up front; push_back
    // still grows past it.
    targets.reserve(static_cast<size_t>(
        std::min<int64_t>(count, io::detail::reserve_limit / sizeof(std::vector<Vertex>))));
    for (int32_t i = 0; i < count; ++i) {
      std::vector<Vertex> target;
      read_vertices(in, target);
      // A target cut short is dropped, while those before it stay.
      if (!in.good()) break;
      targets.push_back(std::move(target));
    }
  }
  if (!in.good()) return;
  key_track.read(in);
  if (!in.good()) return;
  in >> indices;
  if (in.good()) g::ControlledObj::read(in);
}

bool MeshMorph::same_fields(const MeshMorph& other) const {
  const auto same_key = [](const KeyTrack::Key& a, const KeyTrack::Key& b) {
    return a.value == b.value && a.time == b.time;
  };
  // The four-iterator std::equal also rejects key lists of different lengths.
  return targets == other.targets && indices == other.indices && morph_time == other.morph_time &&
         key_track.first_time() == other.key_track.first_time() &&
         key_track.last_time() == other.key_track.last_time() &&
         std::equal(key_track.keys().begin(), key_track.keys().end(),
                    other.key_track.keys().begin(), other.key_track.keys().end(), same_key);
}

}  // namespace halvo::mobrin::a3d
