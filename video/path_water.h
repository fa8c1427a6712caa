// The picture's path over the virtual screen and the water ripple of the lower window.
#pragma once

namespace qor {

class Program;

class PathWater {
 public:
  explicit PathWater(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
