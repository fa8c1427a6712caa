// The configuration record, stored byte for byte as the 34 bytes of !QOR.CFG.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qor {

#pragma pack(push, 1)
struct DemoConfigRecord {
  std::array<char, 24> Header;  // "TORVA Configuration File", no length byte
  std::uint8_t Marker;          // written as 11, never examined
  std::uint8_t Output1Device;   // 0 Sound Blaster, 1 no sound output, 4 user-set port
  std::uint8_t Output2Device;   // fixed at 1 by the setup screen
  std::uint16_t Output1Port;    // 0x000 with device 0, 0xFFF with device 1
  std::uint16_t Output2Port;
  std::uint8_t RateIndex;       // sampling rate 5000 + 1000 * RateIndex, 0..17
  std::uint8_t InterruptIndex;  // interrupt rate 5000 + 100 * InterruptIndex, 0..170
  std::uint8_t SpeedMode;       // 0 Normal, 1 Water
};
#pragma pack(pop)

static_assert(sizeof(DemoConfigRecord) == 34);
static_assert(std::endian::native == std::endian::little, "the record is stored little-endian");

inline constexpr std::size_t kDemoConfigSize = sizeof(DemoConfigRecord);
inline constexpr std::uint8_t kMaxRateIndex = 17;
inline constexpr std::uint8_t kMaxInterruptIndex = 170;

// A file may carry any byte in any field. The stored bytes are kept as read, so that
// saving writes them back unchanged; whoever uses a field takes it through these, which
// limit it to its range.
inline std::uint8_t UsableRateIndex(const DemoConfigRecord& c) {
  return std::min(c.RateIndex, kMaxRateIndex);
}
inline std::uint8_t UsableInterruptIndex(const DemoConfigRecord& c) {
  return std::min(c.InterruptIndex, kMaxInterruptIndex);
}
inline std::uint8_t UsableSpeedMode(const DemoConfigRecord& c) {
  return c.SpeedMode == 0 ? 0 : 1;
}

inline std::array<std::uint8_t, kDemoConfigSize> RecordBytes(const DemoConfigRecord& c) {
  std::array<std::uint8_t, kDemoConfigSize> bytes;
  std::memcpy(bytes.data(), &c, kDemoConfigSize);
  return bytes;
}
inline DemoConfigRecord RecordFromBytes(const std::array<std::uint8_t, kDemoConfigSize>& bytes) {
  DemoConfigRecord c;
  std::memcpy(&c, bytes.data(), kDemoConfigSize);
  return c;
}

}  // namespace qor
