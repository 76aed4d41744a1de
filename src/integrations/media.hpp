#pragma once
// What counts as playable media in a post, and starting a player for it.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "render/post_text.hpp"

namespace ferrow {

inline constexpr std::array<std::string_view, 14> AUDIO_URL_EXTENSIONS = {
    ".aac", ".aif", ".aiff", ".flac", ".m3u", ".m3u8", ".m4a",
    ".mp3", ".oga", ".ogg",  ".opus", ".pls", ".wav",  ".wma"};
inline constexpr std::array<std::string_view, 5> STREAM_WORDS = {"stream", "live", "listen",
                                                                 "radio", "audio"};
inline constexpr std::string_view DEFAULT_STATION_NAME = "FerrowSocial media";
inline constexpr std::string_view STATION_CATEGORY = "FerrowSocial";
// Tried in order when the media centre is not installed.
inline constexpr std::array<std::string_view, 3> FALLBACK_PLAYERS = {"mpv", "vlc", "ffplay"};

bool is_likely_audio_url(std::string_view url);
bool is_possible_stream_url(std::string_view url);
// `number` is the attachment's one-based place among the post's audio attachments.
std::string media_attachment_label(const Json& attachment, int number);
// (label, address): audio attachments, audio links, and only without either, possible streams;
// an address already listed is dropped.
LinkList extract_playable_media(const Json& post);

// Where the media centre is looked for, in order.
std::vector<std::filesystem::path> media_centre_locations(
    const std::filesystem::path& program_folder, const std::filesystem::path& data_root);
std::optional<std::filesystem::path> find_media_centre_script(
    const std::filesystem::path& program_folder, const std::filesystem::path& data_root);
// The media centre's own arguments (after the program, or the runtime and the script).
std::vector<std::string> media_centre_arguments(const std::string& url, const std::string& label);
// The whole argument vector: an ".exe" runs itself, anything else runs under `script_runtime`.
std::vector<std::string> media_centre_command(const std::filesystem::path& found,
                                              const std::string& script_runtime,
                                              const std::string& url, const std::string& label);

// How a player is started: the argument vector and its working folder (empty: unchanged).
using ProcessStarter =
    std::function<void(const std::vector<std::string>&, const std::filesystem::path&)>;

struct MediaLauncher {
  std::filesystem::path program_folder;
  std::filesystem::path data_root;
  // Runs a media centre found as a script.
  std::string script_runtime = "python3";
  // The user's own player when the media centre is not installed; empty: the first of
  // FALLBACK_PLAYERS found on PATH.
  std::string fallback_player;
  ProcessStarter start;  // empty: platform::spawn_detached
};

// What was started, for the spoken confirmation.
struct LaunchResult {
  bool media_centre = true;
  std::string player;  // the fallback player's name
};

// Starts the media centre (or, when it is not installed, the fallback player with the address
// as its one argument). Throws std::runtime_error with "Ferrow Media Centre could not be found."
// and the players to install when nothing can play it.
LaunchResult launch_media_centre_url(const MediaLauncher& launcher, const std::string& url,
                                     const std::string& label);

}  // namespace ferrow
