// The program's archive module on a fresh machine: directory read, lookup, loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "archive_rig.h"
#include "platform/dos.h"
#include "tools/qorpack/encoder.h"

namespace qor {
namespace {

using platform::FarPtr;
using testing::ArchiveRig;
using testing::Bytes;
namespace af = archive_format;

constexpr std::uint16_t kDest = 0x3000;  // a free stretch of conventional memory

Bytes Noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 5 + 'a');
  return b;
}

std::vector<pack::ResourceInput> SmallSet() {
  return {{"PAL", Noise(768, 1), true, {}},
          {"FONT", Noise(3000, 2), true, {}},
          {"MODULE", Noise(500, 3), false, {}}};
}

TEST(OpenArchive, ReadsTheDirectoryAndClearsLoadFailed) {
  const auto inputs = SmallSet();
  const Bytes file = pack::BuildProgramFile(inputs);
  const auto want = pack::ReadDirectory(file);
  ArchiveRig rig(file);
  rig.archive().LoadFailed = 0xFFFF;
  EXPECT_EQ(rig.Open(), std::nullopt);
  const auto& dir = rig.archive().ArchiveDirectory;
  ASSERT_EQ(dir.Count, 3);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(af::SerializeEntry(dir.Slots[i]), af::SerializeEntry(want[i]));
  }
  for (std::size_t i = 3; i < 12; ++i) {
    EXPECT_EQ(af::SerializeEntry(dir.Slots[i]), af::SerializeEntry({}));
  }
  EXPECT_EQ(rig.archive().LoadFailed, 0);
  EXPECT_TRUE(want[0].Compressed());
  EXPECT_FALSE(want[2].Compressed());
}

TEST(OpenArchive, UnreadableFilesEndTheProgramAsCorrupted) {
  const Bytes file = pack::BuildProgramFile(SmallSet());
  Bytes too_many = file;
  too_many[af::kBaseOffset] = 13;
  struct Case {
    const char* what;
    std::optional<Bytes> file;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"shorter than the base offset", Bytes(file.begin(), file.begin() + af::kBaseOffset)},
      {"ends inside the entry table", Bytes(file.begin(), file.begin() + af::kBaseOffset + 1 + 40)},
      {"count above 12", too_many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveRig rig(c.file);
    EXPECT_EQ(rig.Open(), 0);
    EXPECT_EQ(rig.Row(1, 16), "Intro corrupted!");
    EXPECT_EQ(rig.archive().ArchiveDirectory.Count, 0);
  }
}

TEST(OpenArchive, EmptyArchiveReadsAndEveryLookupFails) {
  ArchiveRig rig(pack::BuildProgramFile(std::vector<pack::ResourceInput>{}));
  EXPECT_EQ(rig.Open(), std::nullopt);
  EXPECT_EQ(rig.archive().ArchiveDirectory.Count, 0);
  EXPECT_EQ(rig.archive().ResourceFileOffset("        "), 0u);
  rig.archive().LoadResource("        ", FarPtr{kDest, 0});
  EXPECT_EQ(rig.archive().LoadFailed, 0xFFFF);
}

TEST(LoadResource, LoadsCompressedAndStoredEntriesAndRestoresTheMask) {
  const auto inputs = SmallSet();
  ArchiveRig rig(pack::BuildProgramFile(inputs));
  ASSERT_EQ(rig.Open(), std::nullopt);
  auto& m = *rig.machine;
  // IRQ 5 is pending but masked; the load opens lines 5 and 6 for its read only.
  int irq5 = 0;
  m.SetVectorRaw(0x0D, m.RegisterHandler([&] {
    ++irq5;
    m.Out(0x20, 0x20);
  }));
  m.Out(0x21, 0xFF);
  m.pic().Raise(5);
  const char* names[] = {"PAL     ", "FONT    ", "MODULE  "};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const FarPtr at{static_cast<std::uint16_t>(kDest + 0x100 * i), 4};
    rig.archive().LoadResource(names[i], at);
    EXPECT_EQ(rig.archive().LoadFailed, 0);
    EXPECT_EQ(rig.Read(at, inputs[i].data.size()), inputs[i].data);
    EXPECT_EQ(m.In(0x21), 0xFF);
  }
  EXPECT_EQ(irq5, 1);
  EXPECT_EQ(rig.archive().ResourceFileOffset("MODULE  "),
            af::kBaseOffset + pack::ReadDirectory(pack::BuildProgramFile(inputs))[2].Offset);
}

