// A small module writer for the player's tests: instruments, order table and patterns
// put together in the tracker's file layout, 31 or 15 instruments.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::testing {

struct TestSample {
  std::uint16_t words = 0;  // length field of the header
  std::uint8_t finetune = 0;
  std::uint8_t volume = 64;
  std::uint16_t repeat_start = 0;
  std::uint16_t repeat_length = 0;
  std::vector<std::uint8_t> data;  // written as given (may differ from 2 * words)
};

struct Note {
  std::uint16_t period = 0;
  std::uint8_t instrument = 0;
  std::uint8_t command = 0;
  std::uint8_t parameter = 0;
};

class ModuleWriter {
 public:
  using Pattern = std::array<std::uint8_t, 1024>;

  std::string signature = "M.K.";  // anything but "M." / "FL" at its start gives 15 instruments
  std::array<TestSample, 31> samples{};
  std::array<std::uint8_t, 128> orders{};
  std::vector<Pattern> patterns = std::vector<Pattern>(1, Pattern{});

  bool LongLayout() const;
  // Puts a note into pattern `pattern` (created as needed), row 0..63, channel 1..4.
  void Set(int pattern, int row, int channel, Note note);
  // An instrument of `words` words whose bytes all hold `value`.
  static TestSample Constant(std::uint16_t words, std::int8_t value, std::uint8_t volume = 64);
  std::vector<std::uint8_t> Bytes() const;
};

}  // namespace qor::testing
