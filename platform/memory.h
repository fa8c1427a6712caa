// Real-mode memory: a 1 MiB address space reached as segment:offset, with the offset
// wrapping inside its 64 KB segment and the linear address wrapping at 1 MiB (A20 off).
// The range 0xA0000..0xBFFFF belongs to the video card, which decodes it itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace qor::platform {

struct FarPtr {
  std::uint16_t seg = 0;
  std::uint16_t off = 0;
  constexpr std::uint32_t Linear() const { return ((std::uint32_t{seg} << 4) + off) & 0xFFFFF; }
  constexpr bool IsNil() const { return seg == 0 && off == 0; }
  constexpr FarPtr Plus(std::uint16_t n) const {
    return FarPtr{seg, static_cast<std::uint16_t>(off + n)};
  }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// What the video card answers for its window of the address space.
class VideoMemoryPort {
 public:
  virtual ~VideoMemoryPort() = default;
  virtual std::uint8_t VideoRead(std::uint32_t linear) = 0;
  virtual void VideoWrite(std::uint32_t linear, std::uint8_t value) = 0;
};

class Memory {
 public:
  static constexpr std::uint32_t kSize = 0x100000;
  static constexpr std::uint32_t kVideoStart = 0xA0000;
  static constexpr std::uint32_t kVideoEnd = 0xC0000;

  Memory() : ram_(kSize, 0) {}

  void AttachVideo(VideoMemoryPort* video) { video_ = video; }

  static constexpr std::uint32_t Linear(std::uint16_t seg, std::uint16_t off) {
    return ((std::uint32_t{seg} << 4) + off) & 0xFFFFF;
  }

  std::uint8_t Read8(std::uint32_t lin) {
    lin &= 0xFFFFF;
    if (lin >= kVideoStart && lin < kVideoEnd && video_) {
      ++video_accesses_;
      return video_->VideoRead(lin);
    }
    return ram_[lin];
  }
  void Write8(std::uint32_t lin, std::uint8_t v) {
    lin &= 0xFFFFF;
    if (lin >= kVideoStart && lin < kVideoEnd) {
      if (video_) {
        ++video_accesses_;
        video_->VideoWrite(lin, v);
      }
      return;
    }
    if (lin >= kRomStart) return;  // BIOS ROM
    ram_[lin] = v;
  }

  std::uint8_t Read8(std::uint16_t seg, std::uint16_t off) { return Read8(Linear(seg, off)); }
  // The host looking at memory (a dump of the text screen, a test): no bus cycle.
  std::uint8_t Peek8(std::uint16_t seg, std::uint16_t off) {
    const std::uint64_t accesses = video_accesses_;
    const std::uint8_t v = Read8(Linear(seg, off));
    video_accesses_ = accesses;
    return v;
  }
  void Write8(std::uint16_t seg, std::uint16_t off, std::uint8_t v) { Write8(Linear(seg, off), v); }
  std::uint8_t Read8(FarPtr p) { return Read8(p.Linear()); }
  void Write8(FarPtr p, std::uint8_t v) { Write8(p.Linear(), v); }

  // Word accesses are little-endian; the second byte's offset wraps inside the segment.
  std::uint16_t Read16(std::uint16_t seg, std::uint16_t off) {
    return static_cast<std::uint16_t>(Read8(seg, off) |
                                      (Read8(seg, static_cast<std::uint16_t>(off + 1)) << 8));
  }
  void Write16(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
    Write8(seg, off, static_cast<std::uint8_t>(v));
    Write8(seg, static_cast<std::uint16_t>(off + 1), static_cast<std::uint8_t>(v >> 8));
  }
  std::uint32_t Read32(std::uint16_t seg, std::uint16_t off) {
    return Read16(seg, off) |
           (std::uint32_t{Read16(seg, static_cast<std::uint16_t>(off + 2))} << 16);
  }
  void Write32(std::uint16_t seg, std::uint16_t off, std::uint32_t v) {
    Write16(seg, off, static_cast<std::uint16_t>(v));
    Write16(seg, static_cast<std::uint16_t>(off + 2), static_cast<std::uint16_t>(v >> 16));
  }
  FarPtr ReadFar(std::uint16_t seg, std::uint16_t off) {
    return FarPtr{Read16(seg, static_cast<std::uint16_t>(off + 2)), Read16(seg, off)};
  }
  void WriteFar(std::uint16_t seg, std::uint16_t off, FarPtr p) {
    Write16(seg, off, p.off);
    Write16(seg, static_cast<std::uint16_t>(off + 2), p.seg);
  }

  // Block transfers between the host and memory at seg:off, offsets wrapping in the
  // segment as a string instruction's would.
  void CopyIn(FarPtr dst, std::span<const std::uint8_t> src);
  void CopyOut(FarPtr src, std::span<std::uint8_t> dst);
  void Fill(FarPtr dst, std::uint32_t count, std::uint8_t value);

  // Byte accesses to the video card's window since the last TakeVideoAccesses: each is
  // a cycle on the bus, which the machine charges.
  std::uint64_t PendingVideoAccesses() const { return video_accesses_; }
  std::uint64_t TakeVideoAccesses() {
    const std::uint64_t n = video_accesses_;
    video_accesses_ = 0;
    return n;
  }

  // Direct view of ordinary RAM (not the video window), for the DMA controller and tests.
  std::uint8_t* Ram() { return ram_.data(); }

  static constexpr std::uint32_t kRomStart = 0xF0000;

 private:
  std::vector<std::uint8_t> ram_;
  VideoMemoryPort* video_ = nullptr;
  std::uint64_t video_accesses_ = 0;
};

}  // namespace qor::platform
