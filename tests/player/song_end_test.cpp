// The song once through: `--render-module` without `--seconds` ends with the tick that
// would read a row of the song a second time (after jumps, breaks and speed changes, or
// after the player has wrapped a song without a jump past position 128), `--loops N`
// renders N passes, and what it writes are the mixer's own bytes.
#include "player/song_end.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frontend/render_module.h"
#include "testkit/fixtures.h"
#include "testkit/stderr_capture.h"
#include "testkit/wav_file.h"
#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

constexpr std::uint16_t kRate = 11025;
constexpr std::uint64_t kSamplesPerTick = 221;  // round(11025 / 50), half away from zero

// Samples before the tick that reads row 0 again after `ticks` ticks of rows: the first
// tick follows the first sample and row 0 is read on the sixth.
std::uint64_t SamplesFor(std::uint64_t ticks) {
  return 1 + (5 + ticks) * kSamplesPerTick;
}

ModuleWriter Song(std::vector<std::uint8_t> order) {
  ModuleWriter w;
  w.samples[0] = ModuleWriter::Constant(400, 0);
  for (int k = 0; k < 800; ++k) w.samples[0].data[k] = static_cast<std::uint8_t>(k * 5);
  w.samples[0].repeat_start = 100;
  w.samples[0].repeat_length = 300;
  for (std::size_t i = 0; i < order.size(); ++i) w.orders[i] = order[i];
  for (int p = 0; p <= *std::max_element(order.begin(), order.end()); ++p) {
    for (int row = 0; row < 64; row += 4)
      w.Set(p, row, 1 + row / 4 % 4, Note{static_cast<std::uint16_t>(300 + 20 * p + row), 1, 0, 0});
  }
  return w;
}

struct Pass {
  const char* what;
  ModuleWriter song;
  int loops;
  std::uint64_t ticks;  // of rows played before the render stops
};

std::vector<Pass> Passes() {
  std::vector<Pass> passes;
  ModuleWriter back = Song({0});
  back.Set(0, 63, 4, Note{0, 0, 0xB, 0});
  passes.push_back({"a jump back to the start", back, 1, 64 * 6});
  passes.push_back({"three passes of it", back, 3, 3 * 64 * 6});

  // Positions 0, 1, 2, then back to 1: the second pass is positions 1 and 2.
  ModuleWriter middle = Song({0, 1, 2});
  middle.Set(2, 63, 2, Note{0, 0, 0xB, 1});
  passes.push_back({"a jump into the middle", middle, 1, 3 * 64 * 6});
  passes.push_back({"two passes of it", middle, 2, 3 * 64 * 6 + 2 * 64 * 6});

  // Row 0 breaks into row 32 of the next position, whose last row jumps back.
  ModuleWriter broken = Song({0, 1});
  broken.Set(0, 0, 3, Note{300, 1, 0xD, 0x20});
  broken.Set(1, 63, 1, Note{0, 0, 0xB, 0});
  passes.push_back({"a break into a later row", broken, 1, 6 + 32 * 6});

  ModuleWriter slow = Song({0});
  slow.Set(0, 0, 2, Note{320, 1, 0xF, 3});
  slow.Set(0, 63, 2, Note{0, 0, 0xB, 0});
  passes.push_back({"speed 3", slow, 1, 64 * 3});

  // No jump at all: the player goes on through the 128 order entries (all pattern 0) and
  // wraps to position 1.
  ModuleWriter endless = Song({0});
  endless.Set(0, 0, 2, Note{320, 1, 0xF, 1});
  passes.push_back({"a song without a jump", endless, 1, 128 * 64});
  return passes;
}

