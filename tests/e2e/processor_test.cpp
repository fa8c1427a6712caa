// The show on machines of different speed, each a whole headless run: what happens at
// the setup's rates on each, as the README's table of machines and rates tells it.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/intro_run.h"
#include "tools/machines/show_on_machine.h"

namespace qor::e2e {
namespace {

using machines::ShowOutcome;
using machines::ShowSetting;
using machines::Verdict;
using platform::CpuClass;

ShowSetting On(CpuClass cpu, int mhz, std::uint8_t rate_index, std::uint8_t speed_mode = 0) {
  ShowSetting s;
  s.cpu = cpu;
  s.mhz = mhz;
  s.rate_index = rate_index;
  s.speed_mode = speed_mode;
  return s;
}

TEST(Processor, EachMachinePlaysTheShowThroughFallsBehindOrMeetsTheWatchdog) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  struct Case {
    const char* what;
    ShowSetting setting;
    Verdict verdict;
    const char* watchdog_stage;
  };
  const Case cases[] = {
      {"the lowest rate on a 286 at 12 MHz", On(CpuClass::k80286, 12, 0), Verdict::kInTime, ""},
      {"the highest on the default machine", On(CpuClass::k80386, 33, 17), Verdict::kInTime, ""},
      {"the same in water mode", On(CpuClass::k80386, 33, 17, 1), Verdict::kInTime, ""},
      {"the highest on a 486 at 25 MHz, water", On(CpuClass::k80486, 25, 17, 1), Verdict::kInTime,
       ""},
      // Each frame mixes its budget however late it is: the picture slows, the music
      // stalls, but no frame takes five frames' time.
      {"the highest on a 286 at 6 MHz", On(CpuClass::k80286, 6, 17), Verdict::kBehind, ""},
      {"the lowest on a 286 at 2 MHz", On(CpuClass::k80286, 2, 0), Verdict::kBehind, ""},
      {"the highest on a 286 at 2 MHz", On(CpuClass::k80286, 2, 17), Verdict::kWatchdog,
       "intro wait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShowOutcome o = machines::RunShow(ProgramFile(), c.setting);
    EXPECT_EQ(o.verdict, c.verdict) << machines::Describe(o);
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.ended) << "the closing page follows every way the show ends";
    EXPECT_EQ(o.watchdog_stage, c.watchdog_stage);
    // The fade-outs' 512 frames (a display frame more where they begin late in one).
    if (c.verdict == Verdict::kWatchdog) {
      EXPECT_EQ(o.fade_out_frames, 0) << "the watchdog ends the show without fades";
    } else if (c.verdict == Verdict::kInTime) {
      EXPECT_GE(o.fade_out_frames, 512);
      EXPECT_LE(o.fade_out_frames, 513);
    } else {
      EXPECT_GT(o.fade_out_frames, 600) << "late frames stretch the fades";
    }
    if (c.verdict == Verdict::kInTime) {
      EXPECT_LT(o.worst, 1.0);
      // The card waits only while the raster interrupt holds the line: at most 1.4 ms at
      // the top of a frame, 3.1 ms with the water effect at the split (see the music's
      // joins in the README), never for the mixer.
      EXPECT_LT(o.longest_gap,
                c.setting.speed_mode == 1 ? platform::Micros(3200) : platform::Micros(1500));
    } else {
      EXPECT_GT(o.behind_frames, 0);
    }
  }
}

TEST(Processor, UnderAMemoryManagerEveryBlockOfMusicStartsLate) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  // A 386 at 16 MHz at the highest rate: the card's interrupt is reflected by the
  // manager and the nine DMA port writes that start the next block each trap to it,
  // so the card idles at every join for a few tenths of a millisecond.
  ShowSetting plain = On(CpuClass::k80386, 16, 17);
  ShowSetting ems = plain;
  ems.ems = true;
  const ShowOutcome without = machines::RunShow(ProgramFile(), plain);
  const ShowOutcome with = machines::RunShow(ProgramFile(), ems);
  EXPECT_EQ(without.verdict, Verdict::kInTime);
  EXPECT_EQ(with.verdict, Verdict::kInTime);
  EXPECT_GT(with.gaps, without.gaps + 50);
  EXPECT_GT(with.worst, without.worst);
}

}  // namespace
}  // namespace qor::e2e
