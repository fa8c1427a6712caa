#include "tests/player/module_writer.h"

#include <algorithm>

namespace qor::testing {

namespace {
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}
}  // namespace

bool ModuleWriter::LongLayout() const {
  return signature.size() >= 2 && ((signature[0] == 'M' && signature[1] == '.') ||
                                   (signature[0] == 'F' && signature[1] == 'L'));
}

void ModuleWriter::Set(int pattern, int row, int channel, Note n) {
  if (static_cast<int>(patterns.size()) <= pattern) patterns.resize(pattern + 1, Pattern{});
  auto* at = patterns[pattern].data() + row * 16 + (channel - 1) * 4;
  at[0] = static_cast<std::uint8_t>((n.instrument & 0x10) | ((n.period >> 8) & 0x0F));
  at[1] = static_cast<std::uint8_t>(n.period);
  at[2] = static_cast<std::uint8_t>(((n.instrument & 0x0F) << 4) | (n.command & 0x0F));
  at[3] = n.parameter;
}

TestSample ModuleWriter::Constant(std::uint16_t words, std::int8_t value, std::uint8_t volume) {
  TestSample s;
  s.words = words;
  s.volume = volume;
  s.data.assign(2u * words, static_cast<std::uint8_t>(value));
  return s;
}

std::vector<std::uint8_t> ModuleWriter::Bytes() const {
  const bool long_layout = LongLayout();
  const int count = long_layout ? 31 : 15;
  const std::size_t header = long_layout ? 1084 : 600;
  std::vector<std::uint8_t> out(header, 0);
  for (int i = 0; i < count; ++i) {
    const std::size_t h = 20 + 30 * i;
    const TestSample& s = samples[i];
    Put16(out, h + 22, s.words);
    out[h + 24] = s.finetune;
    out[h + 25] = s.volume;
    Put16(out, h + 26, s.repeat_start);
    Put16(out, h + 28, s.repeat_length);
  }
  const std::size_t orders_at = long_layout ? 952 : 472;
  out[orders_at - 2] = 1;  // song length, never read by the player
  std::copy(orders.begin(), orders.end(), out.begin() + orders_at);
  if (long_layout) std::copy(signature.begin(), signature.begin() + 4, out.begin() + 1080);
  for (const auto& p : patterns) out.insert(out.end(), p.begin(), p.end());
  for (int i = 0; i < count; ++i) {
    const TestSample& s = samples[i];
    if (s.words > 2) out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

}  // namespace qor::testing
