// What the user waits for: the real main window under Xvfb, its Posts list filled from a
// delivered Home of 200, 1000 and 5000 rows, a switch to a cached timeline of each size and
// between a long and a short one, live rows inserted one at a time, and a burst of 1000 queued
// live events drained through the live updates into the list. Each figure is GUI-thread CPU
// time (CLOCK_THREAD_CPUTIME_ID) from the delivered result until the event loop has been quiet
// for a while, so the toolkit's deferred work (row measuring, accessibility, painting) counts too.
// A switch's figure is the switch alone: the refresh it starts is still in flight while it is
// measured (the account's loopback server answers 300 ms later, as a real server answers after
// a while); that answer is a result of its own, handled between measurements.
//
// Usage: posts_list_gui_bench [home-200.json]. Without an argument the statuses are read from
// ../shared/bench beside the repository; without the file the program says so and exits 0.

#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>

#include <glib.h>
#include <gtk/gtk.h>

#include "base/json.hpp"
#include "model/json_files.hpp"
#include "net/streaming_worker.hpp"
#include "render/post_text.hpp"
#include "ui/main_window.hpp"

namespace {

using namespace ferrow;
using Clock = std::chrono::steady_clock;

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct NullFeedback : Feedback {
  void speak(const std::string&) override {}
};

// Runs the loop until nothing happened for `quiet` (a frame clock tick is 16 ms, so 50 ms of
// silence means the toolkit has painted and has nothing left to do). It waits as wx's own loop
// does: asleep in the main context until an event or a timer comes, with idle handlers run once
// after each burst of work, so the wait itself costs next to nothing.
void run_until_idle(wxGUIEventLoop& loop,
                    std::chrono::milliseconds quiet = std::chrono::milliseconds(50)) {
  auto last_work = Clock::now();
  // What the caller just did may have asked for idle time.
  bool worked = true;
  for (;;) {
    while (loop.Pending()) {
      loop.Dispatch();
      worked = true;
    }
    if (wxTheApp->HasPendingEvents()) {
      wxTheApp->ProcessPendingEvents();
      worked = true;
    }
    if (worked) {
      worked = false;
      while (loop.ProcessIdle() && !loop.Pending()) {
      }
      last_work = Clock::now();
      continue;
    }
    const auto left = quiet - (Clock::now() - last_work);
    if (left <= Clock::duration::zero()) return;
    // Asleep in poll() until a source is ready or the rest of the quiet time is over.
    bool timed_out = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(std::chrono::ceil<std::chrono::milliseconds>(left).count()),
        [](gpointer fired) -> gboolean {
          *static_cast<bool*>(fired) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out);
    g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) {
      g_source_remove(timer);
      worked = true;
    }
  }
}

// The account's server on loopback. A request is answered with a refusal only `hold` after it
// came, as a real server's answer comes tens of milliseconds later: the refresh a switch starts
// is in flight while the switch is measured, and its failure comes back between measurements.
// The streaming connection is held without an answer until the end.
class SlowServer {
 public:
  explicit SlowServer(std::chrono::milliseconds hold) : hold_(hold) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SlowServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const Held& held : held_) close(held.fd);
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return port_; }

 private:
  struct Held {
    int fd;
    Clock::time_point answer_at;
    std::string request;
  };
  void serve() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const Held& held : held_) fds.push_back({held.fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 5);
      if (fds[0].revents & POLLIN) {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) held_.push_back({fd, Clock::now() + hold_, {}});
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        char buffer[4096];
        const ssize_t got = recv(held_[i - 1].fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) held_[i - 1].request.append(buffer, static_cast<std::size_t>(got));
      }
      const auto now = Clock::now();
      std::erase_if(held_, [&](const Held& held) {
        const bool streaming = held.request.find("/streaming") != std::string::npos;
        if (streaming || held.request.find("\r\n\r\n") == std::string::npos || now < held.answer_at)
          return false;
        static const char refusal[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        [[maybe_unused]] const ssize_t sent =
            send(held.fd, refusal, sizeof refusal - 1, MSG_NOSIGNAL);
        close(held.fd);
        return true;
      });
    }
  }
  std::chrono::milliseconds hold_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<Held> held_;
  std::thread thread_;
};

