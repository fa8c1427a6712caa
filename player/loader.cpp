// Module loading: the file layouts, the instrument records and their loop rules, the
// pattern blocks and the sequencer's start state.
#include <algorithm>
#include <cmath>

#include "control/program.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/text_layer.h"
#include "player/module_player.h"

namespace qor {

namespace {

constexpr std::uint16_t kPatternBytes = 1024;
constexpr std::uint16_t kRowBytes = 16;

std::uint16_t BigEndian16(platform::Memory& mem, platform::FarPtr at) {
  return static_cast<std::uint16_t>((mem.Read8(at) << 8) | mem.Read8(at.Plus(1)));
}

}  // namespace

ModulePlayer::ModulePlayer(Program& p) : p_(p) {}

void ModulePlayer::PlayerInit() {
  Speed = 6;
  TickCounter = 6;
  ModuleLoaded = 0;
  ModuleBase = 0;
  MemoryReserve = 0;
  MixerHook = &ModulePlayer::MixMono;
}

void ModulePlayer::ModuleSeek(u32 offset) {
  p_.m.dos().Seek(file_, static_cast<std::int32_t>(ModuleBase + offset), platform::Dos::kSeekSet);
}

ModulePlayer::u32 ModulePlayer::ModuleSize() {
  auto end = p_.m.dos().Seek(file_, 0, platform::Dos::kSeekEnd);
  return end.value - ModuleBase;
}

void ModulePlayer::ModuleRead(FarPtr destination, u16 count) {
  p_.m.dos().Read(file_, destination, count);
}

ModulePlayer::u32 ModulePlayer::LargestFreeBytes() {
  auto& dos = p_.m.dos();
  auto r = dos.Allocate(0xFFFF);
  if (r.error == 0) {  // more than DOS can ever hold below 1 MB; give it back
    dos.Free(r.segment);
    return u32{0xFFFF} * 16;
  }
  return u32{r.largest} * 16;
}

ModulePlayer::u16 ModulePlayer::AllocateDos(u16 bytes) {
  auto r = p_.m.dos().Allocate(static_cast<u16>((bytes >> 4) + 1));
  return r.error == 0 ? r.segment : 0;
}

ModulePlayer::FarPtr ModulePlayer::AllocSampleMemory(u16 bytes) {
  if (u32{bytes} + MemoryReserve < LargestFreeBytes()) {
    if (u16 seg = AllocateDos(bytes)) return FarPtr{seg, 0};
  }
  MemoryFailure();
}

void ModulePlayer::FreeSampleMemory(u16 /*bytes*/, FarPtr block) {
  p_.m.dos().Free(block.seg);
}

void ModulePlayer::MemoryFailure() {
  if (file_open_) {
    p_.m.dos().Close(file_);
    file_open_ = false;
  }
  ModuleLoaded = 0;
  FreeModule();
  p_.m.bios().SetVideoMode(3);
  p_.m.text().WriteLn("An error occured: not enough memory to load the module.");
  p_.m.dos().Exit(1);
}

void ModulePlayer::FreeModule() {
  auto& dos = p_.m.dos();
  if (BufferBlock[1]) dos.Free(BufferBlock[1]);
  if (BufferBlock[0]) {
    dos.Free(BufferBlock[0]);
    if (FillerBlock) dos.Free(FillerBlock);
  }
  for (int p = 255; p >= 1; p -= 2) {
    if (!PatternTable[p].IsNil()) FreeSampleMemory(2 * kPatternBytes, PatternTable[p]);
  }
  for (int i = 31; i >= 1; --i) {
    if (!SampleBlocks[i].IsNil()) FreeSampleMemory(Instruments[i].End, SampleBlocks[i]);
  }
  if (!HeaderBuffer.IsNil()) dos.HeapRelease(HeaderBuffer, HeaderBufferSize);
}

void ModulePlayer::UnloadModule() {
  if (ModuleLoaded != 1) return;
  ModuleLoaded = 0;
  FreeModule();
}

void ModulePlayer::LoadInstrument(u8 i, u32& data_offset) {
  auto& mem = p_.m.mem();
  const FarPtr header = HeaderBuffer.Plus(static_cast<u16>(20 + 30 * (i - 1)));
  const u32 words = BigEndian16(mem, header.Plus(22));
  InstrumentInfo& info = Instruments[i];
  if (words <= 2) {  // empty: silent, and its few announced bytes are not skipped
    info.Volume = 0;
    info.Finetune = 0;
    return;
  }
  // Lengths of 32768 words and more do not fit the 16-bit offsets: such samples are cut
  // to MaxSampleBytes, but the file offset moves by the full length so that the samples
  // behind them are still found.
  const u32 file_bytes = 2 * words;
  const u16 n = static_cast<u16>(std::min<u32>(file_bytes, MaxSampleBytes));
  u32 loop_start = 2 * u32{BigEndian16(mem, header.Plus(26))};
  u32 loop_end = loop_start + 2 * u32{BigEndian16(mem, header.Plus(28))};
  // The rule looks at the sample as the module has it, so a sample cut at the limit
  // keeps its loop where it was, cut with it below.
  if (loop_end > file_bytes) {  // the loop keeps its length and starts at half the offset
    loop_end -= loop_start;
    loop_start /= 2;
    loop_end += loop_start;
  }
  // A loop ending below byte 10 means the sample plays once.
  bool loops = loop_end >= 10;
  // A loop that reaches past the sample keeps its length: the block reaches as far as the
  // loop, and the bytes past the sample play as silence. Only the limit cuts it.
  loop_end = std::min<u32>(loop_end, MaxSampleBytes);
  // A loop that starts at or past the sample's end covers nothing but that silence,
  // wherever it lies: the channel plays silence on, and a retrigger brings the sample
  // back. The block holds it as its one silent byte behind the sample, which sounds the
  // same as a block reaching out to the loop, at the cost of one byte instead of up to
  // 64 KB. A sample cut at the limit has no byte behind it: its loop in the part cut away
  // is gone with that part.
  if (loops && loop_start >= n) {
    loops = n < MaxSampleBytes;
    loop_start = n;
    loop_end = u32{n} + 1;
  }
  const u16 block_bytes = static_cast<u16>(loops ? std::max<u32>(n, loop_end) : n);
  const FarPtr block = AllocSampleMemory(block_bytes);
  SampleBlocks[i] = block;
  mem.Fill(block, block_bytes, 0);  // bytes a short file does not supply play as silence
  p_.m.ChargeFill(block_bytes);
  ModuleSeek(data_offset);
  ModuleRead(block, n);
  data_offset += file_bytes;

  info.Volume = std::min<u8>(mem.Read8(header.Plus(25)), 64);
  info.Finetune = mem.Read8(header.Plus(24)) & 0x0F;
  info.End = static_cast<u16>(block.off + n);
  if (loop_start == 0) loop_start = 1;  // loop start 0 means "no loop"
  if (!loops) {
    info.LoopStart = 0;
    info.LoopEnd = info.End;
  } else {
    info.LoopStart = static_cast<u16>(block.off + loop_start);
    info.LoopEnd = static_cast<u16>(block.off + loop_end);
  }
  info.Segment = block.seg;
  info.Start = block.off;
}

void ModulePlayer::CleanUpBreak(FarPtr pattern) {
  auto& mem = p_.m.mem();
  for (u16 row = 0; row < 64; ++row) {
    for (u16 ch = 0; ch < 4; ++ch) {
      const u16 note = static_cast<u16>(row * kRowBytes + ch * 4);
      if ((mem.Read8(pattern.Plus(static_cast<u16>(note + 2))) & 0x0F) != 0x0D) continue;
      const u16 rest = static_cast<u16>((row + 1) * kRowBytes);
      mem.Fill(pattern.Plus(rest), kPatternBytes - rest, 0);
      p_.m.ChargeFill(kPatternBytes - rest);
      return;
    }
  }
}

ModulePlayer::u8 ModulePlayer::LoadModule(std::string_view file_name, u16 rate) {
  auto& dos = p_.m.dos();
  auto& mem = p_.m.mem();

  SamplesPerTick = static_cast<u16>(std::lround(rate / 50.0));
  StepNumerator = static_cast<u32>(std::lround(1193180.0 / rate * 768.0) + 500);

  auto& probe = p_.probe;
  if (probe.DspPort & 0x200) {  // a known base port: no probe
    probe.DspPort = static_cast<u16>((probe.DspPort & 0x2F0) + 0x0C);
  } else {
    probe.DspPort = probe.ProbeBlaster();
  }
  if (probe.DspPort == 0) return 3;

  HeaderBuffer = dos.HeapAllocate(HeaderBufferSize);
  if (HeaderBuffer.IsNil()) return 2;  // the program's heap is full
  mem.Fill(HeaderBuffer, HeaderBufferSize, 0);
  p_.m.ChargeFill(HeaderBufferSize);

  auto opened = dos.Open(file_name, platform::Dos::kOpenRead);
  if (!opened.ok()) {
    dos.HeapRelease(HeaderBuffer, HeaderBufferSize);
    HeaderBuffer = {};
    return 1;
  }
  file_ = static_cast<u16>(opened.value);
  file_open_ = true;

  // Sizes are signed 32-bit values: a base past the file's end gives a negative size,
  // which passes the check and loads nothing (every read comes back empty).
  const auto size = static_cast<std::int32_t>(ModuleSize());
  if (std::int64_t{size} + 10240 > std::int64_t{LargestFreeBytes()}) {
    dos.Close(file_);
    file_open_ = false;
    dos.HeapRelease(HeaderBuffer, HeaderBufferSize);
    HeaderBuffer = {};
    return 2;
  }

  ModuleSeek(1080);
  ModuleRead(HeaderBuffer, 2);
  const u8 sig0 = mem.Read8(HeaderBuffer);
  const u8 sig1 = mem.Read8(HeaderBuffer.Plus(1));
  const bool long_layout = (sig0 == 'M' && sig1 == '.') || (sig0 == 'F' && sig1 == 'L');
  InstrumentCount = long_layout ? 31 : 15;
  const u16 order_offset = long_layout ? 952 : 472;
  const u16 pattern_offset = long_layout ? 1084 : 600;

  mem.Fill(HeaderBuffer, HeaderBufferSize, 0);
  p_.m.ChargeFill(HeaderBufferSize);
  ModuleSeek(0);
  ModuleRead(HeaderBuffer, HeaderBufferSize);

  // CountPatterns: every order entry counts, also those beyond the song length.
  u8 highest = 0;
  for (u16 k = 0; k < 128; ++k) {
    highest = std::max(highest, mem.Read8(HeaderBuffer.Plus(static_cast<u16>(order_offset + k))));
  }
  PatternCount = static_cast<u16>(highest + 1);
  u32 data_offset = pattern_offset + u32{PatternCount} * kPatternBytes;

  SampleBlocks.fill(FarPtr{});
  Instruments.fill(InstrumentInfo{});
  PatternTable.fill(FarPtr{});
  BufferBlock[0] = BufferBlock[1] = 0;
  FillerBlock = 0;

  for (u8 i = 1; i <= InstrumentCount; ++i) LoadInstrument(i, data_offset);

  for (u16 k = 0; k < 128; ++k) {
    OrderTable[k + 1] = mem.Read8(HeaderBuffer.Plus(static_cast<u16>(order_offset + k)));
  }

  for (u16 p = 1; p <= PatternCount; ++p) {
    if (p & 1) {
      PatternTable[p] = AllocSampleMemory(2 * kPatternBytes);
      mem.Fill(PatternTable[p], 2 * kPatternBytes, 0);
      p_.m.ChargeFill(2 * kPatternBytes);
    } else {
      PatternTable[p] = PatternTable[p - 1].Plus(kPatternBytes);
    }
    ModuleSeek(pattern_offset + u32{p - 1u} * kPatternBytes);
    ModuleRead(PatternTable[p], kPatternBytes);
    CleanUpBreak(PatternTable[p]);
  }

  dos.Close(file_);
  file_open_ = false;

  // Start state. Speed and TickCounter carry over, so after PlayerInit the first row is
  // read on the sixth tick.
  SongPosition = 1;
  CurrentRow = 0;
  PendingBreak = NoBreak;
  TickSamplesLeft = 1;
  EnterPosition();
  Channels.fill(ChannelState{});
  ModuleLoaded = 1;

  PlaceOutputBuffers();

  if (probe.StereoFlag == 1) {
    const long tc = 65536 - std::lround(256000000.0 / (2.0 * rate));
    TimeConstant = static_cast<u8>(static_cast<unsigned long>(tc) >> 8);
    MixerHook = &ModulePlayer::MixStereo;
  } else {
    const long tc = 256 - std::lround(1000000.0 / rate);
    TimeConstant = static_cast<u8>(static_cast<unsigned long>(tc) & 0xFF);
    MixerHook = &ModulePlayer::MixMono;
  }

  OutEnd = static_cast<u16>(OutPos + MixLength);
  BufferFull = 0;
  return 0;
}

}  // namespace qor
