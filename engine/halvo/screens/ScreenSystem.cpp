#include "halvo/screens/ScreenSystem.h"

#include <algorithm>
#include <vector>

#include "halvo/Exception.h"
#include "halvo/Profile.h"
#include "halvo/screens/Screen.h"

namespace halvo::screens {

struct ScreenSystem::Impl {
  ScreenSystem* system = nullptr;
  // Bottom first; an entry is null once its screen died while stacked.
  std::vector<Screen*> stack;
  // Queued requests, oldest first.
  std::vector<ScreenRequest> requests;
  // The pass being executed: a screen destroyed meanwhile is cleared here.
  std::vector<ScreenRequest> batch;
  size_t batch_next = 0;  // the first request of the batch not yet started
  // Every screen made for this system and still alive.
  std::vector<Screen*> screens;

  static bool is_pop(int kind) {
    return kind == ScreenRequest::pop || kind == ScreenRequest::pop_to ||
           kind == ScreenRequest::pop_all;
  }
};

ScreenSystem::ScreenSystem() : impl_(new Impl) { impl_->system = this; }

ScreenSystem::~ScreenSystem() {
  // Screens outliving the system must not call back into it.
  for (Screen* screen : impl_->screens) screen->forget_system();
}

void ScreenSystem::attach(Screen* screen) { impl_->screens.push_back(screen); }

void ScreenSystem::detach(Screen* screen) {
  auto& screens = impl_->screens;
  screens.erase(std::remove(screens.begin(), screens.end(), screen), screens.end());
}

void ScreenSystem::push_screen(Screen* screen) {
  if (screen == nullptr || screen->system() != this) return;
  on_push_requested(screen);
  queue(ScreenRequest::push, screen);
}

void ScreenSystem::push_modal_screen(Screen* screen) {
  if (screen == nullptr || screen->system() != this) return;
  on_push_modal_requested(screen);
  queue(ScreenRequest::push_modal, screen);
}

void ScreenSystem::pop_screen() {
  on_pop_requested();
  queue(ScreenRequest::pop, nullptr);
}

void ScreenSystem::queue(int kind, Screen* screen) {
  impl_->requests.push_back(ScreenRequest{kind, screen});
  requests_pending_ = true;
  if (Screen* top = top_screen()) {
    if (!top->is_modal()) top->on_change_requested();
    top->on_change_pending();
  }
}

void ScreenSystem::calculate() {
  ProfileScope scope("screens::ScreenSystem::calculate()");
  process_requests();
  requests_pending_ = !impl_->requests.empty();
  on_calculate();
  // By index: an update may destroy a screen (its entry turns null) but
  // never changes the stack's length.
  for (size_t i = 0; i < impl_->stack.size(); ++i) {
    Screen* screen = impl_->stack[i];
    if (screen != nullptr && screen->is_active()) screen->update();
  }
}

void ScreenSystem::process_requests() {
  for (int pass = 0; pass < max_request_passes && !impl_->requests.empty(); ++pass) {
    impl_->batch.swap(impl_->requests);
    impl_->requests.clear();
    for (size_t i = 0; i < impl_->batch.size(); ++i) {
      const ScreenRequest request = impl_->batch[i];
      impl_->batch_next = i + 1;
      switch (request.kind) {
        case ScreenRequest::push:
        case ScreenRequest::push_modal:
          // Null when the screen died after it was queued.
          if (request.screen != nullptr) {
            execute_push(request.screen, request.kind == ScreenRequest::push_modal);
          }
          break;
        case ScreenRequest::pop:
          execute_pop();
          break;
        case ScreenRequest::reserved:
          impl_->batch.clear();
          impl_->batch_next = 0;
          requests_pending_ = !impl_->requests.empty();
          throw_exception("NOT IMPLEMENTED");
        default:
          break;
      }
    }
    impl_->batch.clear();
    impl_->batch_next = 0;
  }
}

void ScreenSystem::execute_push(Screen* screen, bool modal) {
  auto& stack = impl_->stack;
  if (!stack.empty() && stack.back() != nullptr) {
    Screen* old_top = stack.back();
    if (!modal) old_top->deactivate();
    old_top->on_lose_top();
  }
  // A screen pushed again moves to the top.
  stack.erase(std::remove(stack.begin(), stack.end(), screen), stack.end());
  if (modal) screen->set_modal(true);
  stack.push_back(screen);
  if (modal) {
    on_pushed_modal(screen);
  } else {
    on_pushed(screen);
  }
  screen->on_become_top();
  screen->set_active(true);
}

void ScreenSystem::execute_pop() {
  auto& stack = impl_->stack;
  while (!stack.empty()) {
    if (Screen* top = stack.back()) {
      top->deactivate();
      top->on_lose_top();
    }
    on_popping();
    stack.pop_back();
    if (stack.empty()) return;
    if (Screen* next = stack.back()) {
      next->on_become_top();
      if (!next->is_active()) next->set_active(true);
      return;
    }
    // An entry of a destroyed screen came to the top: it goes as well.
  }
}

Screen* ScreenSystem::top_screen() const {
  return impl_->stack.empty() ? nullptr : impl_->stack.back();
}

bool ScreenSystem::contains(const Screen* screen) const {
  return screen != nullptr &&
         std::find(impl_->stack.begin(), impl_->stack.end(), screen) != impl_->stack.end();
}

bool ScreenSystem::is_empty() const { return impl_->stack.empty(); }

bool ScreenSystem::requests_empty() const { return impl_->requests.empty(); }

bool ScreenSystem::pop_requested() const {
  const auto queued = [](const std::vector<ScreenRequest>& list, size_t from) {
    return std::any_of(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(),
                       [](const ScreenRequest& r) { return Impl::is_pop(r.kind); });
  };
  return queued(impl_->requests, 0) ||
         (impl_->batch_next < impl_->batch.size() && queued(impl_->batch, impl_->batch_next));
}

void ScreenSystem::remove_screen(Screen* screen) {
  if (screen == nullptr) return;
  // Its queued pushes would execute on a dead screen.
  auto& requests = impl_->requests;
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [screen](const ScreenRequest& r) { return r.screen == screen; }),
                 requests.end());
  for (ScreenRequest& request : impl_->batch) {
    if (request.screen == screen) request.screen = nullptr;
  }
  if (!contains(screen)) return;
  if (top_screen() == screen && screen->is_active() && !pop_requested()) pop_screen();
  std::replace(impl_->stack.begin(), impl_->stack.end(), screen, static_cast<Screen*>(nullptr));
}

}  // namespace halvo::screens
