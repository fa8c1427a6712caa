// The VGA access layer: the program's only door to the card, the DAC, the interrupt
// controller's mask, the timer's standard rate, DOS blocks, vectors and BIOS keys.
#pragma once

namespace qor {

class Program;

class VgaLayer {
 public:
  explicit VgaLayer(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
