#include "frontend/realtime/pacing.h"

#include <algorithm>
#include <cmath>

namespace qor::frontend {

namespace {

// The loop filter of the phase-locked loop: a critically damped second-order loop with a
// natural frequency of 0.5 rad/s, so a step settles in a few seconds and the device's
// buffer-sized position steps (about 100 per second) are filtered out.
constexpr double kPhaseGain = 1.0;  // per second
constexpr double kRateGain = 0.25;  // per second squared
// Presents that return later than this after they began waited for a refresh.
constexpr HostNanos kWaitedPresent = 1'500'000;
// A frame is kept back only if the next one is ready this long before the refresh.
constexpr HostNanos kPresentMargin = 1'500'000;
// The longest audio-report gap the loop integrates over at once.
constexpr double kMaxStep = 0.1;

constexpr double kPicosPerNano = 1000.0;
// Gaps between waiting presents that can be one refresh of a real display (30 to 250 Hz).
constexpr HostNanos kShortestRefresh = 4'000'000, kLongestRefresh = 34'000'000;

}  // namespace

Pacing::Pacing(Settings settings) : settings_(settings) {
  if (settings_.refresh_hz > 0)
    refresh_period_ = static_cast<HostNanos>(std::llround(1e9 / settings_.refresh_hz));
  learning_ = refresh_period_ == 0;
}

void Pacing::Start(HostNanos now, platform::Time machine) {
  started_ = true;
  SetLine(now, machine);
}

void Pacing::SetLine(HostNanos now, platform::Time machine) {
  anchor_host_ = now;
  anchor_machine_ = machine;
}

platform::Time Pacing::HeardAt(HostNanos now) const {
  double dt = static_cast<double>(now - anchor_host_) * kPicosPerNano;
  return anchor_machine_ + static_cast<platform::Time>(std::llround(dt * rate_));
}

void Pacing::OnAudioPosition(HostNanos now, platform::Time fed_until, platform::Time queued) {
  if (queued <= 0) return;
  platform::Time heard = fed_until - queued;
  platform::Time smooth = HeardAt(now);
  platform::Time error = heard - smooth;
  if (!started_ || !locked_ || std::llabs(error) > kSnap) {
    started_ = locked_ = true;
    last_audio_ = now;
    SetLine(now, heard);
    return;
  }
  double dt = std::min(kMaxStep, static_cast<double>(now - last_audio_) * 1e-9);
  last_audio_ = now;
  if (dt <= 0) return;
  double e = static_cast<double>(error) / static_cast<double>(platform::kPicosPerSecond);
  double step = std::min(1.0, kPhaseGain * dt) * e;
  SetLine(now, smooth + static_cast<platform::Time>(
                            std::llround(step * static_cast<double>(platform::kPicosPerSecond))));
  rate_ = std::clamp(rate_ + kRateGain * e * dt, 1.0 - kMaxRateError, 1.0 + kMaxRateError);
}

HostNanos Pacing::WaitFor(platform::Time t, HostNanos now) const {
  platform::Time ahead = t - settings_.lead - HeardAt(now);
  if (ahead <= 0) return 0;
  return static_cast<HostNanos>(std::ceil(static_cast<double>(ahead) / (rate_ * kPicosPerNano)));
}

HostNanos Pacing::WaitBefore(platform::Time t, HostNanos now) {
  if (!started_) Start(now, t - settings_.lead);
  if (HeardAt(now) - (t - settings_.lead) > kMaxLate) SetLine(now, t - settings_.lead);
  return WaitFor(t, now);
}

bool Pacing::ShouldPresent(platform::Time next, HostNanos now) const {
  if (refresh_period_ <= 0 || !have_vblank_) return true;
  HostNanos next_ready = now + WaitFor(next, now);
  HostNanos since = std::max<HostNanos>(0, now - vblank_);
  HostNanos next_refresh = vblank_ + (since / refresh_period_ + 1) * refresh_period_;
  return next_ready + kPresentMargin >= next_refresh;
}

void Pacing::OnPresented(HostNanos start, HostNanos end) {
  const bool waited = end - start >= kWaitedPresent;
  if (learning_ && waited) {
    HostNanos gap = end - vblank_;
    if (have_waited_ && gap >= kShortestRefresh && gap <= kLongestRefresh)
      wait_gaps_[gaps_++] = gap;
    have_waited_ = true;
    vblank_ = end;
    if (gaps_ == wait_gaps_.size()) {
      learning_ = false;
      std::nth_element(wait_gaps_.begin(), wait_gaps_.begin() + kLearnGaps / 4, wait_gaps_.end());
      refresh_period_ = wait_gaps_[kLearnGaps / 4];
    }
  }
  if (refresh_period_ <= 0) return;
  if (!have_vblank_ || waited) {
    have_vblank_ = true;
    vblank_ = end;
  }
}

}  // namespace qor::frontend
