/*
 * Paints a loading bar centred in the application's client area from the progress kept by the base
 * class. Three layers go down in order: the whole area in the context's current colour, the white
 * bar, then the red frame on top. The context's colour is put back at the end.
 */
#include "halvo/mobrin_game/main_menu/DefaultLoadProgressRenderable.h"

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Dimensions2.h"

namespace halvo::mobrin_game::gui {

namespace {

// The application's client size; nothing without an application.
math::Dimensions2<int> client_area() {
  const Kovra::KovraAppBase* app = Kovra::gKovraApp;
  return app == nullptr ? math::Dimensions2<int>(0, 0)
                        : math::Dimensions2<int>(app->width, app->height);
}

}  // namespace

namespace {
constexpr int kBarWidth = 200;
constexpr int kBarHeight = 20;
}  // namespace

DefaultLoadProgressRenderable::~DefaultLoadProgressRenderable() = default;

void DefaultLoadProgressRenderable::draw(Kovra::Graphics& g) {
  const math::Dimensions2<int> area = client_area();
  g.FillRect(0, 0, area.width, area.height);

  const Kovra::Color saved = g.GetColor();
  // Negative when the area is narrower than the bar: a width of 100 gives -50, so the bar stays
  // centred.
  const int left = (area.width - kBarWidth) / 2;
  const int top = (area.height - kBarHeight) / 2;
  g.SetColor(Kovra::Color(255, 255, 255));
  // Adding 0.5 rounds to the nearest pixel: a progress of 0.333 gives 66.6, drawn 67 wide.
  g.FillRect(left, top, static_cast<int>(progress() * kBarWidth + 0.5f), kBarHeight);
  // DrawRect covers one pixel more each way than it is given.
  g.SetColor(Kovra::Color(255, 0, 0));
  g.DrawRect(left, top, kBarWidth - 1, kBarHeight - 1);
  g.SetColor(saved);
}

}  // namespace halvo::mobrin_game::gui
