// Constant tables of the setup and the names shown for the sound outputs.
#include <string>

#include "setup/setup.h"

namespace qor {

namespace {

// The 64 colours of the EGA set that text mode shows through DAC entries 0..63: the
// primary bits give two thirds of a component, the secondary bits one third.
constexpr std::array<std::uint8_t, 192> MakeStandardTextPalette() {
  std::array<std::uint8_t, 192> pal{};
  for (int i = 0; i < 64; ++i) {
    auto bit = [i](int n) { return (i >> n) & 1; };
    pal[i * 3 + 0] = static_cast<std::uint8_t>(42 * bit(2) + 21 * bit(5));
    pal[i * 3 + 1] = static_cast<std::uint8_t>(42 * bit(1) + 21 * bit(4));
    pal[i * 3 + 2] = static_cast<std::uint8_t>(42 * bit(0) + 21 * bit(3));
  }
  return pal;
}

// The value fields of the setup screen line up on these widths.
constexpr bool AllLabelsTenWide() {
  for (std::string_view label : Setup::RateLabels) {
    if (label.size() != 10) return false;
  }
  return true;
}
static_assert(AllLabelsTenWide());
static_assert(Setup::kUserPortDeviceName.size() == 18);

}  // namespace

const std::array<std::uint8_t, 192> Setup::StandardTextPalette = MakeStandardTextPalette();

std::string_view Setup::DeviceName(u8 code) const {
  if (code == 0) return DeviceNames[0];
  if (code == kUserPortDevice) return kUserPortDeviceName;
  return DeviceNames[1];
}

bool Setup::Output1ShowsCard() const {
  switch (DemoConfig.Output1Device) {
    case 0:
      return true;
    case 1:
    case kUserPortDevice:
      return false;
    default:
      return DemoConfig.Output1Port == DevicePorts[0];
  }
}

std::string_view Setup::Output1Name() const {
  if (DemoConfig.Output1Device == kUserPortDevice) return kUserPortDeviceName;
  return DeviceNames[Output1ShowsCard() ? 0 : 1];
}

std::string Setup::CardName(u8 stereo, u8 major, u8 minor) {
  if (stereo == 1) return "Soundblaster PRO  ";
  std::string name = "Soundblaster 0.0  ";
  name[13] = std::to_string(major)[0];
  name[15] = std::to_string(minor)[0];
  return name;
}

}  // namespace qor
