// The Sound Blaster's output engine: blocks fetched by DMA onto the slot timeline, and
// the timeline handed to the audio sink (the model is described in blaster.h).
#include <algorithm>

#include "platform/blaster.h"
#include "platform/machine.h"

namespace qor::platform {

namespace {
constexpr std::uint8_t kSilence = 128;
}  // namespace

void Blaster::FlushAudio() {
  Time now = m_.Now();
  CatchUp(now);
  if (!tl_open_) return;
  if (!active_ || stalled_) FillSilence(SlotCeil(now));
  Emit();
}

void Blaster::DmaCatchUp() {
  CatchUp(m_.Now());
}

void Blaster::DmaChanged() {
  if (active_ && stalled_) Resume(m_.Now());
}

void Blaster::OpenTimeline(Time now) {
  const Time period = BytePeriod(time_constant_);
  const int channels = HasMixer() && (mixer_[0x0E] & 0x02) ? 2 : 1;
  if (tl_open_ && period == tl_period_ && channels == tl_channels_) return;
  if (tl_open_) {
    // Close the old timeline: silence up to now, the last frame completed.
    FillSilence(SlotCeil(now));
    if (tl_channels_ == 2 && (NextFreeSlot() & 1)) FillSilence(NextFreeSlot() + 1);
    Emit();
  }
  tl_period_ = period;
  tl_channels_ = channels;
  // The first timeline starts at power-on; a later one where the old one ended.
  tl_start_ = tl_open_ ? SlotCeil(now) : 0;
  if (channels == 2 && (tl_start_ & 1)) ++tl_start_;
  tl_bytes_.clear();
  played_ = false;
  if (!tl_open_) {
    tl_open_ = true;
    StreamTick();
  }
}

void Blaster::StreamTick() {
  stream_event_ = m_.sched().After(kStreamInterval, [this] {
    stream_event_ = 0;
    FlushAudio();
    StreamTick();
  });
}

void Blaster::FillSilence(std::int64_t until_slot) {
  std::int64_t have = NextFreeSlot();
  if (until_slot > have)
    tl_bytes_.insert(tl_bytes_.end(), static_cast<std::size_t>(until_slot - have), kSilence);
}

void Blaster::Emit() {
  std::size_t n = tl_bytes_.size();
  if (tl_channels_ == 2) n &= ~std::size_t{1};
  if (n == 0) return;
  if (sink_) {
    const Time frame = tl_period_ * tl_channels_;
    const int rate = static_cast<int>((kPicosPerSecond + frame / 2) / frame);
    const bool filter_off = (mixer_[0x0E] & 0x20) != 0;
    AudioFormat format{rate, tl_channels_, OutputLowpassHz(config_.model, rate, filter_off), frame};
    sink_->OnAudio(tl_start_ * tl_period_, format, std::span(tl_bytes_.data(), n));
  }
  tl_bytes_.erase(tl_bytes_.begin(), tl_bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  tl_start_ += static_cast<std::int64_t>(n);
}

void Blaster::StartBlock(std::uint32_t bytes, bool high_speed) {
  Time now = m_.Now();
  AbortBlock();
  OpenTimeline(now);
  active_ = true;
  stalled_ = true;  // until Resume has taken the first byte
  high_speed_ = high_speed;
  remaining_ = bytes;
  block_stereo_ = tl_channels_ == 2;
  Resume(now);
}

void Blaster::AbortBlock() {
  if (end_event_) m_.sched().Cancel(end_event_);
  end_event_ = 0;
  active_ = stalled_ = high_speed_ = false;
  remaining_ = 0;
}

// Takes the next byte at once (the start of a block, or the end of a wait for the DMA
// channel) and places it in the first free slot that begins at or after now.
void Blaster::Resume(Time now) {
  std::uint8_t first = 0;
  if (m_.dma().Read(kDmaChannel, std::span(&first, 1)) == 0) {
    stalled_ = true;
    return;
  }
  stalled_ = false;
  std::int64_t slot = std::max(SlotCeil(now), NextFreeSlot());
  if (block_stereo_ && ((slot & 1) != (left_next_ ? 0 : 1))) ++slot;
  // A slot or two of rounding and stereo alignment is no gap.
  if (played_ && slot > NextFreeSlot() + 2) {
    ++gaps_.count;
    gaps_.longest = std::max(gaps_.longest, (slot - NextFreeSlot()) * tl_period_);
  }
  played_ = true;
  FillSilence(slot);
  tl_bytes_.push_back(speaker_ ? first : kSilence);
  if (block_stereo_) left_next_ = !left_next_;
  if (--remaining_ == 0) {
    FinishBlock();
    return;
  }
  ArmEnd();
}

// Fetches every byte whose fetch time has come: the byte for slot s at the start of
// slot s - 1.
void Blaster::CatchUp(Time now) {
  while (active_ && !stalled_) {
    std::int64_t next = NextFreeSlot();
    std::int64_t last_due = now / tl_period_ + 1;
    if (next > last_due) return;
    std::int64_t due = std::min<std::int64_t>(remaining_, last_due - next + 1);
    if (!Take(static_cast<std::size_t>(due))) return;
  }
}

bool Blaster::Take(std::size_t n) {
  fetch_.resize(n);
  std::size_t got = m_.dma().Read(kDmaChannel, std::span(fetch_.data(), n));
  if (speaker_) {
    tl_bytes_.insert(tl_bytes_.end(), fetch_.begin(), fetch_.begin() + static_cast<long>(got));
  } else {
    tl_bytes_.insert(tl_bytes_.end(), got, kSilence);
  }
  if (block_stereo_ && (got & 1)) left_next_ = !left_next_;
  remaining_ -= static_cast<std::uint32_t>(got);
  if (remaining_ == 0) {
    FinishBlock();
    return false;
  }
  if (got < n) {
    // The channel ran out or was masked: the DSP waits for it.
    stalled_ = true;
    if (end_event_) m_.sched().Cancel(end_event_);
    end_event_ = 0;
    return false;
  }
  return true;
}

void Blaster::FinishBlock() {
  if (end_event_) m_.sched().Cancel(end_event_);
  end_event_ = 0;
  active_ = stalled_ = high_speed_ = false;
  RaiseIrq();
}

void Blaster::ArmEnd() {
  if (end_event_) m_.sched().Cancel(end_event_);
  // The last byte goes to slot NextFreeSlot() + remaining_ - 1 and is fetched one slot
  // earlier.
  std::int64_t last_slot = NextFreeSlot() + static_cast<std::int64_t>(remaining_) - 1;
  Time at = std::max(m_.Now(), (last_slot - 1) * tl_period_);
  end_event_ = m_.sched().At(at, [this] {
    end_event_ = 0;
    CatchUp(m_.Now());
  });
}

}  // namespace qor::platform
