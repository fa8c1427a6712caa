// DOS memory blocks (INT 21h 48h/49h) on the chain of block headers in emulated memory,
// and the program's heap.
#include <algorithm>
#include <string>

#include "platform/dos.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"

namespace qor::platform {

namespace {

constexpr std::uint8_t kMid = 'M';
constexpr std::uint8_t kLast = 'Z';
constexpr std::uint16_t kFree = 0;

void WriteMcb(Memory& mem, std::uint16_t mcb, std::uint8_t kind, std::uint16_t owner,
              std::uint16_t paragraphs) {
  mem.Write8(mcb, 0, kind);
  mem.Write16(mcb, 1, owner);
  mem.Write16(mcb, 3, paragraphs);
}

}  // namespace

void Dos::BootMemory() {
  Memory& mem = m_.mem();
  std::uint32_t kb = std::min<std::uint32_t>(m_.Config().conventional_kb, 640);
  top_ = static_cast<std::uint16_t>(kb * 64);
  mem.Write16(0x0040, 0x0013, static_cast<std::uint16_t>(kb));  // BIOS memory size word

  // The program's block reaches the top when memory is too small for any free block.
  std::uint32_t program = kProgramParagraphs;
  bool has_free = top_ > kFirstFreeMcb + 1;
  if (!has_free) program = top_ > kProgramPsp ? top_ - kProgramPsp : 0;
  WriteMcb(mem, kProgramMcb, has_free ? kMid : kLast, kProgramPsp,
           static_cast<std::uint16_t>(program));
  const char kOwnerName[8] = {'!', 'Q', 'O', 'R', 0, 0, 0, 0};
  for (std::uint16_t i = 0; i < 8; ++i)
    mem.Write8(kProgramMcb, static_cast<std::uint16_t>(8 + i),
               static_cast<std::uint8_t>(kOwnerName[i]));
  // PSP: INT 20h at its start, the top of memory at offset 2, the command tail at 80h
  // (its length, the parameters each behind a blank, a carriage return).
  mem.Write16(kProgramPsp, 0, 0x20CD);
  mem.Write16(kProgramPsp, 2, top_);
  std::string tail;
  for (const std::string& p : m_.Config().params) tail += " " + p;
  tail.resize(std::min<std::size_t>(tail.size(), 126));
  mem.Write8(kProgramPsp, 0x80, static_cast<std::uint8_t>(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i)
    mem.Write8(kProgramPsp, static_cast<std::uint16_t>(0x81 + i),
               static_cast<std::uint8_t>(tail[i]));
  mem.Write8(kProgramPsp, static_cast<std::uint16_t>(0x81 + tail.size()), 0x0D);
  if (has_free)
    WriteMcb(mem, kFirstFreeMcb, kLast, kFree,
             static_cast<std::uint16_t>(top_ - kFirstFreeMcb - 1));
}

std::vector<Dos::ChainEntry> Dos::Chain() {
  Memory& mem = m_.mem();
  std::vector<ChainEntry> out;
  std::uint32_t mcb = kProgramMcb;
  for (;;) {
    if (mcb >= top_) return {};
    auto seg = static_cast<std::uint16_t>(mcb);
    ChainEntry e{seg, static_cast<char>(mem.Read8(seg, 0)), mem.Read16(seg, 1), mem.Read16(seg, 3)};
    if (e.kind != kMid && e.kind != kLast) return {};
    out.push_back(e);
    if (e.kind == kLast) return out;
    mcb += 1u + e.paragraphs;
  }
}

// Joins runs of free blocks into one, as DOS does while it walks the chain.
bool Dos::CoalesceFree() {
  std::vector<ChainEntry> chain = Chain();
  if (chain.empty()) return false;
  Memory& mem = m_.mem();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].owner != kFree) continue;
    std::size_t j = i;
    std::uint32_t size = chain[i].paragraphs;
    while (j + 1 < chain.size() && chain[j + 1].owner == kFree) {
      ++j;
      size += 1u + chain[j].paragraphs;
    }
    if (j != i)
      WriteMcb(mem, chain[i].mcb, static_cast<std::uint8_t>(chain[j].kind), kFree,
               static_cast<std::uint16_t>(size));
    i = j;
  }
  return true;
}

Dos::AllocResult Dos::Allocate(std::uint16_t paragraphs) {
  if (!CoalesceFree()) return {0, dos_error::kArenaTrashed, 0};
  Memory& mem = m_.mem();
  std::uint16_t largest = 0;
  for (const ChainEntry& e : Chain()) {
    if (e.owner != kFree) continue;
    if (e.paragraphs < paragraphs) {
      largest = std::max(largest, e.paragraphs);
      continue;
    }
    if (e.paragraphs > paragraphs) {
      auto rest = static_cast<std::uint16_t>(e.mcb + 1 + paragraphs);
      WriteMcb(mem, rest, static_cast<std::uint8_t>(e.kind), kFree,
               static_cast<std::uint16_t>(e.paragraphs - paragraphs - 1));
      WriteMcb(mem, e.mcb, kMid, kProgramPsp, paragraphs);
    } else {
      WriteMcb(mem, e.mcb, static_cast<std::uint8_t>(e.kind), kProgramPsp, paragraphs);
    }
    return {static_cast<std::uint16_t>(e.mcb + 1), dos_error::kNone, 0};
  }
  return {0, dos_error::kInsufficientMemory, largest};
}

std::uint16_t Dos::Free(std::uint16_t segment) {
  std::vector<ChainEntry> chain = Chain();
  if (chain.empty()) return dos_error::kArenaTrashed;
  auto it = std::find_if(chain.begin(), chain.end(),
                         [&](const ChainEntry& e) { return e.mcb + 1 == segment; });
  // The program's own block is not the program's to give back here.
  if (it == chain.end() || it->mcb == kProgramMcb) return dos_error::kInvalidBlock;
  m_.mem().Write16(it->mcb, 1, kFree);
  return dos_error::kNone;
}

FarPtr Dos::HeapAllocate(std::uint16_t bytes) {
  std::uint32_t size = (std::uint32_t{bytes} + 7u) & ~7u;
  if (size == 0) return {};
  for (auto it = heap_->free.begin(); it != heap_->free.end(); ++it) {
    if (it->size < size) continue;
    std::uint32_t at = it->start;
    it->start += size;
    it->size -= size;
    if (it->size == 0) heap_->free.erase(it);
    return FarPtr{static_cast<std::uint16_t>(kHeapSegment + at / 16),
                  static_cast<std::uint16_t>(at % 16)};
  }
  return {};
}

void Dos::HeapRelease(FarPtr block, std::uint16_t bytes) {
  std::uint32_t size = (std::uint32_t{bytes} + 7u) & ~7u;
  std::uint32_t base = Memory::Linear(kHeapSegment, 0);
  if (block.IsNil() || size == 0 || block.Linear() < base) return;
  std::uint32_t start = block.Linear() - base;
  if (start + size > kHeapBytes) return;
  auto& list = heap_->free;
  auto it = std::lower_bound(list.begin(), list.end(), start,
                             [](const Heap::Range& r, std::uint32_t s) { return r.start < s; });
  it = list.insert(it, Heap::Range{start, size});
  // Merge with the neighbours on both sides.
  if (it + 1 != list.end() && it->start + it->size == (it + 1)->start) {
    it->size += (it + 1)->size;
    list.erase(it + 1);
  }
  if (it != list.begin() && (it - 1)->start + (it - 1)->size == it->start) {
    (it - 1)->size += it->size;
    list.erase(it);
  }
}

}  // namespace qor::platform
