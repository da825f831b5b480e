#include "halvo/orlen_vale/main_menu/MenuMusic.h"

namespace halvo::orlen_vale {

MenuMusic::~MenuMusic() {}
void MenuMusic::start(int) {}
void MenuMusic::update(float) {}
void MenuMusic::fade_out() {}
void MenuMusic::fade_in() {}
void MenuMusic::play_() {}

}  // namespace halvo::orlen_vale
