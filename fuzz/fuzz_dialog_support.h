#pragma once
// What the dialog fuzz targets share: resources that hand out nothing, so a
// dialog runs on its descriptions and saves alone.
#include <memory>
#include <string>

#include "halvo/mobrin_game/dialogs/DialogResources.h"

namespace fuzz_dialog {

class NoResources : public halvo::mobrin_game::gui::DialogResources {
 public:
  std::shared_ptr<Kovra::MemoryImage> image(const std::string&, bool) override { return {}; }
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation(const std::string&, bool) override {
    return {};
  }
  std::shared_ptr<Kovra::Font> font(const std::string&, bool) override { return {}; }
};

}  // namespace fuzz_dialog
