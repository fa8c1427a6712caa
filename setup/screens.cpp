// The text screens of the setup: boxes, centred text, the setup screen with its menu
// highlight, and the help box.
#include <array>

#include "control/program.h"
#include "platform/bios.h"
#include "platform/text_layer.h"
#include "setup/setup.h"

namespace qor {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Colour numbers of the text attribute.
constexpr std::uint8_t kBlack = 0, kBlue = 1, kCyan = 3, kRed = 4, kLightGrey = 7;
constexpr std::uint8_t kDarkGrey = 8, kYellow = 14, kWhite = 15;

// Code page 437 line and block characters.
constexpr char kSingleLine = '\xC4', kDoubleLine = '\xCD', kDoubleVertical = '\xBA';
constexpr char kSingleJoinLeft = '\xC7', kSingleJoinRight = '\xB6';
constexpr char kDoubleJoinLeft = '\xCC', kDoubleJoinRight = '\xB9';
constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr std::uint8_t kFullBlock = 0xDB;
constexpr char kMediumShade = '\xB1';

constexpr std::string_view kPortDigits = "0123456789abcdef";

// Three blanks, the makers and an address in three parts, two blanks: 79 characters,
// so that writing it on the last row does not scroll the screen.
constexpr std::string_view kContactLine =
    "   The TORVA crew   \xFE   Postbox 742   \xFE   D-99999 Nowhereton   \xFE   Imaginaria  ";
static_assert(kContactLine.size() == 79);

constexpr std::string_view kKeyLine =
    "F1-Help   ENTER-accept   ESC-reject   \x18\x19\x1B\x1A to move";
static_assert(kKeyLine.size() == 50);

constexpr std::array<std::string_view, 12> kHelpLines = {
    "Output: This demonstration features high perfomance screen splitt-",
    "        ing therefore only DMA devices such as Soundblaster are",
    "        supported. If you have SB Pro it will automatically switch",
    "        to stereo!",
    "Samplr: Choose the desired sound quality. The faster you computer",
    "        the faster you can select the samplingrate.",
    "Interr: Disabled (because useless)",
    "Speedm: Switch thiz to fast on fast machines to remove flicker",
    "        in intro-screen. It also turns on the (under-)water fx!)",
    " Note: On slow machines it is essential to switch off any kind of",
    "       memory manager. I would suggest the same on fast machines",
    "       to ensure best performance! For more info read !QOR.TXT"};

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// A framed separator line: a joint, n line characters, a joint.
std::string Separator(char left, char line, char right, std::size_t n) {
  return left + Repeat(line, n) + right;
}

}  // namespace

void Setup::DrawBox(u8 x, u8 y, u8 w, u8 h, u8 a, u8 b) {
  std::array<u8, kScreenBytes> screen;
  const platform::FarPtr text{kTextSegment, 0};
  p_.m.mem().CopyOut(text, screen);
  p_.m.ChargeMove(kScreenBytes);

  // Cells beyond the screen's edge are left out rather than written past the copy.
  auto cell = [&screen](int col, int row) -> u8* {
    if (col < 0 || col >= kColumns || row < 0 || row >= kRows) return nullptr;
    return &screen[static_cast<std::size_t>((row * kColumns + col) * 2)];
  };
  auto put = [&](int col, int row, u8 ch, u8 attr) {
    if (u8* c = cell(col, row)) {
      c[0] = ch;
      c[1] = attr;
    }
  };

  // Backgrounds have three bits; a bright colour given as one loses its intensity bit.
  const u8 fill = static_cast<u8>((b >= 8 ? b - 8 : b) * 16 + a);
  const u8 frame = static_cast<u8>((a >= 8 ? a - 8 : a) * 16 + b);
  for (int row = y; row <= y + h; ++row) {
    for (int col = x; col <= x + w; ++col) put(col, row, kFullBlock, fill);
  }
  for (int col = x + 1; col <= x + w - 1; ++col) {
    put(col, y, static_cast<u8>(kDoubleLine), frame);
    put(col, y + h, static_cast<u8>(kDoubleLine), frame);
  }
  for (int row = y + 1; row <= y + h - 1; ++row) {
    put(x, row, static_cast<u8>(kDoubleVertical), frame);
    put(x + w, row, static_cast<u8>(kDoubleVertical), frame);
  }
  put(x, y, kTopLeft, frame);
  put(x + w, y, kTopRight, frame);
  put(x, y + h, kBottomLeft, frame);
  put(x + w, y + h, kBottomRight, frame);

  // The shadow darkens what lies beneath: a block keeps only its intensity bit, so it
  // shows black or dark grey; any other character stays readable in light grey.
  auto shade = [&](int col, int row) {
    if (u8* c = cell(col, row)) c[1] = c[0] == kFullBlock ? static_cast<u8>(c[1] & 0x08) : 0x07;
  };
  for (int row = y + 1; row <= y + h + 1; ++row) {
    shade(x + w + 1, row);
    shade(x + w + 2, row);
  }
  for (int col = x + 2; col <= x + w + 1; ++col) shade(col, y + h + 1);
  // The inside as a fill, the frame and the shadow cell by cell.
  p_.m.ChargeFill(2 * (w + 1) * (h + 1));
  p_.m.Charge(platform::Work::kTableByte, 2 * (w + h) + 3 * (h + 1) + w);

  p_.m.mem().CopyIn(text, screen);
  p_.m.ChargeMove(kScreenBytes);
}