// `count` statuses: the file's 200 repeated, each copy with ids of its own so the duplicate rule
// keeps every row. Texts are prepared, as the load's worker does before it hands them over.
std::vector<Json> statuses(const std::vector<Json>& base, std::size_t count,
                           const std::string& tag = {}) {
  std::vector<Json> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Json item = base[i % base.size()];
    std::string suffix = "-" + tag;
    suffix += std::to_string(i / base.size());
    for (Json* record :
         {&item,
          item.contains("reblog") && item["reblog"].is_object() ? &item["reblog"] : nullptr}) {
      if (!record) continue;
      std::string id = text_field(*record, "id");
      id.append(suffix);
      (*record)["id"] = std::move(id);
    }
    prepare_post_texts(item);
    items.push_back(std::move(item));
  }
  return items;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path source =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::path(FERROW_SHARED_BENCH_DIR) / "home-200.json";
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::printf("posts_list_gui_bench: %s not found; nothing measured.\n", source.c_str());
    return 0;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::optional<Json> parsed = parse_json(text.str());
  if (!parsed || !parsed->is_array() || parsed->empty()) {
    std::printf("posts_list_gui_bench: %s holds no statuses.\n", source.c_str());
    return 1;
  }
  const std::vector<Json> base(parsed->begin(), parsed->end());
  {
    // What one timeline of the file's statuses holds in memory, prepared texts included, against
    // the bytes the server sent.
    const std::size_t before = mallinfo2().uordblks;
    const std::vector<Record> held = make_records(statuses(base, base.size()));
    const std::size_t after = mallinfo2().uordblks;
    std::printf("memory held by %zu statuses: %.2f MB, %.2fx the %.2f MB of JSON\n", held.size(),
                static_cast<double>(after - before) / 1e6,
                static_cast<double>(after - before) / static_cast<double>(text.str().size()),
                static_cast<double>(text.str().size()) / 1e6);
  }

  // A data root of its own, with one account on the slow loopback server.
  SlowServer server(std::chrono::milliseconds(300));
  if (!server.port()) {
    std::printf("posts_list_gui_bench: no loopback port to listen on.\n");
    return 1;
  }
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("ferrow_gui_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  setenv("FERROW_DATA_ROOT", root.c_str(), 1);
  save_json(root / "FerrowSocial" / "Settings" / "accounts.json",
            *parse_json(R"([{"instance": "http://127.0.0.1:)" + std::to_string(server.port()) +
                        R"(", "client_id": "c", "client_secret": "s", "access_token": "t",
                             "account_id": "1"}])"));

  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::printf("posts_list_gui_bench: no display.\n");
    return 1;
  }
  int status = 0;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    ui::WxUiServices services;
    NullFeedback feedback;
    auto* window = new ui::MainWindow(services, feedback);
    window->Show();
    window->posts()->SetFocus();
    TimelineEngine& engine = window->core().timelines();
    // Until every load under way has come back refused (the start-up loads, a switch's
    // refresh), outside what is measured.
    const auto settle = [&] {
      const auto give_up = Clock::now() + std::chrono::seconds(10);
      do run_until_idle(loop, std::chrono::milliseconds(10));
      while (!engine.loading_timelines().empty() && Clock::now() < give_up);
      run_until_idle(loop);
    };
    settle();

    SettingsStore& store = window->core().store();
    const std::string key = store.active_account_key();
    const auto& order = store.timeline_order();
    const auto home = std::find(order.begin(), order.end(), "Home");
    const auto other = std::find_if(order.begin(), order.end(),
                                    [](const std::string& area) { return area != "Home"; });
    if (home == order.end() || other == order.end()) {
      std::printf("posts_list_gui_bench: no Home and second timeline to switch between.\n");
      status = 1;
    } else {
      const int home_row = static_cast<int>(home - order.begin());
      const int other_row = static_cast<int>(other - order.begin());
      engine.select_timeline(home_row);
      settle();

      std::printf("%-44s %10s %10s %8s\n", "step (GUI-thread CPU, median of runs)", "core ms",
                  "to idle ms", "rows");
      // What waiting for quiet costs by itself, with nothing to do: part of every figure below.
      {
        std::vector<double> waits;
        for (int run = 0; run < 5; ++run) {
          const double start = thread_cpu_ms();
          run_until_idle(loop);
          waits.push_back(thread_cpu_ms() - start);
        }
        std::printf("%-44s %10s %10.2f\n", "waiting for quiet alone (50 ms)", "", median(waits));
        const double start = thread_cpu_ms();
        run_until_idle(loop, std::chrono::milliseconds(20));
        std::printf("%-44s %10s %10.2f\n", "waiting for quiet alone (20 ms)", "",
                    thread_cpu_ms() - start);
      }
      double fill_200 = 0, switch_200 = 0;
      // For a profiler: FERROW_BENCH_SWITCHES=N makes N cached switches of 200 and nothing else.
      if (const char* switches = std::getenv("FERROW_BENCH_SWITCHES")) {
        const std::vector<Json> items = statuses(base, 200);
        engine.timeline_cache()["Home"] = make_records(items);
        engine.timeline_cache()[*other] = make_records(items);
        for (int run = 0; run < std::atoi(switches); ++run) {
          engine.select_timeline(run % 2 ? home_row : other_row);
          run_until_idle(loop);
          settle();
        }
        window->Destroy();
        run_until_idle(loop, std::chrono::milliseconds(10));
        return 0;
      }
      // FERROW_BENCH_FILLS=N makes N deliveries of 5000 rows to an empty Home and nothing else.
      if (const char* fills = std::getenv("FERROW_BENCH_FILLS")) {
        const std::vector<Json> items = statuses(base, 5000);
        for (int run = 0; run < std::atoi(fills); ++run) {
          engine.on_area_loaded(key, "Home", std::vector<Record>{}, false);
          run_until_idle(loop);
          engine.on_area_loaded(key, "Home", make_records(items), false);
          run_until_idle(loop);
        }
        window->Destroy();
        run_until_idle(loop, std::chrono::milliseconds(10));
        return 0;
      }
      for (std::size_t count : {200u, 1000u, 5000u}) {
        const std::vector<Json> items = statuses(base, count);
        std::vector<double> core, total;
        for (int run = 0; run < 5; ++run) {
          engine.on_area_loaded(key, "Home", std::vector<Record>{}, false);
          run_until_idle(loop);
          std::vector<Record> delivered = make_records(items);
          const double start = thread_cpu_ms();
          engine.on_area_loaded(key, "Home", std::move(delivered), false);
          const double filled = thread_cpu_ms();
          run_until_idle(loop);
          core.push_back(filled - start);
          total.push_back(thread_cpu_ms() - start);
        }
        if (count == 200) fill_200 = median(total);
        std::printf("%-44s %10.2f %10.2f %8zu\n",
                    ("delivered result to idle, " + std::to_string(count)).c_str(), median(core),
                    median(total), engine.posts_count());
        if (count == 5000)
          std::printf("%-44s %21.2fx\n", "5000 rows against 200", median(total) / fill_200);
      }

      // Two cached timelines of each size; each switch shows the other from its cache.
      for (std::size_t count : {200u, 1000u, 5000u}) {
        const std::vector<Json> items = statuses(base, count);
        engine.timeline_cache()["Home"] = make_records(items);
        engine.timeline_cache()[*other] = make_records(items);
        engine.select_timeline(home_row);
        settle();
        std::vector<double> core, total;
        for (int run = 0; run < 10; ++run) {
          const double start = thread_cpu_ms();
          engine.select_timeline(run % 2 ? home_row : other_row);
          const double shown = thread_cpu_ms();
          run_until_idle(loop);
          core.push_back(shown - start);
          total.push_back(thread_cpu_ms() - start);
          settle();
        }
        if (count == 200) switch_200 = median(total);
        std::printf("%-44s %10.2f %10.2f %8zu\n",
                    ("cached switch, " + std::to_string(count)).c_str(), median(core),
                    median(total), engine.posts_count());
        if (count == 5000)
          std::printf("%-44s %21.2fx\n", "switch of 5000 against 200", median(total) / switch_200);
      }
      // A long cached timeline and a short one: each switch empties most of the list or fills
      // it from a few rows.
      {
        engine.timeline_cache()["Home"] = make_records(statuses(base, 5000));
        engine.timeline_cache()[*other] = make_records(statuses(base, 200));
        engine.select_timeline(home_row);
        settle();
        std::vector<double> core_down, total_down, core_up, total_up;
        std::size_t rows_down = 0, rows_up = 0;
        for (int run = 0; run < 10; ++run) {
          const bool down = run % 2 == 0;
          const double start = thread_cpu_ms();
          engine.select_timeline(down ? other_row : home_row);
          const double shown = thread_cpu_ms();
          run_until_idle(loop);
          (down ? core_down : core_up).push_back(shown - start);
          (down ? total_down : total_up).push_back(thread_cpu_ms() - start);
          (down ? rows_down : rows_up) = engine.posts_count();
          settle();
        }
        std::printf("%-44s %10.2f %10.2f %8zu\n", "cached switch, 5000 to 200", median(core_down),
                    median(total_down), rows_down);
        std::printf("%-44s %10.2f %10.2f %8zu\n", "cached switch, 200 to 5000", median(core_up),
                    median(total_up), rows_up);
      }
      engine.timeline_cache()["Home"] = make_records(statuses(base, 200));
      engine.timeline_cache().erase(*other);

      // The toolkit's own cost of painting the visible rows once, nothing else changed: the
      // part of the figures above that follows the window's size, not the rows.
      engine.select_timeline(home_row);
      settle();
      {
        std::vector<double> paints;
        for (int run = 0; run < 5; ++run) {
          const double start = thread_cpu_ms();
          // The view keeps its painted rows in a cache that a plain redraw reuses.
          gdk_window_invalidate_rect(gtk_tree_view_get_bin_window(window->posts()->tree_view()),
                                     nullptr, TRUE);
          run_until_idle(loop);
          paints.push_back(thread_cpu_ms() - start);
        }
        std::printf("%-44s %10s %10.2f\n", "repaint of the visible rows alone", "", median(paints));
      }

      // Live rows: each arrives on its own and goes on top, the loop idles between them.
      engine.select_timeline(home_row);
      settle();
      const std::vector<Record> live = make_records(statuses(base, 1000));
      double live_core = 0, live_total = 0, first_100 = 0, last_100 = 0;
      std::size_t inserted = 0;
      for (const Record& item : live) {
        const double start = thread_cpu_ms();
        Record row = row_record(item);
        engine.current_statuses().insert(0, row);
        engine.append_visible_post_row(0);
        live_core += thread_cpu_ms() - start;
        run_until_idle(loop, std::chrono::milliseconds(20));
        const double spent = thread_cpu_ms() - start;
        live_total += spent;
        if (inserted < 100) first_100 += spent;
        if (inserted >= live.size() - 100) last_100 += spent;
        ++inserted;
      }
      std::printf("%-44s %10.2f %10.2f %8zu\n", "1000 live rows one at a time (sum)", live_core,
                  live_total, engine.posts_count());
      std::printf("%-44s %10.3f %10.3f\n", "  per live row", live_core / 1000, live_total / 1000);
      // A row that costs the same on a long list as on a short one measured only itself.
      std::printf("%-44s %10s %10.3f\n", "  per live row, first 100 (200+ rows)", "",
                  first_100 / 100);
      std::printf("%-44s %10s %10.3f\n", "  per live row, last 100 (1100+ rows)", "",
                  last_100 / 100);

      // A burst of 1000 queued live events for the shown Home, drained in one tick by the real
      // live updates into the real list; five runs, each on a Home of 200.
      {
        LiveUpdates& updates = window->core().live_updates();
        std::vector<double> core, total;
        std::size_t rows = 0;
        for (int run = 0; run < 5; ++run) {
          engine.on_area_loaded(key, "Home", make_records(statuses(base, 200)), false);
          run_until_idle(loop);
          for (Json& event : statuses(base, 1000, "live" + std::to_string(run) + "-"))
            updates.stream_events().push(stream_event("update", key, std::move(event)));
          const double start = thread_cpu_ms();
          updates.process_stream_events();
          const double drained = thread_cpu_ms();
          run_until_idle(loop);
          core.push_back(drained - start);
          total.push_back(thread_cpu_ms() - start);
          rows = engine.posts_count();
        }
        std::printf("%-44s %10.2f %10.2f %8zu\n", "drain of 1000 queued live events", median(core),
                    median(total), rows);
      }
    }
    window->Destroy();
    run_until_idle(loop, std::chrono::milliseconds(10));
  }
  wxEntryCleanup();
  std::filesystem::remove_all(root);
  return status;
}
