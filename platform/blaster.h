// The Sound Blaster: the DSP at base + 6 / 0x0A / 0x0C / 0x0E, the Sound Blaster Pro's
// mixer chip at base + 4 / 5, 8-bit output by DMA channel 1, and its interrupt line.
//
// The DSP. A write of 1 then 0 to base + 6 resets it; kResetDelay after the falling edge
// it is ready again and 0xAA waits in its read buffer. Until then, and for kBusyTime
// after every byte written to base + 0x0C, bit 7 of base + 0x0C reads 1 (busy). Bit 7 of
// base + 0x0E tells that a byte waits at base + 0x0A; reading base + 0x0E also
// acknowledges the 8-bit interrupt. Commands: 0xD1 / 0xD3 speaker on / off (off after a
// reset; the later card's output ignores it), 0xE1 version (2.01, 3.02 on the Pro, 4.05
// on the later card), 0x40 time constant, 0x14 8-bit single-cycle output of length + 1
// bytes, 0x48 block length then 0x91 high-speed single-cycle output (Pro and later; the
// DSP takes no commands until such a block ends), 0xF2 raise the interrupt. Other
// commands are taken with their argument bytes and have no effect.
//
// The interrupt line is an edge: the DSP raises it at most once until the program
// acknowledges it at base + 0x0E. Lines above 7 have no controller on this machine, so
// nothing answers there.
//
// Output timing. With time constant tc the DSP takes one byte every (256 - tc) µs,
// 1,000,000 / (256 - tc) bytes a second. Its output runs on a grid of byte slots of that
// period, counted from power-on. The DSP fetches a byte one slot ahead of playing it: a
// block started at time T fetches its first byte at once and plays it in the first free
// slot that begins at or after T; every later byte is fetched at the start of the slot
// before its own. The interrupt comes when the block's last byte is fetched, so a block
// started within one slot of the interrupt follows the previous one without a gap.
//
// Stereo (the Pro mixer's register 0x0E, bit 1): the bytes alternate left, right,
// counted across blocks. After a DSP reset and after the stereo bit changes, the next
// byte goes to the left. Left bytes play in the even slot of a frame, right bytes in the
// odd one, so a block that starts on a right byte after a pause starts mid-frame.
//
// Sound out: the slots form a timeline at the card's rate, 128 in every slot where
// nothing plays (before the first block, in gaps, after the last, and while the
// speaker is off). It is handed to the AudioSink in chunks every kStreamInterval of
// machine time, mono or stereo frames as played; its rate is reported rounded to whole
// hertz, beside the frame's exact period. A change of time constant or of stereo starts
// a new timeline at the new rate.
//
// The analog output, told with every chunk (AudioFormat::lowpass_hz): each model's DAC
// holds a sample for its whole slot, and a low-pass filter of the card smooths the
// steps, as measured on the cards: second order at 4.8 kHz on the 2.0-class card; second
// order at 3.2 kHz on the Pro unless bit 5 of its mixer's register 0x0E switches it off;
// on the later card a filter that follows the rate, at half of it. A write that switches
// the Pro's filter ends the chunk that the filter as it was shaped.
// DMA bytes are read from memory when the device catches up (at every chunk, at the end
// of a block and at every access to the card or the controller), not byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/bus.h"
#include "platform/config.h"
#include "platform/dma.h"
#include "platform/scheduler.h"
#include "platform/sinks.h"

namespace qor::platform {

class Machine;

class Blaster : public PortDevice, public DmaClient {
 public:
  static constexpr int kDmaChannel = 1;
  static constexpr Time kResetDelay = Micros(20);
  static constexpr Time kBusyTime = Micros(3);
  static constexpr Time kIrqTestDelay = Micros(10);
  static constexpr Time kStreamInterval = Millis(10);

  Blaster(Machine& m, BlasterConfig config);
  ~Blaster() override;

