// The configuration record and its file !QOR.CFG in the DOS current directory.
#include <algorithm>

#include "control/program.h"
#include "platform/dos.h"
#include "setup/setup.h"

namespace qor {

namespace {

// Find-first with every attribute allowed: read-only, hidden, system, volume label,
// directory and archive.
constexpr std::uint8_t kAnyAttribute = 0x3F;

}  // namespace

Setup::u16 Setup::SamplingRate() const {
  return static_cast<u16>(5000 + 1000 * UsableRateIndex(DemoConfig));
}

Setup::u16 Setup::InterruptRate() const {
  return static_cast<u16>(5000 + 100 * UsableInterruptIndex(DemoConfig));
}

bool Setup::ConfigFilePresent() {
  platform::Dos::FindResult found = p_.m.dos().FindFirst(kConfigFileName, kAnyAttribute);
  return found.error == platform::dos_error::kNone && found.size == kDemoConfigSize;
}

void Setup::ReadConfig() {
  platform::Dos& dos = p_.m.dos();
  platform::DosResult opened = dos.Open(kConfigFileName, platform::Dos::kOpenRead);
  if (opened.ok()) {
    auto handle = static_cast<u16>(opened.value);
    platform::FarPtr buffer = dos.HeapAllocate(kDemoConfigSize);
    if (!buffer.IsNil()) {
      platform::DosResult read = dos.Read(handle, buffer, kDemoConfigSize);
      std::array<u8, kDemoConfigSize> bytes = RecordBytes(DemoConfig);
      if (read.ok()) {
        std::size_t got = std::min<std::size_t>(read.value, kDemoConfigSize);
        p_.m.mem().CopyOut(buffer, std::span<u8>(bytes.data(), got));
      }
      DemoConfig = RecordFromBytes(bytes);
      dos.HeapRelease(buffer, kDemoConfigSize);
    }
    dos.Close(handle);
  }
  RememberedPort1 = DemoConfig.Output1Device == kUserPortDevice ? DemoConfig.Output1Port : 0x300;
  RememberedPort2 = DemoConfig.Output2Device == kUserPortDevice ? DemoConfig.Output2Port : 0x300;
}

void Setup::SetDefaultConfig() {
  std::copy(kConfigHeader.begin(), kConfigHeader.end(), DemoConfig.Header.begin());
  DemoConfig.Marker = 11;
  DemoConfig.Output1Device = 0;
  DemoConfig.Output2Device = 1;
  DemoConfig.Output1Port = DevicePorts[0];
  DemoConfig.Output2Port = DevicePorts[1];
  DemoConfig.RateIndex = 0;
  DemoConfig.InterruptIndex = 60;
  DemoConfig.SpeedMode = 0;
  RememberedPort1 = 0x300;
  RememberedPort2 = 0x300;
}

bool Setup::SaveConfig() {
  platform::Dos& dos = p_.m.dos();
  platform::DosResult created = dos.Create(kConfigFileName);
  if (!created.ok()) return false;
  auto handle = static_cast<u16>(created.value);
  bool written = false;
  platform::FarPtr buffer = dos.HeapAllocate(kDemoConfigSize);
  if (!buffer.IsNil()) {
    std::array<u8, kDemoConfigSize> bytes = RecordBytes(DemoConfig);
    p_.m.mem().CopyIn(buffer, bytes);
    platform::DosResult w = dos.Write(handle, buffer, kDemoConfigSize);
    written = w.ok() && w.value == kDemoConfigSize;
    dos.HeapRelease(buffer, kDemoConfigSize);
  }
  dos.Close(handle);  // a failing close does not undo a completed write
  return written;
}

}  // namespace qor
