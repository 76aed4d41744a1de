#pragma once
// UiServices on the wx event loop: posted calls through CallAfter, timers through wxTimer.

#include <map>
#include <memory>
#include <vector>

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

 private:
  class CallTimer;
  // A timer may be cancelled from inside its own call: it is stopped at once and deleted later.
  void retire(TimerId id);

  std::map<TimerId, std::unique_ptr<CallTimer>> timers_;
  std::vector<std::unique_ptr<CallTimer>> retired_;
  TimerId next_id_ = 1;
  wxEvtHandler handler_;
};

}  // namespace ferrow::ui
