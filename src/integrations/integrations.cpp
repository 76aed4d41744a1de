/*
 * Carries out the commands that open a post's addresses, play its media and describe its images.
 * Each command asks the host for the selected post, lets the user choose where there are several
 * candidates, and reports through the host's speech and dialogs. Image work runs on workers, which
 * post their result back through UiServices; the host is touched only on the GUI thread. When a
 * description fails for want of a key or a network, the user may have the image's visible text
 * read instead.
 */
#include "integrations/integrations.hpp"

#include <exception>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "base/workers.hpp"
#include "integrations/image_text.hpp"
#include "net/http.hpp"
#include "platform/browser.hpp"

namespace ferrow {

std::string link_entry_text(const std::string& label, const std::string& url) {
  return label == url ? url : label + ": " + url;
}

std::vector<std::string> image_entry_texts(const std::vector<Json>& images) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::string description = trim(text_field(images[i], "description"));
    // The number is the position among all the images, not among the undescribed ones: a described
    // image followed by one without text gives its description, then "Image 2".
    texts.push_back(description.empty() ? "Image " + std::to_string(i + 1) : description);
  }
  return texts;
}

// The qualified name is needed because the member of the same name hides the free function here.
// Host and services are held by reference and must outlive this object.
Integrations::Integrations(IntegrationsHost& host, UiServices& ui)
    : image_text_available(ferrow::image_text_available), host_(host), ui_(ui) {}

namespace {

// Only web addresses go to the browser: anything else could start another program.
void require_web_address(const std::string& url) {
  if (!platform::is_browser_address(url))
    throw std::runtime_error("Only web addresses that begin with http or https can be opened.");
}

}  // namespace

void Integrations::on_open_web() {
  // A selected user or hashtag result comes before the post. If it has an address, even an empty
  // one, the post is not asked for.
  std::optional<std::string> url = host_.selected_result_url();
  if (!url) {
    const std::optional<Json> post = host_.selected_post();
    if (!post) return answer(host_, NO_POST_SELECTED_MESSAGE);
    url = trim(text_field(*post, "url"));
  }
  if (url->empty()) return answer(host_, NO_POST_ADDRESS_MESSAGE);
  // Throws for other schemes, and nothing here catches it, so the caller of the command has to
  // report it.
  require_web_address(*url);
  host_.open_in_browser(*url);
  host_.speak("Opened on web");
}

void Integrations::on_open_links() {
  const std::optional<Json> post = host_.selected_post();
  if (!post) return answer(host_, NO_POST_SELECTED_MESSAGE);
  LinkListRequest request;
  request.links = extract_external_links(*post);
  if (request.links.empty()) return host_.show_error("No external links found in this post.");
  // From here on this local hides the answer() function used above.
  const LinkListAnswer answer = host_.choose_link(request);
  if (!answer.accepted || !answer.url) return;
  require_web_address(*answer.url);
  host_.open_in_browser(*answer.url);
  host_.speak("Opened link");
}

void Integrations::on_play_media() {
  const std::optional<Json> post = host_.selected_post();
  if (!post) return answer(host_, NO_POST_SELECTED_MESSAGE);
  LinkListRequest request{"Media", "Media", "&Play", extract_playable_media(*post)};
  if (request.links.empty())
    return host_.show_error("No playable audio or stream links found in this post.");
  // A single candidate is played without a dialog. The pairs are (label, address), hence `second`
  // goes first.
  if (request.links.size() == 1) return play(request.links[0].second, request.links[0].first);
  const LinkListAnswer answer = host_.choose_link(request);
  if (!answer.accepted || !answer.url) return;
  play(*answer.url, answer.label);
}

void Integrations::play(const std::string& url, const std::string& label) {
  LaunchResult result;
  try {
    result = launch_media_centre_url(host_.media_launcher(), url, label);
  } catch (const std::exception& error) {
    // A failed launch becomes an error box here and does not reach the command's caller.
    return host_.show_error(std::string("Could not play media. ") + error.what());
  }
  host_.speak(result.media_centre ? "Playing media in Ferrow Media Centre"
                                  : "Playing media in " + result.player);
}

