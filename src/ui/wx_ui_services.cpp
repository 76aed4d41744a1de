/*
 * Runs posted calls and timers on the GUI thread. Workers reach only post(), which takes
 * post_mutex_ to look at handler_; the timer maps have no lock and belong to the GUI thread. A
 * timer leaves through retire(), which parks it until the handler's next turn, and shut_down()
 * ends both routes.
 */
#include "ui/wx_ui_services.hpp"

#include <wx/app.h>
#include <wx/thread.h>

namespace ferrow::ui {

class WxUiServices::CallTimer final : public wxTimer {
 public:
  CallTimer(WxUiServices& owner, TimerId id, std::function<void()> call, bool repeating)
      : owner_(owner), id_(id), call_(std::move(call)), repeating_(repeating) {}

  void Notify() override {
    if (!repeating_) {
      // The call moves to the stack first: retire() gives this timer up for deletion, and a
      // shut_down() inside the call would free it at once.
      std::function<void()> call = std::move(call_);
      owner_.retire(id_);
      if (call) call();
      return;
    }
    if (call_) call_();
  }

 private:
  WxUiServices& owner_;
  TimerId id_;
  std::function<void()> call_;
  bool repeating_;
};

WxUiServices::WxUiServices() : handler_(std::make_unique<wxEvtHandler>()) {}

WxUiServices::~WxUiServices() {
  if (!shut_down_) shut_down();
}

void WxUiServices::shut_down() {
  shut_down_ = true;
  for (auto& [id, timer] : timers_) timer->Stop();
  timers_.clear();
  retired_.clear();
  // Calls still waiting in the handler go with it, on this thread.
  std::unique_ptr<wxEvtHandler> handler;
  {
    // Only the move is locked. The handler dies after the lock is released, so a pending call
    // whose destructor posts does not deadlock.
    std::lock_guard lock(post_mutex_);
    handler = std::move(handler_);
  }
}

void WxUiServices::post(std::function<void()> call) {
  std::lock_guard lock(post_mutex_);
  // After shut_down the call is dropped here, on the posting thread.
  if (!handler_) return;
  // QueueEvent underneath, so this is safe from worker threads.
  handler_->CallAfter(std::move(call));
}

UiServices::TimerId WxUiServices::start_timer(Milliseconds delay, std::function<void()> call,
                                              bool repeating) {
  const TimerId id = next_id_++;
  if (shut_down_) return id;
  auto timer = std::make_unique<CallTimer>(*this, id, std::move(call), repeating);
  // A delay of zero or less becomes 1 ms.
  timer->Start(static_cast<int>(std::max<Milliseconds::rep>(delay.count(), 1)),
               repeating ? wxTIMER_CONTINUOUS : wxTIMER_ONE_SHOT);
  timers_[id] = std::move(timer);
  return id;
}

void WxUiServices::cancel_timer(TimerId id) { retire(id); }

void WxUiServices::retire(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  found->second->Stop();
  retired_.push_back(std::move(found->second));
  timers_.erase(found);
  if (handler_) handler_->CallAfter([this] { retired_.clear(); });
}

bool WxUiServices::on_ui_thread() const { return wxIsMainThread(); }

}  // namespace ferrow::ui
