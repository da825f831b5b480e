/*
 * Flies scene objects along arcs and settles each on its exact target. drop_object hands a new arc
 * to controllers_, which owns it, and files a record that refers weakly to the arc and the object.
 * update steps the arcs first, which moves the objects in rounded pixels, then settles and drops
 * the records whose arc has ended. Saving keeps objects and targets but no arcs, so read places
 * the objects at once and leaves no flight to resume.
 */
#include "halvo/orlen_vale/scene/DropObjectsManager.h"

#include <climits>
#include <cmath>

#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/controllers/ArcController.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

// The fewest bytes of one saved flight: its version, a null reference (two
// int32 identities) and the target.
constexpr int64_t drop_record_bytes = 4 + 8 + 8;

void move_dropped_object(const math::Vector2<float>& point,
                         const std::weak_ptr<RenderableSceneObject>& object) {
  if (auto locked = object.lock())
    locked->set_position(math::Point2<int>(round_half_away(point.x), round_half_away(point.y)));
}

}  // namespace

int round_half_away(float value) {
  if (std::isnan(value)) return 0;
  // In double, so that adding the half cannot round up a value just below it.
  const double v = value;
  // In float, 0.49999997 + 0.5 would round up to 1; in double the sum stays below 1 and trunc
  // gives 0. Negative values subtract the half because trunc cuts towards zero: -2.5 becomes -3.0
  // and then -3.
  const double rounded = v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  // The limits are tested before the cast because converting a double outside the int range is
  // undefined; infinities end here too.
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

DropObjectsManager::DropObjectsManager() = default;

DropObjectsManager::~DropObjectsManager() = default;

void DropObjectsManager::drop_object(const std::weak_ptr<RenderableSceneObject>& object,
                                     const math::Point2<int>& target, float time,
                                     std::optional<float> x_ra, std::optional<float> x_rb,
                                     std::optional<float> y_ra, std::optional<float> y_rb) {
  auto locked = object.lock();
  if (!locked) return;
  locked->set_moved(true);
  const math::Point2<int> start = locked->position();
  auto arc = std::make_shared<ArcController>(
      math::Vector2<float>(static_cast<float>(start.x), static_cast<float>(start.y)),
      math::Vector2<float>(static_cast<float>(target.x), static_cast<float>(target.y)), time);
  // The arc holds the object, so it is moved for the whole flight even when
  // it leaves its scene meanwhile.
  arc->set_on_position(
      [held = locked](const math::Vector2<float>& point) { move_dropped_object(point, held); });
  if (x_ra) arc->set_x_start_tangent(*x_ra);
  if (x_rb) arc->set_x_end_tangent(*x_rb);
  if (y_ra) arc->set_y_start_tangent(*y_ra);
  if (y_rb) arc->set_y_end_tangent(*y_rb);
  // The record is filed first because the next line moves the arc away and leaves this pointer
  // null.
  drop_records_.emplace_back(arc, DropRecord{object, target});
  controllers_.add(std::move(arc));
}

void DropObjectsManager::update(float seconds) {
  controllers_.update(seconds);
  std::erase_if(drop_records_, [](const auto& entry) {
    auto arc = entry.first.lock();
    // A record stays only while its arc is alive and unfinished; an arc already released by
    // controllers_ counts as ended.
    if (arc && !arc->is_finished()) return false;
    if (auto object = entry.second.object.lock()) object->set_position(entry.second.target);
    return true;
  });
}

bool DropObjectsManager::is_dropping(const RenderableSceneObject* object) const {
  // An expired record locks to null, which would match a null argument, so null is answered before
  // the search.
  if (object == nullptr) return false;
  for (const auto& entry : drop_records_) {
    if (entry.second.object.lock().get() == object) return true;
  }
  return false;
}

void DropObjectsManager::clear() {
  controllers_.finish_all();
  drop_records_.clear();
}

void DropObjectsManager::write(io::OStream& stream) const {
  stream << record_version << static_cast<int32_t>(drop_records_.size());
  for (const auto& entry : drop_records_) {
    if (!stream.good()) return;
    stream << int32_t{0} << entry.second.object << entry.second.target.x << entry.second.target.y;
  }
}

void DropObjectsManager::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  if (!stream.good()) return;
  if (version != record_version) {
    stream.format_error("Unknown drop objects record version.");
    return;
  }
  const int32_t count = io::detail::read_sequence_count(stream, drop_record_bytes);
  if (count < 0) return;
  // Held records go only once version and count have passed, so a refused header leaves them as
  // they were. A failure further on keeps the placements already made.
  drop_records_.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t record = 0;
    std::weak_ptr<RenderableSceneObject> object;
    math::Point2<int> target;
    stream >> record;
    if (!stream.good()) return;
    if (record != 0) {
      stream.format_error("Unknown drop record version.");
      return;
    }
    stream >> object >> target.x >> target.y;
    if (!stream.good()) return;
    // A flight saved midway ends on its target when the game is loaded.
    if (auto locked = object.lock()) locked->set_position(target);
  }
}

}  // namespace halvo::orlen_vale
