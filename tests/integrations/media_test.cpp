/*
 * Checks how media addresses are recognised, labelled, gathered from a post and handed to a
 * program that plays them. The rule tests only pass URLs and JSON in and compare results, while
 * the launch tests build folders in a temporary directory and start real processes. For those,
 * write_script puts a shell script where the media centre or a player is looked for, the launch
 * runs it, and wait_for_lines reads back the folder and arguments it recorded. PATH is narrowed
 * for the player test, so programs installed on the machine play no part.
 */
#include "integrations/media.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

namespace fs = std::filesystem;

TEST(MediaRules, AudioAndStreamAddresses) {
  struct Case {
    const char* url;
    bool audio;
    // In these cases an audio address also counts as a possible stream, so a row with audio true
    // has stream true as well.
    bool stream;
  };
  const std::vector<Case> cases = {
      {"https://cdn.example/show/episode.mp3", true, true},
      {"https://cdn.example/show/EPISODE.MP3?download=1#t=10", true, true},
      {"HTTP://cdn.example/a/b.Opus", true, true},
      {"https://cdn.example/a%2Fb/my%20song%2Eflac", true, true},  // percent-decoded name
      {"https://cdn.example/music/.ogg", false, false},       // a name that begins with its dot
      {"https://cdn.example/page?file=x.mp3", false, false},  // the query plays no part
      {"https://cdn.example/x.mp3/", false, false},           // the last segment is empty
      {"https://cdn.example/index.html", false, false},
      {"ftp://cdn.example/a.mp3", false, false},
      {"file:///home/me/a.mp3", false, false},
      {"not a url", false, false},
      {"http://radio.example:8000/stream", false, true},  // port and path
      {"http://203.0.113.5:8000/", false, false},         // port, empty path, no word
      {"http://203.0.113.5:8000/main", false, true},
      {"https://news.example/live", false, true},  // a word in the path
      {"https://mastodon.live/@dj", false, true},  // a word in the host
      {"https://news.example/LISTEN/now", false, true},
      {"http://news.example:port/x", false, false},  // a bad port counts as none
      {"http://radio.example:99999/", false, true},  // out of range: none, the word counts
      {"https://news.example/article", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_likely_audio_url(c.url), c.audio) << c.url;
    EXPECT_EQ(is_possible_stream_url(c.url), c.stream) << c.url;
  }
}

// The label is the trimmed description, else the decoded last path segment of url, remote_url or
// preview_url, else a numbered text. A blank description or address counts as missing, and
// "folder/" ends in an empty segment, so that case falls through to the number.
TEST(MediaRules, AttachmentLabels) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json{{"description", "  Morning show  "}, {"url", "https://a.example/x.mp3"}},
       "Morning show"},
      {Json{{"description", " "}, {"url", "https://a.example/files/My%20Song.mp3?x=1"}},
       "My Song.mp3"},
      {Json{{"url", ""}, {"remote_url", " https://b.example/r/remote.ogg "}}, "remote.ogg"},
      {Json{{"preview_url", "https://b.example/p/prev.wav"}}, "prev.wav"},
      {Json{{"url", "https://b.example/folder/"}}, "Audio attachment 3"},
      {Json::object(), "Audio attachment 3"},
  };
  // The 3 passed here is the number that shows up in "Audio attachment 3".
  for (const auto& [attachment, label] : cases)
    EXPECT_EQ(media_attachment_label(attachment, 3), label) << attachment.dump();
}

Json post_with(const std::string& content, Json media = Json::array()) {
  return Json{{"id", "1"},
              {"url", "https://social.example/@a/1"},
              {"content", content},
              {"media_attachments", std::move(media)}};
}

