// The player front end: starts, feeds and stops the music.
#pragma once

namespace qor {

class Program;

class Music {
 public:
  explicit Music(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
