/*
 * Runs a start-up screen as a sequence of stages that update advances step by step, while up to
 * two threads load in the background. The first on_become_top starts the threads; update then
 * polls the intro job and goes through logos, intro and final background, returning early while a
 * stage still holds. The thread functions touch just their job structs and what these point to, so
 * controls are changed from the screen's own calls. The resource thread is joined before its job
 * goes, whereas an unfinished intro thread can be handed to a process-wide list.
 */
#include "halvo/mobrin_game/main_menu/BaseMainMenuScreen.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Loader.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/main_menu/DefaultLoadProgressRenderable.h"
#include "halvo/mobrin_game/main_menu/LogoFader.h"
#include "halvo/mobrin_game/main_menu/MenuIntroBackgoundControl.h"
#include "halvo/mobrin_game/render/Animation3DRenderable.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "platform/window.h"

namespace halvo::mobrin_game::gui {

namespace {

// A missing application object counts as still running, so the intro thread is then handed over
// instead of being waited for.
bool application_shutting_down() {
  const Kovra::KovraAppBase* app = Kovra::gKovraApp;
  return app != nullptr && (app->shutdownRequested.load() || app->isShutDown.load());
}

// Intro threads of screens destroyed while their intro still loaded. Each
// holds its own share of its job. Never destroyed: the exit handler joins
// the threads before the static objects they use go away.
struct OrphanedIntroThreads {
  std::mutex lock;
  std::vector<std::pair<std::shared_ptr<BaseMainMenuScreen::IntroJob>, std::thread>> threads;

  static OrphanedIntroThreads& get() {
    static OrphanedIntroThreads& orphans = *new OrphanedIntroThreads;
    return orphans;
  }

  void add(std::shared_ptr<BaseMainMenuScreen::IntroJob> job, std::thread thread) {
    static std::once_flag exit_handler;
    std::call_once(exit_handler, [] { std::atexit([] { get().join_all(); }); });
    // Finished threads are moved out under the lock and joined after it is released, so the lock
    // is not held during a join.
    std::vector<std::thread> finished;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Threads whose job is done only have their return left.
      for (auto it = threads.begin(); it != threads.end();) {
        if (it->first->done.load()) {
          finished.push_back(std::move(it->second));
          it = threads.erase(it);
        } else {
          ++it;
        }
      }
      threads.emplace_back(std::move(job), std::move(thread));
    }
    for (std::thread& thread : finished) thread.join();
  }

  void join_all() {
    std::vector<std::pair<std::shared_ptr<BaseMainMenuScreen::IntroJob>, std::thread>> taken;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Taking the whole list at once lets add go on while the joins wait. A thread added
      // meanwhile is left for the next call, and a repeated call finds nothing to join twice.
      taken.swap(threads);
    }
    for (auto& entry : taken) entry.second.join();
  }
};

}  // namespace

BaseMainMenuScreen::BaseMainMenuScreen(GameScreenSystem& system)
    : mobrin::BasicScreen(&system, std::string()),
      system_(&system),
      intro_job_(std::make_shared<IntroJob>()) {
  const App& app = system.app();
  control().set_dimensions(math::Dimensions2<int>(app.width, app.height));
  menu_control_.set_dimensions(control().dimensions());
  background_control_ = std::make_shared<MenuIntroBackgoundControl>();
  background_control_->set_dimensions(control().dimensions());
  control().add_child(*background_control_);
  control().add_child(menu_control_);
}

BaseMainMenuScreen::~BaseMainMenuScreen() {
  // The resource thread uses a plain pointer to resource_job_ inside this screen, so it must be
  // joined before the members are destroyed.
  stop_loading();
  // Still loading its intro while the application runs on: the thread keeps
  // its share of the job and is joined later.
  if (intro_thread_.joinable())
    OrphanedIntroThreads::get().add(intro_job_, std::move(intro_thread_));
  // The logo screen leaves the stack before this screen's root control goes.
  logo_fader_.reset();
}

