// INT 9, the keyboard interrupt: scan codes of set 1 from port 0x60 into the shift state
// and the key buffer as (scan code, character) words, with the US layout.
//
// A 0xE0 byte marks the next code as one of the grey keys of the enhanced keyboard
// (arrows and the editing block, right Ctrl and Alt, keypad Enter and '/'); their words
// carry 0xE0 as the character (scan code 0xE0 for keypad Enter and '/'), which the
// services of INT 16h report as 0 and as the key they duplicate. Fake shifts (E0 2A,
// E0 36) that the keyboard sends around grey keys are ignored; Pause (E1 ...) is
// swallowed.
#include <string_view>

#include "platform/bios.h"
#include "platform/machine.h"

namespace qor::platform {

namespace {

constexpr std::uint16_t kSeg = Bios::kDataSegment;
constexpr std::uint16_t kHeldOffset = 0x0018;  // keys held: 0 left Ctrl, 1 left Alt, 4..7 locks
constexpr std::uint8_t kLastWasE0 = 0x02, kRightCtrl = 0x04, kRightAlt = 0x08;

// Characters of scan codes 0x00..0x39 without and with Shift; 0 where the key has none.
constexpr std::string_view kPlain = std::string_view(
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ",
    0x3A);
constexpr std::string_view kShifted = std::string_view(
    "\0\x1b"
    "!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ",
    0x3A);

// Keypad 0x47..0x53 with NumLock, and the Ctrl codes of the keypad and grey block.
constexpr std::string_view kKeypadDigits = "789-456+1230.";
constexpr std::uint8_t kCtrlKeypad[13] = {0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74,
                                          0x90, 0x75, 0x91, 0x76, 0x92, 0x93};

// Ctrl with the keys that are not letters: the ASCII control codes they stand for.
struct CtrlKey {
  std::uint8_t scan, ch;
};
constexpr CtrlKey kCtrlKeys[] = {
    {0x01, 0x1B}, {0x03, 0x00}, {0x07, 0x1E}, {0x0C, 0x1F}, {0x0E, 0x7F},
    {0x1A, 0x1B}, {0x1B, 0x1D}, {0x1C, 0x0A}, {0x2B, 0x1C}, {0x39, 0x20},
};

std::uint16_t Word(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

bool IsLetter(std::uint8_t scan) {
  return scan < kPlain.size() && kPlain[scan] >= 'a' && kPlain[scan] <= 'z';
}

}  // namespace

std::optional<std::uint16_t> Bios::Translate(std::uint8_t scan, bool grey, std::uint8_t shifts) {
  bool shift = (shifts & (kLeftShift | kRightShift)) != 0;
  bool ctrl = (shifts & kCtrl) != 0;
  bool alt = (shifts & kAlt) != 0;

  if (grey) {
    if (scan == 0x1C) return alt ? Word(0xA6, 0) : Word(0xE0, ctrl ? 0x0A : 0x0D);
    if (scan == 0x35) return alt || ctrl ? std::nullopt : std::optional(Word(0xE0, '/'));
    if (scan < 0x47 || scan > 0x53 || scan == 0x4A || scan == 0x4C || scan == 0x4E)
      return std::nullopt;
    if (alt) return Word(static_cast<std::uint8_t>(scan + 0x50), 0);
    if (ctrl) return Word(kCtrlKeypad[scan - 0x47], 0xE0);
    return Word(scan, 0xE0);
  }

  if (scan >= 0x3B && scan <= 0x44) {  // F1..F10
    int add = alt ? 0x2D : ctrl ? 0x23 : shift ? 0x19 : 0;
    return Word(static_cast<std::uint8_t>(scan + add), 0);
  }
  if (scan >= 0x47 && scan <= 0x53) {  // keypad
    if (alt) return std::nullopt;
    int i = scan - 0x47;
    if (ctrl) return Word(kCtrlKeypad[i], 0);
    if (((shifts & kNumLock) != 0) != shift)
      return Word(scan, static_cast<std::uint8_t>(kKeypadDigits[static_cast<std::size_t>(i)]));
    if (scan == 0x4A) return Word(scan, '-');
    if (scan == 0x4E) return Word(scan, '+');
    if (scan == 0x4C) return std::nullopt;
    return Word(scan, 0);
  }
  if (scan >= kPlain.size()) return std::nullopt;

  if (alt) {
    if (IsLetter(scan)) return Word(scan, 0);
    if (scan >= 0x02 && scan <= 0x0D) return Word(static_cast<std::uint8_t>(scan + 0x76), 0);
    if (scan == 0x39) return Word(scan, ' ');
    return std::nullopt;
  }
  if (ctrl) {
    if (IsLetter(scan)) return Word(scan, static_cast<std::uint8_t>(kPlain[scan] - 'a' + 1));
    for (const auto& k : kCtrlKeys)
      if (k.scan == scan) return Word(scan, k.ch);
    return std::nullopt;
  }
  bool upper = shift;
  if (IsLetter(scan) && (shifts & kCapsLock)) upper = !upper;
  auto ch = static_cast<std::uint8_t>(upper ? kShifted[scan] : kPlain[scan]);
  if (ch == 0 && !(scan == 0x0F && shift)) return std::nullopt;
  return Word(scan, ch);
}

void Bios::KeyboardIrq() {
  Memory& mem = m_.mem();
  std::uint8_t code = m_.In(0x60);
  std::uint8_t status = mem.Read8(kSeg, kKeyboardStatusOffset);
  if (e1_skip_ > 0 || code == 0xE1) {
    e1_skip_ = code == 0xE1 ? 2 : e1_skip_ - 1;
    Eoi();
    return;
  }
  if (code == 0xE0) {
    mem.Write8(kSeg, kKeyboardStatusOffset, status | kLastWasE0);
    Eoi();
    return;
  }
  bool grey = (status & kLastWasE0) != 0;
  status = static_cast<std::uint8_t>(status & ~kLastWasE0);
  bool make = (code & 0x80) == 0;
  auto scan = static_cast<std::uint8_t>(code & 0x7F);
  std::uint8_t shifts = mem.Read8(kSeg, kShiftFlagsOffset);
  std::uint8_t held = mem.Read8(kSeg, kHeldOffset);

  auto set = [&](std::uint8_t& flags, std::uint8_t bit, bool on) {
    flags = static_cast<std::uint8_t>(on ? flags | bit : flags & ~bit);
  };
  // A lock key toggles its state on the make code that is not an auto-repeat.
  auto lock = [&](std::uint8_t bit) {
    if (make && !(held & bit)) shifts ^= bit;
    set(held, bit, make);
  };
  bool key = false;
  switch (scan) {
    case 0x2A:
      if (!grey) set(shifts, kLeftShift, make);
      break;
    case 0x36:
      if (!grey) set(shifts, kRightShift, make);
      break;
    case 0x1D:
      if (grey)
        set(status, kRightCtrl, make);
      else
        set(held, 0x01, make);
      set(shifts, kCtrl, (held & 0x01) || (status & kRightCtrl));
      break;
    case 0x38:
      if (grey)
        set(status, kRightAlt, make);
      else
        set(held, 0x02, make);
      set(shifts, kAlt, (held & 0x02) || (status & kRightAlt));
      break;
    case 0x3A:
      lock(kCapsLock);
      break;
    case 0x45:
      if (!grey) lock(kNumLock);
      break;
    case 0x46:
      if (!(shifts & kCtrl))
        lock(kScrollLock);
      else
        key = true;
      break;
    case 0x52:
      if (!(shifts & kAlt)) lock(kInsert);
      key = true;
      break;
    default:
      key = true;
  }
  mem.Write8(kSeg, kShiftFlagsOffset, shifts);
  mem.Write8(kSeg, kHeldOffset, held);
  mem.Write8(kSeg, kKeyboardStatusOffset, status);
  if (!key || !make) {
    Eoi();
    return;
  }

  if (scan == 0x46) {  // Ctrl-Break: empty the buffer, flag it, call the break handler
    mem.Write16(kSeg, kKeyHeadOffset, kKeyBufferStart);
    mem.Write16(kSeg, kKeyTailOffset, kKeyBufferStart);
    mem.Write8(kSeg, kBreakFlagOffset, 0x80);
    m_.SoftwareInt(0x1B);
    StoreKey(0x0000);
    Eoi();
    return;
  }
  if (scan == 0x53 && (shifts & kCtrl) && (shifts & kAlt)) throw MachineStop{"reboot"};
  if (std::optional<std::uint16_t> word = Translate(scan, grey, shifts)) StoreKey(*word);
  Eoi();
}

}  // namespace qor::platform
