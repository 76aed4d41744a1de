// The real output backends on whatever this machine has. Under tests/run_peer.sh the runtime
// folder is a fresh one, so no speech daemon of the user's session is reached; on a build
// machine without a sound card or speech daemon all of this must simply stay silent.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "output/portaudio_output.hpp"
#include "output/sound_manager.hpp"
#include "output/speaker.hpp"
#include "platform/speech.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
using std::chrono::milliseconds;

TEST(OutputBackends, PortAudioPlaysOrFailsSilently) {
  platform::SoundSamples quiet;
  quiet.samples.assign(2 * 441, 0.0f);  // 10 ms of stereo silence
  quiet.channels = 2;
  quiet.sample_rate = 44100;
  auto output = portaudio_output();
  output->play(quiet);
  output->play(quiet);  // set up again after a failure, or reused
  quiet.samples.clear();
  output->play(quiet);
}

TEST(OutputBackends, ASoundFileGoesThroughPortAudio) {
  testing::TempDir temp;
  const auto file = temp / "tick.wav";
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(sound);
  std::vector<float> silence(220, 0.0f);
  sf_writef_float(sound, silence.data(), 220);
  sf_close(sound);
  SoundManager manager(temp.path());
  manager.play_file(file, 50);
  EXPECT_EQ(manager.cache_size(), 1u);
}

// An address where nothing listens stands for a machine without the daemon, even where it is
// installed (libspeechd starts the daemon only for the default address).
TEST(OutputBackends, SpeechDispatcherWithoutADaemonIsSilent) {
  testing::TempDir temp;
  testing::ScopedEnv address("SPEECHD_ADDRESS", "unix_socket:" + (temp / "none.sock").string());
  auto speech = platform::make_speech_output();
  speech->speak("Smoke test");
  EXPECT_TRUE(speech->wait_until_idle(milliseconds(20'000)));
}

TEST(OutputBackends, TheRealSpeakerWritesTheStatusFileAndReturns) {
  testing::TempDir root;
  testing::ScopedEnv env("FERROW_DATA_ROOT", root.path().string());
  testing::ScopedEnv address("SPEECHD_ADDRESS", "unix_socket:" + (root / "none.sock").string());
  Speaker real;
  real.speak("Ready");
  real.flush_status_file();
  EXPECT_TRUE(std::filesystem::exists(root / "BrailleSupport" / "FerrowSocialStatus.txt"));
  ASSERT_TRUE(real.output());
  EXPECT_TRUE(real.output()->wait_until_idle(milliseconds(20'000)));
}

}  // namespace
}  // namespace ferrow
