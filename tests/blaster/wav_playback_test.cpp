// End to end: a program that double-buffers like the show's playback (two buffers, each
// block count MixLength - 2, the next block started from the card's interrupt, the
// second buffer one byte later in stereo) is recorded to a WAV file whose samples must
// be exactly the bytes played, gapless, at the slot the first block started in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "frontend/record/wav_recorder.h"
#include "platform/blaster.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"
#include "testkit/host_faults.h"
#include "testkit/wav_file.h"
#include "tests/blaster/rig.h"

namespace qor::platform {
namespace {

constexpr std::uint32_t kBuffers[2] = {0x20010, 0x30010};
constexpr std::uint16_t kMixLength = 600;
constexpr int kBlocks = 5;

std::uint8_t Sample(int block, int i) {
  return static_cast<std::uint8_t>((block * 37 + i) % 127);
}

// The file's header must describe exactly the samples that follow it.
testkit::WavFile ReadWav(const std::filesystem::path& path) {
  testkit::WavFile w = testkit::ReadWavFile(path);
  EXPECT_EQ(w.riff_tag, "RIFF");
  EXPECT_EQ(w.riff_size, w.file_size - 8);
  EXPECT_EQ(w.wave_fmt_tag, "WAVEfmt ");
  EXPECT_EQ(w.format, 1);  // PCM
  EXPECT_EQ(w.bits, 8);
  // The samples, and a finished file's pad byte after an odd number of them.
  EXPECT_LE(w.data_size, w.file_size - 44);
  EXPECT_LE(w.file_size - 44, w.data_size + w.data_size % 2);
  return w;
}

class DoubleBuffered {
 public:
  DoubleBuffered(Machine& m, bool stereo) : m_(m), stereo_(stereo) {}

  void Fill(int block) {
    for (int i = 0; i < kMixLength; ++i) m_.mem().Ram()[kBuffers[block % 2] + i] = Sample(block, i);
  }
  std::uint32_t Address(int block) const {
    return kBuffers[block % 2] + (stereo_ && block % 2 ? 1 : 0);
  }
  void Start(int block, bool time_constant) {
    rig::ProgramChannel1(m_, Address(block), kMixLength - 2);
    if (time_constant) rig::Dsp(m_, {0x40, stereo_ ? std::uint8_t{0xE9} : std::uint8_t{0xD3}});
    rig::Dsp(m_, {0x48, (kMixLength - 2) & 0xFF, (kMixLength - 2) >> 8, 0x91});
  }
  // What the card must play: MixLength - 1 bytes per block.
  std::vector<std::uint8_t> Expected() const {
    std::vector<std::uint8_t> all;
    for (int b = 0; b < kBlocks; ++b) {
      int from = stereo_ && b % 2 ? 1 : 0;
      for (int i = from; i < from + kMixLength - 1; ++i) all.push_back(Sample(b, i));
    }
    return all;
  }

