#pragma once
// Carries out the script actions show_object and hide_object on a scene's
// renderable objects: at once, or fading over a time, a hidden object
// optionally taken out of its scene. Fades do not survive a saved game: an
// object saved while it faded out loads hidden (and removed when it was to
// be removed).
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace halvo::io {
class IStream;
class OStream;
}  // namespace halvo::io

namespace halvo::orlen_vale {

class RenderableSceneObject;
class RenderableSceneObjectFadeController;

class ShowHideObjectManager {
 public:
  // The stream form written; versions 0 and 1 are read, any other refused.
  static constexpr int32_t record_version = 1;

  ShowHideObjectManager();
  ShowHideObjectManager(const ShowHideObjectManager&) = delete;
  ShowHideObjectManager& operator=(const ShowHideObjectManager&) = delete;
  // Unbinds the fades still running, which would call back into this.
  ~ShowHideObjectManager();

  // Makes the object visible, fading in from its current alpha (0 when it
  // was hidden) over show_time when that is > 0. Stops a fade-out, unless the
  // object is to be removed at its end: then nothing happens.
  void show_object(const std::shared_ptr<RenderableSceneObject>& object, float show_time);
  // Hides the object, fading out over hide_time when that is > 0, then takes
  // it out of its scene at the next process_removals when remove_on_hide.
  // Stops a fade-in; a fade-out already running is left as it is.
  void hide_object(const std::shared_ptr<RenderableSceneObject>& object, float hide_time,
                   bool remove_on_hide);
  // Takes the queued objects out of their scenes, in queue order.
  void process_removals();
  // The object left its scene: its fades stop (a fade-out hides it at once);
  // it is not queued for removal.
  void cancel_fades(const std::shared_ptr<RenderableSceneObject>& object);
  // The scene is left: every fade-out completes at once (hidden, queued when
  // to be removed). Fade-ins go on.
  void finish_hides();
  // Whether the object fades out to be removed.
  bool removes_on_hide(const std::shared_ptr<RenderableSceneObject>& object) const;

  // int32 1; the fade-outs' flags (int32 count; per entry the object as a
  // weak reference, int32 0, one byte remove_on_hide); the removal queue
  // (int32 count; one weak reference each).
  void write(io::OStream& stream) const;
  // Reads version 1 or the older version 0 (a set of objects fading out,
  // none to be removed); every object read as fading out is hidden at once
  // and queued when to be removed. An unknown version or a count beyond the
  // bytes left fails the stream.
  void read(io::IStream& stream);

  bool is_fading_in(const std::shared_ptr<RenderableSceneObject>& object) const;
  bool is_fading_out(const std::shared_ptr<RenderableSceneObject>& object) const;
  size_t removal_queue_size() const { return removal_queue_.size(); }

 private:
  using WeakObject = std::weak_ptr<RenderableSceneObject>;
  using WeakFade = std::weak_ptr<RenderableSceneObjectFadeController>;
  struct HideFlags {
    bool remove_on_hide = false;
  };
  // A map keyed by weak object, in the order of entry, so that saved games
  // do not depend on addresses.
  template <class V>
  using WeakMap = std::vector<std::pair<WeakObject, V>>;

  template <class V>
  static typename WeakMap<V>::iterator find(WeakMap<V>& map, const WeakObject& object);
  template <class V>
  static typename WeakMap<V>::const_iterator find(const WeakMap<V>& map, const WeakObject& object);
  template <class V>
  static void erase(WeakMap<V>& map, const WeakObject& object);

  // The fade-out's completion: hidden, queued when to be removed.
  void on_hide_finished(const WeakObject& object);

  WeakMap<WeakFade> fading_in_;
  WeakMap<WeakFade> fading_out_;
  WeakMap<HideFlags> hide_flags_;
  std::list<WeakObject> removal_queue_;
};

}  // namespace halvo::orlen_vale
