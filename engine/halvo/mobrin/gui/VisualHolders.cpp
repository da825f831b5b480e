/*
 * Lets a user move rectangle holders on screen with the mouse and keyboard, through a see-through
 * widget laid over the application. Showing the manager adds that widget and gives it the focus,
 * so its mouse and key handlers start to run; hiding takes it out again and drops the move
 * history. Drags and Shift+arrow steps change holder positions at once and gather in one open move
 * record, which goes onto the undo stack when the button or key is released. The order of the
 * holder list doubles as the stacking order for hit tests, and the wheel rearranges it. The
 * selection is not stored here but asked from the property window whenever it is needed.
 */
#include "halvo/mobrin/gui/VisualHolders.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/properties/PropertyWindow.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::mobrin {

namespace {

using Holder = RectanglePropertyHolderBase;
using Point = math::Point2<int>;
using Listener = MobrinVisualHoldersEventListener;
using ListenerPtr = std::shared_ptr<Listener>;

// Not owned: the setter just stores the pointer, and the manager's destructor clears it if it
// still points to that manager.
std::atomic<MobrinVisualHoldersManager*> g_manager{nullptr};

constexpr int kKeyShift = static_cast<int>(platform::win::VK_SHIFT);
constexpr int kKeyControl = static_cast<int>(platform::win::VK_CONTROL);
constexpr int kKeyLeft = static_cast<int>(platform::win::VK_LEFT);
constexpr int kKeyUp = static_cast<int>(platform::win::VK_UP);
constexpr int kKeyRight = static_cast<int>(platform::win::VK_RIGHT);
constexpr int kKeyDown = static_cast<int>(platform::win::VK_DOWN);
// Ctrl+Z as a character.
constexpr wchar_t kUndoChar = 26;

const Kovra::Color kHoveredColor(255, 255, 255, 25);
const Kovra::Color kDraggedColor(255, 255, 155, 25);
const Kovra::Color kSelectedColor(155, 155, 255, 25);
const Kovra::Color kOutlineColor(255, 0, 0, 255);
// Frame edges beyond this lie far off any screen.
constexpr int64_t kFarEdge = int64_t{1} << 24;

// Stored positions are free text, so sums saturate rather than overflow.
int clamped(int64_t value) {
  // The clamp happens in 64 bits before the narrowing cast, so 2147483647 + 1 comes out as
  // 2147483647 instead of wrapping to a negative position.
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
Point add(const Point& a, const Point& b) {
  return Point(clamped(int64_t{a.x} + b.x), clamped(int64_t{a.y} + b.y));
}
Point subtract(const Point& a, const Point& b) {
  return Point(clamped(int64_t{a.x} - b.x), clamped(int64_t{a.y} - b.y));
}

// The right and bottom edges are exclusive: origin 10 with width 5 covers 10 to 14. A zero or
// negative size therefore contains no point. The sums are widened to 64 bits because stored values
// may lie near the int limits.
bool contains(const Holder& holder, const Point& point) {
  const Point origin = holder.absolute_position();
  const auto size = holder.dimensions();
  return origin.x <= point.x && point.x < int64_t{origin.x} + size.width && origin.y <= point.y &&
         point.y < int64_t{origin.y} + size.height;
}

// Reads the widget manager's live key table; without an application or widget manager, Shift
// counts as not held.
bool shift_held(const Kovra::KovraAppBase* app) {
  return app != nullptr && app->widgetManager != nullptr && app->widgetManager->keyDown[kKeyShift];
}

}  // namespace

// The overlay widget and the manager's whole state in one object. The manager owns it through a
// unique_ptr while the widget manager is handed a raw pointer, so it has to leave its parent
// before it is destroyed.
class MobrinVisualHoldersManager::Impl : public Kovra::Widget {
 public:
  Impl() {
    visible = true;
    // The game shows through, and the frames follow the mouse and the
    // holders: redrawn with what lies under it on every update.
    hasTransparencies = true;
    flagsMod.addFlags |= Kovra::FlagMarkDirty;
  }
  ~Impl() override = default;

  using Kovra::Widget::MouseDown;
  using Kovra::Widget::MouseUp;

  // ---- Bookkeeping -----------------------------------------------------------

  bool is_registered(const Holder* holder) const {
    // Compares addresses and never dereferences the argument, so it can be asked about a holder
    // that may already be gone.
    return std::find(holders.begin(), holders.end(), holder) != holders.end();
  }

