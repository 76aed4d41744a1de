#include "output/sound_manager.hpp"

#include <ini.h>
#include <sndfile.h>

#include <algorithm>
#include <mutex>

#ifndef _WIN32
#include <sys/stat.h>
#else
#include <windows.h>
#endif

#include "base/files.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/workers.hpp"
#include "output/portaudio_output.hpp"
#include "platform/paths.hpp"

namespace ferrow {
namespace fs = std::filesystem;

const std::map<std::string, std::string> SOUND_EVENT_FILES = {
    {"boundary", "boundary"},
    {"bookmark", "bookmark"},
    {"close", "close"},
    {"delete", "delete"},
    {"error", "error"},
    {"follow", "follow"},
    {"focus_over_mention", "FocusOverMention"},
    {"home", "home"},
    {"image", "image"},
    {"like", "like"},
    {"list", "list"},
    {"max_length", "max_length"},
    {"media", "media"},
    {"mentions", "mentions"},
    {"messages", "messages"},
    {"notification", "notification"},
    {"open", "open"},
    {"pinned", "pinned"},
    {"poll", "poll"},
    {"ready", "ready"},
    {"search", "search"},
    {"send_message", "send_message"},
    {"send_reply", "send_reply"},
    {"send_repost", "send_repost"},
    {"send_tweet", "send_tweet"},
    {"unbookmark", "unbookmark"},
    {"unfollow", "unfollow"},
    {"unlike", "unlike"},
    {"unpinned", "unpinned"},
    {"user", "user"},
    {"message", "send_message"},
};

const std::vector<std::pair<std::string, std::string>> SOUND_EVENT_LABELS = {
    {"ready", "Startup sound"},
    {"home", "New home post"},
    {"mentions", "New mention"},
    {"messages", "Direct message received"},
    {"focus_over_mention", "Focused home post mentions you"},
    {"notification", "New notification"},
    {"open", "Post opened in read-only view"},
    {"boundary", "Boundary, top or bottom of list"},
    {"close", "Timeline closed"},
    {"image", "Post contains an image"},
    {"media", "Post contains playable media"},
    {"poll", "Post contains a poll"},
    {"like", "Favourite or like"},
    {"unlike", "Unfavourite or unlike"},
    {"bookmark", "Bookmark added"},
    {"unbookmark", "Bookmark removed"},
    {"follow", "User followed"},
    {"unfollow", "User unfollowed"},
    {"pinned", "Post pinned to profile"},
    {"unpinned", "Post unpinned from profile"},
    {"delete", "Post deleted"},
    {"error", "Error"},
    {"max_length", "Maximum post length reached"},
    {"search", "Search started"},
    {"send_message", "Direct message sent"},
    {"send_reply", "Reply sent"},
    {"send_repost", "Boost or quote sent"},
    {"send_tweet", "New post sent"},
};

std::string sound_event_stem(const std::string& event) {
  auto it = SOUND_EVENT_FILES.find(event);
  return it == SOUND_EVENT_FILES.end() ? event : it->second;
}

std::optional<fs::path> find_event_sound(const fs::path& pack_dir, const std::string& event) {
  const std::string stem = sound_event_stem(event);
  for (const char* extension : {".wav", ".ogg", ".mp3"}) {
    fs::path file = pack_dir / (stem + extension);
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

fs::path FERROW_SOUND_PREFERENCE_INI() {
  return platform::companion_data_root() / "JAWSFiles" / "Ferrow.ini";
}

namespace {
struct PreferenceRead {
  std::optional<std::string> value;
};

// Section names are matched exactly and key names without regard to case, as the companion
// suite's own INI reader does; a later duplicate wins.
int on_preference_entry(void* user, const char* section, const char* name, const char* value) {
  if (std::string_view(section) == "Sound Preference Settings" &&
      utf8::iequals(name, "SoundPreferenceSettings"))
    static_cast<PreferenceRead*>(user)->value = value;
  return 1;
}
}  // namespace

bool ferrow_sounds_enabled() {
  auto text = read_file(FERROW_SOUND_PREFERENCE_INI());
  if (!text || !utf8::is_valid(*text)) return false;
  PreferenceRead read;
  // A line the reader cannot parse makes the whole file unreadable, and so the preference off.
  if (ini_parse_string(text->c_str(), on_preference_entry, &read) != 0) return false;
  if (!read.value) return false;
  const std::string value = trim(*read.value);
  return value == "1" || value == "2";
}

std::optional<platform::SoundSamples> decode_sound_file(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.string().c_str(), SFM_READ, &info);
  if (!sound) return std::nullopt;
  std::optional<platform::SoundSamples> decoded;
  if (info.channels > 0 && info.samplerate > 0) {
    platform::SoundSamples samples;
    samples.channels = info.channels;
    samples.sample_rate = info.samplerate;
    // The frame count of compressed formats is an estimate: read until the decoder stops.
    std::vector<float> chunk(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t frames;
    while ((frames = sf_readf_float(sound, chunk.data(), 4096)) > 0)
      samples.samples.insert(samples.samples.end(), chunk.begin(),
                             chunk.begin() + frames * info.channels);
    if (sf_error(sound) == SF_ERR_NO_ERROR) decoded = std::move(samples);
  }
  sf_close(sound);
  return decoded;
}

struct SoundManager::Preference {
  // Size and modification time, and on POSIX the file's identity: a file replaced by rename
  // within the same clock tick at the same size is still a new file.
  struct Stamp {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type modified{};
    std::uint64_t identity = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::mutex lock;  // guards the three below
  bool known = false;
  Stamp stamp;
  bool enabled = false;

  static Stamp stamp_of(const fs::path& file) {
    std::error_code ec;
    Stamp stamp;
    stamp.size = fs::file_size(file, ec);
    if (ec) return {};
    stamp.modified = fs::last_write_time(file, ec);
    if (ec) return {};
#ifndef _WIN32
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0)
      stamp.identity = (static_cast<std::uint64_t>(info.st_dev) << 32) ^ info.st_ino;
#else
    // The file index stands in for the inode: a file put in place by a rename has a new one.
    HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (GetFileInformationByHandle(handle, &info))
        stamp.identity =
            (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 32) ^
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
      CloseHandle(handle);
    }
#endif
    stamp.exists = true;
    return stamp;
  }
};

struct SoundManager::Shared {
  std::shared_ptr<platform::AudioOutput> output;
  mutable std::mutex lock;  // guards cache, held only to look up or store
  std::map<std::pair<std::string, std::int64_t>, std::shared_ptr<const platform::SoundSamples>>
      cache;

  void play_file(const fs::path& file, int volume);
  std::shared_ptr<const platform::SoundSamples> decoded(const fs::path& file);
};

std::shared_ptr<const platform::SoundSamples> SoundManager::Shared::decoded(const fs::path& file) {
  std::error_code ec;
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return nullptr;
  std::pair<std::string, std::int64_t> key{
      file.string(),
      std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
  {
    std::lock_guard guard(lock);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  // Decoded outside the lock: two threads may decode the same file, the later store wins.
  auto samples = decode_sound_file(file);
  if (!samples) return nullptr;
  auto entry = std::make_shared<const platform::SoundSamples>(std::move(*samples));
  std::lock_guard guard(lock);
  cache[key] = entry;
  return entry;
}

void SoundManager::Shared::play_file(const fs::path& file, int volume) {
  try {
    volume = std::clamp(volume, 0, 100);
    if (volume >= 95 && utf8::ascii_lower(file.extension().string()) == ".wav" &&
        platform::play_system_wav(file))
      return;
    auto sound = decoded(file);
    if (!sound || !output) return;
    if (volume == 100) {
      output->play(*sound);
      return;
    }
    platform::SoundSamples scaled = *sound;
    const float factor = static_cast<float>(volume) / 100.0f;
    for (float& sample : scaled.samples) sample *= factor;
    output->play(scaled);
  } catch (...) {
    // No sound, no message: an error sound for a failed sound would fail as well.
  }
}

SoundManager::SoundManager(fs::path data_folder, std::shared_ptr<platform::AudioOutput> output)
    : preference_(std::make_unique<Preference>()),
      data_folder_(std::move(data_folder)),
      shared_(std::make_shared<Shared>()) {
  shared_->output = output ? std::move(output) : portaudio_output();
}

SoundManager::~SoundManager() = default;

void SoundManager::set_data_folder(fs::path data_folder) {
  data_folder_ = std::move(data_folder);
  std::lock_guard guard(shared_->lock);
  shared_->cache.clear();
}

fs::path SoundManager::sounds_dir() const { return data_folder_ / "Sounds"; }

std::vector<std::string> SoundManager::available_packs() const {
  std::vector<std::string> packs;
  std::error_code ec;
  for (fs::directory_iterator it(sounds_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec)) packs.push_back(it->path().filename().string());
  }
  std::sort(packs.begin(), packs.end());  // UTF-8 byte order is code point order
  return packs;
}

bool SoundManager::sounds_enabled() {
  // A sound is played at every row and action: one stat of the preference file is all the
  // calling thread pays while it is unchanged.
  const fs::path file = FERROW_SOUND_PREFERENCE_INI();
  const Preference::Stamp stamp = Preference::stamp_of(file);
  std::lock_guard guard(preference_->lock);
  if (!preference_->known || !(stamp == preference_->stamp)) {
    preference_->enabled = stamp.exists && ferrow_sounds_enabled();
    preference_->stamp = stamp;
    preference_->known = true;
  }
  return preference_->enabled;
}

void SoundManager::play(const std::string& event, const std::string& pack, int volume, bool force) {
  try {
    if (pack.empty()) return;
    if (!force && !sounds_enabled()) return;
    // The pack's folder is searched on the sound's own thread, not the caller's.
    start_worker([shared = shared_, pack_dir = sounds_dir() / pack, event, volume] {
      if (auto file = find_event_sound(pack_dir, event)) shared->play_file(*file, volume);
    });
  } catch (...) {
    // Not even a thread to play on: silence.
  }
}

void SoundManager::play_file(const fs::path& file, int volume) { shared_->play_file(file, volume); }

std::size_t SoundManager::cache_size() const {
  std::lock_guard guard(shared_->lock);
  return shared_->cache.size();
}

}  // namespace ferrow
