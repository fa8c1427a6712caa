// BIOS power-on: the vector table, the data area, the timer tick and the hardware lines'
// default handlers, and the keyboard services of INT 16h.
#include "platform/bios.h"

#include "platform/machine.h"

namespace qor::platform {

namespace {
constexpr std::uint16_t kSeg = Bios::kDataSegment;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;  // 18.2065 Hz x 86400 s
}  // namespace

Bios::Bios(Machine& m) : m_(m) {}
Bios::~Bios() = default;

void Bios::Boot() {
  iret_ = m_.RegisterHandler([] {});
  for (int n = 0; n < 256; ++n) m_.SetVectorRaw(static_cast<std::uint8_t>(n), iret_);
  m_.SetVectorRaw(0x08, m_.RegisterHandler([this] { TimerIrq(); }));
  m_.SetVectorRaw(0x09, m_.RegisterHandler([this] { KeyboardIrq(); }));
  // Lines 2 to 7 have no BIOS work to do; their handler only acknowledges the request.
  FarPtr ack = m_.RegisterHandler([this] { Eoi(); });
  for (std::uint8_t n = 0x0A; n <= 0x0F; ++n) m_.SetVectorRaw(n, ack);

  Memory& mem = m_.mem();
  mem.Write16(kSeg, 0x0010, 0x0021);  // equipment: one floppy, 80-column colour display
  mem.Write16(kSeg, kKeyHeadOffset, kKeyBufferStart);
  mem.Write16(kSeg, kKeyTailOffset, kKeyBufferStart);
  mem.Write16(kSeg, 0x0080, kKeyBufferStart);
  mem.Write16(kSeg, 0x0082, kKeyBufferEnd);
  mem.Write8(kSeg, kShiftFlagsOffset, kNumLock);  // NumLock on, as most BIOSes start
  mem.Write8(kSeg, kKeyboardStatusOffset, 0x10);  // enhanced keyboard
  mem.Write8(kSeg, 0x0049, 3);                    // text mode 3, 80 x 25
  mem.Write16(kSeg, 0x004A, 80);
  mem.Write16(kSeg, 0x0063, 0x3D4);
  mem.Write8(kSeg, 0x0084, 24);
  mem.Write32(kSeg, kTickCountOffset, 0);

  // POST leaves the timer, the keyboard, the cascade, the floppy and COM1 open.
  m_.pic().SetImr(0xB8);
}

void Bios::Eoi() {
  m_.Out(0x20, 0x20);
}

void Bios::TimerIrq() {
  Memory& mem = m_.mem();
  std::uint32_t ticks = mem.Read32(kSeg, kTickCountOffset) + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    mem.Write8(kSeg, 0x0070, 1);  // midnight passed
  }
  mem.Write32(kSeg, kTickCountOffset, ticks);
  Eoi();
  m_.SoftwareInt(0x1C);  // the user timer hook
}

bool Bios::StoreKey(std::uint16_t word) {
  Memory& mem = m_.mem();
  std::uint16_t tail = mem.Read16(kSeg, kKeyTailOffset);
  auto next = static_cast<std::uint16_t>(tail + 2);
  if (next >= kKeyBufferEnd) next = kKeyBufferStart;
  if (next == mem.Read16(kSeg, kKeyHeadOffset)) return false;  // full: the key is lost
  mem.Write16(kSeg, tail, word);
  mem.Write16(kSeg, kKeyTailOffset, next);
  return true;
}

// The buffer holds 0xE0 as the character of grey keys and 0xE0 as the scan code of the
// grey Enter and '/'; the classic services report them as the keys they duplicate.
std::uint16_t Bios::KeyWordAtHead() {
  std::uint16_t w = m_.mem().Read16(kSeg, m_.mem().Read16(kSeg, kKeyHeadOffset));
  auto ch = static_cast<std::uint8_t>(w);
  auto scan = static_cast<std::uint8_t>(w >> 8);
  if (ch == 0xE0 && scan != 0) ch = 0;
  if (scan == 0xE0) scan = (ch == 0x0D || ch == 0x0A) ? 0x1C : 0x35;
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

std::uint16_t Bios::ReadKey() {
  bool was_enabled = m_.InterruptsEnabled();
  m_.Sti();  // the service waits with interrupts on, as the BIOS does
  Memory& mem = m_.mem();
  while (mem.Read16(kSeg, kKeyHeadOffset) == mem.Read16(kSeg, kKeyTailOffset)) m_.Idle();
  std::uint16_t word = KeyWordAtHead();
  auto head = static_cast<std::uint16_t>(mem.Read16(kSeg, kKeyHeadOffset) + 2);
  if (head >= kKeyBufferEnd) head = kKeyBufferStart;
  mem.Write16(kSeg, kKeyHeadOffset, head);
  if (!was_enabled) m_.Cli();
  return word;
}

std::optional<std::uint16_t> Bios::PeekKey() {
  bool was_enabled = m_.InterruptsEnabled();
  m_.Sti();
  m_.Spend(kPortCost);  // the service call itself takes time, so polling loops advance
  if (!was_enabled) m_.Cli();
  Memory& mem = m_.mem();
  if (mem.Read16(kSeg, kKeyHeadOffset) == mem.Read16(kSeg, kKeyTailOffset)) return std::nullopt;
  return KeyWordAtHead();
}

}  // namespace qor::platform