  // Drops every reference to the holder except its place in the list.
  void forget(Holder* holder) {
    if (hovered == holder) hovered = nullptr;
    if (dragged == holder) {
      // The drag record belonged to it: without this, new drags would never
      // start and the next key release would push the half-made record.
      dragged = nullptr;
      current.reset();
    }
    // A keyboard move can cover several holders; the record stays open for the rest and is dropped
    // once the last one leaves.
    if (current) {
      current->holders.erase(holder);
      if (current->holders.empty()) current.reset();
    }
    forget_in(undo, holder);
    forget_in(redo, holder);
    listeners.erase(holder);
  }

  // Records left without holders are removed too, otherwise an undo or redo would use up a step
  // and move nothing.
  static void forget_in(std::vector<std::shared_ptr<MoveRecord>>& stack, Holder* holder) {
    for (const std::shared_ptr<MoveRecord>& record : stack) record->holders.erase(holder);
    std::erase_if(
        stack, [](const std::shared_ptr<MoveRecord>& record) { return record->holders.empty(); });
  }

  // The registered holders of the sets selected in the property window, in
  // the window's order of sets, each once.
  std::vector<Holder*> selected_holders() const {
    std::vector<Holder*> result;
    if (holders.empty()) return result;
    std::vector<properties::Properties*> sets;
    if (!PropertyWindow::instance().selected_sets(sets)) return result;
    for (properties::Properties* set : sets) {
      if (set == nullptr) continue;
      for (Holder* holder : holders) {
        // Several holders may share one property set, and each of them is selected. The search in
        // the result keeps a holder single when the window lists the same set twice.
        if (holder->properties() == set &&
            std::find(result.begin(), result.end(), holder) == result.end()) {
          result.push_back(holder);
        }
      }
    }
    return result;
  }

  // Calls `call` for every listener of the given holders. The lists are
  // copied first, and a holder that a listener unregistered on the way is
  // skipped, so listeners may add and remove holders and listeners.
  template <class Call>
  void tell(const std::vector<Holder*>& targets, Call call) {
    std::vector<std::pair<Holder*, ListenerPtr>> calls;
    for (Holder* holder : targets) {
      const auto found = listeners.find(holder);
      if (found == listeners.end()) continue;
      for (const ListenerPtr& listener : found->second) calls.emplace_back(holder, listener);
    }
    for (const auto& [holder, listener] : calls) {
      // Checked right before each call, since an earlier listener in this same loop may have
      // removed the holder. The copied shared_ptr keeps the listener itself alive until its turn.
      if (is_registered(holder)) call(*listener, holder);
    }
  }

  // Also reaches listeners whose holder is not registered, as modifier keys concern no single
  // holder. A listener attached to two holders is called twice.
  template <class Call>
  void tell_all(Call call) {
    std::vector<ListenerPtr> all;
    for (const auto& entry : listeners) {
      all.insert(all.end(), entry.second.begin(), entry.second.end());
    }
    for (const ListenerPtr& listener : all) call(*listener);
  }

  void tell_selected_select() {
    tell(selected_holders(),
         [](Listener& listener, Holder* holder) { listener.on_select(holder); });
  }
  // Works on the selection as it stands at the call, so it must run before anything that may
  // change the selection.
  void tell_selected_deselect() {
    tell(selected_holders(),
         [](Listener& listener, Holder* holder) { listener.on_deselect(holder); });
  }

  // Walks from the back of the list, so the top-most holder wins. Holders that are not visually
  // editable are passed over and do not block the ones beneath them.
  Holder* hit_test(const Point& point) const {
    for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
      if (contains(**it, point) && (*it)->is_visually_editable()) return *it;
    }
    return nullptr;
  }

  static void move_by(Holder* holder, const Point& delta) {
    holder->set_position(add(holder->position(), delta));
  }

  // A new move makes the undone ones obsolete, so redo is emptied. Redoing must not go through
  // here, or the first redo would discard the remaining ones.
  void push_undo(std::shared_ptr<MoveRecord> record) {
    undo.push_back(std::move(record));
    redo.clear();
  }

  // ---- Widget input ------------------------------------------------------------

  void MouseMove(int px, int py) override {
    // Remembered because MouseWheel receives no coordinates of its own.
    mouse = Point(px, py);
    hovered = hit_test(mouse);
  }

  void MouseDrag(int px, int py) override {
    mouse = Point(px, py);
    if (dragged == nullptr) return;
    const Point now(px, py);
    // Moves by the distance since the last event, not since the press: with the anchor at (100,
    // 50) and the mouse at (103, 48), the holder shifts by (3, -2) and the anchor becomes (103,
    // 48).
    move_by(dragged, subtract(now, anchor));
    anchor = now;
  }

