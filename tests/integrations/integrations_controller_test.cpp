// The link, media and description commands with a scripted host.
#include "integrations/integrations.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

using Log = std::vector<std::string>;

// Calls that show, speak, ask, open or start something add a line to the log, so a test can
// compare both the content and the order of what the user would notice. The answers come from the
// public fields, which a test sets before it runs a command.
struct FakeHost : IntegrationsHost {
  void set_status_text(const std::string& text) override { log.push_back("status " + text); }
  void speak(const std::string& text) override { log.push_back("speak " + text); }
  void show_error(const std::string& text) override { log.push_back("error " + text); }
  std::optional<Json> selected_post() override { return post; }
  std::optional<std::string> selected_result_url() override { return result_url; }
  void open_in_browser(const std::string& url) override { log.push_back("browser " + url); }
  LinkListAnswer choose_link(const LinkListRequest& request) override {
    std::string line =
        "list " + request.title + "/" + request.list_label + "/" + request.action_label;
    for (const auto& [label, url] : request.links) line += " | " + link_entry_text(label, url);
    log.push_back(line);
    // No choice answers as Cancel. An index past the end answers as accepted, but with an empty
    // address and label.
    if (!link_choice || *link_choice >= request.links.size())
      return {link_choice.has_value(), {}, {}};
    // The request holds pairs of label and address, while the answer takes the address first,
    // hence the swapped order.
    const auto& chosen = request.links[*link_choice];
    return {true, chosen.second, chosen.first};
  }
  ImageChoiceAnswer choose_image(const std::vector<Json>& images) override {
    // The chosen image is returned whatever the list holds; only the entry texts are logged.
    std::string line = "images";
    for (const std::string& entry : image_entry_texts(images)) line += " | " + entry;
    log.push_back(line);
    return image_choice;
  }
  void show_text(const std::string& title, const std::string& label,
                 const std::string& text) override {
    log.push_back("text " + title + "/" + label + ": " + text);
  }
  MediaLauncher media_launcher() override {
    // The program folder lies two levels below "a", where install_media_centre puts its file, so
    // the launcher can find the media centre relative to it.
    MediaLauncher launcher{root / "a" / "b" / "bin", root / "data", "python3", "", {}};
    // Replaces the real start, so no process runs. The brackets show where each argument begins
    // and ends, which matters for names with spaces.
    launcher.start = [this](const std::vector<std::string>& argv, const std::filesystem::path&) {
      std::string line = "start";
      for (const std::string& arg : argv) line += " [" + arg + "]";
      log.push_back(line);
    };
    return launcher;
  }
  ImageDescriptionService description_service() override { return service; }
  bool ask_yes_no(const std::string& question) override {
    log.push_back("ask " + question);
    return yes;
  }

  Log log;
  std::optional<Json> post;
  std::optional<std::string> result_url;
  std::optional<std::size_t> link_choice;  // none: Cancel
  ImageChoiceAnswer image_choice;
  std::filesystem::path root;
  ImageDescriptionService service;
  bool yes = false;
};

// The members' order matters: host_ and ui_ are declared before integrations_, which is
// constructed from them and must be destroyed first.
class IntegrationsTest : public ::testing::Test {
 protected:
  IntegrationsTest() {
    host_.root = dir_.path();
    // Off by default, so the results do not depend on whether Tesseract is installed. The test
    // about the offer turns it on.
    integrations_.image_text_available = [] { return false; };
  }
  // An empty file is enough, since starting is only logged. The path is kept because the expected
  // argument lists contain it.
  void install_media_centre() {
    const auto centre = dir_ / "a" / "FerrowMedia Centre" / "ferrow_media_centre";
    std::filesystem::create_directories(centre.parent_path());
    std::ofstream(centre) << "";
    centre_ = centre.string();
  }
  testing::TempDir dir_;
  testing::ManualUiLoop ui_;
  FakeHost host_;
  Integrations integrations_{host_, ui_};
  std::string centre_;
};