  // The old sink first receives everything played up to now.
  void SetAudioSink(AudioSink* sink) {
    FlushAudio();
    sink_ = sink;
  }
  // Hands everything played up to now to the sink (whole frames in stereo).
  void FlushAudio();

  // For tests and tools.
  bool Playing() const { return active_; }
  // Stretches of silence between two blocks of one timeline (the card waiting for the
  // program's next start), and the longest of them.
  struct Gaps {
    std::int64_t count = 0;
    Time longest = 0;
  };
  const Gaps& GapsBetweenBlocks() const { return gaps_; }
  bool SpeakerOn() const { return speaker_; }
  std::uint8_t MixerRegister(std::uint8_t index) const { return mixer_[index]; }
  static Time BytePeriod(std::uint8_t time_constant) {
    return (256 - Time{time_constant}) * kPicosPerMicro;
  }
  // The corner of the output's low-pass filter (0: none) for a model playing `rate`
  // samples (stereo: frames) a second, with the Pro's filter switched off or not.
  static int OutputLowpassHz(BlasterModel model, int rate, bool filter_off);

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  Time NextChange(std::uint16_t port, Time now) override;

  void DmaCatchUp() override;
  void DmaChanged() override;

 private:
  // DSP (blaster.cpp)
  bool HasMixer() const;
  bool Ready() const;
  void WriteReset(std::uint8_t value);
  void WriteCommand(std::uint8_t value);
  void RunCommand();
  std::uint8_t ReadData();
  void RaiseIrq();
  void AcknowledgeIrq();
  void WriteMixer(std::uint8_t value);

  // Output (blaster_output.cpp)
  void StartBlock(std::uint32_t bytes, bool high_speed);
  void AbortBlock();
  void Resume(Time now);
  void CatchUp(Time now);
  bool Take(std::size_t n);
  void FinishBlock();
  void ArmEnd();
  void OpenTimeline(Time now);
  void FillSilence(std::int64_t until_slot);
  void Emit();
  void StreamTick();
  std::int64_t NextFreeSlot() const {
    return tl_start_ + static_cast<std::int64_t>(tl_bytes_.size());
  }
  std::int64_t SlotCeil(Time t) const { return (t + tl_period_ - 1) / tl_period_; }

  Machine& m_;
  BlasterConfig config_;
  AudioSink* sink_ = nullptr;

  // DSP state
  bool reset_high_ = false;
  Time ready_at_ = 0;  // end of the reset's initialisation
  Time busy_until_ = 0;
  std::deque<std::uint8_t> read_buffer_;
  std::uint8_t last_read_ = 0xFF;
  std::uint8_t command_ = 0;
  std::vector<std::uint8_t> args_;
  std::size_t args_needed_ = 0;
  bool in_command_ = false;
  std::uint8_t time_constant_ = 0;
  std::uint16_t block_length_ = 0x7FF;  // set by 0x48
  bool speaker_ = false;
  bool irq_high_ = false;
  Scheduler::EventId reset_event_ = 0;
  Scheduler::EventId irq_event_ = 0;

  // Mixer chip
  std::uint8_t mixer_index_ = 0;
  std::array<std::uint8_t, 256> mixer_{};

  // The block being played
  bool active_ = false;
  bool stalled_ = false;  // waiting for the DMA channel
  bool played_ = false;   // a block has played on this timeline
  Gaps gaps_;
  bool high_speed_ = false;
  std::uint32_t remaining_ = 0;
  bool left_next_ = true;  // stereo alternation
  bool block_stereo_ = false;
  Scheduler::EventId end_event_ = 0;
  std::vector<std::uint8_t> fetch_;

  // The output timeline: bytes not yet handed to the sink, from slot tl_start_ on.
  bool tl_open_ = false;
  Time tl_period_ = 1;  // picoseconds per byte slot
  int tl_channels_ = 1;
  std::int64_t tl_start_ = 0;
  std::vector<std::uint8_t> tl_bytes_;
  Scheduler::EventId stream_event_ = 0;
};

}  // namespace qor::platform
