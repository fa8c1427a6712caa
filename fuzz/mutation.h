// What the structure-aware mutations share: the fuzzer's own byte mutation they fall back
// on and use for the pieces they cut out, and a small random source from the seed the
// fuzzer hands over, so a mutation is repeatable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace qor::fuzz {

// Mutates data[0, size) in place into at most max_size bytes and returns the new size;
// libFuzzer's LLVMFuzzerMutate in a fuzz build.
using ByteMutator = std::function<std::size_t(std::uint8_t*, std::size_t, std::size_t)>;

class Dice {
 public:
  explicit Dice(unsigned seed) : rng_(seed) {}
  // 0 to n - 1; n > 0.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }
  std::uint16_t Word() { return static_cast<std::uint16_t>(rng_()); }
  // A 16-bit value near `v` or one that sits on an edge.
  std::uint16_t Near(std::uint16_t v) {
    switch (Below(4)) {
      case 0:
        return static_cast<std::uint16_t>(v + 1 + Below(16));
      case 1:
        return static_cast<std::uint16_t>(v - 1 - Below(16));
      case 2: {
        constexpr std::uint16_t kEdges[] = {0, 1, 2, 7, 8, 9, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
        return kEdges[Below(std::size(kEdges))];
      }
      default:
        return Word();
    }
  }

 private:
  std::minstd_rand rng_;
};

// Runs `mutate` over a piece cut out of an input: the piece may grow to `cap` bytes. An
// empty piece first gets one byte, as the fuzzer's mutation wants something to work on.
inline void MutatePiece(std::vector<std::uint8_t>& piece, std::size_t cap, Dice& dice,
                        const ByteMutator& mutate) {
  const bool empty = piece.empty();
  const std::size_t had = empty ? 1 : piece.size();
  piece.resize(std::max(cap, had));
  if (empty) piece[0] = dice.Byte();
  piece.resize(mutate(piece.data(), had, piece.size()));
}

// Set QOR_FUZZ_PLAIN=1 to leave every input to the byte mutation alone: the same target
// then fuzzes as it did before it knew the input's structure, for measuring beside it.
inline bool PlainMutationOnly() {
  const char* v = std::getenv("QOR_FUZZ_PLAIN");
  return v != nullptr && v[0] == '1';
}

}  // namespace qor::fuzz