TEST(LoadResource, NamesMatchAllEightCharactersAndTheHighestSlotWins) {
  std::vector<pack::ResourceInput> inputs;
  for (int i = 1; i <= 10; ++i) {
    inputs.push_back({"R" + std::to_string(i), Bytes(20, static_cast<std::uint8_t>(i)), false, {}});
  }
  inputs[2].name = inputs[8].name = "TWIN";  // slots 3 and 9
  ArchiveRig rig(pack::BuildProgramFile(inputs));
  ASSERT_EQ(rig.Open(), std::nullopt);
  Archive& a = rig.archive();
  EXPECT_EQ(a.FindEntry("TWIN    "), 9u);
  for (const char* miss : {"TWIN", "twin    ", "TWIN   X", " TWIN   ", "TWIN     "}) {
    EXPECT_EQ(a.FindEntry(miss), 0u) << miss;
  }
  a.LoadResource("TWIN    ", FarPtr{kDest, 0});
  EXPECT_EQ(rig.Read(FarPtr{kDest, 0}, 20), Bytes(20, 9));
  EXPECT_EQ(a.ResourceFileOffset("TWIN    "),
            a.ArchiveBaseOffset + a.ArchiveDirectory.Slots[8].Offset);
}

// A load that fails leaves the destination as it was and stops all later loads.
TEST(LoadResource, FailuresSetLoadFailedForTheRestOfTheRun) {
  const auto inputs = SmallSet();
  const Bytes good = pack::BuildProgramFile(inputs);
  const auto dir = pack::ReadDirectory(good);
  const std::size_t font_at = af::kBaseOffset + dir[1].Offset;

  Bytes bad_check = good;
  bad_check[font_at + 20] ^= 0x40;
  Bytes bad_stream = good;  // a stream that copies from before its output, check repaired
  {
    const Bytes broken = {0x00, 0x00, 0xFE, 0x00, 0x00, 0xFF};  // 00 L=FE 0: distance 2 at 0
    std::copy(broken.begin(), broken.end(), bad_stream.begin() + font_at + 8);
    const auto stored = std::span(bad_stream).subspan(font_at, dir[1].StoredSize);
    const std::uint16_t check = af::CheckValue(stored);
    const std::size_t entry = af::kBaseOffset + 1 + af::kEntrySize * 1 + 16;
    bad_stream[entry] = static_cast<std::uint8_t>(check);
    bad_stream[entry + 1] = static_cast<std::uint8_t>(check >> 8);
  }
  Bytes cut = good;  // the file ends inside FONT's stored bytes
  cut.resize(font_at + 100);
  struct Case {
    const char* what;
    const Bytes& file;
    const char* name;
  };
  const Case cases[] = {{"unknown name", good, "NONE    "},
                        {"check value", bad_check, "FONT    "},
                        {"broken stream", bad_stream, "FONT    "},
                        {"short read", cut, "FONT    "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveRig rig(c.file);
    ASSERT_EQ(rig.Open(), std::nullopt);
    const FarPtr at{kDest, 0};
    rig.mem().Fill(at, 4000, 0xEE);
    rig.archive().LoadResource(c.name, at);
    EXPECT_EQ(rig.archive().LoadFailed, 0xFFFF);
    EXPECT_EQ(rig.Read(at, 4000), Bytes(4000, 0xEE));
    rig.archive().LoadResource("PAL     ", at);  // would load, but no longer runs
    EXPECT_EQ(rig.Read(at, 4000), Bytes(4000, 0xEE));
    EXPECT_EQ(rig.archive().ResourceFileOffset("PAL     "), af::kBaseOffset + dir[0].Offset);
    EXPECT_EQ(rig.machine->dos().Allocate(0xFFFF).largest,
              ArchiveRig(good).machine->dos().Allocate(0xFFFF).largest);
  }
}

TEST(LoadResource, OutputStaysInsideTheSegmentAndTheCallersLimit) {
  const Bytes data = Noise(3000, 4);
  const std::vector<pack::ResourceInput> inputs = {{"FONT", data, true, {}}};
  ArchiveRig rig(pack::BuildProgramFile(inputs));
  ASSERT_EQ(rig.Open(), std::nullopt);
  Archive& a = rig.archive();
  // Near the segment's end only 0x100 bytes fit; the bytes at offset 0 must not change.
  rig.mem().Fill(FarPtr{kDest, 0}, 0x10000, 0xEE);
  rig.mem().Fill(FarPtr{kDest + 0x1000, 0}, 16, 0xEE);
  a.LoadResource("FONT    ", FarPtr{kDest, 0xFF00});
  EXPECT_EQ(a.LoadFailed, 0xFFFF);
  EXPECT_EQ(rig.Read(FarPtr{kDest, 0}, 0x100), Bytes(0x100, 0xEE));
  EXPECT_EQ(rig.Read(FarPtr{kDest + 0x1000, 0}, 16), Bytes(16, 0xEE));

  a.LoadFailed = 0;
  a.LoadResource("FONT    ", FarPtr{kDest, 0}, 2999);
  EXPECT_EQ(a.LoadFailed, 0xFFFF);
  EXPECT_EQ(rig.Read(FarPtr{kDest, 2999}, 8), Bytes(8, 0xEE));
  a.LoadFailed = 0;
  a.LoadResource("FONT    ", FarPtr{kDest, 0}, 3000);
  EXPECT_EQ(a.LoadFailed, 0);
  EXPECT_EQ(rig.Read(FarPtr{kDest, 0}, 3000), data);
}

TEST(LoadResourceAtNext, LaysResourcesOutBehindEachOtherNormalised) {
  const std::vector<pack::ResourceInput> inputs = {{"QORRGB", Noise(768, 5), true, {}},
                                                   {"QORROT0", Noise(64000, 6), true, {}},
                                                   {"QORROT5", Noise(43016, 7), true, {}}};
  ArchiveRig rig(pack::BuildProgramFile(inputs));
  ASSERT_EQ(rig.Open(), std::nullopt);
  Archive& a = rig.archive();
  const std::uint16_t s = rig.program->vga.AllocParagraphs(8000);
  ASSERT_NE(s, VgaLayer::AllocFailed);
  a.SetNextLoadAddress(s, 0);
  a.LoadResourceAtNext("QORRGB  ");
  EXPECT_EQ(a.NextLoadAddress, (FarPtr{static_cast<std::uint16_t>(s + 48), 0}));
  a.LoadResourceAtNext("QORROT0 ");
  EXPECT_EQ(a.NextLoadAddress, (FarPtr{static_cast<std::uint16_t>(s + 48 + 4000), 0}));
  EXPECT_EQ(rig.Read(FarPtr{static_cast<std::uint16_t>(s + 48), 0}, 64000), inputs[1].data);
  a.SetNextLoadAddress(s, 0);
  a.LoadResourceAtNext("QORROT5 ");
  EXPECT_EQ(a.NextLoadAddress, (FarPtr{static_cast<std::uint16_t>(s + 2688), 8}));
  EXPECT_EQ(rig.Read(FarPtr{s, 0}, 43016), inputs[2].data);
  EXPECT_EQ(a.LoadFailed, 0);
  a.LoadResourceAtNext("MISSING ");  // a failed load leaves the address alone
  EXPECT_EQ(a.NextLoadAddress, (FarPtr{static_cast<std::uint16_t>(s + 2688), 8}));
}

// A block given with its room bounds the loads into it: the one that does not fit fails
// and writes nothing past the room.
TEST(LoadResourceAtNext, StaysInsideTheRoomOfItsBlock) {
  const std::vector<pack::ResourceInput> inputs = {{"QORRGB", Noise(768, 5), true, {}},
                                                   {"QORROT0", Noise(64000, 6), true, {}}};
  for (const std::uint32_t room : {768u + 64000u, 768u + 63999u, 768u + 16u}) {
    SCOPED_TRACE(room);
    ArchiveRig rig(pack::BuildProgramFile(inputs));
    ASSERT_EQ(rig.Open(), std::nullopt);
    Archive& a = rig.archive();
    const std::uint16_t s = rig.program->vga.AllocParagraphs(8000);
    ASSERT_NE(s, VgaLayer::AllocFailed);
    rig.mem().Fill(FarPtr{static_cast<std::uint16_t>(s + 48), 0}, 64016, 0xEE);
    a.SetNextLoadAddress(s, 0, room);
    a.LoadResourceAtNext("QORRGB  ");
    EXPECT_EQ(a.LoadFailed, 0);
    EXPECT_EQ(a.NextLoadRoom, room - 768);
    a.LoadResourceAtNext("QORROT0 ");
    const FarPtr second{static_cast<std::uint16_t>(s + 48), 0};
    if (room >= 768u + 64000u) {
      EXPECT_EQ(a.LoadFailed, 0);
      EXPECT_EQ(a.NextLoadRoom, 0u);
      EXPECT_EQ(rig.Read(second, 64000), inputs[1].data);
    } else {
      EXPECT_EQ(a.LoadFailed, 0xFFFF);
      EXPECT_EQ(rig.Read(second.Plus(static_cast<std::uint16_t>(room - 768)), 768 + 64016 - room),
                Bytes(768 + 64016 - room, 0xEE));
    }
  }
}

// The program file the asset build packs next to the `qor` executable, when it is there.
TEST(ShippedProgramFile, EveryEntryLoadsAsThePackerDecodesIt) {
  const char* bin = std::getenv("QOR_BINARY_DIR");
  const std::filesystem::path path =
      std::filesystem::path(bin ? bin : ".") / "frontend" / "!QOR.EXE";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not built";
  const Bytes file = pack::ReadFileBytes(path);
  ArchiveRig rig(file);
  ASSERT_EQ(rig.Open(), std::nullopt);
  Archive& a = rig.archive();
  for (const auto& e : pack::ReadDirectory(file)) {
    SCOPED_TRACE(std::string(e.NameView()));
    EXPECT_EQ(a.ResourceFileOffset(e.NameView()), af::kBaseOffset + e.Offset);
    const std::uint16_t block = rig.program->vga.AllocBytes(e.OriginalSize);
    ASSERT_NE(block, VgaLayer::AllocFailed);
    a.LoadResource(e.NameView(), FarPtr{block, 0});
    ASSERT_EQ(a.LoadFailed, 0);
    const Bytes want = pack::LoadEntry(file, e);
    EXPECT_EQ(rig.Read(FarPtr{block, 0}, want.size()), want);
    rig.program->vga.FreeBlock(block);
  }
}

// The title picture is unpacked straight into video memory; its matches read back from it.
TEST(LoadResource, UnpacksIntoVideoMemoryInTheChained256ColourMode) {
  Bytes picture(38720);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<std::uint8_t>((i % 320) / 8 + (i / 320) % 7 * 40);
  }
  const std::vector<pack::ResourceInput> inputs = {{"TORVA", picture, true, 64000}};
  ArchiveRig rig(pack::BuildProgramFile(inputs));
  ASSERT_EQ(rig.Open(), std::nullopt);
  rig.program->vga.SetGraphicsMode();
  rig.archive().LoadResource("TORVA   ", FarPtr{0xA000, 0});
  EXPECT_EQ(rig.archive().LoadFailed, 0);
  EXPECT_EQ(rig.Read(FarPtr{0xA000, 0}, picture.size()), picture);
}

}  // namespace
}  // namespace qor
