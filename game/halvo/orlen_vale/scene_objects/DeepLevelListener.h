#pragma once
// Designers' depth nudge: the up and down arrows raise and lower the
// "deep_level" of the selected object's level entry. The overlay hands keys
// only to the listeners of selected holders.
#include "halvo/mobrin/gui/VisualHolders.h"

namespace halvo::orlen_vale {

class DeepLevelListener : public halvo::mobrin::MobrinVisualHoldersEventListener {
 public:
  static constexpr int up_key = 0x26;
  static constexpr int down_key = 0x28;

  // One step per key, held at the int limits.
  void on_key_down(halvo::mobrin::RectanglePropertyHolderBase* holder, int key) override;
};

}  // namespace halvo::orlen_vale
