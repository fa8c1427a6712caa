// DMA playback: blocks from the output buffers to the card, and its interrupt handler.
#pragma once

namespace qor {

class Program;

class DmaOutput {
 public:
  explicit DmaOutput(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