 private:
  Machine& m_;
  bool stereo_;
};

TEST(WavPlayback, DoubleBufferedBlocksComeOutExactlyAndGapless) {
  for (bool stereo : {false, true}) {
    testkit::TempDir dir;
    const auto path = dir.path() / "out.wav";
    Machine m(rig::WithCard(BlasterModel::kPro));
    std::int64_t first_slot = 0;
    {
      WavRecorder wav(path);
      m.SetAudioSink(&wav);
      DoubleBuffered player(m, stereo);
      int playing = 0;
      rig::IrqCounter irq(m, 7);
      std::function<void()> on_block_end = [&] {
        if (playing + 1 < kBlocks) player.Start(playing + 1, false);
        if (playing + 2 < kBlocks) player.Fill(playing + 2);  // the buffer just played
        ++playing;
        irq.then = on_block_end;
      };
      irq.then = on_block_end;
      player.Fill(0);
      player.Fill(1);
      ASSERT_EQ(rig::ResetDsp(m), 0xAA);
      rig::SetStereo(m, stereo);
      rig::Dsp(m, {0xD1});
      m.Spend(Millis(3));
      player.Start(0, true);
      const Time period = Blaster::BytePeriod(stereo ? 0xE9 : 0xD3);
      first_slot = (m.Now() + period - 1) / period;
      if (stereo && first_slot % 2) ++first_slot;
      while (irq.times.size() < kBlocks) m.Spend(Millis(1));
      m.Spend(Millis(2));
      m.blaster().FlushAudio();
      wav.Finish();
    }
    testkit::WavFile w = ReadWav(path);
    EXPECT_EQ(w.channels, stereo ? 2 : 1);
    EXPECT_EQ(w.rate, stereo ? 21739u : 22222u);
    DoubleBuffered player(m, stereo);
    const auto expected = player.Expected();
    ASSERT_GT(w.data.size(), first_slot + expected.size() + 20);
    for (std::int64_t s = 0; s < first_slot; ++s) ASSERT_EQ(w.data[s], 128) << s;
    std::vector<std::uint8_t> played(w.data.begin() + first_slot,
                                     w.data.begin() + first_slot + expected.size());
    EXPECT_EQ(played, expected) << (stereo ? "stereo" : "mono");
    EXPECT_EQ(w.data[first_slot + expected.size()], 128);
    EXPECT_EQ(w.data.back(), 128);
  }
}

TEST(WavRecorder, KeepsTheFirstFormatAndConvertsLaterChunksByTime) {
  testkit::TempDir dir;
  const auto path = dir.path() / "mixed.wav";
  {
    qor::WavRecorder wav(path);
    const std::uint8_t mono[] = {10, 20, 30, 40};
    wav.OnAudio(0, AudioFormat{1000, 1}, mono);  // 4 ms
    // 2 ms of stereo at twice the rate: 4 frames become 2 mono samples.
    const std::uint8_t stereo[] = {50, 60, 70, 80, 90, 100, 110, 120};
    wav.OnAudio(Millis(4), AudioFormat{2000, 2}, stereo);
    wav.Finish();
  }
  testkit::WavFile w = ReadWav(path);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.rate, 1000u);
  EXPECT_EQ(w.data, (std::vector<std::uint8_t>{10, 20, 30, 40, 55, 95}));
}

TEST(WavRecorder, NothingPlayedGivesAnEmptyStream) {
  testkit::TempDir dir;
  { qor::WavRecorder wav(dir.path() / "empty.wav"); }
  testkit::WavFile w = ReadWav(dir.path() / "empty.wav");
  EXPECT_TRUE(w.data.empty());
  EXPECT_EQ(w.channels, 1);
}

// RIFF chunks keep an even length: mono sound of an odd number of bytes is followed by a
// pad byte that the sizes account for.
TEST(WavRecorder, OddLengthDataIsPadded) {
  testkit::TempDir dir;
  const auto path = dir.path() / "odd.wav";
  {
    qor::WavRecorder wav(path);
    const std::uint8_t mono[] = {10, 20, 30};
    wav.OnAudio(0, AudioFormat{1000, 1}, mono);
  }
  testkit::WavFile w = ReadWav(path);
  EXPECT_EQ(w.file_size, 44u + 4u);
  EXPECT_EQ(w.data, (std::vector<std::uint8_t>{10, 20, 30}));
}

// A FIFO (or a device) as the file is refused at once: the header must be written again
// at the end, and opening a FIFO to write would wait for a reader.
TEST(WavRecorder, RefusesAFileThatIsNoRegularFile) {
  testkit::TempDir dir;
  const auto path = dir.path() / "fifo.wav";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // A reader, so that a recorder that opened the FIFO would not wait for one.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_THROW(qor::WavRecorder wav(path), std::runtime_error);
  close(reader);
  EXPECT_THROW(qor::WavRecorder wav("/dev/null"), std::runtime_error);
}

// A second of 11025 Hz mono, the byte at each sample telling where it stands.
std::vector<std::uint8_t> Second(int s) {
  std::vector<std::uint8_t> out(11025);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + s * 3);
  return out;
}

