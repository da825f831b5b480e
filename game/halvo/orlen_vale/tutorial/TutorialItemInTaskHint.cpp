#include "halvo/orlen_vale/tutorial/TutorialItemInTaskHint.h"

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

TutorialItemInTaskHint::TutorialItemInTaskHint(halvo::mobrin_game::logic::BaseGameSession* session,
                                               const std::string& path)
    : session_(session),
      color_(255, 255, 255, 255),
      common_holder_(path, "common_property_manager_id"),
      language_holder_(path, "lang_property_manager_id") {}

TutorialItemInTaskHint::~TutorialItemInTaskHint() = default;

void TutorialItemInTaskHint::update(float) {}
void TutorialItemInTaskHint::restart() {}
void TutorialItemInTaskHint::on_object_clicked(
    const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>&) {}
void TutorialItemInTaskHint::hide() {}
void TutorialItemInTaskHint::build_picture() {}
void TutorialItemInTaskHint::show() {}

}  // namespace halvo::orlen_vale
