// The title screen: the title picture fading in and out under its per-line wobble.
#pragma once

namespace qor {

class Program;

class TitleScreen {
 public:
  explicit TitleScreen(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
