#pragma once
// The task panel of a scene whose objects are found by their silhouette:
// over the background "interface/contours_back" it shows one white
// silhouette per listed object in fixed cells the designers place, in the
// order of the contour task list. A press on a cell asks for a hint on its
// object. The task list creates it, invalidates it when its list changes and
// updates it once per frame; it lays itself out lazily, once the scene's
// resources are all loaded.
#include <list>
#include <memory>
#include <vector>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/spots/BasicSpot.h"

namespace Kovra {
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class PropertyControlHolder;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class ItemByContourSceneObject;
class NecessaryObjectsByContourSceneObject;

// A new cell-sized image, transparent but for the picture fitted into it
// (aspect kept, centred) with every pixel's colour made white and its alpha
// kept. Null for a missing or empty picture or a cell without area.
std::shared_ptr<Kovra::MemoryImage> make_contour_image(Kovra::Image* picture, int width,
                                                       int height);

class NecessaryObjectsByContourControl : public halvo::mobrin::Control {
 public:
  // Where the layout keys live, in "common_property_manager_id".
  static constexpr const char* layout_path = "root/gui/necessary_objects_by_contour";
  static constexpr const char* background_name = "interface/contours_back";

  struct ContourData {
    std::weak_ptr<ItemByContourSceneObject> item;
    std::shared_ptr<Kovra::MemoryImage> silhouette;
  };
  struct CellRectData {
    halvo::mobrin::BasicSpot spot;
    std::shared_ptr<halvo::mobrin::PropertySpotHolder> holder;
    ~CellRectData();
  };

  // The task list is not owned and must outlive the panel.
  explicit NecessaryObjectsByContourControl(NecessaryObjectsByContourSceneObject* task_list);
  ~NecessaryObjectsByContourControl() override;

  void invalidate() { dirty_ = true; }
  // Makes pending silhouettes and, when dirty and the scene's resources are
  // loaded, rebuilds the contours from the list.
  void update(float seconds) override;

  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

  bool is_dirty() const { return dirty_; }
  const halvo::math::Dimensions2<int>& cell_size() const { return cell_size_; }
  const std::vector<std::shared_ptr<ContourData>>& contours() const { return contours_; }
  const std::list<std::shared_ptr<ContourData>>& pending() const { return pending_; }
  const std::vector<std::shared_ptr<CellRectData>>& cell_rects() const { return cell_rects_; }

 private:
  void make_pending_silhouettes();
  void rebuild();
  // The cell's rectangle, made with its layout holder on first use.
  CellRectData& cell_rect(size_t index);

  NecessaryObjectsByContourSceneObject* task_list_;
  std::shared_ptr<Kovra::Image> background_;
  std::vector<std::shared_ptr<ContourData>> contours_;
  std::list<std::shared_ptr<ContourData>> pending_;
  bool dirty_ = true;
  halvo::math::Dimensions2<int> cell_size_{50, 50};
  std::unique_ptr<halvo::mobrin::PropertyControlHolder> layout_holder_;
  std::vector<std::shared_ptr<CellRectData>> cell_rects_;
};

}  // namespace halvo::orlen_vale
