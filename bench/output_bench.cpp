// What a frequent sound costs once decoded, against decoding it every time; and what one spoken
// message costs the GUI thread (the status file write).
#include <sndfile.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "output/sound_manager.hpp"
#include "output/speaker.hpp"

namespace {
namespace fs = std::filesystem;

class SilentOutput final : public ferrow::platform::AudioOutput {
 public:
  void play(const ferrow::platform::SoundSamples& sound) override {
    benchmark::DoNotOptimize(sound.samples.data());
  }
};

// A 0.3 s stereo 44.1 kHz tick, the size of a typical "boundary" sound.
const fs::path& tick_file() {
  static const fs::path file = [] {
    std::string dir = (fs::temp_directory_path() / "ferrow-bench-XXXXXX").string();
    static const fs::path folder = mkdtemp(dir.data());
    std::atexit([] { fs::remove_all(folder); });
    setenv("FERROW_DATA_ROOT", folder.c_str(), 1);
    fs::path path = folder / "tick.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(2 * 13230, 0.25f);
    sf_writef_float(sound, samples.data(), 13230);
    sf_close(sound);
    return path;
  }();
  return file;
}

void BM_DecodeEveryTime(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ferrow::decode_sound_file(tick_file()));
}
BENCHMARK(BM_DecodeEveryTime);

void BM_PlayCachedAt70(benchmark::State& state) {
  ferrow::SoundManager sounds(tick_file().parent_path(), std::make_shared<SilentOutput>());
  for (auto _ : state) sounds.play_file(tick_file(), 70);
}
BENCHMARK(BM_PlayCachedAt70);

void BM_PlayCachedAt100(benchmark::State& state) {
  ferrow::SoundManager sounds(tick_file().parent_path(), std::make_shared<SilentOutput>());
  for (auto _ : state) sounds.play_file(tick_file(), 100);
}
BENCHMARK(BM_PlayCachedAt100);

void BM_SpeakWritesStatusFile(benchmark::State& state) {
  tick_file();  // sets the data root
  ferrow::Speaker speaker(nullptr, nullptr, nullptr);
  for (auto _ : state) speaker.speak("Ann boosted Bob: a post of ordinary length, with a link.");
}
BENCHMARK(BM_SpeakWritesStatusFile);

}  // namespace

BENCHMARK_MAIN();