TEST(MediaRules, PlayableMediaOrderAndDuplicates) {
  // Only the first and last attachments can be played: the second is an image and the third has no
  // address, so its description alone does not list it.
  const Json audio = Json::array({Json{{"type", "audio"}, {"url", "https://files.example/one.mp3"}},
                                  Json{{"type", "image"}, {"url", "https://files.example/pic.png"}},
                                  Json{{"type", "audio"}, {"description", "No address"}},
                                  Json{{"type", "audio"},
                                       {"description", "Second"},
                                       {"url", "https://files.example/two.ogg"}}});
  // The first link is only a possible stream and is dropped because the post has audio. The second
  // repeats an attachment's address, so only the third adds an entry.
  const Json post = post_with(
      "<p><a href=\"https://radio.example/live\">Radio</a> "
      "<a href=\"https://files.example/one.mp3\">Again</a> "
      "<a href=\"https://pod.example/EP.MP3?x=1\">Episode</a></p>",
      audio);
  // Attachments come before links from the text. The duplicate keeps the attachment's label
  // "one.mp3", not the later link text "Again".
  const LinkList expected = {{"one.mp3", "https://files.example/one.mp3"},
                             {"Second", "https://files.example/two.ogg"},
                             {"Episode", "https://pod.example/EP.MP3?x=1"}};
  EXPECT_EQ(extract_playable_media(post), expected);

  // Streams only without audio; a mention on a "live" server counts.
  const Json streams = post_with(
      "<p><a href=\"https://mastodon.live/@dj\">@dj</a> "
      "<a href=\"http://203.0.113.5:8000/main\">Tune in</a> "
      "<a href=\"https://news.example/article\">News</a></p>");
  const LinkList stream_list = {{"@dj", "https://mastodon.live/@dj"},
                                {"Tune in", "http://203.0.113.5:8000/main"}};
  EXPECT_EQ(extract_playable_media(streams), stream_list);
  EXPECT_TRUE(extract_playable_media(post_with("<p>nothing</p>")).empty());
}

TEST(MediaCentre, LocationsAndCommandLine) {
  testing::TempDir root;
  const fs::path program = root / "Apps" / "FerrowSocial" / "bin";
  fs::create_directories(program);
  const fs::path data = root / "data";
  EXPECT_FALSE(find_media_centre_script(program, data));

  // The places are named by precedence. With the program in Apps/FerrowSocial/bin, the first lies
  // two levels up in Apps, the second three levels up in the root, and the third under the data
  // folder.
  const fs::path third = data / "FerrowApps" / "FerrowMediaCentre" / "ferrow_media_centre";
  const fs::path second = root / "Ferrow Media Centre" / "ferrow_media_centre";
  const fs::path first = root / "Apps" / "FerrowMedia Centre" / "ferrow_media_centre";
  // Created from lowest to highest precedence, with the earlier ones left in place, so each lookup
  // must prefer the new script over those already found.
  for (const fs::path& place : {third, second, first}) {
    fs::create_directories(place.parent_path());
    // An empty file without execute permission is enough to be found. The temporary stream closes
    // at the end of this statement, before the lookup.
    std::ofstream(place) << "";
    EXPECT_EQ(find_media_centre_script(program, data), place);
  }

  // A script is run through the interpreter, and the address stays one element despite its spaces
  // and semicolon. The empty label passed below becomes "FerrowSocial media".
  const std::vector<std::string> script = {"python3",
                                           first.string(),
                                           "--play-url",
                                           "https://r.example/a b?x=1;rm -rf ~",
                                           "--station-name",
                                           "FerrowSocial media",
                                           "--station-category",
                                           "FerrowSocial"};
  EXPECT_EQ(media_centre_command(first, "python3", "https://r.example/a b?x=1;rm -rf ~", ""),
            script);
  // An .exe name, matched in any letter case, is started directly, so "python3" does not appear in
  // the command.
  EXPECT_EQ(
      media_centre_command("C:/M/FerrowMediaCentre.EXE", "python3", "u", "Label"),
      (std::vector<std::string>{"C:/M/FerrowMediaCentre.EXE", "--play-url", "u", "--station-name",
                                "Label", "--station-category", "FerrowSocial"}));
}

// Writes an executable script that records its working folder, its own path and each argument, one
// per line. It fills a .tmp file and then renames it, so a reader that waits for the final name
// never sees half the lines. mv is given by full path because a test may narrow PATH to a folder
// that lacks it.
void write_script(const fs::path& path, const fs::path& out) {
  std::ofstream script(path);
  script << "#!/bin/sh\npwd > '" << out.string() << ".tmp'\nprintf '%s\\n' \"$0\" \"$@\" >> '"
         << out.string() << ".tmp'\n/bin/mv '" << out.string() << ".tmp' '" << out.string()
         << "'\n";
  // Closing first flushes the text and drops the write handle; Linux refuses to execute a file
  // that is still open for writing.
  script.close();
  ::chmod(path.c_str(), 0755);
}

