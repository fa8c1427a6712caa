#include "video/vga_layer.h"

#include <algorithm>

#include "control/program.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "video/pc_ports.h"

namespace qor {

namespace {
using namespace pc;
}  // namespace

VgaLayer::VgaLayer(Program& p) : p_(p) {}

void VgaLayer::InitVgaLayer() {
  PendingKey = 0;
}

// --- Waits -----------------------------------------------------------------------------

void VgaLayer::WaitRetraceEnd() {
  p_.m.WaitPort(kStatus, kRetrace, kRetrace);
  p_.m.WaitPort(kStatus, kRetrace, 0);
}

void VgaLayer::WaitRetraceStart() {
  p_.m.WaitPort(kStatus, kRetrace, kRetrace);
}

void VgaLayer::WaitLines(u16 n) {
  for (u16 i = 0; i < n; ++i) {
    p_.m.WaitPort(kStatus, kDisplayDisabled, 0);
    p_.m.WaitPort(kStatus, kDisplayDisabled, kDisplayDisabled);
  }
  p_.m.WaitPort(kStatus, kDisplayDisabled, 0);
}

// --- Palette ---------------------------------------------------------------------------

void VgaLayer::WriteDac(u8 start, std::span<const u8> bytes) {
  p_.m.Out(kDacWriteIndex, start);
  p_.m.OutString(kDacData, bytes);
}

void VgaLayer::BlackPalette() {
  WaitRetraceEnd();
  const std::array<u8, 768> zeros{};
  WriteDac(0, zeros);
}

void VgaLayer::SetDacBlock(u8 start, u16 count, std::span<const u8> source) {
  WaitRetraceEnd();
  WriteDac(start, source.first(std::min<std::size_t>(count, source.size())));
}

// The work buffer holds a whole DAC's worth (768 bytes): the frame sequence fades all
// 256 colours through it. Counts beyond the source or the DAC are cut to fit.
void VgaLayer::LimitIntoWork(u8 level, u16 count, std::span<const u8> source) {
  std::size_t n = std::min({std::size_t{count}, source.size(), work_.size()});
  // Compared as signed bytes; with 6-bit components and levels up to 64 this is the
  // plain minimum.
  auto lim = static_cast<std::int8_t>(level);
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<std::int8_t>(source[i]);
    work_[i] = static_cast<u8>(c > lim ? lim : c);
  }
  work_count_ = n;
  p_.m.Charge(platform::Work::kClampByte, static_cast<std::int64_t>(n));
}

void VgaLayer::SetDacBlockLimited(u8 level, u8 start, u16 count, std::span<const u8> source) {
  LimitIntoWork(level, count, source);
  WriteDac(start, std::span<const u8>(work_).first(work_count_));
}

void VgaLayer::SetDacBlockLimitedAfterRetrace(u8 level, u8 start, u16 count,
                                              std::span<const u8> source) {
  LimitIntoWork(level, count, source);
  WaitRetraceEnd();
  WriteDac(start, std::span<const u8>(work_).first(work_count_));
}

void VgaLayer::FadeOutTextColours() {
  WaitRetraceEnd();
  p_.m.Out(kDacReadIndex, 0);
  p_.m.InString(kDacData, text_dac_);
  for (int level = 63; level >= 0; --level)
    SetDacBlockLimitedAfterRetrace(static_cast<u8>(level), 0, 192, text_dac_);
}

// --- CRT controller, sequencer, attribute controller ----------------------------------

void VgaLayer::SetStartAddress(u16 value) {
  p_.m.OutW(kCrtcIndex, Pair(0x0C, static_cast<u8>(value >> 8)));
  p_.m.OutW(kCrtcIndex, Pair(0x0D, static_cast<u8>(value)));
}

void VgaLayer::SetLineCompare(u16 line) {
  p_.m.OutW(kCrtcIndex, Pair(0x18, static_cast<u8>(line)));
  p_.m.Out(kCrtcIndex, 0x07);  // Overflow: bit 4 is line compare bit 8
  u8 overflow = p_.m.In(kCrtcData);
  overflow = static_cast<u8>((overflow & ~0x10) | (((line >> 8) & 1) << 4));
  p_.m.Out(kCrtcData, overflow);
  p_.m.Out(kCrtcIndex, 0x09);  // Maximum Scan Line: bit 6 is line compare bit 9
  u8 max_scan = p_.m.In(kCrtcData);
  p_.m.Out(kCrtcData, static_cast<u8>(max_scan & ~0x40));
}

void VgaLayer::SelectChainedAddressing() {
  p_.m.OutW(kSeqIndex, Pair(0x04, 0x0E));
  p_.m.OutW(kCrtcIndex, Pair(0x14, 0x40));
  p_.m.OutW(kCrtcIndex, Pair(0x17, 0xA3));
}

