// Real-time pacing of the machine in a window. The machine has its own clock (70.09 frames
// per second, the card's sample rate); the host has a display with a refresh rate of its
// own and a sound device with a crystal of its own. Sound sets the pace: the machine runs
// a fixed lead ahead of the sample the device is playing, so the device's queue holds
// about that lead and never runs dry in steady state, and over minutes picture and sound
// cannot drift apart.
//
// The device reports its position in coarse steps (whole device buffers). Following those
// steps directly would make the machine's frames jitter by a buffer's length, so the
// pacing keeps a smooth clock, a host-time-to-machine-time line, and steers it onto the
// device's position with a slow phase-locked loop (phase and rate, a few seconds' time
// constant). Without sound the line is the host's own clock.
//
// Presenting. With vertical sync a present waits for the display's next refresh. At a
// display slower than the machine (60 Hz) a frame is presented only when the next one will
// not be ready before the same refresh, so every refresh shows a new frame and one in seven
// is dropped; at faster displays (75, 144 Hz) every frame is presented; with variable or
// unknown refresh every frame is presented at once. The refresh phase is taken from
// presents that had to wait. A display whose rate is not known but whose presents wait
// all the same (vertical sync simulated by the renderer, a driver that does not say)
// has its refresh period learnt from the times between such presents: the lower quartile,
// since a late frame makes a gap of two refreshes and a present that returned late one
// a little short.
//
// No SDL here: host times are nanoseconds of a steady clock, given by the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/time.h"

namespace qor::frontend {

using HostNanos = std::int64_t;

class Pacing {
 public:
  struct Settings {
    platform::Time frame_period = 0;             // the machine's display frame
    platform::Time lead = platform::Millis(50);  // the machine ahead of what is heard
    double refresh_hz = 0;                       // 0: variable or unknown refresh
  };

  // Beyond this the machine is not chased: the clock jumps (host stalled or too slow).
  static constexpr platform::Time kMaxLate = platform::Millis(150);
  // An audio position this far off the smooth clock is taken as it is.
  static constexpr platform::Time kSnap = platform::Millis(100);
  // The smooth clock runs at most this much faster or slower than the host's. Sound
  // devices' crystals are off by well under 0.1 %, but devices that only pretend to play
  // (SDL's dummy driver takes its buffers 6.7 % fast) are followed too.
  static constexpr double kMaxRateError = 0.1;

  explicit Pacing(Settings settings);

  // Starts the clock: machine time `machine` is being heard at host time `now`.
  void Start(HostNanos now, platform::Time machine);

  // The sound device's position: audio up to machine time `fed_until` has been handed to
  // it, of which the last `queued` (in machine time) is still waiting. An empty queue
  // says nothing (the device ran dry) and is ignored.
  void OnAudioPosition(HostNanos now, platform::Time fed_until, platform::Time queued);

  // The machine time being heard (and seen) at host time `now`.
  platform::Time HeardAt(HostNanos now) const;

  // Host nanoseconds to wait before the machine may run past machine time `t`; 0 when it
  // may go on. A machine later than kMaxLate moves the clock back to it instead.
  HostNanos WaitBefore(platform::Time t, HostNanos now);

  // Whether the frame that is ready at `now` should be presented, or will be replaced
  // before the display's next refresh by the next frame, which ends at machine time `next`
  // (a machine that is late runs that frame at once).
  bool ShouldPresent(platform::Time next, HostNanos now) const;
  // A present began at `start` and returned at `end`.
  void OnPresented(HostNanos start, HostNanos end);

  // Machine seconds per host second of the smooth clock (1 + the steered rate error).
  double Rate() const { return rate_; }
  const Settings& settings() const { return settings_; }
  // The display's refresh rate as the pacing works with it (given or learnt); 0: none.
  double RefreshHz() const {
    return refresh_period_ > 0 ? 1e9 / static_cast<double>(refresh_period_) : 0;
  }

 private:
  void SetLine(HostNanos now, platform::Time machine);
  HostNanos WaitFor(platform::Time t, HostNanos now) const;

  Settings settings_;
  HostNanos refresh_period_ = 0;
  bool started_ = false;
  HostNanos anchor_host_ = 0;
  platform::Time anchor_machine_ = 0;
  double rate_ = 1.0;
  bool locked_ = false;  // the audio position has been taken at least once
  HostNanos last_audio_ = 0;
  bool have_vblank_ = false;
  HostNanos vblank_ = 0;  // a refresh seen (when a waiting present returned)
  // Learning an unknown refresh period.
  bool learning_ = false;
  static constexpr std::size_t kLearnGaps = 32;
  std::array<HostNanos, kLearnGaps> wait_gaps_{};
  std::size_t gaps_ = 0;
  bool have_waited_ = false;
};

}  // namespace qor::frontend