  void MouseDown(int px, int py, int button, int /*clickCount*/) override {
    const Point point(px, py);
    if (button == 0) {
      // A record is still open, for instance from arrow steps whose key is still down; starting a
      // drag would overwrite it and lose those steps for undo.
      if (current) return;
      dragged = hit_test(point);
      anchor = point;
      if (dragged != nullptr) {
        current = std::make_shared<MoveRecord>();
        current->holders.insert(dragged);
        // During a drag the vector holds the press point, and MouseUp turns it into the distance
        // moved. Key handlers therefore leave the record alone while a holder is dragged.
        current->vector = point;
      }
    } else if (button == 1) {
      // Opening the editor may change the selection, so the old one is told goodbye first and
      // whatever is selected afterwards is greeted below.
      tell_selected_deselect();
      if (Holder* hit = hit_test(point); hit != nullptr && hit->properties() != nullptr) {
        const Point screen = screen_point(point);
        PropertyWindow::instance().edit_holder(hit->properties(), screen.x, screen.y);
      }
      tell_selected_select();
    }
  }

  void MouseUp(int px, int py, int button, int /*clickCount*/) override {
    if (button != 0) return;
    if (current && dragged != nullptr) {
      // Release minus press: pressed at (100, 50) and released at (130, 45) records (30, -5). A
      // plain click gives (0, 0) and leaves no undo step.
      current->vector = subtract(Point(px, py), current->vector);
      if (current->vector != Point(0, 0)) push_undo(current);
      current.reset();
    }
    dragged = nullptr;
  }

