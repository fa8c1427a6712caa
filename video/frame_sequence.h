// The rotating frame sequence: a looping delta-coded animation with its fades.
#pragma once

namespace qor {

class Program;

class FrameSequence {
 public:
  explicit FrameSequence(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
