#include "platform/memory.h"

namespace qor::platform {

namespace {
bool TouchesVideo(std::uint32_t lin, std::size_t n) {
  return lin + n > Memory::kVideoStart && lin < Memory::kVideoEnd;
}
}  // namespace

void Memory::CopyIn(FarPtr dst, std::span<const std::uint8_t> src) {
  if (src.empty()) return;
  std::uint32_t lin = dst.Linear();
  if (dst.off + src.size() <= 0x10000 && lin + src.size() <= kRomStart &&
      !TouchesVideo(lin, src.size())) {
    std::memcpy(&ram_[lin], src.data(), src.size());
    return;
  }
  std::uint16_t off = dst.off;
  for (std::uint8_t b : src) Write8(dst.seg, off++, b);
}

void Memory::CopyOut(FarPtr src, std::span<std::uint8_t> dst) {
  if (dst.empty()) return;
  std::uint32_t lin = src.Linear();
  if (src.off + dst.size() <= 0x10000 && lin + dst.size() <= kSize &&
      !TouchesVideo(lin, dst.size())) {
    std::memcpy(dst.data(), &ram_[lin], dst.size());
    return;
  }
  std::uint16_t off = src.off;
  for (auto& b : dst) b = Read8(src.seg, off++);
}

void Memory::Fill(FarPtr dst, std::uint32_t count, std::uint8_t value) {
  std::uint16_t off = dst.off;
  for (std::uint32_t i = 0; i < count; ++i) Write8(dst.seg, off++, value);
}

}  // namespace qor::platform