void Setup::CenterText(int left, int right, int row, std::string_view text) {
  platform::TextLayer& t = p_.m.text();
  t.GotoXY((left + right) / 2 - static_cast<int>(text.size()) / 2, row);
  t.Write(text);
}

std::string Setup::FormatPort(u16 value) {
  std::string digits(3, '0');
  digits[0] = kPortDigits[(value / 256) % 16];
  digits[1] = kPortDigits[(value / 16) % 16];
  digits[2] = kPortDigits[value % 16];
  return digits;
}

void Setup::SetAttributes(int row, int first, int last, u8 attribute) {
  for (int col = first; col <= last; ++col) {
    p_.m.mem().Write8(kTextSegment, static_cast<u16>((row * kColumns + col) * 2 + 1), attribute);
  }
  if (last >= first) p_.m.Charge(platform::Work::kTableByte, last - first + 1);
}

void Setup::WriteOutputValue(u8 output) {
  platform::TextLayer& t = p_.m.text();
  const bool first = output == 0;
  t.GotoXY(30, first ? 7 : 10);
  t.Write(first ? Output1Name() : DeviceName(DemoConfig.Output2Device));
  t.Write(" : $");
  t.Write(FormatPort(first ? DemoConfig.Output1Port : DemoConfig.Output2Port));
}

void Setup::WriteRateValue() {
  platform::TextLayer& t = p_.m.text();
  t.GotoXY(35, 13);
  t.WriteNumber(SamplingRate(), 5);
  t.Write(" ");
  t.Write(RateLabels[UsableRateIndex(DemoConfig)]);
}

void Setup::WriteInterruptValue() {
  platform::TextLayer& t = p_.m.text();
  t.GotoXY(38, 16);
  t.WriteNumber(InterruptRate(), 5);
}

