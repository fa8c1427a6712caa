// The big-font text scroller of the lower window.
#pragma once

namespace qor {

class Program;

class Scroller {
 public:
  explicit Scroller(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
