// Exec to first paint of FerrowSocial against a bare wx frame, with one harness for both: the
// harness watches the X server (run it under Xvfb, as scripts/bench.sh does), starts the program,
// and takes the time from just before exec to the first drawing into one of its top-level windows
// (a DAMAGE report), repeated and the median taken. FerrowSocial starts with two accounts whose
// secrets are in the private file, its screen-reader check met by a stand-in process.
//
// Usage: startup_gui_bench [rounds]

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Times {
  double mapped = 0;
  double painted = 0;
  std::size_t libraries = 0;  // shared libraries mapped when the window is mapped
};

// The shared libraries a process has mapped: what the loader opened so far.
std::size_t mapped_libraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> files;
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
      files.insert(line.substr(slash));
  }
  return files.size();
}

// A window that is gone by the time it is watched, or takes no drawing (input only), is skipped.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

class Watcher {
 public:
  Watcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display (run under xvfb-run)");
    XSetErrorHandler(ignore_x_error);
    int error_base = 0;
    if (!XDamageQueryExtension(display_, &damage_event_, &error_base))
      throw std::runtime_error("the X server has no DAMAGE extension");
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~Watcher() { XCloseDisplay(display_); }

  // Times since `start` of the first map and the first drawing of a new top-level window.
  std::optional<Times> watch(pid_t child, double start, double limit_ms) {
    Times times;
    std::set<Window> created;
    std::vector<Damage> damages;
    while (now_ms() - start < limit_ms) {
      if (!XPending(display_)) {
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, 20);
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return std::nullopt;  // ended early
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      const double at = now_ms() - start;
      XWindowAttributes attributes{};
      if (event.type == CreateNotify && !event.xcreatewindow.override_redirect &&
          XGetWindowAttributes(display_, event.xcreatewindow.window, &attributes) &&
          attributes.c_class == InputOutput) {
        const Window window = event.xcreatewindow.window;
        created.insert(window);
        damages.push_back(XDamageCreate(display_, window, XDamageReportNonEmpty));
        XSync(display_, False);
      } else if (event.type == MapNotify && created.count(event.xmap.window)) {
        if (times.mapped == 0) {
          times.mapped = at;
          times.libraries = mapped_libraries(child);
        }
      } else if (event.type == damage_event_ + XDamageNotify) {
        times.painted = at;
        break;
      }
    }
    for (Damage damage : damages) XDamageDestroy(display_, damage);
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
    if (times.painted == 0) return std::nullopt;
    return times;
  }

 private:
  Display* display_;
  int damage_event_ = 0;
};

void stop(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return;
    usleep(20000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

std::optional<Times> run_once(Watcher& watcher, const fs::path& program) {
  const double start = now_ms();
  const pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<Times> times = watcher.watch(child, start, 20000);
  stop(child);
  return times;
}

// A copy of the program beside a data folder with two accounts, as a user's would be.
fs::path prepare_program(const fs::path& work, const fs::path& program) {
  const fs::path folder = work / "app";
  const fs::path settings = folder / "Data" / "Settings";
  fs::create_directories(settings);
  fs::copy_file(program, folder / program.filename(), fs::copy_options::overwrite_existing);
  std::ofstream(settings / "accounts.json")
      << R"([{"instance": "http://127.0.0.1:1", "client_id": "c", "display_name": "first",
  "account_id": "1", "platform": "mastodon", "secret_id": "a1"},
 {"instance": "http://127.0.0.2:1", "client_id": "c", "display_name": "second",
  "account_id": "2", "platform": "mastodon", "secret_id": "a2"}])";
  std::ofstream(settings / "secrets.json")
      << R"({"a1": {"client_secret": "s1", "access_token": "t1"},
 "a2": {"client_secret": "s2", "access_token": "t2"}})";
  fs::permissions(settings / "secrets.json", fs::perms::owner_read | fs::perms::owner_write);
  // Closed loopback ports: the first load fails at once and never leaves the machine.
  std::ofstream(settings / "settings.json") << R"({"play_startup_sound": false})";
  return folder / program.filename();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The middle half of the values: "q1-q3".
std::string spread(std::vector<double> values) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.1f-%.1f", values[values.size() / 4],
                values[values.size() * 3 / 4]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  try {
    Watcher watcher;
    const fs::path work =
        fs::temp_directory_path() / ("ferrow-startup-" + std::to_string(getpid()));
    fs::create_directories(work / "bin");
    // The program starts only while a process named orca runs.
    fs::copy_file("/bin/sleep", work / "bin" / "orca", fs::copy_options::overwrite_existing);
    const pid_t reader = fork();
    if (reader == 0) {
      const std::string path = (work / "bin" / "orca").string();
      execl(path.c_str(), "orca", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    const fs::path program = prepare_program(work, FERROW_PROGRAM);
    const fs::path bare = FERROW_BARE_FRAME;
    std::vector<double> program_map, program_paint, bare_map, bare_paint, program_libraries,
        bare_libraries, differences;
    run_once(watcher, bare);  // the first run of each fills the disk cache
    run_once(watcher, program);
    for (int i = 0; i < rounds; ++i) {
      const std::optional<Times> bare_times = run_once(watcher, bare);
      const std::optional<Times> program_times = run_once(watcher, program);
      if (bare_times) {
        bare_map.push_back(bare_times->mapped);
        bare_paint.push_back(bare_times->painted);
        bare_libraries.push_back(static_cast<double>(bare_times->libraries));
      }
      if (program_times) {
        program_map.push_back(program_times->mapped);
        program_paint.push_back(program_times->painted);
        program_libraries.push_back(static_cast<double>(program_times->libraries));
      }
      // Each program run against the bare frame's run just before it: the machine's load
      // changes less between the two.
      if (bare_times && program_times)
        differences.push_back(program_times->painted - bare_times->painted);
    }
    kill(reader, SIGTERM);
    waitpid(reader, nullptr, 0);
    fs::remove_all(work);
    std::printf(
        "Exec to first paint, medians of %zu and %zu runs (middle half in brackets):\n"
        "  bare wx frame  %7.1f ms [%s] (mapped at %.1f ms, %.0f libraries by then)\n"
        "  FerrowSocial   %7.1f ms [%s] (mapped at %.1f ms, %.0f libraries by then)\n"
        "  difference     %7.1f ms [%s] (median of the paired runs; target: at most 60 ms)\n",
        bare_paint.size(), program_paint.size(), median(bare_paint), spread(bare_paint).c_str(),
        median(bare_map), median(bare_libraries), median(program_paint),
        spread(program_paint).c_str(), median(program_map), median(program_libraries),
        median(differences), spread(differences).c_str());
    return bare_paint.empty() || program_paint.empty() ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup_gui_bench: %s\n", error.what());
    return 1;
  }
}
