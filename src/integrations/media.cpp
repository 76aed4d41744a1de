/*
 * Picks the playable addresses out of a post and hands one to an outside player. The address tests
 * share web_address(), which admits only http and https with a host, and extract_playable_media()
 * runs them from strict to loose to build a list of labelled addresses. Launching looks for the
 * media centre on disk first and, except on Windows, falls back to a player found on PATH. No
 * state is kept between calls: folders, script runtime and starter arrive in the MediaLauncher.
 */
#include "integrations/media.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>

#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "platform/spawn.hpp"

namespace ferrow {

namespace {

std::string percent_decode(const std::string& text) {
  int length = 0;
  // The length is returned separately because %00 decodes to a zero byte, which would cut short a
  // string built from the pointer alone.
  char* decoded = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
  if (!decoded) return text;
  std::string out(decoded, static_cast<std::size_t>(length));
  curl_free(decoded);
  return out;
}

// The address without the port of its network location, for a port curl refuses.
std::string without_port(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::size_t start = scheme_end + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  const std::string_view netloc = url.substr(start, end - start);
  const std::size_t at = netloc.rfind('@');
  const std::size_t host_start = at == std::string_view::npos ? 0 : at + 1;
  const std::size_t colon = netloc.rfind(':');
  const std::size_t bracket = netloc.rfind(']');
  // A colon before the host belongs to the user information, and one inside brackets to an IPv6
  // address. In user:pw@host:99999 the "@" is at 7 and the last colon at 12, so only ":99999" is
  // cut; [::1] has no port to cut and gives an empty result.
  if (colon == std::string_view::npos || colon < host_start ||
      (bracket != std::string_view::npos && colon < bracket))
    return {};
  return std::string(url.substr(0, start + colon)) + std::string(url.substr(end));
}

// A web address with a host; a port that is not a valid number reads as none.
std::optional<UrlParts> web_address(std::string_view url) {
  std::optional<UrlParts> parts = parse_url(url);
  if (!parts) {
    const std::string stripped = without_port(url);
    if (stripped.empty()) return std::nullopt;
    parts = parse_url(stripped);
    // With the port empty, is_possible_stream_url() does not count an invalid port as a sign of a
    // stream.
    if (parts) parts->port.clear();
  }
  if (!parts || parts->host.empty()) return std::nullopt;
  const std::string scheme = utf8::ascii_lower(parts->scheme);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return parts;
}

std::string last_segment(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A path that ends in a slash gives an empty name, which callers must expect.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string attachment_address(const Json& attachment) {
  for (const char* key : {"url", "remote_url", "preview_url"}) {
    std::string value = trim(text_field(attachment, key));
    if (!value.empty()) return value;
  }
  return {};
}

std::string strip_slashes(const std::string& path) {
  const std::size_t first = path.find_first_not_of('/');
  if (first == std::string::npos) return {};
  // For "/live/" first is 1 and the last non-slash is 4, so four characters are kept. The second
  // search cannot fail once the first has succeeded.
  return path.substr(first, path.find_last_not_of('/') - first + 1);
}

}  // namespace

bool is_likely_audio_url(std::string_view url) {
  const std::optional<UrlParts> parts = web_address(url);
  if (!parts) return false;
  // Decoding comes before splitting, so an encoded slash also separates segments: "a%2Fsong%2Emp3"
  // gives "song.mp3".
  const std::string name = last_segment(percent_decode(parts->path));
  const std::size_t dot = name.rfind('.');
  // A name that is nothing but an extension, such as ".mp3", does not count as an audio file.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = utf8::ascii_lower(name.substr(dot));
  return std::find(AUDIO_URL_EXTENSIONS.begin(), AUDIO_URL_EXTENSIONS.end(), extension) !=
         AUDIO_URL_EXTENSIONS.end();
}

bool is_possible_stream_url(std::string_view url) {
  const std::optional<UrlParts> parts = web_address(url);
  if (!parts) return false;
  if (is_likely_audio_url(url)) return true;
  // A port alone is not enough: host:8000/radio1 passes here, while host:8000/ still has to match
  // one of the words below.
  if (!parts->port.empty() && !strip_slashes(parts->path).empty()) return true;
  const std::string text = utf8::ascii_lower(parts->host + "/" + parts->path);
  return std::any_of(STREAM_WORDS.begin(), STREAM_WORDS.end(),
                     [&](std::string_view word) { return contains(text, word); });
}

std::string media_attachment_label(const Json& attachment, int number) {
  std::string description = trim(text_field(attachment, "description"));
  if (!description.empty()) return description;
  const std::string address = attachment_address(attachment);
  if (!address.empty()) {
    const std::optional<UrlParts> parts = parse_url(address);
    // An address that does not parse is used whole, so its last segment can still serve as a name.
    const std::string path = parts ? parts->path : address;
    std::string name = last_segment(percent_decode(path));
    if (!name.empty()) return name;
  }
  return "Audio attachment " + std::to_string(number);
}

LinkList extract_playable_media(const Json& post) {
  LinkList found;
  int number = 0;
  for (const Json& attachment : status_audio_attachments(post)) {
    // Counted before the address is checked, so an attachment without one still takes its number
    // and the next keeps its true place.
    ++number;
    std::string address = attachment_address(attachment);
    if (!address.empty()) found.emplace_back(media_attachment_label(attachment, number), address);
  }
  const LinkList links = extract_external_links(post);
  for (const auto& link : links)
    if (is_likely_audio_url(link.second)) found.push_back(link);
  // The loose test would let ordinary pages in beside real audio, so it runs only when the
  // stricter sources gave nothing.
  if (found.empty())
    for (const auto& link : links)
      if (is_possible_stream_url(link.second)) found.push_back(link);
  LinkList unique;
  for (auto& item : found) {
    // Addresses are compared exactly and the first one wins, so an attachment's label is kept over
    // that of a link to the same address.
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const auto& kept) { return kept.second == item.second; });
    if (!seen) unique.push_back(std::move(item));
  }
  return unique;
}

