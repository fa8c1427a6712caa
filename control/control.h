// Program control: start-up order, the show's timeline, the ending and closing page.
#pragma once

namespace qor {

class Program;

class Control {
 public:
  explicit Control(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
