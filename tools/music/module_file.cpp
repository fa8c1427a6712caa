#include "tools/music/module_file.h"

#include <algorithm>

namespace qor::music {

namespace {

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> BuildModule(const Score& score, const InstrumentSet& instruments) {
  std::vector<std::uint8_t> out(HeaderSize + score.patterns.size() * PatternSize, 0);
  std::copy_n(score.title.begin(), std::min<std::size_t>(score.title.size(), 20), out.begin());

  for (int i = 1; i <= MaxInstruments; ++i) {
    const std::size_t at = 20 + 30 * static_cast<std::size_t>(i - 1);
    const Instrument* instrument = instruments.Find(i);
    if (instrument == nullptr) {
      PutWord(out, at + 28, 1);  // the tracker's "no loop" repeat length of one word
      continue;
    }
    const SampleData& s = instrument->sample;
    std::copy_n(instrument->name.begin(), std::min<std::size_t>(instrument->name.size(), 22),
                out.begin() + static_cast<std::ptrdiff_t>(at));
    PutWord(out, at + 22, s.bytes.size() / 2);
    out[at + 24] = 0;  // finetune
    out[at + 25] = static_cast<std::uint8_t>(instrument->volume);
    PutWord(out, at + 26, s.loop_length > 0 ? s.loop_start / 2 : 0);
    PutWord(out, at + 28, s.loop_length > 0 ? s.loop_length / 2 : 1);
  }

  out[950] = static_cast<std::uint8_t>(score.order.size());
  out[951] = 0;
  for (std::size_t k = 0; k < score.order.size() && k < 128; ++k)
    out[952 + k] = static_cast<std::uint8_t>(score.order[k]);
  std::copy_n("M.K.", 4, out.begin() + 1080);

  for (std::size_t p = 0; p < score.patterns.size(); ++p) {
    for (int r = 0; r < Rows; ++r) {
      for (int ch = 0; ch < Channels; ++ch) {
        const Cell& c = score.patterns[p].rows[r][ch];
        const int period = c.note >= 0 ? NotePeriod(c.note) : 0;
        const std::size_t at =
            HeaderSize + p * PatternSize + static_cast<std::size_t>(r * 16 + ch * 4);
        out[at] = static_cast<std::uint8_t>((c.instrument & 0x10) | (period >> 8));
        out[at + 1] = static_cast<std::uint8_t>(period & 0xFF);
        out[at + 2] = static_cast<std::uint8_t>(((c.instrument & 0x0F) << 4) | c.command);
        out[at + 3] = static_cast<std::uint8_t>(c.parameter);
      }
    }
  }

  for (const Instrument& instrument : instruments.All()) {
    for (std::int8_t b : instrument.sample.bytes) out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

}  // namespace qor::music
