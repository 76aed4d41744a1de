// The speech-dispatcher backend against a small stand-in daemon that speaks the service's text
// protocol (SSIP) on a Unix socket the test owns, reached through SPEECHD_ADDRESS.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "platform/speech.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
using std::chrono::milliseconds;

class FakeSpeechDaemon {
 public:
  // `hang_up_after_text`: the connection is closed after each text, as a daemon that restarts.
  explicit FakeSpeechDaemon(const std::filesystem::path& socket_path,
                            bool hang_up_after_text = false)
      : hang_up_(hang_up_after_text) {
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 4) != 0)
      throw std::runtime_error("cannot listen on " + socket_path.string());
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeSpeechDaemon() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }

  // Waits until `count` texts have been spoken; returns the spoken texts so far.
  std::vector<std::string> wait_for_texts(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return texts_.size() >= count; });
    return texts_;
  }
  std::vector<std::string> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      ++connections_;
      serve_client(client);
      close(client);
    }
  }

  void serve_client(int client) {
    std::string buffer, text;
    bool receiving = false;
    char chunk[512];
    ssize_t got;
    while ((got = read(client, chunk, sizeof(chunk))) > 0) {
      buffer.append(chunk, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = buffer.find("\r\n")) != std::string::npos) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        std::string reply;
        if (receiving && line == ".") {
          receiving = false;
          std::lock_guard lock(mutex_);
          texts_.push_back(text);
          changed_.notify_all();
          reply = "225-" + std::to_string(texts_.size()) + "\r\n225 OK MESSAGE QUEUED\r\n";
          if (hang_up_) {
            (void)!write(client, reply.data(), reply.size());
            return;
          }
        } else if (receiving) {
          text += (text.empty() ? "" : "\n") + line;
          continue;
        } else {
          {
            std::lock_guard lock(mutex_);
            commands_.push_back(line);
          }
          if (utf8::iequals(line, "SPEAK")) {
            receiving = true;
            text.clear();
            reply = "230 OK RECEIVING DATA\r\n";
          } else if (utf8::iequals(line, "QUIT")) {
            (void)!write(client, "231 HAPPY HACKING\r\n", 19);
            return;
          } else {
            reply = "200 OK\r\n";
          }
        }
        (void)!write(client, reply.data(), reply.size());
      }
    }
  }

  int listener_ = -1;
  bool hang_up_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
  std::vector<std::string> commands_;
};

class SpeechDispatcherTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  std::filesystem::path socket_ = temp_ / "speechd.sock";
  testing::ScopedEnv address_{"SPEECHD_ADDRESS", "unix_socket:" + socket_.string()};
};

TEST_F(SpeechDispatcherTest, TextsReachTheDaemonInOrderOnOneConnectionWithoutInterrupting) {
  FakeSpeechDaemon daemon(socket_);
  auto speech = platform::make_speech_output();
  speech->speak("New mention from Ann: caf\xC3\xA9");
  speech->speak("Two\nlines");
  EXPECT_EQ(daemon.wait_for_texts(2),
            (std::vector<std::string>{"New mention from Ann: caf\xC3\xA9", "Two\nlines"}));
  EXPECT_TRUE(speech->wait_until_idle(milliseconds(5000)));
  EXPECT_EQ(daemon.connections(), 1);
  const auto commands = daemon.commands();
  // Priority "text": the screen reader's next utterance cuts it short, and it never cuts the
  // screen reader off; the program's own texts queue behind each other.
  bool text_priority = false;
  for (const auto& command : commands) {
    const std::string lower = utf8::ascii_lower(command);
    EXPECT_EQ(lower.find("cancel"), std::string::npos) << command;
    EXPECT_EQ(lower.find("stop"), std::string::npos) << command;
    EXPECT_EQ(lower.find("priority message"), std::string::npos) << command;
    EXPECT_EQ(lower.find("priority important"), std::string::npos) << command;
    if (lower == "set self priority text") text_priority = true;
  }
  EXPECT_TRUE(text_priority) << join(commands, " | ");
}

// Writing to a connection the daemon has closed must neither end the process (SIGPIPE) nor lose
// the next text: the backend connects again.
TEST_F(SpeechDispatcherTest, ARestartedDaemonIsConnectedAgain) {
  FakeSpeechDaemon daemon(socket_, /*hang_up_after_text=*/true);
  auto speech = platform::make_speech_output();
  speech->speak("One");
  ASSERT_EQ(daemon.wait_for_texts(1).size(), 1u);
  ASSERT_TRUE(speech->wait_until_idle(milliseconds(5000)));
  std::this_thread::sleep_for(milliseconds(50));  // the hang-up reaches the client
  speech->speak("Two");
  speech->speak("Three");
  EXPECT_EQ(daemon.wait_for_texts(3), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_GE(daemon.connections(), 3);
}

TEST_F(SpeechDispatcherTest, WithoutADaemonEveryTextIsDroppedSilently) {
  auto speech = platform::make_speech_output();
  for (int i = 0; i < 20; ++i) speech->speak("Nobody listens");
  EXPECT_TRUE(speech->wait_until_idle(milliseconds(10'000)));
}

// A daemon that takes the connection but never answers holds up the speech thread, never the
// caller.
TEST_F(SpeechDispatcherTest, AStalledDaemonNeverHoldsUpTheCaller) {
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  auto speech = platform::make_speech_output();
  for (int i = 0; i < 200; ++i) speech->speak("Waiting");  // more than the queue keeps
  EXPECT_FALSE(speech->wait_until_idle(milliseconds(200)));
  close(listener);  // the speech thread's connection attempt now fails and it drains the queue
  EXPECT_TRUE(speech->wait_until_idle(milliseconds(10'000)));
}

}  // namespace
}  // namespace ferrow