// The address and id are fixed, so tests vary only the content and the attachments, of which there
// are none by default.
Json post_with(const std::string& content, Json media = Json::array()) {
  return Json{{"id", "1"},
              {"url", "https://social.example/@a/1"},
              {"content", content},
              {"media_attachments", std::move(media)}};
}

// Goes through no selection, a post without links, Cancel, an opened link and a refused one,
// clearing the log between steps.
TEST_F(IntegrationsTest, OpenLinks) {
  integrations_.on_open_links();
  EXPECT_EQ(host_.log, (Log{"status No post is selected.", "speak No post is selected."}));

  host_.log.clear();
  host_.post = post_with("<p>plain</p>");
  integrations_.on_open_links();
  EXPECT_EQ(host_.log, Log{"error No external links found in this post."});

  host_.log.clear();
  // The second link's text equals its address, so its entry shows the address only once. The
  // javascript link is listed as well and is refused only when chosen.
  host_.post = post_with(
      "<p><a href=\"https://news.example/a\">News</a> <a href=\"https://x.example/\">"
      "https://x.example/</a> <a href=\"javascript:alert(1)\">Bad</a></p>");
  // link_choice is still unset, so this call logs the list and nothing more.
  integrations_.on_open_links();  // Cancel
  host_.link_choice = 0;
  integrations_.on_open_links();
  const std::string list =
      "list Links/Links/&Open | News: https://news.example/a | https://x.example/ | Bad: "
      "javascript:alert(1)";
  EXPECT_EQ(host_.log, (Log{list, list, "browser https://news.example/a", "speak Opened link"}));

  host_.log.clear();
  // Index 2 is the javascript link.
  host_.link_choice = 2;
  // The refusal is an exception the command's edge reports.
  EXPECT_THROW(integrations_.on_open_links(), std::runtime_error);
  // Only the list was logged: the exception came before any browser call or speech.
  EXPECT_EQ(host_.log, (Log{list}));
}

// Covers no selection, a post without an address, a post with one, and a selected search result.
TEST_F(IntegrationsTest, OpenOnWeb) {
  integrations_.on_open_web();
  host_.post = Json{{"id", "1"}};
  integrations_.on_open_web();
  EXPECT_EQ(host_.log,
            (Log{"status No post is selected.", "speak No post is selected.",
                 "status This post has no web address.", "speak This post has no web address."}));
  host_.log.clear();
  host_.post = post_with("");
  integrations_.on_open_web();
  // The post is still selected here, so this shows that a result's address comes before the
  // post's.
  host_.result_url = "https://social.example/tags/cats";
  integrations_.on_open_web();
  EXPECT_EQ(host_.log, (Log{"browser https://social.example/@a/1", "speak Opened on web",
                            "browser https://social.example/tags/cats", "speak Opened on web"}));
}

