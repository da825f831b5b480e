#pragma once
// The close-up content "print_password": the code pad of the scene's
// computer, matching the code of the scene's first password holder.
#include <memory>

namespace halvo::mobrin {
class Control;
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class EnterQuestPasswordControl;
class OrlenValeScene;
class ZoomedContentFactory;

// The pad on "<scene's objects key>/zoom/computer/enter_password" with the
// code of the scene's first password holder and the scene's resources; a
// correct code runs the script actions listed under that path + "/success"
// on the scene. Empty when the scene has no holder.
std::shared_ptr<EnterQuestPasswordControl> make_print_password_pad(
    const std::shared_ptr<OrlenValeScene>& scene);

// The factory's builder: the pad of the game's current scene. The close-up's
// own path is not used.
std::shared_ptr<halvo::mobrin::Control> build_print_password_content(
    halvo::mobrin::MobrinPropertyHolder& holder, ZoomedContentFactory& factory);

}  // namespace halvo::orlen_vale
