#pragma once
// One picture of a dialog page, fetched by its name ("image") from the
// dialog's resources at the first draw after a change and again at every
// draw while they do not have it. Its "dimensions" follow the picture, so
// designers see its outline.
#include <memory>
#include <string>

#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin {
class BasicSpot;
class Control;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {

class DialogResources;

class DialogPageImageSpot : public DialogPageSpot {
 public:
  DialogPageImageSpot(DialogResources* resources, mobrin::Control* owner,
                      const std::string& spot_path, const std::string& manager_id);
  ~DialogPageImageSpot() override;

  // The updater of "image": stores the name and drops the picture.
  void set_image(const std::string& name);
  // Shows this picture instead of the named one, until "image" changes.
  void set_picture(std::shared_ptr<Kovra::MemoryImage> picture);
  // The fetched (or given) picture; empty before the first draw.
  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  // The named picture from the resources, the holder's dimensions set to
  // its size; empty when they have none.
  std::shared_ptr<Kovra::MemoryImage> render();

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  // The holder's dimensions become the picture's size.
  void take_size_of_(const Kovra::MemoryImage& picture);

  DialogResources* resources_;
  std::unique_ptr<mobrin::BasicSpot> rectangle_;
  bool common_resource_ = false;
  std::unique_ptr<mobrin::PropertySpotHolder> holder_;
  std::string image_name_;
  std::shared_ptr<Kovra::MemoryImage> image_;
};

}  // namespace halvo::mobrin_game::gui
