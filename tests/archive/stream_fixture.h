// Streams written bit by bit in the tests, with bit words placed where the decoder takes
// them: a word is opened at the start and whenever the previous one has had its 16th bit.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qor::testing {

class StreamFixture {
 public:
  StreamFixture() : out_(2, 0) {}
  // Bits in the order the decoder takes them, e.g. "0110".
  StreamFixture& Bits(std::string_view bits) {
    for (char c : bits) {
      if (c == '1') out_[word_ + count_ / 8] |= static_cast<std::uint8_t>(1u << (count_ % 8));
      if (++count_ == 16) {
        word_ = out_.size();
        out_.insert(out_.end(), {0, 0});
        count_ = 0;
      }
    }
    return *this;
  }
  StreamFixture& Byte(unsigned b) {
    out_.push_back(static_cast<std::uint8_t>(b));
    return *this;
  }
  StreamFixture& Literal(unsigned b) { return Bits("1").Byte(b); }
  StreamFixture& End() { return Bits("00").Byte(0xFF).Bits("0"); }
  const std::vector<std::uint8_t>& bytes() const { return out_; }

 private:
  std::vector<std::uint8_t> out_;
  std::size_t word_ = 0;
  unsigned count_ = 0;
};

}  // namespace qor::testing
