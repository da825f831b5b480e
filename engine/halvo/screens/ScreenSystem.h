#pragma once
// The stack of screens and the queue of requests that change it. Callers
// only queue pushes and pops; calculate(), once per engine step, executes
// them in order and then updates the active screens bottom to top. The
// virtual hooks let a subclass hang widgets and input onto the changes.
#include <memory>

namespace halvo::screens {

class Screen;

struct ScreenRequest {
  enum Kind : int {
    push = 0,
    push_modal = 1,
    reserved = 2,  // executing it fails with "NOT IMPLEMENTED"
    pop = 3,
    pop_to = 4,   // numbered, never queued
    pop_all = 5,  // numbered, never queued
  };
  int kind = push;
  Screen* screen = nullptr;  // null for the pops
};

class ScreenSystem {
 public:
  // Requests queued by hooks run in further passes of the same calculate,
  // up to this many passes; the rest waits for the next calculate, so hooks
  // that keep queueing cannot hang a step.
  static constexpr int max_request_passes = 64;

  ScreenSystem();
  ScreenSystem(const ScreenSystem&) = delete;
  ScreenSystem& operator=(const ScreenSystem&) = delete;

  // ---- Virtual operations, in slot order. ---------------------------------
  // Destroys no screen; the screens that outlive it are detached from it.
  virtual ~ScreenSystem();
  virtual void on_push_requested(Screen* /*screen*/) {}
  virtual void on_push_modal_requested(Screen* /*screen*/) {}
  virtual void on_pop_requested() {}
  virtual void on_pushed(Screen* /*screen*/) {}
  virtual void on_pushed_modal(Screen* /*screen*/) {}
  // The popped screen is still the top here.
  virtual void on_popping() {}
  // After the requests, before the screen updates.
  virtual void on_calculate() {}

  // Queue a request; the stack changes only in calculate(). A null screen
  // is not queued.
  void push_screen(Screen* screen);
  void push_modal_screen(Screen* screen);
  void pop_screen();

  // Executes the queued requests, then on_calculate, then the updates.
  // A queued request of kind 2 throws halvo::Exception "NOT IMPLEMENTED".
  void calculate();

  // The last entry; null when the stack is empty or that entry is empty.
  Screen* top_screen() const;
  bool contains(const Screen* screen) const;
  bool is_empty() const;
  bool requests_empty() const;
  // Set by queueing, recomputed by calculate().
  bool requests_pending() const { return requests_pending_; }
  // A pop (kind 3, 4 or 5) is queued.
  bool pop_requested() const;
  // Called by a dying screen: drops its queued requests, queues a pop when
  // it is the active top, and empties its stack entries.
  void remove_screen(Screen* screen);

  struct Impl;

 private:
  friend class Screen;
  void attach(Screen* screen);
  void detach(Screen* screen);
  void queue(int kind, Screen* screen);
  void process_requests();
  void execute_push(Screen* screen, bool modal);
  void execute_pop();

  std::unique_ptr<Impl> impl_;
  bool requests_pending_ = false;
};

}  // namespace halvo::screens
