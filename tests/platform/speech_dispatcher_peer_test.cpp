// Speech reaches a real speech-dispatcher. Runs under tests/run_peer.sh, whose fresh HOME and
// runtime folder give the daemon that libspeechd starts here its own socket, configuration and
// log; the daemon's log shows what it queued (this machine may have no sound card).
#include <signal.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "platform/paths.hpp"
#include "platform/speech.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(SpeechDispatcherPeer, SpeakReachesTheDaemonItStarts) {
  if (!fs::exists("/usr/bin/speech-dispatcher")) GTEST_SKIP() << "speech-dispatcher not installed";
  const auto runtime = platform::environment_variable("XDG_RUNTIME_DIR");
  const auto config = platform::environment_variable("XDG_CONFIG_HOME");
  ASSERT_TRUE(runtime && config) << "run this under tests/run_peer.sh";
  write_file_atomically(fs::path(*config) / "speech-dispatcher" / "speechd.conf", "LogLevel 5\n");
  const fs::path daemon = fs::path(*runtime) / "speech-dispatcher";

  auto speech = platform::make_speech_output();
  speech->speak("Ferrow peer check \xC3\xA9t\xC3\xA9");
  ASSERT_TRUE(speech->wait_until_idle(milliseconds(30'000)));

  // Priority 3 is "text": it yields to the screen reader's next utterance and never cuts it off.
  const std::string queued =
      "Queueing message |Ferrow peer check \xC3\xA9t\xC3\xA9| with priority 3";
  std::string log;
  for (int i = 0; i < 100 && log.find(queued) == std::string::npos; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
    log = read_file(daemon / "log" / "speech-dispatcher.log").value_or("");
  }
  EXPECT_NE(log.find(queued), std::string::npos)
      << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);

  // The daemon was started for this test alone; it must not outlive the test's folders.
  std::ifstream pid_file(daemon / "pid" / "speech-dispatcher.pid");
  pid_t pid = 0;
  ASSERT_TRUE(pid_file >> pid && pid > 1);
  // Without a sound card it can take many seconds over SIGTERM.
  kill(pid, SIGTERM);
  for (int i = 0; i < 10 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(milliseconds(100));
  if (kill(pid, 0) == 0) kill(pid, SIGKILL);
}

}  // namespace
}  // namespace ferrow