TEST_F(IntegrationsTest, PlayMedia) {
  // An ordinary web link does not count as media, so the list is never shown.
  host_.post = post_with("<p><a href=\"https://news.example/a\">News</a></p>");
  integrations_.on_play_media();
  EXPECT_EQ(host_.log, Log{"error No playable audio or stream links found in this post."});

  // One item plays at once; without the media centre or a player the error says so.
  host_.log.clear();
  host_.post =
      post_with("", Json::array({Json{{"type", "audio"}, {"url", "https://f.example/s.mp3"}}}));
  {
    // With PATH reduced to the temporary folder, no player installed on the machine can be found
    // and started. The block limits the change to this one call.
    testing::ScopedEnv path("PATH", dir_.path().string());
    integrations_.on_play_media();
  }
  // Stops the test before the log is indexed.
  ASSERT_EQ(host_.log.size(), 1u);
  // rfind from position 0 matches only at the start, so this checks the beginning of the message
  // and leaves its rest open.
  EXPECT_EQ(
      host_.log[0].rfind("error Could not play media. Ferrow Media Centre could not be found.", 0),
      0u);

  // The same post now plays, since the file exists. The attachment has no description, so the last
  // part of its address, s.mp3, becomes the station name.
  install_media_centre();
  host_.log.clear();
  integrations_.on_play_media();
  EXPECT_EQ(host_.log, (Log{"start [python3] [" + centre_ +
                                "] [--play-url] [https://f.example/s.mp3] [--station-name] "
                                "[s.mp3] [--station-category] [FerrowSocial]",
                            "speak Playing media in Ferrow Media Centre"}));

  // Several: the list with its words; Cancel plays nothing, OK plays the chosen item.
  host_.log.clear();
  host_.post =
      post_with("<p><a href=\"https://pod.example/e.ogg\">Episode</a></p>",
                Json::array({Json{{"type", "audio"}, {"url", "https://f.example/s.mp3"}}}));
  // Two items bring up the list, attachments before links. With no choice set it counts as Cancel;
  // index 1 then picks the link, whose text "Episode" becomes the station name.
  integrations_.on_play_media();
  host_.link_choice = 1;
  integrations_.on_play_media();
  const std::string list =
      "list Media/Media/&Play | s.mp3: https://f.example/s.mp3 | Episode: "
      "https://pod.example/e.ogg";
  EXPECT_EQ(host_.log, (Log{list, list,
                            "start [python3] [" + centre_ +
                                "] [--play-url] [https://pod.example/e.ogg] [--station-name] "
                                "[Episode] [--station-category] [FerrowSocial]",
                            "speak Playing media in Ferrow Media Centre"}));
}

TEST_F(IntegrationsTest, DescribeImageChoosesAndChecksTheImage) {
  host_.post = post_with("<p>text</p>");
  integrations_.on_describe_image();
  EXPECT_EQ(host_.log, Log{"error No image attachments found in this post."});

  host_.log.clear();
  // The second image has an empty address and the third only an empty preview address. The third
  // has no description either, so it is listed by its position counted from one, as "Image 3".
  host_.post = post_with(
      "",
      Json::array({Json{{"type", "image"}, {"description", "A cat"}, {"url", "https://f/1.png"}},
                   Json{{"type", "image"}, {"description", "A dog"}, {"url", ""}},
                   Json{{"type", "image"}, {"preview_url", ""}}}));
  integrations_.on_describe_image();  // Cancel
  // The second field is an index from zero, so 2 means the third image. The call before this one
  // used the default answer, which is Cancel.
  host_.image_choice = {true, 2};
  integrations_.on_describe_image();
  const std::string images = "images | A cat | A dog | Image 3";
  EXPECT_EQ(host_.log, (Log{images, images, "error This image does not have a usable URL."}));
}

// Follows one description from the command through the worker and back to the UI loop, then
// repeats it with a key that cannot be decoded.
TEST_F(IntegrationsTest, DescribeImageRunsOnAWorker) {
  testing::TestServer server;
  server.on("POST", "/v1/responses",
            testing::ScriptedResponse{200, R"({"output_text": "A cat."})"});
  host_.service.api_url = server.url();
  host_.service.key_file = openai_access_ini(dir_.path());
  std::filesystem::create_directories(host_.service.key_file.parent_path());
  std::ofstream(host_.service.key_file) << "[APIKey]\nAPIKey=sk-1\n";

  testing::WorkerQueue workers;
  // A single image is described without asking which one, and its preview address is used because
  // it has no url.
  host_.post =
      post_with("", Json::array({Json{{"type", "image"}, {"preview_url", "https://f/p.png"}}}));
  integrations_.on_describe_image();
  EXPECT_EQ(host_.log, (Log{"status Describing image.", "speak Describing image"}));
  EXPECT_EQ(server.count("POST", "/v1/responses"), 0u);  // nothing waited for on this thread
  // The order is fixed: the worker job sends the request, and only then does the UI loop have a
  // result to show. Before both steps the log holds just the two progress lines.
  workers.run_all();
  ui_.run_pending();
  // The content's first part is the question, so the image is at index 1.
  EXPECT_EQ(text_field(Json::parse(server.last().body)["input"][0]["content"][1], "image_url"),
            "https://f/p.png");
  EXPECT_EQ(host_.log, (Log{"status Describing image.", "speak Describing image",
                            "speak Image description ready",
                            "text Image Description/Image description: A cat."}));

  host_.log.clear();
  // The same host and service are used again with only the file changed, so the new key must be
  // read when the command runs.
  std::ofstream(host_.service.key_file, std::ios::trunc) << "[APIKey]\nAPIKey=QZ%%%\n";
  integrations_.on_describe_image();
  workers.run_all();
  ui_.run_pending();
  EXPECT_EQ(host_.log.back(),
            "error Could not describe image. OpenAI API key could not be decoded.");
}

