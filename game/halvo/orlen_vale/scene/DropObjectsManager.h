#pragma once
// The scene member behind the script action drop_object: flies a scene object
// from where it stands to a target along an arc over a given time, then puts
// it exactly on the target. A game saved during a flight loads with the
// object already on its target.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"

namespace halvo::io {
class IStream;
class OStream;
}  // namespace halvo::io

namespace halvo::orlen_vale {

class ArcController;
class RenderableSceneObject;

// Rounds half away from zero (2.5 to 3, -2.5 to -3), saturating at the int
// range; NaN gives 0.
int round_half_away(float value);

class DropObjectsManager {
 public:
  // The stream form's version; any other is refused.
  static constexpr int32_t record_version = 0;

  DropObjectsManager();
  DropObjectsManager(const DropObjectsManager&) = delete;
  DropObjectsManager& operator=(const DropObjectsManager&) = delete;
  ~DropObjectsManager();

  // Starts a flight from the object's position to the target over the time
  // (seconds; one that is not finite counts as 0, landing at the next
  // update). Each tangent given bends its curve: x_ra / y_ra at the start,
  // x_rb / y_rb at the end, in pixels per whole flight. A gone object is
  // ignored; one already in flight gets a second arc beside the first.
  void drop_object(const std::weak_ptr<RenderableSceneObject>& object,
                   const math::Point2<int>& target, float time, std::optional<float> x_ra,
                   std::optional<float> x_rb, std::optional<float> y_ra, std::optional<float> y_rb);
  // Steps the arcs; an object whose arc ended is put on its exact target.
  void update(float seconds);
  // Whether the object is flying (the input handler ignores it meanwhile).
  bool is_dropping(const RenderableSceneObject* object) const;
  // Ends every flight where it stands: no target is applied.
  void clear();

  // int32 0; int32 count; per flight: int32 0, the object as a weak
  // reference, int32 target x, int32 target y. The arcs are not written.
  void write(io::OStream& stream) const;
  // Reads that form and puts each record's live object on its target; the
  // records held are dropped (arcs running are left alone). An unknown
  // version or a count beyond the bytes left fails the stream.
  void read(io::IStream& stream);

  size_t flight_count() const { return drop_records_.size(); }

 private:
  struct DropRecord {
    std::weak_ptr<RenderableSceneObject> object;
    math::Point2<int> target;
  };

  mobrin_game::ControllerManager controllers_;
  // In drop order, so that the saved form does not depend on addresses.
  std::vector<std::pair<std::weak_ptr<ArcController>, DropRecord>> drop_records_;
};

}  // namespace halvo::orlen_vale
