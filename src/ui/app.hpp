#pragma once
// The GUI application: one running copy per user, then the main window.

#include <memory>

#include <wx/app.h>
#include <wx/snglinst.h>

#include "output/feedback.hpp"
#include "ui/wx_ui_services.hpp"

namespace ferrow::ui {

class MainWindow;

class FerrowSocialApp final : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  MainWindow* main_window() const { return window_; }

 private:
  std::unique_ptr<wxSingleInstanceChecker> instance_checker_;
  // Shared with the workers still running when the program ends (set_worker_holder).
  std::shared_ptr<WxUiServices> ui_;
  // The speaker and the sound manager plug in here.
  std::unique_ptr<Feedback> feedback_;
  MainWindow* window_ = nullptr;
};

// The name of the single-instance lock: APP_NAME, a hyphen and the login name.
wxString single_instance_name();

// Runs the application and returns the process exit code.
int run_application(int argc, char** argv);

}  // namespace ferrow::ui
