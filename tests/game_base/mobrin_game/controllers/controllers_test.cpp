// Controllers and their manager: when added controllers first run, when
// finished ones are dropped, the waiter, the fade and the corner move, and a
// manager finished or destroyed from inside its own update.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"
#include "halvo/mobrin_game/controllers/BaseController.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/mobrin_game/controllers/CoordinatesImageRenderableController.h"
#include "halvo/mobrin_game/controllers/WaiterController.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace {

using namespace halvo::mobrin_game;
using PointF = ImageRenderable::PointF;
using Quad = ImageRenderable::Quad;

// A controller that writes its name into the trace when updated and then
// runs its hook.
class Named : public BaseController {
 public:
  // The trace is held by reference, so it must outlive the controller; the scenarios declare it
  // before the manager.
  Named(std::string name, std::ostringstream& trace) : name_(std::move(name)), trace_(trace) {}
  void update(float) override {
    trace_ << name_ << ' ';
    // The hook sees the count of earlier updates, so it reads 0 during the first one.
    if (hook) hook(*this);
    // Touched after the hook: the hook may have finished or destroyed the
    // manager, and the controller must still be alive here.
    ++updates;
  }
  std::function<void(Named&)> hook;
  int updates = 0;

 private:
  std::string name_;
  std::ostringstream& trace_;
};

// Default stream formatting prints whole coordinates without decimals, so a point reads as (1,2).
std::string quad_text(const Quad& q) {
  std::ostringstream out;
  for (const PointF& p : q) out << '(' << p.x << ',' << p.y << ')';
  return out.str();
}

// The whole trace is compared as one string, so the order of events and even trailing blanks
// count.
struct Case {
  const char* name;
  // Runs the scenario and returns its trace.
  std::function<std::string()> run;
  const char* expected;
};

