// The module player: loader, output-buffer placement, mixer and sequencer.
//
// A four-channel module is read into DOS blocks of conventional memory: the samples one
// block each, the patterns two to a block, the two output buffers placed so that the part
// of each that is mixed and played stays inside one 64 KB physical page (the 8237 cannot
// carry a transfer across a page). The mixer advances each channel through its sample by
// an 8.8 fixed-point step, sums the four channels into unsigned 8-bit bytes and every
// `SamplesPerTick` samples runs the sequencer's `Tick` (50 ticks a second at any rate).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace qor {

class Program;

// One channel of the mixer and sequencer. The mixer reads only the step, the volume, the
// position, the three bounds and the segment; everything else is sequencer state.
struct ChannelState {
  std::uint8_t Instrument = 0;  // 0 until the channel first gets one, then 1..31
  std::uint8_t Volume = 64;     // 0..64
  std::uint8_t StepInt = 0;     // sample bytes advanced per output sample, integer part
  std::uint8_t StepFrac = 0;    // ... and fraction (1/256)
  std::uint8_t Accumulator = 0;
  std::uint16_t Position = 0;  // offset of the current sample byte in its block
  std::uint16_t LoopEnd = 0;
  std::uint16_t LoopStart = 0;  // 0: the sample does not loop
  std::uint16_t End = 0;
  std::uint16_t Segment = 0;  // 0: the channel is silent
  std::uint16_t Start = 0;
  std::uint16_t SegmentCopy = 0;  // the current sample's segment, to start it again
  std::uint8_t Command = 0;
  std::uint8_t Parameter = 0;
  std::uint16_t Period = 0;  // target of tone portamento, centre of vibrato and arpeggio
  std::uint8_t DefaultVolume = 0;
  std::uint16_t ActualPeriod = 0;
  std::uint8_t VibratoMemory = 0;  // high nibble speed, low nibble depth
  std::uint8_t VibratoPosition = 0;
  std::uint8_t PortamentoSpeed = 0;
  std::uint8_t Finetune = 0;  // 0..15, row of PeriodTable
  std::uint8_t Counter = 0;   // arpeggio phase or retrigger tick count
};

// The compact record the loader keeps per instrument; offsets are within the sample block.
struct InstrumentInfo {
  std::uint16_t End = 0;
  std::uint8_t Volume = 0;
  std::uint8_t Finetune = 0;
  std::uint16_t LoopStart = 0;  // 0: no loop
  std::uint16_t LoopEnd = 0;
  std::uint16_t Segment = 0;  // 0: empty instrument, plays silence
  std::uint16_t Start = 0;
};

class ModulePlayer {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using u32 = std::uint32_t;
  using FarPtr = platform::FarPtr;

  static constexpr u16 OutputBufferSize = 30000;
  static constexpr u16 HeaderBufferSize = 4096;
  static constexpr u8 NoBreak = 0xFF;  // PendingBreak when no break is pending
  // Longest sample kept, in bytes. Positions are 16-bit and advance by up to 256 bytes
  // before the end test, so a sample must end at least 256 bytes below 65536.
  static constexpr u16 MaxSampleBytes = 0xFF00;

  explicit ModulePlayer(Program& p);

  // --- Loader -------------------------------------------------------------------------
  void PlayerInit();
  u8 LoadModule(std::string_view file_name, u16 rate);  // 0 ok, 1 no file, 2 memory, 3 no card
  void UnloadModule();
  void FreeModule();
  FarPtr AllocSampleMemory(u16 bytes);
  void FreeSampleMemory(u16 bytes, FarPtr block);

  u32 ModuleBase = 0;
  u32 MemoryReserve = 0;
  u8 ModuleLoaded = 0;
  u16 SamplesPerTick = 0;
  u32 StepNumerator = 0;
  u8 TimeConstant = 0;

  std::array<InstrumentInfo, 32> Instruments{};  // 1..31
  std::array<u8, 129> OrderTable{};              // song positions 1..128
  // Entry p + 1 is pattern p. Order entries are bytes, so a damaged order table can name
  // patterns up to 255: the table has room for all of them.
  std::array<FarPtr, 257> PatternTable{};
  std::array<FarPtr, 32> SampleBlocks{};  // 1..31, nil for empty instruments
  FarPtr HeaderBuffer{};
  u16 PatternCount = 0;
  u8 InstrumentCount = 0;  // 31 or 15, the module's layout

  // --- Output buffers (index 0 = buffer A, 1 = buffer B) --------------------------------
  u16 OutSegment = 0;
  u16 OutPos = 0;
  u16 OutEnd = 0;
  u8 BufferFull = 0;
  u16 BufferPageSegment[2] = {0, 0};
  u16 BufferOffset[2] = {0, 0};
  u8 BufferDmaPage[2] = {0, 0};
  u16 MixLength = 0;
  u16 BufferBlock[2] = {0, 0};  // DOS segments of the two buffers, 0 when not allocated
  u16 FillerBlock = 0;

  // --- Mixer --------------------------------------------------------------------------
  void MixMono(u16 count);
  void MixStereo(u16 count);
  void (ModulePlayer::*MixerHook)(u16 count) = &ModulePlayer::MixMono;
  void CallMixerHook(u16 count) { (this->*MixerHook)(count); }
  void SetStep(ChannelState& ch, u16 period);

  // --- Sequencer ----------------------------------------------------------------------
  void Tick();
  void ProcessNote(ChannelState& ch);
  void TickEffects(ChannelState& ch);
  void ApplyFinetune(ChannelState& ch);
  void TonePortamento(ChannelState& ch, u8 speed);
  void Vibrato(ChannelState& ch, u8 value);
  void VolumeSlide(ChannelState& ch, u8 value);

  std::array<ChannelState, 4> Channels{};
  u8 Speed = 6;
  u8 TickCounter = 6;
  u16 TickSamplesLeft = 1;
  u16 SongPosition = 1;
  u8 CurrentRow = 0;
  u8 PendingBreak = NoBreak;
  FarPtr PatternPos{};  // next note to read in the current pattern

 private:
  // Module file access: offsets relative to ModuleBase.
  void ModuleSeek(u32 offset);
  u32 ModuleSize();
  void ModuleRead(FarPtr destination, u16 count);
  u32 LargestFreeBytes();
  u16 AllocateDos(u16 bytes);  // 0 when DOS refuses
  [[noreturn]] void MemoryFailure();
  void LoadInstrument(u8 i, u32& data_offset);
  void CleanUpBreak(FarPtr pattern);
  void PlaceOutputBuffers();
  void EnterPosition();
  template <bool Stereo>
  void Mix(u16 count);
  template <bool Stereo>
  void MixRun(u16 n);

  // Divisions made by SetStep since the last tick charged them.
  u32 TakePitchDivides() {
    const u32 n = pitch_divides_;
    pitch_divides_ = 0;
    return n;
  }

  Program& p_;
  u16 file_ = 0;
  bool file_open_ = false;
  u32 pitch_divides_ = 0;
};

}  // namespace qor