void Integrations::on_describe_image() {
  const std::optional<Json> post = host_.selected_post();
  if (!post) return answer(host_, NO_POST_SELECTED_MESSAGE);
  const std::vector<Json> images = status_image_attachments(*post);
  if (images.empty()) return host_.show_error("No image attachments found in this post.");
  std::size_t chosen = 0;
  if (images.size() > 1) {
    const ImageChoiceAnswer answer = host_.choose_image(images);
    if (!answer.accepted) return;
    // An accepted choice without an index, or with one past the end, falls back to the first
    // image.
    if (answer.index && *answer.index < images.size()) chosen = *answer.index;
  }
  std::string url = trim(text_field(images[chosen], "url"));
  // The preview stands in only when the full image has no address.
  if (url.empty()) url = trim(text_field(images[chosen], "preview_url"));
  if (url.empty()) return host_.show_error("This image does not have a usable URL.");
  host_.set_status_text("Describing image.");
  host_.speak("Describing image");
  describe_image_worker(url);
}

void Integrations::describe_image_worker(const std::string& image_url) {
  // The service settings are read here, on the GUI thread; the worker owns its copy.
  ImageDescriptionService service = host_.description_service();
  // A weak pointer lets the posted function notice that this object is gone without keeping it
  // alive.
  std::weak_ptr<bool> alive = alive_;
  // `ui` refers to the services object itself, so the worker can post without touching `this`;
  // `this` is used only after the check on the GUI thread. The services must outlive the worker.
  start_worker([this, alive, service = std::move(service), image_url, &ui = ui_] {
    std::string description;
    std::string error;
    // Without a key, or without a way to the service, the text in the image can still help.
    bool offer_text = false;
    try {
      description = describe_image_with_openai(service, image_url);
    } catch (const NetworkError& failure) {
      error = failure.what();
      offer_text = true;
    } catch (const std::exception& failure) {
      error = failure.what();
      // Matches the prefix that key_error puts on its messages. An empty answer from the service,
      // for instance, does not lead to the offer.
      offer_text = error.rfind("OpenAI API key ", 0) == 0;
    } catch (...) {
      error = "Unknown error.";
    }
    ui.post([this, alive, image_url, offer_text, description = std::move(description),
             error = std::move(error)] {
      if (alive.expired()) return;
      // An empty error means success; describe_image_with_openai throws rather than return an
      // empty description.
      if (error.empty()) return show_image_description(description);
      host_.show_error("Could not describe image. " + error);
      if (offer_text) offer_image_text(image_url);
    });
  });
}

void Integrations::show_image_description(const std::string& description) {
  host_.speak("Image description ready");
  host_.show_text("Image Description", "Image description", description);
}

void Integrations::offer_image_text(const std::string& image_url) {
  // The function object may be empty, and calling it then would throw. The question is asked only
  // if the program is there to act on a Yes.
  if (!image_text_available || !image_text_available()) return;
  if (!host_.ask_yes_no("Read the text visible in the image instead?")) return;
  host_.set_status_text("Reading text in image.");
  host_.speak("Reading text in image");
  read_image_text_worker(image_url);
}

void Integrations::read_image_text_worker(const std::string& image_url) {
  std::weak_ptr<bool> alive = alive_;
  start_worker([this, alive, image_url, &ui = ui_] {
    std::string text;
    std::string error;
    try {
      // Both steps throw on failure, so a refused download and an image without text end in the
      // same error box, each with its own reason.
      text = recognise_image_text(download_image(image_url));
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    ui.post([this, alive, text = std::move(text), error = std::move(error)] {
      // Tested on the GUI thread just before the host is used, since this object may have gone
      // during the download or the recognition.
      if (alive.expired()) return;
      if (!error.empty()) return host_.show_error("Could not read text in image. " + error);
      host_.speak("Image text ready");
      host_.show_text(IMAGE_TEXT_TITLE, IMAGE_TEXT_LABEL, image_text_view(text));
    });
  });
}

}  // namespace ferrow
