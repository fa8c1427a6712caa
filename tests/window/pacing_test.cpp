#include "frontend/realtime/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga.h"

namespace qor::frontend {
namespace {

using platform::Time;

constexpr HostNanos kMs = 1'000'000;
constexpr double kDeviceRate = 48000;
constexpr std::int64_t kDeviceBuffer = 512;     // samples the device takes at a time
constexpr Time kChunk = platform::Millis(10);   // the card's output reaches the host so
constexpr HostNanos kEmulationCost = 1 * kMs;   // host time to run one machine frame
constexpr HostNanos kSleepOvershoot = 100'000;  // a sleep ends this late

struct Host {
  const char* name;
  double refresh_hz;     // the display's true refresh; 0: variable refresh
  double reported_hz;    // what the display mode says
  double audio_drift;    // the sound device's crystal error; NaN: no sound device
  double seconds;        // host seconds to run
  double stall_at = -1;  // the host stops the machine once (a window drag), for
  HostNanos stall = 0;   // this long
  double warm_up = 3;    // seconds not counted at the start and after the stall
};

// What a run on a simulated host saw.
struct SimRun {
  std::vector<std::int64_t> presented;  // frame numbers, in present order
  std::vector<HostNanos> shown_at;      // the refresh at which each became visible
  std::int64_t frames = 0;
  int underruns = 0;          // device buffers that found the queue short
  Time worst_lead_error = 0;  // |machine - heard - lead|
  Time worst_host_error = 0;  // without sound: |machine - host clock - offset|
  double rate = 1;
};

// Runs the machine's frames against a host with a display (a present waits for the next
// refresh) and a sound device that takes whole buffers at its own rate. Figures from the
// first seconds and from those after a stall are not counted.
SimRun Simulate(const Host& h) {
  const Time frame = platform::Vga::FrameStart(1);
  Pacing::Settings s;
  s.frame_period = frame;
  s.refresh_hz = h.reported_hz;
  Pacing pacing(s);
  const bool sound = !std::isnan(h.audio_drift);
  const double pull_every = 1e9 * kDeviceBuffer / (kDeviceRate * (1 + (sound ? h.audio_drift : 0)));
  const HostNanos refresh = h.refresh_hz > 0 ? std::llround(1e9 / h.refresh_hz) : 0;
  const auto warm_up = static_cast<HostNanos>(h.warm_up * 1e9);

  SimRun r;
  HostNanos now = 7 * kMs;
  std::int64_t fed = 0, consumed = 0;  // device samples
  double next_pull = -1;
  bool stalled = false;
  HostNanos count_from = warm_up;
  Time host_offset = 0;
  bool have_offset = false;
  auto samples_at = [](Time t) {
    return static_cast<std::int64_t>(static_cast<double>(t) * kDeviceRate / 1e12);
  };
  auto TimeOf = [](std::int64_t samples) {
    return static_cast<Time>(std::llround(static_cast<double>(samples) * 1e12 / kDeviceRate));
  };
  auto pulls_until = [&](HostNanos t) {
    while (next_pull >= 0 && next_pull <= static_cast<double>(t)) {
      if (fed - consumed < kDeviceBuffer) {
        if (next_pull >= static_cast<double>(count_from)) ++r.underruns;
        consumed = fed;
      } else {
        consumed += kDeviceBuffer;
      }
      next_pull += pull_every;
    }
  };

  for (std::int64_t n = 0; now < static_cast<HostNanos>(h.seconds * 1e9); ++n) {
    const Time t = frame * (n + 1);
    now += kEmulationCost;
    if (!stalled && h.stall_at >= 0 && static_cast<double>(now) >= h.stall_at * 1e9) {
      stalled = true;
      now += h.stall;
      count_from = now + warm_up;
      r.presented.clear();
      r.shown_at.clear();
      have_offset = false;
    }
    if (sound) {
      pulls_until(now);
      std::int64_t until = samples_at(t / kChunk * kChunk);
      // A dry queue takes the new sound from what is heard now on (older is past).
      if (fed == consumed) consumed = std::max(consumed, samples_at(pacing.HeardAt(now)));
      if (until > fed) fed = until;
      if (next_pull < 0) next_pull = static_cast<double>(now);
    }
    for (;;) {
      if (sound) {
        pulls_until(now);
        pacing.OnAudioPosition(now, TimeOf(fed), TimeOf(fed - consumed));
      }
      HostNanos wait = pacing.WaitBefore(t, now);
      if (wait <= 0) break;
      now += std::min(wait, 2 * kMs) + kSleepOvershoot;
    }
    if (now >= count_from) {
      if (sound) {
        Time heard = TimeOf(consumed);
        r.worst_lead_error = std::max<Time>(r.worst_lead_error, std::llabs(t - heard - s.lead));
      } else {
        Time host = now * 1000;
        if (!have_offset) host_offset = t - host, have_offset = true;
        r.worst_host_error = std::max<Time>(r.worst_host_error, std::llabs(t - host - host_offset));
      }
    }
    if (pacing.ShouldPresent(t + frame, now)) {
      HostNanos start = now;
      if (refresh > 0)
        now = (now / refresh + 1) * refresh + 50'000;
      else
        now += 200'000;
      pacing.OnPresented(start, now);
      if (start >= count_from) {
        r.presented.push_back(n);
        r.shown_at.push_back(refresh > 0 ? now / refresh : now);
      }
    }
    r.frames = n + 1;
  }
  r.rate = pacing.Rate();
  return r;
}

const double kNoSound = std::nan("");

class PacingOnHosts : public ::testing::TestWithParam<Host> {};

TEST_P(PacingOnHosts, FramesReachTheDisplayEvenlyAndTheMachineFollowsTheSound) {
  const Host& h = GetParam();
  SimRun r = Simulate(h);
  ASSERT_GT(r.presented.size(), 1000u);
  for (std::size_t i = 1; i < r.presented.size(); ++i) {
    std::int64_t step = r.presented[i] - r.presented[i - 1];
    ASSERT_GT(step, 0) << "frame " << r.presented[i] << " out of order";
    if (h.refresh_hz == 0 || h.refresh_hz >= 70.09) {
      // A display as fast as the machine shows every frame.
      ASSERT_EQ(step, 1) << "frame " << r.presented[i] - 1 << " dropped";
    } else {
      // 70 to 60: one frame in seven dropped, never two in a row, and every refresh
      // shows a new frame.
      ASSERT_LE(step, 2) << "two frames dropped before " << r.presented[i];
      ASSERT_EQ(r.shown_at[i] - r.shown_at[i - 1], 1)
          << "frame " << r.presented[i - 1] << " shown twice in a row";
    }
  }
  if (h.refresh_hz > 0 && h.refresh_hz < 70.09) {
    double kept = static_cast<double>(r.presented.size()) /
                  static_cast<double>(r.presented.back() - r.presented.front() + 1);
    double machine_hz = 70.09 * (1 + (std::isnan(h.audio_drift) ? 0 : h.audio_drift));
    EXPECT_NEAR(kept, h.refresh_hz / machine_hz, 0.01);
  }
  if (std::isnan(h.audio_drift)) {
    EXPECT_LE(r.worst_host_error, platform::Millis(3));
  } else {
    EXPECT_EQ(r.underruns, 0);
    // The queue holds the lead, give or take one device buffer and one output chunk.
    EXPECT_LE(r.worst_lead_error, platform::Millis(22));
    EXPECT_NEAR(r.rate, 1 + h.audio_drift, 0.0005);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, PacingOnHosts,
    ::testing::Values(Host{"At60Hz", 60, 60, 0, 120},
                      Host{"At59_94HzReportedAs60WithFastSound", 59.94, 60, 0.003, 300},
                      Host{"At75HzWithSlowSound", 75, 75, -0.005, 300},
                      Host{"At144HzWithFastSound", 144, 144, 0.005, 120},
                      Host{"VariableRefresh", 0, 0, 0.001, 120},
                      Host{"At60HzNotReported", 60, 0, 0, 120},
                      Host{"At144HzNotReported", 144, 0, 0, 120},
                      Host{"At60HzWithoutSound", 60, 60, kNoSound, 120},
                      // SDL's dummy sound driver: the clock takes some seconds to follow.
                      Host{"At60HzWithADeviceFarOff", 60, 60, 0.067, 120, -1, 0, 15},
                      Host{"At60HzAfterAStall", 60, 60, 0.002, 120, 30, 600 * kMs},
                      Host{"WithoutSoundAfterAStall", 0, 0, kNoSound, 60, 20, 900 * kMs}),
    [](const ::testing::TestParamInfo<Host>& param) { return std::string(param.param.name); });

// After a stall the machine does not race to catch up: within the next second it runs
// at most the time it is allowed to be late beyond real time.
TEST(Pacing, LateMachineIsNotChased) {
  Pacing::Settings s;
  s.frame_period = platform::Vga::FrameStart(1);
  Pacing p(s);
  p.Start(0, 0);
  EXPECT_GT(p.WaitBefore(platform::Millis(100), 0), 0);
  // Two seconds of host time pass with the machine held at 0.1 s of its own.
  const HostNanos later = 2000 * kMs;
  EXPECT_EQ(p.WaitBefore(platform::Millis(100), later), 0);
  // The clock came back to the machine: the next frame is waited for again.
  EXPECT_GT(p.WaitBefore(platform::Millis(100) + s.frame_period, later), 0);
}

}  // namespace
}  // namespace qor::frontend