// The launched process runs on its own, so this polls for up to 200 times 20 ms, about 4 seconds.
// If the file never appears, the stream fails to open and the result is empty, which the caller's
// comparison then reports.
std::vector<std::string> wait_for_lines(const fs::path& out) {
  for (int i = 0; i < 200 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The real spawn: a stand-in media centre run by /bin/sh records its folder and arguments.
TEST(MediaCentre, StartedWithEachArgumentSeparateInItsFolder) {
  testing::TempDir root;
  const fs::path program = root / "a" / "b" / "bin";
  fs::create_directories(program);
  const fs::path centre = root / "a" / "FerrowMedia Centre" / "ferrow_media_centre";
  fs::create_directories(centre.parent_path());
  const fs::path out = root / "args.txt";
  write_script(centre, out);
  // /bin/sh takes the place of the Python interpreter, so the shell script can act as the media
  // centre.
  MediaLauncher launcher{program, root / "data", "/bin/sh", "", {}};
  // The & and $(id) would be split or expanded if a shell parsed the command line; the recorded
  // argument must equal this text exactly.
  const std::string url = "http://radio.example:8000/live?a=1&b=$(id)";
  const LaunchResult result = launch_media_centre_url(launcher, url, "");
  EXPECT_TRUE(result.media_centre);
  EXPECT_EQ(wait_for_lines(out),
            (std::vector<std::string>{centre.parent_path().string(), centre.string(), "--play-url",
                                      url, "--station-name", "FerrowSocial media",
                                      "--station-category", "FerrowSocial"}));
}

TEST(MediaCentre, WithoutItTheUsersPlayerGetsTheAddressAlone) {
  testing::TempDir root;
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  // None of these folders exist, so the search for the media centre fails and the launcher turns
  // to a player.
  MediaLauncher launcher{root / "x" / "y" / "z", root / "data", "python3", "", {}};
  {
    // bin is still empty, so no player can be found whatever the machine has installed. The old
    // PATH returns at the end of this block.
    testing::ScopedEnv path("PATH", bin.string());
    try {
      launch_media_centre_url(launcher, "https://r.example/a.mp3", "A");
      FAIL() << "no player";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(),
                   "Ferrow Media Centre could not be found. Install mpv, vlc or ffplay to play "
                   "media.");
    }
  }
  const fs::path out = root / "args.txt";
  write_script(bin / "vlc", out);
  // ffplay records to a file of its own, so starting it later cannot overwrite the lines expected
  // from vlc.
  write_script(bin / "ffplay", root / "ffplay.txt");
  testing::ScopedEnv path("PATH", bin.string());
  const std::string url = "https://r.example/a%20b.mp3?x=1&y=$(id)";
  const LaunchResult result = launch_media_centre_url(launcher, url, "A");
  EXPECT_FALSE(result.media_centre);
  // mpv is absent and both others are present, so vlc must come before ffplay in the default
  // order.
  EXPECT_EQ(result.player, "vlc");
  const auto lines = wait_for_lines(out);
  // Folder, script path and address: exactly three lines means the player got no other argument.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], (bin / "vlc").string());
  EXPECT_EQ(lines[2], url);

  // A player named in the settings wins; one that is missing is named.
  launcher.fallback_player = "ffplay";
  EXPECT_EQ(launch_media_centre_url(launcher, url, "A").player, "ffplay");
  launcher.fallback_player = "mplayer";
  // vlc is still on the PATH, but a missing player named in the settings is an error and is not
  // replaced by another.
  EXPECT_THROW(launch_media_centre_url(launcher, url, "A"), std::runtime_error);
  launcher.fallback_player.clear();
  // With the setting cleared, vlc would be found again, so the refusal comes from the address
  // itself. A player would read a leading dash as an option.
  EXPECT_THROW(launch_media_centre_url(launcher, "-playlist=/etc/passwd", "A"), std::runtime_error);
}

}  // namespace
}  // namespace ferrow
