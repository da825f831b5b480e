#pragma once
// What the game's menu screens share: their buttons' style and how long they
// take to fade in and out.
namespace halvo::orlen_vale {

inline constexpr const char* kMenuButtonStyle = "root/gui/button_styles/menu";
inline constexpr float kMenuFadeSeconds = 0.25f;

}  // namespace halvo::orlen_vale