  // Cycles through overlapping holders. With A, B, C all under the mouse and C on top, wheel up
  // sends C to the bottom (C, A, B); wheel down then lifts the lowest one, C, back to the top (A,
  // B, C).
  void MouseWheel(int delta) override {
    if (delta > 0) {
      for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
        if (contains(**it, mouse) && (*it)->is_visually_editable()) {
          Holder* holder = *it;
          // A reverse iterator's base points one element further on, so stepping once before
          // taking it yields the forward iterator to this very holder. The erase invalidates the
          // loop iterator, hence the break.
          holders.erase(std::next(it).base());
          holders.insert(holders.begin(), holder);
          break;
        }
      }
    } else if (delta < 0) {
      for (auto it = holders.begin(); it != holders.end(); ++it) {
        if (contains(**it, mouse) && (*it)->is_visually_editable()) {
          Holder* holder = *it;
          holders.erase(it);
          holders.push_back(holder);
          break;
        }
      }
    }
    // The order may have changed without a mouse move, so another holder can now be the top-most
    // one here.
    hovered = hit_test(mouse);
  }

  void KeyDown(int key) override {
    if (key == kKeyControl) {
      // Kept so that add_listener can give a listener attached later the current state.
      ctrl_held = true;
      tell_all([](Listener& listener) { listener.set_control_down(true); });
    }
    const bool shift = shift_held(Kovra::gKovraApp);
    tell_all([shift](Listener& listener) { listener.set_shift_down(shift); });

    Point step(0, 0);
    if (shift) {
      if (key == kKeyUp) step = Point(0, -1);
      if (key == kKeyDown) step = Point(0, 1);
      if (key == kKeyLeft) step = Point(-1, 0);
      if (key == kKeyRight) step = Point(1, 0);
    }
    // No stepping during a drag: the open record then holds the press point, and adding a step to
    // it would falsify the recorded distance.
    if (step != Point(0, 0) && dragged == nullptr) {
      const std::vector<Holder*> targets = selected_holders();
      if (!targets.empty()) {
        // The first step opens the record and notes its holders; key repeats add to the same one.
        // Shift+Right arriving three times before a release gives the vector (3, 0), undone in one
        // go.
        const bool created = !current;
        if (created) current = std::make_shared<MoveRecord>();
        // An own reference keeps the record valid for the final addition even if moving a holder
        // leads to `current` being reset.
        std::shared_ptr<MoveRecord> record = current;
        for (Holder* holder : targets) {
          move_by(holder, step);
          if (created) record->holders.insert(holder);
        }
        record->vector = add(record->vector, step);
      }
    }

    // Sent after the step, so listeners see the new positions; the selection is asked anew.
    tell(selected_holders(),
         [key](Listener& listener, Holder* holder) { listener.on_key_down(holder, key); });
  }

  void KeyUp(int key) override {
    // Any key release closes a keyboard move, be it the arrow or Shift. Steps that cancel out,
    // such as one right and one left, are not recorded.
    if (dragged == nullptr && current) {
      if (current->vector != Point(0, 0)) push_undo(current);
      current.reset();
    }
    if (key == kKeyControl) {
      ctrl_held = false;
      tell_all([](Listener& listener) { listener.set_control_down(false); });
    }
  }

  void KeyChar(wchar_t character) override {
    if (character == kUndoChar) {
      if (!shift_held(Kovra::gKovraApp)) {
        if (!undo.empty()) {
          std::shared_ptr<MoveRecord> record = undo.back();
          undo.pop_back();
          for (Holder* holder : record->holders) {
            // Undo applies the negated vector, so (3, 0) moves back by (-3, 0). The record passes
            // to the redo stack unchanged.
            if (is_registered(holder)) move_by(holder, subtract(Point(0, 0), record->vector));
          }
          redo.push_back(std::move(record));
        }
      } else if (!redo.empty()) {
        std::shared_ptr<MoveRecord> record = redo.back();
        redo.pop_back();
        for (Holder* holder : record->holders) {
          if (is_registered(holder)) move_by(holder, record->vector);
        }
        // Pushed directly rather than through push_undo, which would clear the redo steps still
        // waiting.
        undo.push_back(std::move(record));
      }
    }
    // Listeners get the character in every case, including the one that has just triggered an undo
    // or redo.
    const auto ch = static_cast<char16_t>(character);
    tell(selected_holders(),
         [ch](Listener& listener, Holder* holder) { listener.on_char(holder, ch); });
  }

  // Selected holders are painted first, so the drag or hover tint lies over the selection tint. A
  // running drag suppresses the hover frame.
  void Draw(Kovra::Graphics* g) override {
    const Kovra::Color saved = g->GetColor();
    for (Holder* holder : selected_holders()) frame(*g, *holder, kSelectedColor);
    if (dragged != nullptr) {
      frame(*g, *dragged, kDraggedColor);
    } else if (hovered != nullptr) {
      frame(*g, *hovered, kHoveredColor);
    }
    g->SetColor(saved);
  }

  static void frame(Kovra::Graphics& g, const Holder& holder, const Kovra::Color& color) {
    const Point origin = holder.absolute_position();
    const auto size = holder.dimensions();
    // An empty rectangle has nothing to frame; stored texts may hold any
    // int, so the edges are cut to a range far beyond any screen.
    if (size.width <= 0 || size.height <= 0) return;
    const auto cut = [](int64_t v) { return std::clamp(v, -kFarEdge, kFarEdge); };
    const int64_t left = cut(origin.x);
    const int64_t top = cut(origin.y);
    // The edges are the last covered pixels: origin 10 and width 5 give left 10 and right 14, so
    // the rectangle passed on has width 4. After the cut, the difference is at most 2 to the power
    // of 25 and fits an int.
    const int64_t right = cut(int64_t{origin.x} + size.width - 1);
    const int64_t bottom = cut(int64_t{origin.y} + size.height - 1);
    const Kovra::Rect rect(static_cast<int>(left), static_cast<int>(top),
                           static_cast<int>(right - left), static_cast<int>(bottom - top));
    g.SetColor(color);
    g.FillRect(rect);
    g.SetColor(kOutlineColor);
    g.DrawRect(rect);
  }

  // Application point in the overlay -> desktop point of the main window
  // (letterbox mapping included).
  Point screen_point(const Point& point) const {
    const Kovra::Point abs = GetAbsPos();
    const Point client = add(point, Point(abs.x, abs.y));
    const Kovra::KovraAppBase* app = Kovra::gKovraApp;
    platform::Window* window = app != nullptr ? app->mainWindow.load() : nullptr;
    // With no window to map through, the application point is returned as it is.
    if (window == nullptr) return client;
    const platform::Point screen = window->client_to_screen(platform::Point{client.x, client.y});
    return Point(screen.x, screen.y);
  }

  // ---- State --------------------------------------------------------------------
  std::vector<Holder*> holders;  // oldest first; later ones lie above
  // Keyed by address and independent of `holders`: entries may exist for a holder that has not
  // registered yet.
  std::map<Holder*, std::vector<ListenerPtr>> listeners;
  bool shown = false;
  bool ctrl_held = false;
  // The cursor settings found by show() and put back by hide(); meaningful just while the overlay
  // is shown.
  bool saved_custom_cursors = false;
  bool saved_cursor_showing = true;
  int saved_cursor_kind = 0;
  Point mouse;
  Holder* dragged = nullptr;
  Holder* hovered = nullptr;
  // Last mouse position already applied to the dragged holder.
  Point anchor;
  std::vector<std::shared_ptr<MoveRecord>> undo;
  std::vector<std::shared_ptr<MoveRecord>> redo;
  // The move in progress, from a press on a holder or the first arrow step until the release;
  // empty otherwise.
  std::shared_ptr<MoveRecord> current;
};

