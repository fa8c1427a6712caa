// Program control: start-up order, the show's timeline, the ending and closing page.
#pragma once

namespace qor {

class Program;

class Control {
 public:
  explicit Control(Program& p);

  // The program's entry: runs every module's start-up and the show; ends the program
  // through Dos::Exit (ProgramExit), never returns normally.
  void ProgramStart();

 private:
  Program& p_;
};

}  // namespace qor
