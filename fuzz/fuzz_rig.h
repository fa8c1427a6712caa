// What every fuzz target needs: a fresh machine and program per input over a DOS folder
// of its own, files written into that folder, and a copy of conventional memory to tell
// a write outside a buffer from a write into it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "control/program.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"

namespace qor::fuzz {

struct Rig {
  explicit Rig(platform::MachineConfig config = {}) : m(InFolder(std::move(config), dir)), p(m) {}

  void WriteFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    std::ofstream f(dir.path() / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }

  // Conventional memory below the video window, as the host sees it.
  std::vector<std::uint8_t> Conventional() { return {m.mem().Ram(), m.mem().Ram() + 0xA0000}; }

  // True when conventional memory differs from `before` anywhere outside
  // [from, from + count) (linear addresses).
  bool ChangedOutside(const std::vector<std::uint8_t>& before, std::uint32_t from,
                      std::uint32_t count) {
    const std::uint8_t* now = m.mem().Ram();
    const std::size_t size = before.size();
    const std::size_t a = std::min<std::size_t>(from, size);
    const std::size_t b = std::min<std::size_t>(std::size_t{from} + count, size);
    return std::memcmp(now, before.data(), a) != 0 ||
           std::memcmp(now + b, before.data() + b, size - b) != 0;
  }

  testkit::TempDir dir;
  platform::Machine m;
  Program p;

 private:
  static platform::MachineConfig InFolder(platform::MachineConfig c, const testkit::TempDir& d) {
    c.dos_dir = d.path();
    return c;
  }
};

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t Word() {
    const std::uint8_t lo = Byte();
    return static_cast<std::uint16_t>(lo | Byte() << 8);
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, size_ - pos_);
    std::span<const std::uint8_t> s{data_ + pos_, n};
    pos_ += n;
    return s;
  }
  std::span<const std::uint8_t> Rest() { return Take(size_ - pos_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace qor::fuzz
