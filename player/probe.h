// The module player's own Sound Blaster probe: finds the base port again by resetting
// the DSP at each candidate, switches the speaker on, reads the DSP version and from it
// decides between mono and stereo (only a DSP 3.xx, the Sound Blaster Pro, plays
// stereo). Separate from the start-up detection in sound/blaster_detect.h; the two share
// no state.
#pragma once

#include <cstdint>

namespace qor {

class Program;

class BlasterProbe {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  // Status polls allowed for the version command to be taken and for each version byte
  // to arrive; when one runs out, the probe gives up with result 0.
  static constexpr u16 VersionPollLimit = 10 * 255;

  explicit BlasterProbe(Program& p);

  // The DSP write port (base + 0x0C), or 0 when no card answered, the card did not
  // become ready for commands or did not tell its version.
  u16 ProbeBlaster();
  // Masks a DMA channel 0..3 at the 8237's single mask register.
  void MaskDmaChannel(u8 channel);

  u16 DspPort = 0;  // bare base port after a successful probe
  u8 StereoFlag = 0;
  u8 ProFlag = 0;
  u8 DspMajor = 0;
  u8 DspMinor = 0;

 private:
  bool ResetDsp(u16 base);        // the second reset and speaker on; false on a time-out
  bool ReadDspVersion(u16 base);  // false when an answer does not come
  bool WaitWriteReady(u16 base, int polls);
  bool WaitReadReady(u16 base, int polls);

  Program& p_;
};

}  // namespace qor
