#pragma once
// UiServices on the wx event loop: posted calls through CallAfter, timers through wxTimer.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/event.h>
#include <wx/timer.h>

#include "base/ui_services.hpp"

namespace ferrow::ui {

class WxUiServices final : public UiServices {
 public:
  WxUiServices();
  ~WxUiServices() override;

  void post(std::function<void()> call) override;
  TimerId start_timer(Milliseconds delay, std::function<void()> call, bool repeating) override;
  void cancel_timer(TimerId id) override;
  bool on_ui_thread() const override;

  // On the GUI thread, before wx goes: stops every timer and frees everything of wx. Calls
  // posted from then on are dropped and timers started then never fire. A worker may still hold
  // the object (set_worker_holder), so it must be destructible on any thread afterwards.
  void shut_down();

 private:
  class CallTimer;
  // A timer may be cancelled from inside its own call: it is stopped at once and deleted later.
  void retire(TimerId id);

  std::map<TimerId, std::unique_ptr<CallTimer>> timers_;
  std::vector<std::unique_ptr<CallTimer>> retired_;
  TimerId next_id_ = 1;
  bool shut_down_ = false;  // the GUI thread's view, for timers
  std::mutex post_mutex_;   // guards handler_ against shut_down() while a worker posts
  std::unique_ptr<wxEvtHandler> handler_;
};

}  // namespace ferrow::ui