void VgaLayer::SelectPlanarAddressing() {
  p_.m.OutW(kSeqIndex, Pair(0x04, 0x06));
  p_.m.OutW(kCrtcIndex, Pair(0x14, 0x00));
  p_.m.OutW(kCrtcIndex, Pair(0x17, 0xE3));
}

void VgaLayer::SelectPlane(u8 n) {
  p_.m.OutW(kSeqIndex, Pair(0x02, static_cast<u8>(1u << (n & 3))));
}

void VgaLayer::SelectAllPlanes() {
  p_.m.OutW(kSeqIndex, Pair(0x02, 0x0F));
}

void VgaLayer::ClearVideoMemory() {
  p_.m.OutW(kSeqIndex, Pair(0x02, 0xFF));
  auto& mem = p_.m.mem();
  for (std::uint32_t w = 0; w < 32768; ++w) mem.Write16(0xA000, static_cast<u16>(w * 2), 0);
  p_.m.ChargeFill(65536);
}

void VgaLayer::ScreenOff() {
  p_.m.OutW(kSeqIndex, Pair(0x01, 0x21));
}
void VgaLayer::ScreenOn() {
  p_.m.OutW(kSeqIndex, Pair(0x01, 0x01));
}

void VgaLayer::SetSplitPanningMode() {
  p_.m.In(kStatus);  // attribute flip-flop to "index"
  p_.m.Out(kAttr, 0x10);
  p_.m.Out(kAttr, 0x61);
  p_.m.Out(kAttr, 0x20);
}

// --- BIOS video and keyboard ----------------------------------------------------------

void VgaLayer::SetGraphicsMode() {
  p_.m.bios().SetVideoMode(0x13);
}
void VgaLayer::SetTextMode() {
  p_.m.bios().SetVideoMode(0x03);
}

void VgaLayer::SetCursorShape(u8 kind) {
  u16 shape = kind == 0 ? 0x2000 : kind == 1 ? 0x0010 : 0x0607;
  p_.m.bios().SetCursorShape(shape);
}

VgaLayer::u8 VgaLayer::ReadKey() {
  if (PendingKey != 0) {
    u8 key = PendingKey;
    PendingKey = 0;
    return key;
  }
  u16 key = p_.m.bios().ReadKey();
  auto character = static_cast<u8>(key);
  if (character == 0) PendingKey = static_cast<u8>(key >> 8);
  return character;
}

bool VgaLayer::KeyPressed() {
  if (PendingKey != 0) return true;
  return p_.m.bios().PeekKey().has_value();
}

// --- Interrupt controller, timer, processor --------------------------------------------

void VgaLayer::SavePicMask() {
  StartupPicMask = p_.m.In(kPicMask);
}
void VgaLayer::RestorePicMask() {
  p_.m.Out(kPicMask, StartupPicMask);
}
void VgaLayer::MaskKeyboardIrq() {
  p_.m.Out(kPicMask, static_cast<u8>(p_.m.In(kPicMask) | 0x02));
}
void VgaLayer::UnmaskKeyboardIrq() {
  p_.m.Out(kPicMask, static_cast<u8>(p_.m.In(kPicMask) & 0xFD));
}

void VgaLayer::ResetTimerRate() {
  p_.m.Out(0x43, 0x36);  // channel 0, low then high byte, mode 3, binary
  p_.m.Out(0x40, 0);
  p_.m.Out(0x40, 0);
}

void VgaLayer::DisableInterrupts() {
  p_.m.Cli();
}
void VgaLayer::EnableInterrupts() {
  p_.m.Sti();
}

// On 8086-class processors flag bits 12 to 15 cannot be cleared.
bool VgaLayer::IsAtClassCpu() {
  p_.m.WriteFlags(static_cast<u16>(p_.m.ReadFlags() & 0x0FFF));
  return (p_.m.ReadFlags() & 0xF000) != 0xF000;
}

// --- DOS memory and vectors ------------------------------------------------------------

VgaLayer::u16 VgaLayer::AllocBytes(u16 bytes) {
  return AllocParagraphs(static_cast<u16>(bytes / 16 + (bytes % 16 != 0 ? 1 : 0)));
}

VgaLayer::u16 VgaLayer::AllocParagraphs(u16 n) {
  auto r = p_.m.dos().Allocate(n);
  return r.error != 0 ? AllocFailed : r.segment;
}

void VgaLayer::FreeBlock(u16 segment) {
  p_.m.dos().Free(segment);
}

VgaLayer::u32 VgaLayer::LargestFreeBlock() {
  auto r = p_.m.dos().Allocate(0xFFFF);
  return u32{r.largest} * 16;
}

void VgaLayer::SetVector(u8 n, FarPtr address) {
  p_.m.Cli();
  p_.m.SetVectorRaw(n, address);
  p_.m.Sti();
}

VgaLayer::FarPtr VgaLayer::GetVector(u8 n) {
  return p_.m.Vector(n);
}

}  // namespace qor
