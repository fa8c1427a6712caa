// The frame timer and the raster interrupt of the main part, and FrameStep.
#pragma once

namespace qor {

class Program;

class Raster {
 public:
  explicit Raster(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
