#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/machine.h"

namespace qor::platform {
namespace {

MachineConfig WithMemory(std::uint32_t kb) {
  MachineConfig c;
  c.conventional_kb = kb;
  return c;
}

TEST(DosMemory, ConsecutiveRequestsLandOneAfterAnother) {
  Machine m;
  Dos& dos = m.dos();
  // 64000, 54000 and 17 bytes as whole paragraphs; each block sits behind its header.
  const std::uint16_t sizes[] = {4000, 3375, 2, 1};
  std::uint16_t expect = Dos::kFirstFreeMcb + 1;
  for (std::uint16_t n : sizes) {
    Dos::AllocResult r = dos.Allocate(n);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.segment, expect) << n;
    expect = static_cast<std::uint16_t>(expect + n + 1);
  }
  std::vector<Dos::ChainEntry> chain = dos.Chain();
  ASSERT_EQ(chain.size(), 6u);  // program, four blocks, the free rest
  EXPECT_EQ(chain[1].kind, 'M');
  EXPECT_EQ(chain[1].owner, Dos::kProgramPsp);
  EXPECT_EQ(chain[1].paragraphs, 4000);
  EXPECT_EQ(chain[5].kind, 'Z');
  EXPECT_EQ(chain[5].owner, 0);
  EXPECT_EQ(chain[5].mcb + 1 + chain[5].paragraphs, 0xA000);
}

TEST(DosMemory, LargestFreeBlockAnswersRequestForFFFF) {
  struct Case {
    std::uint32_t kb;
    std::uint16_t largest;
  };
  const Case cases[] = {
      {640, 0xA000 - Dos::kFirstFreeMcb - 1},  // about 564 KB
      {200, 0x3200 - Dos::kFirstFreeMcb - 1},
      {76, 0},  // the program's block reaches the top: nothing left
  };
  for (const Case& c : cases) {
    Machine m(WithMemory(c.kb));
    Dos::AllocResult r = m.dos().Allocate(0xFFFF);
    EXPECT_EQ(r.error, dos_error::kInsufficientMemory) << c.kb;
    EXPECT_EQ(r.largest, c.largest) << c.kb;
    EXPECT_EQ(m.mem().Read16(0x40, 0x13), c.kb);
  }
}

TEST(DosMemory, TooLittleMemoryRefusesAndLeavesChainIntact) {
  Machine m(WithMemory(200));
  Dos::AllocResult r = m.dos().Allocate(15750);  // 252000 bytes
  EXPECT_EQ(r.error, dos_error::kInsufficientMemory);
  EXPECT_EQ(r.largest, 0x1EFE);
  Dos::AllocResult all = m.dos().Allocate(0x1EFE);
  EXPECT_EQ(all.error, 0);
  EXPECT_EQ(m.dos().Allocate(1).largest, 0);
}

TEST(DosMemory, FreedBlocksAreReusedFirstFitAndJoined) {
  Machine m;
  Dos& dos = m.dos();
  std::uint16_t a = dos.Allocate(100).segment;
  std::uint16_t b = dos.Allocate(100).segment;
  std::uint16_t c = dos.Allocate(100).segment;
  std::uint16_t largest = dos.Allocate(0xFFFF).largest;

  ASSERT_EQ(dos.Free(b), 0);
  EXPECT_EQ(dos.Allocate(40).segment, b);            // first fit: the hole
  EXPECT_EQ(dos.Allocate(80).segment, c + 100 + 1);  // too big for the rest of the hole
  ASSERT_EQ(dos.Free(a), 0);
  ASSERT_EQ(dos.Free(b), 0);
  // a and b, with the split-off remainder of b, join into one block of 201 paragraphs.
  EXPECT_EQ(dos.Allocate(201).segment, a);
  ASSERT_EQ(dos.Free(c), 0);
  EXPECT_EQ(dos.Allocate(0xFFFF).largest, largest - 81);
}

TEST(DosMemory, FreeRefusesWhatIsNoBlock) {
  Machine m;
  Dos& dos = m.dos();
  std::uint16_t a = dos.Allocate(10).segment;
  EXPECT_EQ(dos.Free(a + 1), dos_error::kInvalidBlock);
  EXPECT_EQ(dos.Free(Dos::kProgramPsp), dos_error::kInvalidBlock);
  EXPECT_EQ(dos.Free(0xB000), dos_error::kInvalidBlock);
  EXPECT_EQ(dos.Free(a), 0);
}

TEST(DosMemory, OverwrittenHeaderIsReportedAsTrashedArena) {
  Machine m;
  std::uint16_t a = m.dos().Allocate(10).segment;
  m.mem().Write8(static_cast<std::uint16_t>(a - 1), 0, 0);  // a stray write over the header
  EXPECT_EQ(m.dos().Allocate(1).error, dos_error::kArenaTrashed);
  EXPECT_EQ(m.dos().Free(a), dos_error::kArenaTrashed);
}

TEST(DosHeap, HandsOutNormalisedPointersAndReusesReleasedSpace) {
  Machine m;
  Dos& dos = m.dos();
  FarPtr a = dos.HeapAllocate(4096);
  FarPtr b = dos.HeapAllocate(13);  // rounded to 16
  FarPtr c = dos.HeapAllocate(8);
  EXPECT_EQ(a, (FarPtr{Dos::kHeapSegment, 0}));
  EXPECT_EQ(b, (FarPtr{Dos::kHeapSegment + 256, 0}));
  EXPECT_EQ(c, (FarPtr{Dos::kHeapSegment + 257, 0}));
  EXPECT_EQ(dos.HeapAllocate(8), (FarPtr{Dos::kHeapSegment + 257, 8}));
  // The heap lies inside the program's block, below the first free block.
  EXPECT_LT(Memory::Linear(Dos::kHeapSegment + 0x3FF, 15), Memory::Linear(Dos::kFirstFreeMcb, 0));

  EXPECT_TRUE(dos.HeapAllocate(Dos::kHeapBytes).IsNil());
  dos.HeapRelease(a, 4096);
  dos.HeapRelease(b, 13);
  EXPECT_EQ(dos.HeapAllocate(4100), a);  // both released blocks merged
}

TEST(DosEmm, DeviceNameOnlyWhenManagerInstalled) {
  for (bool ems : {false, true}) {
    MachineConfig c;
    c.ems = ems;
    Machine m(c);
    FarPtr v = m.dos().GetVector(0x67);
    std::string name;
    for (std::uint16_t i = 0; i < 8; ++i)
      name += static_cast<char>(m.mem().Read8(v.seg, static_cast<std::uint16_t>(10 + i)));
    EXPECT_EQ(name == "EMMXXXX0", ems);
    m.SoftwareInt(0x67);  // the vector stays callable either way
  }
}

}  // namespace
}  // namespace qor::platform

namespace qor::platform {
namespace {

TEST(DosProgram, CommandTailInPspMatchesParameters) {
  MachineConfig c;
  c.params = {"/fvga", "/DIR"};
  Machine m(c);
  EXPECT_EQ(m.dos().ParamCount(), 2);
  EXPECT_EQ(m.dos().ParamStr(2), "/DIR");
  EXPECT_EQ(m.dos().ParamStr(3), "");
  std::string tail;
  for (std::uint16_t i = 0; i <= m.mem().Read8(Dos::kProgramPsp, 0x80); ++i)
    tail +=
        static_cast<char>(m.mem().Read8(Dos::kProgramPsp, static_cast<std::uint16_t>(0x81 + i)));
  EXPECT_EQ(tail, " /fvga /DIR\r");
  EXPECT_EQ(m.mem().Read16(Dos::kProgramPsp, 2), 0xA000);
}

}  // namespace
}  // namespace qor::platform
