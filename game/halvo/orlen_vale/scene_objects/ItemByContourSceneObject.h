#pragma once
// An item the task list by contour asks for by its silhouette.
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace halvo::orlen_vale {

class ItemByContourSceneObject : public TakeableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ItemByContourSceneObject";

  ItemByContourSceneObject() = default;
  ItemByContourSceneObject(std::string name, int32_t deep_level)
      : TakeableSceneObject(std::move(name), deep_level) {}

  // int32 0, the TakeableSceneObject record; the rest comes from the level.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Binds "contour_group" and "contour_image_id".
  void on_activate() override;
  void on_deactivate() override;

  // The contour group that must be enabled first ("default_contour").
  const std::string& contour_group() const { return contour_group_; }
  void set_contour_group(std::string group) { contour_group_ = std::move(group); }
  // The image id of the silhouette the contour panel shows; empty for none.
  const std::string& contour_image_id() const { return contour_image_id_; }
  void set_contour_image_id(std::string id) { contour_image_id_ = std::move(id); }

 private:
  std::string contour_group_;
  std::string contour_image_id_;
};

}  // namespace halvo::orlen_vale
