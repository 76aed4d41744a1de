#include "ui/app.hpp"

#include <exception>

#include <wx/msgdlg.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "app/data_folder.hpp"
#include "base/workers.hpp"
#include "output/output_feedback.hpp"
#include "platform/first_paint.hpp"
#include "platform/paths.hpp"
#include "ui/main_window.hpp"

wxIMPLEMENT_APP_NO_MAIN(ferrow::ui::FerrowSocialApp);

namespace ferrow::ui {

namespace {
// The exit code when OnInit stops the program; a second copy is a normal end.
int refusal_exit_code = 0;

// What waits for the first paint (platform/first_paint.hpp) goes on once it is done.
void after_first_paint(FerrowSocialApp* app) {
  platform::first_paint_done();
  if (MainWindow* window = app->main_window())
    window->core().guarded([window] { window->core().on_first_paint(); });
}

#ifdef __WXGTK__
gboolean on_first_draw(GtkWidget* widget, cairo_t*, gpointer data) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw), data);
  // Once this frame is drawn and sent, not during it.
  auto* app = static_cast<FerrowSocialApp*>(data);
  app->CallAfter([app] { after_first_paint(app); });
  return FALSE;
}

// A window that does not draw soon (hidden or minimised at once) does not hold start-up back.
gboolean first_paint_overdue(gpointer data) {
  after_first_paint(static_cast<FerrowSocialApp*>(data));
  return G_SOURCE_REMOVE;
}
#endif

void report_first_paint(FerrowSocialApp* app, wxWindow* window) {
#ifdef __WXGTK__
  g_signal_connect_after(window->GetHandle(), "draw", G_CALLBACK(on_first_draw), app);
  g_timeout_add_seconds(2, first_paint_overdue, app);
#else
  window->CallAfter([app] { after_first_paint(app); });
#endif
}
}  // namespace

wxString single_instance_name() {
  return wxString::FromUTF8(std::string(APP_NAME) + "-" + platform::login_name());
}

bool FerrowSocialApp::OnInit() {
  instance_checker_ = std::make_unique<wxSingleInstanceChecker>();
  // A lock that cannot be created (unwritable home) does not stop the program.
  if (instance_checker_->Create(single_instance_name()) && instance_checker_->IsAnotherRunning()) {
    wxMessageBox("FerrowSocial is already running.", APP_NAME, wxOK | wxICON_INFORMATION);
    return false;
  }
  platform::expect_first_paint();
  ui_ = std::make_shared<WxUiServices>();
  set_worker_holder(ui_);
  feedback_ = std::make_unique<OutputFeedback>(speaker);
  try {
    window_ = new MainWindow(*ui_, *feedback_);
  } catch (const std::exception& error) {
    // Without a data folder nothing can be kept: say why and stop.
    set_worker_holder(nullptr);
    ui_->shut_down();
    wxMessageBox(wxString::FromUTF8(error.what()), APP_NAME, wxOK | wxICON_ERROR);
    refusal_exit_code = 1;
    return false;
  }
  window_->Show();
  SetTopWindow(window_);
  // Without a window manager nothing has the focus until a control asks for it.
  window_->areas()->SetFocus();
  report_first_paint(this, window_);
  return true;
}

int FerrowSocialApp::OnExit() {
  window_ = nullptr;
  // A worker may finish at any time from now on: its result is dropped. The services stay
  // (shut down) while a window left to wx's clean-up may still cancel its timers.
  set_worker_holder(nullptr);
  if (ui_) ui_->shut_down();
  instance_checker_.reset();
  return wxApp::OnExit();
}

int run_application(int argc, char** argv) {
  refusal_exit_code = 0;
  const int code = wxEntry(argc, argv);
  // wxEntry answers -1 when OnInit returned false.
  return code == -1 ? refusal_exit_code : code;
}

}  // namespace ferrow::ui
