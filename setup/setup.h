// The setup module: start-up checks, the configuration record and file, the setup and
// help screens, the setup flow and its keyboard hook.
#pragma once

namespace qor {

class Program;

class Setup {
 public:
  explicit Setup(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
