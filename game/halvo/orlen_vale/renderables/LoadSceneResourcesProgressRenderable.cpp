#include "halvo/orlen_vale/renderables/LoadSceneResourcesProgressRenderable.h"

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"

namespace halvo::orlen_vale {

namespace {
constexpr int kBarWidth = 200;
constexpr int kBarHeight = 20;
}  // namespace

LoadSceneResourcesProgressRenderable::~LoadSceneResourcesProgressRenderable() = default;

void LoadSceneResourcesProgressRenderable::draw(Kovra::Graphics& g) {
  // The application's client area; nothing to cover without an application.
  const Kovra::KovraAppBase* app = Kovra::gKovraApp;
  const int width = app != nullptr ? app->width : 0;
  const int height = app != nullptr ? app->height : 0;

  const Kovra::Color kept = g.GetColor();
  // Whatever colour the screen left set, the scene behind stays hidden.
  g.SetColor(Kovra::Color(0, 0, 0, 255));
  g.FillRect(0, 0, width, height);
  const int left = (width - kBarWidth) / 2;
  const int top = (height - kBarHeight) / 2;
  g.SetColor(Kovra::Color(255, 255, 255));
  g.FillRect(left, top, static_cast<int>(progress() * kBarWidth + 0.5f), kBarHeight);
  // DrawRect covers one pixel more each way: a 201 x 21 frame.
  g.SetColor(Kovra::Color(255, 0, 0));
  g.DrawRect(left, top, kBarWidth, kBarHeight);
  g.SetColor(kept);
}

}  // namespace halvo::orlen_vale