// Each scenario builds its own manager and controllers and captures nothing, so the cases share no
// state and can run in any order.
const Case kCases[] = {
    {"a controller added during an update runs from the next tick",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto a = std::make_shared<Named>("A", trace);
       auto b = std::make_shared<Named>("B", trace);
       a->hook = [&](Named& self) {
         // The count is 0 only in tick 1, so B is added once and first shows up in tick 2.
         if (self.updates == 0) manager.add(b);
       };
       manager.add(a);
       for (int tick = 1; tick <= 3; ++tick) {
         trace << tick << ": ";
         manager.update(0.1f);
       }
       return trace.str();
     },
     "1: A 2: A B 3: A B "},
    {"a controller that finishes in its update is dropped at the next, not updated",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto a = std::make_shared<Named>("A", trace);
       a->hook = [](Named& self) { self.finish(); };
       manager.add(a);
       manager.add(std::make_shared<Named>("B", trace));
       std::weak_ptr<Named> watch = a;
       // Leaves the manager as the only owner, so the weak pointer expires exactly when the
       // manager drops A.
       a.reset();
       manager.update(0.1f);
       trace << (watch.expired() ? "gone " : "kept ");
       manager.update(0.1f);
       trace << (watch.expired() ? "gone" : "kept");
       return trace.str();
     },
     "A B kept B gone"},
    {"a 0.25 s waiter at 0.1 s steps fires on the third update, once",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       int tick = 0;
       // The elapsed time passes 0.1 and 0.2 and first reaches 0.25 on the third step. The
       // callback reads the tick by reference, so the loop below must advance this same variable.
       auto waiter = std::make_shared<WaiterController>(0.25f, [&] { trace << "fired@" << tick; });
       manager.add(waiter);
       for (tick = 1; tick <= 6; ++tick) manager.update(0.1f);
       trace << (waiter->is_finished() ? " finished" : " running");
       return trace.str();
     },
     "fired@3 finished"},
    {"a waiter whose callback adds a waiter: the new one counts from the next tick",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       int tick = 0;
       manager.add(std::make_shared<WaiterController>(0.1f, [&] {
         trace << "first@" << tick << ' ';
         // Added during tick 1, it counts 0.1 in tick 2 and reaches 0.2 in tick 3. Had it also
         // counted the tick that added it, it would fire at 2.
         manager.add(std::make_shared<WaiterController>(0.2f, [&] { trace << "second@" << tick; }));
       }));
       for (tick = 1; tick <= 5; ++tick) manager.update(0.1f);
       return trace.str();
     },
     "first@1 second@3"},
    {"a fade at 0.25 s steps: 0.25, 0.5, 0.75, exactly 1, then finished",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto image = std::make_shared<ImageRenderable>();
       // Quarter steps are exact in binary, so the alphas print without rounding noise and the
       // last can be compared with 1 by equality.
       auto fade = std::make_shared<AlphaImageRenderableController>(image, 0.0f, 1.0f, 1.0f);
       fade->set_on_done([&] { trace << "done "; });
       manager.add(fade);
       for (int tick = 1; tick <= 4; ++tick) {
         manager.update(0.25f);
         // The callback runs inside the update, so "done" comes before the alpha of the same tick;
         // the mark appears only for an exact 1.
         trace << image->alpha() << (image->alpha() == 1.0f ? "! " : " ");
       }
       // A value the fade would overwrite if it ran once more, so reading 0.5 back shows that it
       // did not.
       image->set_alpha(0.5f);
       manager.update(0.25f);  // finished: dropped, not run again
       trace << image->alpha() << (fade->is_finished() ? " finished" : "");
       return trace.str();
     },
     "0.25 0.5 0.75 done 1! 0.5 finished"},
    {"a fade of duration 0 sets the final alpha at its first update",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto image = std::make_shared<ImageRenderable>();
       auto fade = std::make_shared<AlphaImageRenderableController>(image, 1.0f, 0.25f, 0.0f);
       fade->set_on_done([&] { trace << "done "; });
       manager.add(fade);
       // Step and duration are both 0, so progress cannot come from dividing them; the end alpha
       // is expected at once.
       manager.update(0.0f);
       trace << image->alpha();
       return trace.str();
     },
     "done 0.25"},
    {"a fade built with alphas outside 0..1 uses them clamped",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto up = std::make_shared<ImageRenderable>();
       auto down = std::make_shared<ImageRenderable>();
       manager.add(std::make_shared<AlphaImageRenderableController>(up, -1.0f, 2.0f, 1.0f));
       // This fade shows that the ends are clamped before mixing: 1 to 0 gives 0.5 halfway, while
       // 3 to -4 would give -0.5.
       manager.add(std::make_shared<AlphaImageRenderableController>(down, 3.0f, -4.0f, 1.0f));
       for (int tick = 1; tick <= 2; ++tick) {
         manager.update(0.5f);
         trace << up->alpha() << '/' << down->alpha() << ' ';
       }
       return trace.str();
     },
     "0.5/0.5 1/0 "},
    {"a corner move sets the quad at t and ends on the end corners",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto image = std::make_shared<ImageRenderable>();
       const Quad from{PointF(0, 0), PointF(8, 0), PointF(8, 4), PointF(0, 4)};
       const Quad to{PointF(4, 8), PointF(20, 8), PointF(24, 16), PointF(0, 12)};
       // Each corner moves on its own straight line: the third goes from (8,4) to (24,16), so a
       // quarter of the way it is at (12,7).
       auto move = std::make_shared<CoordinatesImageRenderableController>(image, from, to, 1.0f);
       move->set_on_done([&] { trace << "done "; });
       manager.add(move);
       Quad q;
       // The image has no quad until the controller's first update sets one.
       trace << (image->get_quad(q) ? "set " : "unset ");
       // The move ends in the fourth tick; the fifth checks that the end corners stay and that
       // "done" is not repeated.
       for (int tick = 1; tick <= 5; ++tick) {
         manager.update(0.25f);
         if (image->get_quad(q)) trace << quad_text(q) << ' ';
       }
       return trace.str();
     },
     "unset (1,2)(11,2)(12,7)(0,6) (2,4)(14,4)(16,10)(0,8) (3,6)(17,6)(20,13)(0,10) "
     "done (4,8)(20,8)(24,16)(0,12) (4,8)(20,8)(24,16)(0,12) "},
    {"finish_all never runs a pending waiter's callback",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto running = std::make_shared<WaiterController>(0.5f, [&] { trace << "running fired "; });
       manager.add(running);
       manager.update(0.1f);
       // With a duration of 0 this waiter would fire at its first update, so its silence shows
       // that finish_all did not run it.
       auto pending = std::make_shared<WaiterController>(0.0f, [&] { trace << "pending fired "; });
       manager.add(pending);
       manager.finish_all();
       trace << (running->is_finished() ? "finished " : "")
             << (pending->is_finished() ? "finished " : "");
       const std::weak_ptr<WaiterController> watch = pending;
       pending.reset();
       running.reset();
       trace << (watch.expired() ? "dropped " : "held ");
       // Each step is longer than either duration, so a waiter still held and unfinished would
       // fire here.
       for (int tick = 0; tick < 3; ++tick) manager.update(1.0f);
       return trace.str();
     },
     "finished finished dropped "},
    {"a lost or removed target ends a fade or a move and still calls on_done",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       const Quad corners{PointF(0, 0), PointF(1, 0), PointF(1, 1), PointF(0, 1)};
       auto lost = std::make_shared<ImageRenderable>();
       auto removed = std::make_shared<ImageRenderable>();
       auto fade_lost = std::make_shared<AlphaImageRenderableController>(lost, 0.0f, 1.0f, 1.0f);
       // Start and end corners are equal because only whether a quad gets set matters, not where
       // it lies.
       auto move_lost =
           std::make_shared<CoordinatesImageRenderableController>(lost, corners, corners, 1.0f);
       auto fade_removed =
           std::make_shared<AlphaImageRenderableController>(removed, 1.0f, 0.0f, 1.0f);
       auto move_removed =
           std::make_shared<CoordinatesImageRenderableController>(removed, corners, corners, 1.0f);
       fade_lost->set_on_done([&] { trace << "fade-lost "; });
       move_lost->set_on_done([&] { trace << "move-lost "; });
       fade_removed->set_on_done([&] { trace << "fade-removed "; });
       move_removed->set_on_done([&] { trace << "move-removed "; });
       // The list type is spelled out because the elements are pointers to two different classes.
       // The order of adding is also the order of the callbacks in the trace.
       for (const std::shared_ptr<BaseController>& c :
            std::initializer_list<std::shared_ptr<BaseController>>{fade_lost, move_lost,
                                                                   fade_removed, move_removed}) {
         manager.add(c);
       }
       // Gives up the scenario's only pointer to this image; the case relies on its controllers
       // not keeping it alive.
       lost.reset();
       // This image stays owned here, so its alpha and quad can still be read after the updates.
       removed->remove();
       manager.update(0.1f);
       // A second update would repeat the callbacks if the ended controllers were run again.
       manager.update(0.1f);
       Quad q;
       // One step of the fade from 1 to 0 would have left 0.9, so an alpha of 1 and no quad show
       // that the removed image was not touched.
       trace << removed->alpha() << (removed->get_quad(q) ? " quad" : " no-quad")
             << (fade_lost->is_finished() && move_lost->is_finished() &&
                         fade_removed->is_finished() && move_removed->is_finished()
                     ? " all-finished"
                     : "");
       return trace.str();
     },
     "fade-lost move-lost fade-removed move-removed 1 no-quad all-finished"},
    {"finish_all inside an update: the walk ends, the caller lives until it returns",
     [] {
       std::ostringstream trace;
       ControllerManager manager;
       auto a = std::make_shared<Named>("A", trace);
       auto b = std::make_shared<Named>("B", trace);
       auto late = std::make_shared<Named>("late", trace);
       // The order of the three calls matters: what is added before finish_all goes with the rest,
       // what is added after it waits for the next tick. B never writes its name because the walk
       // stops at A.
       a->hook = [&](Named&) {
         manager.add(late);  // pending: finished and dropped with the rest
         manager.finish_all();
         manager.add(std::make_shared<Named>("after", trace));  // runs next tick
       };
       manager.add(a);
       manager.add(b);
       // With the local pointers reset, these expire once nothing inside the manager or its update
       // holds the controllers.
       std::weak_ptr<Named> watch_a = a, watch_b = b;
       a.reset();
       b.reset();
       trace << "1: ";
       manager.update(0.1f);
       trace << (watch_a.expired() && watch_b.expired() ? "dropped " : "held ")
             << (late->is_finished() ? "late-finished " : "") << "2: ";
       manager.update(0.1f);
       return trace.str();
     },
     "1: A dropped late-finished 2: after "},
    {"destroying the manager inside an update: the walk ends, the caller lives until it returns",
     [] {
       std::ostringstream trace;
       auto manager = std::make_unique<ControllerManager>();
       auto a = std::make_shared<Named>("A", trace);
       auto b = std::make_shared<Named>("B", trace);
       // Destroys the manager while its own update is still on the stack. A increments its counter
       // after this hook, so it must outlive the manager until its update returns.
       a->hook = [&](Named&) { manager.reset(); };
       manager->add(a);
       manager->add(b);
       std::weak_ptr<Named> watch_a = a, watch_b = b;
       a.reset();
       b.reset();
       manager->update(0.1f);
       // The pointer is empty by now, so "manager" is not printed. A must also be gone, which
       // shows that whatever kept it alive ended with the update.
       trace << (manager ? "manager " : "") << (watch_a.expired() ? "A-dropped " : "A-held ")
             << (watch_b.expired() ? "B-dropped" : "B-held");
       return trace.str();
     },
     "A A-dropped B-dropped"},
};

class ControllerCases : public testing::TestWithParam<Case> {};

TEST_P(ControllerCases, Trace) { EXPECT_EQ(GetParam().run(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Controllers, ControllerCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Test names may hold only letters, digits and underscores, so the rest
                           // is dropped: "a 0.25 s waiter" becomes "a025swaiter". Two case names
                           // must not shrink to the same text, since names within a suite have to
                           // be unique.
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             // The cast is needed because passing a negative char to isalnum is
                             // undefined.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
