#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/dos.h"
#include "setup_rig.h"

namespace qor::setup_test {
namespace {

using platform::CpuClass;

constexpr const char* kNoVga = "Sorry Dude! No VGA board seems to be present.";
constexpr const char* kForceHint =
    "To force demo to run anyway (misuse may damage hardware) use /FVGA option";
constexpr const char* kNoMemory = "Sorry, not enough memory free!";
constexpr const char* kNoAt = "Sorry, AT class-machine needed for this demo!";

int RowOf(const std::vector<std::string>& lines, const std::string& text) {
  auto it = std::find(lines.begin(), lines.end(), text);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

TEST(StartupChecks, RefuseMachinesInOrderWithTheirMessage) {
  struct Case {
    const char* name;
    CpuClass cpu;
    bool vga;
    std::vector<std::string> params;
    std::optional<std::uint16_t> free_paragraphs;
    const char* message;  // nullptr: all checks pass
  };
  const Case cases[] = {
      {"no VGA", CpuClass::k80386, false, {}, {}, kNoVga},
      {"exactly 252000 bytes free", CpuClass::k80286, true, {}, 15750, nullptr},
      {"16 bytes short", CpuClass::k80286, true, {}, 15749, kNoMemory},
      {"8086", CpuClass::k8086, true, {}, {}, kNoAt},
      {"memory and processor both short", CpuClass::k8086, true, {}, 15749, kNoMemory},
      {"/FVGA skips the VGA test", CpuClass::k80386, false, {"/FVGA"}, {}, nullptr},
      {"/fvga is upper-cased", CpuClass::k80386, false, {"/fvga"}, {}, nullptr},
      {"/FVGA still tests memory", CpuClass::k80386, false, {"/FVGA"}, 15749, kNoMemory},
      {"/FVGA still tests the processor", CpuClass::k8086, false, {"/FVGA"}, {}, kNoAt},
      {"/FVGA as second parameter", CpuClass::k80386, false, {"/DIR", "/FVGA"}, {}, kNoVga},
      {"/FVGAX", CpuClass::k80386, false, {"/FVGAX"}, {}, kNoVga},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MachineConfig config;
    config.cpu = c.cpu;
    config.vga = c.vga;
    config.params = c.params;
    Rig rig(config);
    if (c.free_paragraphs) {
      LeaveLargestBlock(rig.m, *c.free_paragraphs);
      if (HasFatalFailure()) return;
    }
    const int code = ExitCodeOf([&] { rig.p.setup.StartupChecks(); });
    const std::vector<std::string> lines = ScreenLines(rig.m);
    const int sorry = static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [](auto& l) { return l.find("Sorry") != std::string::npos; }));
    if (c.message == nullptr) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(sorry, 0);
      continue;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sorry, 1) << "exactly one message";
    const int row = RowOf(lines, c.message);
    ASSERT_GE(row, 0) << c.message;
    if (c.message == kNoVga) {
      EXPECT_GE(row, 2) << "two line ends come first";
      EXPECT_EQ(RowOf(lines, kForceHint), row + 1);
    }
  }
}

TEST(StartupChecks, FirstParamIsCutToEightCharactersAndUpperCased) {
  platform::MachineConfig config;
  config.params = {"/fvga\x84xyz"};  // 0x84: a-umlaut in code page 437
  Rig rig(config);
  ExitCodeOf([&] { rig.p.setup.StartupChecks(); });
  EXPECT_EQ(rig.p.setup.FirstParam, "/FVGA\x84XY");  // only a to z change
}

TEST(StartupChecks, ExpandedMemoryManagerIsFoundByItsDeviceName) {
  {
    Rig rig;
    EXPECT_FALSE(rig.p.setup.EmsDriverPresent());
  }
  {
    platform::MachineConfig config;
    config.ems = true;
    Rig rig(config);
    EXPECT_TRUE(rig.p.setup.EmsDriverPresent());
    EXPECT_EQ(ExitCodeOf([&] { rig.p.setup.StartupChecks(); }), -1);
  }
  // A device header whose name differs in its last character.
  Rig rig;
  const std::string_view name = "EMMXXXX1";
  for (std::size_t i = 0; i < name.size(); ++i) {
    rig.m.mem().Write8(0x7000, static_cast<std::uint16_t>(10 + i),
                       static_cast<std::uint8_t>(name[i]));
  }
  rig.m.SetVectorRaw(0x67, platform::FarPtr{0x7000, 0});
  EXPECT_FALSE(rig.p.setup.EmsDriverPresent());
  rig.m.mem().Write8(0x7000, 17, '0');
  EXPECT_TRUE(rig.p.setup.EmsDriverPresent());
}

}  // namespace
}  // namespace qor::setup_test