// Without a key the error is reported, then the text in the image is offered.
TEST_F(IntegrationsTest, WithoutAKeyTheTextInTheImageIsOffered) {
  testing::TestServer server;
  server.on("GET", "/p.png", testing::ScriptedResponse{200, "not really a png", "image/png"});
  // This file is never created, so the job fails before it needs the description server.
  host_.service.key_file = dir_ / "missing.ini";
  integrations_.image_text_available = [] { return true; };
  testing::WorkerQueue workers;
  host_.post =
      post_with("", Json::array({Json{{"type", "image"}, {"url", server.url() + "/p.png"}}}));
  integrations_.on_describe_image();
  workers.run_all();
  ui_.run_pending();
  EXPECT_EQ(host_.log, (Log{"status Describing image.", "speak Describing image",
                            "error Could not describe image. OpenAI API key file is missing.",
                            "ask Read the text visible in the image instead?"}));
  // host_.yes is false, so the offer is declined and no second job may be queued.
  EXPECT_EQ(workers.size(), 0u);

  host_.log.clear();
  host_.yes = true;
  // The second round needs two passes: the first ends with the accepted question, which queues the
  // job that fetches and reads the image.
  integrations_.on_describe_image();
  workers.run_all();
  ui_.run_pending();
  workers.run_all();  // the download and the reading
  ui_.run_pending();
  // The first four lines repeat those of the declined round, so index 4 is the first line after
  // the user's yes and index 6 is the final error.
  ASSERT_EQ(host_.log.size(), 7u);
  EXPECT_EQ(host_.log[4], "status Reading text in image.");
  // One download in total also shows that the declined round fetched nothing.
  EXPECT_EQ(server.count("GET", "/p.png"), 1u);
  // The served bytes are no real image, so reading them fails. Only the start of the message is
  // compared, and the full text is printed on a mismatch.
  EXPECT_EQ(host_.log[6].rfind("error Could not read text in image. ", 0), 0u) << host_.log[6];

  // Another failure (an HTTP error answer) offers nothing.
  host_.log.clear();
  // A key is now present and the server answers 500, so the failure is of a different kind from a
  // missing key.
  server.on("POST", "/v1/responses", testing::ScriptedResponse{500, "{}"});
  host_.service.api_url = server.url();
  host_.service.key_file = openai_access_ini(dir_.path());
  std::filesystem::create_directories(host_.service.key_file.parent_path());
  std::ofstream(host_.service.key_file) << "[APIKey]\nAPIKey=sk-1\n";
  integrations_.on_describe_image();
  workers.run_all();
  ui_.run_pending();
  // host_.yes is still true, so an offer would have added lines after this error. The error being
  // last shows that none was made.
  EXPECT_EQ(host_.log.back(),
            "error Could not describe image. HTTP Error 500: Internal Server Error");
}

}  // namespace
}  // namespace ferrow