void Setup::DrawSetupScreen() {
  platform::Bios& bios = p_.m.bios();
  platform::TextLayer& t = p_.m.text();
  if (bios.VideoMode() != 3) bios.SetVideoMode(3);

  t.TextColor(kLightGrey);
  t.TextBackground(kBlue);
  t.ClrScr();
  t.GotoXY(1, 1);
  t.Write(Repeat(kSingleLine, 80));
  t.TextColor(kYellow);
  CenterText(1, 80, 2, "TORVA Standard Demonstration Setup");
  t.WriteLn();
  t.TextColor(kLightGrey);
  t.GotoXY(1, 3);
  t.Write(Repeat(kSingleLine, 80));
  t.TextColor(kCyan);
  for (int row = 4; row <= 23; ++row) {
    t.GotoXY(1, row);
    t.Write(" " + Repeat(kMediumShade, 78) + " ");
  }
  t.TextColor(kLightGrey);
  t.GotoXY(1, 24);
  t.Write(Repeat(kSingleLine, 80));
  t.TextBackground(kBlack);
  t.GotoXY(1, 25);
  t.Write(kContactLine);
  const u16 last_cell = (24 * kColumns + 79) * 2 + 1;
  p_.m.mem().Write8(kTextSegment, last_cell, p_.m.mem().Read8(kTextSegment, last_cell - 2));

  DrawBox(10, 4, 57, 17, kLightGrey, kBlack);

  t.TextColor(kBlack);
  t.TextBackground(kLightGrey);
  for (int row : {8, 11, 14, 17}) {
    CenterText(1, 80, row, Separator(kSingleJoinLeft, kSingleLine, kSingleJoinRight, 56));
  }
  CenterText(1, 80, 20, Separator(kDoubleJoinLeft, kDoubleLine, kDoubleJoinRight, 56));
  CenterText(1, 80, 6, "Output 1:");
  CenterText(1, 80, 9, "Output 2:");
  CenterText(1, 80, 12, "Sampling Rate:");
  CenterText(1, 80, 15, "Interrupt Rate:");
  CenterText(1, 80, 18, "Speedmode");
  CenterText(1, 80, 21, kKeyLine);

  t.TextColor(kDarkGrey);
  WriteOutputValue(0);
  WriteOutputValue(1);
  WriteRateValue();
  WriteInterruptValue();
  CenterText(1, 80, 19, "Normal   Water");
}

void Setup::RefreshMenu(u8 r) {
  constexpr u8 kDim = 0x78, kChosen = 0x7F, kHighlight = 0x4F;
  platform::TextLayer& t = p_.m.text();
  p_.vga.WaitRetraceEnd();

  if (r != 0) SetAttributes(6, 29, 53, kDim);
  if (r != 1) SetAttributes(9, 29, 53, kDim);
  if (r != 2) SetAttributes(12, 34, 49, kDim);
  if (r != 3) SetAttributes(15, 37, 41, kDim);
  const bool water = UsableSpeedMode(DemoConfig) == 1;
  SetAttributes(18, 32, 45, kDim);
  if (water) {
    SetAttributes(18, 40, 45, kChosen);
  } else {
    SetAttributes(18, 32, 37, kChosen);
  }

  t.TextColor(kWhite);
  t.TextBackground(kRed);
  switch (r) {
    case 0:
    case 1: {
      WriteOutputValue(r);
      const u8 device = r == 0 ? DemoConfig.Output1Device : DemoConfig.Output2Device;
      if (device == kUserPortDevice) {
        t.GotoXY(52, r == 0 ? 7 : 10);
        p_.vga.SetCursorShape(2);
      } else {
        p_.vga.SetCursorShape(0);
      }
      break;
    }
    case 2:
      WriteRateValue();
      break;
    case 3:
      WriteInterruptValue();
      break;
    case 4:
      if (water) {
        SetAttributes(18, 41, 45, kHighlight);
      } else {
        SetAttributes(18, 32, 37, kHighlight);
      }
      break;
    default:
      break;
  }
}

void Setup::ShowHelp() {
  platform::TextLayer& t = p_.m.text();
  const platform::FarPtr text{kTextSegment, 0};
  p_.m.mem().CopyOut(text, help_save_);
  p_.m.ChargeMove(kScreenBytes);

  DrawBox(4, 4, 69, 17, kCyan, kBlack);
  t.TextColor(kBlack);
  t.TextBackground(kCyan);
  CenterText(1, 80, 6, "HELP-Screen");
  CenterText(1, 80, 7, Separator(kSingleJoinLeft, kSingleLine, kSingleJoinRight, 68));
  t.Window(7, 8, 80, 25);
  t.GotoXY(1, 1);
  for (std::string_view line : kHelpLines) t.WriteLn(line);
  p_.vga.ReadKey();

  t.Window(1, 1, 80, 25);
  p_.m.mem().CopyIn(text, help_save_);
  p_.m.ChargeMove(kScreenBytes);
}

}  // namespace qor
