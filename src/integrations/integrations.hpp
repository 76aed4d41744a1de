#pragma once
// The commands that hand a post to something outside the program: links to the browser, audio
// to a player, images to the description service. Runs on the GUI thread; only the description
// request runs on a worker.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "integrations/image_description.hpp"
#include "integrations/media.hpp"
#include "render/post_text.hpp"

namespace ferrow {

// The list dialog that picks one (label, address) pair.
struct LinkListRequest {
  std::string title = "Links";
  std::string list_label = "Links";
  std::string action_label = "&Open";
  LinkList links;
};
struct LinkListAnswer {
  bool accepted = false;
  std::optional<std::string> url;  // the chosen address; none when nothing was chosen
  std::string label;
};

struct ImageChoiceAnswer {
  bool accepted = false;
  std::optional<std::size_t> index;  // into the attachments given
};

// The entry text of a pair: "label: address", or the address alone when they are the same.
std::string link_entry_text(const std::string& label, const std::string& url);
// Each image by its description, else "Image {n}".
std::vector<std::string> image_entry_texts(const std::vector<Json>& images);

class IntegrationsHost {
 public:
  virtual ~IntegrationsHost() = default;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  // The selected row's post, a boost resolved to the boosted post; none without rows.
  virtual std::optional<Json> selected_post() = 0;
  // The web address of a selected user or hashtag result.
  virtual std::optional<std::string> selected_result_url() = 0;
  virtual void open_in_browser(const std::string& url) = 0;
  virtual LinkListAnswer choose_link(const LinkListRequest& request) = 0;
  virtual ImageChoiceAnswer choose_image(const std::vector<Json>& images) = 0;
  virtual void show_text(const std::string& title, const std::string& label,
                         const std::string& text) = 0;
  // A Yes/No question; true only for Yes.
  virtual bool ask_yes_no(const std::string& question) = 0;
  // Read when a command runs, so option changes count at once.
  virtual MediaLauncher media_launcher() = 0;
  virtual ImageDescriptionService description_service() = 0;
};

class Integrations {
 public:
  Integrations(IntegrationsHost& host, UiServices& ui);

  void on_open_web();
  void on_open_links();
  void on_play_media();
  void on_describe_image();
  // Runs on a worker; hands the description or the error to the GUI thread.
  void describe_image_worker(const std::string& image_url);
  void show_image_description(const std::string& description);
  // Downloads the image and reads the text in it, on a worker.
  void read_image_text_worker(const std::string& image_url);

  // Whether the text recognition program is installed (tests replace it).
  std::function<bool()> image_text_available;

 private:
  void play(const std::string& url, const std::string& label);
  void offer_image_text(const std::string& image_url);

  IntegrationsHost& host_;
  UiServices& ui_;
  // Results of workers that come back after this object is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
