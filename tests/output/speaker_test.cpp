/*
 * Tests the Speaker, which passes text to speech at once, writes it to a braille status file in
 * the background and runs a script 1.8 seconds after the latest text. A manual loop supplies the
 * time, so the delay and the five-second repeat rule are checked to the millisecond without
 * sleeping. Recording backends collect the spoken texts and script runs, and flush_status_file is
 * called before the file is read because speak does not wait for the write.
 */
#include "output/speaker.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "base/files.hpp"
#include "output_fakes.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
using std::chrono::milliseconds;

class SpeakerTest : public testing::DataRootTest {
 protected:
  SpeakerTest()
      : speaker_(std::make_unique<testing::RecordingSpeech>(spoken_),
                 std::make_unique<testing::RecordingScriptRunner>(runs_),
                 std::make_shared<testing::LoopOutputTimer>(loop_)) {
    loop_.advance(milliseconds(100'000));  // a monotonic clock is far from 0 at start
  }

  // The placeholder keeps a file that was never written apart from one that is empty.
  std::string status_file() {
    speaker_.flush_status_file();
    return read_file(BRAILLE_STATUS_FILE()).value_or("<missing>");
  }

  // speaker_ must stay last: its backends are built on the two lists and the loop, which therefore
  // have to exist before it and outlive it.
  std::vector<std::string> spoken_;
  std::vector<std::string> runs_;
  testing::ManualUiLoop loop_;
  Speaker speaker_;
};

TEST_F(SpeakerTest, ABurstOfTheSameTextRunsTheScriptOnce18SecondsAfterTheLast) {
  for (int i = 0; i < 3; ++i) {
    // Deleting the file before each call proves that a repeated text is written again, although
    // the script runs only once for the burst.
    std::filesystem::remove(BRAILLE_STATUS_FILE());
    speaker_.speak("Post favourited");
    EXPECT_EQ(status_file(), braille_status_bytes("Post favourited")) << "call " << i;
    loop_.advance(milliseconds(400));
  }
  EXPECT_EQ(spoken_.size(), 3u);
  loop_.advance(milliseconds(1399));  // 1.799 s after the third call
  EXPECT_TRUE(runs_.empty());
  loop_.advance(milliseconds(1));
  EXPECT_EQ(runs_, std::vector<std::string>{"BrailleFerrowSocialStatus"});
  // A further minute shows that the run happens once and does not repeat by itself.
  loop_.advance(milliseconds(60'000));
  EXPECT_EQ(runs_.size(), 1u);
}

TEST_F(SpeakerTest, TheSameTextWithin5SecondsOfARunSchedulesNothing) {
  speaker_.speak("Home");
  loop_.advance(milliseconds(2000));
  ASSERT_EQ(runs_.size(), 1u);  // ran at 1.8 s
  // Spacing and line breaks do not make it another text.
  speaker_.speak("  Home\n");
  EXPECT_EQ(loop_.pending_timers(), 0u);
  EXPECT_EQ(status_file(), braille_status_bytes("  Home\n"));  // the file keeps it unchanged
  loop_.advance(milliseconds(4799));                           // 4.999 s after the run
  speaker_.speak("Home");
  EXPECT_EQ(loop_.pending_timers(), 0u);
  loop_.advance(milliseconds(1));  // 5 s after the run
  // The limit itself no longer counts as a repeat: at exactly five seconds the text is scheduled
  // again.
  speaker_.speak("Home");
  loop_.advance(milliseconds(1800));
  EXPECT_EQ(runs_.size(), 2u);
}

TEST_F(SpeakerTest, TwoTextsASecondApartGiveOneRunWithTheSecondText) {
  speaker_.speak("First");
  loop_.advance(milliseconds(1000));
  speaker_.speak("Second\ttext");
  // The second text restarts the delay, so the run is due at 1.0 + 1.8 = 2.8 seconds. A timer left
  // over from the first text would have fired at 1.8.
  loop_.advance(milliseconds(1799));
  EXPECT_TRUE(runs_.empty());
  loop_.advance(milliseconds(1));
  EXPECT_EQ(runs_.size(), 1u);
  EXPECT_EQ(status_file(), braille_status_bytes("Second\ttext"));
  // The run remembered the normalised second text: it is now the repeat.
  speaker_.speak("Second text");
  EXPECT_EQ(loop_.pending_timers(), 0u);
}

TEST_F(SpeakerTest, ATextDifferentFromTheLastRunIsNotHeldBackByTheRepeatRule) {
  speaker_.speak("One");
  loop_.advance(milliseconds(1800));
  speaker_.speak("Two");
  loop_.advance(milliseconds(1800));
  // "One" comes back only 1.8 seconds after its own run, but the comparison is with the last run,
  // which was "Two", so it is scheduled.
  speaker_.speak("One");
  loop_.advance(milliseconds(1800));
  EXPECT_EQ(runs_.size(), 3u);
}

TEST_F(SpeakerTest, EmptyTextDoesNothing) {
  speaker_.speak("");
  EXPECT_TRUE(spoken_.empty());
  EXPECT_FALSE(std::filesystem::exists(BRAILLE_STATUS_FILE()));
  EXPECT_EQ(loop_.pending_timers(), 0u);
}

TEST_F(SpeakerTest, AnUnwritableStatusFolderStillSpeaksAndRunsNoScript) {
  // A plain file in the folder's place makes creating the folder fail. Speech does not depend on
  // that, but the script runs only after the text has been written.
  write_file_atomically(root_ / "BrailleSupport", "a file where the folder should be");
  speaker_.speak("Error");
  EXPECT_EQ(spoken_, std::vector<std::string>{"Error"});
  loop_.advance(milliseconds(5000));
  EXPECT_TRUE(runs_.empty());
}

TEST_F(SpeakerTest, TheStatusFolderIsCreatedUnderTheCompanionRoot) {
  speaker_.speak("x");
  speaker_.flush_status_file();
  EXPECT_EQ(BRAILLE_STATUS_FILE(), root_ / "BrailleSupport" / "FerrowSocialStatus.txt");
  EXPECT_TRUE(std::filesystem::exists(BRAILLE_STATUS_FILE()));
}

TEST_F(SpeakerTest, SpeechWithoutBackendsIsSilentButTheFileIsWritten) {
  // Each backend may be null; the status file does not depend on them.
  Speaker bare(nullptr, nullptr, nullptr);
  bare.speak("Only the file");
  bare.flush_status_file();
  EXPECT_EQ(read_file(BRAILLE_STATUS_FILE()), braille_status_bytes("Only the file"));
}

TEST_F(SpeakerTest, ADestroyedSpeakerLeavesNoTimerBehind) {
  {
    Speaker short_lived(nullptr, std::make_unique<testing::RecordingScriptRunner>(runs_),
                        std::make_shared<testing::LoopOutputTimer>(loop_));
    // This schedules a run and then destroys the speaker. runs_ belongs to the fixture, so a timer
    // that survived would show up there.
    short_lived.speak("Going");
  }
  loop_.advance(milliseconds(5000));
  EXPECT_TRUE(runs_.empty());
}

TEST_F(SpeakerTest, ReplacedBackendsTakeOverAndThePendingRunIsDropped) {
  speaker_.speak("Before");
  std::vector<std::string> spoken, runs;
  speaker_.replace_backends(std::make_unique<testing::RecordingSpeech>(spoken),
                            std::make_unique<testing::RecordingScriptRunner>(runs),
                            std::make_shared<testing::LoopOutputTimer>(loop_));
  // The run for "Before" is cancelled during the replacement, so neither the old nor the new
  // runner receives it.
  EXPECT_EQ(loop_.pending_timers(), 0u);
  speaker_.speak("After");
  loop_.advance(milliseconds(1800));
  EXPECT_EQ(spoken, std::vector<std::string>{"After"});
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs_.empty());
}

TEST_F(SpeakerTest, SpeakingNeverWaitsForTheStatusFile) {
  // A status file that blocks every writer until someone reads it, as a stalled disk would.
  std::filesystem::create_directories(BRAILLE_STATUS_DIR());
  // Opening a FIFO for writing blocks until another party opens it for reading, which holds the
  // background write at a known point.
  ASSERT_EQ(::mkfifo(BRAILLE_STATUS_FILE().c_str(), 0600), 0);
  // speak runs on its own thread so that a blocking call shows as a timeout. The read further down
  // releases the writer in either case, so the test can end.
  auto spoke = std::async(std::launch::async, [this] { speaker_.speak("Post sent"); });
  const bool returned = spoke.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "speak waited for the disk";
  EXPECT_EQ(spoken_, std::vector<std::string>{"Post sent"});
  std::string bytes = read_file(BRAILLE_STATUS_FILE()).value_or("");  // lets the writer go on
  EXPECT_EQ(bytes, braille_status_bytes("Post sent"));
  loop_.advance(milliseconds(1800));
  EXPECT_EQ(runs_.size(), 1u);
}

TEST(BrailleStatusBytes, AreUtf16LeWithByteOrderMarkAndCrLf) {
  // "é" U+00E9, "€" U+20AC, "😀" U+1F600 (a surrogate pair); LF, CR LF and a lone CR.
  const std::string bytes = braille_status_bytes("\xC3\xA9\n\xE2\x82\xAC\r\n\xF0\x9F\x98\x80\rz");
  // The length is given because the text contains zero bytes that would end a C string early: 2
  // for the mark, 6 + 6 + 8 for the three lines and 2 for "z" make 24. LF, CR LF and a lone CR
  // each come out as one CR LF pair.
  const std::string expected(
      "\xFF\xFE"
      "\xE9\x00\r\x00\n\x00"
      "\xAC\x20\r\x00\n\x00"
      "\x3D\xD8\x00\xDE\r\x00\n\x00"
      "z\x00",
      24);
  EXPECT_EQ(bytes, expected);
}

TEST(NormalizeBrailleText, CollapsesEveryRunOfWhiteSpace) {
  // White space at both ends is removed, not shortened to one space, so a text of nothing but
  // white space becomes empty.
  EXPECT_EQ(normalize_braille_text("  New\tpost\r\n\n from  Ann "), "New post from Ann");
  EXPECT_EQ(normalize_braille_text(" \n "), "");
}

}  // namespace
}  // namespace ferrow
