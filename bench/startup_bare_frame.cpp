// The yardstick of the start-up benchmark: a wx program that shows one empty frame, built and
// measured as FerrowSocial is.

#include <wx/app.h>
#include <wx/frame.h>

class BareFrameApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame");
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(BareFrameApp);
