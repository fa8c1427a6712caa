// The beam: where it is at a given time, the input status bits that follow it, and the
// per-frame event that hands finished frames to the sink.
#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::platform {

namespace {
// 25.175 MHz dot clock: one dot is 10^12 / 25.175e6 = 40e6 / 1007 ps.
constexpr std::int64_t kDotNum = 1007;
constexpr std::int64_t kDotDen = 40'000'000;
constexpr std::uint8_t kStatusDisplayDisabled = 0x01;
constexpr std::uint8_t kStatusRetrace = 0x08;

std::int64_t DotOfLine(std::int64_t frame, std::int64_t line, std::int64_t dot) {
  return frame * Vga::kFrameDots + line * Vga::kDotsPerLine + dot;
}
}  // namespace

static_assert(ScalesExactly(kDotNum, kDotDen) && ScalesExactly(kDotDen, kDotNum));

std::int64_t Vga::DotAt(Time t) {
  return ScaleDown(t, kDotNum, kDotDen);
}

Time Vga::TimeOfDot(std::int64_t dot) {
  return ScaleUp(dot, kDotDen, kDotNum);
}

Vga::Beam Vga::BeamAt(Time t) {
  std::int64_t d = DotAt(t);
  std::int64_t in_frame = d % kFrameDots;
  return Beam{d / kFrameDots, static_cast<int>(in_frame / kDotsPerLine),
              static_cast<int>(in_frame % kDotsPerLine)};
}

Time Vga::NowTime() const {
  return m_.Now();
}

std::uint8_t Vga::ReadStatus() {
  attr_data_next_ = false;  // a read of input status 1 resets the attribute flip-flop
  Beam b = BeamAt(m_.Now());
  std::uint8_t v = 0;
  if (b.line >= kDisplayLines || b.dot >= kDisplayDots) v |= kStatusDisplayDisabled;
  if (b.line >= kRetraceStartLine && b.line < kRetraceEndLine) v |= kStatusRetrace;
  return v;
}

// The next edge of bit 0 or bit 3 after `now`.
Time Vga::NextChange(std::uint16_t port, Time now) {
  if (port != 0x3DA) return now;
  Beam b = BeamAt(now);
  std::int64_t next;
  if (b.line < kDisplayLines - 1 || (b.line == kDisplayLines - 1 && b.dot < kDisplayDots)) {
    next = b.dot < kDisplayDots ? DotOfLine(b.frame, b.line, kDisplayDots)
                                : DotOfLine(b.frame, b.line + 1, 0);
  } else if (b.line < kRetraceStartLine) {
    next = DotOfLine(b.frame, kRetraceStartLine, 0);
  } else if (b.line < kRetraceEndLine) {
    next = DotOfLine(b.frame, kRetraceEndLine, 0);
  } else {
    next = DotOfLine(b.frame + 1, 0, 0);
  }
  return TimeOfDot(next);
}

void Vga::ArmFrameEnd(std::int64_t frame) {
  Time at = TimeOfDot(DotOfLine(frame, kDisplayLines - 1, kDisplayDots));
  m_.sched().At(at, [this, frame] { OnFrameEnd(frame); });
}

// The last displayed line of `frame` has ended: hand the frame over and decide whether
// the next one is drawn.
void Vga::OnFrameEnd(std::int64_t frame) {
  ArmFrameEnd(frame + 1);
  if (rendering_) CatchUpTo(DotAt(m_.Now()));
  bool drawn = rendering_ && frame_number_ == frame;
  if (sink_) {
    FrameView view;
    view.number = frame;
    view.time = m_.Now();
    view.width = drawn ? frame_width_ : (frame_text_ ? 720 : 640);
    view.height = static_cast<int>(kDisplayLines);
    if (drawn) {
      view.rgb = std::span<const std::uint32_t>(frame_.data(), frame_.size());
      view.repeats = std::span<const std::uint8_t>(repeats_.data(), repeats_.size());
      view.unchanged = std::span<const std::uint8_t>(unchanged_.data(), unchanged_.size());
    }
    sink_->OnFrame(view);
  }
  rendering_ = sink_ != nullptr && sink_->WantsPixels(frame + 1);
  drawn_dot_ = DotAt(m_.Now());
}

void Vga::SetFrameSink(FrameSink* sink) {
  sink_ = sink;
  if (!sink) {
    rendering_ = false;
    return;
  }
  // Outside the displayed area the coming frame can still be drawn whole.
  std::int64_t now_dot = DotAt(m_.Now());
  Beam b = BeamAt(m_.Now());
  bool before_display = b.line >= kDisplayLines || (b.line == 0 && b.dot == 0);
  if (!rendering_ && before_display) {
    std::int64_t next = b.line >= kDisplayLines ? b.frame + 1 : b.frame;
    rendering_ = sink->WantsPixels(next);
    drawn_dot_ = now_dot;
  }
}

}  // namespace qor::platform
