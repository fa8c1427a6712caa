// The module player's own Sound Blaster probe: base port, speaker, DSP version, stereo.
#pragma once

namespace qor {

class Program;

class BlasterProbe {
 public:
  explicit BlasterProbe(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
