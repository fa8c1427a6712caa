// A pure tone played by the card as a program plays it (time constant, the Pro's mixer,
// one DMA block), the card's output as it handed it out, and the level of a tone in a
// recorded sound: for measuring what the host's sound makes of the card's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/config.h"
#include "platform/sinks.h"
#include "platform/time.h"

namespace qor::testkit {

struct CardSetup {
  platform::BlasterModel model = platform::BlasterModel::kPro;
  bool stereo = false;      // the Pro's stereo switch (mixer 0x0E bit 1)
  bool filter_off = false;  // the Pro's filter switch (mixer 0x0E bit 5)
  std::uint8_t time_constant = 0xD3;
};

struct CardChunk {
  platform::Time start = 0;
  platform::AudioFormat format;
  std::vector<std::uint8_t> samples;
};

// `seconds` of a sine of `hz` at `amplitude` (of 127) on every channel, from about the
// start of the machine's time; the card's output up to a little after its end.
std::vector<CardChunk> PlayTone(const CardSetup& card, double hz, double seconds, int amplitude);

// The amplitude of the sine of `hz` in `samples` at `rate` (a Blackman-Harris window, so
// that tones more than a few hertz apart do not reach each other: about -92 dB).
double ToneLevel(std::span<const double> samples, double rate, double hz);

// The models' levels of a sine of `hz` (1 at the input) from a card playing at `rate`:
// the card's output, its DAC's hold (sin(x) / x) and a second-order Butterworth low-pass
// at `corner` (0: none); straight lines between the samples (sin(x) / x squared).
double HeldAndFilteredLevel(double hz, double rate, int corner);
double StraightLinesLevel(double hz, double rate);

}  // namespace qor::testkit
