// The module player: loader, output-buffer placement, mixer and sequencer.
#pragma once

namespace qor {

class Program;

class ModulePlayer {
 public:
  explicit ModulePlayer(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
