#pragma once
// The designers' on-screen object picker: while the property window edits an
// object-name property, a full-screen control over the game lets them click
// the scene's objects. The object under the cursor is enlarged, brought to
// the front and outlined green with its name above; chosen ones get a white
// outline. Every event is taken, so the scene gets none while it is open.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/properties/PropertyValueSelecter.h"

namespace halvo::orlen_vale {

class MaterialSceneObject;
class OrlenValeScene;

class SelectMaterialObjectPropertyValueSelecter
    : public halvo::properties::CustomPropertyValueSelecter {
 public:
  class ObjectSelecterControl : public halvo::mobrin::Control {
   public:
    // The scene's material objects, front first; the objects the value
    // names are chosen already.
    ObjectSelecterControl(const OrlenValeScene& scene, const std::string& value, bool multiple);
    // A highlighted object gets its renderable back.
    ~ObjectSelecterControl() override;

    halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
    halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
    void on_draw(Kovra::Graphics& graphics) override;

    // The chosen objects' names joined with "; ".
    const std::string& value_text();
    bool is_cancelled() const { return cancelled_; }
    bool is_done() const { return done_; }
    std::shared_ptr<MaterialSceneObject> highlighted() const { return highlighted_.lock(); }
    const std::vector<std::shared_ptr<MaterialSceneObject>>& candidates() const {
      return candidates_;
    }

   private:
    void on_cursor(const halvo::math::Point2<int>& point);
    void on_select();
    void highlight(const std::shared_ptr<MaterialSceneObject>& object);
    void restore_highlighted();

    std::string text_;
    bool cancelled_ = false;
    bool done_ = false;
    bool multiple_;
    std::vector<std::shared_ptr<MaterialSceneObject>> candidates_;
    // In the order chosen, so the value keeps that order.
    std::vector<std::weak_ptr<MaterialSceneObject>> selected_;
    std::weak_ptr<MaterialSceneObject> highlighted_;
  };

  explicit SelectMaterialObjectPropertyValueSelecter(bool multiple) : multiple_(multiple) {}
  // Closes an open picker.
  ~SelectMaterialObjectPropertyValueSelecter() override;

  // Opens the picker over the current scene; nothing without one.
  void begin_edit(const std::string& current_value) override;
  void end_edit() override;
  bool is_done() override;
  std::string value() override;
  // Gives the main window the focus back; true when no picker is open or it
  // was cancelled.
  bool return_focus() override;

  const std::shared_ptr<ObjectSelecterControl>& picker() const { return picker_; }

 private:
  void close();

  bool multiple_;
  std::shared_ptr<ObjectSelecterControl> picker_;
  bool saved_custom_cursors_ = true;
};

// The game's callers all let the designers choose several objects.
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_select_material_object_selecter(
    bool multiple);

}  // namespace halvo::orlen_vale
