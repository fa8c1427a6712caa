#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "setup_rig.h"

namespace qor::setup_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kHeader = "TORVA Configuration File";

// The configuration file as the host folder holds it, whatever case DOS gave its name.
Bytes ReadConfigFile(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name != "!QOR.CFG") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  return {};
}

Bytes Record(std::string header, std::initializer_list<std::uint8_t> tail) {
  Bytes b(header.begin(), header.end());
  b.insert(b.end(), tail);
  return b;
}

TEST(ConfigFile, DefaultsAreSavedAsThirtyFourBytes) {
  Rig rig;
  rig.p.setup.SetDefaultConfig();
  ASSERT_TRUE(rig.p.setup.SaveConfig());
  EXPECT_EQ(ReadConfigFile(rig.dir.path()),
            Record(kHeader, {11, 0, 1, 0x00, 0x00, 0xFF, 0x0F, 0, 60, 0}));
  EXPECT_EQ(rig.p.setup.SamplingRate(), 5000);
  EXPECT_EQ(rig.p.setup.InterruptRate(), 11000);
  EXPECT_EQ(rig.p.setup.RememberedPort1, 0x300);
  EXPECT_EQ(rig.p.setup.RememberedPort2, 0x300);
}

TEST(ConfigFile, OnlyAFileOfExactlyThirtyFourBytesCounts) {
  const Bytes full = Record(kHeader, {11, 1, 1, 0xFF, 0x0F, 0xFF, 0x0F, 5, 60, 1});
  for (std::size_t size : {std::size_t{0}, std::size_t{33}, std::size_t{34}, std::size_t{35}}) {
    SCOPED_TRACE(size);
    Rig rig;
    Bytes bytes = full;
    bytes.resize(size, 0);
    rig.WriteFile("!QOR.CFG", bytes);
    EXPECT_EQ(rig.p.setup.ConfigFilePresent(), size == 34);
    // A file of another size is replaced by a whole record when the menu is left.
    rig.p.setup.SetDefaultConfig();
    ASSERT_TRUE(rig.p.setup.SaveConfig());
    EXPECT_EQ(ReadConfigFile(rig.dir.path()).size(), 34u);
  }
  Rig rig;
  EXPECT_FALSE(rig.p.setup.ConfigFilePresent()) << "no file at all";
}

TEST(ConfigFile, ReadThenSaveGivesBackEveryByteUnexamined) {
  // A foreign header, a marker other than 11, a user-set port on output 1 and every
  // index out of its range: all taken as they stand.
  const Bytes file =
      Record("Some other config header", {99, 4, 1, 0x34, 0x12, 0xBC, 0x0A, 200, 255, 7});
  ASSERT_EQ(file.size(), 34u);
  Rig rig;
  rig.WriteFile("!qor.cfg", file);
  ASSERT_TRUE(rig.p.setup.ConfigFilePresent());
  rig.p.setup.ReadConfig();
  const DemoConfigRecord& c = rig.p.setup.DemoConfig;
  EXPECT_EQ(c.Marker, 99);
  EXPECT_EQ(std::uint16_t{c.Output1Port}, 0x1234);
  EXPECT_EQ(c.RateIndex, 200);
  EXPECT_EQ(rig.p.setup.RememberedPort1, 0x1234) << "device 4 keeps its port in mind";
  EXPECT_EQ(rig.p.setup.RememberedPort2, 0x300);
  // In use the indexes are limited to their ranges.
  EXPECT_EQ(rig.p.setup.SamplingRate(), 22000);
  EXPECT_EQ(rig.p.setup.InterruptRate(), 22000);
  ASSERT_TRUE(rig.p.setup.SaveConfig());
  EXPECT_EQ(ReadConfigFile(rig.dir.path()), file);
}

TEST(ConfigFile, RatesAtTheEndsOfTheirRanges) {
  struct Case {
    std::uint8_t rate_index, interrupt_index;
    std::uint16_t sampling, interrupt;
  };
  for (const Case& k :
       {Case{0, 0, 5000, 5000}, Case{17, 170, 22000, 22000}, Case{18, 171, 22000, 22000}}) {
    Rig rig;
    rig.p.setup.SetDefaultConfig();
    rig.p.setup.DemoConfig.RateIndex = k.rate_index;
    rig.p.setup.DemoConfig.InterruptIndex = k.interrupt_index;
    EXPECT_EQ(rig.p.setup.SamplingRate(), k.sampling) << int(k.rate_index);
    EXPECT_EQ(rig.p.setup.InterruptRate(), k.interrupt) << int(k.interrupt_index);
  }
}

}  // namespace
}  // namespace qor::setup_test