void BaseMainMenuScreen::wait_for_intro_threads() { OrphanedIntroThreads::get().join_all(); }

void BaseMainMenuScreen::on_intro_started() {}
void BaseMainMenuScreen::on_loading_complete() {}

std::shared_ptr<BaseProgressRenderable> BaseMainMenuScreen::create_progress_renderable() {
  return std::make_shared<DefaultLoadProgressRenderable>();
}

std::shared_ptr<BaseRenderable> BaseMainMenuScreen::create_background_renderable() {
  const math::Dimensions2<int> size = control().dimensions();
  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(size.width, size.height);
  Kovra::Graphics g(image.get());
  g.SetColor(Kovra::Color(32, 117, 182, 255));
  g.FillRect(0, 0, size.width, size.height);
  return std::make_shared<ImageRenderable>(std::move(image));
}

void BaseMainMenuScreen::set_logo_folder(const std::string& folder) {
  logo_fader_ = std::make_unique<LogoFader>(*system_, folder);
}

void BaseMainMenuScreen::set_intro_animation(const std::string& path) {
  // A fresh job: a thread still running keeps the one it was given.
  intro_job_ = std::make_shared<IntroJob>();
  intro_job_->path = path;
}

void BaseMainMenuScreen::on_become_top() {
  mobrin::BasicScreen::on_become_top();
  // The screen can become top again after another one leaves the stack. Starting the intro again
  // could assign to a std::thread that is still joinable, which ends the program.
  if (started_) return;
  started_ = true;
  start_loading();
  if (logo_fader_ != nullptr) logo_fader_->show();
  if (intro_job_->path.empty()) return;
  // Keeps the logos up while the intro file loads; collect_intro lifts this once the thread is
  // done.
  if (logo_fader_ != nullptr) logo_fader_->forbid_skip();
  start_intro_thread();
}

void BaseMainMenuScreen::start_intro_thread() {
  // The thread holds its own share of the job: the screen may go first.
  std::shared_ptr<IntroJob> job = intro_job_;
  intro_thread_ = std::thread([job] {
    platform::begin_worker_thread("menu-intro");
    job->result = mobrin::a3d::load_a3d_animation(job->path, 1);
    // Stored last, after result: the atomic store makes the finished result visible to a screen
    // that reads done as true.
    job->done.store(true);
  });
}

void BaseMainMenuScreen::start_loading() {
  const std::shared_ptr<logic::BaseGameSession>& session = system_->session();
  std::shared_ptr<GameResources> resources =
      session != nullptr ? session->game_resources() : nullptr;
  if (resources == nullptr) return;
  const double loaded = resources->loaded_count();
  const double total = resources->total_count();
  // Also turns away an empty catalogue, 0 of 0, which would otherwise divide by zero below.
  if (!(total > loaded)) return;
  if (resource_thread_.joinable()) return;

  // Keeps the catalogue alive while the thread uses its plain pointer, and doubles as the flag
  // behind is_loading().
  game_resources_ = std::move(resources);
  std::shared_ptr<BaseProgressRenderable> progress = create_progress_renderable();
  // The counts were taken as doubles so the division keeps its fraction: with 30 of 120 already
  // loaded the bar starts at 0.25.
  if (progress != nullptr) progress->set_progress(static_cast<float>(loaded / total));
  background_control_->set_progress(std::move(progress));

  // The job is filled in before the thread is created, so the thread sees these values from its
  // first read.
  resource_job_.stop_requested.store(false);
  resource_job_.resources = game_resources_.get();
  ResourceJob* job = &resource_job_;
  resource_thread_ = std::thread([job] {
    platform::begin_worker_thread("menu-resources");
    // Ends on a stop request or when load_next returns false. The request is looked at between
    // resources, not during one.
    while (!job->stop_requested.load() && job->resources->load_next()) {
    }
  });
  // Stays hidden until stop_loading shows it again.
  menu_control_.hide();
}