MobrinVisualHoldersManager::MobrinVisualHoldersManager() : impl_(std::make_unique<Impl>()) {}

MobrinVisualHoldersManager::~MobrinVisualHoldersManager() {
  // The widget manager must not keep a widget that goes now.
  hide();
  // Another manager may have been installed meanwhile, and that one must stay.
  if (g_manager.load() == this) g_manager = nullptr;
}

void MobrinVisualHoldersManager::show() {
  Impl& impl = *impl_;
  // A second call would save the overlay's own arrow cursor as the state to restore.
  if (impl.shown) return;
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  if (app != nullptr) impl.Resize(0, 0, app->width, app->height);
  if (app != nullptr && app->widgetManager != nullptr) app->widgetManager->AddWidget(&impl);
  // Set even without an application, so the selected listeners are still told and hide() has its
  // counterpart to undo.
  impl.shown = true;
  if (app != nullptr && app->widgetManager != nullptr) app->widgetManager->SetFocus(&impl);
  impl.tell_selected_select();
  if (app != nullptr) {
    // The current cursor state has to be read before the lines below replace it.
    impl.saved_cursor_kind = static_cast<int>(app->GetCursorKind());
    impl.saved_custom_cursors = app->customCursorsEnabled;
    impl.saved_cursor_showing = platform::cursor_visible();
    app->SetCursorKind(Kovra::CursorKind::Arrow);
    app->SetCustomCursorsEnabled(false);
    platform::show_cursor(true);
  }
}

void MobrinVisualHoldersManager::hide() {
  Impl& impl = *impl_;
  if (!impl.shown) return;
  // Removed from whichever container took it, even when the application's
  // manager was replaced meanwhile.
  if (impl.parent != nullptr) impl.parent->RemoveWidget(&impl);
  impl.shown = false;
  if (Kovra::KovraAppBase* app = Kovra::gKovraApp; app != nullptr) {
    app->SetCursorKind(impl.saved_cursor_kind);
    app->SetCustomCursorsEnabled(impl.saved_custom_cursors);
    platform::show_cursor(impl.saved_cursor_showing);
  }
  // Mirrors the select calls made by show(), so listeners see a matching pair.
  impl.tell_selected_deselect();
  // A drag cut short by hiding ends here; else the next release far away
  // would record a move that never happened.
  impl.dragged = nullptr;
  impl.current.reset();
  impl.undo.clear();
  impl.redo.clear();
}

bool MobrinVisualHoldersManager::is_shown() const { return impl_->shown; }

void MobrinVisualHoldersManager::add_holder(RectanglePropertyHolderBase* holder) {
  if (holder == nullptr) return;
  // Adding a holder again brings it to the top, but going through remove_holder also drops its
  // listeners and its place in the undo and redo records. Listeners must be attached again
  // afterwards.
  if (impl_->is_registered(holder)) remove_holder(holder);
  impl_->holders.push_back(holder);
}

void MobrinVisualHoldersManager::remove_holder(RectanglePropertyHolderBase* holder) {
  Impl& impl = *impl_;
  const auto found = std::find(impl.holders.begin(), impl.holders.end(), holder);
  if (found != impl.holders.end()) {
    impl.holders.erase(found);
    impl.forget(holder);
  } else {
    // Listeners may be attached before a holder registers; once its
    // destructor says goodbye they must not pass to a later holder at the
    // same address.
    impl.listeners.erase(holder);
  }
}

// The holder need not be registered yet. The listener learns the Ctrl state at once; adding it
// twice to a holder means it is called twice.
void MobrinVisualHoldersManager::add_listener(
    RectanglePropertyHolderBase* holder,
    const std::shared_ptr<MobrinVisualHoldersEventListener>& listener) {
  if (holder == nullptr || listener == nullptr) return;
  listener->set_control_down(impl_->ctrl_held);
  impl_->listeners[holder].push_back(listener);
}

// The widget still belongs to the manager; callers must not delete it.
Kovra::Widget* MobrinVisualHoldersManager::widget() const { return impl_.get(); }

MobrinVisualHoldersManager* visual_holders_manager() { return g_manager.load(); }

// Takes no ownership and does not hide the manager it replaces; null is allowed and means there is
// none.
void set_visual_holders_manager(MobrinVisualHoldersManager* manager) { g_manager = manager; }

bool visual_holders_shown() {
  const MobrinVisualHoldersManager* manager = g_manager.load();
  return manager != nullptr && manager->is_shown();
}

}  // namespace halvo::mobrin