// While the recording runs (or after a kill, which leaves the file as it is on disk), the
// header describes the sound the file holds: it is brought up to date each time a second
// of sound has gone out.
TEST(WavRecorder, HeaderKeepsUpWithTheSoundOnDisk) {
  testkit::TempDir dir;
  const auto path = dir.path() / "running.wav";
  qor::WavRecorder wav(path);
  std::vector<std::uint8_t> fed;
  for (int s = 0; s < 3; ++s) {
    const auto second = Second(s);
    for (std::size_t at = 0; at < second.size(); at += 441) {
      const std::span<const std::uint8_t> chunk(second.data() + at,
                                                std::min<std::size_t>(441, second.size() - at));
      wav.OnAudio(Seconds(s) + static_cast<Time>(at) * kPicosPerSecond / 11025,
                  AudioFormat{11025, 1}, chunk);
    }
    fed.insert(fed.end(), second.begin(), second.end());
  }
  testkit::WavFile w = ReadWav(path);  // the file as it stands, not finished
  EXPECT_EQ(w.rate, 11025u);
  EXPECT_GE(w.data.size(), 2u * 11025);
  EXPECT_EQ(w.data, std::vector<std::uint8_t>(
                        fed.begin(), fed.begin() + static_cast<std::ptrdiff_t>(w.data.size())));
  wav.Finish();
  EXPECT_EQ(ReadWav(path).data, fed);
}

// The disk fills up in the middle: the header is put right for the sound that reached
// the file, nothing more is written, and Finish reports the failure.
TEST(WavRecorder, FullDiskLeavesAWholeFileAndSaysSo) {
  testkit::TempDir dir;
  const auto path = dir.path() / "full.wav";
  std::vector<std::uint8_t> fed;
  {
    testkit::FileSizeLimit full(44 + 15000);
    qor::WavRecorder wav(path);
    for (int s = 0; s < 3; ++s) {
      const auto second = Second(s);
      wav.OnAudio(Seconds(s), AudioFormat{11025, 1}, second);
      fed.insert(fed.end(), second.begin(), second.end());
    }
    EXPECT_THROW(wav.Finish(), std::runtime_error);
  }
  testkit::WavFile w = ReadWav(path);
  EXPECT_EQ(w.data.size(), 15000u);
  EXPECT_EQ(w.data, std::vector<std::uint8_t>(fed.begin(), fed.begin() + 15000));
}

// At the format's limit (a small one here) the data stops, the sizes stay true, and the
// user is told how much the file holds; before that, nothing is said.
TEST(WavRecorder, StopsAtTheFormatsLimitAndSaysSo) {
  testkit::TempDir dir;
  const auto path = dir.path() / "long.wav";
  ::testing::internal::CaptureStderr();
  {
    qor::WavRecorder wav(path, 15001);
    for (int s = 0; s < 2; ++s) wav.OnAudio(Seconds(s), AudioFormat{11025, 1}, Second(s));
    wav.Finish();
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the WAV format holds at most 4 GiB of sound; " + path.string() +
                      " holds the first 1.36 s of it"),
            std::string::npos)
      << said;
  testkit::WavFile w = ReadWav(path);
  EXPECT_EQ(w.data_size, 15001u);
  EXPECT_EQ(w.file_size, 44u + 15002u);  // and the pad byte
  EXPECT_EQ(w.riff_size, w.file_size - 8);
}

// Until the card plays, the run's silence goes to the file as time passes, so that a run
// killed then leaves it; the card's first chunk, from power-on, then takes the file over.
TEST(WavRecorder, SilenceGoesOutUntilTheCardPlays) {
  testkit::TempDir dir;
  const auto path = dir.path() / "lead.wav";
  qor::WavRecorder wav(path);
  wav.Pass(Seconds(1));
  wav.Pass(Seconds(2));
  testkit::WavFile before = ReadWav(path);  // as a kill would leave it
  EXPECT_EQ(before.rate, 22050u);
  EXPECT_EQ(before.data_size, 2u * 22050);
  EXPECT_TRUE(std::all_of(before.data.begin(), before.data.end(),
                          [](std::uint8_t v) { return v == 0x80; }));
  const std::uint8_t played[] = {1, 2, 3, 4};
  wav.OnAudio(0, AudioFormat{1000, 1}, played);
  wav.Pass(Seconds(3));  // the card plays: time alone adds nothing
  EXPECT_FALSE(wav.PlayedNothing());
  wav.Finish();
  testkit::WavFile after = ReadWav(path);
  EXPECT_EQ(after.rate, 1000u);
  EXPECT_EQ(after.data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace qor::platform