void BaseMainMenuScreen::collect_intro() {
  // Tested without blocking, so a step that comes before the load has ended just goes on drawing
  // the current stage.
  if (!intro_thread_.joinable() || !intro_job_->done.load()) return;
  // `done` is the thread's last write: the join only waits for its return.
  intro_thread_.join();
  // A null result leaves intro_animation_ empty, and update then carries on as if no intro had
  // been set.
  intro_animation_ = std::move(intro_job_->result);
  intro_job_->done.store(false);
  intro_job_->path.clear();
  if (logo_fader_ != nullptr) logo_fader_->allow_skip();
}

void BaseMainMenuScreen::update() {
  mobrin::BasicScreen::update();
  background_control_->update_background(system_->tick_seconds());
  // Done before the stages are looked at, so an intro that has just arrived counts in this same
  // step.
  collect_intro();

  const auto loading_unfinished = [this] {
    return game_resources_ != nullptr &&
           game_resources_->loaded_count() != game_resources_->total_count();
  };

  if (logo_fader_ != nullptr) {
    // While the logos run, neither the progress bar nor the end of loading is handled, even if the
    // resources are complete by now.
    if (!logo_fader_->is_finished()) return;
    logo_fader_->hide();
    logo_fader_.reset();
    // The intro starts at the next step.
    if (intro_animation_ != nullptr) return;
  } else if (intro_animation_ != nullptr) {
    auto intro = std::make_shared<Animation3DRenderable>();
    intro->set_animation(std::move(intro_animation_));
    // Emptied explicitly so this branch is taken once, whatever set_animation does with its
    // argument. Later steps find the intro in the background control instead.
    intro_animation_.reset();
    background_control_->set_intro(std::move(intro));
    on_intro_started();
    return;
  } else if (background_control_->intro() != nullptr) {
    // With an intro in place the step ends here, so the code below that shows the menu waits until
    // the background control no longer has one.
    if (loading_unfinished()) return;
    if (!finished_) finish_loading();
    return;
  } else if (!intro_thread_.joinable() && !finished_) {
    // May return without effect while resources are still loading; finished_ then stays false and
    // the next step tries again.
    finish_loading();
  }

  if (game_resources_ != nullptr) {
    const unsigned loaded = game_resources_->loaded_count();
    const unsigned total = game_resources_->total_count();
    // When the counts meet, stop_loading drops game_resources_, so later steps skip this block.
    if (loaded < total)
      background_control_->set_progress_value(static_cast<float>(loaded) /
                                              static_cast<float>(total));
    else
      stop_loading();
  }

  if (!complete_notified_ && background_control_->is_final()) {
    // Set before the call, so a hook that leads back into update does not get a second
    // notification.
    complete_notified_ = true;
    on_loading_complete();
  }
}

void BaseMainMenuScreen::finish_loading() {
  if (game_resources_ != nullptr &&
      game_resources_->loaded_count() != game_resources_->total_count())
    return;
  // Set once the counts agree and before the virtual calls, so update does not build the menu a
  // second time. A null background just leaves set_final uncalled.
  finished_ = true;
  if (std::shared_ptr<BaseRenderable> background = create_background_renderable())
    background_control_->set_final(std::move(background));
  create_menu(menu_control_);
}

// Can be called repeatedly, as update and the destructor do: a joined thread is no longer
// joinable, so the second call skips the waits.
void BaseMainMenuScreen::stop_loading() {
  if (resource_thread_.joinable()) {
    // Requested before the join, which would otherwise wait for the rest of the catalogue.
    resource_job_.stop_requested.store(true);
    // The resource being loaded is finished first.
    resource_thread_.join();
    resource_job_.resources = nullptr;
  }
  // At shutdown the intro is not waited out but its thread is joined: the
  // wait is bounded by the one file it loads, and nothing is killed.
  if (intro_thread_.joinable() && application_shutting_down()) intro_thread_.join();
  // Released only after the join, since the thread works through a plain pointer to this
  // catalogue.
  game_resources_.reset();
  menu_control_.set_visible(true);
}

}  // namespace halvo::mobrin_game::gui