TEST(SongEnd, RenderStopsWhereTheSongComesRound) {
  for (const Pass& pass : Passes()) {
    SCOPED_TRACE(pass.what);
    testkit::TempDir dir;
    const std::vector<std::uint8_t> module = pass.song.Bytes();
    std::ofstream(dir.path() / "SONG.MOD", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()),
               static_cast<std::streamsize>(module.size()));
    const auto out = dir.path() / "out.wav";
    std::vector<std::string> args = {(dir.path() / "SONG.MOD").string(), "--rate",
                                     std::to_string(kRate), "-o", out.string()};
    if (pass.loops != 1) args.insert(args.end(), {"--loops", std::to_string(pass.loops)});
    ASSERT_EQ(frontend::RenderModuleMain(args), 0);
    const testkit::WavFile wav = testkit::ReadWavFile(out);
    const std::uint64_t samples = SamplesFor(pass.ticks);
    ASSERT_EQ(wav.data_size, samples);

    // The same bytes as the mixer gives in pieces of its own.
    PlayerRig rig;
    ASSERT_EQ(rig.Load(pass.song, kRate), 0);
    std::vector<std::uint8_t> want;
    while (want.size() < samples) {
      const auto piece =
          rig.Mix(static_cast<std::uint16_t>(std::min<std::uint64_t>(samples - want.size(), 5000)));
      want.insert(want.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(std::equal(want.begin(), want.end(), wav.data.begin()));
  }
}

using testkit::ErrorsOf;

TEST(SongEnd, RenderOfAnEndlessPassStopsAtAnHourOrTheWavLimit) {
  testkit::TempDir dir;
  // Speed 0: every row lasts 256 ticks, so the 8192 rows before the wrap take 11.6 hours.
  ModuleWriter crawl = Song({0});
  crawl.Set(0, 0, 2, Note{320, 1, 0xF, 0});
  const std::vector<std::uint8_t> module = crawl.Bytes();
  std::ofstream(dir.path() / "SONG.MOD", std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()),
             static_cast<std::streamsize>(module.size()));
  const auto out = dir.path() / "out.wav";
  const std::vector<std::string> args = {(dir.path() / "SONG.MOD").string(), "--rate", "4000", "-o",
                                         out.string()};
  int code = -1;
  std::string errors = ErrorsOf([&] { code = frontend::RenderModuleMain(args); });
  EXPECT_EQ(code, 0);
  EXPECT_NE(errors.find("did not come round within 3600 s"), std::string::npos) << errors;
  EXPECT_EQ(testkit::ReadWavFile(out).data_size, 3600u * 4000);

  errors = ErrorsOf([&] { code = frontend::RenderModuleMain(args, 1001); });
  EXPECT_EQ(code, 0);
  EXPECT_NE(errors.find("the song at 4000 Hz outgrows the WAV format's 4 GiB"), std::string::npos)
      << errors;
  EXPECT_EQ(testkit::ReadWavFile(out).data_size, 1001u);
}

TEST(SongEnd, LoopsAndSecondsExcludeEachOther) {
  testkit::TempDir dir;
  const std::vector<std::uint8_t> module = Song({0}).Bytes();
  const auto mod = (dir.path() / "SONG.MOD").string();
  std::ofstream(mod, std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()),
             static_cast<std::streamsize>(module.size()));
  const auto out = (dir.path() / "o.wav").string();
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--loops", "0"},
                                                {"--loops", "two"},
                                                {"--loops"},
                                                {"--loops", "2", "--seconds", "1"},
                                                {"--seconds", "1", "--loops", "1"}}) {
    std::vector<std::string> args = {mod, "--rate", "8000", "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(frontend::RenderModuleMain(args), 2); }).rfind("usage", 0),
              0u)
        << extra[0] << " " << extra.back();
  }
}

// A row tick is the one that finds the tick count at 1; rows are told apart by song
// position and row, and a new pass forgets all but the row that starts it.
TEST(SongEnd, WatchNotesRowsPerPass) {
  PlayerRig rig;
  ASSERT_EQ(rig.Load(Song({0, 1}), kRate), 0);
  ModulePlayer& pl = rig.program->player;
  SongEndWatch watch;
  EXPECT_FALSE(SongEndWatch::NextTickReadsRow(pl));  // 6: five ticks before the first row
  pl.TickCounter = 1;
  EXPECT_TRUE(SongEndWatch::NextTickReadsRow(pl));
  EXPECT_FALSE(watch.ReadsRowAgain(pl));
  EXPECT_TRUE(watch.ReadsRowAgain(pl));
  pl.CurrentRow = 5;
  EXPECT_FALSE(watch.ReadsRowAgain(pl));
  pl.SongPosition = 2;
  pl.CurrentRow = 0;
  EXPECT_FALSE(watch.ReadsRowAgain(pl));
  watch.StartPass();  // position 2, row 0 starts the new pass
  EXPECT_TRUE(watch.ReadsRowAgain(pl));
  pl.SongPosition = 1;
  EXPECT_FALSE(watch.ReadsRowAgain(pl));
}

}  // namespace
}  // namespace qor::testing