std::vector<std::filesystem::path> media_centre_locations(
    const std::filesystem::path& program_folder, const std::filesystem::path& data_root) {
  // From /opt/suite/apps/social this is /opt/suite, and the second place below starts from /opt. A
  // trailing slash on the program folder would use up one of the steps.
  const std::filesystem::path two_up = program_folder.parent_path().parent_path();
  std::vector<std::filesystem::path> places = {
      two_up / "FerrowMedia Centre" / "ferrow_media_centre",
      two_up.parent_path() / "Ferrow Media Centre" / "ferrow_media_centre",
  };
#ifdef _WIN32
  (void)data_root;
  places.emplace_back(
      R"(C:\Program Files\FerrowData\FerrowApps\FerrowMediaCentre\FerrowMediaCentre.exe)");
#else
  // The companion suite's folder, as its other folders live under the data root here.
  places.push_back(data_root / "FerrowApps" / "FerrowMediaCentre" / "ferrow_media_centre");
#endif
  return places;
}

std::optional<std::filesystem::path> find_media_centre_script(
    const std::filesystem::path& program_folder, const std::filesystem::path& data_root) {
  for (const std::filesystem::path& place : media_centre_locations(program_folder, data_root)) {
    std::error_code error;
    // The overload with an error code makes a place that cannot be examined count as absent
    // instead of throwing, so the search goes on.
    if (std::filesystem::exists(place, error)) return place;
  }
  return std::nullopt;
}

std::vector<std::string> media_centre_arguments(const std::string& url, const std::string& label) {
  return {"--play-url",         url,
          "--station-name",     label.empty() ? std::string(DEFAULT_STATION_NAME) : label,
          "--station-category", std::string(STATION_CATEGORY)};
}

std::vector<std::string> media_centre_command(const std::filesystem::path& found,
                                              const std::string& script_runtime,
                                              const std::string& url, const std::string& label) {
  std::vector<std::string> argv;
  // Lowercased so that ".EXE" also runs directly; a path without an extension takes the script
  // branch.
  if (utf8::ascii_lower(found.extension().string()) == ".exe") {
    argv.push_back(found.string());
  } else {
    argv.push_back(script_runtime);
    argv.push_back(found.string());
  }
  for (std::string& arg : media_centre_arguments(url, label)) argv.push_back(std::move(arg));
  return argv;
}

LaunchResult launch_media_centre_url(const MediaLauncher& launcher, const std::string& url,
                                     const std::string& label) {
  const ProcessStarter start = launcher.start ? launcher.start : platform::spawn_detached;
  if (const auto found = find_media_centre_script(launcher.program_folder, launcher.data_root)) {
    start(media_centre_command(*found, launcher.script_runtime, url, label), found->parent_path());
    // The defaults of LaunchResult already say that the media centre was started.
    return {};
  }
#ifdef _WIN32
  throw std::runtime_error("Ferrow Media Centre could not be found.");
#else
  std::optional<std::filesystem::path> player;
  if (!launcher.fallback_player.empty()) {
    // A player the user named but which is not on PATH is an error; the built-in list is not tried
    // in its place.
    player = platform::find_on_path(launcher.fallback_player);
    if (!player)
      throw std::runtime_error("Ferrow Media Centre could not be found, and the player " +
                               launcher.fallback_player + " is not installed.");
  }
  for (std::string_view name : FALLBACK_PLAYERS) {
    // A configured player that was found ends the loop before the list is consulted.
    if (player) break;
    player = platform::find_on_path(std::string(name));
  }
  if (!player)
    throw std::runtime_error(
        "Ferrow Media Centre could not be found. Install mpv, vlc or ffplay to play media.");
  // A web address never begins with "-", so the player cannot read it as an option.
  if (!web_address(url)) throw std::runtime_error("Only web addresses can be played: " + url);
  start({player->string(), url}, {});
  // Only the file name is reported, so /usr/bin/mpv is given as "mpv".
  return {false, player->filename().string()};
#endif
}

}  // namespace ferrow
