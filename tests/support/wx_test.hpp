#pragma once
// For tests that make real wx windows (the gui test program only): the application they need,
// started once per program, the lookup of a control by its accessible name, the timer that walks
// a modal window through a test's steps, and the AT-SPI check scripts run beside it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <wx/app.h>
#include <wx/process.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "base/workers.hpp"
#include "support/temp_dir.hpp"
#include "ui/wx_ui_services.hpp"

namespace ferrow::testing {

inline void start_wx_app() {
  static int argc = 1;
  static char name[] = "ferrow_gui_tests";
  static char* argv[] = {name, nullptr};
  if (!wxTheApp) {
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
  }
}

// The GUI-thread services as the program keeps them: a worker still running when the test ends
// holds them (set_worker_holder), and what it posts then is dropped instead of reaching services
// that went with the test.
class HeldUiServices {
 public:
  HeldUiServices()
      : services_(std::make_shared<ui::WxUiServices>()), previous_(set_worker_holder(services_)) {}
  ~HeldUiServices() {
    set_worker_holder(previous_);
    services_->shut_down();
  }
  HeldUiServices(const HeldUiServices&) = delete;
  HeldUiServices& operator=(const HeldUiServices&) = delete;
  operator ui::WxUiServices&() { return *services_; }

 private:
  std::shared_ptr<ui::WxUiServices> services_;
  std::shared_ptr<const void> previous_;
};

// A suite whose tests make windows.
template <typename Base = ::testing::Test>
class WxTest : public Base {
 protected:
  static void SetUpTestSuite() { start_wx_app(); }
};

// The control named `name` below `parent`, as a T; null when there is none or it is no T.
template <typename T>
T* find_named(wxWindow& parent, const char* name) {
  return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &parent));
}

// Calls the test's steps every 50 ms while its modal window runs, each step waiting until the
// window is where it should be. Past `limit` the test fails at the step it reached and
// `give_up` closes what is open, so a stuck step never hangs the program.
class StepDriver {
 public:
  StepDriver(const int& step, std::chrono::seconds limit, std::function<void()> give_up)
      : step_(step), limit_(limit), give_up_(std::move(give_up)) {}

  void start(std::function<void()> steps) {
    steps_ = std::move(steps);
    started_ = std::chrono::steady_clock::now();
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (std::chrono::steady_clock::now() - started_ > limit_) {
        ADD_FAILURE() << "stuck at step " << step_;
        timer_.Stop();
        give_up_();
        return;
      }
      steps_();
    });
    timer_.Start(50);
  }
  void stop() { timer_.Stop(); }

 private:
  const int& step_;
  std::chrono::seconds limit_;
  std::function<void()> give_up_;
  std::function<void()> steps_;
  std::chrono::steady_clock::time_point started_;
  wxTimer timer_;
};

// A python AT-SPI script under tests/ (such as "gui/compose_atspi.py") run against this process
// while the test's window stays responsive; `done` once it ended (also when it could not start,
// with exit_code -1).
struct AtspiScript {
  void start(const char* script) {
    auto* process = new wxProcess;
    process->Bind(wxEVT_END_PROCESS, [this, process](wxProcessEvent& event) {
      exit_code = event.GetExitCode();
      done = true;
      delete process;
    });
    const wxString command = wxString::Format(
        "/usr/bin/python3 %s/../%s %d", fixtures_dir().c_str(), script, static_cast<int>(getpid()));
    if (wxExecute(command, wxEXEC_ASYNC, process) <= 0) {
      done = true;
      delete process;
    }
  }
  bool done = false;
  int exit_code = -1;
};

}  // namespace ferrow::testing
